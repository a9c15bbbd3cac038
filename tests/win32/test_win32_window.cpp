// The Windows window itself, under Wine and a virtual display: the real
// Form1 with the real screen flow, driven by messages as a user's clicks and
// keys would drive it, read back through the Windows API. Holds are cut to
// nothing (or to a thousandth) so a battle plays in moments.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "game/link.h"
#include "game/profile.h"
#include "game/random.h"
#include "game/utf.h"
#include "sound/music.h"
#include "sound/recording_mci.h"
#include "contest/contest.h"
#include "win32/contests_window.h"
#include "win32/form1_window.h"
#include "win32/look.h"
#include "win32/name_dialog.h"
#include "win32/platform.h"
#include "win32/pump.h"
#include "win32/splash.h"
#include "window/form1.h"
#include "window/layout.h"
#include "window/watch.h"

namespace marovane::win32 {
namespace {

using window::ControlId;
using window::Ctl;

const std::wstring kCaption = L"Marovane Ver1.00 --- © 2026 Marovane Project";

// Runs `action` on a thread timer in ~`ms` ms, from whatever message loop
// is running then (a modal dialog's included).
std::vector<std::function<void()>>& Pending() {
    static std::vector<std::function<void()>> pending;
    return pending;
}
void Later(UINT ms, std::function<void()> action) {
    Pending().push_back(std::move(action));
    ::SetTimer(nullptr, 0, ms, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (Pending().empty()) return;
        auto action = std::move(Pending().front());
        Pending().erase(Pending().begin());
        action();
    });
}

HWND NameDialog() { return ::FindWindowW(L"#32770", L"名前入力"); }

// What a screen reader is told of a window through Windows' accessibility
// layer (Active Accessibility, which UI Automation also reads standard
// controls through): its name, role and value.
struct Told {
    bool answered = false;
    std::wstring name, value;
    long role = 0;
};
std::wstring Take(BSTR text) {
    std::wstring taken = text != nullptr ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return taken;
}
Told TellOf(HWND window) {
    Told told;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // once per thread; again is harmless
    // __uuidof: the IID_IAccessible of mingw-w64's import libraries is wrong.
    IAccessible* reader = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&reader))) ||
        reader == nullptr) {
        return told;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    told.answered = reader->get_accName(self, &text) >= 0;
    told.name = Take(text);
    text = nullptr;
    if (reader->get_accValue(self, &text) == S_OK) told.value = Take(text);
    VARIANT role{};
    if (reader->get_accRole(self, &role) == S_OK && role.vt == VT_I4) told.role = role.lVal;
    reader->Release();
    return told;
}

// The same through UI Automation itself, where it answers: Wine 8's has no
// elements for windows yet (E_NOTIMPL), Wine 10's and Windows' have. Looked
// up at run time.
struct UiaTold {
    std::wstring name;
    int controlType = 0;
};
std::optional<UiaTold> UiaTellOf(HWND window) {
    using NodeFromHandle = HRESULT(WINAPI*)(HWND, void**);
    using PropertyValue = HRESULT(WINAPI*)(void*, int, VARIANT*);
    using NodeRelease = BOOL(WINAPI*)(void*);
    static HMODULE const core = ::LoadLibraryW(L"uiautomationcore.dll");
    if (core == nullptr) return std::nullopt;
    const auto node = reinterpret_cast<NodeFromHandle>(reinterpret_cast<void*>(::GetProcAddress(core, "UiaNodeFromHandle")));
    const auto value = reinterpret_cast<PropertyValue>(reinterpret_cast<void*>(::GetProcAddress(core, "UiaGetPropertyValue")));
    const auto release = reinterpret_cast<NodeRelease>(reinterpret_cast<void*>(::GetProcAddress(core, "UiaNodeRelease")));
    void* element = nullptr;
    if (node == nullptr || value == nullptr || release == nullptr || FAILED(node(window, &element)) ||
        element == nullptr) {
        return std::nullopt;
    }
    constexpr int kNameProperty = 30005, kControlTypeProperty = 30003;  // UIA_NamePropertyId, ...
    UiaTold told;
    VARIANT v{};
    if (SUCCEEDED(value(element, kNameProperty, &v)) && v.vt == VT_BSTR) told.name = v.bstrVal;
    ::VariantClear(&v);
    if (SUCCEEDED(value(element, kControlTypeProperty, &v)) && v.vt == VT_I4) told.controlType = v.lVal;
    ::VariantClear(&v);
    release(element);
    return told;
}
constexpr int kUiaButton = 50000, kUiaEdit = 50004;  // UIA_ButtonControlTypeId, UIA_EditControlTypeId

// Wine's own ntdll has an export that Windows' lacks.
bool UnderWine() {
    static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Answers the next name dialog: types `name` and presses OK (or Cancel when
// `name` is empty), recording what the dialog showed and what a screen
// reader was told of its text box and buttons.
struct DialogSeen {
    bool shown = false;
    std::wstring prompt, preset, ok, cancel;
    Told field, okTold, cancelTold;
    bool promptRightBeforeField = false;  // in the dialog's order
    std::optional<UiaTold> fieldUia;
};
void AnswerNameDialog(const std::wstring& name, DialogSeen* seen = nullptr) {
    Later(30, [name, seen] {
        HWND dialog = NameDialog();
        if (dialog == nullptr) return;
        if (seen != nullptr) {
            seen->shown = true;
            seen->prompt = TextOf(::GetDlgItem(dialog, kNamePromptId));
            seen->preset = TextOf(::GetDlgItem(dialog, kNameEditId));
            seen->ok = TextOf(::GetDlgItem(dialog, IDOK));
            seen->cancel = TextOf(::GetDlgItem(dialog, IDCANCEL));
            HWND field = ::GetDlgItem(dialog, kNameEditId);
            seen->field = TellOf(field);
            seen->okTold = TellOf(::GetDlgItem(dialog, IDOK));
            seen->cancelTold = TellOf(::GetDlgItem(dialog, IDCANCEL));
            seen->promptRightBeforeField = ::GetWindow(field, GW_HWNDPREV) == ::GetDlgItem(dialog, kNamePromptId);
            seen->fieldUia = UiaTellOf(field);
        }
        if (name.empty()) {
            ::SendMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        } else {
            ::SetWindowTextW(::GetDlgItem(dialog, kNameEditId), name.c_str());
            ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        }
    });
}

void Flush() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) Dispatch(message);
    }
}

