// Files dragged onto the client's windows through OLE, as Windows delivers a drag from the
// file manager. Each window's web view here is a child window over its client area that,
// like the runtime's, takes drops for its page. The companion's drops are the shell's (a
// drag-and-drop event) and never reach its page; the main window's are its page's.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "desktop.h"
#include "shell/constants.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/window_classes_win.h"

namespace {

using namespace desktop_test;
using webshell::win32::adopt;
using webshell::win32::ComObject;
using webshell::win32::ComPtr;
using Paths = std::vector<std::filesystem::path>;

// Files as the file manager offers them to a drag: a list of paths. A source of another
// kind may hand the list over in another medium than the one asked for (`medium`).
class FileList final : public ComObject<IDataObject> {
 public:
  explicit FileList(Paths paths, DWORD medium = TYMED_HGLOBAL) : paths_(std::move(paths)), medium_(medium) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    std::wstring list;
    for (auto& path : paths_) list += path.wstring() + L'\0';
    list += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL global = GlobalAlloc(GHND, bytes);
    if (!global) return E_OUTOFMEMORY;
    auto* files = static_cast<DROPFILES*>(GlobalLock(global));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(files) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(global);
    medium->pUnkForRelease = nullptr;
    if (medium_ == TYMED_ISTREAM) {
      medium->tymed = TYMED_ISTREAM;
      return CreateStreamOnHGlobal(global, TRUE, &medium->pstm);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = global;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  Paths paths_;
  DWORD medium_;
};

// The user's hand: it lets go once the drag has looked at the pointer a few times, which is
// when the window below has been entered and dragged over.
class Hand final : public ComObject<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return ++looks_ < 4 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  int looks_ = 0;
};

// What the pages were handed, by the title of their window.
using PageDrops = std::map<std::string, std::vector<Paths>>;

// A page that takes whatever is dragged over it, as a link.
class PageTarget final : public ComObject<IDropTarget> {
 public:
  PageTarget(std::shared_ptr<PageDrops> drops, std::string window) : drops_(std::move(drops)), window_(std::move(window)) {}
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return link(effect); }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return link(effect); }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    Paths paths;
    if (SUCCEEDED(data->GetData(&format, &medium))) {
      auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
      for (UINT i = 0, n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        DragQueryFileW(drop, i, path.data(), UINT(path.size() + 1));
        paths.emplace_back(path);
      }
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    (*drops_)[window_].push_back(paths);
    return link(effect);
  }

 private:
  static HRESULT link(DWORD* effect) {
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  std::shared_ptr<PageDrops> drops_;
  std::string window_;
};

// The web view of a window: a child window over its client area that takes its own drops.
class ChildWebView final : public webshell::win32::WebViewHost {
 public:
  ChildWebView(HWND parent, std::shared_ptr<PageDrops> drops) {
    static const bool registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = DefWindowProcW;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"ChildWebView";
      return RegisterClassW(&window_class) != 0;
    }();
    (void)registered;
    wchar_t title[256] = L"";
    GetWindowTextW(parent, title, 256);
    child_ = CreateWindowExW(0, L"ChildWebView", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    RegisterDragDrop(child_, adopt<IDropTarget>(new PageTarget(std::move(drops), webshell::win32::to_utf8(title))).Get());
  }
  ~ChildWebView() override { release(); }

  void set_bounds(const RECT& area) override {
    if (child_) MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
  }
  void set_visible(bool) override {}
  void focus() override {}
  void window_moved() override {}
  webshell::Result<void> navigate(const std::string&) override { return {}; }
  std::string url() const override { return {}; }
  void release() override {
    if (!child_) return;
    RevokeDragDrop(child_);
    DestroyWindow(child_);
    child_ = nullptr;
  }

 private:
  HWND child_ = nullptr;
};

class Drops : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ole_ = true;
    identifier_ = unique_identifier();
    app_ = make_client(identifier_, [drops = page_drops_](HWND window, webshell::WindowCore&,
                                                          const webshell::WindowAttributes&) {
      return webshell::Result<std::unique_ptr<webshell::win32::WebViewHost>>(
          std::make_unique<ChildWebView>(window, drops));
    });
    ASSERT_TRUE((*app_)->core().ready());
    main_ = find_window(webshell::win32::WINDOW_CLASS, std::string(tavrin::MAIN_WINDOW_TITLE));
    buddy_ = find_window(webshell::win32::WINDOW_CLASS, "Pemo");
    ASSERT_TRUE(main_ && buddy_);
    ASSERT_TRUE(pump_until([&] { return visible(main_) && visible(buddy_); }));
  }
  void TearDown() override {
    app_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(roaming_folder(identifier_), ignored);
    if (ole_) OleUninitialize();
  }

  // Drags the files to the middle of the window and lets go there; the effect of the drop.
  DWORD drag_to(HWND window, const Paths& files, DWORD medium = TYMED_HGLOBAL) {
    const RECT r = window_rect(window);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = DoDragDrop(adopt<IDataObject>(new FileList(files, medium)).Get(),
                                  adopt<IDropSource>(new Hand).Get(), DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    EXPECT_EQ(hr, DRAGDROP_S_DROP);
    return effect;
  }

  bool ole_ = false;
  std::string identifier_;
  std::shared_ptr<PageDrops> page_drops_ = std::make_shared<PageDrops>();
  std::unique_ptr<DesktopApp> app_;
  HWND main_ = nullptr;
  HWND buddy_ = nullptr;
};

TEST_F(Drops, FilesOnTheCompanionAreTheShellsAndOnTheMainWindowItsPages) {
  std::vector<std::pair<std::string, Paths>> taken;  // the shell's drag-and-drop events
  for (const char* label : {"main", "buddy"})
    ASSERT_TRUE((*app_)->get_window(label)->on_window_event([&, label](webshell::WindowEvent& event) {
      if (event.kind() == webshell::WindowEventKind::DragDrop) taken.emplace_back(label, event.dropped_paths());
    }));
  // The companion lets the pointer through until its page takes it back, as it does to be
  // moved; then something can be dropped on it.
  ASSERT_TRUE((*app_)->get_window("buddy")->set_ignore_cursor_events(false));
  const Paths files{L"C:\\users\\user\\cv.pdf", L"C:\\users\\user\\عقد العمل.txt"};

  EXPECT_EQ(drag_to(buddy_, files), DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, Paths>>{{"buddy", files}}));
  EXPECT_TRUE(page_drops_->empty()) << "the companion's page was handed the files";

  // A source that hands over something else than the list it offered: refused, not read.
  EXPECT_EQ(drag_to(buddy_, files, TYMED_ISTREAM), DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(taken.size(), 1u) << "a drop that is no file list was taken";
  EXPECT_TRUE(page_drops_->empty());

  EXPECT_EQ(drag_to(main_, files), DWORD(DROPEFFECT_LINK));
  EXPECT_EQ(*page_drops_, (PageDrops{{std::string(tavrin::MAIN_WINDOW_TITLE), {files}}}));
  EXPECT_EQ(taken.size(), 1u) << "the shell took a drop on the main window";
}

}  // namespace
