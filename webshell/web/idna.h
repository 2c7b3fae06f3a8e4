#pragma once
// Internationalised domain names to their ASCII (Punycode) form, through the platform.
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

// UTS #46 ToASCII of a UTF-8 domain (non-transitional, no STD3 rules): lower-case ASCII
// with "xn--" labels, or nullopt when the platform refuses the name.
std::optional<std::string> platform_domain_to_ascii(std::string_view utf8_domain);

}  // namespace webshell