RECT ClientRectOf(HWND control) {
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(double holdScale = 0.0) : window(holdScale, &random) {
        data.InitData();
        window.Attach(form);
        form.Form_Load();
        window.Show();
        Flush();
    }
    ~WindowTest() override {
        Flush();
        // End() posts WM_QUIT for the program's loop; none runs here.
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    HWND Get(Ctl ctl, int index = 0) const { return window.Control({ctl, index}); }
    std::wstring Text(Ctl ctl, int index = 0) const { return TextOf(Get(ctl, index)); }
    void Click(Ctl ctl, int index = 0) { ::SendMessageW(Get(ctl, index), BM_CLICK, 0, 0); }
    void Name(int player, const std::wstring& name) {
        AnswerNameDialog(name);
        Click(Ctl::cmdInputName, player);
    }

    GameData data;
    GameRandom random{12345};
    sound::RecordingMci mci;
    Form1Window window;
    window::Form1 form{data, random, mci, window, u"1.00"};
};

TEST_F(WindowTest, FixedSingleBorderWithOnlyTheCloseBoxAndTheExactCaption) {
    HWND form1 = window.Handle();
    EXPECT_EQ(::FindWindowW(kForm1Class, kCaption.c_str()), form1);
    const LONG_PTR style = ::GetWindowLongPtrW(form1, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT client;
    ::GetClientRect(form1, &client);
    EXPECT_EQ(client.right, 508);
    EXPECT_EQ(client.bottom, 518);
    // Centred on the work area.
    RECT outer;
    ::GetWindowRect(form1, &outer);
    const POINT centred = CentredOn(SIZE{outer.right - outer.left, outer.bottom - outer.top}, nullptr);
    EXPECT_EQ(outer.left, centred.x);
    EXPECT_EQ(outer.top, centred.y);
}

TEST_F(WindowTest, EveryControlAtItsTwipPlaceWithItsLook) {
    for (const window::ControlSpec& design : window::kForm1Controls) {
        SCOPED_TRACE(window::ControlName(design.id));
        HWND control = window.Control(design.id);
        ASSERT_NE(control, nullptr);
        const RECT place = ClientRectOf(control);
        EXPECT_EQ(place.left, design.place.left / 15);
        EXPECT_EQ(place.top, design.place.top / 15);
        EXPECT_EQ(place.right - place.left, design.place.width / 15);
        EXPECT_EQ(place.bottom - place.top, design.place.height / 15);
        const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
        const LONG_PTR exStyle = ::GetWindowLongPtrW(control, GWL_EXSTYLE);
        if (design.button) {
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);  // never a default button
            EXPECT_TRUE(style & WS_TABSTOP);
        } else {
            EXPECT_EQ((exStyle & WS_EX_STATICEDGE) != 0, design.border);
            EXPECT_FALSE(style & WS_TABSTOP);
        }
    }
}

TEST_F(WindowTest, FirstStartShowsTheSetupFace) {
    EXPECT_EQ(TextOf(window.Handle()), kCaption);
    EXPECT_EQ(Text(Ctl::lblJikkyou), W(std::u16string(window::kSetupText)));
    EXPECT_EQ(Text(Ctl::cmdInputName, 0), L"Player1 名前入力");
    EXPECT_EQ(Text(Ctl::cmdStart), L"バトル開始！");
    EXPECT_EQ(Text(Ctl::lblName, 4), L"安定感");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Text(Ctl::lblStatus, i), L"");
    EXPECT_EQ(Text(Ctl::lblShiji, 0), L"");
    EXPECT_FALSE(::IsWindowEnabled(Get(Ctl::cmdStart)));
    EXPECT_FALSE(::IsWindowVisible(Get(Ctl::cmdBack)));
    EXPECT_EQ(::GetFocus(), Get(Ctl::cmdInputName, 0));
    EXPECT_TRUE(window.MusicCheckOn());
    EXPECT_EQ(mci.Commands().back(), "play midifile from 0");
    EXPECT_EQ(mci.Commands()[2], "open \"" + sound::AppPath() + "data\\bgm2.mid\" type sequencer alias midifile");
}

// A screen reader hears people's words: the window its caption, each button
// its caption and each label its text, never a name of the code (the window
// class "Form1" and the table's names stay the code's).
TEST_F(WindowTest, AScreenReaderHearsCaptionsAndTextsNeverCodeNames) {
    Name(0, L"はなこ");
    // Windows tells a standard button as a push button (to UI Automation, a
    // button). Wine's accessibility layer (8 and 10 alike) has no stand-in
    // of its own for buttons and tells each as a bare client area (a pane),
    // so there only the names are checked.
    const bool buttonRolesTold = !UnderWine();
    const Told main = TellOf(window.Handle());
    ASSERT_TRUE(main.answered);
    EXPECT_EQ(main.name, kCaption);
    for (const window::ControlSpec& design : window::kForm1Controls) {
        const std::string code = window::ControlName(design.id);
        SCOPED_TRACE(code);
        HWND control = window.Control(design.id);
        const Told told = TellOf(control);
        ASSERT_TRUE(told.answered);
        EXPECT_EQ(told.name, TextOf(control));
        if (design.button && buttonRolesTold) {
            EXPECT_EQ(told.role, ROLE_SYSTEM_PUSHBUTTON);
        }
        for (const std::wstring& name : {std::wstring(code.begin(), code.end()), std::wstring(kForm1Class)}) {
            EXPECT_EQ(told.name.find(name), std::wstring::npos) << "told " << std::string(told.name.begin(), told.name.end());
        }
        if (const std::optional<UiaTold> uia = UiaTellOf(control)) {
            EXPECT_EQ(uia->name, told.name);
            if (design.button && buttonRolesTold) {
                EXPECT_EQ(uia->controlType, kUiaButton);
            }
        }
    }
    EXPECT_EQ(TellOf(Get(Ctl::cmdInputName, 1)).name, L"Player2 名前入力");
    EXPECT_EQ(TellOf(Get(Ctl::lblPlayerName, 0)).name, L"はなこ");
    EXPECT_EQ(TellOf(Get(Ctl::lblName, 6)).name, L"支持率");
}

