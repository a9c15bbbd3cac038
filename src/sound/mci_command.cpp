// Reading the game's multimedia command strings.
#include "mci_command.h"

namespace marovane::sound {

namespace {

constexpr std::string_view kOpenPrefix = "open \"";
constexpr std::string_view kOpenSuffix = "\" type sequencer alias midifile";

}  // namespace

std::optional<MciCommand> ParseMciCommand(std::string_view command) {
    if (command == "play midifile from 0") {
        return MciCommand{MciVerb::Play, {}};
    }
    if (command == "stop midifile ") {
        return MciCommand{MciVerb::Stop, {}};
    }
    if (command == "close midifile") {
        return MciCommand{MciVerb::Close, {}};
    }
    if (command == "status midifile mode") {
        return MciCommand{MciVerb::Status, {}};
    }
    if (command.size() > kOpenPrefix.size() + kOpenSuffix.size() &&
        command.starts_with(kOpenPrefix) && command.ends_with(kOpenSuffix)) {
        std::string_view path = command.substr(
            kOpenPrefix.size(), command.size() - kOpenPrefix.size() - kOpenSuffix.size());
        // A NUL would silently cut the name short when the file is opened.
        if (path.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        return MciCommand{MciVerb::Open, std::string(path)};
    }
    return std::nullopt;
}

}  // namespace marovane::sound
