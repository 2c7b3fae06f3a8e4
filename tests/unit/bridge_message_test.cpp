// Messages as pages post them: decoding, the limits on what a page may send, and the
// invoke key, through the same road a platform transport takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "context/permissions.h"
#include "test_app.h"
#include "webshell/bridge.h"

namespace {

using webshell::JsonValue;

const std::string LOCAL = "tavrin://tavrin.localhost/index.html";

std::string nested_array(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string message(const std::string& command, const std::string& key, const std::string& args_json) {
  return R"({"command":)" + JsonValue(command).dump() + R"(,"key":)" + JsonValue(key).dump() + R"(,"args":)" +
         args_json + "}";
}

TEST(DecodePageMessage, ReadsCommandKeyAndArguments) {
  auto call = webshell::decode_page_message(R"({"args":{"label":"main"},"key":"k","command":"plugin:window|show"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "plugin:window|show");
  EXPECT_EQ(call->invoke_key, "k");
  EXPECT_EQ(call->args, (JsonValue{{"label", "main"}}));
  EXPECT_TRUE(call->refusal.empty());
  // No arguments at all: an empty object, as the page script sends for a call without any.
  call = webshell::decode_page_message(R"({"command":"c","key":"k"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->args, JsonValue::object());
}

TEST(DecodePageMessage, WhatIsNotACall) {
  for (const char* text : {
           "", "null", "[]", R"("command")", R"({"command":"c"})", R"({"key":"k"})",
           R"({"command":1,"key":"k"})", R"({"command":"c","key":null})",
           // The last member of a name wins, as in the parsed tree.
           R"({"command":"c","key":"k","command":{}})", R"({"command":"c","key":"k"} x)",
           R"({"command":"c","key":"k")", R"({"command":"c","key":"k","args":[1,}])",
           // A nested "command" is not the message's.
           R"({"args":{"command":"c","key":"k"}})",
       })
    EXPECT_FALSE(webshell::decode_page_message(text)) << text;
}

TEST(DecodePageMessage, RefusesWhatBreaksTheLimitsWithoutReadingIt) {
  const std::size_t limit = webshell::MAX_PAGE_MESSAGE_DEPTH;
  // The message object is the first level, so its arguments may nest one level less.
  auto call = webshell::decode_page_message(message("c", "k", nested_array(limit - 1)));
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->refusal.empty());
  EXPECT_EQ(call->args.size(), 1u);

  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"one level too deep", message("c", "k", nested_array(limit))},
      // Deep enough to overflow the stack of any walk that recurses per level.
      {"very deep", message("c", "k", nested_array(200000))},
      {"objects", message("c", "k", [] {
         std::string text;
         for (int i = 0; i < 100000; ++i) text += R"({"a":)";
         return text + "1" + std::string(100000, '}');
       }())},
      {"too large", message("c", "k", JsonValue(std::string(webshell::MAX_PAGE_MESSAGE_BYTES, 'x')).dump())},
  };
  for (const Row& row : rows) {
    call = webshell::decode_page_message(row.text);
    ASSERT_TRUE(call) << row.name;
    // Command and key are still known, so a foreign key can be dropped unanswered.
    EXPECT_EQ(call->command, "c") << row.name;
    EXPECT_EQ(call->invoke_key, "k") << row.name;
    EXPECT_FALSE(call->refusal.empty()) << row.name;
    EXPECT_EQ(call->args, JsonValue::object()) << row.name;
  }
}

// JSON.stringify writes a lone surrogate as an escape, which is not Unicode text: the call is
// still read far enough to check its key, and refused.
TEST(DecodePageMessage, RefusesALoneSurrogateAndKeepsCommandAndKey) {
  for (const char* args : {
           R"({"label":"\ud800"})", R"({"label":"\uDBFF"})", R"({"label":"\udc00"})", R"({"label":"x\ud800y"})",
           R"({"label":"\ud800\ud800"})", R"({"label":"\ude00\ud83d"})", R"({"label":"\\\ud800"})",
           R"(["\ud83d\ude00","\ud800"])", R"({"\ud800":1})", R"({"label":"\ud800\u0041"})",
       }) {
    auto call = webshell::decode_page_message(message("plugin:window|show", "k", args));
    ASSERT_TRUE(call) << args;
    EXPECT_EQ(call->command, "plugin:window|show") << args;
    EXPECT_EQ(call->invoke_key, "k") << args;
    EXPECT_EQ(call->refusal, "page call refused: the message holds a lone surrogate, which is not Unicode text")
        << args;
    EXPECT_EQ(call->args, JsonValue::object()) << args;
  }
  // In the command or the key, too: the key then matches no key.
  auto call = webshell::decode_page_message(R"({"command":"c\udfff","key":"k\ud800","args":{}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->invoke_key, "k\uFFFD");
  EXPECT_FALSE(call->refusal.empty());

  // Pairs, and text that only looks like an escape, are read as they are.
  struct Row {
    const char* args;
    JsonValue value;
  };
  const Row rows[] = {
      {R"({"label":"\ud83d\ude00"})", {{"label", "\U0001F600"}}},
      {R"({"label":"\uD83D\uDE00\u00e9"})", {{"label", "\U0001F600\u00E9"}}},
      {R"({"label":"\\ud800"})", {{"label", "\\ud800"}}},
      {R"({"label":"\"\\","x":"\\ud800"})", {{"label", "\"\\"}, {"x", "\\ud800"}}},
  };
  for (const Row& row : rows) {
    call = webshell::decode_page_message(message("c", "k", row.args));
    ASSERT_TRUE(call) << row.args;
    EXPECT_TRUE(call->refusal.empty()) << row.args;
    EXPECT_EQ(call->args, row.value) << row.args;
  }
}

class PostedMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = tavrin::testing::test_context();
    auto permissions = tavrin::build_permission_table();
    ASSERT_TRUE(permissions);
    context.permissions = std::move(*permissions);
    t_.emplace(tavrin::testing::make_test_app(
        {},
        [](webshell::App& app) -> webshell::Result<void> {
          auto window = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html")).build();
          if (!window) return std::unexpected(window.error());
          return {};
        },
        std::move(context)));
    ASSERT_TRUE(t_->app.core().ready());
  }

  std::string post(const std::string& text) { return t_->window("main").post(LOCAL, text); }

  std::optional<tavrin::testing::TestApp> t_;
};

TEST_F(PostedMessages, AnsweredInThePagesForm) {
  const std::string& key = webshell::invoke_key();
  EXPECT_EQ(JsonValue::parse(post(message("plugin:app|version", key, "{}"))),
            (JsonValue{{"ok", true}, {"value", "2.2.0"}}));
  EXPECT_EQ(JsonValue::parse(post(message("plugin:opener|open_url", key, R"({"url":"https://x.test/"})"))),
            (JsonValue{{"ok", false}, {"error", "Command plugin:opener|open_url not allowed by ACL"}}));
  EXPECT_EQ(post("[1,2]"), "null");
}

TEST_F(PostedMessages, AForeignKeyIsDroppedUnansweredHoweverTheMessageIsBuilt) {
  const std::string& key = webshell::invoke_key();
  std::string near_miss = key;
  near_miss.back() = near_miss.back() == '0' ? '1' : '0';
  for (const std::string& wrong : {std::string("wrong"), std::string(), near_miss, key.substr(1), key + "0"}) {
    EXPECT_EQ(post(message("plugin:app|version", wrong, "{}")), "null") << wrong;
    EXPECT_EQ(post(message("plugin:app|version", wrong, nested_array(100000))), "null") << wrong;
  }
}

TEST_F(PostedMessages, AMessageOverTheLimitsIsRefusedForTheRightKey) {
  t_->record->calls.clear();
  auto answer = JsonValue::parse(post(message("plugin:window|show", webshell::invoke_key(), nested_array(100000))));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "page call refused: the message nests deeper than 32 levels");
  EXPECT_TRUE(t_->record->calls.empty());
}

TEST_F(PostedMessages, ALoneSurrogateIsAnsweredWithAnError) {
  t_->record->calls.clear();
  const std::string args = R"({"label":"\ud800"})";
  EXPECT_EQ(JsonValue::parse(post(message("plugin:window|show", webshell::invoke_key(), args))),
            (JsonValue{{"ok", false},
                       {"error", "page call refused: the message holds a lone surrogate, which is not Unicode text"}}));
  EXPECT_TRUE(t_->record->calls.empty());
  EXPECT_EQ(post(message("plugin:window|show", "wrong", args)), "null");
}

// Many calls with a foreign key, from a page that guesses: a line for the first, the rest
// counted at most once a minute, however many there are.
TEST_F(PostedMessages, AForeignKeyFloodSaysLittle) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(post(message("plugin:app|version", "guess", "{}")), "null");
  const std::string said = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t at = said.find("invalid invoke key"); at != std::string::npos;
       at = said.find("invalid invoke key", at + 1))
    ++lines;
  // The first of the process, if no earlier test dropped one, and a count if a minute passed.
  EXPECT_LE(lines, 2u) << said;
}

