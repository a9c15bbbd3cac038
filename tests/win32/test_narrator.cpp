// Speech through UI Automation notifications, run as a console program
// under Wine or on Windows: with the system's functions (whatever it has),
// without them, and with stand-ins that record what would be raised.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win32/narrator.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

// A provider that counts its references, standing in for the window's.
struct Provider final : IUnknown {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

struct Raised {
    IUnknown* provider;
    int kind, processing;
    std::u16string text, activity;
    UINT textLength;
};

Provider provider;
HWND askedFor = nullptr;
std::vector<Raised> raised;

HRESULT WINAPI FakeHostProvider(HWND hwnd, IUnknown** out)
{
    askedFor = hwnd;
    provider.AddRef();
    *out = &provider;
    return S_OK;
}

HRESULT WINAPI FakeRaise(IUnknown* p, int kind, int processing, BSTR text, BSTR activity)
{
    raised.push_back({p, kind, processing, reinterpret_cast<const char16_t*>(text),
                      reinterpret_cast<const char16_t*>(activity), SysStringLen(text)});
    return S_OK;
}

FARPROC Both(const char* name)
{
    if (std::string(name) == "UiaHostProviderFromHwnd") {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeHostProvider));
    }
    if (std::string(name) == "UiaRaiseNotificationEvent") {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeRaise));
    }
    return nullptr;
}
FARPROC None(const char*) { return nullptr; }
// A system before 1709: the provider exists, the notification does not.
FARPROC OnlyHost(const char* name)
{
    return std::string(name) == "UiaRaiseNotificationEvent" ? nullptr : Both(name);
}

// A message-only window: it needs no display, so the test runs headless.
HWND MakeLabel()
{
    return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 100, 20, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main()
{
    using marovane::win32::Narrate;
    using marovane::win32::NarrationAvailable;
    namespace detail = marovane::win32::detail;

    HWND label = MakeLabel();
    Check(label != nullptr, "a window to speak from");
    const std::u16string line = u"【第1ラウンド】　ボーカル対決";

    // The system as it is: Windows 10 1709 and later have the functions,
    // Wine and older Windows do not; either way the call returns.
    std::printf("system offers notifications: %s\n", NarrationAvailable() ? "yes" : "no");
    Narrate(label, line);  // reaching the next line shows it returned
    Narrate(label, u"Aの勝利！！");

    detail::SetLookup(Both);
    Check(NarrationAvailable(), "stand-ins found");
    Narrate(label, line);
    Narrate(label, u"A\u3000 9票 獲得\r\nB");
    Narrate(label, u"");           // nothing to say
    Narrate(nullptr, u"ignored");  // no window
    Check(raised.size() == 2, "one notification per text, none for empty text or no window");
    if (raised.size() == 2) {
        Check(askedFor == label, "raised from the given window's provider");
        Check(raised[0].provider == &provider, "with that provider");
        Check(raised[0].kind == 2 && raised[0].processing == 2,
              "kind ActionCompleted (2), processing All (2): queued, never dropped");
        Check(raised[0].text == line && raised[0].textLength == line.size(), "the text exactly, Japanese included");
        Check(raised[1].text == u"A\u3000 9票 獲得\r\nB", "line breaks and U+3000 kept");
        Check(raised[0].activity == u"Marovane", "activity id Marovane");
    }
    Check(provider.refs == 1, "every provider released");

    for (detail::Lookup missing : {None, OnlyHost}) {
        detail::SetLookup(missing);
        raised.clear();
        Check(!NarrationAvailable(), "without the functions: not available");
        Narrate(label, line);
        Check(raised.empty(), "without the functions: nothing raised, nothing fails");
    }
    Check(provider.refs == 1, "no provider taken without the notification");

    detail::SetLookup(Both);
    detail::SetLookup(nullptr);
    raised.clear();
    Narrate(label, line);
    Check(raised.empty(), "back to the system's functions, the stand-ins are no longer called");
    DestroyWindow(label);

    std::printf("%s\n", failures == 0 ? "PASS" : "FAILED");
    return failures == 0 ? 0 : 1;
}
