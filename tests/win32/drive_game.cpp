// Plays the real Windows game from the outside, as a user would, through
// window messages only: the splash, the title, the main window with its
// caption, two names (one Japanese), a whole battle to the verdict, Back, a
// league of eight names in the contests window, and the close box during a
// second battle; then the game once more with a
// battle link on its command line. Run under the same Wine as the game:
//
//   drive_game.exe PATH\marovane.exe [--linger MS]
//
// Prints one line per stage ("stage title", ...); --linger waits that long
// at each stage so a script can take screenshots. It also prints what the
// benchmark reads: the start-up time and the game's processor use during the
// first battle. Exit status 0 when
// everything was as it should be and the game ended with status 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "win32/contests_window.h"
#include "win32/form1_window.h"
#include "win32/name_dialog.h"
#include "window/layout.h"

namespace {

using marovane::window::ControlId;
using marovane::window::Ctl;

int lingerMs = 0;
HANDLE game = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::printf("FAIL: %s\n", what);
    std::fflush(stdout);
    if (game != nullptr) ::TerminateProcess(game, 99);
    std::exit(1);
}

void Stage(const char* name) {
    std::printf("stage %s\n", name);
    std::fflush(stdout);
    if (lingerMs > 0) ::Sleep(static_cast<DWORD>(lingerMs));
}

// Waits up to `ms` for `ready` to hold, asking every `every` ms (asking
// for a window's text costs the game a message).
bool WaitFor(const std::function<bool()>& ready, DWORD ms, DWORD every = 20) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (::GetTickCount64() < end) {
        if (ready()) return true;
        ::Sleep(every);
    }
    return ready();
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[2048];
    const int n = ::GetWindowTextW(window, buffer, 2048);
    return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

HWND form1 = nullptr;

HWND Control(ControlId id) {
    const auto& table = marovane::window::kForm1Controls;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id == id) return ::GetDlgItem(form1, marovane::win32::kFirstControlId + static_cast<int>(i));
    }
    return nullptr;
}

void Press(ControlId id) { ::PostMessageW(Control(id), BM_CLICK, 0, 0); }

