// Checking and measuring a standard MIDI file before it is handed to the
// synthesiser: a tune the game opens is read once into memory, checked here
// event by event, and only then played.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marovane::sound {

struct MidiFileInfo {
    int format = 0;                // 0 or 1
    int tracks = 0;
    int division = 0;              // ticks per quarter note
    std::uint32_t totalTicks = 0;  // tick of the last event of the longest track
    double seconds = 0.0;          // playing time up to that tick, tempo changes included
};

// Checks a whole standard MIDI file (format 0 or 1, ticks per quarter note)
// and measures it. Returns nullopt for anything malformed: a bad header,
// truncated chunks or events, data bytes out of range, running status with
// nothing to run on, or events spilling past their track.
std::optional<MidiFileInfo> InspectMidiFile(std::span<const std::uint8_t> bytes);

// The largest tune file the game reads; our tunes are a few kilobytes.
inline constexpr std::size_t kMaxMidiFileSize = 4 * 1024 * 1024;

enum class ReadFileResult { Ok, NotFound, NotAFile, TooLarge };

// Reads a regular file of at most `maxSize` bytes. Devices, pipes and folders
// are refused without being read, so opening a tune can never block.
ReadFileResult ReadWholeFile(const std::string& path, std::size_t maxSize,
                             std::vector<std::uint8_t>& bytes);

}  // namespace marovane::sound
