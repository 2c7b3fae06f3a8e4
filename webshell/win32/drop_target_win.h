#pragma once
// The shell's own drag-and-drop handler on a Win32 window.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "webshell/win32/com_win.h"

namespace webshell::win32 {

using DropHandler = std::function<void(std::vector<std::filesystem::path>)>;

// Takes the drops on a window and on the windows inside it (the web view's), in place of
// whatever took them there: a drag of files is accepted as a copy and its drop goes to the
// handler; any other drag is refused. Lets go of them when it goes, which must be before the
// windows are destroyed. Needs OLE on the thread; without it nothing is taken.
class WindowDrops {
 public:
  WindowDrops(HWND window, DropHandler on_drop);
  ~WindowDrops();
  WindowDrops(const WindowDrops&) = delete;
  WindowDrops& operator=(const WindowDrops&) = delete;

 private:
  ComPtr<IDropTarget> target_;
  std::vector<HWND> taken_;
};

}  // namespace webshell::win32
