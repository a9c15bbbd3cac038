// The commands of marovane-sim: status, battle and odds.
#include "sim/sim.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "game/battle.h"
#include "sim/utf.h"

namespace marovane::sim {
namespace {

constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "usage: marovane-sim status [NAME...]\n"
    "       marovane-sim battle NAME0 NAME1 (--draws FILE | --seed N)\n"
    "       marovane-sim odds NAME0 NAME1 [-n N] [--seed S]\n"
    "\n"
    "status  prints each name's Vocal, Dance, Charm, Stability and Skill,\n"
    "        tab-separated; with no NAME, reads names one per line from stdin.\n"
    "battle  runs one whole battle and prints its steps as JSON Lines; --draws\n"
    "        takes the random values from FILE (one per line, each in [0, 1)),\n"
    "        --seed runs the game's own generator from seed N.\n"
    "odds    runs N battles (default 100000) and prints NAME0's win, loss and\n"
    "        draw percentages and the battles per second.\n"
    "Names are UTF-8, used exactly as given; put -- before a name that begins\n"
    "with '-'.\n";

// Thrown when the draws of a --draws file run out in the middle of a battle.
struct OutOfDraws {};

// Hands out the values of a --draws file in order.
class FileRandom final : public RandomSource {
public:
    explicit FileRandom(std::vector<float> values) : values_(std::move(values)) {}
    float Next() override {
        if (next_ == values_.size()) throw OutOfDraws{};
        return values_[next_++];
    }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
};

std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits `text` into lines at LF; a final LF does not start another line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A name from the command line or a line of input; `where` names it in errors.
std::optional<std::u16string> Name(std::string_view utf8, const std::string& where, std::ostream& err) {
    if (utf8.empty()) {
        err << "marovane-sim: " << where << ": empty name\n";
        return std::nullopt;
    }
    auto name = Utf8ToUtf16(utf8);
    if (!name) err << "marovane-sim: " << where << ": not valid UTF-8\n";
    return name;
}

void PrintStatus(std::ostream& out, std::string_view utf8, const std::u16string& name) {
    const Status s = MakeStatus(name);
    out << utf8 << '\t' << s.Vocal << '\t' << s.Dance << '\t' << s.Charm << '\t' << s.Stability << '\t' << s.Skill
        << '\n';
}

int StatusCommand(const std::vector<std::string>& names, std::istream& in, std::ostream& out, std::ostream& err) {
    int status = 0;
    if (!names.empty()) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            const auto name = Name(names[k], "argument " + std::to_string(k + 1), err);
            if (name) {
                PrintStatus(out, names[k], *name);
            } else {
                status = kUsageError;
            }
        }
        return status;
    }
    // One name per line; only LF ends a line, so a CR stays part of the name.
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto name = Name(line, "line " + std::to_string(number), err);
        if (name) {
            PrintStatus(out, line, *name);
        } else {
            status = kUsageError;
        }
    }
    return status;
}

// Both names, and the options in `options` with their values.
struct Command {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> options;
};

std::optional<Command> ParseCommand(const std::vector<std::string>& args, const std::vector<std::string>& known,
                                    std::ostream& err) {
    Command command;
    bool onlyNames = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (!onlyNames && arg == "--") {
            onlyNames = true;
        } else if (!onlyNames && arg.size() > 1 && arg[0] == '-') {
            bool found = false;
            for (const auto& option : known) found = found || option == arg;
            if (!found) {
                err << "marovane-sim: unknown option " << arg << "\n" << kUsage;
                return std::nullopt;
            }
            if (k + 1 == args.size()) {
                err << "marovane-sim: " << arg << " needs a value\n";
                return std::nullopt;
            }
            for (const auto& [name, value] : command.options) {
                if (name == arg) {
                    err << "marovane-sim: " << arg << " given twice\n";
                    return std::nullopt;
                }
            }
            command.options.emplace_back(arg, args[++k]);
        } else {
            command.names.push_back(arg);
        }
    }
    if (command.names.size() != 2) {
        err << "marovane-sim: " << args[0] << " needs exactly two names\n" << kUsage;
        return std::nullopt;
    }
    return command;
}

const std::string* Option(const Command& command, std::string_view name) {
    for (const auto& [key, value] : command.options) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::optional<GameData> Players(const Command& command, std::ostream& err) {
    GameData data;
    data.InitData();
    for (int i = 0; i < kPlayers; ++i) {
        const auto name = Name(command.names[static_cast<std::size_t>(i)], "NAME" + std::to_string(i), err);
        if (!name) return std::nullopt;
        data.MakeStatus(i, *name);
        data.PlayerName[static_cast<std::size_t>(i)] = *name;
    }
    return data;
}

std::optional<std::uint64_t> Seed(const std::string& text, std::ostream& err) {
    auto seed = ParseUnsigned(text);
    if (!seed) err << "marovane-sim: --seed wants a whole number 0.." << UINT64_MAX << ", not \"" << text << "\"\n";
    return seed;
}

// The values of a --draws file, each a decimal number in [0, 1).
std::optional<std::vector<float>> ReadDraws(const std::string& path, std::ostream& err) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "marovane-sim: cannot read draws file " << path << "\n";
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    std::vector<float> values;
    int number = 0;
    for (std::string_view line : SplitLines(text)) {
        ++number;
        const std::string_view token = Trim(line);
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        // Checked after rounding to single precision: 0.99999999 would be 1.
        if (token.empty() || ec != std::errc() || end != token.data() + token.size() || !(value >= 0.0f) ||
            !(value < 1.0f)) {
            err << "marovane-sim: " << path << " line " << number << ": \"" << token
                << "\" is not a number in [0, 1)\n";
            return std::nullopt;
        }
        values.push_back(value);
    }
    return values;
}

