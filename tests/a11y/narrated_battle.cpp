// The real main window playing one battle by itself, for listening to it
// with a screen reader: it types two names through the name buttons, starts
// the battle, waits for the verdict and goes back. Every announcement and
// every change of the commentary box is also written to standard output as
// one JSON line, with what the sheet showed at that moment, so a listener on
// the accessibility bus can check what it heard against what was shown.
//
//   narrated_battle [--pace N] [--names NAME1,NAME2]
//
// --pace N holds each step 1/N of its time (default 1: the game's own pace).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/profile.h"
#include "game/random.h"
#include "../support/listed_random.h"
#include "qt/form1_window.h"
#include "qt/look.h"
#include "qt/pacer.h"
#include "sound/mci.h"
#include "window/form1.h"

namespace {

using marovane::window::Ctl;
using marovane::window::ControlId;

// Plays no music: the listener needs none.
class SilentMci final : public marovane::sound::Mci {
public:
    std::uint32_t SendString(std::string_view, char* reply, std::uint32_t length) override
    {
        if (reply != nullptr && length > 0) {
            reply[0] = '\0';
        }
        return 0;
    }
};

// The game's own pause, shortened by a factor.
class PacedBy final : public marovane::qt::Pacer {
public:
    explicit PacedBy(int factor) : factor_(factor) {}
    void Wait(std::int32_t ms) override { real_.Wait(ms <= 0 ? ms : std::max(1, ms / factor_)); }
    void Cancel() override { real_.Cancel(); }

private:
    marovane::qt::EventLoopPacer real_;
    int factor_;
};

class NarratedWindow final : public marovane::qt::Form1Window {
public:
    NarratedWindow(marovane::GameData& data, marovane::RandomSource& random,
                   marovane::sound::Mci& mci, marovane::qt::Pacer& pacer, QStringList names)
        : Form1Window(pacer), names_(std::move(names)), flow_(data, random, mci, *this, u"1.00")
    {
        Attach(flow_);
        flow_.Form_Load();
    }

    // The name dialog answers with the next scripted name.
    std::u16string AskName(std::u16string_view, std::u16string_view, const std::u16string&) override
    {
        return names_.isEmpty() ? std::u16string() : marovane::qt::U16(names_.takeFirst());
    }
    void SetText(ControlId label, const std::u16string& text) override
    {
        Form1Window::SetText(label, text);
        if (label == ControlId{Ctl::lblJikkyou}) {
            Write(QStringLiteral("shown"), text);
        }
    }
    void Announce(const std::u16string& text) override
    {
        Write(QStringLiteral("said"), text);
        Form1Window::Announce(text);
    }

    QPushButton* Find(ControlId id) const
    {
        return findChild<QPushButton*>(QString::fromStdString(marovane::window::ControlName(id)));
    }

private:
    QString Shown(ControlId id) const
    {
        const auto* label = findChild<QLabel*>(QString::fromStdString(marovane::window::ControlName(id)));
        return label != nullptr ? label->text() : QString();
    }
    // One line: what happened, its text, and the sheet as it stands.
    void Write(const QString& kind, const std::u16string& text) const
    {
        QJsonObject line{{QStringLiteral("kind"), kind},
                         {QStringLiteral("text"), marovane::qt::Q(text)},
                         {QStringLiteral("box"), Shown({Ctl::lblJikkyou})}};
        QJsonArray names, rates, rows, captions;
        for (int p = 0; p < marovane::kPlayers; ++p) {
            names.append(Shown({Ctl::lblPlayerName, p}));
            rates.append(Shown({Ctl::lblShiji, p}));
            QJsonArray column;
            for (int k = 0; k < marovane::kKinds; ++k) {
                column.append(Shown({Ctl::lblStatus, k + marovane::kKinds * p}));
            }
            rows.append(column);
        }
        for (int k = 0; k <= marovane::kKinds + 1; ++k) {
            captions.append(Shown({Ctl::lblName, k}));
        }
        line[QStringLiteral("names")] = names;
        line[QStringLiteral("rates")] = rates;
        line[QStringLiteral("rows")] = rows;
        line[QStringLiteral("captions")] = captions;
        line[QStringLiteral("headings")] =
            QJsonArray{Shown({Ctl::lblPlayer, 0}), Shown({Ctl::lblPlayer, 1})};
        std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    QStringList names_;
    marovane::window::Form1 flow_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marovane"));
    int pace = 1;
    QStringList names = {QStringLiteral("はなこ"), QStringLiteral("ABCD")};
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--pace")) {
            pace = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QStringLiteral("--names")) {
            names = args[i + 1].split(QLatin1Char(','));
        }
    }

    marovane::GameData data;
    data.InitData();
    // The same chance on every run, so a run can be repeated.
    marovane::testing::ListedRandom random{{0.02f, 0.31f, 0.05f, 0.87f, 0.12f, 0.64f, 0.45f, 0.93f}};
    SilentMci mci;
    PacedBy pacer(pace);
    NarratedWindow window(data, random, mci, pacer, names);
    window.show();
    // A bare X server has no window manager to make the window active, and
    // a screen reader only follows the active window.
    window.activateWindow();

    // The player's part, step by step, once the reader has found the window.
    QTimer::singleShot(3000, &window, [&] {
        window.Find({Ctl::cmdInputName, 0})->click();
        QTimer::singleShot(1500, &window, [&] {
            window.Find({Ctl::cmdInputName, 1})->click();
            QTimer::singleShot(1500, &window, [&] {
                window.Find({Ctl::cmdStart})->click();  // returns after the verdict
                QTimer::singleShot(1000, &window, [&] {
                    window.Find({Ctl::cmdBack})->click();
                    QTimer::singleShot(3000, &app, &QApplication::quit);
                });
            });
        });
    });
    return QApplication::exec();
}
