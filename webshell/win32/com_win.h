#pragma once
// Small COM helpers for the web view: owning pointers, handler objects made from lambdas,
// and the runtime's strings (UTF-16, allocated with CoTaskMemAlloc).
#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "webshell/win32/text_win.h"

namespace webshell::win32 {

using Microsoft::WRL::ComPtr;

// A reference-counted COM object implementing `Primary` and, through it, the interfaces it
// derives from that are listed in `Bases`. It answers QueryInterface for IUnknown and those
// interfaces, and E_NOINTERFACE for anything else. It starts with one reference.
template <class Primary, class... Bases>
class ComObject : public Primary {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Primary) || ((iid == __uuidof(Bases)) || ...)) {
      *out = static_cast<Primary*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Takes over the one reference a new COM object starts with. mingw-w64's ComPtr::Attach
// cannot: it adds a reference of its own, and the object would never be freed.
template <class Interface, class Object>
ComPtr<Interface> adopt(Object* fresh) {
  ComPtr<Interface> out(static_cast<Interface*>(fresh));
  fresh->Release();
  return out;
}

// A handler object whose Invoke runs a function.
template <class Interface, class... Args>
class ComCallback final : public ComObject<Interface> {
 public:
  explicit ComCallback(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

 private:
  std::function<HRESULT(Args...)> fn_;
};

namespace detail {
template <class Interface, class Slot>
struct CallbackOf;
template <class Interface, class Owner, class... Args>
struct CallbackOf<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> {
  using Type = ComCallback<Interface, Args...>;
};
}  // namespace detail

// Makes a handler object whose Invoke calls `fn` with Invoke's own parameters; the caller
// holds the one reference it starts with.
template <class Interface, class Fn>
ComPtr<Interface> make_callback(Fn fn) {
  using Callback = typename detail::CallbackOf<Interface, decltype(&Interface::Invoke)>::Type;
  return adopt<Interface>(new Callback(std::move(fn)));
}

// A string the runtime returns through an LPWSTR*: taken over and freed with CoTaskMemFree.
std::string take_co_string(LPWSTR text);
// A copy of the text that a caller frees with CoTaskMemFree, or nullptr when out of memory.
LPWSTR co_string(std::wstring_view text);

// "0x80070002"
std::string hresult_text(HRESULT hr);

}  // namespace webshell::win32
