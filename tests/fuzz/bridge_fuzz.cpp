// The bridge's message decoding: any text a page posts is decoded or refused without
// fault, within the limits, and the answer to it is valid JSON. The key that a transport reads
// from the end of a message before decoding it is the decoded call's key.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "webshell/bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = webshell::posted_key(text);
  auto call = webshell::decode_page_message(text);
  if (!call) return 0;
  FUZZ_CHECK(!key || call->invoke_key == *key);
  if (call->refusal.empty()) {
    FUZZ_CHECK(size <= webshell::MAX_PAGE_MESSAGE_BYTES);
    (void)call->args.dump();
  }
  webshell::PageCallAnswer answer;
  answer.kind = webshell::PageCallAnswer::Kind::Rejected;
  answer.error = "Command " + call->command + " not allowed by ACL";
  FUZZ_CHECK(!webshell::JsonValue::parse(webshell::page_answer_json(answer), nullptr, false).is_discarded());
  return 0;
}
