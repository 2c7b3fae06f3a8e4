/*
 * Declares by hand the WebView2 enums, the colour struct and the COM interfaces the shell calls,
 * so it needs only the four Windows headers it includes. Each interface is an abstract struct
 * deriving from IUnknown, or from its previous version, and its pure virtual slots form its vtable
 * in the order they are declared. Calls go through an interface pointer obtained from the runtime.
 * A callback is supplied by deriving from a Handler struct and implementing IUnknown's three
 * methods plus Invoke. The __CRT_UUID_DECL lines at the end attach each interface's IID so that
 * __uuidof can name it for QueryInterface.
 */
#pragma once
// Our own declarations of the WebView2 runtime's COM interfaces, the ones this shell uses.
// A COM vtable is positional: every slot is declared in the runtime's order, the unused
// ones included, so each call lands on the method it names. Types that appear only as
// parameters of slots we never call stay incomplete. Interface names, IIDs and slot order
// are the runtime's and frozen once released.
#include <windows.h>
#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

// Every slot is a pure virtual method that returns HRESULT with the COM calling convention; params
// is the parenthesised parameter list, pasted as written, so WV2_SLOT(Close, ()) declares Close().
// The macro is undefined after the last interface so it does not reach files that include this
// one.
#define WV2_SLOT(name, params) virtual HRESULT STDMETHODCALLTYPE name params = 0

// ---- Enumerations and structures ----

typedef enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT {
  // PNG is 0 and JPEG is 1: enumerators without values count up from 0, so their order here is the
  // number the runtime receives.
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG,
} COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT;

// Four bytes in the order A, R, G, B. put_DefaultBackgroundColor takes the struct by value, so the
// field order is the byte order the runtime reads; opaque white is {255, 255, 255, 255}, and A = 0
// is fully transparent.
typedef struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
} COREWEBVIEW2_COLOR;

typedef enum COREWEBVIEW2_BOUNDS_MODE {
  // USE_RAW_PIXELS is 0 and USE_RASTERIZATION_SCALE is 1; Controller3's get_BoundsMode and
  // put_BoundsMode carry this value, and it selects how the RECT given to put_Bounds is
  // interpreted.
  COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS,
  COREWEBVIEW2_BOUNDS_MODE_USE_RASTERIZATION_SCALE,
} COREWEBVIEW2_BOUNDS_MODE;

typedef enum COREWEBVIEW2_MOVE_FOCUS_REASON {
  // PROGRAMMATIC is 0, NEXT is 1 and PREVIOUS is 2, passed to the Controller's MoveFocus.
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS,
} COREWEBVIEW2_MOVE_FOCUS_REASON;

typedef enum COREWEBVIEW2_PDF_TOOLBAR_ITEMS {
  // Unlike the other enums, these values are single bits that are meant to be OR-ed together: Save
  // and Print together are 0x1 | 0x2 = 0x3. The | of two enumerators yields an int, so the
  // combination needs a cast back to COREWEBVIEW2_PDF_TOOLBAR_ITEMS before
  // put_HiddenPdfToolbarItems accepts it. NONE is 0 and names no item.
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE = 0x0,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE = 0x1,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT = 0x2,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS = 0x4,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_IN = 0x8,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_OUT = 0x10,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ROTATE = 0x20,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FIT_PAGE = 0x40,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_LAYOUT = 0x80,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_BOOKMARKS = 0x100,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_SELECTOR = 0x200,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SEARCH = 0x400,
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN = 0x800,
  // MORE_SETTINGS is bit 12, so the thirteen item bits from 0x1 to 0x1000 together make 0x1FFF.
  COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS = 0x1000,
} COREWEBVIEW2_PDF_TOOLBAR_ITEMS;

typedef enum COREWEBVIEW2_PROCESS_FAILED_KIND {
  // The values run from 0 to 9 in this order and arrive through get_ProcessFailedKind; for
  // example, GPU_PROCESS_EXITED is 6 because six enumerators come before it.
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED,
  // UNKNOWN_PROCESS_EXITED is 9, the highest value named here; any larger number read from the
  // runtime matches no enumerator.
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED,
} COREWEBVIEW2_PROCESS_FAILED_KIND;

