#include "webshell/bridge.h"

#include <array>
#include <cstdio>

#include "webshell/app.h"
#include "webshell/bounded_report.h"
#include "webshell/fail_fast.h"
#include "webshell/system_random.h"

namespace webshell {
namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";
constexpr std::string_view CHANNEL_FACILITY = "__channel__";
// The shell's built-in facilities. This shell implements only the commands its pages are
// granted; to a page, any other command of theirs is one the facility does not know.
constexpr std::array<std::string_view, 9> CORE_FACILITIES = {"app",  "event",     "image", "menu",  "path",
                                                             "resources", "tray", "webview", "window"};

std::string draw_key() {
  std::array<std::uint8_t, 32> bytes{};
  // Without a key from the system's generator no page call could be trusted.
  if (auto drawn = system_random_bytes(bytes); !drawn) fail_fast("invoke key: " + drawn.error().describe());
  static const char* HEX = "0123456789abcdef";
  std::string key;
  for (std::uint8_t byte : bytes) {
    key.push_back(HEX[byte >> 4]);
    key.push_back(HEX[byte & 15]);
  }
  return key;
}

// Takes as long for a key that differs in its first character as for one that differs in
// its last, so that a page cannot find the key by timing its guesses. Its length is no secret.
bool same_key(std::string_view expected, std::string_view received) {
  if (expected.size() != received.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) difference = difference | (expected[i] ^ received[i]);
  return difference == 0;
}

// Refused calls and dropped messages: what a page can cause at will.
BoundedReport& refusals() {
  static BoundedReport report([](const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
  });
  return report;
}

constexpr std::string_view FOREIGN_KEY_KIND = "invalid invoke key";

void report_foreign_key() {
  // The expected key is the pages' secret and the received one is the page's text: the line
  // shows neither, only that a call was dropped.
  refusals().report(FOREIGN_KEY_KIND, "invalid invoke key: a call was dropped");
}

// One pass over a posted message: the top-level "command" and "key" texts, how deep it
// nests and whether it is well-formed JSON. It builds nothing, so any input is safe here.
class MessageScan final : public nlohmann::json_sax<JsonValue> {
 public:
  std::optional<std::string> command_text;
  std::optional<std::string> key_text;
  bool is_object = false;
  std::size_t max_depth = 0;

