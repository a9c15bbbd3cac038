// What the music fuzz targets share: a private scratch folder, a few small
// tunes to point commands at, and one FluidSynth device for the whole run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/fluid_mci.h"

namespace marovane::fuzz {

inline void Require(bool ok) {
    if (!ok) std::abort();
}

inline void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A folder under the system's temporary folder, made on first use and
// removed when the process exits. It holds:
//   tune.mid  a one-second piano note, a tune that plays
//   bad.mid   text that is no MIDI file
//   dir.mid   a folder
//   fifo.mid  a named pipe, which must never block an open
inline const std::string& ScratchDir() {
    // Never destroyed, so the exit handler that removes the folder can still
    // read its name.
    static const std::string* dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "marovane-fuzz-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        std::filesystem::path root(pattern);
        const std::vector<std::uint8_t> tune{
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
            'M', 'T', 'r', 'k', 0, 0, 0, 16,
            0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 64, 0x00, 0xFF, 0x2F, 0x00};
        WriteBytes(root / "tune.mid", tune.data(), tune.size());
        const std::string bad = "not a tune\n";
        WriteBytes(root / "bad.mid", reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size());
        std::filesystem::create_directory(root / "dir.mid");
        ::mkfifo((root / "fifo.mid").c_str(), 0600);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir(), ignored);
        });
        return new std::string(root.string());
    }();
    return *dir;
}

// One device for the whole run, rendered by the target itself (no audio
// output), with the SoundFont the game would choose; without one installed
// it is the silent device the game falls back to.
inline sound::FluidMci& Device() {
    static sound::FluidMci* device = [] {
        sound::FluidMciOptions options;
        options.renderExternally = true;
        auto* mci = new sound::FluidMci(options);
        mci->WaitUntilLoaded();
        return mci;
    }();
    return *device;
}

// Renders `blocks` blocks of 256 frames; the sound must be finite.
inline void RenderSome(sound::FluidMci& mci, int blocks) {
    float left[256], right[256];
    for (int b = 0; b < blocks; ++b) {
        mci.Render(left, right, 256);
        for (int i = 0; i < 256; ++i) {
            Require(std::isfinite(left[i]) && std::isfinite(right[i]));
        }
    }
}

}  // namespace marovane::fuzz
