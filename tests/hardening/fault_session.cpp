// A whole game session on the real music device, for the fault tests (not a
// test by itself): test_faults copies this program into a scratch folder,
// puts a broken data/ folder (or none) beside it, and runs it off screen.
//
// It plays what a player does: two names through the name dialog, a battle
// (holds shortened twenty-fold, so the one-second music check still ticks
// during it), Back, and the close box. The game's own output is this
// program's stdout and stderr, which the test expects to stay empty; what
// the music device did goes to the report file instead, one line each:
//   output <Audio|External|Silent>
//   tune <setup|battle> <result code> <mode>   (the device right after each tune start)
//   checks <n>                                 (status queries of the music check)
//   closed <result code>                       (the device after the window closed)
//   verdict <shown|missing>
//   exit <status of the event loop>
//
// Usage: hardening_fault_session REPORT [--no-soundfont]
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "fakes.h"
#include "game/profile.h"
#include "game/random.h"
#include "sound/fluid_mci.h"
#include "sound/music.h"
#include "qt/form1_window.h"
#include "qt/pacer.h"

namespace {

using namespace marovane;

// The real pause with every hold shortened twenty-fold.
class QuickPacer final : public qt::Pacer {
public:
    void Wait(std::int32_t ms) override { real_.Wait(ms / 20); }
    void Cancel() override { real_.Cancel(); }

private:
    qt::EventLoopPacer real_;
};

// Passes every command on to the device and notes what became of each tune.
class Probe final : public sound::Mci {
public:
    Probe(sound::Mci& device, std::ofstream& report) : device_(device), report_(report) {}

    std::uint32_t SendString(std::string_view command, char* buffer, std::uint32_t length) override
    {
        if (command.starts_with("status ")) {
            ++checks_;
        }
        if (command.starts_with("open ")) {
            tune_ = command.find("bgm1.mid") != std::string_view::npos ? "battle" : "setup";
        }
        const std::uint32_t result = device_.SendString(command, buffer, length);
        if (command == "play midifile from 0" && !tune_.empty()) {
            report_ << "tune " << tune_ << " " << Mode() << "\n";
            tune_.clear();
        }
        return result;
    }
    std::string Mode()
    {
        char mode[16] = {};
        const std::uint32_t result = device_.SendString("status midifile mode", mode, sizeof mode);
        return std::to_string(result) + " " + (mode[0] != '\0' ? mode : "-");
    }
    int checks() const { return checks_; }

private:
    sound::Mci& device_;
    std::ofstream& report_;
    std::string tune_;
    int checks_ = 0;
};

const char* OutputName(sound::FluidMci::Output output)
{
    switch (output) {
    case sound::FluidMci::Output::Loading: return "Loading";
    case sound::FluidMci::Output::Audio: return "Audio";
    case sound::FluidMci::Output::External: return "External";
    case sound::FluidMci::Output::Silent: return "Silent";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    std::ofstream report(argv[1]);
    const bool noSoundFont = argc > 2 && std::strcmp(argv[2], "--no-soundfont") == 0;

    QApplication app(argc, argv);
    // The game's own device, as the program makes it; or the same with no
    // SoundFont anywhere to be found.
    sound::FluidMciOptions options;
    if (noSoundFont) {
        options.soundFonts = {"/nonexistent/marovane/none.sf2"};
    }
    sound::FluidMci device(options);
    Probe probe(device, report);

    GameData data;
    data.InitData();
    GameRandom random(GameRandom::ClockSeed());
    QuickPacer pacer;
    int status = -1;
    bool verdict = false;
    {
        testing::GameWindow form(data, random, probe, pacer, QStringLiteral("1.00"));
        form.show();
        QTimer::singleShot(0, &form, [&] {
            auto* name0 = form.findChild<QPushButton*>(QStringLiteral("cmdInputName(0)"));
            auto* name1 = form.findChild<QPushButton*>(QStringLiteral("cmdInputName(1)"));
            testing::AnswerNameDialog(name0, QStringLiteral("ABCD"));
            testing::AnswerNameDialog(name1, QStringLiteral(u"はなこ"));
            // The device has finished loading by the time a battle starts in
            // real play (the start-up windows alone take six seconds).
            device.WaitUntilLoaded();
            report << "output " << OutputName(device.output()) << "\n";
            form.findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
            verdict = form.findChild<QLabel*>(QStringLiteral("lblJikkyou"))
                          ->text()
                          .contains(QStringLiteral(u"最終支持率"));
            form.findChild<QPushButton*>(QStringLiteral("cmdBack"))->click();
            form.close();
        });
        QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });  // never hang
        status = QApplication::exec();
    }
    report << "checks " << probe.checks() << "\n";
    char mode[16] = {};
    report << "closed " << device.SendString("status midifile mode", mode, sizeof mode) << "\n";
    report << "verdict " << (verdict ? "shown" : "missing") << "\n";
    report << "exit " << status << "\n";
    return status;
}