typedef enum COREWEBVIEW2_WEB_ERROR_STATUS {
  // UNKNOWN is 0 and the rest count up from it, as read through get_WebErrorStatus of the
  // navigation-completed arguments; for example, TIMEOUT is 7 and HOST_NAME_NOT_RESOLVED is 13.
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID,
  COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE,
  COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT,
  COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET,
  COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED,
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT,
  COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
  COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED,
  COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR,
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED,
  // The last enumerator is 18; inserting one in the middle would shift every value after it.
  COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED,
} COREWEBVIEW2_WEB_ERROR_STATUS;

typedef enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
  // ALL is 0 and OTHER is 16. A value goes to AddWebResourceRequestedFilter and
  // RemoveWebResourceRequestedFilter, and comes back from get_ResourceContext.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT,
  // OTHER is 16, so there are seventeen contexts in all.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER,
} COREWEBVIEW2_WEB_RESOURCE_CONTEXT;

// ---- Interfaces only ever passed along in slots we do not call ----

struct ICoreWebView2AcceleratorKeyPressedEventHandler;
// These stay incomplete types: a slot can take or return a pointer to them, but nothing here can
// call through one. Giving one a body would require every one of its slots, in order.
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2RasterizationScaleChangedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
// Reaches the shell only through get_WindowFeatures of the new-window arguments, so it stays
// opaque.
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// ---- Interfaces ----

struct ICoreWebView2;
// Forward declarations of the interfaces defined below, so that a slot can name a type defined
// further down, as ICoreWebView2::get_Settings does before ICoreWebView2Settings has its body.
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2Deferral;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
// Needed early because the environment's first slot takes this handler before the handler's
// definition.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// Five slots, at vtable indices 3 to 7, after IUnknown's QueryInterface, AddRef and Release.
// CreateCoreWebView2Controller, at index 3, returns only an HRESULT; the controller itself comes
// through the handler's Invoke.
struct ICoreWebView2Environment : public IUnknown {
  WV2_SLOT(CreateCoreWebView2Controller, (HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler));
  // Builds the object that put_Response of the web-resource-requested arguments accepts: a body
  // stream, a status code such as 200 with its reason phrase, and the headers as a single string.
  WV2_SLOT(CreateWebResourceResponse, (IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers, ICoreWebView2WebResourceResponse** response));
  WV2_SLOT(get_BrowserVersionString, (LPWSTR* versionInfo));
  // Events come as add_/remove_ pairs in adjacent slots. add_ writes an EventRegistrationToken
  // through its pointer, and remove_ takes that token by value, so a registration must keep its
  // token to be undone.
  WV2_SLOT(add_NewBrowserVersionAvailable, (ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_NewBrowserVersionAvailable, (EventRegistrationToken token));
};

// Eight slots at indices 3 to 10, as get/put pairs for four options, each getter placed before its
// setter.
struct ICoreWebView2EnvironmentOptions : public IUnknown {
  // Strings come back through LPWSTR* out-parameters; under COM's rule for out-parameter strings,
  // the caller frees them with CoTaskMemFree.
  WV2_SLOT(get_AdditionalBrowserArguments, (LPWSTR* value));
  WV2_SLOT(put_AdditionalBrowserArguments, (LPCWSTR value));
  WV2_SLOT(get_Language, (LPWSTR* value));
  WV2_SLOT(put_Language, (LPCWSTR value));
  WV2_SLOT(get_TargetCompatibleBrowserVersion, (LPWSTR* value));
  WV2_SLOT(put_TargetCompatibleBrowserVersion, (LPCWSTR value));
  WV2_SLOT(get_AllowSingleSignOnUsingOSPrimaryAccount, (BOOL* allow));
  WV2_SLOT(put_AllowSingleSignOnUsingOSPrimaryAccount, (BOOL allow));
};

// Its only slot after IUnknown's is Invoke at index 3, which receives an HRESULT and the
// environment. An implementation therefore supplies QueryInterface, AddRef, Release and Invoke.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
  WV2_SLOT(Invoke, (HRESULT errorCode, ICoreWebView2Environment* result));
};

// Has the same shape as the environment handler, but Invoke receives the controller; its distinct
// IID keeps the two interfaces apart.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
  WV2_SLOT(Invoke, (HRESULT errorCode, ICoreWebView2Controller* result));
};

