// The commands of marovane-sim: status, battle and odds.
#include "sim/sim.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iomanip>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "contest/contest.h"
#include "game/battle.h"
#include "game/link.h"
#include "game/utf.h"

namespace marovane::sim {
namespace {

// Exit status for every rejected argument, unreadable file or invalid input; success is 0, and
// main turns a failed write to stdout into 1.
constexpr int kUsageError = 2;

// Printed on stderr after an unknown command, an unknown option or a wrong name count, and on
// stdout for help.
constexpr std::string_view kUsage =
    "usage: marovane-sim status [NAME...]\n"
    "       marovane-sim battle NAME0 NAME1 (--draws FILE | --seed N | --state HEX)\n"
    "       marovane-sim battle --link LINK\n"
    "       marovane-sim odds NAME0 NAME1 [-n N] [--seed S] [--json]\n"
    "       marovane-sim strength NAME... [-n N] [--seed S] [--json]\n"
    "       marovane-sim league [NAME...] [--file FILE] [-k K] [--seed S] [--json]\n"
    "       marovane-sim digest [-n N] [--seed S]\n"
    "\n"
    "status  prints each name's Vocal, Dance, Charm, Stability and Skill,\n"
    "        tab-separated; with no NAME, reads names one per line from stdin.\n"
    "battle  runs one whole battle and prints its steps as JSON Lines; --draws\n"
    "        takes the random values from FILE (one per line, each in [0, 1)),\n"
    "        --seed runs the game's own generator from seed N, --state from its\n"
    "        whole state (64 hex digits); --link replays the battle of a shared\n"
    "        link (the page's address, or the part after its '#').\n"
    "odds    runs N battles (default 100000; seed from the clock unless given),\n"
    "        half with NAME0 as Player1 and half as Player2 (an odd N gives\n"
    "        Player1 one more), and prints NAME0's win, loss and draw\n"
    "        percentages, then each with its 95% Wilson interval for both slots\n"
    "        and for each slot, and the battles per second.\n"
    "strength  plays each NAME N battles (default 10000) against the field of\n"
    "        reference names, each met equally often in each slot, and prints\n"
    "        its strength, (wins + draws/2) / battles x 10000, with its 95%\n"
    "        interval, and how often its skill fired. Seed 1 unless given, so\n"
    "        a figure is the same every time and everywhere.\n"
    "league  a round robin of 2 to 1000 names (the NAMEs, then the lines of\n"
    "        FILE, UTF-8, empty lines skipped), each pair playing K battles\n"
    "        (default 1) in each slot, seed 1 unless given; prints the\n"
    "        standings (points: win 2, draw 1; then share of votes; then the\n"
    "        order given), the league's link, and every match with its link.\n"
    "--json  prints one JSON document instead (odds, strength and league).\n"
    "digest  runs N battles (default 1000) of names made up from seed S\n"
    "        (default 1) and prints a hash of each battle's steps, then one of\n"
    "        them all: the same lines on every machine and build.\n"
    "Names are UTF-8, used exactly as given; put -- before a name that begins\n"
    "with '-'.\n";

// Thrown when the draws of a --draws file run out in the middle of a battle.
struct OutOfDraws {};

// Hands out the values of a --draws file in order.
class FileRandom final : public RandomSource {
public:
    // Takes the values by move; they are handed out front to back and never reused.
    explicit FileRandom(std::vector<float> values) : values_(std::move(values)) {}
    // Throws rather than returning a value once every draw has been used, so RunBattle stops
    // part-way and BattleCommand can report how many draws the file held.
    float Next() override {
        if (next_ == values_.size()) throw OutOfDraws{};
        return values_[next_++];
    }

private:
    // The draws in file order.
    std::vector<float> values_;
    // Index of the next value to hand out; equal to values_.size() once all are used.
    std::size_t next_ = 0;
};

// Accepts only text that is entirely decimal digits: from_chars takes no sign, space or prefix, so
// "+5", " 5" and "12x" give nothing. A value above UINT64_MAX, such as "18446744073709551616",
// gives result_out_of_range and so nothing.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal number ("0.25", "5e-1", "-1") rounded to single precision;
// nothing for any other text (hexadecimal, "nan", "inf", a leading '+').
// The C library reads it, since not every standard library parses floats
// with from_chars.
std::optional<float> ParseDecimal(std::string_view text) {
    // strtof by itself would also take leading spaces, "nan", "inf" and hexadecimal such as
    // "0x1p-2"; this character filter leaves only plain decimals, and the first-character test
    // turns away a leading '+'.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos || text[0] == '+') {
        return std::nullopt;
    }
    // strtof needs a NUL-terminated string, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // A value too large for float, such as "1e99", comes back as infinity, which the [0, 1) test
    // in ReadDraws turns away.
    const float value = std::strtof(copy.c_str(), &end);
    // Text that strtof reads only in part, or not at all ("1.2.3", "e", "--1"), leaves end short
    // of the last character and is refused.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

// Strips spaces, tabs and CRs from both ends, so lines of a CRLF file or padded lines still parse;
// any other whitespace stays and makes ParseDecimal fail.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits `text` into lines at LF; a final LF does not start another line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // Example: "a\n\nb\n" gives "a", "" and "b"; empty lines are kept, so callers see them and can
    // count them. Empty text gives no lines.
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
    // Checked before conversion so an empty argument or line gets its own message; both failures
    // write to err and return nothing.
    if (utf8.empty()) {
        err << "marovane-sim: " << where << ": empty name\n";
        return std::nullopt;
    }
    // Utf8ToUtf16 returns nothing for bytes that are not valid UTF-8, which this passes on after
    // the message.
    auto name = Utf8ToUtf16(utf8);
    if (!name) err << "marovane-sim: " << where << ": not valid UTF-8\n";
    return name;
}

// The first column is the name exactly as the bytes were given, not re-encoded from the UTF-16
// form the abilities were made from.
void PrintStatus(std::ostream& out, std::string_view utf8, const std::u16string& name) {
    const Status s = MakeStatus(name);
    out << utf8 << '\t' << s.Vocal << '\t' << s.Dance << '\t' << s.Charm << '\t' << s.Stability << '\t' << s.Skill
        << '\n';
}

// `names` holds only the arguments after "status"; RunSim has already dropped the command word.
int StatusCommand(const std::vector<std::string>& names, std::istream& in, std::ostream& out, std::ostream& err) {
    // Stays 0 unless some name is rejected; a bad name does not stop the rest from being printed,
    // it only makes the exit status 2 at the end.
    int status = 0;
    if (!names.empty()) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            // Arguments are counted from 1, so the second name is reported as "argument 2".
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
    // Lines are counted from 1, rejected ones included; getline drops the LF, reads a last line
    // that has none, and a blank line is reported as an empty name.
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
    // The arguments that are not options, in the order given.
    std::vector<std::string> names;
    // Each option with its value, in the order given; ParseCommand allows each option at most
    // once.
    std::vector<std::pair<std::string, std::string>> options;
    // Set only when the command accepts --json and it was given.
    bool json = false;
};

// Any number of names, for ParseCommand.
constexpr std::size_t kAnyNames = static_cast<std::size_t>(-1);

// args[0] is the command word and is skipped. Every option in `known` takes the next argument as
// its value, even one beginning with '-', so "--seed --json" gives --seed the value "--json". A
// lone "-" is a name, since options need at least two characters. `wantNames` is the exact name
// count, or kAnyNames for no check.
std::optional<Command> ParseCommand(const std::vector<std::string>& args, const std::vector<std::string>& known,
                                    std::ostream& err, std::size_t wantNames = 2, bool takesJson = false) {
    Command command;
    bool onlyNames = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // After the first "--" every argument, a later "--" or "--json" included, is a name.
        if (!onlyNames && arg == "--") {
            onlyNames = true;
        } else if (!onlyNames && takesJson && arg == "--json") {
            if (command.json) {
                err << "marovane-sim: --json given twice\n";
                return std::nullopt;
            }
            command.json = true;
        } else if (!onlyNames && arg.size() > 1 && arg[0] == '-') {
            bool found = false;
            // A linear scan; each command passes at most four options.
            for (const auto& option : known) found = found || option == arg;
            if (!found) {
                err << "marovane-sim: unknown option " << arg << "\n" << kUsage;
                return std::nullopt;
            }
            // An option as the last argument has nothing to take as its value.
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
            // The pre-increment consumes the value, so it is seen neither as a name nor as an
            // option.
            command.options.emplace_back(arg, args[++k]);
        } else {
            command.names.push_back(arg);
        }
    }
    // Callers pass 0, 2 or kAnyNames, so the message covers the two exact counts; the --link hint
    // is added only for battle when two names were wanted.
    if (wantNames != kAnyNames && command.names.size() != wantNames) {
        err << "marovane-sim: " << args[0] << (wantNames == 0 ? " takes no names" : " needs exactly two names")
            << (wantNames == 0 || args[0] != "battle" ? "" : " (or --link LINK alone)") << "\n" << kUsage;
        return std::nullopt;
    }
    return command;
}

