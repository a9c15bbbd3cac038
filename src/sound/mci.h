// The multimedia command interface: the few command strings the game sends to
// its music device. On Windows the system's own interface stands behind it;
// elsewhere our FluidSynth player does.
#pragma once

#include <cstdint>
#include <string_view>

namespace marovane::sound {

// Result codes. 0 is success; 263 means no device is open under the alias.
inline constexpr std::uint32_t kMciOk = 0;
inline constexpr std::uint32_t kMciInvalidDeviceName = 263;

class Mci {
public:
    virtual ~Mci() = default;
    // Carries out one command. An answer, if the command has one, is written
    // into `returnBuffer` as a NUL-terminated text, never past `bufferLength`
    // characters (the terminator included); a null buffer or length 0 takes none.
    virtual std::uint32_t SendString(std::string_view command, char* returnBuffer,
                                     std::uint32_t bufferLength) = 0;
};

}  // namespace marovane::sound
