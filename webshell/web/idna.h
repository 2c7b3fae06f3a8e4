#pragma once
// Internationalised domain names to their ASCII (Punycode) form, through the platform.
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

// UTS #46 ToASCII of a UTF-8 domain (non-transitional, no STD3 rules): lower-case ASCII
// with "xn--" labels, or nullopt when the platform refuses the name. A name holding a NUL
// is refused.
std::optional<std::string> platform_domain_to_ascii(std::string_view utf8_domain);

// The Bidi rule (RFC 5893) over an ASCII domain, its "xn--" labels decoded: when any label
// holds a right-to-left letter or an Arabic-Indic digit, every non-empty label must satisfy
// the rule's six conditions. The platforms' conversions check at most parts of it, label by
// label.
bool meets_bidi_rule(std::string_view ascii_domain);

}  // namespace webshell
