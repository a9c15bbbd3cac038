// Checking a tune file before it is played: well-formed files are measured,
// malformed ones refused, and only regular files are ever read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "smf_builder.h"
#include "sound/midi_file.h"

namespace marovane::sound {
namespace {

using testing::Bytes;
using testing::Smf;

// Track 0 sets the tempo, and track 1 holds the note whose end sets the total length, so both
// tracks must be read for the length to come out right.
TEST(InspectMidiFile, MeasuresTicksAndSecondsAcrossTempoChanges) {
    // Track 0: 120 bpm, at tick 192 (one second) the tempo halves to 60 bpm.
    Bytes tempo{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us a quarter
                0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // +192: 1000000 us
                0x00, 0xFF, 0x2F, 0x00};
    // Track 1: a note from 0 to 384 (two seconds at 120, then two at 60).
    Bytes notes{0x00, 0x90, 60, 100, 0x83, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    // Smf is given no division or format here, and the checks below expect format 1 with 96 ticks
    // a quarter.
    auto info = InspectMidiFile(Smf({tempo, notes}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, 1);
    EXPECT_EQ(info->tracks, 2);
    EXPECT_EQ(info->division, 96);
    EXPECT_EQ(info->totalTicks, 384u);
    // The delta 0x81 0x40 is a variable-length 128 + 64 = 192. At 96 ticks a quarter and half a
    // second a quarter, those 192 ticks take 1.0 s. The note ends at 0x83 0x00 = 384, and its last
    // 192 ticks at one second a quarter add 2.0 s.
    EXPECT_DOUBLE_EQ(info->seconds, 1.0 + 2.0);
}

TEST(InspectMidiFile, AcceptsRunningStatusSysexAndUnknownChunks) {
    Bytes track{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // GM on
                0x00, 0x90, 60, 100, 0x10, 64, 100,               // running status
                0x60, 60, 0, 0x00, 64, 0,                         // note-ons at velocity 0
                0x00, 0xFF, 0x01, 0x02, 'h', 'i',                 // text
                0x00, 0xFF, 0x2F, 0x00};
    // Smf is called with format 0 and division 96, so the single track stands alone.
    Bytes file = Smf({track}, 96, 0);
    // An unknown chunk before the track is skipped.
    Bytes junk{'X', 'x', 'x', 'x', 0, 0, 0, 2, 1, 2};
    // Offset 14 is just past the header chunk: four id bytes, four length bytes and six data
    // bytes. The unknown chunk therefore sits between the header and the track.
    file.insert(file.begin() + 14, junk.begin(), junk.end());
    auto info = InspectMidiFile(file);
    ASSERT_TRUE(info);
    // The deltas sum to 0x00 + 0x00 + 0x10 + 0x60 + 0x00 + 0x00 + 0x00 = 0x70, or 112 ticks.
    EXPECT_EQ(info->totalTicks, 0x70u);
    // The file has no tempo event, so the standard default of half a second a quarter applies: 96
    // ticks a quarter gives 192 ticks a second.
    EXPECT_DOUBLE_EQ(info->seconds, 0x70 / 192.0);
}

TEST(InspectMidiFile, RefusesMalformedFiles) {
    Bytes good = testing::OneNoteTune(2);
    // The unchanged file must pass first, so each refusal below is caused by its own change.
    ASSERT_TRUE(InspectMidiFile(good));
    auto withTrack = [](Bytes track) { return Smf({track}); };
    const struct {
        const char* why;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"header only in part", Bytes(good.begin(), good.begin() + 10)},
        {"cut in the middle of the track", Bytes(good.begin(), good.end() - 3)},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"format 2", Smf({Bytes{0x00, 0xFF, 0x2F, 0x00}}, 96, 2)},
        {"format 0 with two tracks", Smf({Bytes{0x00, 0xFF, 0x2F, 0x00}, Bytes{0x00, 0xFF, 0x2F, 0x00}}, 96, 0)},
        {"time-code division", Smf({Bytes{0x00, 0xFF, 0x2F, 0x00}}, 0xE728)},
        {"zero division", Smf({Bytes{0x00, 0xFF, 0x2F, 0x00}}, 0)},
        {"no tracks", Smf({})},
        {"running status with nothing to run on", withTrack({0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00})},
        {"data byte out of range", withTrack({0x00, 0x90, 0xBC, 100, 0x00, 0xFF, 0x2F, 0x00})},
        {"event cut by the end of its track", withTrack({0x00, 0x90, 60})},
        {"meta length past the track", withTrack({0x00, 0xFF, 0x01, 0x40, 'a'})},
        {"delta time longer than four bytes", withTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00})},
        {"events after the end of track", withTrack({0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 60, 100})},
        {"real-time byte in a file", withTrack({0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00})},
        {"tempo of zero", withTrack({0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0xFF, 0x2F, 0x00})},
        {"track chunk longer than the file", [&] {
             Bytes b = good;
             // Byte 21 is the last byte of the track's big-endian length: the header takes 0 to
             // 13, "MTrk" takes 14 to 17, and the length takes 18 to 21.
             b[21] = 0x7F;  // low byte of the track length
             return b;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(InspectMidiFile(c.bytes)) << c.why;
    }
}

TEST(InspectMidiFile, OurTunesLastFortyFiveToNinetySeconds) {
    for (const char* name : {"bgm1.mid", "bgm2.mid"}) {
        Bytes bytes;
        // The tune is read with the same size cap the other tests use.
        ASSERT_EQ(ReadWholeFile(testing::TunePath(name), kMaxMidiFileSize, bytes), ReadFileResult::Ok) << name;
        auto info = InspectMidiFile(bytes);
        ASSERT_TRUE(info) << name;
        EXPECT_GE(info->seconds, 45.0) << name;
        EXPECT_LE(info->seconds, 90.0) << name;
    }
}

TEST(ReadWholeFile, ReadsOnlyRegularFilesWithinTheLimit) {
    testing::TempDir dir;
    auto tune = dir.path() / "tune.mid";
    testing::WriteFile(tune, testing::OneNoteTune(1));
    Bytes bytes;
    EXPECT_EQ(ReadWholeFile(tune.string(), kMaxMidiFileSize, bytes), ReadFileResult::Ok);
    EXPECT_EQ(bytes, testing::OneNoteTune(1));
    // A limit one byte below the file's size is enough to refuse it.
    EXPECT_EQ(ReadWholeFile(tune.string(), bytes.size() - 1, bytes), ReadFileResult::TooLarge);
    // On a refusal the output buffer is emptied, so no earlier contents survive.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ReadWholeFile((dir.path() / "missing.mid").string(), kMaxMidiFileSize, bytes),
              ReadFileResult::NotFound);
    // A directory exists but is refused as not a regular file.
    EXPECT_EQ(ReadWholeFile(dir.path().string(), kMaxMidiFileSize, bytes), ReadFileResult::NotAFile);
    EXPECT_EQ(ReadWholeFile("", kMaxMidiFileSize, bytes), ReadFileResult::NotFound);
    // A pipe nobody writes to would block a plain read forever.
    auto fifo = dir.path() / "pipe.mid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(fifo.string(), kMaxMidiFileSize, bytes), ReadFileResult::NotAFile);
    // /dev/zero is a character device that would give zeros without end, and it is refused before
    // any read.
    EXPECT_EQ(ReadWholeFile("/dev/zero", kMaxMidiFileSize, bytes), ReadFileResult::NotAFile);
}

}  // namespace
}  // namespace marovane::sound
