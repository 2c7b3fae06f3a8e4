// Reports, as they happen, the windows that become visible on the screen: the benchmark's
// clock for "window visible". A poller (running a tool every few milliseconds to ask the
// server) would both see late and slow down what it measures, more so a program that makes
// several windows at start; this one sits in the server's event queue and costs nothing.
//
// Prints "ready" once it listens, then per top-level window mapped (with a reparenting
// window manager, the frame around a program's window):
//   map <width> <height> <CLOCK_MONOTONIC milliseconds>
#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>

namespace {
// Xlib's default handler ends the program on any error, and a window can be destroyed
// between its mapping and our question about its size.
int ignore_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

int main() {
  XSetErrorHandler(&ignore_error);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    XWindowAttributes attributes{};
    // A window gone already is of no interest.
    if (!XGetWindowAttributes(display, event.xmap.window, &attributes)) continue;
    std::printf("map %d %d %.1f\n", attributes.width, attributes.height, now.tv_sec * 1e3 + now.tv_nsec / 1e6);
    std::fflush(stdout);
  }
}
