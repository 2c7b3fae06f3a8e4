#pragma once
// The bytes a later launch hands to the running instance: its working directory and its
// command line. Shared by every platform so that all of them speak the same format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// Current form: working directory, then NUL + argument for each argument (program first).
inline constexpr std::uint64_t SECOND_INSTANCE_DATA_ID = 1543;
// Older form, still accepted: text up to the first NUL, fields separated by '|'.
inline constexpr std::uint64_t SECOND_INSTANCE_PIPE_DATA_ID = 1542;

struct SecondInstanceMessage {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const SecondInstanceMessage&) const = default;
};

// Builds a current-form payload. Text that is not valid UTF-8 gets U+FFFD for each invalid
// part; no count, no terminating NUL.
std::string encode_second_instance_payload(std::string_view cwd, const std::vector<std::string>& args);

// Reads a payload of either form; nullopt for any other data id. Never fails otherwise:
// invalid UTF-8 becomes U+FFFD, an empty payload is an empty directory and no arguments.
std::optional<SecondInstanceMessage> decode_second_instance_payload(std::uint64_t data_id,
                                                                    std::string_view payload);

// UTF-16 text (as Windows hands out paths and command lines) as UTF-8; each unpaired
// surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

}  // namespace webshell
