/*
 * Tests the codec that packs a working directory and an argument list into one byte string tagged
 * with a numeric id. The decoder accepts two ids and refuses all others. Id 1543 splits on NUL
 * over the whole payload, and id 1542 cuts at the first NUL and splits on '|'. The encoder writes
 * only the NUL form, and decoding its output must give the input back. Ill-formed UTF-8 and
 * unpaired UTF-16 surrogates are replaced, never passed through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webshell/single_instance_payload.h"

namespace {

using webshell::decode_second_instance_payload;
using webshell::encode_second_instance_payload;
using webshell::SecondInstanceMessage;

using namespace std::string_literals;
// The replacement sequence that decoding and encoding write for each ill-formed piece, so no
// expected value holds a raw invalid byte.
const std::string FFFD = "\xEF\xBF\xBD";

// Brackets every field so that empty arguments show in failure output: {"/w", {"", "b"}} prints as
// cwd=[/w] args=[][b].
std::string show(const SecondInstanceMessage& m) {
  std::string out = "cwd=[" + m.cwd + "] args=";
  for (auto& a : m.args) out += "[" + a + "]";
  return out;
}

TEST(SecondInstancePayload, DecodesBothFormsAsTheReceiverSplitsThem) {
  struct Case {
    std::uint64_t id;
    std::string payload;
    SecondInstanceMessage expected;
  };
  // In the NUL form a trailing NUL adds an empty argument, so "/w\0" gives {"/w", {""}}, while ""
  // gives none. In the '|' form text after the first NUL is dropped, so "/w|a\0|b" keeps only "a".
  const Case cases[] = {
      // current form: NUL separates, everything up to cbData counts
      {1543, "", {"", {}}},
      {1543, "/home/u", {"/home/u", {}}},
      {1543, "/home/u\0/opt/t\0--hidden"s, {"/home/u", {"/opt/t", "--hidden"}}},
      {1543, "\0prog"s, {"", {"prog"}}},
      {1543, "/w\0"s, {"/w", {""}}},
      {1543, "/w\0prog\0"s, {"/w", {"prog", ""}}},
      {1543, "/w\0\0b"s, {"/w", {"", "b"}}},
      {1543, "\0\0"s, {"", {"", ""}}},
      {1543, "/a|b\0c|d"s, {"/a|b", {"c|d"}}},  // '|' is text here
      {1543, "/w\xff\0a\xc3\0\xe2\x82"s, {"/w" + FFFD, {"a" + FFFD, FFFD}}},
      {1543, "C:\\\xd8\xb4\0\xd8\xb4"s, {"C:\\\xd8\xb4", {"\xd8\xb4"}}},
      // older form: text up to the first NUL, '|' separates
      {1542, "/w|a|b", {"/w", {"a", "b"}}},
      {1542, "/w", {"/w", {}}},
      {1542, "|a", {"", {"a"}}},
      {1542, "/w|", {"/w", {""}}},
      {1542, "/w||b", {"/w", {"", "b"}}},
      {1542, "/w|a\0|b"s, {"/w", {"a"}}},
      {1542, "\0/w|a"s, {"", {}}},
      {1542, "/w\xc0|\xf5x"s, {"/w" + FFFD, {FFFD + "x"}}},
      {1542, "", {"", {}}},
  };
  for (const auto& c : cases) {
    auto got = decode_second_instance_payload(c.id, c.payload);
    ASSERT_TRUE(got) << c.id << " " << c.payload;
    EXPECT_EQ(*got, c.expected) << c.id << " got " << show(*got) << " want " << show(c.expected);
  }
}

TEST(SecondInstancePayload, OtherDataIdsAreNotMessages) {
  // Neighbours of both accepted ids are refused even though the payload would parse.
  for (std::uint64_t id : {0ull, 1ull, 1541ull, 1544ull, 0x10000000607ull})
    EXPECT_FALSE(decode_second_instance_payload(id, "/w\0a"s)) << id;
}

TEST(SecondInstancePayload, EncodesDirectoryThenEachArgumentAfterANul) {
  EXPECT_EQ(encode_second_instance_payload("/w", {}), "/w");
  EXPECT_EQ(encode_second_instance_payload("", {"prog"}), "\0prog"s);
  EXPECT_EQ(encode_second_instance_payload("/w", {"prog", "", "--hidden"}), "/w\0prog\0\0--hidden"s);
  // invalid text is replaced, never passed through
  EXPECT_EQ(encode_second_instance_payload("/w\xff", {"a\xed\xa0\x80"}), "/w" + FFFD + "\0a"s + FFFD + FFFD + FFFD);

  // The empty argument, the non-ASCII text and the '|' would all be lost or split by the older
  // form, and the NUL form carries them intact.
  const std::vector<std::string> args{"/opt/tavrin", "--hidden", "", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "a|b"};
  auto back = decode_second_instance_payload(1543, encode_second_instance_payload("/tmp/x y", args));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (SecondInstanceMessage{"/tmp/x y", args}));
}

TEST(SecondInstancePayload, Utf16TextWithUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"C:\\Users\\me", "C:\\Users\\me"},
      {u"\u0634\u00e9", "\xd8\xb4\xc3\xa9"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string{u'a', char16_t(0xD800)}, "a" + FFFD},            // high at the end
      {std::u16string{char16_t(0xDC00), u'b'}, FFFD + "b"},            // lone low
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, FFFD + FFFD},  // reversed pair
      {std::u16string{char16_t(0xD800), u'x', char16_t(0xDFFF)}, FFFD + "x" + FFFD},
      {std::u16string{u'a', u'\0', u'b'}, "a\0b"s},
  };
  // A NUL code unit stays a NUL byte, and each lone or misordered surrogate unit becomes one
  // replacement sequence.
  for (const auto& c : cases) EXPECT_EQ(webshell::utf16_to_utf8_lossy(c.in), c.out);
}

}  // namespace
