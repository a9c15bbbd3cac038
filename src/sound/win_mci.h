// The music device on Windows: the system's own multimedia command interface
// (winmm) with its MIDI sequencer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mci.h"

namespace marovane::sound {

// Hands every command to the system's multimedia service as it is. The
// game's texts are UTF-8; they go through the wide-character form of the
// interface, so a tune in a folder named in any script opens whatever the
// system's ANSI code page is, and the answer comes back as UTF-8. A tune
// that is not found under a name outside ASCII is tried once more under its
// short (8.3) name, for sequencers that still open files in the ANSI code page.
class WinMci final : public Mci {
public:
    WinMci() = default;
    WinMci(const WinMci&) = delete;
    WinMci& operator=(const WinMci&) = delete;

    std::uint32_t SendString(std::string_view command, char* returnBuffer,
                             std::uint32_t bufferLength) override;
};

// UTF-8 to UTF-16 and back; a malformed sequence becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace marovane::sound
