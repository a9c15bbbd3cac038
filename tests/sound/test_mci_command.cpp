// Reading the command strings: exactly the game's five commands are
// understood, and the path of an open command is taken byte for byte.
#include <gtest/gtest.h>

#include "sound/mci_command.h"

namespace marovane::sound {
namespace {

using namespace std::string_literals;

TEST(ParseMciCommand, TheFiveCommands) {
    struct Case {
        std::string_view text;
        MciVerb verb;
    };
    for (const Case& c : {Case{"play midifile from 0", MciVerb::Play}, Case{"stop midifile ", MciVerb::Stop},
                          Case{"close midifile", MciVerb::Close},
                          Case{"status midifile mode", MciVerb::Status}}) {
        auto parsed = ParseMciCommand(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->verb, c.verb) << c.text;
        EXPECT_TRUE(parsed->path.empty()) << c.text;
    }
}

TEST(ParseMciCommand, OpenKeepsThePathAsWritten) {
    const std::string paths[] = {
        "/opt/marovane/data/bgm1.mid",
        "/home/user/My Games/marovane/data/bgm2.mid",  // spaces
        "/home/ゆき/マロヴァーン/data/bgm2.mid",        // Japanese, UTF-8
        "/tmp/a \"quoted\" folder/data/bgm1.mid",      // double quotes inside
        "/tmp/x\" type sequencer alias midifile/data/bgm1.mid",  // the ending itself, in a folder name
        "/tmp/\"",                                       // a lone quote
        "relative/bgm1.mid",
        " ",
    };
    for (const std::string& path : paths) {
        auto parsed = ParseMciCommand("open \"" + path + "\" type sequencer alias midifile");
        ASSERT_TRUE(parsed) << path;
        EXPECT_EQ(parsed->verb, MciVerb::Open);
        EXPECT_EQ(parsed->path, path);
    }
}

TEST(ParseMciCommand, AnythingElseIsRefused) {
    const std::string refused[] = {
        "",
        "stop midifile",  // the game always sends the trailing space
        "stop midifile  ",
        "STOP MIDIFILE ",
        "play midifile",
        "play midifile from 10",
        "play midifile from 0 ",
        " play midifile from 0",
        "close all",
        "close other",
        "status midifile",
        "status midifile position",
        "status midifile mode wait",
        "pause midifile",
        "open \"\" type sequencer alias midifile",           // no path at all
        "open \" type sequencer alias midifile",            // too short to hold one
        "open \"/x.mid\" type sequencer alias midifile ",    // trailing space
        "open \"/x.mid\" type sequencer alias other",
        "open \"/x.mid\" type waveaudio alias midifile",
        "open /x.mid type sequencer alias midifile",        // unquoted
        "open \"/x.mid type sequencer alias midifile",      // closing quote missing
        "open \"/x\0.mid\" type sequencer alias midifile"s,  // NUL would cut the name short
        "play midifile from 0\0"s,
        "sysinfo all quantity",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(ParseMciCommand(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace marovane::sound