// The key of a message in the page script's form, from its end alone; the full decoding finds
// the same key whenever this finds one.
TEST(PostedKey, ReadsTheLastMemberFromTheEnd) {
  const std::string key(webshell::INVOKE_KEY_LENGTH, 'a');
  struct Row {
    std::string text;
    std::optional<std::string> key;
  };
  const Row rows[] = {
      // as the page script writes it, and as a JSON library ordering names writes it
      {R"({"command":"c","args":{"a":[1,"}"]},"key":")" + key + R"("})", key},
      {R"({"args":{},"command":"c","key":"k"})", "k"},
      {R"({"key":""})", ""},
      // a key of any length up to twice the invoke key's is read, to be found foreign
      {R"({"command":"c","key":")" + std::string(128, 'b') + R"("})", std::string(128, 'b')},
      {R"({"command":"c","key":")" + std::string(129, 'b') + R"("})", std::nullopt},
      // not the last member, not written so, or not a member at all
      {R"({"key":"k","command":"c"})", std::nullopt},
      {R"({"command":"c","key": "k"})", std::nullopt},
      {R"({"command":"c","key":"k"} )", std::nullopt},
      {R"({"command":"c","akey":"k"})", std::nullopt},
      {R"({"command":"c","x":["key":"k"})", std::nullopt},
      {R"({"command":"c","key":"\u0061"})", std::nullopt},
      {R"({"command":"c","key":"a\"b"})", std::nullopt},
      {R"({"a":"x\",\"key\":\"k\"}"})", std::nullopt},
      {R"({"a":"\",\"key\":\"k"})", std::nullopt},
      {R"("key":"k"})", std::nullopt},
      {R"(key":"k"})", std::nullopt},
      {R"("})", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    auto found = webshell::posted_key(row.text);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, row.key) << row.text;
    if (auto call = webshell::decode_page_message(row.text); call && found) {
      EXPECT_EQ(call->invoke_key, *found) << row.text;
    }
  }
  EXPECT_TRUE(webshell::is_invoke_key(webshell::invoke_key()));
  EXPECT_FALSE(webshell::is_invoke_key(key));
}

TEST(InvokeKey, DrawnFromTheSystemGeneratorAsHex) {
  const std::string& key = webshell::invoke_key();
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.size(), webshell::INVOKE_KEY_LENGTH);  // what the transports check first
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(key, std::string(64, '0'));
  EXPECT_EQ(&key, &webshell::invoke_key());  // one key for the life of the process
}

}  // namespace
