// The FluidSynth music device.
//
// One mutex orders everything: the audio callback holds it while the
// synthesiser renders (and, inside that, while the MIDI player's timer sends
// the tune's events), and every command holds it while it creates, starts or
// deletes the player. FluidSynth's player changes the synthesiser's timer list
// without a lock of its own, so this is what keeps a tune change from racing
// the audio thread.
#include "fluid_mci.h"

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "mci_command.h"
#include "music.h"

namespace marovane::sound {

namespace {

void NoFluidLog(int, const char*, void*) {}
void NoAlsaLog(const char*, int, const char*, int, const char*, ...) {}

// The game says nothing when music fails: FluidSynth's messages and those of
// the ALSA library under it are dropped instead of reaching stderr.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(NoAlsaLog);
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, NoFluidLog, nullptr);
        }
    });
}

// How the desktop's volume control shows the music: under the game's name
// and icon, as the sound of a game, so that a player quiets it there. The
// role is FluidSynth's own setting (see Load); the name and icon reach the
// sound server (PulseAudio, or PipeWire through its PulseAudio front end) as
// libpulse's PULSE_PROP_* variables, read when the driver connects. FluidSynth
// names its connection "FluidSynth", so the name takes the OVERRIDE form.
// Values the user has set are kept.
constexpr const char* kStreamRole = "game";
void NameTheStream() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("PULSE_PROP_application.name") == nullptr) {
            ::setenv("PULSE_PROP_OVERRIDE_application.name", "Marovane", 0);
        }
        ::setenv("PULSE_PROP_application.icon_name", "io.github.marovane.Marovane", 0);
    });
}

// The size of a regular file (symbolic links followed), or nothing.
std::optional<std::uintmax_t> RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(st.st_size);
}

void WriteAnswer(char* buffer, std::uint32_t length, std::string_view answer,
                 std::uint32_t& result) {
    if (buffer == nullptr || length == 0) return;
    if (answer.size() + 1 > length) {
        result = kMciParamOverflow;
        return;
    }
    std::memcpy(buffer, answer.data(), answer.size());
    buffer[answer.size()] = '\0';
}

}  // namespace

FluidMci::FluidMci(FluidMciOptions options) : options_(std::move(options)) {
    QuietLibraries();
    // Before the loading thread exists, which starts the audio driver.
    if (!options_.renderExternally) NameTheStream();
    loader_ = std::thread([this] { Load(); });
}

FluidMci::~FluidMci() {
    shuttingDown_ = true;
    if (loader_.joinable()) loader_.join();
    {
        std::lock_guard lock(mutex_);
        DeletePlayerLocked();
    }
    // Not under the lock: deleting the driver waits for its thread, which may
    // be waiting for the lock in the callback.
    if (driver_ != nullptr) delete_fluid_audio_driver(driver_);
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void FluidMci::Load() {
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) {
        std::lock_guard lock(mutex_);
        output_ = Output::Silent;
        loadedChanged_.notify_all();
        return;
    }
    fluid_settings_setnum(settings, "synth.sample-rate", options_.sampleRate);
    // Background music needs few voices and no chorus; fewer voices also
    // bound the work per block.
    fluid_settings_setint(settings, "synth.polyphony", 64);
    // Twice FluidSynth's cautious default: our tunes peak near a third of
    // full scale with it.
    fluid_settings_setnum(settings, "synth.gain", 0.4);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading",
                          options_.dynamicSampleLoading ? 1 : 0);
    // The player keeps time by the samples rendered, inside the render call,
    // so its events are sent while our lock is held.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "player.reset-synth", 1);
    // Larger blocks wake the audio thread less often; a stop is still heard
    // within a tenth of a second.
    fluid_settings_setint(settings, "audio.period-size", 1024);
    fluid_settings_setint(settings, "audio.periods", 4);
    fluid_settings_setstr(settings, "audio.pulseaudio.media-role", kStreamRole);

    fluid_synth_t* synth = new_fluid_synth(settings);
    std::string soundFont;
    // First the SoundFonts small enough to keep the music's memory low, in
    // the order given; only if none of them loads, the large ones.
    for (bool smallOnly : {true, false}) {
        for (const std::string& path : options_.soundFonts) {
            if (synth == nullptr || shuttingDown_ || !soundFont.empty()) break;
            auto size = RegularFileSize(path);
            if (!size || (*size <= options_.smallSoundFontBytes) != smallOnly) continue;
            if (fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED) soundFont = path;
        }
    }

    fluid_audio_driver_t* driver = nullptr;
    std::string driverName;
    bool renders = synth != nullptr && !soundFont.empty() && !shuttingDown_;
    if (renders && !options_.renderExternally) {
        {
            std::lock_guard lock(mutex_);
            synth_ = synth;  // the callback may render from now on
        }
        for (const std::string& name : options_.audioDrivers) {
            if (shuttingDown_) break;
            fluid_settings_setstr(settings, "audio.driver", name.c_str());
            driver = new_fluid_audio_driver2(settings, &FluidMci::RenderCallback, this);
            if (driver != nullptr) {
                driverName = name;
                break;
            }
        }
        if (driver == nullptr) {
            std::lock_guard lock(mutex_);
            synth_ = nullptr;
            renders = false;
        }
    }
    if (!renders && synth != nullptr) {
        delete_fluid_synth(synth);
        synth = nullptr;
    }

    std::lock_guard lock(mutex_);
    settings_ = settings;
    synth_ = synth;
    driver_ = driver;
    soundFont_ = renders ? soundFont : std::string();
    audioDriver_ = driverName;
    output_ = !renders ? Output::Silent : driver != nullptr ? Output::Audio : Output::External;
    // A tune asked for while we were loading starts now.
    if (open_ && playing_ && synth_ != nullptr) StartPlayerLocked();
    loadedChanged_.notify_all();
}

