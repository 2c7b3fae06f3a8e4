#pragma once
// One running instance per user session. The first instance keeps a named guard and a
// small endpoint for its whole life; a later launch hands its working directory and
// command line to that endpoint and ends with exit code 0 before any window exists.
// Every object is named after the application's identifier.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/plugin.h"
#include "webshell/result.h"
#include "webshell/single_instance_payload.h"

namespace webshell {

class App;

// Runs on the first instance's main thread with the later launch's arguments (program
// path first) and working directory.
using SecondInstanceCallback =
    std::function<void(const App& app, std::vector<std::string> args, std::string cwd)>;

inline constexpr int SECOND_INSTANCE_TRIES = 40;
inline constexpr std::chrono::milliseconds SECOND_INSTANCE_RETRY_DELAY{25};
inline constexpr std::uint32_t SECOND_INSTANCE_TIMEOUT_MS = 10000;

struct SingleInstanceNames {
  std::string guard;     // identifier + "-sim": the mutex (Windows), the lock file (Linux)
  std::string endpoint;  // identifier + "-sic": the window class (Windows), the socket (Linux)
  std::string title;     // identifier + "-siw": the window title (Windows), the watch's name (Linux)
};

SingleInstanceNames single_instance_names(std::string_view identifier);

// In the first instance: keeps the guard and the endpoint in the application's resource
// table (released by the exit clean-up) and returns. In a later launch: hands over, runs
// the exit clean-up and ends the process with code 0; it does not return.
Result<void> claim_single_instance(App& app, SecondInstanceCallback callback);

// The later launch's half on its own: looks for the running instance's endpoint and hands
// it this process's working directory and command line. True when the message went out.
bool hand_over_to_running_instance(std::string_view identifier);

// The facility "single-instance": claims the instance while the application is built.
std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback);

}  // namespace webshell
