// What the screen reader says as the score sheet changes.
#include "narration.h"

#include "layout.h"

namespace marovane::window {

namespace {

constexpr std::u16string_view kBreak = u"\r\n";
constexpr std::u16string_view kGap = u"\u3000";   // between a caption and its value
constexpr std::u16string_view kComma = u"、";     // between the items of a row

// Line breaks and spaces at either end say nothing.
std::u16string Trimmed(std::u16string_view text)
{
    constexpr std::u16string_view kBlank = u"\r\n \t\u3000";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::u16string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlank);
    return std::u16string(text.substr(first, last - first + 1));
}

std::u16string Caption(ControlId id)
{
    return std::u16string(DesignOf(id).caption);
}

}  // namespace

std::u16string Narration::Box(const std::u16string& text)
{
    std::u16string_view said = text;
    const std::u16string_view shown = box_;
    // Lines added under the ones shown: the old text is a prefix ending at a
    // line break, or the new part begins with one.
    if (!shown.empty() && said.starts_with(shown)) {
        const std::u16string_view added = said.substr(shown.size());
        if (added.empty() || shown.ends_with(u'\n') || added.starts_with(kBreak)) {
            said = added;
        }
    }
    std::u16string result = Trimmed(said);
    box_ = text;
    return result;
}

std::u16string Narration::Rates(const std::array<std::u16string, kPlayers>& names,
                                const std::array<std::u16string, kPlayers>& rates)
{
    if (rates == rates_) {
        return {};
    }
    rates_ = rates;
    if (rates[0].empty() && rates[1].empty()) {
        return {};  // cleared on the way back to setup
    }
    std::u16string text = Caption({Ctl::lblName, 6});
    for (int i = 0; i < kPlayers; ++i) {
        text += i == 0 ? kGap : kComma;
        text += Trimmed(names[i]);
        text += u' ';
        text += Trimmed(rates[i]);
    }
    return text;
}

std::u16string Narration::Performer(int player, const std::u16string& name,
                                    const std::array<std::u16string, kKinds>& values)
{
    std::u16string text = Caption({Ctl::lblPlayer, player});
    text += kGap;
    text += Caption({Ctl::lblName, 0});
    text += kGap;
    text += Trimmed(name);
    for (int k = 0; k < kKinds; ++k) {
        text += kComma;
        text += Caption({Ctl::lblName, k + 1});
        text += kGap;
        text += Trimmed(values[k]);
    }
    return text;
}

}  // namespace marovane::window
