// The music device on Windows, and the folder of the running program there.
#include "win_mci.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "mci_command.h"
#include "music.h"

namespace marovane::sound {

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

namespace {

bool AllAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The same open command naming the file by its short (8.3) name, or nothing
// if there is none. Some MIDI sequencers open their file through the ANSI
// code page even when called with wide characters (Wine's does), so a tune in
// a folder named in another script is found only under its short name.
std::wstring OpenByShortName(std::string_view command) {
    std::optional<MciCommand> parsed = ParseMciCommand(command);
    if (!parsed || parsed->verb != MciVerb::Open || AllAscii(parsed->path)) return {};
    const std::wstring path = WideFromUtf8(parsed->path);
    const DWORD n = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring shortPath(n, L'\0');
    const DWORD written = ::GetShortPathNameW(path.c_str(), shortPath.data(), n);
    if (written == 0 || written >= n) return {};
    shortPath.resize(written);
    if (shortPath == path) return {};
    return L"open \"" + shortPath + L"\" type sequencer alias midifile";
}

}  // namespace

std::uint32_t WinMci::SendString(std::string_view command, char* returnBuffer,
                                 std::uint32_t bufferLength) {
    const std::wstring wide = WideFromUtf8(command);
    const bool wantsAnswer = returnBuffer != nullptr && bufferLength > 0;
    // The answer in UTF-16, as long as the caller's buffer in characters.
    std::vector<wchar_t> answer(wantsAnswer ? bufferLength : 0, L'\0');
    MCIERROR result = ::mciSendStringW(wide.c_str(), wantsAnswer ? answer.data() : nullptr,
                                       static_cast<UINT>(answer.size()), nullptr);
    if (result == MCIERR_FILE_NOT_FOUND) {
        const std::wstring retry = OpenByShortName(command);
        if (!retry.empty()) {
            result = ::mciSendStringW(retry.c_str(), wantsAnswer ? answer.data() : nullptr,
                                      static_cast<UINT>(answer.size()), nullptr);
        }
    }
    if (wantsAnswer) {
        const std::size_t units = ::wcsnlen(answer.data(), answer.size());
        const std::string text = Utf8FromWide(std::wstring_view(answer.data(), units));
        // The text and its terminator within the declared length, never cut
        // inside a character.
        std::size_t keep = std::min<std::size_t>(text.size(), bufferLength - 1);
        if (keep < text.size()) {
            while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0u) == 0x80u) --keep;
        }
        std::memcpy(returnBuffer, text.data(), keep);
        returnBuffer[keep] = '\0';
    }
    return static_cast<std::uint32_t>(result);
}

std::string AppPath() {
    // The length of the program's full name is not known in advance: grow
    // the buffer until it fits (Windows cuts it and fills the buffer).
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    return FolderOf(Utf8FromWide(buffer));
}

std::unique_ptr<Mci> CreateSystemMci() {
    return std::make_unique<WinMci>();
}

}  // namespace marovane::sound
