// Speed of the rules: abilities from a long name, and whole battles.
#include <benchmark/benchmark.h>

#include <string>

#include "contest/contest.h"
#include "game/battle.h"

namespace {

using namespace marovane;

void BM_MakeStatus40(benchmark::State& state) {
    const std::u16string name = u"ABCDEFGHIJあいうえおかきくけこ漢字仮名交じり文の名前１２３４５abcd";
    if (name.size() != 40) state.SkipWithError("the name must be 40 code units");
    for (auto _ : state) benchmark::DoNotOptimize(MakeStatus(name));
}
BENCHMARK(BM_MakeStatus40);

GameData Players() {
    GameData data;
    data.InitData();
    data.PlayerName = {u"ABCD", u"はなこ"};
    data.MakeStatus(0, data.PlayerName[0]);
    data.MakeStatus(1, data.PlayerName[1]);
    return data;
}

// What the window plays back: every step recorded, every text built.
void BM_RunBattle(benchmark::State& state) {
    const GameData data = Players();
    GameRandom random(1);
    for (auto _ : state) benchmark::DoNotOptimize(RunBattle(data, random));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunBattle);

// The script alone: every text built, nothing kept.
class Discard final : public Stage {
public:
    void SetJikkyou(const std::u16string& text, std::int32_t) override { benchmark::DoNotOptimize(text.data()); }
    void Wait(std::int32_t) override {}
    void SetShiji(const std::array<std::u16string, kPlayers>& texts) override {
        benchmark::DoNotOptimize(texts[0].data());
    }
    void ShowBack() override {}
};

void BM_BattleScript(benchmark::State& state) {
    const GameData data = Players();
    GameRandom random(1);
    Discard stage;
    for (auto _ : state) {
        BattleScript script(data, random, stage);
        script.Start();
        script.Battle();
        benchmark::DoNotOptimize(script.Winner());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BattleScript);

// A battle as contests play it: no text built, the outcome only.
void BM_PlayBattle(benchmark::State& state) {
    const contest::Performer a = contest::MakePerformer(u"ABCD");
    const contest::Performer b = contest::MakePerformer(u"はなこ");
    std::uint64_t index = 0;
    for (auto _ : state) benchmark::DoNotOptimize(contest::PlayBattle(a, b, contest::BattleChance(1, index++)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayBattle);

// The strength of one name: 10,000 battles against the field.
void BM_Strength10000(benchmark::State& state) {
    for (auto _ : state) {
        contest::StrengthRun run(u"はなこ", 10000, 1);
        run.Step(10000);
        benchmark::DoNotOptimize(run.Score());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Strength10000)->Unit(benchmark::kMillisecond);

// A league of the field's first `range(0)` names, k = 1, with its standings.
void BM_League(benchmark::State& state) {
    const auto field = contest::Field();
    std::vector<std::u16string> names(field.begin(), field.begin() + state.range(0));
    std::uint64_t battles = 0;
    for (auto _ : state) {
        contest::LeagueRun run(names, 1, 1);
        while (!run.Step(10000)) {
        }
        benchmark::DoNotOptimize(run.Standings());
        battles += run.Total();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(battles));
}
BENCHMARK(BM_League)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_League)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The names box's check of a 10 MB paste (5 million UTF-16 units): the
// field's names over and over, so most lines repeat a name or pass the cap.
void BM_CheckLeagueNames10MB(benchmark::State& state) {
    std::u16string text;
    for (std::size_t k = 0; text.size() < 5'000'000; ++k) {
        text += contest::Field()[k % contest::Field().size()];
        text += k % 3 == 0 ? u"\r\n" : u"\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(contest::CheckLeagueNames(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_CheckLeagueNames10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