  bool null() override { return other_value(); }
  bool boolean(bool) override { return other_value(); }
  bool number_integer(number_integer_t) override { return other_value(); }
  bool number_unsigned(number_unsigned_t) override { return other_value(); }
  bool number_float(number_float_t, const string_t&) override { return other_value(); }
  bool binary(binary_t&) override { return other_value(); }
  bool string(string_t& text) override {
    if (std::optional<std::string>* slot = member_slot()) *slot = text;
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) is_object = true;
    other_value();
    max_depth = std::max(max_depth, ++depth_);
    return true;
  }
  bool start_array(std::size_t) override {
    other_value();
    max_depth = std::max(max_depth, ++depth_);
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool key(string_t& name) override {
    if (depth_ == 1) member_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Where a top-level "command" or "key" member's text goes.
  std::optional<std::string>* member_slot() {
    if (depth_ != 1) return nullptr;
    if (member_ == "command") return &command_text;
    if (member_ == "key") return &key_text;
    return nullptr;
  }
  // A later member of the same name wins, as in a parsed tree: one that is not a text
  // takes back what an earlier one gave.
  bool other_value() {
    if (std::optional<std::string>* slot = member_slot()) slot->reset();
    return true;
  }

  std::size_t depth_ = 0;
  std::string member_;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the "\uXXXX" escape at `at`, or -1 when there is none.
int escaped_unit_at(std::string_view json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_digit(json[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A page's JSON writes a lone surrogate as an escape ("\ud800"), which is not Unicode text and
// which the JSON reader refuses. The message with each such escape made U+FFFD's, of the same
// length, so that the call's key and command can still be read; nullopt when it has none.
std::optional<std::string> without_lone_surrogates(std::string_view json) {
  std::optional<std::string> repaired;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '"') in_string = !in_string;
    if (!in_string || json[i] != '\\') continue;
    const int unit = escaped_unit_at(json, i);
    if (unit < 0) {
      ++i;  // another escape: its character ends no string
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high) {
      const int next = escaped_unit_at(json, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;  // a pair
        continue;
      }
    }
    if (high || (unit >= 0xDC00 && unit <= 0xDFFF)) {
      if (!repaired) repaired.emplace(json);
      repaired->replace(i + 2, 4, "fffd");
    }
    i += 5;
  }
  return repaired;
}

// Text that is not UTF-8 is written with replacement characters rather than thrown over.
std::string dump(const JsonValue& value) { return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace); }

PageCallAnswer resolved(JsonValue value) { return {PageCallAnswer::Kind::Resolved, std::move(value), {}}; }
PageCallAnswer rejected(std::string error) { return {PageCallAnswer::Kind::Rejected, nullptr, std::move(error)}; }

PageCallAnswer unknown_command(std::string_view command) {
  return rejected("Command " + std::string(command) + " not found");
}

// The window a window command acts on: the caller's own, or the one its "label" names.
Result<Window> resolve_target_window(AppCore& app, WindowCore& calling, const JsonValue& args) {
  if (args.is_object() && args.contains("label") && !args["label"].is_null()) {
    if (!args["label"].is_string()) return fail("invalid args `label` for command: expected a string");
    auto label = args["label"].get<std::string>();
    if (!label.empty()) {
      auto target = app.window(label);
      if (!target) return fail("window not found");
      return *target;
    }
  }
  auto own = app.window(calling.label());
  if (!own) return fail("window not found");
  return *own;
}

PageCallAnswer answer_of(Result<void> done) {
  if (!done) return rejected(done.error().message);
  return resolved(nullptr);
}

PageCallAnswer window_command(AppCore& app, WindowCore& calling, const PageCall& call, std::string_view command) {
  static constexpr std::array<std::string_view, 5> IMPLEMENTED = {"set_focus", "set_ignore_cursor_events", "show",
                                                                  "start_dragging", "unminimize"};
  if (std::find(IMPLEMENTED.begin(), IMPLEMENTED.end(), command) == IMPLEMENTED.end()) return unknown_command(command);
  std::optional<bool> value;
  if (command == "set_ignore_cursor_events") {
    // Checked before the target so that a bad call changes nothing.
    if (!call.args.is_object() || !call.args.contains("value") || !call.args["value"].is_boolean())
      return rejected("invalid args `value` for command `set_ignore_cursor_events`: expected a boolean");
    value = call.args["value"].get<bool>();
  }
  auto target = resolve_target_window(app, calling, call.args);
  if (!target) return rejected(target.error().message);
  if (command == "set_focus") return answer_of(target->set_focus());
  if (command == "show") return answer_of(target->show());
  if (command == "unminimize") return answer_of(target->unminimize());
  if (command == "set_ignore_cursor_events") return answer_of(target->set_ignore_cursor_events(*value));
  return answer_of(target->core().backend().start_dragging());
}

PageCallAnswer app_command(AppCore& app, std::string_view command) {
  const AppContext& context = app.context();
  if (command == "name") return resolved(context.package.name);
  if (command == "version") return resolved(context.package.version.to_string());
  if (command == "identifier") return resolved(context.config.identifier);
  return unknown_command(command);
}

PageCallAnswer dispatch(WindowCore& window, const PageCall& call) {
  AppCore& app = window.app();
  std::string_view key = call.command;
  if (!key.starts_with(PLUGIN_PREFIX)) {
    // The application's own command handler: this shell registers none.
    return rejected("Command " + call.command + " not found");
  }
  std::string_view rest = key.substr(PLUGIN_PREFIX.size());
  auto bar = rest.find('|');
  std::string_view facility = rest.substr(0, bar);
  std::string_view command;
  if (bar != std::string_view::npos) {
    command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));
  }
  if (facility == CHANNEL_FACILITY) {
    if (command != "fetch") return unknown_command(command);
    // No channel of this shell queues data for pages.
    return rejected("channel data not found");
  }
  if (facility == "window") return window_command(app, window, call, command);
  if (facility == "app") return app_command(app, command);
  if (std::find(CORE_FACILITIES.begin(), CORE_FACILITIES.end(), facility) != CORE_FACILITIES.end())
    return unknown_command(command);
  for (auto& plugin : app.plugins())
    if (plugin->name() == facility) return unknown_command(command);
  return rejected("plugin " + std::string(facility) + " not found");
}

}  // namespace