TEST_F(WindowTest, TabVisitsOnlyTheButtonsInFocusOrder) {
    // Everything enabled and shown, so that every stop is reachable.
    for (ControlId id : window::kFocusOrder) {
        window.SetEnabled(id, true);
        window.SetVisible(id, true);
    }
    std::vector<HWND> visited;
    HWND at = Get(Ctl::cmdInputName, 0);
    for (int i = 0; i < 5; ++i) {
        visited.push_back(at);
        at = ::GetNextDlgTabItem(window.Handle(), at, FALSE);
    }
    EXPECT_EQ(visited, (std::vector<HWND>{Get(Ctl::cmdInputName, 0), Get(Ctl::cmdInputName, 1), Get(Ctl::cmdStart),
                                          Get(Ctl::cmdBack), Get(Ctl::cmdInputName, 0)}));
    // The back button lies over the commentary box's corner.
    HWND topmost = ::ChildWindowFromPointEx(window.Handle(), POINT{5880 / 15 + 5, 7080 / 15 + 5}, CWP_SKIPINVISIBLE);
    EXPECT_EQ(topmost, Get(Ctl::cmdBack));
}

TEST_F(WindowTest, EnterAndEscDoNothingButSpacePressesTheFocusedButton) {
    HWND first = Get(Ctl::cmdInputName, 0);
    ASSERT_EQ(::GetFocus(), first);
    DialogSeen seen;
    AnswerNameDialog(L"", &seen);  // would cancel a dialog if one came up
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        ::PostMessageW(first, WM_KEYDOWN, key, 1);
        ::PostMessageW(first, WM_CHAR, key == VK_RETURN ? L'\r' : 0x1B, 1);
        ::PostMessageW(first, WM_KEYUP, key, 0xC0000001);
    }
    Hold(100, nullptr);
    EXPECT_FALSE(seen.shown);
    EXPECT_TRUE(::IsWindow(window.Handle()));
    EXPECT_FALSE(window.Ended());

    AnswerNameDialog(L"ゆき", &seen);
    ::PostMessageW(first, WM_KEYDOWN, VK_SPACE, 1);
    ::PostMessageW(first, WM_KEYUP, VK_SPACE, 0xC0000001);
    Hold(300, nullptr);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(Text(Ctl::lblPlayerName, 0), L"ゆき");
}

// A screen reader names the text box by the prompt, the static text right
// before it in the dialog's order (Windows' own rule; Wine's is looser), and
// reads the name already in it.
TEST_F(WindowTest, NameDialogShowsPromptTitlePresetAndItsButtons) {
    DialogSeen seen;
    AnswerNameDialog(L"マロヴァーネ", &seen);
    Click(Ctl::cmdInputName, 1);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.prompt, L"名前を入力してください");
    EXPECT_EQ(seen.preset, L"");
    EXPECT_EQ(seen.ok, L"OK");
    EXPECT_EQ(seen.cancel, L"キャンセル");
    EXPECT_TRUE(seen.promptRightBeforeField);
    ASSERT_TRUE(seen.field.answered);
    EXPECT_EQ(seen.field.name, seen.prompt);
    EXPECT_EQ(seen.field.role, ROLE_SYSTEM_TEXT);
    EXPECT_EQ(seen.field.value, L"");
    EXPECT_EQ(seen.okTold.name, L"OK");
    EXPECT_EQ(seen.cancelTold.name, L"キャンセル");
    if (!UnderWine()) {  // Wine tells buttons as bare client areas (see above)
        EXPECT_EQ(seen.okTold.role, ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(seen.cancelTold.role, ROLE_SYSTEM_PUSHBUTTON);
    }
    if (seen.fieldUia) {
        EXPECT_EQ(seen.fieldUia->name, seen.prompt);
        EXPECT_EQ(seen.fieldUia->controlType, kUiaEdit);
    }
    EXPECT_EQ(Text(Ctl::lblPlayerName, 1), L"マロヴァーネ");
    EXPECT_NE(Text(Ctl::lblStatus, 5), L"");

    // The current name is the preset, and read as the box's value; Cancel keeps it.
    AnswerNameDialog(L"", &seen);
    Click(Ctl::cmdInputName, 1);
    EXPECT_EQ(seen.preset, L"マロヴァーネ");
    EXPECT_EQ(seen.field.value, L"マロヴァーネ");
    EXPECT_EQ(seen.field.name, seen.prompt);
    EXPECT_EQ(Text(Ctl::lblPlayerName, 1), L"マロヴァーネ");
}

