// The shell's own COM objects: a new one belongs to the pointer it is made into and is
// freed with it, and it answers only for IUnknown and its own interface.
#include <gtest/gtest.h>

#include <memory>

#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_abi.h"

namespace {

using webshell::win32::ComPtr;

TEST(ComObjects, AHandlerLivesAsLongAsItsPointersAndAnswersForItsOwnInterface) {
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> state = captured;
  auto handler = webshell::win32::make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
      [captured](HRESULT, LPCWSTR) {
        ++*captured;
        return S_OK;
      });
  captured.reset();
  ASSERT_EQ(handler->Invoke(S_OK, L"null"), S_OK);
  EXPECT_EQ(*state.lock(), 1);

  ComPtr<IUnknown> unknown;
  EXPECT_EQ(handler.As(&unknown), S_OK);
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> same;
  EXPECT_EQ(unknown.As(&same), S_OK);
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> other;
  EXPECT_EQ(handler.As(&other), E_NOINTERFACE);
  EXPECT_FALSE(other);

  // The last pointer lets go: the handler and what it captured are gone.
  unknown.Reset();
  same.Reset();
  handler.Reset();
  EXPECT_TRUE(state.expired());
}

}  // namespace