void PrintStep(std::string& line, const Step& step) {
    switch (step.type) {
        case Step::Type::Shiji:
            line += "{\"shiji\":[";
            AppendJsonString(line, step.shiji[0]);
            line += ',';
            AppendJsonString(line, step.shiji[1]);
            line += "]}";
            break;
        case Step::Type::Jikkyou:
            line += "{\"jikkyou\":";
            AppendJsonString(line, step.text);
            line += ",\"ms\":" + std::to_string(step.ms) + "}";
            break;
        case Step::Type::Wait:
            line += "{\"wait\":" + std::to_string(step.ms) + "}";
            break;
        case Step::Type::Back:
            line += "{\"back\":true}";
            break;
    }
    line += '\n';
}

int BattleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto command = ParseCommand(args, {"--draws", "--seed"}, err);
    if (!command) return kUsageError;
    const std::string* drawsPath = Option(*command, "--draws");
    const std::string* seedText = Option(*command, "--seed");
    if ((drawsPath == nullptr) == (seedText == nullptr)) {
        err << "marovane-sim: battle needs either --draws FILE or --seed N\n" << kUsage;
        return kUsageError;
    }
    const auto data = Players(*command, err);
    if (!data) return kUsageError;

    BattleRecord record;
    if (drawsPath != nullptr) {
        auto draws = ReadDraws(*drawsPath, err);
        if (!draws) return kUsageError;
        const std::size_t count = draws->size();
        FileRandom random(std::move(*draws));
        try {
            record = RunBattle(*data, random);
        } catch (const OutOfDraws&) {
            err << "marovane-sim: " << *drawsPath << ": the battle needs more than its " << count << " draws\n";
            return kUsageError;
        }
    } else {
        const auto seed = Seed(*seedText, err);
        if (!seed) return kUsageError;
        GameRandom random(*seed);
        record = RunBattle(*data, random);
    }

    std::string text;
    for (const Step& step : record.steps) PrintStep(text, step);
    const BattleState& s = record.state;
    text += "{\"result\":{\"shiji\":[" + std::to_string(s.Shiji[0]) + "," + std::to_string(s.Shiji[1]) +
            "],\"total\":" + std::to_string(s.ShijiTotal) + ",\"favor\":[" + std::to_string(s.Favor[0]) + "," +
            std::to_string(s.Favor[1]) + "],\"winner\":" + (record.winner < 0 ? "null" : std::to_string(record.winner)) +
            "}}\n";
    out << text;
    return 0;
}

int OddsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto command = ParseCommand(args, {"-n", "--seed"}, err);
    if (!command) return kUsageError;
    std::uint64_t battles = 100000;
    if (const std::string* n = Option(*command, "-n")) {
        const auto parsed = ParseUnsigned(*n);
        if (!parsed || *parsed == 0) {
            err << "marovane-sim: -n wants a whole number of battles above 0, not \"" << *n << "\"\n";
            return kUsageError;
        }
        battles = *parsed;
    }
    std::uint64_t seed = 0;
    if (const std::string* text = Option(*command, "--seed")) {
        const auto parsed = Seed(*text, err);
        if (!parsed) return kUsageError;
        seed = *parsed;
    } else {
        seed = GameRandom::ClockSeed();
    }
    const auto data = Players(*command, err);
    if (!data) return kUsageError;

    GameRandom random(seed);
    std::uint64_t results[3] = {0, 0, 0};  // win, loss, draw for NAME0
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t k = 0; k < battles; ++k) {
        const int winner = RunBattle(*data, random).winner;
        ++results[winner == 0 ? 0 : winner == 1 ? 1 : 2];
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const auto percent = [&](std::uint64_t count) { return 100.0 * static_cast<double>(count) / static_cast<double>(battles); };
    out << command->names[0] << " vs " << command->names[1] << ": " << battles << " battles, seed " << seed << "\n"
        << std::fixed << std::setprecision(2)  //
        << "win\t" << percent(results[0]) << "%\n"
        << "loss\t" << percent(results[1]) << "%\n"
        << "draw\t" << percent(results[2]) << "%\n"
        << std::setprecision(0) << "speed\t" << static_cast<double>(battles) / elapsed.count() << " battles/s\n";
    return 0;
}

}  // namespace

int RunSim(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return kUsageError;
    }
    const std::string& command = args[0];
    if (command == "status") return StatusCommand({args.begin() + 1, args.end()}, in, out, err);
    if (command == "battle") return BattleCommand(args, out, err);
    if (command == "odds") return OddsCommand(args, out, err);
    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsage;
        return 0;
    }
    err << "marovane-sim: unknown command \"" << command << "\"\n" << kUsage;
    return kUsageError;
}

}  // namespace marovane::sim
