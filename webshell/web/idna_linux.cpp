#include <idn2.h>

#include <cstdlib>

#include "webshell/web/idna.h"

namespace webshell {

std::optional<std::string> platform_domain_to_ascii(std::string_view utf8_domain) {
  // libidn2 reads C text: a NUL inside would cut the name short.
  if (utf8_domain.find('\0') != std::string_view::npos) return std::nullopt;
  std::string input(utf8_domain);
  char* output = nullptr;
  int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK || output == nullptr) {
    std::free(output);
    return std::nullopt;
  }
  std::string result(output);
  idn2_free(output);
  return result;
}

}  // namespace webshell
