#pragma once
// The page-command bridge: pages call native commands by key ("plugin:window|show") with
// JSON arguments. Each call carries the process's invoke key; the bridge decides whether
// the calling page is one of the application's own (Local) or any other page (Remote),
// checks the key against the context's permission table and runs the command or refuses it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/app_context.h"
#include "webshell/result.h"
#include "webshell/web/url.h"

namespace webshell {

class AppCore;
class WindowCore;
struct AssetOrigin;

// The bridge's own command for fetching data queued on a page channel: open to every page.
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__channel__|fetch";
// The function every page gets for its calls: window.__webshell_invoke(command, args) -> Promise.
inline constexpr std::string_view PAGE_INVOKE_FUNCTION = "__webshell_invoke";

// What a page may post: the arguments of every command fit far inside these. A message
// beyond them is refused unread, so that nothing walks a tree a page made arbitrarily deep.
inline constexpr std::size_t MAX_PAGE_MESSAGE_BYTES = 1u << 20;
inline constexpr std::size_t MAX_PAGE_MESSAGE_DEPTH = 32;  // the message object is level 1

// Drawn once per process from the operating system's generator; handed to the pages.
const std::string& invoke_key();
// Its length (32 bytes in hex): a posted key of another length is foreign without being read.
inline constexpr std::size_t INVOKE_KEY_LENGTH = 64;
// True when `received` is this process's invoke key; compared in constant time.
bool is_invoke_key(std::string_view received);

// A page can post to the bridge as often and as much as it likes, so a transport decides a
// message that cannot be a call of ours from its key alone, before converting or parsing the
// rest of it. The key of a call posted as JSON text in the page script's form, whose last
// member is the key (`...,"key":"<key>"}`), read from the end of the text alone; nullopt when
// the text does not end so. The decoded call has the same key whenever this finds one.
std::optional<std::string_view> posted_key(std::string_view json);

// Why a transport dropped a message before decoding it.
enum class DroppedMessage {
  NotACall,    // not of the form the page script posts
  ForeignKey,  // a key that is not the invoke key
};
// Reports it on standard error in bounded volume (the first of each kind, then counts at most
// once a minute): a page may post such messages without end.
void report_dropped_message(DroppedMessage why);

struct PageCall {
  std::string command;  // the key as the page sent it
  JsonValue args = JsonValue::object();
  std::string page_address;  // the calling page's address, as the platform reports it
  std::string invoke_key;
  std::string webview_label;
  std::string window_label;
  // Set when the message broke a limit or holds text that is not Unicode (a lone surrogate):
  // its arguments were not read, and a call with the right key is refused with this text.
  std::string refusal;
};

struct PageCommandDecision {
  enum class Kind {
    Run,     // admitted: run with `grants` (empty for the exempt calls)
    Refuse,  // answered with `error`
    Drop,    // not answered at all
  };
  Kind kind = Kind::Refuse;
  std::vector<CommandGrant> grants;
  std::string error;
};

// What the page's promise settles with; nothing at all for a dropped call.
struct PageCallAnswer {
  enum class Kind { Resolved, Rejected, None };
  Kind kind = Kind::None;
  JsonValue value;
  std::string error;
};

// Local when the address has the scheme and host of the asset origin and names no port
// (or the scheme's default), or is "http://<protocol>.localhost" without a port for a
// protocol the application serves that way; every other address, and one that does not
// parse, is Remote.
PageOrigin::Kind page_origin_of(std::string_view address, const AssetOrigin& asset_origin,
                                const std::vector<std::string>& localhost_protocols = {});

// The grant admits a page of this origin (a Remote page's address must match the grant's
// pattern) when a page-label pattern matches the page's label or else a window-label
// pattern matches the window's label.
bool grant_matches(const CommandGrant& grant, PageOrigin::Kind origin, const std::optional<Url>& address,
                   std::string_view webview_label, std::string_view window_label);

// The admission of one page call against the table, under the table's lock.
PageCommandDecision authorize_page_command(const PermissionTable& table, const AssetOrigin& asset_origin,
                                           std::string_view expected_key, const PageCall& call);

// The whole road of a call made by a page of `window`: admission, then dispatch to the
// facility that owns the command. Runs on the event loop.
PageCallAnswer handle_page_call(WindowCore& window, PageCall call);

// Reads a message that a page posted, {"command", "key", "args"} as JSON text, in one pass
// without recursion. nullopt when it is not a call at all (not an object, or no text
// command or key): such a message gets no answer. Every transport decodes through here.
std::optional<PageCall> decode_page_message(std::string_view json);

// The answer as the page script expects it: {"ok":true,"value":...}, {"ok":false,"error":...},
// or null for a call that is not answered.
std::string page_answer_json(const PageCallAnswer& answer);

// The script that defines the invoke function in a page; `post` is a JavaScript expression
// naming a function that takes the message object and returns a promise of the answer
// ({ok, value} or {ok:false, error}, or null for a dropped call).
std::string bridge_page_script(std::string_view post);

}  // namespace webshell
