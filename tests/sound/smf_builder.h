// Small standard MIDI files built byte by byte for the music tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace marovane::sound::testing {

using Bytes = std::vector<std::uint8_t>;

// A whole file: the header chunk followed by one MTrk chunk per track, each
// track given as its raw events (delta times included).
inline Bytes Smf(std::initializer_list<Bytes> tracks, std::uint16_t division = 96,
                 std::uint16_t format = 1) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    auto put16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    put16(format);
    put16(static_cast<std::uint16_t>(tracks.size()));
    put16(division);
    for (const Bytes& track : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        auto n = static_cast<std::uint32_t>(track.size());
        out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

// One piano note, middle C, held for `quarters` quarter notes at 120 beats a
// minute (96 ticks each), then the end of the track.
inline Bytes OneNoteTune(int quarters) {
    std::uint32_t ticks = 96u * static_cast<std::uint32_t>(quarters);
    Bytes track{0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100};
    // The note's length as a variable-length quantity.
    Bytes vlq{static_cast<std::uint8_t>(ticks & 0x7F)};
    for (ticks >>= 7; ticks > 0; ticks >>= 7) {
        vlq.insert(vlq.begin(), static_cast<std::uint8_t>(0x80 | (ticks & 0x7F)));
    }
    track.insert(track.end(), vlq.begin(), vlq.end());
    track.insert(track.end(), {0x80, 60, 64, 0x00, 0xFF, 0x2F, 0x00});
    return Smf({track});
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "marovane-sound-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The game's own tunes, in the source tree.
inline std::string TunePath(const char* name) { return std::string(MAROVANE_TUNES_DIR) + name; }

}  // namespace marovane::sound::testing
