// The music's audio stream as the desktop's volume control sees it: the game
// plays into a private PulseAudio server whose only output is a null sink,
// and the server lists the stream under the game's name and icon with the
// media role "game". Skipped where PulseAudio is not installed (./check
// installs it, except beside PipeWire's own PulseAudio server).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sound/fluid_mci.h"
#include "sound/mci.h"

extern char** environ;

namespace marovane::sound {
namespace {

// Each ':'-separated entry of PATH, or "/usr/bin:/bin" when PATH is unset, is joined with "/" and
// the program name and checked for execute permission. The loop runs to start == size, so an empty
// entry after a trailing colon is tried too.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The command runs through the shell, and only its standard output is collected. If popen fails,
// the result is empty.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A PulseAudio server of this test's own, with a null sink and an anonymous
// socket in a private folder.
class PrivatePulse {
public:
    // If mkdtemp fails, dir_ stays empty and pid_ stays -1. Ready() is then false, and the
    // destructor does nothing.
    PrivatePulse() {
        char dir[] = "/tmp/marovane-pulse-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        socket_ = dir_ + "/native";
        std::vector<std::string> args{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                      "--use-pid-file=no", "--disable-shm=yes",
                                      "-L", "module-null-sink sink_name=marovane_test",
                                      "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        // The child gets only these three variables, so HOME and XDG_RUNTIME_DIR point at the
        // private folder rather than the caller's.
        std::vector<std::string> env{"HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_, "PATH=/usr/bin:/bin"};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server's standard output goes to the log file, and the dup2 sends standard error
        // there too, so Log() shows both.
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/log").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The loop waits up to 200 × 25 ms = 5 s for the socket to appear. It is skipped entirely
        // if the spawn failed.
        for (int i = 0; i < 200 && pid_ > 0 && !Ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    // The process is reaped after SIGTERM, before its folder, socket and log are removed.
    ~PrivatePulse() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool Ready() const {
        struct stat st {};
        return ::stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    // The "unix:" form is the one both PULSE_SERVER and pactl's --server take.
    std::string Server() const { return "unix:" + socket_; }
    std::string Log() const { return Capture("cat '" + dir_ + "/log'"); }

private:
    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// The properties of the sink inputs that `pactl list sink-inputs` shows,
// from its lines `key = "value"`.
std::map<std::string, std::string> StreamProperties(const std::string& listing) {
    std::map<std::string, std::string> properties;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        const std::size_t keyStart = line.find_first_not_of(" \t");
        // The separator is space, '=', space, quote, so the value starts four bytes past equals.
        const std::size_t equals = line.find(" = \"");
        // keyStart is tested first, so back() is never reached on an empty line.
        if (keyStart == std::string::npos || equals == std::string::npos || equals < keyStart ||
            line.back() != '"') {
            continue;
        }
        const std::string key = line.substr(keyStart, equals - keyStart);
        if (key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_.") != std::string::npos) continue;
        // For `media.role = "game"`, equals is 10 and the size is 19, so the value is substr(14,
        // 19 - 10 - 5 = 4) = "game". When several streams are listed, a later key overwrites an
        // earlier one.
        properties[key] = line.substr(equals + 4, line.size() - equals - 5);
    }
    return properties;
}

TEST(AudioStream, ShowsTheGamesNameIconAndRoleInTheSoundServer) {
    if (!OnPath("pulseaudio") || !OnPath("pactl")) GTEST_SKIP() << "PulseAudio is not installed";
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.Ready()) << pulse.Log();
    ::setenv("PULSE_SERVER", pulse.Server().c_str(), 1);

    FluidMciOptions options;
    options.audioDrivers = {"pulseaudio"};
    FluidMci mci(options);
    // Audio output means the pulseaudio driver reached the server that PULSE_SERVER names.
    ASSERT_EQ(mci.WaitUntilLoaded(), FluidMci::Output::Audio)
        << "the music did not reach the private server; " << pulse.Log();
    // MAROVANE_TUNES_DIR is joined by literal concatenation, so it must be a string literal ending
    // in a separator.
    std::string open = "open \"" MAROVANE_TUNES_DIR "bgm1.mid\" type sequencer alias midifile";
    ASSERT_EQ(mci.SendString(open, nullptr, 0), kMciOk);
    ASSERT_EQ(mci.SendString("play midifile from 0", nullptr, 0), kMciOk);

    std::map<std::string, std::string> properties;
    std::string listing;
    // The listing is polled up to 100 × 50 ms = 5 s, until the stream shows its media role.
    for (int i = 0; i < 100 && properties.count("media.role") == 0; ++i) {
        listing = Capture("pactl --server='" + pulse.Server() + "' list sink-inputs 2>&1");
        properties = StreamProperties(listing);
        if (properties.count("media.role") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(properties["application.name"], "Marovane") << listing;
    EXPECT_EQ(properties["application.icon_name"], "io.github.marovane.Marovane") << listing;
    EXPECT_EQ(properties["media.role"], "game") << listing;
    // Playing into the null sink, not merely connected.
    EXPECT_NE(listing.find("Sink: 0"), std::string::npos) << listing;
    EXPECT_EQ(mci.SendString("close midifile", nullptr, 0), kMciOk);
}

}  // namespace
}  // namespace marovane::sound
