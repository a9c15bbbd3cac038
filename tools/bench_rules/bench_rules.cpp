// Speed of the rules: abilities from a long name, and whole battles.
#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace

BENCHMARK_MAIN();