TEST_F(WindowTest, EnterIsOkAndEscIsCancelInTheNameDialog) {
    const auto typeAndPress = [](const std::wstring& name, WPARAM key) {
        Later(30, [name, key] {
            HWND dialog = NameDialog();
            if (dialog == nullptr) return;
            HWND edit = ::GetDlgItem(dialog, kNameEditId);
            ::SetWindowTextW(edit, name.c_str());
            ::PostMessageW(edit, WM_KEYDOWN, key, 1);
            ::PostMessageW(edit, WM_KEYUP, key, 0xC0000001);
        });
    };
    typeAndPress(L"Alice", VK_RETURN);
    Click(Ctl::cmdInputName, 0);
    EXPECT_EQ(Text(Ctl::lblPlayerName, 0), L"Alice");
    typeAndPress(L"Bob", VK_ESCAPE);
    Click(Ctl::cmdInputName, 0);
    EXPECT_EQ(Text(Ctl::lblPlayerName, 0), L"Alice");
    EXPECT_EQ(NameDialog(), nullptr);
}

TEST_F(WindowTest, WholeBattleToTheVerdictThenBack) {
    Name(0, L"ゆき");
    Name(1, L"Marovane");
    ASSERT_TRUE(::IsWindowEnabled(Get(Ctl::cmdStart)));
    mci.Clear();
    Click(Ctl::cmdStart);
    // The battle has been told to its end inside the click.
    const std::wstring verdict = Text(Ctl::lblJikkyou);
    EXPECT_TRUE(verdict.find(L"の勝利！！") != std::wstring::npos ||
                verdict.find(L"この勝負、引き分け！") != std::wstring::npos)
        << std::string(verdict.begin(), verdict.end());
    EXPECT_NE(Text(Ctl::lblShiji, 0).find(L'%'), std::wstring::npos);
    EXPECT_TRUE(::IsWindowVisible(Get(Ctl::cmdBack)));
    EXPECT_EQ(::GetFocus(), Get(Ctl::cmdBack));  // a keyboard player can go back at once
    EXPECT_FALSE(::IsWindowEnabled(Get(Ctl::cmdStart)));
    EXPECT_FALSE(::IsWindowEnabled(Get(Ctl::cmdInputName, 0)));
    const std::vector<std::string> commands = mci.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        "open \"" + sound::AppPath() + "data\\bgm1.mid\" type sequencer alias midifile"),
              commands.end());

    Click(Ctl::cmdBack);
    EXPECT_EQ(Text(Ctl::lblJikkyou), W(std::u16string(window::kSetupText)));
    EXPECT_EQ(Text(Ctl::lblPlayerName, 0), L"ゆき");
    EXPECT_EQ(Text(Ctl::lblShiji, 0), L"");
    EXPECT_TRUE(::IsWindowEnabled(Get(Ctl::cmdStart)));
    EXPECT_FALSE(::IsWindowVisible(Get(Ctl::cmdBack)));
    EXPECT_EQ(::GetFocus(), Get(Ctl::cmdInputName, 0));  // the first enabled button
}

// The contests window from the main window's menu, as a player uses it: the
// menu bar leaves the score sheet's client area as it is; a league of a few
// names gives the contest core's standings, read by a screen reader under
// their labels; a match is told on the sheet.
TEST_F(WindowTest, LeagueFromTheMenuAndAMatchOnTheSheet) {
    HMENU bar = ::GetMenu(window.Handle());
    ASSERT_NE(bar, nullptr);
    wchar_t title[64] = {};
    ::GetMenuStringW(bar, 2, title, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(title), L"強さ・リーグ戦(&S)");
    RECT client;
    ::GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, 508);
    EXPECT_EQ(client.bottom, 518);

    ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(kMenuLeague, 0), 0);
    ContestsWindow* contests = window.Contests();
    ASSERT_NE(contests, nullptr);
    EXPECT_TRUE(::IsWindowVisible(contests->Handle()));
    EXPECT_EQ(TellOf(contests->Item(kIdNames)).name, L"名前（1行に1つ、2〜1,000個）");
    EXPECT_EQ(TellOf(contests->Item(kIdK)).name, L"各組の対戦回数 k");
    EXPECT_EQ(TellOf(contests->Item(kIdStart)).name, L"開始");

    const std::vector<std::u16string> names = {u"ゆき", u"Marovane", u"はなこ"};
    ::SetWindowTextW(contests->Item(kIdNames), L"ゆき\r\nMarovane\r\nはなこ");
    ::SetWindowTextW(contests->Item(kIdK), L"2");
    ::SetWindowTextW(contests->Item(kIdSeed), L"5");
    ::SendMessageW(contests->Item(kIdStart), BM_CLICK, 0, 0);
    HWND standings = contests->Item(kIdStandings);
    for (int i = 0; i < 3000 && ::SendMessageW(standings, LVM_GETITEMCOUNT, 0, 0) == 0; ++i) {
        ::Sleep(5);
        PumpPending();
    }
    ASSERT_EQ(::SendMessageW(standings, LVM_GETITEMCOUNT, 0, 0), 3);
    contest::LeagueRun one(names, 2, 5);
    one.Step(one.Total());
    const auto expected = one.Standings();
    for (int r = 0; r < 3; ++r) {
        wchar_t cell[64] = {};
        ListView_GetItemText(standings, r, 1, cell, 64);
        EXPECT_EQ(std::wstring(cell), W(names[expected[static_cast<std::size_t>(r)].entry]));
        ListView_GetItemText(standings, r, 5, cell, 64);
        EXPECT_EQ(std::wstring(cell), std::to_wstring(expected[static_cast<std::size_t>(r)].points));
    }
    EXPECT_TRUE(::IsWindowEnabled(contests->Item(kIdStart)));
    EXPECT_FALSE(::IsWindowEnabled(contests->Item(kIdStop)));

    // Match 3, chosen in the list and opened: told on the sheet.
    HWND matches = contests->Item(kIdMatches);
    ASSERT_EQ(::SendMessageW(matches, LVM_GETITEMCOUNT, 0, 0), 12);
    ListView_SetItemState(matches, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SendMessageW(contests->Item(kIdOpenMatch), BM_CLICK, 0, 0);
    const contest::Match& third = one.Matches()[2];
    EXPECT_EQ(Text(Ctl::lblPlayerName, 0), W(names[third.p1]));
    EXPECT_EQ(Text(Ctl::lblPlayerName, 1), W(names[third.p2]));
    EXPECT_TRUE(::IsWindowVisible(Get(Ctl::cmdBack)));
    const std::wstring verdict = Text(Ctl::lblJikkyou);
    const std::wstring winner = third.winner < 0 ? L"この勝負、引き分け！"
                                                 : W(names[third.winner == 0 ? third.p1 : third.p2]) + L"の勝利！！";
    EXPECT_NE(verdict.find(winner), std::wstring::npos);
    ::SendMessageW(contests->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(contests->Handle()));
}

