// marovane-sim: its UTF-8 handling, and the built tool run as a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "contest/contest.h"
#include "game/link.h"
#include "game/profile.h"
#include "game/utf.h"

extern char** environ;

namespace marovane::sim {
namespace {

TEST(Utf8ToUtf16, AcceptsWellFormedText) {
    EXPECT_EQ(Utf8ToUtf16("Aki"), u"Aki");
    EXPECT_EQ(Utf8ToUtf16("\xC3\xA9"), u"\u00E9");                 // é
    EXPECT_EQ(Utf8ToUtf16("\xE3\x81\xAF\xE3\x80\x80"), u"は\u3000");  // three-byte forms
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");      // U+1F600 as a pair
    EXPECT_EQ(Utf8ToUtf16("\xF4\x8F\xBF\xBF"), u"\xDBFF\xDFFF");      // U+10FFFF
    EXPECT_EQ(Utf8ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf8ToUtf16, RejectsMalformedText) {
    const char* bad[] = {
        "\x80",              // continuation byte alone
        "A\xC3",             // cut short
        "\xE3\x81",          // cut short
        "\xE3\x41\x81",      // not a continuation byte
        "\xC0\x80",          // overlong U+0000
        "\xC1\xBF",          // overlong U+007F
        "\xE0\x9F\xBF",      // overlong U+07FF
        "\xF0\x8F\xBF\xBF",  // overlong U+FFFF
        "\xED\xA0\x80",      // U+D800, a surrogate
        "\xED\xBF\xBF",      // U+DFFF
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead byte
        "\xFF",
    };
    for (const char* text : bad) EXPECT_FALSE(Utf8ToUtf16(text).has_value()) << text;
}

TEST(Utf16ToUtf8, RoundTripsAndReplacesLoneSurrogates) {
    const std::u16string text = u"はなこ vs \xD83D\xDE00";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

TEST(AppendJsonString, EscapesWhatJsonNeedsAndWritesTheRestAsUtf8) {
    std::string out;
    AppendJsonString(out, u"a\"b\\c\r\nd\t\x01\x1F\u3000は\x7F");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\r\\nd\\t\\u0001\\u001f\xE3\x80\x80\xE3\x81\xAF\x7F\"");
}

// What one run of the tool gave.
struct SimRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Runs the built marovane-sim with `args`, `input` on its standard input.
SimRun Sim(const std::vector<std::string>& args, const std::string& input = "") {
    // CTest runs tests side by side: every run gets files of its own.
    static int runs = 0;
    const std::string base = testing::TempDir() + "marovane-sim-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    const std::string in = base + ".in", out = base + ".out", err = base + ".err";
    WriteFile(in, input);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> storage{MAROVANE_SIM};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    SimRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, MAROVANE_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << MAROVANE_SIM;
        return run;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    for (const auto& path : {in, out, err}) std::remove(path.c_str());
    return run;
}

const std::string kData = MAROVANE_TEST_DATA_DIR;

TEST(SimBattle, MatchesTheGoldenTranscript) {
    // ABCD disses (round 1 success, round 2 failure); はなこ dances in round 2.
    const SimRun run = Sim({"battle", "ABCD", "はなこ", "--draws", kData + "/sim-draws.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadFile(kData + "/sim-battle.jsonl"));
}

TEST(SimBattle, SameSeedSameBattle) {
    const SimRun first = Sim({"battle", "Player", "はなこ", "--seed", "20240601"});
    const SimRun second = Sim({"battle", "Player", "はなこ", "--seed", "20240601"});
    const SimRun other = Sim({"battle", "Player", "はなこ", "--seed", "20240602"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, other.out);
    EXPECT_EQ(first.out.rfind("{\"shiji\":[\"0.0%\",\"0.0%\"]}\n{\"jikkyou\":\"Player vs はなこ\\r\\n\\r\\n", 0), 0u);
    EXPECT_NE(first.out.find("\n{\"back\":true}\n{\"result\":{\"shiji\":["), std::string::npos);
}

// A shared link, or its chance alone, replays the battle that chance gives.
TEST(SimBattle, LinkAndStateReplayTheBattleOfTheirChance) {
    const SimRun bySeed = Sim({"battle", "Player", "はなこ", "--seed", "20240601"});
    ASSERT_EQ(bySeed.status, 0) << bySeed.err;
    const GameRandom::State state = GameRandom(20240601).Save();
    const std::string link = *WriteLink({u"Player", u"はなこ"}, state);
    const std::string hex = link.substr(link.find("&r=") + 3);

    const SimRun byLink = Sim({"battle", "--link", "http://127.0.0.1:8080/#" + link});
    EXPECT_EQ(byLink.status, 0) << byLink.err;
    EXPECT_EQ(byLink.out, bySeed.out);
    const SimRun byState = Sim({"battle", "Player", "はなこ", "--state", hex});
    EXPECT_EQ(byState.status, 0) << byState.err;
    EXPECT_EQ(byState.out, bySeed.out);
}

TEST(SimDigest, OneLinePerBattleThenTheWholeRun) {
    const SimRun first = Sim({"digest", "-n", "50", "--seed", "3"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, Sim({"digest", "-n", "50", "--seed", "3"}).out);
    EXPECT_NE(first.out, Sim({"digest", "-n", "50", "--seed", "4"}).out);
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 51);
    EXPECT_EQ(first.out.rfind("1 ", 0), 0u);
    EXPECT_NE(first.out.find("\n50 "), std::string::npos);
    EXPECT_NE(first.out.find("\nall "), std::string::npos);
}

TEST(SimBattle, NamesAreEscapedInJson) {
    const SimRun run = Sim({"battle", "--seed", "1", "--", "-\"q\\", "\t"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("{\"jikkyou\":\"-\\\"q\\\\ vs \\t\\r\\n\\r\\nバトルスタート！！\",\"ms\":5000}"),
              std::string::npos)
        << run.out;
}

// The line the tool should print for a name, from the library itself.
std::string StatusLine(const std::string& utf8, const std::u16string& name) {
    const Status s = MakeStatus(name);
    std::ostringstream line;
    line << utf8 << '\t' << s.Vocal << '\t' << s.Dance << '\t' << s.Charm << '\t' << s.Stability << '\t' << s.Skill
         << '\n';
    return line.str();
}

TEST(SimStatus, PrintsAbilitiesOfArgumentsAndInputLines) {
    const SimRun args = Sim({"status", "ABCD", "はなこ", "-x"});
    EXPECT_EQ(args.status, 0) << args.err;
    EXPECT_EQ(args.out, "ABCD\t76\t85\t86\t11\t2\nはなこ\t78\t59\t65\t13\t5\n" + StatusLine("-x", u"-x"));

    // Names are used as given: the spaces and the CR belong to them.
    ASSERT_NE(MakeStatus(u" Mi "), MakeStatus(u"Mi"));
    ASSERT_NE(MakeStatus(u"Ren\r"), MakeStatus(u"Ren"));
    const SimRun lines = Sim({"status"}, "A\n Mi \nRen\r\n😀");
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.out, "A\t77\t89\t85\t1\t4\n" + StatusLine(" Mi ", u" Mi ") + StatusLine("Ren\r", u"Ren\r") +
                             StatusLine("😀", u"\xD83D\xDE00"));
}

TEST(SimStatus, BadNamesAreReportedAndSkipped) {
    const SimRun args = Sim({"status", "A", "\xC0\x80", "", "B"});
    EXPECT_EQ(args.status, 2);
    EXPECT_EQ(args.out, StatusLine("A", u"A") + StatusLine("B", u"B"));
    EXPECT_NE(args.err.find("argument 2: not valid UTF-8"), std::string::npos) << args.err;
    EXPECT_NE(args.err.find("argument 3: empty name"), std::string::npos) << args.err;

    const SimRun lines = Sim({"status"}, "A\n\nB\n\xED\xA0\x80\n");
    EXPECT_EQ(lines.status, 2);
    EXPECT_EQ(lines.out, StatusLine("A", u"A") + StatusLine("B", u"B"));
    EXPECT_NE(lines.err.find("line 2: empty name"), std::string::npos) << lines.err;
    EXPECT_NE(lines.err.find("line 4: not valid UTF-8"), std::string::npos) << lines.err;
}

// Every mistake ends with status 2, a message naming it, and nothing on stdout.
TEST(SimErrors, ExitWithStatusTwoAndAMessage) {
    const std::string draws = testing::TempDir() + "marovane-sim-draws-" + std::to_string(getpid());
    const struct {
        std::vector<std::string> args;
        std::string drawsFile;  // written to `draws` first when not empty
        std::string message;
    } cases[] = {
        {{}, "", "usage:"},
        {{"duel", "A", "B"}, "", "unknown command \"duel\""},
        {{"battle", "A", "--seed", "1"}, "", "exactly two names"},
        {{"battle", "A", "B"}, "", "one of --draws FILE, --seed N, --state HEX or --link LINK"},
        {{"battle", "A", "B", "--seed", "1", "--draws", draws}, "0\n", "one of --draws FILE, --seed N, --state HEX or --link LINK"},
        {{"battle", "A", "B", "--seed"}, "", "--seed needs a value"},
        {{"battle", "A", "B", "--seed", "-1"}, "", "--seed wants a whole number"},
        {{"battle", "A", "B", "--seed", "12x"}, "", "--seed wants a whole number"},
        {{"battle", "A", "B", "--fast"}, "", "unknown option --fast"},
        {{"battle", "A", "", "--seed", "1"}, "", "NAME1: empty name"},
        {{"battle", "\xE3\x81", "B", "--seed", "1"}, "", "NAME0: not valid UTF-8"},
        {{"battle", "A", "B", "--draws", draws + "-missing"}, "", "cannot read draws file"},
        {{"battle", "A", "B", "--draws", draws}, "0\n0.5\n0.25\n", "the battle needs more than its 3 draws"},
        {{"battle", "A", "B", "--draws", draws}, "0\n1\n", "line 2: \"1\" is not a number in [0, 1)"},
        {{"battle", "A", "B", "--draws", draws}, "0.5\n-0.1\n", "line 2: \"-0.1\" is not a number in [0, 1)"},
        {{"battle", "A", "B", "--draws", draws}, "0.5\nhalf\n", "line 2: \"half\" is not a number in [0, 1)"},
        {{"battle", "A", "B", "--draws", draws}, "0.5\n\n0.5\n", "line 2: \"\" is not a number in [0, 1)"},
        {{"battle", "A", "B", "--draws", draws}, "0.999999999\n", "line 1: \"0.999999999\" is not a number"},
        {{"battle", "A", "B", "--draws", draws}, "nan\n", "line 1: \"nan\" is not a number"},
        {{"battle", "A", "B", "--state", std::string(64, '0')}, "", "--state wants 64 hex digits"},
        {{"battle", "A", "B", "--state", "12ab"}, "", "--state wants 64 hex digits"},
        {{"battle", "A", "--link", "v=1&p1=A&p2=B"}, "", "battle takes no names"},
        {{"battle", "--link", "v=1&p1=A&p2=B"}, "", "--link: the link names performers but holds no battle"},
        {{"battle", "--link", "v=1&p1=%E3%81&p2=B"}, "", "--link: a name that is not percent-encoded UTF-8"},
        {{"battle", "--link", "v=9&p1=A&p2=B&r=" + std::string(64, '1')}, "", "--link: rules of another version"},
        {{"digest", "A"}, "", "digest takes no names"},
        {{"digest", "-n", "0"}, "", "-n wants a whole number of battles above 0"},
        {{"odds", "A", "B", "-n", "0"}, "", "-n wants a whole number of battles above 0"},
        {{"odds", "A", "B", "-n", "many"}, "", "-n wants a whole number of battles above 0"},
        {{"odds", "A", "B", "-n", "10", "-n", "20"}, "", "-n given twice"},
        {{"odds", "A", "B", "--json", "--json"}, "", "--json given twice"},
        {{"strength", "-n", "5"}, "", "strength needs at least one name"},
        {{"strength", "A", "-n", "0"}, "", "-n wants a whole number of battles above 0"},
        {{"strength", "A", ""}, "", "NAME2: empty name"},
        {{"league", "A"}, "", "a league needs at least two names"},
        {{"league", "A", "B", "-k", "0"}, "", "-k wants a whole number 1..100"},
        {{"league", "A", "B", "-k", "101"}, "", "-k wants a whole number 1..100"},
        {{"league", "A", "B", "--seed", "x"}, "", "--seed wants a whole number"},
        {{"league", "A", "B\nC"}, "", "NAME2: a name cannot hold a line break"},
        {{"league", "A", "--file", draws}, "B\r\n\r\nA\n", draws + " line 3: the same name as NAME1"},
        {{"league", "--file", draws}, "A\nB\nA\n", draws + " line 3: the same name as " + draws + " line 1"},
        {{"league", "--file", draws}, "A\n" + std::string(257, 'x'), draws + " line 2: a name longer than 256"},
        {{"league", "--file", draws}, "A\n\xED\xA0\x80\n", draws + ": not valid UTF-8"},
        {{"league", "A", "--file", draws + "-missing"}, "", "cannot read names file"},
    };
    for (const auto& c : cases) {
        if (!c.drawsFile.empty()) WriteFile(draws, c.drawsFile);
        const SimRun run = Sim(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    std::remove(draws.c_str());
}

TEST(SimDraws, AcceptsDecimalsWithSurroundingBlanks) {
    const std::string draws = testing::TempDir() + "marovane-sim-blanks-" + std::to_string(getpid());
    std::string content;
    for (const char* line : {"0.1", " 0.3\r", "5e-1", "0.25", ".2", "0.05", "0.7\t", "0", "0.99", "0.5", "0.3", "0.6"}) {
        content += line;
        content += '\n';
    }
    WriteFile(draws, content);
    const SimRun run = Sim({"battle", "ABCD", "はなこ", "--draws", draws});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(kData + "/sim-battle.jsonl"));
    std::remove(draws.c_str());
}

TEST(SimOdds, SharesAddUpAndRepeatWithTheSeed) {
    const SimRun first = Sim({"odds", "ABCD", "はなこ", "-n", "2000", "--seed", "7"});
    const SimRun second = Sim({"odds", "ABCD", "はなこ", "-n", "2000", "--seed", "7"});
    ASSERT_EQ(first.status, 0) << first.err;
    std::istringstream lines(first.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header, "ABCD vs はなこ: 2000 battles, seed 7");
    double sum = 0;
    for (const char* label : {"win", "loss", "draw"}) {
        std::string name;
        double percent = -1;
        char sign = 0;
        lines >> name >> percent >> sign;
        EXPECT_EQ(name, label);
        EXPECT_EQ(sign, '%');
        EXPECT_GE(percent, 0.0);
        sum += percent;
    }
    EXPECT_NEAR(sum, 100.0, 0.02);
    EXPECT_NE(first.out.find(" battles/s\n"), std::string::npos);
    // Everything but the speed repeats.
    EXPECT_EQ(first.out.substr(0, first.out.find("speed")), second.out.substr(0, second.out.find("speed")));
}

}  // namespace
}  // namespace marovane::sim

namespace marovane::sim {
namespace {

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text); }

TEST(SimOdds, BothSlotsWithTheirIntervals) {
    const SimRun run = Sim({"odds", "ABCD", "はなこ", "-n", "2001", "--seed", "7"});
    ASSERT_EQ(run.status, 0) << run.err;
    contest::OddsRun odds(u"ABCD", u"はなこ", 2001, 7);
    odds.Step(2001);
    const contest::Tally p1 = odds.AsPlayer1();
    EXPECT_EQ(p1.Battles(), 1001u);
    std::ostringstream line;
    line << std::fixed << std::setprecision(2) << "\nas Player1\t1001\t" << 100.0 * p1.Wins().share << "% ["
         << 100.0 * p1.Wins().low << "%, " << 100.0 * p1.Wins().high << "%]\t";
    EXPECT_NE(run.out.find(line.str()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nas Player2\t1000\t"), std::string::npos);
    EXPECT_NE(run.out.find("\nboth\t2001\t"), std::string::npos);

    const SimRun json = Sim({"odds", "ABCD", "はなこ", "-n", "2001", "--seed", "7", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"rules\":\"1\",\"seed\":7,\"battles\":2001,\"a\":\"ABCD\",\"b\":\"はなこ\",\"both\":{", 0), 0u);
    const contest::Tally both = odds.Both();
    EXPECT_NE(json.out.find("\"both\":{\"battles\":2001,\"wins\":" + std::to_string(both.wins) +
                            ",\"draws\":" + std::to_string(both.draws) + ",\"losses\":" + std::to_string(both.losses)),
              std::string::npos);
}

// The tool prints what the library works out, whichever way it is asked.
TEST(SimStrength, TheLibrarysFiguresAsTextAndJson) {
    const SimRun text = Sim({"strength", "はなこ", "ABCD", "-n", "601", "--seed", "3"});
    const SimRun json = Sim({"strength", "はなこ", "ABCD", "-n", "601", "--seed", "3", "--json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(text.out.rfind("strength: 601 battles against the field of 1000 names, seed 3, rules 1\n", 0), 0u);
    EXPECT_EQ(json.out.rfind("{\"rules\":\"1\",\"field\":{\"names\":1000,\"digest\":\"", 0), 0u);
    for (const std::u16string name : {u"はなこ", u"ABCD"}) {
        contest::StrengthRun run(name, 601, 3);
        run.Step(601);
        const auto score = run.Score();
        const contest::Tally both = run.Both();
        const std::string skill = Utf8(SkillName[static_cast<std::size_t>(run.Name().status.Skill)]);
        EXPECT_NE(text.out.find("\n" + Utf8(name) + "\t" + std::to_string(score.score) + "\t" +
                                std::to_string(score.low) + "\t" + std::to_string(score.high) + "\t" +
                                std::to_string(both.wins) + "\t" + std::to_string(both.draws) + "\t" +
                                std::to_string(both.losses) + "\t" + skill + "\t" +
                                std::to_string(run.SkillFirings()) + "\t" + std::to_string(run.BattlesWithSkill()) +
                                "\n"),
                  std::string::npos)
            << text.out;
        EXPECT_NE(json.out.find("{\"name\":\"" + Utf8(name) + "\",\"strength\":" + std::to_string(score.score) +
                                ",\"low\":" + std::to_string(score.low) + ",\"high\":" + std::to_string(score.high) +
                                ",\"wins\":" + std::to_string(both.wins)),
                  std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find("\"skillFirings\":" + std::to_string(run.SkillFirings()) +
                                ",\"battlesWithSkill\":" + std::to_string(run.BattlesWithSkill()) + "}"),
                  std::string::npos);
    }
    // 10,000 battles and seed 1 unless told otherwise.
    const SimRun plain = Sim({"strength", "はなこ"});
    EXPECT_EQ(plain.out.rfind("strength: 10000 battles against the field of 1000 names, seed 1, rules 1\n", 0), 0u);
}

TEST(SimLeague, StandingsAndEveryMatchWithALinkThatReplaysIt) {
    const SimRun json = Sim({"league", "A", "はなこ", "C", "-k", "2", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"rules\":\"1\",\"seed\":1,\"k\":2,\"link\":\"league=1&v=1&k=2&s=1&n=A&n=%E3%81%AF%E3%81%AA%E3%81%93&n=C\",\"standings\":[{\"rank\":1,", 0), 0u);
    contest::LeagueRun run({u"A", u"はなこ", u"C"}, 2, 1);
    run.Step(run.Total());
    std::size_t at = 0;
    for (std::size_t n = 0; n < run.Matches().size(); ++n) {
        const contest::Match& m = run.Matches()[n];
        const std::string match = "{\"p1\":\"" + Utf8(run.Names()[m.p1]) + "\",\"p2\":\"" + Utf8(run.Names()[m.p2]) +
                                  "\",\"winner\":" + std::to_string(m.winner < 0 ? 0 : m.winner + 1) + ",\"votes\":[" +
                                  std::to_string(m.votes[0]) + "," + std::to_string(m.votes[1]) + "],\"link\":\"" +
                                  run.MatchLink(n) + "\"}";
        at = json.out.find(match, at);
        ASSERT_NE(at, std::string::npos) << match;
    }
    for (const contest::Standing& line : run.Standings()) {
        EXPECT_NE(json.out.find("{\"rank\":" + std::to_string(line.rank) + ",\"name\":\"" + Utf8(run.Names()[line.entry]) +
                                "\",\"wins\":" + std::to_string(line.wins) + ",\"draws\":" + std::to_string(line.draws) +
                                ",\"losses\":" + std::to_string(line.losses) + ",\"points\":" +
                                std::to_string(line.points) + ",\"voteShare\":"),
                  std::string::npos);
    }
    // The first match's link, opened by the battle command, ends as the league says.
    const SimRun battle = Sim({"battle", "--link", run.MatchLink(0)});
    ASSERT_EQ(battle.status, 0) << battle.err;
    const contest::Match& first = run.Matches()[0];
    EXPECT_NE(battle.out.find("{\"result\":{\"shiji\":[" + std::to_string(first.votes[0]) + "," +
                              std::to_string(first.votes[1]) + "]"),
              std::string::npos);

    // Names from a file (any line breaks, empty lines skipped) make the same league.
    const std::string names = testing::TempDir() + "marovane-sim-names-" + std::to_string(getpid());
    WriteFile(names, "\xE3\x81\xAF\xE3\x81\xAA\xE3\x81\x93\r\n\r\nC\r");
    const SimRun fromFile = Sim({"league", "A", "--file", names, "-k", "2", "--json"});
    std::remove(names.c_str());
    EXPECT_EQ(fromFile.out, json.out);
    const SimRun text = Sim({"league", "A", "はなこ", "C", "-k", "2"});
    EXPECT_EQ(text.out.rfind("league: 3 names, k 2, seed 1, rules 1, 12 battles\nlink\tleague=1&v=1&k=2&s=1&n=A&", 0), 0u);
    EXPECT_NE(text.out.find("\n12\t"), std::string::npos);
}

}  // namespace
}  // namespace marovane::sim