// Twenty-three slots at indices 3 to 25, ending with get_CoreWebView2. Controller2, Controller3
// and Controller4 each append their slots after these.
struct ICoreWebView2Controller : public IUnknown {
  WV2_SLOT(get_IsVisible, (BOOL* isVisible));
  WV2_SLOT(put_IsVisible, (BOOL isVisible));
  WV2_SLOT(get_Bounds, (RECT* bounds));
  // Takes the RECT by value, so the whole struct is part of the call and no pointer to it is kept.
  WV2_SLOT(put_Bounds, (RECT bounds));
  WV2_SLOT(get_ZoomFactor, (double* zoomFactor));
  WV2_SLOT(put_ZoomFactor, (double zoomFactor));
  WV2_SLOT(add_ZoomFactorChanged, (ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_ZoomFactorChanged, (EventRegistrationToken token));
  // Sets the bounds and the zoom factor in one call rather than through put_Bounds and
  // put_ZoomFactor separately.
  WV2_SLOT(SetBoundsAndZoomFactor, (RECT bounds, double zoomFactor));
  WV2_SLOT(MoveFocus, (COREWEBVIEW2_MOVE_FOCUS_REASON reason));
  WV2_SLOT(add_MoveFocusRequested, (ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_MoveFocusRequested, (EventRegistrationToken token));
  WV2_SLOT(add_GotFocus, (ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_GotFocus, (EventRegistrationToken token));
  WV2_SLOT(add_LostFocus, (ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_LostFocus, (EventRegistrationToken token));
  WV2_SLOT(add_AcceleratorKeyPressed, (ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_AcceleratorKeyPressed, (EventRegistrationToken token));
  WV2_SLOT(get_ParentWindow, (HWND* parentWindow));
  WV2_SLOT(put_ParentWindow, (HWND parentWindow));
  WV2_SLOT(NotifyParentWindowPositionChanged, ());
  WV2_SLOT(Close, ());
  // At index 25, the last slot of this version; it hands out the ICoreWebView2 that navigation and
  // scripting go through.
  WV2_SLOT(get_CoreWebView2, (ICoreWebView2** coreWebView2));
};

// Derives from Controller, so its two slots come at indices 26 and 27, after all 23 of the base.
// It is obtained from a Controller by QueryInterface with its own IID; by COM's rules, a runtime
// without it answers E_NOINTERFACE, so each newer version has to be asked for and may be absent.
struct ICoreWebView2Controller2 : public ICoreWebView2Controller {
  WV2_SLOT(get_DefaultBackgroundColor, (COREWEBVIEW2_COLOR* value));
  WV2_SLOT(put_DefaultBackgroundColor, (COREWEBVIEW2_COLOR value));
};

// Eight slots at indices 28 to 35, including the bounds mode that decides how put_Bounds is read.
struct ICoreWebView2Controller3 : public ICoreWebView2Controller2 {
  WV2_SLOT(get_RasterizationScale, (double* scale));
  WV2_SLOT(put_RasterizationScale, (double scale));
  WV2_SLOT(get_ShouldDetectMonitorScaleChanges, (BOOL* value));
  WV2_SLOT(put_ShouldDetectMonitorScaleChanges, (BOOL value));
  WV2_SLOT(add_RasterizationScaleChanged, (ICoreWebView2RasterizationScaleChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_RasterizationScaleChanged, (EventRegistrationToken token));
  WV2_SLOT(get_BoundsMode, (COREWEBVIEW2_BOUNDS_MODE* boundsMode));
  WV2_SLOT(put_BoundsMode, (COREWEBVIEW2_BOUNDS_MODE boundsMode));
};

// Two slots at indices 36 and 37.
struct ICoreWebView2Controller4 : public ICoreWebView2Controller3 {
  WV2_SLOT(get_AllowExternalDrop, (BOOL* value));
  WV2_SLOT(put_AllowExternalDrop, (BOOL value));
};

// Fifty-eight slots at indices 3 to 60. Every one of them, used or not, keeps its place, because a
// slot left out would shift all the later ones onto the wrong methods.
struct ICoreWebView2 : public IUnknown {
  WV2_SLOT(get_Settings, (ICoreWebView2Settings** settings));
  WV2_SLOT(get_Source, (LPWSTR* uri));
  // At index 5, after get_Settings and get_Source.
  WV2_SLOT(Navigate, (LPCWSTR uri));
  WV2_SLOT(NavigateToString, (LPCWSTR htmlContent));
  WV2_SLOT(add_NavigationStarting, (ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_NavigationStarting, (EventRegistrationToken token));
  WV2_SLOT(add_ContentLoading, (ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_ContentLoading, (EventRegistrationToken token));
  WV2_SLOT(add_SourceChanged, (ICoreWebView2SourceChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_SourceChanged, (EventRegistrationToken token));
  WV2_SLOT(add_HistoryChanged, (ICoreWebView2HistoryChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_HistoryChanged, (EventRegistrationToken token));
  WV2_SLOT(add_NavigationCompleted, (ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_NavigationCompleted, (EventRegistrationToken token));
  // The frame events reuse the top-level handler types, so one handler object can be registered
  // for both, each registration with its own token.
  WV2_SLOT(add_FrameNavigationStarting, (ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_FrameNavigationStarting, (EventRegistrationToken token));
  WV2_SLOT(add_FrameNavigationCompleted, (ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_FrameNavigationCompleted, (EventRegistrationToken token));
  WV2_SLOT(add_ScriptDialogOpening, (ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_ScriptDialogOpening, (EventRegistrationToken token));
  WV2_SLOT(add_PermissionRequested, (ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_PermissionRequested, (EventRegistrationToken token));
  WV2_SLOT(add_ProcessFailed, (ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_ProcessFailed, (EventRegistrationToken token));
  // This handler and the ExecuteScript handler have identical Invoke signatures, (HRESULT,
  // LPCWSTR), but are separate interfaces with their own IIDs, so one cannot be passed where the
  // other is declared.
  WV2_SLOT(AddScriptToExecuteOnDocumentCreated, (LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler));
  WV2_SLOT(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR id));
  WV2_SLOT(ExecuteScript, (LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler));
  WV2_SLOT(CapturePreview, (COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream, ICoreWebView2CapturePreviewCompletedHandler* handler));
  WV2_SLOT(Reload, ());
  // Two ways to post to the page: one takes JSON text, the other a plain string.
  WV2_SLOT(PostWebMessageAsJson, (LPCWSTR webMessageAsJson));
  WV2_SLOT(PostWebMessageAsString, (LPCWSTR webMessageAsString));
  // Pairs with the WebMessageReceived handler and arguments declared below.
  WV2_SLOT(add_WebMessageReceived, (ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token));
  WV2_SLOT(remove_WebMessageReceived, (EventRegistrationToken token));
  WV2_SLOT(CallDevToolsProtocolMethod, (LPCWSTR methodName, LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler));
  WV2_SLOT(get_BrowserProcessId, (UINT32* value));
  WV2_SLOT(get_CanGoBack, (BOOL* canGoBack));
  WV2_SLOT(get_CanGoForward, (BOOL* canGoForward));
  WV2_SLOT(GoBack, ());
  WV2_SLOT(GoForward, ());
  WV2_SLOT(GetDevToolsProtocolEventReceiver, (LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver));
  WV2_SLOT(Stop, ());
  WV2_SLOT(add_NewWindowRequested, (ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_NewWindowRequested, (EventRegistrationToken token));
  WV2_SLOT(add_DocumentTitleChanged, (ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_DocumentTitleChanged, (EventRegistrationToken token));
  WV2_SLOT(get_DocumentTitle, (LPWSTR* title));
  WV2_SLOT(AddHostObjectToScript, (LPCWSTR name, VARIANT* object));
  WV2_SLOT(RemoveHostObjectFromScript, (LPCWSTR name));
  WV2_SLOT(OpenDevToolsWindow, ());
  WV2_SLOT(add_ContainsFullScreenElementChanged, (ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_ContainsFullScreenElementChanged, (EventRegistrationToken token));
  WV2_SLOT(get_ContainsFullScreenElement, (BOOL* containsFullScreenElement));
  WV2_SLOT(add_WebResourceRequested, (ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token));
  WV2_SLOT(remove_WebResourceRequested, (EventRegistrationToken token));
  // The top-level const on these by-value parameters is not part of the function type, so it
  // changes nothing in the vtable entry or in how the call is made.
  WV2_SLOT(AddWebResourceRequestedFilter, (LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const resourceContext));
  WV2_SLOT(RemoveWebResourceRequestedFilter, (LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const resourceContext));
  WV2_SLOT(add_WindowCloseRequested, (ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token));
  // Index 60, the last slot of this version.
  WV2_SLOT(remove_WindowCloseRequested, (EventRegistrationToken token));
};

// Eighteen slots at indices 3 to 20, as nine get/put pairs, each getter placed before its setter.
struct ICoreWebView2Settings : public IUnknown {
  WV2_SLOT(get_IsScriptEnabled, (BOOL* isScriptEnabled));
  WV2_SLOT(put_IsScriptEnabled, (BOOL isScriptEnabled));
  WV2_SLOT(get_IsWebMessageEnabled, (BOOL* isWebMessageEnabled));
  WV2_SLOT(put_IsWebMessageEnabled, (BOOL isWebMessageEnabled));
  WV2_SLOT(get_AreDefaultScriptDialogsEnabled, (BOOL* areDefaultScriptDialogsEnabled));
  WV2_SLOT(put_AreDefaultScriptDialogsEnabled, (BOOL areDefaultScriptDialogsEnabled));
  WV2_SLOT(get_IsStatusBarEnabled, (BOOL* isStatusBarEnabled));
  WV2_SLOT(put_IsStatusBarEnabled, (BOOL isStatusBarEnabled));
  WV2_SLOT(get_AreDevToolsEnabled, (BOOL* areDevToolsEnabled));
  WV2_SLOT(put_AreDevToolsEnabled, (BOOL areDevToolsEnabled));
  WV2_SLOT(get_AreDefaultContextMenusEnabled, (BOOL* enabled));
  WV2_SLOT(put_AreDefaultContextMenusEnabled, (BOOL enabled));
  WV2_SLOT(get_AreHostObjectsAllowed, (BOOL* allowed));
  WV2_SLOT(put_AreHostObjectsAllowed, (BOOL allowed));
  WV2_SLOT(get_IsZoomControlEnabled, (BOOL* enabled));
  WV2_SLOT(put_IsZoomControlEnabled, (BOOL enabled));
  WV2_SLOT(get_IsBuiltInErrorPageEnabled, (BOOL* enabled));
  WV2_SLOT(put_IsBuiltInErrorPageEnabled, (BOOL enabled));
};

// Each later Settings version derives from the one before and appends to it: Settings2 takes
// indices 21 and 22, Settings3 23 and 24, Settings4 25 to 28, Settings5 29 and 30, Settings6 31
// and 32, Settings7 33 and 34, Settings8 35 and 36, and Settings9 37 and 38.
struct ICoreWebView2Settings2 : public ICoreWebView2Settings {
  WV2_SLOT(get_UserAgent, (LPWSTR* value));
  WV2_SLOT(put_UserAgent, (LPCWSTR value));
};

struct ICoreWebView2Settings3 : public ICoreWebView2Settings2 {
  WV2_SLOT(get_AreBrowserAcceleratorKeysEnabled, (BOOL* value));
  WV2_SLOT(put_AreBrowserAcceleratorKeysEnabled, (BOOL value));
};

// The only Settings step that adds two pairs instead of one.
struct ICoreWebView2Settings4 : public ICoreWebView2Settings3 {
  WV2_SLOT(get_IsPasswordAutosaveEnabled, (BOOL* value));
  WV2_SLOT(put_IsPasswordAutosaveEnabled, (BOOL value));
  WV2_SLOT(get_IsGeneralAutofillEnabled, (BOOL* value));
  WV2_SLOT(put_IsGeneralAutofillEnabled, (BOOL value));
};

struct ICoreWebView2Settings5 : public ICoreWebView2Settings4 {
  WV2_SLOT(get_IsPinchZoomEnabled, (BOOL* value));
  WV2_SLOT(put_IsPinchZoomEnabled, (BOOL value));
};

struct ICoreWebView2Settings6 : public ICoreWebView2Settings5 {
  WV2_SLOT(get_IsSwipeNavigationEnabled, (BOOL* value));
  WV2_SLOT(put_IsSwipeNavigationEnabled, (BOOL value));
};

// These slots carry the bit-flag PDF toolbar value declared above, not a BOOL.
struct ICoreWebView2Settings7 : public ICoreWebView2Settings6 {
  WV2_SLOT(get_HiddenPdfToolbarItems, (COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value));
  WV2_SLOT(put_HiddenPdfToolbarItems, (COREWEBVIEW2_PDF_TOOLBAR_ITEMS value));
};

struct ICoreWebView2Settings8 : public ICoreWebView2Settings7 {
  WV2_SLOT(get_IsReputationCheckingRequired, (BOOL* value));
  WV2_SLOT(put_IsReputationCheckingRequired, (BOOL value));
};

// The last Settings version declared; its put_IsNonClientRegionSupportEnabled is index 38.
struct ICoreWebView2Settings9 : public ICoreWebView2Settings8 {
  WV2_SLOT(get_IsNonClientRegionSupportEnabled, (BOOL* value));
  WV2_SLOT(put_IsNonClientRegionSupportEnabled, (BOOL value));
};

// Event handlers share one shape: Invoke at index 3 receives the sending ICoreWebView2 and an
// arguments interface, and the arguments are read through their own getters.
struct ICoreWebView2NavigationStartingEventHandler : public IUnknown {
  WV2_SLOT(Invoke, (ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args));
};

// Seven slots; put_Cancel is index 8, after get_Cancel at index 7.
struct ICoreWebView2NavigationStartingEventArgs : public IUnknown {
  WV2_SLOT(get_Uri, (LPWSTR* uri));
  WV2_SLOT(get_IsUserInitiated, (BOOL* isUserInitiated));
  WV2_SLOT(get_IsRedirected, (BOOL* isRedirected));
  WV2_SLOT(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders** requestHeaders));
  WV2_SLOT(get_Cancel, (BOOL* cancel));
  WV2_SLOT(put_Cancel, (BOOL cancel));
  // Navigation ids are UINT64 here and in the completed arguments, where get_NavigationId is index
  // 5, so a start and a completion can be compared by id.
  WV2_SLOT(get_NavigationId, (UINT64* navigationId));
};

struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown {
  WV2_SLOT(Invoke, (ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args));
};

struct ICoreWebView2NavigationCompletedEventArgs : public IUnknown {
  WV2_SLOT(get_IsSuccess, (BOOL* isSuccess));
  WV2_SLOT(get_WebErrorStatus, (COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus));
  WV2_SLOT(get_NavigationId, (UINT64* navigationId));
};

struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
  WV2_SLOT(Invoke, (ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args));
};

// Three slots; the message can be read as JSON or, through TryGetWebMessageAsString, as a string.
struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  WV2_SLOT(get_Source, (LPWSTR* value));
  WV2_SLOT(get_WebMessageAsJson, (LPWSTR* value));
  WV2_SLOT(TryGetWebMessageAsString, (LPWSTR* value));
};

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
  WV2_SLOT(Invoke, (ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args));
};

// Five slots: get_Request is index 3, put_Response index 5 and GetDeferral index 6.
struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
  WV2_SLOT(get_Request, (ICoreWebView2WebResourceRequest** request));
  WV2_SLOT(get_Response, (ICoreWebView2WebResourceResponse** response));
  WV2_SLOT(put_Response, (ICoreWebView2WebResourceResponse* response));
  // The deferral that GetDeferral returns has a single slot, Complete, declared below.
  WV2_SLOT(GetDeferral, (ICoreWebView2Deferral** deferral));
  WV2_SLOT(get_ResourceContext, (COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context));
};

// Seven slots; the body is an IStream in both directions, and the headers are reached only through
// the returned headers object.
struct ICoreWebView2WebResourceRequest : public IUnknown {
  WV2_SLOT(get_Uri, (LPWSTR* uri));
  WV2_SLOT(put_Uri, (LPCWSTR uri));
  WV2_SLOT(get_Method, (LPWSTR* method));
  WV2_SLOT(put_Method, (LPCWSTR method));
  WV2_SLOT(get_Content, (IStream** content));
  WV2_SLOT(put_Content, (IStream* content));
  WV2_SLOT(get_Headers, (ICoreWebView2HttpRequestHeaders** headers));
};

// Seven slots. Headers have a getter but no setter, so they are changed through the returned
// headers object, whose first slot is AppendHeader.
struct ICoreWebView2WebResourceResponse : public IUnknown {
  WV2_SLOT(get_Content, (IStream** content));
  WV2_SLOT(put_Content, (IStream* content));
  WV2_SLOT(get_Headers, (ICoreWebView2HttpResponseHeaders** headers));
  WV2_SLOT(get_StatusCode, (int* statusCode));
  WV2_SLOT(put_StatusCode, (int statusCode));
  WV2_SLOT(get_ReasonPhrase, (LPWSTR* reasonPhrase));
  WV2_SLOT(put_ReasonPhrase, (LPCWSTR reasonPhrase));
};

// The request and response header interfaces put the same methods in different places: Contains is
// index 5 here but index 4 in the response headers. A pointer must therefore be called through its
// own struct, or the call lands on a different method.
struct ICoreWebView2HttpRequestHeaders : public IUnknown {
  WV2_SLOT(GetHeader, (LPCWSTR name, LPWSTR* value));
  WV2_SLOT(GetHeaders, (LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value));
  WV2_SLOT(Contains, (LPCWSTR name, BOOL* value));
  WV2_SLOT(SetHeader, (LPCWSTR name, LPCWSTR value));
  WV2_SLOT(RemoveHeader, (LPCWSTR name));
  WV2_SLOT(GetIterator, (ICoreWebView2HttpHeadersCollectionIterator** value));
};

// Five slots at indices 3 to 7, with AppendHeader first.
struct ICoreWebView2HttpResponseHeaders : public IUnknown {
  WV2_SLOT(AppendHeader, (LPCWSTR name, LPCWSTR value));
  WV2_SLOT(Contains, (LPCWSTR name, BOOL* value));
  WV2_SLOT(GetHeader, (LPCWSTR name, LPWSTR* value));
  WV2_SLOT(GetHeaders, (LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value));
  WV2_SLOT(GetIterator, (ICoreWebView2HttpHeadersCollectionIterator** value));
};

// Three slots. A walk reads GetCurrentHeader while get_HasCurrentHeader reports TRUE and advances
// with MoveNext, which also reports through hasNext whether a header follows.
struct ICoreWebView2HttpHeadersCollectionIterator : public IUnknown {
  WV2_SLOT(GetCurrentHeader, (LPWSTR* name, LPWSTR* value));
  WV2_SLOT(get_HasCurrentHeader, (BOOL* hasCurrent));
  WV2_SLOT(MoveNext, (BOOL* hasNext));
};

// Its Invoke receives an HRESULT and a string; it is distinct from the ExecuteScript handler only
// by its IID.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : public IUnknown {
  WV2_SLOT(Invoke, (HRESULT errorCode, LPCWSTR result));
};

struct ICoreWebView2ExecuteScriptCompletedHandler : public IUnknown {
  WV2_SLOT(Invoke, (HRESULT errorCode, LPCWSTR result));
};

struct ICoreWebView2NewWindowRequestedEventHandler : public IUnknown {
  WV2_SLOT(Invoke, (ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args));
};

// Eight slots. Here the setters come before the getters, put_NewWindow at index 4 before
// get_NewWindow at 5 and put_Handled at 6 before get_Handled at 7, unlike the get-then-put order
// elsewhere, and the declarations follow that order exactly.
struct ICoreWebView2NewWindowRequestedEventArgs : public IUnknown {
  WV2_SLOT(get_Uri, (LPWSTR* uri));
  WV2_SLOT(put_NewWindow, (ICoreWebView2* newWindow));
  WV2_SLOT(get_NewWindow, (ICoreWebView2** newWindow));
  WV2_SLOT(put_Handled, (BOOL handled));
  WV2_SLOT(get_Handled, (BOOL* handled));
  WV2_SLOT(get_IsUserInitiated, (BOOL* isUserInitiated));
  WV2_SLOT(GetDeferral, (ICoreWebView2Deferral** deferral));
  WV2_SLOT(get_WindowFeatures, (ICoreWebView2WindowFeatures** value));
};

// One slot, Complete, at index 3.
struct ICoreWebView2Deferral : public IUnknown {
  WV2_SLOT(Complete, ());
};

struct ICoreWebView2ProcessFailedEventHandler : public IUnknown {
  WV2_SLOT(Invoke, (ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args));
};

// Declares a single slot, get_ProcessFailedKind at index 3, whose value is one of the
// process-failed kinds above.
struct ICoreWebView2ProcessFailedEventArgs : public IUnknown {
  WV2_SLOT(get_ProcessFailedKind, (COREWEBVIEW2_PROCESS_FAILED_KIND* value));
};

#undef WV2_SLOT

// The runtime DLL's one export: creates the environment and reports it to the handler.
using CreateWebViewEnvironmentWithOptionsInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// ---- Interface IDs (__uuidof) ----

__CRT_UUID_DECL(ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc)
__CRT_UUID_DECL(ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5)
__CRT_UUID_DECL(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
__CRT_UUID_DECL(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
__CRT_UUID_DECL(ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f)
__CRT_UUID_DECL(ICoreWebView2Controller2, 0xc979903e, 0xd4ca, 0x4228, 0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab)
__CRT_UUID_DECL(ICoreWebView2Controller3, 0xf9614724, 0x5d2b, 0x41dc, 0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b)
__CRT_UUID_DECL(ICoreWebView2Controller4, 0x97d418d5, 0xa426, 0x4e49, 0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e)
__CRT_UUID_DECL(ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e)
__CRT_UUID_DECL(ICoreWebView2Settings, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00)
__CRT_UUID_DECL(ICoreWebView2Settings2, 0xee9a0f68, 0xf46c, 0x4e32, 0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a)
__CRT_UUID_DECL(ICoreWebView2Settings3, 0xfdb5ab74, 0xaf33, 0x4854, 0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba)
__CRT_UUID_DECL(ICoreWebView2Settings4, 0xcb56846c, 0x4168, 0x4d53, 0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2)
__CRT_UUID_DECL(ICoreWebView2Settings5, 0x183e7052, 0x1d03, 0x43a0, 0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39)
__CRT_UUID_DECL(ICoreWebView2Settings6, 0x11cb3acd, 0x9bc8, 0x43b8, 0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87)
__CRT_UUID_DECL(ICoreWebView2Settings7, 0x488dc902, 0x35ef, 0x42d2, 0xbc, 0x7d, 0x94, 0xb6, 0x5c, 0x4b, 0xc4, 0x9c)
__CRT_UUID_DECL(ICoreWebView2Settings8, 0x9e6b0e8f, 0x86ad, 0x4e81, 0x81, 0x47, 0xa9, 0xb5, 0xed, 0xb6, 0x86, 0x50)
__CRT_UUID_DECL(ICoreWebView2Settings9, 0x0528a73b, 0xe92d, 0x49f4, 0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d)
__CRT_UUID_DECL(ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
__CRT_UUID_DECL(ICoreWebView2NavigationStartingEventArgs, 0x5b495469, 0xe119, 0x438a, 0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49)
__CRT_UUID_DECL(ICoreWebView2NavigationCompletedEventHandler, 0xd33a35bf, 0x1c49, 0x4f98, 0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c)
__CRT_UUID_DECL(ICoreWebView2NavigationCompletedEventArgs, 0x30d68b7d, 0x20d9, 0x4752, 0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1)
__CRT_UUID_DECL(ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
__CRT_UUID_DECL(ICoreWebView2WebMessageReceivedEventArgs, 0x0f99a40c, 0xe962, 0x4207, 0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)
__CRT_UUID_DECL(ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71)
__CRT_UUID_DECL(ICoreWebView2WebResourceRequestedEventArgs, 0x453e667f, 0x12c7, 0x49d4, 0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a)
__CRT_UUID_DECL(ICoreWebView2WebResourceRequest, 0x97055cd4, 0x512c, 0x4264, 0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5)
__CRT_UUID_DECL(ICoreWebView2WebResourceResponse, 0xaafcc94f, 0xfa27, 0x48fd, 0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9)
__CRT_UUID_DECL(ICoreWebView2HttpRequestHeaders, 0xe86cac0e, 0x5523, 0x465c, 0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60)
__CRT_UUID_DECL(ICoreWebView2HttpResponseHeaders, 0x03c5ff5a, 0x9b45, 0x4a88, 0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c)
__CRT_UUID_DECL(ICoreWebView2HttpHeadersCollectionIterator, 0x0702fc30, 0xf43b, 0x47bb, 0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f)
__CRT_UUID_DECL(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xb99369f3, 0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17)
__CRT_UUID_DECL(ICoreWebView2ExecuteScriptCompletedHandler, 0x49511172, 0xcc67, 0x4bca, 0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventArgs, 0x34acb11c, 0xfc37, 0x4418, 0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9)
__CRT_UUID_DECL(ICoreWebView2Deferral, 0xc10e7f7b, 0xb585, 0x46f0, 0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0)
__CRT_UUID_DECL(ICoreWebView2ProcessFailedEventHandler, 0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1)
__CRT_UUID_DECL(ICoreWebView2ProcessFailedEventArgs, 0x8155a9a4, 0x1474, 0x4a86, 0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca)
