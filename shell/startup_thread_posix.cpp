/*
 * Runs build_app_context on its own pthread with an 8 MiB stack and blocks until it finishes,
 * passing the result back through a Handover on the caller's stack.
 */
#include <pthread.h>

#include <cstring>
#include <optional>

#include "context/app_context.h"
#include "shell/startup.h"
#include "webshell/fail_fast.h"

namespace tavrin {
namespace {

constexpr std::size_t STARTUP_STACK = 8 * 1024 * 1024;

struct Handover {
  // Empty until the thread fills it; read only after the join.
  std::optional<webshell::AppContext> context;
};

void* build_context(void* arg) {
  pthread_setname_np(pthread_self(), "build-context");
  static_cast<Handover*>(arg)->context = build_app_context(EmbeddedAssetTable::compiled());
  return nullptr;
}

}  // namespace

webshell::AppContext build_context_on_startup_thread() {
  Handover handover;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, STARTUP_STACK);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, &build_context, &handover);
  pthread_attr_destroy(&attr);
  // A thread that cannot be started ends the process with the system's error text.
  if (err != 0)
    webshell::fail_fast(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
  pthread_join(thread, nullptr);
  return std::move(*handover.context);
}

}  // namespace tavrin