void EnterName(int player, const std::wstring& name) {
    Press({Ctl::cmdInputName, player});
    HWND dialog = nullptr;
    // Found once it is up with its controls (the window exists a moment
    // before they do).
    if (!WaitFor([&] {
            dialog = ::FindWindowW(L"#32770", L"名前入力");
            return dialog != nullptr && ::IsWindowVisible(dialog) &&
                   ::GetDlgItem(dialog, marovane::win32::kNameEditId) != nullptr;
        }, 10000)) {
        Fail("the name dialog did not open");
    }
    if (TextOf(::GetDlgItem(dialog, marovane::win32::kNamePromptId)) != L"名前を入力してください") {
        Fail("the name dialog's prompt");
    }
    ::SendMessageW(::GetDlgItem(dialog, marovane::win32::kNameEditId), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(name.c_str()));
    ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    // The game writes the name, then the abilities: wait for the last one.
    if (!WaitFor([&] { return TextOf(Control({Ctl::lblPlayerName, player})) == name &&
                              !TextOf(Control({Ctl::lblStatus, 5 * player + 4})).empty(); },
                 10000)) {
        Fail("the name and its abilities did not reach the score sheet");
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: drive_game PATH\\marovane.exe [--linger MS]\n");
        return 2;
    }
    if (argc >= 4 && std::wstring(argv[2]) == L"--linger") lingerMs = _wtoi(argv[3]);

    wchar_t path[MAX_PATH];
    ::GetFullPathNameW(argv[1], MAX_PATH, path, nullptr);
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        Fail("cannot start the game");
    }
    game = process.hProcess;
    const ULONGLONG started = ::GetTickCount64();

    // The maker's splash, then the title, each closed by its own timer;
    // the main window only after both.
    if (!WaitFor([] { return ::FindWindowW(L"frmInit", nullptr) != nullptr; }, 30000)) Fail("no splash");
    if (::FindWindowW(L"Form1", nullptr) != nullptr) Fail("the main window came with the splash");
    Stage("splash");
    if (!WaitFor([] { return ::FindWindowW(L"frmTitle", nullptr) != nullptr; }, 10000)) Fail("no title");
    if (::FindWindowW(L"frmInit", nullptr) != nullptr) Fail("the splash stayed with the title");
    Stage("title");
    if (!WaitFor([] { return (form1 = ::FindWindowW(L"Form1", nullptr)) != nullptr && ::IsWindowVisible(form1); },
                 10000)) {
        Fail("no main window");
    }
    if (::FindWindowW(L"frmTitle", nullptr) != nullptr) Fail("the title stayed with the main window");
    const ULONGLONG startUp = ::GetTickCount64() - started;
    std::printf("start-up took %llu ms\n", static_cast<unsigned long long>(startUp));
    if (startUp < 6000) Fail("the start-up windows did not stay three seconds each");
    if (TextOf(form1) != L"Marovane Ver1.00 --- © 2026 Marovane Project") Fail("the caption");
    if (TextOf(Control({Ctl::lblPlayerName, 0})) != L"" || ::IsWindowEnabled(Control({Ctl::cmdStart}))) {
        Fail("the first setup face");
    }
    Stage("setup");

    EnterName(0, L"ゆき");
    EnterName(1, L"Marovane");
    if (!WaitFor([] { return ::IsWindowEnabled(Control({Ctl::cmdStart})) != FALSE; }, 10000)) {
        Fail("start is not enabled with two names");
    }
    Stage("named");

    const auto cpuMs = [] {
        FILETIME created, exited, kernel, user;
        if (!::GetProcessTimes(game, &created, &exited, &kernel, &user)) return 0.0;
        const auto ms = [](const FILETIME& t) {
            return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
        };
        return ms(kernel) + ms(user);
    };
    const double cpuBefore = cpuMs();
    const ULONGLONG battleStart = ::GetTickCount64();
    Press({Ctl::cmdStart});
    if (!WaitFor([] { return TextOf(Control({Ctl::lblJikkyou})).find(L"バトルスタート！！") != std::wstring::npos; },
                 10000)) {
        Fail("the battle did not start");
    }
    Stage("battle");
    // The first round's votes: the support rates move from 0.0%.
    if (!WaitFor([] { return TextOf(Control({Ctl::lblShiji, 0})) != L"0.0%" ||
                             TextOf(Control({Ctl::lblShiji, 1})) != L"0.0%"; },
                 60000, 250)) {
        Fail("no support rates during the battle");
    }
    Stage("round");
    if (!WaitFor([] { return ::IsWindowVisible(Control({Ctl::cmdBack})) != FALSE; }, 180000, 250)) {
        Fail("the battle did not reach its verdict");
    }
    const double battleMs = static_cast<double>(::GetTickCount64() - battleStart);
    const double battleCpu = cpuMs() - cpuBefore;
    std::printf("battle: %.1f s, processor %.0f ms = %.3f %% of a core\n", battleMs / 1000, battleCpu,
                100.0 * battleCpu / battleMs);
    const std::wstring verdict = TextOf(Control({Ctl::lblJikkyou}));
    if (verdict.find(L"の勝利！！") == std::wstring::npos && verdict.find(L"この勝負、引き分け！") == std::wstring::npos) {
        Fail("no verdict in the commentary");
    }
    Stage("result");

    Press({Ctl::cmdBack});
    if (!WaitFor([] { return !::IsWindowVisible(Control({Ctl::cmdBack})) &&
                             ::IsWindowEnabled(Control({Ctl::cmdStart})); },
                 10000)) {
        Fail("Back did not return to the setup face");
    }
    if (TextOf(Control({Ctl::lblPlayerName, 0})) != L"ゆき") Fail("the names were not kept");
    Stage("back");

    // 強さ・リーグ戦 > リーグ戦: eight names, 開始, and the standings; the
    // window's close box hides it again.
    ::PostMessageW(form1, WM_COMMAND, MAKEWPARAM(marovane::win32::kMenuLeague, 0), 0);
    HWND contests = nullptr;
    if (!WaitFor([&] { return (contests = ::FindWindowW(marovane::win32::kContestsClass, nullptr)) != nullptr &&
                              ::IsWindowVisible(contests); },
                 10000)) {
        Fail("the contests window did not open");
    }
    const wchar_t* const names = L"ABCD\r\nはなこ\r\nゆき\r\nMarovane\r\nさくら\r\nPlayer\r\nたろう\r\nLuna";
    ::SendMessageW(::GetDlgItem(contests, marovane::win32::kIdNames), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(names));
    ::PostMessageW(::GetDlgItem(contests, marovane::win32::kIdStart), BM_CLICK, 0, 0);
    if (!WaitFor([&] { return TextOf(::GetDlgItem(contests, marovane::win32::kIdLeagueStatus)) ==
                              L"8人、56戦が終わりました。"; },
                 30000)) {
        Fail("the league of eight names did not reach its standings");
    }
    Stage("contests");
    ::PostMessageW(contests, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return !::IsWindowVisible(contests); }, 10000)) Fail("the contests window stayed");

    // A second battle, closed by the close box in the middle.
    Press({Ctl::cmdStart});
    if (!WaitFor([] { return !::IsWindowEnabled(Control({Ctl::cmdStart})); }, 10000)) Fail("no second battle");
    ::Sleep(1500);
    ::PostMessageW(form1, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) Fail("the game did not end at once");
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    std::printf("the game ended with status %lu\n", status);
    if (status != 0) Fail("exit status");
    Stage("closed");
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    game = nullptr;

    // Once more with a battle link on the command line: its names on the
    // sheet, and its chance set, so that the battle's link copied from the
    // menu is the one given.
    const std::wstring link = L"#v=1&p1=%E3%82%86%E3%81%8D&p2=Marovane&r="
                              L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    commandLine = L"\"" + std::wstring(path) + L"\" --link \"" + link + L"\"";
    if (!::CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        Fail("cannot start the game with a link");
    }
    game = process.hProcess;
    if (!WaitFor([] { return (form1 = ::FindWindowW(L"Form1", nullptr)) != nullptr && ::IsWindowVisible(form1); },
                 30000)) {
        Fail("no main window with the link");
    }
    if (!WaitFor([] { return TextOf(Control({Ctl::lblPlayerName, 0})) == L"ゆき" &&
                             TextOf(Control({Ctl::lblPlayerName, 1})) == L"Marovane"; },
                 10000)) {
        Fail("the link's names are not on the sheet");
    }
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    ::SendMessageW(form1, WM_INITMENUPOPUP, 0, 0);  // the menu opened: what there is to copy
    ::SendMessageW(form1, WM_COMMAND, MAKEWPARAM(marovane::win32::kCopyLinkCommand, 0), 0);
    std::wstring copied;
    if (::OpenClipboard(nullptr)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
                copied = text;
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
    }
    if (copied != link) Fail("the battle's link copied is not the one given");
    Stage("link");
    ::PostMessageW(form1, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) Fail("the game with a link did not end");
    return 0;
}