Result<PageOrigin> PageOrigin::remote(std::string pattern_text) {
  auto compiled = UrlPattern::parse(pattern_text);
  if (!compiled) return std::unexpected(compiled.error());
  PageOrigin origin;
  origin.kind = Kind::Remote;
  origin.pattern_text = std::move(pattern_text);
  origin.compiled_pattern = std::make_shared<const UrlPattern>(std::move(*compiled));
  return origin;
}

const std::string& invoke_key() {
  static const std::string key = draw_key();
  return key;
}

bool is_invoke_key(std::string_view received) { return same_key(invoke_key(), received); }

std::optional<std::string_view> posted_key(std::string_view json) {
  constexpr std::string_view NAME = "\"key\":\"";
  constexpr std::string_view END = "\"}";
  // Longer than any key of ours: such a message is no call, whatever it holds.
  constexpr std::size_t MOST = 2 * INVOKE_KEY_LENGTH;
  if (!json.ends_with(END)) return std::nullopt;
  const std::size_t end = json.size() - END.size();  // the key's closing quote
  // Back to its opening quote. A key with an escape in it is none of ours, and without one
  // the quote found is the one that opens the last member's text.
  std::size_t open = end;  // just after the opening quote, once found
  for (;;) {
    if (open == 0 || end - open > MOST) return std::nullopt;
    const char c = json[open - 1];
    if (c == '"') break;
    if (c == '\\') return std::nullopt;
    --open;
  }
  // `"key":"` before it, after the object's opening brace or another member.
  if (open < NAME.size() + 1) return std::nullopt;
  const std::size_t name = open - NAME.size();
  if (json.substr(name, NAME.size()) != NAME || (json[name - 1] != ',' && json[name - 1] != '{')) return std::nullopt;
  return json.substr(open, end - open);
}

void report_dropped_message(DroppedMessage why) {
  switch (why) {
    case DroppedMessage::NotACall:
      refusals().report("not a page call", "page bridge: a message that is no page call was dropped");
      return;
    case DroppedMessage::ForeignKey:
      report_foreign_key();
      return;
  }
}

PageOrigin::Kind page_origin_of(std::string_view address, const AssetOrigin& asset_origin,
                                const std::vector<std::string>& localhost_protocols) {
  auto url = Url::parse(address);
  // The asset origin names no port. On the http form of it, any local program may serve the
  // same host on a port of its own (*.localhost is the loopback address): its pages are not ours.
  if (!url || url->port()) return PageOrigin::Kind::Remote;
  if (url->scheme() == asset_origin.scheme && url->host() == asset_origin.host) return PageOrigin::Kind::Local;
  if (url->scheme() == "http")
    for (auto& protocol : localhost_protocols)
      if (url->host() == protocol + ".localhost") return PageOrigin::Kind::Local;
  return PageOrigin::Kind::Remote;
}

bool grant_matches(const CommandGrant& grant, PageOrigin::Kind origin, const std::optional<Url>& address,
                   std::string_view webview_label, std::string_view window_label) {
  if (grant.origin.kind != origin) return false;
  if (origin == PageOrigin::Kind::Remote &&
      (!address || !grant.origin.compiled_pattern || !grant.origin.compiled_pattern->matches(*address)))
    return false;
  for (auto& pattern : grant.webviews)
    if (pattern.matches(webview_label)) return true;
  for (auto& pattern : grant.windows)
    if (pattern.matches(window_label)) return true;
  return false;
}

