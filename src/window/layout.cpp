// The main window's controls as designed.
#include "layout.h"

#include <cmath>

namespace marovane::window {

namespace {

constexpr Face kHeading{18, false, true};
constexpr Face kSheet{18};
constexpr Face kButton{14.25, true};
constexpr Face kSmallButton{12, true};

constexpr ControlSpec Label(ControlId id, std::u16string_view caption, Twips place, Face face,
                            Align align, bool border)
{
    return {id, false, caption, place, face, align, border};
}
constexpr ControlSpec Button(ControlId id, std::u16string_view caption, Twips place, Face face)
{
    return {id, true, caption, place, face, Align::Centre, false};
}
// A bordered, centred label of the score sheet.
constexpr ControlSpec Sheet(Ctl ctl, int index, std::u16string_view caption, Twips place)
{
    return Label({ctl, index}, caption, place, kSheet, Align::Centre, true);
}

constexpr int Row(int k) { return 1200 + 600 * k; }  // top of ability row k

}  // namespace

const std::array<ControlSpec, 29> kForm1Controls = {{
    // The player headings, with the hidden switch between them.
    Label({Ctl::lblPlayer, 0}, u"Player1", {240, 120, 1455, 375}, kHeading, Align::Left, false),
    Label({Ctl::Label1}, u"", {2880, 120, 1695, 375}, kSheet, Align::Left, false),
    Label({Ctl::lblPlayer, 1}, u"Player2", {4800, 120, 1455, 375}, kHeading, Align::Left, false),
    // Names, the row captions, five abilities and the support rate.
    Sheet(Ctl::lblPlayerName, 0, u"Label1", {120, 600, 2655, 495}),
    Sheet(Ctl::lblName, 0, u"名前", {2880, 600, 1695, 495}),
    Sheet(Ctl::lblPlayerName, 1, u"Label1", {4680, 600, 2655, 495}),
    Sheet(Ctl::lblStatus, 0, u"Label1", {120, Row(0), 2655, 495}),
    Sheet(Ctl::lblName, 1, u"ボーカル", {2880, Row(0), 1695, 495}),
    Sheet(Ctl::lblStatus, 5, u"Label1", {4680, Row(0), 2655, 495}),
    Sheet(Ctl::lblStatus, 1, u"Label1", {120, Row(1), 2655, 495}),
    Sheet(Ctl::lblName, 2, u"ダンス", {2880, Row(1), 1695, 495}),
    Sheet(Ctl::lblStatus, 6, u"Label1", {4680, Row(1), 2655, 495}),
    Sheet(Ctl::lblStatus, 2, u"Label1", {120, Row(2), 2655, 495}),
    Sheet(Ctl::lblName, 3, u"魅力", {2880, Row(2), 1695, 495}),
    Sheet(Ctl::lblStatus, 7, u"Label1", {4680, Row(2), 2655, 495}),
    Sheet(Ctl::lblStatus, 3, u"Label1", {120, Row(3), 2655, 495}),
    Sheet(Ctl::lblName, 4, u"安定感", {2880, Row(3), 1695, 495}),
    Sheet(Ctl::lblStatus, 8, u"Label1", {4680, Row(3), 2655, 495}),
    Sheet(Ctl::lblStatus, 4, u"Label1", {120, Row(4), 2655, 495}),
    Sheet(Ctl::lblName, 5, u"スキル", {2880, Row(4), 1695, 495}),
    Sheet(Ctl::lblStatus, 9, u"Label1", {4680, Row(4), 2655, 495}),
    Sheet(Ctl::lblShiji, 0, u"Label1", {120, 4200, 2655, 495}),
    Sheet(Ctl::lblName, 6, u"支持率", {2880, 4200, 1695, 495}),
    Sheet(Ctl::lblShiji, 1, u"Label1", {4680, 4200, 2655, 495}),
    // The buttons, then the commentary box with the back button over its corner.
    Button({Ctl::cmdInputName, 0}, u"Player1 名前入力", {120, 4800, 2655, 495}, kButton),
    Button({Ctl::cmdStart}, u"バトル開始！", {2880, 4800, 1695, 495}, kSmallButton),
    Button({Ctl::cmdInputName, 1}, u"Player2 名前入力", {4680, 4800, 2655, 495}, kButton),
    Label({Ctl::lblJikkyou}, u"Label2", {120, 5520, 7215, 2100}, kButton, Align::Left, true),
    Button({Ctl::cmdBack}, u"戻る", {5880, 7080, 1455, 495}, kButton),
}};

int FacePixels(double points)
{
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

const ControlSpec& DesignOf(ControlId id)
{
    for (const ControlSpec& design : kForm1Controls) {
        if (design.id == id) {
            return design;
        }
    }
    // Every control the game names is in the table; a wrong id is a bug of
    // the caller, and the first entry is as good an answer as any.
    return kForm1Controls.front();
}

std::string ControlName(ControlId id)
{
    static constexpr const char* kNames[] = {"lblPlayer", "Label1",       "lblPlayerName", "lblName",
                                             "lblStatus", "lblShiji",     "cmdInputName",  "cmdStart",
                                             "lblJikkyou", "cmdBack"};
    std::string name = kNames[static_cast<int>(id.ctl)];
    switch (id.ctl) {
    case Ctl::Label1:
    case Ctl::cmdStart:
    case Ctl::lblJikkyou:
    case Ctl::cmdBack:
        return name;
    default:
        return name + "(" + std::to_string(id.index) + ")";
    }
}

}  // namespace marovane::window
