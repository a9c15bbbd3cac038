// Speech through UI Automation notification events, looked up at run time.
#include "narrator.h"

#include <oleauto.h>
#include <unknwn.h>

namespace marovane::win32 {

namespace {

// From uiautomationcore.h; older SDK headers (mingw-w64's among them) do
// not declare them, so the values are written here.
enum NotificationKind { NotificationKind_ActionCompleted = 2 };
enum NotificationProcessing { NotificationProcessing_All = 2 };

// The provider is an IRawElementProviderSimple; only its IUnknown part is
// used here (it is released once raised).
using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IUnknown**);
using RaiseNotificationEvent = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);

FARPROC SystemLookup(const char* name)
{
    // Loaded once for the run and never freed: the game speaks until it ends.
    static HMODULE const module = LoadLibraryW(L"uiautomationcore.dll");
    return module != nullptr ? GetProcAddress(module, name) : nullptr;
}

detail::Lookup lookup = SystemLookup;

struct Functions {
    HostProviderFromHwnd hostProvider = nullptr;
    RaiseNotificationEvent raise = nullptr;
};

Functions Find()
{
    Functions f;
    f.hostProvider = reinterpret_cast<HostProviderFromHwnd>(
        reinterpret_cast<void*>(lookup("UiaHostProviderFromHwnd")));
    f.raise = reinterpret_cast<RaiseNotificationEvent>(
        reinterpret_cast<void*>(lookup("UiaRaiseNotificationEvent")));
    if (f.hostProvider == nullptr || f.raise == nullptr) {
        return {};
    }
    return f;
}

// Looked up on first use, and again after a test changes the lookup.
Functions functions;
bool fresh = true;

const Functions& Current()
{
    if (fresh) {
        functions = Find();
        fresh = false;
    }
    return functions;
}

}  // namespace

void detail::SetLookup(Lookup newLookup)
{
    lookup = newLookup != nullptr ? newLookup : SystemLookup;
    fresh = true;
}

bool NarrationAvailable()
{
    return Current().raise != nullptr;
}

void Narrate(HWND control, const std::u16string& text)
{
    const Functions& f = Current();
    if (f.raise == nullptr || control == nullptr || text.empty()) {
        return;
    }
    IUnknown* provider = nullptr;
    if (FAILED(f.hostProvider(control, &provider)) || provider == nullptr) {
        return;
    }
    static_assert(sizeof(char16_t) == sizeof(OLECHAR));
    BSTR display = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                     static_cast<UINT>(text.size()));
    BSTR activity = SysAllocString(L"Marovane");
    if (display != nullptr && activity != nullptr) {
        // Each line is queued after the ones before it (All), never dropped
        // for a newer one; ActionCompleted is the kind every reader speaks.
        f.raise(provider, NotificationKind_ActionCompleted, NotificationProcessing_All, display,
                activity);
    }
    SysFreeString(display);
    SysFreeString(activity);
    provider->Release();
}

}  // namespace marovane::win32