TEST_F(WindowTest, HiddenSwitchAnswersAClickOverItsWholeArea) {
    Name(0, L"ゆき");
    const std::wstring grade = Text(Ctl::lblStatus, 0);
    // A click at the far corner of the invisible area.
    HWND label1 = Get(Ctl::Label1);
    RECT area;
    ::GetClientRect(label1, &area);
    const LPARAM corner = MAKELPARAM(area.right - 2, area.bottom - 2);
    ::SendMessageW(label1, WM_LBUTTONDOWN, MK_LBUTTON, corner);
    ::SendMessageW(label1, WM_LBUTTONUP, 0, corner);
    Flush();
    EXPECT_EQ(form.DispMode(), 1);
    EXPECT_NE(Text(Ctl::lblStatus, 0), grade);
    EXPECT_EQ(Text(Ctl::lblStatus, 0)[0], L' ');  // a number: a space, then the digits
}

// Clicks on the hidden switch through the system's own input queue
// (SendInput), so that the system itself tells a double click from two
// clicks: each press and release carries a timestamp of the test's choosing,
// so "fast" and "apart" are set by the clock the events carry, not by how
// fast the test runs. The switch takes double clicks (CS_DBLCLKS): a press
// within the double-click time and distance of a plain press comes as
// WM_LBUTTONDBLCLK and flips nothing; the press after it is plain again.
TEST_F(WindowTest, HiddenSwitchCountsADoubleClickAsOneClick) {
    Name(0, L"ゆき");
    HWND label1 = Get(Ctl::Label1);
    ASSERT_TRUE(::GetClassLongPtrW(label1, GCL_STYLE) & CS_DBLCLKS);
    const UINT interval = ::GetDoubleClickTime();
    const int distance = ::GetSystemMetrics(SM_CXDOUBLECLK);
    RECT area;
    ::GetWindowRect(label1, &area);
    ASSERT_LT(8 + distance + 4, area.right - area.left);
    ::SetForegroundWindow(window.Handle());
    Flush();

    struct Click {
        DWORD after;  // ms since the previous press
        int x;        // across the switch
        bool flips;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
    };
    const DWORD fast = 100, apart = interval + 50;
    const int distant = 8 + distance + 4;
    const std::vector<Case> cases = {
        {"double click", {{0, 8, true}, {fast, 8, false}}},
        {"triple click", {{0, 8, true}, {fast, 8, false}, {fast, 8, true}}},
        {"four fast clicks", {{0, 8, true}, {fast, 8, false}, {fast, 8, true}, {fast, 8, false}}},
        {"clicks apart", {{0, 8, true}, {apart, 8, true}, {apart, 8, true}}},
        {"apart, then a double click", {{0, 8, true}, {apart, 8, true}, {fast, 8, false}}},
        {"fast but too far", {{0, 8, true}, {fast, distant, true}}},
    };
    DWORD now = ::GetTickCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now += 10 * interval;  // nothing pairs with the case before
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            const Click& click = c.clicks[i];
            now += click.after;
            ASSERT_TRUE(::SetCursorPos(area.left + click.x, area.top + 12));
            Flush();
            INPUT press[2]{};
            press[0].type = press[1].type = INPUT_MOUSE;
            press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
            press[0].mi.time = now;
            press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
            press[1].mi.time = now + 20;
            const int before = form.DispMode();
            ASSERT_EQ(::SendInput(2, press, sizeof(INPUT)), 2u);
            // The input reaches this thread's queue through the system.
            for (int wait = 0; wait < 50 && HIWORD(::GetQueueStatus(QS_MOUSEBUTTON)) == 0; ++wait) ::Sleep(10);
            Flush();
            EXPECT_EQ(form.DispMode() != before, click.flips) << "click " << i + 1;
        }
    }
    // Twelve flips in all: the rows show grades again.
    EXPECT_EQ(form.DispMode(), 0);
    EXPECT_NE(Text(Ctl::lblStatus, 0)[0], L' ');
}

class SlowWindowTest : public WindowTest {
protected:
    SlowWindowTest() : WindowTest(0.002) {}  // a 3000 ms step holds 6 ms
};

TEST_F(SlowWindowTest, CloseBoxDuringTheBattleEndsAtOnceWithTheMusicStopped) {
    Name(0, L"ゆき");
    Name(1, L"Marovane");
    HWND form1 = window.Handle();
    Later(40, [form1] { ::PostMessageW(form1, WM_CLOSE, 0, 0); });
    Click(Ctl::cmdStart);
    EXPECT_TRUE(window.Ended());
    EXPECT_FALSE(::IsWindow(form1));
    EXPECT_FALSE(window.MusicCheckOn());
    const std::vector<std::string> commands = mci.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], "stop midifile ");
    EXPECT_EQ(commands.back(), "close midifile");
    // The program's loop is told to end with status 0.
    MSG quit;
    ASSERT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(quit.wParam, 0u);
    // Holds after the end return at once.
    const double before = NowMs();
    window.Hold(3000);
    EXPECT_LT(NowMs() - before, 100.0);
}

