// Fuzz target: a tune file with any contents, loaded the way the game loads
// its music. The bytes are checked as a standard MIDI file on their own, then
// written to a file that the game's PlayMidi opens and plays on the
// FluidSynth device while a little sound is rendered and the loop check runs.
// Silence or music are both fine; a crash, a hang, an unterminated or
// unexpected answer, or a non-finite sample is not.
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "sound/midi_file.h"
#include "sound/music.h"

namespace {

using namespace marovane::sound;
using marovane::fuzz::Require;

std::string Mode(Mci& mci, std::uint32_t* result) {
    char buffer[16];
    std::memset(buffer, ' ', sizeof buffer);
    *result = mci.SendString("status midifile mode", buffer, 15);
    Require(std::memchr(buffer, '\0', 15) != nullptr);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The file check alone, over a block of exactly the file's size.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    std::optional<MidiFileInfo> info = InspectMidiFile(std::span<const std::uint8_t>(copy.get(), size));
    if (info) {
        Require(info->format == 0 || info->format == 1);
        Require(info->tracks >= 1 && info->division > 0 && info->division < 0x8000);
        Require(info->totalTicks <= 0x7FFFFFFFu);
        Require(std::isfinite(info->seconds) && info->seconds >= 0.0);
    }

    // The same bytes as the tune on disk.
    static const std::string path = marovane::fuzz::ScratchDir() + "/fuzz tune.mid";
    marovane::fuzz::WriteBytes(path, data, size);
    FluidMci& mci = marovane::fuzz::Device();
    PlayMidi(mci, path);
    std::uint32_t result = 0;
    const std::string mode = Mode(mci, &result);
    if (info) {
        // A tune that passed the check opens; it plays, or is over at once.
        Require(result == kMciOk && (mode == "playing" || mode == "stopped"));
    } else {
        Require(result == kMciInvalidDeviceName && mode.empty());
    }
    for (int i = 0; i < 4; ++i) {
        marovane::fuzz::RenderSome(mci, 4);
        CheckLoop(mci);
        const std::string later = Mode(mci, &result);
        Require(result == (info ? kMciOk : kMciInvalidDeviceName));
        Require(info ? (later == "playing" || later == "stopped") : later.empty());
    }
    PlayMidi(mci, "");
    return 0;
}
