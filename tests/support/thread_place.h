// A thread's place with the scheduler, as the system reports it, for the
// tests of the contest threads: they run below the window's thread.
#pragma once

#include <string>

#if defined(__linux__)
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace marovane::testing {

#if defined(__linux__)
// The fields of a /proc stat file after the command's name: [0] is the
// state (field 3), so field n is at [n - 3].
inline std::vector<std::string> StatFields(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

inline std::string Place(const std::vector<std::string>& stat)
{
    if (stat.size() < 39) return "unread";
    const std::string& policy = stat[41 - 3];
    const char* name = policy == "0" ? "SCHED_OTHER" : policy == "3" ? "SCHED_BATCH" : policy == "5" ? "SCHED_IDLE" : "other";
    return "nice " + stat[19 - 3] + ", " + name;
}
#endif

// The calling thread's place: on Linux its nice and policy, read from /proc;
// on Windows its priority.
inline std::string ThisThreadPlace()
{
#if defined(__linux__)
    return Place(StatFields("/proc/self/task/" + std::to_string(gettid()) + "/stat"));
#elif defined(_WIN32)
    return "priority " + std::to_string(GetThreadPriority(GetCurrentThread()));
#else
    return "";
#endif
}

// Where a thread of contest work belongs: on Linux ten nice steps below the
// main thread (at most 19) and SCHED_BATCH; on Windows below normal.
inline std::string WorkerPlace()
{
#if defined(__linux__)
    const std::vector<std::string> process = StatFields("/proc/self/stat");
    if (process.size() < 39) return "unread";
    const int nice = std::stoi(process[19 - 3]);
    return "nice " + std::to_string(nice + 10 < 19 ? nice + 10 : 19) + ", SCHED_BATCH";
#elif defined(_WIN32)
    return "priority " + std::to_string(THREAD_PRIORITY_BELOW_NORMAL);
#else
    return "";
#endif
}

}  // namespace marovane::testing
