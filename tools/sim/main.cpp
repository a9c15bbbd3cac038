// marovane-sim: runs the game's rules headless. See sim.h.
#include <iostream>
#include <string>
#include <vector>

#include "sim/sim.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = marovane::sim::RunSim(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : 1;
}
