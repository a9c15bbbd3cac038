// A window with no toolkit at all for the screen-flow tests: it keeps what
// the flow shows, answers the name dialog from a script and returns from
// every hold at once, so a whole battle plays in microseconds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/random.h"
#include "../support/listed_random.h"
#include "window/view.h"

namespace marovane::testing {

class FakeView final : public window::FormView {
public:
    struct Key {
        window::Ctl ctl;
        int index;
        auto operator<=>(const Key&) const = default;
    };
    static Key KeyOf(window::ControlId id) { return {id.ctl, id.index}; }

    // What the name dialog was asked with.
    struct Asked {
        std::u16string prompt, title, preset;
    };

    void SetCaption(const std::u16string& text) override { caption = text; }
    void SetText(window::ControlId label, const std::u16string& text) override
    {
        texts[KeyOf(label)] = text;
    }
    void SetEnabled(window::ControlId button, bool on) override { enabled[KeyOf(button)] = on; }
    void SetVisible(window::ControlId button, bool on) override { visible[KeyOf(button)] = on; }
    void SetFocus(window::ControlId button) override { focus.push_back(button); }
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override
    {
        asked.push_back({std::u16string(prompt), std::u16string(title), preset});
        if (onAsk) {
            onAsk();
        }
        if (answers.empty()) {
            return {};
        }
        std::optional<std::u16string> answer = answers.front();
        answers.pop_front();
        return answer.value_or(u"");  // no answer: Cancel
    }
    void Announce(const std::u16string& text) override
    {
        announced.push_back(text);
        if (onAnnounce) {
            onAnnounce(text);
        }
    }
    void Repaint() override { ++repaints; }
    void Hold(std::int32_t ms) override
    {
        if (ms <= 0 || ended > 0) {
            return;
        }
        holds.push_back(ms);
        if (onHold) {
            onHold(ms);
        }
    }
    void SetMusicCheck(bool on) override { musicCheck = on; }
    void End() override { ++ended; }

    std::u16string Text(window::Ctl ctl, int index = 0) const
    {
        const auto it = texts.find({ctl, index});
        return it == texts.end() ? u"<never set>" : it->second;
    }
    bool Enabled(window::Ctl ctl, int index = 0) const { return enabled.at({ctl, index}); }
    bool Visible(window::Ctl ctl, int index = 0) const { return visible.at({ctl, index}); }

    std::u16string caption;
    std::map<Key, std::u16string> texts;
    std::map<Key, bool> enabled, visible;
    std::deque<std::optional<std::u16string>> answers;  // the name dialog's answers in turn
    std::vector<Asked> asked;
    std::vector<std::int32_t> holds;
    std::vector<std::u16string> announced;              // what the screen reader was given, in order
    std::function<void(const std::u16string&)> onAnnounce;
    std::vector<window::ControlId> focus;  // every button given the focus, in turn
    std::function<void(std::int32_t)> onHold;  // runs inside a hold, as window events would
    std::function<void()> onAsk;               // runs while the dialog is up
    int repaints = 0;
    bool musicCheck = false;
    int ended = 0;
};

}  // namespace marovane::testing
