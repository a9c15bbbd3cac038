// Music faults: no sound device (none is reachable from the session), no SoundFont,
// missing, empty, corrupt, oversized or odd tune files, and a tune folder
// that cannot be read. Each time a whole session is played in a separate
// process (hardening_fault_session, copied beside the broken data/ folder):
// the game plays on in silence, prints nothing, and ends with status 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace marovane::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The off-screen platform notes, for every fixed-size window, that it has no
// window manager to pass the size on to. The game itself must add nothing.
std::string WithoutPlatformNotes(const std::string& output)
{
    std::istringstream in(output);
    std::string line, kept;
    while (std::getline(in, line)) {
        if (line.find("does not support propagateSizeHints") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

struct FaultCase {
    const char* label;
    // Makes the data/ folder (or not) inside `folder`.
    std::function<void(const fs::path& folder)> prepare;
    bool noSoundFont = false;
    // What the device says right after each tune start.
    const char* setupTune = "263 -";
    const char* battleTune = "263 -";
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

void CopyTunes(const fs::path& folder)
{
    fs::create_directories(folder / "data");
    for (const char* tune : {"bgm1.mid", "bgm2.mid"}) {
        fs::copy_file(fs::path(MAROVANE_TUNES_DIR) / tune, folder / "data" / tune);
    }
}

void BothTunes(const fs::path& folder, const std::function<void(const fs::path&)>& make)
{
    fs::create_directories(folder / "data");
    for (const char* tune : {"bgm1.mid", "bgm2.mid"}) {
        make(folder / "data" / tune);
    }
}

const std::vector<FaultCase>& Cases()
{
    static const std::vector<FaultCase> cases = {
        {"NoSoundDevice", CopyTunes, false, "0 playing", "0 playing"},
        {"NoSoundFont", CopyTunes, true, "0 playing", "0 playing"},
        {"NoDataFolder", [](const fs::path&) {}},
        {"NoTunes", [](const fs::path& f) { fs::create_directories(f / "data"); }},
        {"EmptyTunes", [](const fs::path& f) { BothTunes(f, [](const fs::path& p) { WriteText(p, ""); }); }},
        {"TextInsteadOfTunes",
         [](const fs::path& f) { BothTunes(f, [](const fs::path& p) { WriteText(p, "no tune here\n"); }); }},
        {"CutShortTunes",
         [](const fs::path& f) {
             CopyTunes(f);
             for (const char* tune : {"bgm1.mid", "bgm2.mid"}) {
                 const std::string whole = ReadText(f / "data" / tune);
                 WriteText(f / "data" / tune, whole.substr(0, whole.size() / 2));
             }
         }},
        {"OnlyTheBattleTuneBroken",
         [](const fs::path& f) {
             CopyTunes(f);
             std::string bytes = ReadText(f / "data" / "bgm1.mid");
             bytes[9] = 7;  // an impossible file format
             WriteText(f / "data" / "bgm1.mid", bytes);
         },
         false, "0 playing", "263 -"},
        {"OversizedTunes",
         [](const fs::path& f) {
             BothTunes(f, [](const fs::path& p) {
                 std::string bytes = ReadText(fs::path(MAROVANE_TUNES_DIR) / "bgm1.mid");
                 bytes.resize(5 * 1024 * 1024, '\0');
                 WriteText(p, bytes);
             });
         }},
        {"TunesAreFolders",
         [](const fs::path& f) { BothTunes(f, [](const fs::path& p) { fs::create_directories(p); }); }},
        {"TunesArePipes",
         [](const fs::path& f) { BothTunes(f, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }); }},
        {"TunesAreDanglingLinks",
         [](const fs::path& f) {
             BothTunes(f, [](const fs::path& p) { fs::create_symlink("gone.mid", p); });
         }},
        {"DataIsAFile", [](const fs::path& f) { WriteText(f / "data", "not a folder"); }},
        {"UnreadableDataFolder",
         [](const fs::path& f) {
             CopyTunes(f);
             if (::geteuid() != 0) {
                 fs::permissions(f / "data", fs::perms::none);
             } else {
                 // Permissions do not stop the superuser; a folder that
                 // leads round in a circle cannot be read by anyone.
                 fs::rename(f / "data", f / "kept");
                 fs::create_symlink("data", f / "data");
             }
         }},
    };
    return cases;
}

class Faults : public ::testing::TestWithParam<FaultCase> {
protected:
    Faults()
    {
        // A folder name with a space and Japanese text, as players have.
        std::string pattern = (fs::temp_directory_path() / "marovane-faults-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        folder_ = scratch_ / u8"ゲーム フォルダ";
        fs::create_directories(folder_);
    }
    ~Faults() override
    {
        std::error_code ignored;
        fs::permissions(folder_ / "data", fs::perms::owner_all, ignored);
        fs::remove_all(scratch_, ignored);
    }

    // Runs the session beside the prepared folder; returns its wait status.
    int RunSession(bool noSoundFont)
    {
        const fs::path program = folder_ / "marovane-session";
        fs::copy_file(MAROVANE_SESSION_PROGRAM, program);
        std::vector<std::string> args{program.string(), (scratch_ / "report").string()};
        if (noSoundFont) {
            args.push_back("--no-soundfont");
        }
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        // Off screen, with the private runtime folder and the UTF-8 locale
        // every desktop session has (without them Qt itself complains on
        // stderr; Qt 6.8 about any locale that is not UTF-8), and no sound
        // device on any machine: no PulseAudio server to reach, and an ALSA
        // configuration that names no device at all.
        const fs::path runtime = scratch_ / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        WriteText(scratch_ / "asound.conf", "");
        const std::vector<std::string> replaced{"QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8",
                                                "XDG_RUNTIME_DIR=" + runtime.string(),
                                                "PULSE_SERVER=unix:" + (scratch_ / "no-pulse").string(),
                                                "ALSA_CONFIG_PATH=" + (scratch_ / "asound.conf").string()};
        std::vector<std::string> env = replaced;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view var(*e);
            bool keep = true;
            for (const std::string& r : replaced) {
                keep = keep && !var.starts_with(r.substr(0, r.find('=') + 1));
            }
            if (keep) {
                env.emplace_back(var);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_ / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_ / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    std::map<std::string, std::vector<std::string>> Report()
    {
        std::map<std::string, std::vector<std::string>> lines;
        std::istringstream in(ReadText(scratch_ / "report"));
        std::string key, rest;
        while (in >> key && std::getline(in, rest)) {
            lines[key].push_back(rest.substr(rest.find_first_not_of(' ')));
        }
        return lines;
    }

    fs::path scratch_, folder_;
};

TEST_P(Faults, PlaysOnInSilenceAndSaysNothing)
{
    const FaultCase& c = GetParam();
    c.prepare(folder_);
    const int status = RunSession(c.noSoundFont);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(scratch_ / "stdout"), "");
    EXPECT_EQ(WithoutPlatformNotes(ReadText(scratch_ / "stderr")), "");

    auto report = Report();
    // With no sound device the synthesiser plays into nothing.
    EXPECT_EQ(report["output"], std::vector<std::string>{"Silent"});
    // The setup tune at the start and again after Back, the battle tune between.
    EXPECT_EQ(report["tune"], (std::vector<std::string>{std::string("setup ") + c.setupTune,
                                                        std::string("battle ") + c.battleTune,
                                                        std::string("setup ") + c.setupTune}));
    ASSERT_EQ(report["checks"].size(), 1u);
    EXPECT_GE(std::stoi(report["checks"][0]), 1) << "the music check never ran";
    EXPECT_EQ(report["closed"], std::vector<std::string>{"263"}) << "a tune was left open";
    EXPECT_EQ(report["verdict"], std::vector<std::string>{"shown"});
    EXPECT_EQ(report["exit"], std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Music, Faults, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace marovane::testing
