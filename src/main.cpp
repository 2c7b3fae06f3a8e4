// Entry point of the Tavrin desktop client.
#include "shell/startup.h"
#include "src/platform.h"

int main(int argc, char** argv) {
  return tavrin::run_client(tavrin::process_arguments(argc, argv), tavrin::make_platform_backend());
}
