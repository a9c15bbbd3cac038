// The game's source of chance. Every random decision is Int(r * n) for a
// uniform r in [0, 1), and each decision takes one value from the source.
#pragma once

#include <cstdint>

namespace marovane {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform single-precision value r with 0 <= r < 1.
    virtual float Next() = 0;
};

// Int(r * n) for the next value r: a whole number in 0..n-1.
int Draw(RandomSource& random, int n);

// The game's own generator. The same seed gives the same sequence on every
// machine.
class GameRandom final : public RandomSource {
public:
    explicit GameRandom(std::uint64_t seed);
    float Next() override;

    // A seed taken from the system clock, for the program's one generator.
    static std::uint64_t ClockSeed();

private:
    std::uint64_t state_[4];
};

}  // namespace marovane