// Returns a pointer into command.options, valid as long as `command`; nullptr when the option was
// not given. ParseCommand refuses repeats, so the first match is the only one.
const std::string* Option(const Command& command, std::string_view name) {
    for (const auto& [key, value] : command.options) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Indexes command.names by player, so it relies on ParseCommand having checked the name count;
// each name is rejected with its label before any status is made. InitData runs before MakeStatus
// here, as everywhere a GameData is built in this file.
std::optional<GameData> Players(const Command& command, std::ostream& err) {
    GameData data;
    data.InitData();
    for (int i = 0; i < kPlayers; ++i) {
        // Labels count from 0 (NAME0, NAME1), as in the usage text, unlike strength and league,
        // which count from 1.
        const auto name = Name(command.names[static_cast<std::size_t>(i)], "NAME" + std::to_string(i), err);
        if (!name) return std::nullopt;
        data.MakeStatus(i, *name);
        data.PlayerName[static_cast<std::size_t>(i)] = *name;
    }
    return data;
}

// Any number ParseUnsigned accepts is a seed, 0 included; the message shows UINT64_MAX as the top
// of the range.
std::optional<std::uint64_t> Seed(const std::string& text, std::ostream& err) {
    auto seed = ParseUnsigned(text);
    if (!seed) err << "marovane-sim: --seed wants a whole number 0.." << UINT64_MAX << ", not \"" << text << "\"\n";
    return seed;
}

// The values of a --draws file, each a decimal number in [0, 1).
std::optional<std::vector<float>> ReadDraws(const std::string& path, std::ostream& err) {
    // Binary mode passes CRs through unchanged, for Trim to remove, rather than leaving line
    // endings to the platform.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "marovane-sim: cannot read draws file " << path << "\n";
        return std::nullopt;
    }
    std::ostringstream content;
    // The whole file is read at once; `text` must outlive the loop, since SplitLines returns views
    // into it.
    content << file.rdbuf();
    const std::string text = content.str();
    std::vector<float> values;
    // Every line is counted from 1, blank ones included, so errors name the line an editor shows.
    int number = 0;
    for (std::string_view line : SplitLines(text)) {
        ++number;
        const std::string_view token = Trim(line);
        const std::optional<float> value = ParseDecimal(token);
        // Checked after rounding to single precision: 0.99999999 would be 1.
        if (!value || !(*value >= 0.0f) || !(*value < 1.0f)) {
            err << "marovane-sim: " << path << " line " << number << ": \"" << token
                << "\" is not a number in [0, 1)\n";
            return std::nullopt;
        }
        values.push_back(*value);
    }
    // An empty file gives no values at all, so the first Next of the battle throws OutOfDraws.
    return values;
}

