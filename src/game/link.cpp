// Reading and writing shared battle links.
#include "link.h"

#include <cstdint>

#include "link_text.h"
#include "utf.h"

namespace marovane {
namespace {

using link_text::HasLoneSurrogate;
using link_text::HexValue;
using link_text::PercentDecode;
using link_text::PercentEncode;

constexpr std::string_view kKeys[] = {"v", "p1", "p2", "r"};

}  // namespace

std::optional<GameRandom::State> ReadState(std::string_view hex) {
    GameRandom::State state{};
    if (hex.size() != 16 * state.size()) return std::nullopt;
    for (std::size_t k = 0; k < hex.size(); ++k) {
        const int digit = HexValue(hex[k]);
        if (digit < 0) return std::nullopt;
        state[k / 16] = (state[k / 16] << 4) | static_cast<std::uint64_t>(digit);
    }
    if (state == GameRandom::State{}) return std::nullopt;
    return state;
}

Link ReadLink(std::string_view text) {
    Link link;
    const auto fault = [&link](LinkProblem problem) {
        if (link.problem == LinkProblem::None) link.problem = problem;
    };
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) text.remove_prefix(hash + 1);

    // Each known key's value; a key given twice keeps none, since which one
    // was meant cannot be told.
    std::optional<std::string_view> values[std::size(kKeys)];
    bool repeated[std::size(kKeys)] = {};
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
        if (part.empty()) continue;  // "a=1&&b=2", or a trailing '&'
        const std::size_t eq = part.find('=');
        std::size_t key = std::size(kKeys);
        for (std::size_t k = 0; eq != std::string_view::npos && k < std::size(kKeys); ++k) {
            if (part.substr(0, eq) == kKeys[k]) key = k;
        }
        if (key == std::size(kKeys)) {
            fault(LinkProblem::BadField);
            continue;
        }
        if (values[key] || repeated[key]) {
            fault(LinkProblem::RepeatedField);
            repeated[key] = true;
            values[key].reset();
            continue;
        }
        values[key] = part.substr(eq + 1);
    }
    const auto& version = values[0];
    const auto& state = values[3];

    bool bothNames = true;
    for (int i = 0; i < kPlayers; ++i) {
        const auto& value = values[1 + i];
        std::optional<std::u16string> name;
        if (value) {
            const std::optional<std::string> bytes = PercentDecode(*value);
            if (bytes) name = Utf8ToUtf16(*bytes);
            if (!name) {
                fault(LinkProblem::BadEncoding);
            } else if (name->size() > kLinkNameMax) {
                fault(LinkProblem::NameTooLong);
                name.reset();
            }
        }
        if (name && !name->empty()) {
            link.names[static_cast<std::size_t>(i)] = std::move(*name);
        } else {
            bothNames = false;
        }
    }

    if (version && *version != kRulesVersion) {
        fault(LinkProblem::UnknownVersion);
    } else if (state && !version) {
        fault(LinkProblem::UnknownVersion);
    } else if (state) {
        const std::optional<GameRandom::State> parsed = ReadState(*state);
        if (!parsed) {
            fault(LinkProblem::BadState);
        } else if (!bothNames) {
            fault(LinkProblem::MissingName);
        } else {
            link.state = parsed;
        }
    }
    return link;
}

std::optional<std::string> WriteLink(const std::array<std::u16string, kPlayers>& names,
                                     const std::optional<GameRandom::State>& state) {
    std::string out = "v=";
    out += kRulesVersion;
    for (int i = 0; i < kPlayers; ++i) {
        const std::u16string& name = names[static_cast<std::size_t>(i)];
        if (name.size() > kLinkNameMax || HasLoneSurrogate(name)) return std::nullopt;
        if (name.empty()) continue;
        out += i == 0 ? "&p1=" : "&p2=";
        PercentEncode(out, Utf16ToUtf8(name));
    }
    if (state) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "&r=";
        for (const std::uint64_t word : *state) {
            for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 0x0F];
        }
    }
    return out;
}

}  // namespace marovane