TEST_F(WindowTest, LayoutAndFontsFollowTheMonitorsScale) {
    RECT suggested{0, 0, 0, 0};
    const SIZE outer = OuterSize(762, 777, static_cast<DWORD>(::GetWindowLongPtrW(window.Handle(), GWL_STYLE)),
                                 static_cast<DWORD>(::GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE)), 144);
    suggested.right = outer.cx;
    suggested.bottom = outer.cy;
    ::SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const RECT place = ClientRectOf(Get(Ctl::lblJikkyou));
    EXPECT_EQ(place.left, ::MulDiv(120, 144, 1440));
    EXPECT_EQ(place.top, ::MulDiv(5520, 144, 1440));
    EXPECT_EQ(place.right - place.left, ::MulDiv(7215, 144, 1440));
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Get(Ctl::cmdStart), WM_GETFONT, 0, 0));
    LOGFONTW look{};
    ::GetObjectW(font, sizeof look, &look);
    EXPECT_EQ(look.lfHeight, -24);  // 12 pt: 16 px at 96 dpi, 24 at 144
    EXPECT_EQ(look.lfWeight, FW_BOLD);
}

TEST(Hold, NeverShortAndEventsRunMeanwhile) {
    bool ran = false;
    Later(10, [&ran] { ran = true; });
    const double before = NowMs();
    Hold(60, nullptr);
    EXPECT_GE(NowMs() - before, 60.0);
    EXPECT_TRUE(ran);
    // Zero returns at once and handles nothing.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
    Hold(0, nullptr);
    MSG message;
    EXPECT_TRUE(::PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

// The start-up windows while they are up: borderless, out of the taskbar,
// centred, their size, not closed by Esc.
struct StartupSeen {
    bool found = false;
    LONG_PTR style = 0, exStyle = 0;
    RECT client{}, outer{};
    std::wstring credit;
    std::wstring title;
    Told told;
    bool aliveAfterEsc = false;
};

StartupSeen ShowAndLook(StartupWindow which, const wchar_t* className) {
    StartupSeen seen;
    Later(50, [&seen, className] {
        HWND window = ::FindWindowW(className, nullptr);
        if (window == nullptr) return;
        seen.found = true;
        seen.style = ::GetWindowLongPtrW(window, GWL_STYLE);
        seen.exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
        ::GetClientRect(window, &seen.client);
        ::GetWindowRect(window, &seen.outer);
        HWND label = ::GetWindow(window, GW_CHILD);
        if (label != nullptr) seen.credit = TextOf(label);
        seen.title = TextOf(window);
        seen.told = TellOf(window);
        ::SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
        ::SendMessageW(window, WM_CHAR, 0x1B, 1);
        seen.aliveAfterEsc = ::IsWindow(window);
    });
    const double before = NowMs();
    EXPECT_TRUE(ShowStartupWindow(which, 300, L"© 2026 Marovane Project"));  // its timer closed it
    EXPECT_GE(NowMs() - before, 290.0);  // the timer's own resolution
    EXPECT_EQ(::FindWindowW(className, nullptr), nullptr);
    return seen;
}

TEST(StartupWindows, BorderlessCentredOutOfTheTaskbarNotSkippedByEsc) {
    struct Case {
        StartupWindow which;
        const wchar_t* className;
        LONG width, height;
    };
    for (const Case& c : {Case{StartupWindow::frmInit, kInitClass, 97, 129},
                          Case{StartupWindow::frmTitle, kTitleClass, 341, 197}}) {
        SCOPED_TRACE(std::string(c.className, c.className + 8));
        const StartupSeen seen = ShowAndLook(c.which, c.className);
        ASSERT_TRUE(seen.found);
        EXPECT_TRUE(seen.style & WS_POPUP);
        EXPECT_FALSE(seen.style & WS_CAPTION);
        EXPECT_FALSE(seen.style & WS_BORDER);
        EXPECT_TRUE(seen.exStyle & WS_EX_TOOLWINDOW);
        EXPECT_EQ(seen.client.right, c.width);
        EXPECT_EQ(seen.client.bottom, c.height);
        const POINT centred = CentredOn(SIZE{c.width, c.height}, nullptr);
        EXPECT_EQ(seen.outer.left, centred.x);
        EXPECT_EQ(seen.outer.top, centred.y);
        EXPECT_TRUE(seen.aliveAfterEsc);
        // A screen reader says what the window is, the game starting; its
        // class name is the code's.
        EXPECT_EQ(seen.title, L"Marovane 起動中");
        EXPECT_EQ(seen.told.name, seen.title);
        if (c.which == StartupWindow::frmTitle) {
            EXPECT_EQ(seen.credit, L"© 2026 Marovane Project");
        }
    }
}

// A close of a start-up window ends the start-up at once: one that comes
// while it is up, one that comes when its timer is due as well (the close is
// taken first), and the program's end (WM_QUIT, posted again for the
// program's loop).
TEST(StartupWindows, ACloseOrTheProgramsEndEndsTheStartUpAtOnce) {
    enum class Close { WhileUp, WithTheTimerDue, Quit };
    for (const StartupWindow which : {StartupWindow::frmInit, StartupWindow::frmTitle}) {
        for (const Close close : {Close::WhileUp, Close::WithTheTimerDue, Close::Quit}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(which) << " " << static_cast<int>(close));
            const wchar_t* className = which == StartupWindow::frmInit ? kInitClass : kTitleClass;
            const int ms = close == Close::WithTheTimerDue ? 100 : 60000;
            Later(30, [className, close, ms] {
                HWND window = ::FindWindowW(className, nullptr);
                if (close == Close::Quit) {
                    ::PostQuitMessage(7);
                    return;
                }
                if (close == Close::WithTheTimerDue) ::Sleep(static_cast<DWORD>(ms) + 50);
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            });
            const double before = NowMs();
            EXPECT_FALSE(ShowStartupWindow(which, ms, L"© 2026 Marovane Project"));
            EXPECT_LT(NowMs() - before, 5000.0);
            EXPECT_EQ(::FindWindowW(className, nullptr), nullptr);
            MSG quit;
            const bool quitPending = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
            EXPECT_EQ(quitPending, close == Close::Quit);
            if (quitPending) {
                EXPECT_EQ(quit.wParam, 7u);
            }
        }
    }
}

// The whole start-up of the game on Windows, closed in each window: the
// program ends with status 0 and no window opens after the close.
TEST(StartupWindows, MainEndsWithStatus0WhereverTheStartUpIsClosed) {
    for (const wchar_t* closed : {kInitClass, kTitleClass, kForm1Class}) {
        SCOPED_TRACE(std::string(closed, closed + std::wcslen(closed)));
        std::vector<std::wstring> seen;
        // Looks every 10 ms for the windows of the start-up and closes the
        // one named as soon as it is there.
        std::function<void()> look = [&] {
            for (const wchar_t* name : {kInitClass, kTitleClass, kForm1Class}) {
                HWND window = ::FindWindowW(name, nullptr);
                if (window == nullptr) continue;
                if (seen.empty() || seen.back() != name) seen.push_back(name);
                if (std::wstring(name) == closed) {
                    ::PostMessageW(window, WM_CLOSE, 0, 0);
                    return;
                }
            }
            Later(10, look);
        };
        Later(10, look);
        sound::RecordingMci mci;
        WinPlatform platform(0.0);
        EXPECT_EQ(app::Main(platform, mci, 200), 0);
        const std::vector<std::wstring> opened = [&] {
            std::vector<std::wstring> names;
            for (const wchar_t* name : {kInitClass, kTitleClass, kForm1Class}) {
                names.push_back(name);
                if (std::wstring(name) == closed) break;
            }
            return names;
        }();
        EXPECT_EQ(seen, opened);
        for (const wchar_t* name : {kInitClass, kTitleClass, kForm1Class}) {
            EXPECT_EQ(::FindWindowW(name, nullptr), nullptr);
        }
        Pending().clear();
    }
}

// The program's resources, linked into this test as into the game.
TEST(Resources, IconVersionAndLogos) {
    HINSTANCE self = ::GetModuleHandleW(nullptr);
    EXPECT_NE(::LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0), nullptr);
    for (int logo : {101, 102}) {
        HANDLE bitmap = ::LoadImageW(self, MAKEINTRESOURCEW(logo), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        EXPECT_NE(bitmap, nullptr) << logo;
        if (bitmap != nullptr) ::DeleteObject(bitmap);
    }
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, info.data()));
    const auto value = [&info](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
        if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) return std::wstring();
        return std::wstring(text);
    };
    EXPECT_EQ(value(L"ProductName"), L"Marovane");
    EXPECT_EQ(value(L"ProductVersion"), L"1.00");
    EXPECT_EQ(value(L"CompanyName"), L"Marovane Project");
}