// Appends one JSON object and an LF per step; every string goes through AppendJsonString for
// escaping, and a Back step carries no data.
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

// A battle's steps as JSON Lines, then how it ended.
std::string BattleText(const BattleRecord& record) {
    // Built as a single string so that DigestCommand hashes exactly the text that battle prints.
    std::string text;
    for (const Step& step : record.steps) PrintStep(text, step);
    const BattleState& s = record.state;
    // The last line gives Shiji for each player, ShijiTotal, Favor for each player, and the
    // winner's index, or null when record.winner is negative.
    text += "{\"result\":{\"shiji\":[" + std::to_string(s.Shiji[0]) + "," + std::to_string(s.Shiji[1]) +
            "],\"total\":" + std::to_string(s.ShijiTotal) + ",\"favor\":[" + std::to_string(s.Favor[0]) + "," +
            std::to_string(s.Favor[1]) + "],\"winner\":" + (record.winner < 0 ? "null" : std::to_string(record.winner)) +
            "}}\n";
    return text;
}

// Always 0, so BattleCommand can return it directly as the exit status.
int PrintBattle(std::ostream& out, const BattleRecord& record) {
    out << BattleText(record);
    return 0;
}

// What a link's fault reads as in the tool's messages.
const char* Describe(LinkProblem problem) {
    // Turns each LinkProblem into the wording of the --link message; the return after the switch
    // covers a value that matches no case.
    switch (problem) {
        case LinkProblem::None: return "no fault";
        case LinkProblem::BadField: return "a field the game does not know";
        case LinkProblem::RepeatedField: return "a field given twice";
        case LinkProblem::BadEncoding: return "a name that is not percent-encoded UTF-8";
        case LinkProblem::NameTooLong: return "a name longer than a link may carry";
        case LinkProblem::UnknownVersion: return "rules of another version";
        case LinkProblem::BadState: return "a state that is not 64 hex digits, or all zero";
        case LinkProblem::MissingName: return "a battle without both names";
    }
    return "an unknown fault";
}

// The battle of a shared link: its names, and its chance at the start.
std::optional<std::pair<GameData, GameRandom>> LinkBattle(const std::string& text, std::ostream& err) {
    // Any problem ReadLink reports ends the command with its description and nothing on stdout.
    const Link link = ReadLink(text);
    if (link.problem != LinkProblem::None) {
        err << "marovane-sim: --link: " << Describe(link.problem) << "\n";
        return std::nullopt;
    }
    // A link can carry names without a battle state, which leaves nothing to replay.
    if (!link.state) {
        err << "marovane-sim: --link: the link names performers but holds no battle\n";
        return std::nullopt;
    }
    GameData data;
    data.InitData();
    // Names and abilities come from the link itself; the command line holds no names on this path.
    for (int i = 0; i < kPlayers; ++i) {
        data.MakeStatus(i, link.names[static_cast<std::size_t>(i)]);
        data.PlayerName[static_cast<std::size_t>(i)] = link.names[static_cast<std::size_t>(i)];
    }
    // Returns the players together with a generator restored to the battle's starting state;
    // BattleCommand runs them.
    return std::pair{std::move(data), *GameRandom::Restore(*link.state)};
}

int BattleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The raw arguments are scanned before parsing, because whether names are wanted at all (0 or
    // 2) depends on --link.
    const bool byLink = std::find(args.begin(), args.end(), "--link") != args.end();
    const auto command = ParseCommand(args, {"--draws", "--seed", "--state", "--link"}, err, byLink ? 0 : 2);
    if (!command) return kUsageError;
    const std::string* drawsPath = Option(*command, "--draws");
    const std::string* seedText = Option(*command, "--seed");
    const std::string* stateText = Option(*command, "--state");
    const std::string* linkText = Option(*command, "--link");
    // Each comparison adds 0 or 1, so the sum counts the sources given; none, or two such as
    // "--seed 1 --state X", is a usage error.
    if ((drawsPath != nullptr) + (seedText != nullptr) + (stateText != nullptr) + (linkText != nullptr) != 1) {
        err << "marovane-sim: battle needs one of --draws FILE, --seed N, --state HEX or --link LINK\n" << kUsage;
        return kUsageError;
    }

    BattleRecord record;
    // The link path returns here; it uses no names from the command line.
    if (linkText != nullptr) {
        auto battle = LinkBattle(*linkText, err);
        if (!battle) return kUsageError;
        record = RunBattle(battle->first, battle->second);
        return PrintBattle(out, record);
    }
    // Every other source needs the two names, checked before any file is read.
    const auto data = Players(*command, err);
    if (!data) return kUsageError;
    if (stateText != nullptr) {
        // ReadState gives nothing for text that is not a usable state, and the message then
        // repeats the text as given.
        const std::optional<GameRandom::State> state = ReadState(*stateText);
        if (!state) {
            err << "marovane-sim: --state wants 64 hex digits, not all zero, not \"" << *stateText << "\"\n";
            return kUsageError;
        }
        // Restore's result is used directly once ReadState has accepted the state.
        GameRandom random = *GameRandom::Restore(*state);
        record = RunBattle(*data, random);
    } else if (drawsPath != nullptr) {
        auto draws = ReadDraws(*drawsPath, err);
        if (!draws) return kUsageError;
        // Taken before the move, since the count is still wanted for the message after `draws` has
        // been moved from.
        const std::size_t count = draws->size();
        FileRandom random(std::move(*draws));
        // When the draws run out, RunBattle never returns, so `record` is left untouched and
        // nothing is written to stdout.
        try {
            record = RunBattle(*data, random);
        } catch (const OutOfDraws&) {
            err << "marovane-sim: " << *drawsPath << ": the battle needs more than its " << count << " draws\n";
            return kUsageError;
        }
    } else {
        const auto seed = Seed(*seedText, err);
        if (!seed) return kUsageError;
        // Seeded from the parsed number, 0 included.
        GameRandom random(*seed);
        record = RunBattle(*data, random);
    }
    return PrintBattle(out, record);
}


// -n: how many battles to run, `fallback` when not given.
std::optional<std::uint64_t> Battles(const Command& command, std::uint64_t fallback, std::ostream& err) {
    // -n must be at least 1: "-n 0" and "-n x" are errors, and "-n 5" gives 5; there is no upper
    // bound below UINT64_MAX.
    const std::string* n = Option(command, "-n");
    if (n == nullptr) return fallback;
    const auto parsed = ParseUnsigned(*n);
    if (!parsed || *parsed == 0) {
        err << "marovane-sim: -n wants a whole number of battles above 0, not \"" << *n << "\"\n";
        return std::nullopt;
    }
    return parsed;
}

// --seed of a run of battles, `fallback` when not given.
std::optional<std::uint64_t> BattlesSeed(const Command& command, std::uint64_t fallback, std::ostream& err) {
    const std::string* text = Option(command, "--seed");
    // std::optional(fallback) gives both branches the same type; an invalid --seed has already
    // been reported by Seed.
    return text == nullptr ? std::optional(fallback) : Seed(*text, err);
}

// FNV-1a, 64 bits: enough to tell two runs apart, and the same everywhere.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash = 0xCBF29CE484222325u) {
    // Each byte is taken as unsigned char, so bytes of 0x80 and up hash the same whether char is
    // signed or not; the multiply wraps modulo 2^64.
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3u;
    }
    // Fnv1a("") returns the starting value unchanged; passing an earlier result as `hash`
    // continues hashing as if the texts were joined, which DigestCommand uses to chain its lines.
    return hash;
}

// Always 16 lowercase hex digits, zero-padded: 255 becomes "00000000000000ff".
std::string Hex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(16) << std::setfill('0') << value;
    return text.str();
}

// A share as a percentage with two decimals ("52.10%").
std::string Percent(double share) {
    // `share` is a fraction from 0 to 1; fixed notation rounds to the second decimal, so 0.52104
    // prints "52.10%".
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << 100.0 * share << '%';
    return text.str();
}

// "52.10% [49.91%, 54.28%]"
std::string WithInterval(const contest::Interval& interval) {
    return Percent(interval.share) + " [" + Percent(interval.low) + ", " + Percent(interval.high) + "]";
}

// A share in JSON: six decimals, the same text on every machine.
std::string JsonShare(double share) {
    // Fixed notation never uses an exponent, so 0.5 prints "0.500000", a plain JSON number.
    std::ostringstream text;
    text << std::fixed << std::setprecision(6) << share;
    return text.str();
}

// Writes {"share":..,"low":..,"high":..} with each value through JsonShare.
void JsonInterval(std::string& out, const contest::Interval& interval) {
    out += "{\"share\":" + JsonShare(interval.share) + ",\"low\":" + JsonShare(interval.low) +
           ",\"high\":" + JsonShare(interval.high) + "}";
}

// {"battles":..,"wins":..,"draws":..,"losses":..,"win":{..},"draw":{..},"loss":{..}}
void JsonTally(std::string& out, const contest::Tally& tally) {
    // The counts come straight from the tally's fields and the battle total from Battles(); the
    // three intervals follow in the order win, draw, loss.
    out += "{\"battles\":" + std::to_string(tally.Battles()) + ",\"wins\":" + std::to_string(tally.wins) +
           ",\"draws\":" + std::to_string(tally.draws) + ",\"losses\":" + std::to_string(tally.losses) + ",\"win\":";
    JsonInterval(out, tally.Wins());
    out += ",\"draw\":";
    JsonInterval(out, tally.Draws());
    out += ",\"loss\":";
    JsonInterval(out, tally.Losses());
    out += '}';
}

