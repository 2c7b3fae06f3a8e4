/*
 * Assembles the script injected into main-window pages: a guard that returns unless the page's
 * host is the service host, the style sheet as a JSON string in KX_CSS, then the speed, sign-in
 * and main script bodies in that order, all inside one immediately invoked function. The embedded
 * byte arrays are read as views through text(), using their sizes rather than any terminating
 * zero.
 */
#include "shell/page_script.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "shell/constants.h"

namespace tavrin::embedded {
extern const std::uint8_t page_style_css[];
extern const std::size_t page_style_css_size;
extern const std::uint8_t page_speed_js[];
extern const std::size_t page_speed_js_size;
extern const std::uint8_t page_sign_in_js[];
extern const std::size_t page_sign_in_js_size;
extern const std::uint8_t page_main_js[];
extern const std::size_t page_main_js_size;
}  // namespace tavrin::embedded

namespace tavrin {
namespace {

std::string_view text(const std::uint8_t* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

// The host lands unescaped inside a single-quoted script string.
constexpr bool plain_host(std::string_view host) {
  // Any of these characters would end or break the single-quoted hostname literal in the guard; an
  // empty host would match no page.
  return !host.empty() && host.find_first_of("'\\\"\r\n") == std::string_view::npos;
}
// Checked at compile time, so a build that sets TAVRIN_SERVICE_HOST to an unusable host fails to
// compile.
static_assert(plain_host(SERVICE_HOST), "the service host must be a plain host name");

}  // namespace

std::string_view page_style_sheet() { return text(embedded::page_style_css, embedded::page_style_css_size); }

// This overload does not run plain_host on service_host; the caller must pass a plain host.
std::string build_page_script(std::string_view service_host, std::string_view style_sheet) {
  // JSON string literal: quotes, backslashes and control characters escaped, UTF-8 kept as is.
  // Bytes that are not UTF-8 become U+FFFD instead of aborting the assembly.
  const std::string css_literal = nlohmann::json(std::string(style_sheet))
                                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string script;
  // The extra 128 bytes leave room for the fixed wrapper text and the host name.
  script.reserve(css_literal.size() + embedded::page_speed_js_size + embedded::page_sign_in_js_size +
                 embedded::page_main_js_size + 128);
  // An exact comparison: the asset origin, sign-in pages and even subdomains of the service host
  // run none of the embedded code.
  script += "(function(){if(location.hostname!=='";
  script += service_host;
  script += "')return;\nvar KX_CSS=";
  script += css_literal;
  script += ";\n";
  // The three bodies share the function's scope and KX_CSS, and run in the order they are
  // appended.
  script += text(embedded::page_speed_js, embedded::page_speed_js_size);
  script += text(embedded::page_sign_in_js, embedded::page_sign_in_js_size);
  script += text(embedded::page_main_js, embedded::page_main_js_size);
  script += "})();";
  return script;
}

std::string build_page_script() { return build_page_script(SERVICE_HOST, page_style_sheet()); }

}  // namespace tavrin
