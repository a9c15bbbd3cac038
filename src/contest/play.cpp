// One battle without its texts, for runs of many battles.
#include "contest/contest.h"

#include "game/battle.h"

namespace marovane::contest {
namespace {

// A stage that shows nothing and keeps nothing: the script builds no text for it.
class NoStage final : public Stage {
public:
    void SetJikkyou(const std::u16string&, std::int32_t) override {}
    void Wait(std::int32_t) override {}
    void SetShiji(const std::array<std::u16string, kPlayers>&) override {}
    void ShowBack() override {}
    bool ShowsText() const override { return false; }
};

}  // namespace

Outcome PlayBattle(const Performer& p1, const Performer& p2, const GameRandom::State& chance) {
    GameData data;
    data.PlayerName = {p1.name, p2.name};
    data.Status = {p1.status, p2.status};
    auto random = GameRandom::Restore(chance);
    if (!random) return {};
    NoStage stage;
    BattleScript script(data, *random, stage);
    script.Start();
    script.Battle();
    Outcome outcome;
    outcome.winner = script.Winner();
    outcome.votes = script.State().Shiji;
    outcome.skillFired = script.State().SkillFired;
    return outcome;
}

}  // namespace marovane::contest
