// The music device behind the command interface on this platform: standard
// MIDI files played by the FluidSynth software synthesiser with a General
// MIDI SoundFont.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fluidsynth.h>

#include "mci.h"
#include "midi_file.h"


namespace marovane::sound {

struct FluidMciOptions {
    // Audio outputs tried in this order; the first that starts is used.
    std::vector<std::string> audioDrivers{"pulseaudio", "alsa", "sdl2"};
    // SoundFonts tried in this order, those up to smallSoundFontBytes first.
    // Debian points default-GM.sf2 at the best General MIDI SoundFont
    // installed; when that is a large one (FluidR3_GM, 148 MB, still about
    // 40 MB in memory with dynamic loading) and the small TimGM6mb (6 MB) is
    // there too, the small one is used.
    std::vector<std::string> soundFonts{"/usr/share/sounds/sf2/default-GM.sf2",
                                        "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                        "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    std::uintmax_t smallSoundFontBytes = 32u * 1024 * 1024;
    // No audio output is started; whoever owns the device pulls the sound
    // with Render() (offline rendering, tests, benchmarks).
    bool renderExternally = false;
    double sampleRate = 44100.0;
    // Load a SoundFont's samples only for the instruments a tune selects,
    // which keeps a large SoundFont from filling memory.
    bool dynamicSampleLoading = true;
};

class FluidMci final : public Mci {
public:
    // Where the sound goes once loading has finished.
    enum class Output {
        Loading,   // the synthesiser is still being set up
        Audio,     // an audio driver plays it
        External,  // Render() pulls it
        Silent,    // no SoundFont or no audio output: commands work, nothing sounds
    };

    // Starts loading the synthesiser and the SoundFont in the background and
    // returns at once; commands are accepted straight away.
    explicit FluidMci(FluidMciOptions options = {});
    ~FluidMci() override;
    FluidMci(const FluidMci&) = delete;
    FluidMci& operator=(const FluidMci&) = delete;

    std::uint32_t SendString(std::string_view command, char* returnBuffer,
                             std::uint32_t bufferLength) override;

    // Waits for the background loading to finish and tells where sound goes.
    Output WaitUntilLoaded();
    Output output() const;
    // The SoundFont and the audio driver in use; empty when there is none.
    std::string soundFont() const;
    std::string audioDriver() const;
    double sampleRate() const { return options_.sampleRate; }

    // Renders `frames` frames of stereo sound through the same locked path as
    // the audio driver's own callback (silence until loaded or when silent).
    void Render(float* left, float* right, int frames);

private:
    static int RenderCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
    void Load();
    void StartPlayerLocked();
    void DeletePlayerLocked();
    const char* ModeLocked() const;

    const FluidMciOptions options_;

    // Guards everything below, and is held by the audio callback for as long
    // as the synthesiser renders: no player is ever created, deleted or
    // started while the synthesiser runs its timers.
    mutable std::mutex mutex_;
    std::condition_variable loadedChanged_;
    Output output_ = Output::Loading;
    std::string soundFont_;
    std::string audioDriver_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;  // non-null only while it may render
    fluid_audio_driver_t* driver_ = nullptr;
    fluid_player_t* player_ = nullptr;

    // The open tune (alias "midifile").
    bool open_ = false;
    std::vector<std::uint8_t> tune_;
    MidiFileInfo tuneInfo_;
    // Playing was asked for and not stopped since; whether it still plays
    // depends on how far the tune got.
    bool playing_ = false;
    std::chrono::steady_clock::time_point playStart_;

    std::atomic<bool> shuttingDown_{false};
    std::thread loader_;
};

}  // namespace marovane::sound
