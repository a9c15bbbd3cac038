// Scripted chance for the window tests: a battle's every draw is known.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "game/random.h"

namespace marovane::testing {

// Gives the listed values in turn, starting over at the end.
class ListedRandom final : public RandomSource {
public:
    explicit ListedRandom(std::vector<float> values) : values_(std::move(values)) {}
    float Next() override { return values_[next_++ % values_.size()]; }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
};

}  // namespace marovane::testing
