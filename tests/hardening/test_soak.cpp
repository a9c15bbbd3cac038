// The soak: ten thousand battles played back through the window's own code,
// with fake time so that each takes a moment. Every verdict and final share
// is the rules library's for the same names and chance, and the heap in use
// stays flat from the first thousand battles to the last (the sanitizer
// build also checks that nothing leaks when the test ends).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MAROVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAROVANE_ASAN 1
#endif
#endif
#ifdef MAROVANE_ASAN
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "fakes.h"
#include "game/battle.h"
#include "game/profile.h"
#include "game/random.h"
#include "sound/recording_mci.h"
#include "qt/form1_window.h"

namespace marovane::testing {
namespace {

// Bytes of heap the program holds right now.
std::size_t HeapInUse()
{
#ifdef MAROVANE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(Soak, TenThousandBattlesThroughTheWindow)
{
    constexpr int kBattles = 10000;
    // By then every name below has been on the sheet, and every glyph and
    // text layout it needs is in Qt's caches.
    constexpr int kWarmUp = 3000;
    constexpr std::uint64_t kSeed = 777;
    // New names now and then, through the real dialog.
    const std::vector<QString> names = {QStringLiteral("ABCD"), QStringLiteral(u"はなこ"),
                                        QStringLiteral("Player"), QStringLiteral(u"〜ナナ～"),
                                        QStringLiteral(u"🎤歌姫"), QStringLiteral("A")};

    GameData data;
    data.InitData();
    GameRandom random(kSeed);
    GameRandom sameChance(kSeed);
    sound::RecordingMci mci;
    FakePacer pacer;
    GameWindow form(data, random, mci, pacer, QStringLiteral("1.00"));
    form.show();
    auto* start = form.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* back = form.findChild<QPushButton*>(QStringLiteral("cmdBack"));
    auto* box = form.findChild<QLabel*>(QStringLiteral("lblJikkyou"));
    QLabel* shiji[2] = {form.findChild<QLabel*>(QStringLiteral("lblShiji(0)")),
                        form.findChild<QLabel*>(QStringLiteral("lblShiji(1)"))};

    std::size_t heapAfterWarmUp = 0;
    int mismatches = 0;
    for (int battle = 0; battle < kBattles; ++battle) {
        if (battle % 500 == 0) {
            const int player = (battle / 500) % 2;
            AnswerNameDialog(form.findChild<QPushButton*>(QStringLiteral("cmdInputName(%1)").arg(player)),
                             names[(battle / 500) % names.size()]);
            if (battle == 0) {
                AnswerNameDialog(form.findChild<QPushButton*>(QStringLiteral("cmdInputName(1)")), names[1]);
            }
        }
        const BattleRecord expected = RunBattle(data, sameChance);
        pacer.waits.clear();
        mci.Clear();
        start->click();
        QApplication::processEvents();  // draw the result face

        // The verdict and the final shares the rules computed.
        std::u16string verdict;
        std::array<std::u16string, kPlayers> shares;
        for (const Step& step : expected.steps) {
            if (step.type == Step::Type::Jikkyou) verdict = step.text;
            if (step.type == Step::Type::Shiji) shares = step.shiji;
        }
        const bool same = box->text().toStdU16String() == verdict &&
                          shiji[0]->text().toStdU16String() == shares[0] &&
                          shiji[1]->text().toStdU16String() == shares[1] && back->isVisible();
        if (!same && ++mismatches <= 3) {
            ADD_FAILURE() << "battle " << battle << " ended differently from the rules";
        }
        back->click();
        QApplication::processEvents();  // draw the setup face

        if (battle + 1 == kWarmUp) {
            heapAfterWarmUp = HeapInUse();
        }
    }
    const std::size_t heapAtEnd = HeapInUse();
    EXPECT_EQ(mismatches, 0);
    // Qt's caches move by a few kilobytes either way; a leak of ten bytes a
    // battle would add up to more than this.
    const long growth = static_cast<long>(heapAtEnd) - static_cast<long>(heapAfterWarmUp);
    std::printf("heap in use after %d battles: %zu bytes; after %d: %zu bytes (%+ld)\n", kWarmUp,
                heapAfterWarmUp, kBattles, heapAtEnd, growth);
    EXPECT_LT(growth, 64 * 1024);
    form.hide();
}

}  // namespace
}  // namespace marovane::testing
