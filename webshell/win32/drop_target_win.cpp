/*
 * Puts one IDropTarget on a window and on every child window. FileDropTarget decides in DragEnter
 * whether the data offers a file list, and gives every DragOver the same copy-or-nothing answer.
 * On Drop it reads the paths out of the HDROP and passes them to the handler. WindowDrops holds
 * the target through its starting reference, records the windows where registration succeeded, and
 * revokes only those when destroyed.
 */
#include "webshell/win32/drop_target_win.h"

#include <shellapi.h>

namespace webshell::win32 {
namespace {

FORMATETC file_list_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

class FileDropTarget final : public ComObject<IDropTarget> {
 public:
  explicit FileDropTarget(DropHandler on_drop) : on_drop_(std::move(on_drop)) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = file_list_format();
    // The verdict is made once per drag, here; DragOver only reuses it.
    has_files_ = data && data->QueryGetData(&format) == S_OK;
    return answer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return answer(effect); }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    has_files_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    answer(effect);
    has_files_ = false;
    // answer has just applied the same rule, so a drag without files, or without copy allowed by
    // the source, reads nothing.
    if (!effect || *effect == DROPEFFECT_NONE) return S_OK;
    FORMATETC format = file_list_format();
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    // The source is another program: what it hands over is read only as the list it must be.
    if (medium.tymed != TYMED_HGLOBAL) {
      ReleaseStgMedium(&medium);
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    std::vector<std::filesystem::path> paths;
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
      // 0xFFFFFFFF asks for the number of files.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // A null buffer returns the path's length without its terminator, so the buffer passes
        // size + 1 and is resized to the count actually copied.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size() + 1)));
        paths.emplace_back(std::move(path));
      }
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    // An empty list never reaches the handler.
    if (!paths.empty() && on_drop_) on_drop_(std::move(paths));
    return S_OK;
  }

 private:
  // A copy of files, when the source allows one; nothing else.
  HRESULT answer(DWORD* effect) const {
    if (!effect) return E_INVALIDARG;
    *effect = has_files_ && (*effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }

  DropHandler on_drop_;
  bool has_files_ = false;
};

}  // namespace

WindowDrops::WindowDrops(HWND window, DropHandler on_drop)
    : target_(adopt<IDropTarget>(new FileDropTarget(std::move(on_drop)))) {
  // The window itself comes first, then every descendant the enumeration reports, which includes
  // the web view's windows.
  std::vector<HWND> windows{window};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND each : windows) {
    // A window has one drop target: the web view's gives way. (A window of another process
    // cannot be taken and keeps its own.)
    HRESULT hr = RegisterDragDrop(each, target_.Get());
    if (hr == DRAGDROP_E_ALREADYREGISTERED && SUCCEEDED(RevokeDragDrop(each))) hr = RegisterDragDrop(each, target_.Get());
    if (SUCCEEDED(hr)) taken_.push_back(each);
  }
}

WindowDrops::~WindowDrops() {
  // Only the windows this object registered are revoked; windows it could not take keep their own
  // targets.
  for (HWND each : taken_) RevokeDragDrop(each);
}

}  // namespace webshell::win32
