// 王座戦: a league of the ranking's top hundred names (k = 10, the league's
// own seed), run again when the top hundred changes, at most once a minute.
// Its result lives in the store, so any server process serves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/store.h"

namespace marovane::server {

inline constexpr std::size_t kThroneNames = 100;
inline constexpr int kThroneK = 10;
// Bytes of one match in Throne::matches: p1, p2 (16 bits each), winner
// (8 bits: 0 a draw, 1 Player1, 2 Player2), both votes (16 bits each), all
// little-endian.
inline constexpr std::size_t kMatchBytes = 9;

// The names a 王座戦 is run for, one a line, from the top of the ranking.
std::string ThroneTop(Store& store);

// Runs the league of `names` (UTF-8, 2..100 different names, in rank order).
// Throne::standings holds {"rules","seed","k","link","names","standings"}
// with standings in the shape of marovane-sim league --json.
Throne RunThrone(const std::vector<std::string>& names, const std::string& ran);

// The answer to GET /api/v1/throne: the standings with matches from..
// from+count-1 (1-based) of those `throne` holds, each with its battle link.
nlohmann::json ThronePage(const Throne& throne, std::int64_t from, int count);

// Runs the 王座戦 again when its top has changed and no other process is
// running it, at most once a minute. True when it ran.
bool RefreshThrone(Store& store, const std::string& now);

}  // namespace marovane::server
