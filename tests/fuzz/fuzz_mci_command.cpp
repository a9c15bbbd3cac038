// Fuzz target: the multimedia command layer over any command text.
//
// Input: the first byte chooses the answer buffer (bits 0-5 its declared
// length, 0..63; bit 7 a null buffer with that length); the rest is one or more
// commands separated by line feeds. "%T" in a command stands for the scratch
// folder, so the fuzzer can reach real tunes, bad files, a folder and a pipe.
//
// Every command goes to the parser and to the FluidSynth device, each time in
// a heap block of exactly its own length, and the answer buffer is a heap
// block of exactly the declared length: reading or writing one byte past
// either is a fault the address sanitizer reports. After each command the
// game's own loop check runs and a little sound is rendered.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "sound/mci_command.h"
#include "sound/music.h"

namespace {

using namespace marovane::sound;
using marovane::fuzz::Require;

constexpr std::string_view kOpenPrefix = "open \"";
constexpr std::string_view kOpenSuffix = "\" type sequencer alias midifile";

std::string Expand(std::string_view command) {
    std::string out;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == 'T') {
            out += marovane::fuzz::ScratchDir();
            ++i;
        } else {
            out += command[i];
        }
    }
    return out;
}

// What the parser may make of a text: only the five commands the game sends,
// and an open command's path is exactly the text between its fixed parts.
void CheckParse(std::string_view command) {
    std::optional<MciCommand> parsed = ParseMciCommand(command);
    if (!parsed) return;
    switch (parsed->verb) {
        case MciVerb::Open:
            Require(!parsed->path.empty());
            Require(parsed->path.find('\0') == std::string::npos);
            Require(command == std::string(kOpenPrefix) + parsed->path + std::string(kOpenSuffix));
            break;
        case MciVerb::Play: Require(command == "play midifile from 0"); break;
        case MciVerb::Stop: Require(command == "stop midifile "); break;
        case MciVerb::Close: Require(command == "close midifile"); break;
        case MciVerb::Status: Require(command == "status midifile mode"); break;
    }
}

bool KnownResult(std::uint32_t result) {
    switch (result) {
        case kMciOk:
        case kMciInvalidDeviceName:
        case kMciUnrecognizedCommand:
        case kMciParamOverflow:
        case kMciFileNotFound:
        case kMciDuplicateAlias:
        case kMciInvalidFile:
            return true;
        default:
            return false;
    }
}

void RunCommand(FluidMci& mci, const std::string& text, std::uint32_t declared, bool nullBuffer) {
    // Exactly sized copies: the command has no terminator to lean on.
    std::unique_ptr<char[]> command(new char[text.size()]);
    std::memcpy(command.get(), text.data(), text.size());
    const std::string_view view(command.get(), text.size());
    CheckParse(view);

    std::unique_ptr<char[]> answer(nullBuffer ? nullptr : new char[declared]);
    if (answer) std::memset(answer.get(), ' ', declared);
    const std::uint32_t result = mci.SendString(view, answer.get(), declared);
    Require(KnownResult(result));
    if (answer && declared > 0) {
        // Whatever happened, the buffer holds a terminated text.
        const void* end = std::memchr(answer.get(), '\0', declared);
        Require(end != nullptr);
        std::string_view reply(answer.get(), static_cast<const char*>(end) - answer.get());
        if (view == "status midifile mode" && result == kMciOk) {
            Require(reply == "playing" || reply == "stopped");
        } else {
            Require(reply.empty());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t declared = data[0] & 0x3Fu;
    const bool nullBuffer = (data[0] & 0x80u) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    FluidMci& mci = marovane::fuzz::Device();
    std::size_t start = 0;
    for (int count = 0; start <= rest.size() && count < 16; ++count) {
        std::size_t end = rest.find('\n', start);
        if (end == std::string_view::npos) end = rest.size();
        RunCommand(mci, Expand(rest.substr(start, end - start)), declared, nullBuffer);
        CheckLoop(mci);
        marovane::fuzz::RenderSome(mci, 2);
        start = end + 1;
    }
    // Leave the device as the next input expects to find it: nothing open.
    PlayMidi(mci, "");
    Require(mci.SendString("status midifile mode", nullptr, 0) == kMciInvalidDeviceName);
    return 0;
}
