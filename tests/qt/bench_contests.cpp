// Figures of the contests window (a benchmark run by tools/bench-contests,
// not a test): the strength of two names from the window's opening to the
// figures shown; a league of the 1,000 reference names, k = 1, from 開始 to
// the standings shown, on every core; and the longest the window's event
// loop was held meanwhile, from a timer that asks to run every millisecond.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "contest/contest.h"
#include "qt/contests_window.h"
#include "qt/look.h"

using namespace marovane;

namespace {

// Runs the event loop until `done` or a minute has passed.
bool RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::array<std::u16string, kPlayers> sheet{u"ABCD", u"はなこ"};
    window::SheetAccess access;
    access.names = [&sheet] { return sheet; };
    access.showBattle = [](const auto&, const auto&) { return true; };
    qt::ContestsWindow window(access);
    window.Open(false);
    auto* strength = window.findChild<QTableView*>(QStringLiteral("名前の強さ"));
    auto* odds = window.findChild<QTableView*>(QStringLiteral("対戦の見込み"));
    const auto shown = [&] {
        return strength->model()->rowCount() == 2 &&
               strength->model()->index(1, 1).data().toString() != QStringLiteral(u"計算中…") &&
               odds->model()->index(0, 1).data().toString() != QStringLiteral(u"計算中…");
    };
    RunUntil(shown);

    // Strength of two names: new names each time, from the window coming to
    // the front to both strengths and the odds shown.
    std::vector<double> strengthMs;
    const auto field = contest::Field();
    for (std::size_t i = 0; i < 7; ++i) {
        sheet = {std::u16string(field[2 * i]), std::u16string(field[2 * i + 1])};
        QElapsedTimer clock;
        clock.start();
        window.Flow().Form_Activate();
        if (!RunUntil(shown)) {
            std::fprintf(stderr, "strength never shown\n");
            return 1;
        }
        strengthMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(strengthMs.begin(), strengthMs.end());
    std::printf("strength of two names (and their odds), shown: median %.1f ms, best %.1f ms, worst %.1f ms\n",
                strengthMs[strengthMs.size() / 2], strengthMs.front(), strengthMs.back());

    // A league of the 1,000 reference names, k = 1.
    QString box;
    for (const std::u16string_view name : field) box += qt::Q(name) + QLatin1Char('\n');
    window.findChild<QPlainTextEdit*>(QStringLiteral("names"))->setPlainText(box);
    auto* standings = window.findChild<QTableView*>(QStringLiteral("順位表"));
    QElapsedTimer gapClock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;  // when the longest hold ended
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = gapClock.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestAt = now;
        }
        last = now;
    });
    QElapsedTimer clock;
    clock.start();
    gapClock.start();
    probe.start();
    window.findChild<QPushButton*>(QStringLiteral("start"))->click();
    if (!RunUntil([&] { return standings->model()->rowCount() == 1000; })) {
        std::fprintf(stderr, "league never finished\n");
        return 1;
    }
    const double leagueMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // The matches table comes in parts after the standings: the loop's holds
    // are watched until it has them all, and drawn.
    auto* matches = window.findChild<QTableView*>(QStringLiteral("対戦一覧"));
    const qint64 longestPlaying = longest;
    const qint64 longestPlayingAt = longestAt;
    longest = 0;
    if (!RunUntil([&] { return matches->model()->rowCount() == 999000; })) {
        std::fprintf(stderr, "matches never all shown\n");
        return 1;
    }
    const double matchesMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    probe.stop();
    std::printf("league of 1,000 names, k = 1 (999,000 battles), start to standings: %.0f ms on %u threads\n", leagueMs,
                std::max(1u, std::thread::hardware_concurrency()));
    std::printf("all 999,000 matches in the table: %.0f ms after 開始\n", matchesMs);
    std::printf("longest the event loop was held meanwhile: %.1f ms (ending %.0f ms after 開始)\n",
                static_cast<double>(std::max(longest, longestPlaying)) / 1e6,
                static_cast<double>(longest > longestPlaying ? longestAt : longestPlayingAt) / 1e6);
    std::printf("  of which from the standings shown to the whole matches table drawn: %.1f ms\n",
                static_cast<double>(longest) / 1e6);
    std::printf("league_ms %.0f\n", leagueMs);
    if (qEnvironmentVariableIsSet("MAROVANE_BENCH_PARTS")) {
        QElapsedTimer part;
        part.start();
        window.ShowRows(window::ContestTable::Matches, 999000);
        std::printf("matches shown again: %.1f ms\n", static_cast<double>(part.nsecsElapsed()) / 1e6);
        part.restart();
        window.ShowRows(window::ContestTable::Standings, 1000);
        std::printf("standings shown again: %.1f ms\n", static_cast<double>(part.nsecsElapsed()) / 1e6);
        part.restart();
        QCoreApplication::processEvents();
        std::printf("drawn: %.1f ms\n", static_cast<double>(part.nsecsElapsed()) / 1e6);
    }
    return 0;
}
