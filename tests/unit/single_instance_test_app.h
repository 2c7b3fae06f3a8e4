#pragma once
// An application with only the single-instance facility, on the in-memory platform: what the
// first instance and the later launches of the hand-over tests build.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "webshell/app.h"
#include "webshell/single_instance.h"
#include "webshell/testing/memory_backend.h"

namespace single_instance_test {

// What the first instance was handed.
struct Received {
  std::vector<std::string> args;
  std::string cwd;
};

inline webshell::Result<webshell::App> build_app(const std::string& identifier, std::vector<Received>* received) {
  webshell::AppContext context;
  context.config.identifier = identifier;
  webshell::Builder builder;
  builder.plugin(webshell::make_single_instance_plugin(
      [received](const webshell::App&, std::vector<std::string> args, std::string cwd) {
        if (received) received->push_back({std::move(args), std::move(cwd)});
      }));
  return builder.build(std::move(context), std::make_unique<webshell::testing::MemoryBackend>());
}

// A later launch notes in its working folder when it starts to claim the instance, so that a
// test times the claim and not the start of a process, which a busy machine stretches to
// many seconds. The steady clock is the same for every process of the machine.
inline constexpr const char* CLAIM_STARTED_FILE = "claim-started";

inline void note_claim_start() {
  std::ofstream(CLAIM_STARTED_FILE) << std::chrono::steady_clock::now().time_since_epoch().count();
}

inline std::optional<std::chrono::steady_clock::time_point> claim_started(const std::filesystem::path& folder) {
  std::ifstream in(folder / CLAIM_STARTED_FILE);
  std::chrono::steady_clock::rep ticks = 0;
  if (!(in >> ticks)) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

}  // namespace single_instance_test