PageCommandDecision authorize_page_command(const PermissionTable& table, const AssetOrigin& asset_origin,
                                           std::string_view expected_key, const PageCall& call) {
  PageCommandDecision decision;
  PageOrigin::Kind origin = page_origin_of(call.page_address, asset_origin);
  std::optional<Url> address;
  if (auto parsed = Url::parse(call.page_address)) address = std::move(*parsed);

  if (!same_key(expected_key, call.invoke_key)) {
    report_foreign_key();
    decision.kind = PageCommandDecision::Kind::Drop;
    return decision;
  }
  if (!call.refusal.empty()) {
    decision.error = call.refusal;
    return decision;
  }

  {
    std::lock_guard<std::mutex> guard(*table.lock);
    bool denied = false;
    if (auto it = table.denied.find(call.command); it != table.denied.end()) {
      for (auto& grant : it->second) {
        if (grant.origin.kind != origin) continue;
        if (origin == PageOrigin::Kind::Local ||
            (address && grant.origin.compiled_pattern && grant.origin.compiled_pattern->matches(*address))) {
          denied = true;
          break;
        }
      }
    }
    if (!denied) {
      if (auto it = table.allowed.find(call.command); it != table.allowed.end()) {
        for (auto& grant : it->second)
          if (grant_matches(grant, origin, address, call.webview_label, call.window_label))
            decision.grants.push_back(grant);
      }
    }
  }

  bool plugin_key = std::string_view(call.command).starts_with(PLUGIN_PREFIX);
  if (!decision.grants.empty() ||
      (origin == PageOrigin::Kind::Local && !table.app_commands_guarded && !plugin_key) ||
      call.command == CHANNEL_FETCH_COMMAND) {
    decision.kind = PageCommandDecision::Kind::Run;
    return decision;
  }
  decision.kind = PageCommandDecision::Kind::Refuse;
  decision.error = "Command " + call.command + " not allowed by ACL";
  return decision;
}

PageCallAnswer handle_page_call(WindowCore& window, PageCall call) {
  // A window that a page opened has no commands: its transport gives it none, and anything
  // that still arrives from it is dropped unanswered.
  if (!window.attributes().opener.empty()) return {};
  AppCore& app = window.app();
  call.window_label = window.label();
  if (call.webview_label.empty()) call.webview_label = window.label();
  auto decision = authorize_page_command(app.context().permissions, app.asset_origin(), invoke_key(), call);
  switch (decision.kind) {
    case PageCommandDecision::Kind::Drop: return {};
    case PageCommandDecision::Kind::Refuse: return rejected(decision.error);
    case PageCommandDecision::Kind::Run: break;
  }
  return dispatch(window, call);
}

std::optional<PageCall> decode_page_message(std::string_view json) {
  const std::optional<std::string> repaired = without_lone_surrogates(json);
  if (repaired) json = *repaired;
  MessageScan scan;
  if (!JsonValue::sax_parse(json.begin(), json.end(), &scan) || !scan.is_object || !scan.command_text || !scan.key_text)
    return std::nullopt;
  PageCall call;
  call.command = std::move(*scan.command_text);
  call.invoke_key = std::move(*scan.key_text);
  if (json.size() > MAX_PAGE_MESSAGE_BYTES) {
    call.refusal = "page call refused: the message is larger than " + std::to_string(MAX_PAGE_MESSAGE_BYTES) + " bytes";
    return call;
  }
  if (scan.max_depth > MAX_PAGE_MESSAGE_DEPTH) {
    call.refusal = "page call refused: the message nests deeper than " + std::to_string(MAX_PAGE_MESSAGE_DEPTH) + " levels";
    return call;
  }
  if (repaired) {
    call.refusal = "page call refused: the message holds a lone surrogate, which is not Unicode text";
    return call;
  }
  JsonValue message = JsonValue::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  return call;
}

std::string page_answer_json(const PageCallAnswer& answer) {
  switch (answer.kind) {
    case PageCallAnswer::Kind::Resolved: return dump(JsonValue{{"ok", true}, {"value", answer.value}});
    case PageCallAnswer::Kind::Rejected: return dump(JsonValue{{"ok", false}, {"error", answer.error}});
    case PageCallAnswer::Kind::None: break;
  }
  return "null";
}

std::string bridge_page_script(std::string_view post) {
  std::string script = R"JS((function () {
  'use strict';
  var KEY = '@KEY@';
  var post = @POST@;
  if (typeof post !== 'function' || window.@NAME@) return;
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var message = { command: String(command), args: args === undefined ? {} : args, key: KEY };
      Promise.resolve(post(message)).then(function (answer) {
        // A call the shell dropped never settles.
        if (!answer) return;
        if (answer.ok) resolve(answer.value); else reject(answer.error);
      }, reject);
    });
  }
  Object.defineProperty(window, '@NAME@', { value: invoke, writable: false, configurable: false });
})();
)JS";
  auto put = [&](std::string_view token, std::string_view value) {
    for (auto at = script.find(token); at != std::string::npos; at = script.find(token, at + value.size()))
      script.replace(at, token.size(), value);
  };
  put("@KEY@", invoke_key());
  put("@POST@", post);
  put("@NAME@", PAGE_INVOKE_FUNCTION);
  return script;
}

}  // namespace webshell
