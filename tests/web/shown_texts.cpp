// Prints, as UTF-8, every text the main window shows or reads out while two
// performers of every skill meet in many battles, then the window's fixed
// captions and the name dialog's texts: everything the web page's face has to
// draw. The performers' names are plain ASCII, so every other character
// printed comes from the game's own texts.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "game/profile.h"
#include "game/random.h"
#include "game/utf.h"
#include "sound/recording_mci.h"
#include "window/form1.h"
#include "window/layout.h"
#include "window/view.h"

namespace {

using namespace marovane;

// A window that keeps every text it is given and answers the name dialog
// with the next name of its list.
class RecordingView final : public window::FormView {
public:
    std::u16string shown;
    std::u16string nextName;

    void SetCaption(const std::u16string& text) override { Keep(text); }
    void SetText(window::ControlId, const std::u16string& text) override { Keep(text); }
    void SetEnabled(window::ControlId, bool) override {}
    void SetVisible(window::ControlId, bool) override {}
    void SetFocus(window::ControlId) override {}
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override
    {
        Keep(prompt);
        Keep(title);
        Keep(preset);
        return nextName;
    }
    void Announce(const std::u16string& text) override { Keep(text); }
    void Repaint() override {}
    void Hold(std::int32_t) override {}
    void SetMusicCheck(bool) override {}
    void End() override {}

    void Keep(std::u16string_view text)
    {
        shown += text;
        shown += u'\n';
    }
};


}  // namespace

int main()
{
    // One ASCII name for each skill.
    std::array<std::u16string, SkillName.size()> names;
    std::size_t found = 0;
    for (int n = 0; found < names.size() && n < 100000; ++n) {
        std::u16string name = u"P";
        for (char c : std::to_string(n)) {
            name += static_cast<char16_t>(c);
        }
        std::u16string& slot = names[MakeStatus(name).Skill];
        if (slot.empty()) {
            slot = name;
            ++found;
        }
    }
    if (found < names.size()) {
        std::fprintf(stderr, "shown_texts: no ASCII name found for every skill\n");
        return 1;
    }

    GameData data;
    data.InitData();
    GameRandom random(20261213);
    sound::RecordingMci mci;
    RecordingView view;
    window::Form1 form(data, random, mci, view, std::u16string(app::kAppVersion));
    form.Form_Load();
    form.Label1_Click();  // numbers as well as grades
    constexpr int kBattlesPerPair = 10;
    for (const std::u16string& left : names) {
        for (const std::u16string& right : names) {
            view.nextName = left;
            form.cmdInputName_Click(0);
            view.nextName = right;
            form.cmdInputName_Click(1);
            for (int battle = 0; battle < kBattlesPerPair; ++battle) {
                form.cmdStart_Click();
                form.cmdBack_Click();
            }
            form.Label1_Click();
        }
    }

    for (const window::ControlSpec& control : window::kForm1Controls) {
        view.Keep(control.caption);
    }
    for (std::u16string_view text : {window::kCredit, window::kNamePrompt, window::kNameTitle,
                                     window::kOkCaption, window::kCancelCaption}) {
        view.Keep(text);
    }

    // Every skill has been on the sheet, or the battles above missed some.
    for (std::u16string_view skill : SkillName) {
        if (view.shown.find(skill) == std::u16string::npos) {
            std::fprintf(stderr, "shown_texts: a skill never showed: %s\n", Utf16ToUtf8(std::u16string(skill)).c_str());
            return 1;
        }
    }
    const std::string out = Utf16ToUtf8(view.shown);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