// ---- The menu bar: 早送り and リンク (強さ・リーグ戦 above) ----

std::wstring MenuText(HMENU menu, UINT position) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

bool Checked(HMENU menu, UINT command) {
    return (::GetMenuState(menu, command, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

std::wstring Clipboard() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void ForgetPace() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kPaceValue); }

// A second game beside the fixture's: its own window, flow and chance.
struct OtherGame {
    explicit OtherGame(std::uint64_t seed) : random(seed) {
        data.InitData();
        window.Attach(form);
        form.Form_Load();
        window.Show();
        Flush();
    }
    std::wstring Text(Ctl ctl, int index = 0) const { return TextOf(window.Control({ctl, index})); }
    void Click(Ctl ctl, int index = 0) { ::SendMessageW(window.Control({ctl, index}), BM_CLICK, 0, 0); }
    void Name(int player, const std::wstring& name) {
        AnswerNameDialog(name);
        Click(Ctl::cmdInputName, player);
    }
    void Menu(int command) { ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(command, 0), 0); }
    std::vector<std::wstring> Sheet() const {
        return {Text(Ctl::lblPlayerName, 0), Text(Ctl::lblPlayerName, 1), Text(Ctl::lblShiji, 0),
                Text(Ctl::lblShiji, 1), Text(Ctl::lblJikkyou)};
    }

    GameData data;
    GameRandom random;
    sound::RecordingMci mci;
    Form1Window window{0.0, &random};
    window::Form1 form{data, random, mci, window, u"1.00"};
};

// Above the sheet, outside its client area (still 508 x 518): 早送り with its
// three choices, the game's own pace checked, and リンク; each item says what
// it does, which is what a screen reader reads of a menu.
TEST_F(WindowTest, MenuBarAboveTheSheetSaysWhatEachItemDoes) {
    HMENU bar = ::GetMenu(window.Handle());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(::GetMenuItemCount(bar), 3);
    EXPECT_EQ(MenuText(bar, 0), L"早送り(&F)");
    EXPECT_EQ(MenuText(bar, 1), L"リンク(&L)");
    EXPECT_EQ(MenuText(bar, 2), L"強さ・リーグ戦(&S)");
    HMENU pace = ::GetSubMenu(bar, 0), link = ::GetSubMenu(bar, 1);
    EXPECT_EQ(MenuText(pace, 0), L"ふつう");
    EXPECT_EQ(MenuText(pace, 1), L"4倍速");
    EXPECT_EQ(MenuText(pace, 2), L"結果へ");
    EXPECT_EQ(MenuText(link, 0), L"この対戦のリンクをコピー");
    EXPECT_EQ(MenuText(link, 1), L"リンクを開く…");
    RECT client;
    ::GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, 508);
    EXPECT_EQ(client.bottom, 518);
    // Nothing to copy before a name is in.
    EXPECT_TRUE(::GetMenuState(bar, kCopyLinkCommand, MF_BYCOMMAND) & MF_GRAYED);

    // What Active Accessibility tells a screen reader of the menu bar, where
    // the system answers for it (Windows does; Wine may not).
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* reader = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window.Handle(), OBJID_MENU, __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&reader))) ||
        reader == nullptr) {
        std::printf("the menu bar's accessible object: not answered here\n");
        return;
    }
    std::vector<std::wstring> heard;
    long children = 0;
    reader->get_accChildCount(&children);
    for (long child = 1; child <= children; ++child) {
        VARIANT id{};
        id.vt = VT_I4;
        id.lVal = child;
        BSTR text = nullptr;
        reader->get_accName(id, &text);
        heard.push_back(Take(text));
    }
    reader->Release();
    std::printf("the menu bar is heard as %zu items\n", heard.size());
    if (!heard.empty()) {
        ASSERT_EQ(heard.size(), 3u);
        EXPECT_EQ(heard[0].substr(0, 3), L"早送り");
        EXPECT_EQ(heard[1].substr(0, 3), L"リンク");
        EXPECT_EQ(heard[2].substr(0, 7), L"強さ・リーグ戦");
    }
}

