// The hand-over payload: the first byte picks the data id, the rest is the payload. Any
// payload is read without fault, and what a current-form payload carries is written back
// to the same message.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "webshell/single_instance_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint64_t ids[] = {webshell::SECOND_INSTANCE_DATA_ID, webshell::SECOND_INSTANCE_PIPE_DATA_ID, 7};
  const std::uint64_t id = ids[data[0] % 3];
  auto message = webshell::decode_second_instance_payload(id, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (id == 7) FUZZ_CHECK(!message);
  if (!message) return 0;
  auto again = webshell::decode_second_instance_payload(
      webshell::SECOND_INSTANCE_DATA_ID, webshell::encode_second_instance_payload(message->cwd, message->args));
  if (id == webshell::SECOND_INSTANCE_DATA_ID) FUZZ_CHECK(again && *again == *message);
  return 0;
}
