// Reading the few multimedia command strings the game sends to its music
// device. Anything else is refused, so a device never acts on a text it does
// not fully understand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marovane::sound {

// Result codes besides kMciOk and kMciInvalidDeviceName (mci.h), numbered as
// the Windows multimedia service numbers the same failures.
inline constexpr std::uint32_t kMciUnrecognizedCommand = 261;
inline constexpr std::uint32_t kMciParamOverflow = 268;     // answer does not fit the buffer
inline constexpr std::uint32_t kMciFileNotFound = 275;      // cannot be opened for reading
inline constexpr std::uint32_t kMciDuplicateAlias = 289;    // "midifile" is already open
inline constexpr std::uint32_t kMciInvalidFile = 296;       // not a standard MIDI file we can play

// The device alias every command of the game names.
inline constexpr std::string_view kMciAlias = "midifile";

enum class MciVerb { Open, Play, Stop, Close, Status };

struct MciCommand {
    MciVerb verb;
    // Open only: the file name exactly as written between the quotes.
    std::string path;
};

// Recognises exactly these commands (with the alias "midifile"):
//   open "PATH" type sequencer alias midifile
//   play midifile from 0
//   stop midifile          (with one trailing space)
//   close midifile
//   status midifile mode
// In an open command everything between the leading `open "` and the fixed
// ending `" type sequencer alias midifile` is the path, byte for byte, so
// spaces, Japanese text and even double quotes in folder names are kept as
// they are; the path is only ever used to open a file for reading. An empty
// path or one holding a NUL byte is refused. Any other text gives nullopt.
std::optional<MciCommand> ParseMciCommand(std::string_view command);

}  // namespace marovane::sound
