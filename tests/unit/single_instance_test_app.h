#pragma once
// An application with only the single-instance facility, on the in-memory platform: what the
// first instance and the later launches of the hand-over tests build.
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

}  // namespace single_instance_test
