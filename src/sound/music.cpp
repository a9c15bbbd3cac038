// Starting, stopping and looping the background tunes.
#include "music.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <string_view>

namespace marovane::sound {

std::string FolderOf(std::string_view executablePath) {
    auto slash = executablePath.rfind('/');
    if (slash == std::string_view::npos) return {};
    // Keep the folder and its separator: "/usr/games/marovane" -> "/usr/games/",
    // and a program in the root folder gives "/" rather than "//".
    return std::string(executablePath.substr(0, slash + 1));
}

std::string AppPath() {
    // The kernel's link to the running program's file; its length is not
    // known in advance, so grow the buffer until the whole name fits.
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // A program replaced while it runs reads as "... (deleted)"; the folder
    // part is still right.
    return FolderOf(buffer);
}

std::string TunePath(std::string_view file) {
    return AppPath() + "data/" + std::string(file);
}

void PlayMidi(Mci& mci, const std::string& path) {
    mci.SendString("stop midifile ", nullptr, 0);
    mci.SendString("close midifile", nullptr, 0);
    if (path.empty()) return;
    mci.SendString("open \"" + path + "\" type sequencer alias midifile", nullptr, 0);
    mci.SendString("play midifile from 0", nullptr, 0);
}

void CheckLoop(Mci& mci) {
    // Sixteen spaces, of which the device may fill fifteen with its answer.
    std::array<char, 16> mode;
    mode.fill(' ');
    std::uint32_t result = mci.SendString("status midifile mode", mode.data(), 15);
    if (result == kMciInvalidDeviceName) return;  // no tune open
    std::string first(mode.data(), 7);
    for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (first == "STOPPED") {
        mci.SendString("play midifile from 0", nullptr, 0);
    }
}

}  // namespace marovane::sound