// Re-encodes a command-line name as an escaped JSON string; callers pass names that Players has
// already accepted, so the empty fallback is not reached through them.
void JsonName(std::string& out, const std::string& utf8) {
    AppendJsonString(out, Utf8ToUtf16(utf8).value_or(u""));
}

int OddsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exactly two names; -n, --seed and --json are the only options.
    const auto command = ParseCommand(args, {"-n", "--seed"}, err, 2, true);
    if (!command) return kUsageError;
    const auto battles = Battles(*command, 100000, err);
    // Falls back to a clock seed, which is printed in both outputs so the run can be repeated with
    // --seed.
    const auto seed = BattlesSeed(*command, GameRandom::ClockSeed(), err);
    if (!battles || !seed) return kUsageError;
    // Called only to validate and report both names; the GameData it builds is not used.
    if (!Players(*command, err)) return kUsageError;
    // Dereferenced without a check because Players has already converted both names.
    const std::u16string a = *Utf8ToUtf16(command->names[0]);
    const std::u16string b = *Utf8ToUtf16(command->names[1]);

    // All battles run in a single Step call; AsPlayer1, AsPlayer2 and Both then give NAME0's
    // tallies by slot and in total.
    contest::OddsRun run(a, b, *battles, *seed);
    // Only Step is timed, so setup and printing do not count against the speed line.
    const auto start = std::chrono::steady_clock::now();
    run.Step(*battles);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const contest::Tally both = run.Both();

    if (command->json) {
        std::string text = "{\"rules\":\"";
        text += kRulesVersion;
        text += "\",\"seed\":" + std::to_string(*seed) + ",\"battles\":" + std::to_string(*battles) + ",\"a\":";
        JsonName(text, command->names[0]);
        text += ",\"b\":";
        JsonName(text, command->names[1]);
        text += ",\"both\":";
        JsonTally(text, both);
        text += ",\"asPlayer1\":";
        JsonTally(text, run.AsPlayer1());
        text += ",\"asPlayer2\":";
        JsonTally(text, run.AsPlayer2());
        text += "}\n";
        out << text;
        return 0;
    }
    // The text output first gives the three overall shares without intervals, then a header and
    // one row each for both slots, Player1 and Player2.
    out << command->names[0] << " vs " << command->names[1] << ": " << *battles << " battles, seed " << *seed << "\n"
        << "win\t" << Percent(both.Wins().share) << "\n"
        << "loss\t" << Percent(both.Losses().share) << "\n"
        << "draw\t" << Percent(both.Draws().share) << "\n"
        << command->names[0] << "\tbattles\twin [95% interval]\tloss [95% interval]\tdraw [95% interval]\n";
    // Column order is win, loss, draw, matching the header above; the JSON tallies use win, draw,
    // loss.
    const auto row = [&out](const char* label, const contest::Tally& tally) {
        out << label << '\t' << tally.Battles() << '\t' << WithInterval(tally.Wins()) << '\t'
            << WithInterval(tally.Losses()) << '\t' << WithInterval(tally.Draws()) << '\n';
    };
    row("both", both);
    row("as Player1", run.AsPlayer1());
    row("as Player2", run.AsPlayer2());
    // Battles per second, rounded to a whole number; the fixed format stays set on `out`
    // afterwards.
    out << std::fixed << std::setprecision(0) << "speed\t" << static_cast<double>(*battles) / elapsed.count()
        << " battles/s\n";
    return 0;
}

int StrengthCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Any number of names is accepted here, so the empty case is checked next.
    const auto command = ParseCommand(args, {"-n", "--seed"}, err, kAnyNames, true);
    if (!command) return kUsageError;
    // Checked before -n and --seed, so this error comes first.
    if (command->names.empty()) {
        err << "marovane-sim: strength needs at least one name\n" << kUsage;
        return kUsageError;
    }
    const auto battles = Battles(*command, contest::kDefaultStrengthBattles, err);
    const auto seed = BattlesSeed(*command, contest::kDefaultSeed, err);
    if (!battles || !seed) return kUsageError;
    std::vector<std::u16string> names;
    // Every name is validated before any battle runs, so a bad name stops the command with nothing
    // on stdout.
    for (std::size_t k = 0; k < command->names.size(); ++k) {
        auto name = Name(command->names[k], "NAME" + std::to_string(k + 1), err);
        if (!name) return kUsageError;
        names.push_back(std::move(*name));
    }

    std::string text;
    if (command->json) {
        text = "{\"rules\":\"";
        text += kRulesVersion;
        // The JSON header records the field's size and digest alongside the seed, so a figure can
        // be matched with the field and seed it was measured against.
        text += "\",\"field\":{\"names\":" + std::to_string(contest::Field().size()) + ",\"digest\":\"" +
                Hex(contest::FieldDigest()) + "\"},\"seed\":" + std::to_string(*seed) +
                ",\"battles\":" + std::to_string(*battles) + ",\"names\":[";
    } else {
        text = "strength: " + std::to_string(*battles) + " battles against the field of " +
               std::to_string(contest::Field().size()) + " names, seed " + std::to_string(*seed) + ", rules " +
               std::string(kRulesVersion) + "\n" +
               "name\tstrength\tlow\thigh\twins\tdraws\tlosses\tskill\tfired\tbattles with it\n";
    }
    // Each name gets its own StrengthRun with the same seed and battle count, run in one Step
    // call.
    for (std::size_t k = 0; k < names.size(); ++k) {
        contest::StrengthRun run(names[k], *battles, *seed);
        run.Step(*battles);
        const auto score = run.Score();
        const contest::Tally both = run.Both();
        // The skill's name is looked up in SkillName by the Skill value of the status the run made
        // for this name.
        const std::u16string_view skill = SkillName[static_cast<std::size_t>(run.Name().status.Skill)];
        if (command->json) {
            if (k > 0) text += ',';
            text += "{\"name\":";
            AppendJsonString(text, names[k]);
            text += ",\"strength\":" + std::to_string(score.score) + ",\"low\":" + std::to_string(score.low) +
                    ",\"high\":" + std::to_string(score.high) + ",\"wins\":" + std::to_string(both.wins) +
                    ",\"draws\":" + std::to_string(both.draws) + ",\"losses\":" + std::to_string(both.losses) +
                    ",\"asPlayer1\":";
            JsonTally(text, run.AsPlayer1());
            text += ",\"asPlayer2\":";
            JsonTally(text, run.AsPlayer2());
            text += ",\"skill\":";
            AppendJsonString(text, skill);
            text += ",\"skillFirings\":" + std::to_string(run.SkillFirings()) +
                    ",\"battlesWithSkill\":" + std::to_string(run.BattlesWithSkill()) + "}";
        } else {
            // The text row shows the name as given in UTF-8 and the skill name converted to UTF-8.
            text += command->names[k] + '\t' + std::to_string(score.score) + '\t' + std::to_string(score.low) + '\t' +
                    std::to_string(score.high) + '\t' + std::to_string(both.wins) + '\t' +
                    std::to_string(both.draws) + '\t' + std::to_string(both.losses) + '\t' + Utf16ToUtf8(skill) +
                    '\t' + std::to_string(run.SkillFirings()) + '\t' + std::to_string(run.BattlesWithSkill()) + '\n';
        }
    }
    // Everything is gathered in `text` and written once, after all runs have finished.
    if (command->json) text += "]}\n";
    out << text;
    return 0;
}

// What is wrong with a name of a league, in the tool's words; `where` names
// a line of the names as given.
std::string Describe(const contest::NameProblem& problem, const std::function<std::string(std::size_t)>& where) {
    // `where` turns a line number of the names as given into "NAMEn" or "FILE line m"; a repeat
    // points back to the line of its first occurrence.
    switch (problem.kind) {
        case contest::NameProblem::Kind::Repeated: return "the same name as " + where(problem.firstLine);
        case contest::NameProblem::Kind::TooLong:
            // The limit is counted in UTF-16 code units, not bytes or characters.
            return "a name longer than " + std::to_string(kLinkNameMax) + " UTF-16 code units";
        case contest::NameProblem::Kind::LoneSurrogate: return "a name with a lone surrogate";
        case contest::NameProblem::Kind::TooMany:
            return "more than " + std::to_string(contest::kLeagueMaxNames) + " names from here on";
        case contest::NameProblem::Kind::TooFew: return "a league needs at least two names";
    }
    return "an unknown fault";
}

int LeagueCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto command = ParseCommand(args, {"-k", "--seed", "--file"}, err, kAnyNames, true);
    if (!command) return kUsageError;
    const auto seed = BattlesSeed(*command, contest::kDefaultSeed, err);
    if (!seed) return kUsageError;
    // -k must lie in 1..kLeagueMaxK; the cast to int comes only after that range check.
    int k = contest::kLeagueDefaultK;
    if (const std::string* text = Option(*command, "-k")) {
        const auto parsed = ParseUnsigned(*text);
        if (!parsed || *parsed < 1 || *parsed > static_cast<std::uint64_t>(contest::kLeagueMaxK)) {
            err << "marovane-sim: -k wants a whole number 1.." << contest::kLeagueMaxK << ", not \"" << *text << "\"\n";
            return kUsageError;
        }
        k = static_cast<int>(*parsed);
    }
    // The names as the names box would take them: the arguments first, one
    // a line, then the file's lines. Where a problem lies is told as the
    // argument or the file's line.
    std::u16string box;
    // How many leading lines of the box come from arguments; used below to map a line number back
    // to an argument or a file line.
    const std::size_t argumentLines = command->names.size();
    for (std::size_t n = 0; n < command->names.size(); ++n) {
        auto name = Name(command->names[n], "NAME" + std::to_string(n + 1), err);
        if (!name) return kUsageError;
        // A CR or LF inside an argument would split it into several names in the box and shift
        // every later line number, so it is refused here.
        if (name->find_first_of(u"\r\n") != std::u16string::npos) {
            err << "marovane-sim: NAME" << n + 1 << ": a name cannot hold a line break\n";
            return kUsageError;
        }
        // Each argument ends with LF, so the file's first line starts a line of its own.
        box += *name + u'\n';
    }
    const std::string* file = Option(*command, "--file");
    if (file != nullptr) {
        std::ifstream in(*file, std::ios::binary);
        if (!in) {
            err << "marovane-sim: cannot read names file " << *file << "\n";
            return kUsageError;
        }
        std::ostringstream content;
        content << in.rdbuf();
        // The whole file is converted at once; invalid UTF-8 anywhere rejects it without naming a
        // line.
        const auto text = Utf8ToUtf16(content.str());
        if (!text) {
            err << "marovane-sim: " << *file << ": not valid UTF-8\n";
            return kUsageError;
        }
        // Appended unchanged; splitting into lines and skipping empty lines are left to
        // CheckLeagueNames.
        box += *text;
    }
    const contest::NamesCheck check = contest::CheckLeagueNames(box);
    if (!check.Ok()) {
        const auto where = [&](std::size_t line) {
            return line > argumentLines ? *file + " line " + std::to_string(line - argumentLines)
                                        : "NAME" + std::to_string(line);
        };
        for (const contest::NameProblem& problem : check.problems) {
            err << "marovane-sim: " << (problem.line > 0 ? where(problem.line) + ": " : "")
                << Describe(problem, where) << "\n";
        }
        // problemsLeftOut counts the problems the check found but did not list.
        if (check.problemsLeftOut > 0) err << "marovane-sim: and " << check.problemsLeftOut << " more problems\n";
        return kUsageError;
    }

    // The run uses the names as the check returned them, not the raw box.
    contest::LeagueRun run(check.names, k, *seed);
    // Step is given a budget of 1 << 16 (65536) per call and the loop repeats until it returns
    // true; the body is empty because Step does the work.
    while (!run.Step(1 << 16)) {
    }
    const std::vector<contest::Standing> standings = run.Standings();
    // An empty link is printed when WriteLeagueLink produces none.
    const std::string leagueLink = contest::WriteLeagueLink(run.Names(), k, *seed).value_or("");
    const auto& names = run.Names();
    std::string text;
    if (command->json) {
        text = "{\"rules\":\"";
        text += kRulesVersion;
        text += "\",\"seed\":" + std::to_string(*seed) + ",\"k\":" + std::to_string(k) + ",\"link\":";
        // Each byte of the link becomes one UTF-16 code unit for AppendJsonString.
        AppendJsonString(text, std::u16string(leagueLink.begin(), leagueLink.end()));
        text += ",\"standings\":[";
        for (std::size_t n = 0; n < standings.size(); ++n) {
            const contest::Standing& line = standings[n];
            if (n > 0) text += ',';
            text += "{\"rank\":" + std::to_string(line.rank) + ",\"name\":";
            AppendJsonString(text, names[line.entry]);
            text += ",\"wins\":" + std::to_string(line.wins) + ",\"draws\":" + std::to_string(line.draws) +
                    ",\"losses\":" + std::to_string(line.losses) + ",\"points\":" + std::to_string(line.points) +
                    ",\"voteShare\":" + JsonShare(line.VoteShare()) + ",\"votesFor\":" + std::to_string(line.votesFor) +
                    ",\"votesAgainst\":" + std::to_string(line.votesAgainst) + "}";
        }
        text += "],\"matches\":[";
        // Standings go out first and each match is written as soon as it is built, so the match
        // list is never held in one string.
        out << text;
        for (std::size_t n = 0; n < run.Matches().size(); ++n) {
            const contest::Match& match = run.Matches()[n];
            // Each match sits on its own line, with the separating comma placed before every match
            // after the first.
            text = n > 0 ? ",\n" : "\n";
            text += "{\"p1\":";
            AppendJsonString(text, names[match.p1]);
            text += ",\"p2\":";
            AppendJsonString(text, names[match.p2]);
            // The JSON winner is 0 for a draw and 1 or 2 for Player1 or Player2, so a match.winner
            // of 0 is written as 1.
            text += ",\"winner\":" + std::to_string(match.winner < 0 ? 0 : match.winner + 1) + ",\"votes\":[" +
                    std::to_string(match.votes[0]) + "," + std::to_string(match.votes[1]) + "],\"link\":";
            const std::string link = run.MatchLink(n);
            AppendJsonString(text, std::u16string(link.begin(), link.end()));
            text += '}';
            out << text;
        }
        out << "]}\n";
        return 0;
    }
    // The text form: a summary line, the league link, the standings, then one row per match.
    out << "league: " << names.size() << " names, k " << k << ", seed " << *seed << ", rules " << kRulesVersion
        << ", " << run.Total() << " battles\n"
        << "link\t" << leagueLink << "\n"
        << "rank\tname\twins\tdraws\tlosses\tpoints\tvotes\n";
    for (const contest::Standing& line : standings) {
        out << line.rank << '\t' << Utf16ToUtf8(names[line.entry]) << '\t' << line.wins << '\t' << line.draws << '\t'
            << line.losses << '\t' << line.points << '\t' << Percent(line.VoteShare()) << '\n';
    }
    out << "match\tPlayer1\tPlayer2\twinner\tvotes\tlink\n";
    for (std::size_t n = 0; n < run.Matches().size(); ++n) {
        const contest::Match& match = run.Matches()[n];
        // Matches are numbered from 1; a negative winner reads "draw", 0 "Player1" and any other
        // value "Player2"; the votes print as "a-b".
        text = std::to_string(n + 1) + '\t' + Utf16ToUtf8(names[match.p1]) + '\t' + Utf16ToUtf8(names[match.p2]) +
               '\t' + (match.winner < 0 ? "draw" : match.winner == 0 ? "Player1" : "Player2") + '\t' +
               std::to_string(match.votes[0]) + '-' + std::to_string(match.votes[1]) + '\t' + run.MatchLink(n) + '\n';
        out << text;
    }
    return 0;
}

