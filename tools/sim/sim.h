// marovane-sim: the game's rules without a window, for checking, balance and
// speed. Everything it prints is what the rules library computes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace marovane::sim {

// Runs one command line (`args` without the program name) and returns the
// exit status: 0 done, 2 for bad usage or input (after a message on `err`).
int RunSim(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace marovane::sim