// 結果へ and 4倍速 end on the same sheet, with the same link, as the game's own
// pace; the choice is kept in the registry for the next run.
TEST_F(WindowTest, EveryPaceEndsOnTheSameSheetAndTheChoiceIsKept) {
    ForgetPace();
    OtherGame normal(77);
    EXPECT_TRUE(Checked(normal.window.Menu(), kPaceCommand));
    normal.Name(0, L"ゆき");
    normal.Name(1, L"Marovane");
    normal.Click(Ctl::cmdStart);
    ASSERT_TRUE(::IsWindowVisible(normal.window.Control({Ctl::cmdBack})));
    normal.Menu(kCopyLinkCommand);
    const std::wstring link = Clipboard();
    EXPECT_NE(link.find(L"&r="), std::wstring::npos);

    for (int choice : {1, 2}) {
        SCOPED_TRACE(choice);
        OtherGame other(77);
        other.Menu(kPaceCommand + choice);
        EXPECT_TRUE(Checked(other.window.Menu(), kPaceCommand + static_cast<UINT>(choice)));
        other.Name(0, L"ゆき");
        other.Name(1, L"Marovane");
        other.Click(Ctl::cmdStart);
        EXPECT_EQ(other.Sheet(), normal.Sheet());
        other.Menu(kCopyLinkCommand);
        EXPECT_EQ(Clipboard(), link);
        OtherGame next(1);
        EXPECT_TRUE(Checked(next.window.Menu(), kPaceCommand + static_cast<UINT>(choice)));
    }
    ForgetPace();
}

// The battle's link copied from one window opens that very battle on
// another: the link box comes up with the clipboard's text, the names go in,
// and バトル開始！ tells the same battle.
TEST_F(WindowTest, ALinkCopiedOpensTheSameBattleElsewhere) {
    Name(0, L"ゆき");
    Name(1, L"Marovane");
    const GameRandom::State start = random.Save();
    Click(Ctl::cmdStart);
    ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(kCopyLinkCommand, 0), 0);
    const std::wstring link = Clipboard();
    EXPECT_EQ(Utf16ToUtf8(U16(link)), "#" + *WriteLink({u"ゆき", u"Marovane"}, start));
    const std::vector<std::wstring> sheet = {Text(Ctl::lblPlayerName, 0), Text(Ctl::lblPlayerName, 1),
                                             Text(Ctl::lblShiji, 0), Text(Ctl::lblShiji, 1), Text(Ctl::lblJikkyou)};

    OtherGame other(6);
    other.Name(0, L"A");
    other.Name(1, L"B");
    other.Click(Ctl::cmdStart);
    std::wstring preset, prompt;
    Later(30, [&] {
        HWND box = ::FindWindowW(L"#32770", L"リンクを開く");
        if (box == nullptr) return;
        prompt = TextOf(::GetDlgItem(box, kNamePromptId));
        preset = TextOf(::GetDlgItem(box, kNameEditId));
        ::SendMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    other.Menu(kOpenLinkCommand);
    EXPECT_EQ(prompt, L"対戦のリンクを貼り付けてください");
    EXPECT_EQ(preset, link);
    EXPECT_FALSE(::IsWindowVisible(other.window.Control({Ctl::cmdBack})));  // the setup face
    EXPECT_EQ(other.Text(Ctl::lblPlayerName, 0), L"ゆき");
    other.Click(Ctl::cmdStart);
    EXPECT_EQ(other.Sheet(), sheet);
}

// A damaged link is told in a message box, and what was sound is kept.
TEST_F(WindowTest, ADamagedLinkIsToldAndItsSoundNamesKept) {
    std::wstring told;
    Later(30, [&] {
        HWND box = ::FindWindowW(L"#32770", L"リンクを開く");
        if (box == nullptr) return;
        told = TextOf(::GetDlgItem(box, 0xFFFF));
        ::SendMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    window.OpenLink("https://example.org/#v=1&p1=C&p2=D&r=12");
    EXPECT_EQ(told, W(window::LinkProblemText(LinkProblem::BadState)));
    EXPECT_EQ(Text(Ctl::lblPlayerName, 0), L"C");
    EXPECT_EQ(Text(Ctl::lblPlayerName, 1), L"D");
}

TEST(CommandLine, LinkGivenOrMissing) {
    const struct {
        const wchar_t* line;
        bool ok;
        std::string link;
    } cases[] = {
        {L"marovane.exe", true, ""},
        {L"marovane.exe --link \"https://x/#v=1&p1=%E3%81%AF\"", true, "https://x/#v=1&p1=%E3%81%AF"},
        {L"marovane.exe --link=#v=1&p2=B", true, "#v=1&p2=B"},
        {L"marovane.exe --link", false, ""},
    };
    for (const auto& c : cases) {
        std::string link;
        EXPECT_EQ(ReadCommandLine(c.line, link), c.ok) << c.link;
        EXPECT_EQ(link, c.link);
    }
}

}  // namespace
}  // namespace marovane::win32