FluidMci::Output FluidMci::WaitUntilLoaded() {
    std::unique_lock lock(mutex_);
    loadedChanged_.wait(lock, [this] { return output_ != Output::Loading; });
    return output_;
}

FluidMci::Output FluidMci::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string FluidMci::soundFont() const {
    std::lock_guard lock(mutex_);
    return soundFont_;
}

std::string FluidMci::audioDriver() const {
    std::lock_guard lock(mutex_);
    return audioDriver_;
}

int FluidMci::RenderCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
    for (int i = 0; i < nout; ++i) std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    for (int i = 0; i < nfx; ++i) std::memset(fx[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    if (nout < 2) return FLUID_OK;
    auto* self = static_cast<FluidMci*>(data);
    std::lock_guard lock(self->mutex_);
    if (self->synth_ == nullptr) return FLUID_OK;
    // Reverb is mixed into the same two outputs as the dry sound.
    float* stereo[2] = {out[0], out[1]};
    return fluid_synth_process(self->synth_, len, 2, stereo, 2, stereo);
}

void FluidMci::Render(float* left, float* right, int frames) {
    float* out[2] = {left, right};
    RenderCallback(this, frames, 0, nullptr, 2, out);
}

void FluidMci::StartPlayerLocked() {
    DeletePlayerLocked();
    // Every channel back to its start-up instrument and controllers, so one
    // tune's settings never carry over into the next.
    fluid_synth_system_reset(synth_);
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr) return;
    if (fluid_player_add_mem(player_, tune_.data(), tune_.size()) != FLUID_OK ||
        fluid_player_play(player_) != FLUID_OK) {
        DeletePlayerLocked();
    }
}

void FluidMci::DeletePlayerLocked() {
    if (player_ != nullptr) {
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    // Held notes and their release tails end at once; only the short echo
    // of the reverb dies away by itself.
    if (synth_ != nullptr) fluid_synth_all_sounds_off(synth_, -1);
}

const char* FluidMci::ModeLocked() const {
    if (!playing_) return "stopped";
    switch (output_) {
        case Output::Loading:
            return "playing";  // starts as soon as the synthesiser is ready
        case Output::Silent: {
            // Nothing sounds, but the tune still takes its time, so the loop
            // behaves as it does with sound.
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - playStart_;
            return elapsed.count() < tuneInfo_.seconds ? "playing" : "stopped";
        }
        case Output::Audio:
        case Output::External:
            break;
    }
    // The tune is over once the player has passed its last event; the player
    // itself would only say so a good while later, after the notes faded.
    if (player_ == nullptr || fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING ||
        static_cast<std::uint32_t>(fluid_player_get_current_tick(player_)) >= tuneInfo_.totalTicks) {
        return "stopped";
    }
    return "playing";
}

std::uint32_t FluidMci::SendString(std::string_view command, char* returnBuffer,
                                   std::uint32_t bufferLength) {
    // Commands without an answer leave an empty text behind.
    if (returnBuffer != nullptr && bufferLength > 0) returnBuffer[0] = '\0';
    std::optional<MciCommand> parsed = ParseMciCommand(command);
    if (!parsed) return kMciUnrecognizedCommand;

    if (parsed->verb == MciVerb::Open) {
        // The file is read and checked before taking the lock, so a slow disk
        // never holds up the sound.
        std::vector<std::uint8_t> bytes;
        switch (ReadWholeFile(parsed->path, kMaxMidiFileSize, bytes)) {
            case ReadFileResult::Ok:
                break;
            case ReadFileResult::NotFound:
                return kMciFileNotFound;
            case ReadFileResult::NotAFile:
            case ReadFileResult::TooLarge:
                return kMciInvalidFile;
        }
        std::optional<MidiFileInfo> info = InspectMidiFile(bytes);
        if (!info) return kMciInvalidFile;
        std::lock_guard lock(mutex_);
        if (open_) return kMciDuplicateAlias;
        open_ = true;
        playing_ = false;
        tune_ = std::move(bytes);
        tuneInfo_ = *info;
        return kMciOk;
    }

    std::lock_guard lock(mutex_);
    if (!open_) return kMciInvalidDeviceName;
    switch (parsed->verb) {
        case MciVerb::Play:
            playing_ = true;
            playStart_ = std::chrono::steady_clock::now();
            if (synth_ != nullptr) StartPlayerLocked();
            return kMciOk;
        case MciVerb::Stop:
            playing_ = false;
            DeletePlayerLocked();
            return kMciOk;
        case MciVerb::Close:
            playing_ = false;
            DeletePlayerLocked();
            open_ = false;
            tune_.clear();
            tuneInfo_ = {};
            return kMciOk;
        case MciVerb::Status: {
            std::uint32_t result = kMciOk;
            WriteAnswer(returnBuffer, bufferLength, ModeLocked(), result);
            return result;
        }
        case MciVerb::Open:
            break;
    }
    return kMciUnrecognizedCommand;
}

std::unique_ptr<Mci> CreateSystemMci() {
    return std::make_unique<FluidMci>();
}

}  // namespace marovane::sound