// A made-up name of 1 to 12 code units from every script a player might
// type, and from what a pasted text might hold: ASCII, kana, kanji,
// full-width forms, the ideographic space, control characters, characters
// outside the BMP and lone surrogates.
std::u16string MadeUpName(RandomSource& random) {
    std::u16string name;
    const int length = 1 + Draw(random, 12);
    for (int k = 0; k < length; ++k) {
        // Eight cases, each weighted alike; the default takes the last.
        switch (Draw(random, 8)) {
            case 0: name += static_cast<char16_t>(0x20 + Draw(random, 0x5F)); break;      // ASCII
            case 1: name += static_cast<char16_t>(0x3041 + Draw(random, 0x56)); break;    // hiragana
            case 2: name += static_cast<char16_t>(0x30A1 + Draw(random, 0x5A)); break;    // katakana
            case 3: name += static_cast<char16_t>(0x4E00 + Draw(random, 0x5200)); break;  // kanji
            case 4: name += static_cast<char16_t>(0xFF01 + Draw(random, 0x5E)); break;    // full-width
            // Case 5 is an ideographic space or a control character code below 0x20, each half the
            // time.
            case 5: name += Draw(random, 2) == 0 ? u'\u3000' : static_cast<char16_t>(Draw(random, 0x20)); break;
            case 6:  // a character outside the BMP, as a surrogate pair
                // A high surrogate followed by a low one, which together form one valid pair.
                name += static_cast<char16_t>(0xD800 + Draw(random, 0x400));
                name += static_cast<char16_t>(0xDC00 + Draw(random, 0x400));
                break;
            // A single unit from the whole surrogate block, high or low, so it may by chance pair
            // with a neighbouring unit.
            default: name += static_cast<char16_t>(0xD800 + Draw(random, 0x800)); break;  // lone surrogate
        }
    }
    return name;
}

// Battles of made-up names, each hashed over its names, both performers'
// abilities and every step it shows: a build whose rules differ from
// another's in anything at all prints other lines.
int DigestCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // No names are taken; the names come from the generator.
    const auto command = ParseCommand(args, {"-n", "--seed"}, err, 0);
    if (!command) return kUsageError;
    const auto battles = Battles(*command, 1000, err);
    const auto seed = BattlesSeed(*command, 1, err);
    if (!battles || !seed) return kUsageError;
    // One generator feeds both the names and the battles in order, so each battle depends on every
    // draw before it, and a change in one battle changes every later line as well.
    GameRandom random(*seed);
    // `all` starts at the hash's starting value and is extended by each battle in turn.
    std::uint64_t all = Fnv1a("");
    std::string text;
    for (std::uint64_t k = 0; k < *battles; ++k) {
        GameData data;
        data.InitData();
        std::string line;
        for (int i = 0; i < kPlayers; ++i) {
            const std::u16string name = MadeUpName(random);
            data.MakeStatus(i, name);
            data.PlayerName[static_cast<std::size_t>(i)] = name;
            AppendJsonString(line, name);
            // Each of the kKinds ability values follows the name on its line, so a change in how
            // abilities are made changes the hash even when the steps stay the same.
            for (int kind = 0; kind < kKinds; ++kind) line += ' ' + std::to_string(data.Status[static_cast<std::size_t>(i)][kind]);
            line += '\n';
        }
        // BattleText is the same text that battle prints, so the hash covers every step and the
        // result line.
        line += BattleText(RunBattle(data, random));
        const std::uint64_t hash = Fnv1a(line);
        // Chains the hex text of each battle's hash onto `all`, so the final line depends on every
        // battle and on their order.
        all = Fnv1a(Hex(hash), all);
        // One line per battle, numbered from 1, all written together at the end.
        text += std::to_string(k + 1) + ' ' + Hex(hash) + '\n';
    }
    text += "all " + Hex(all) + '\n';
    out << text;
    return 0;
}

}  // namespace

// `args` excludes the program name. status gets only the arguments after its word; every other
// command gets the whole list, because ParseCommand skips args[0] and uses it in messages. Help
// goes to stdout with status 0; an unknown or missing command goes to stderr with status 2.
int RunSim(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return kUsageError;
    }
    const std::string& command = args[0];
    if (command == "status") return StatusCommand({args.begin() + 1, args.end()}, in, out, err);
    if (command == "battle") return BattleCommand(args, out, err);
    if (command == "odds") return OddsCommand(args, out, err);
    if (command == "strength") return StrengthCommand(args, out, err);
    if (command == "league") return LeagueCommand(args, out, err);
    if (command == "digest") return DigestCommand(args, out, err);
    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsage;
        return 0;
    }
    err << "marovane-sim: unknown command \"" << command << "\"\n" << kUsage;
    return kUsageError;
}

}  // namespace marovane::sim
