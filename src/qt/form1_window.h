// The main window in Qt: the score sheet of the two performers, the buttons
// and the commentary box, built from the game's layout table. It draws what
// the screen flow tells it and forwards its clicks, timer and close box.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <utility>

#include "app/program.h"
#include "game/random.h"
#include "window/layout.h"
#include "window/watch.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

namespace marovane::qt {

class ContestsWindow;
class Pacer;

class Form1Window : public QWidget, public app::MainWindow {
    Q_OBJECT

public:
    // `pacer` holds each commentary step; it outlives the window, and so
    // does `random`, the program's one source of chance (nothing: the links
    // copied then name the performers only).
    explicit Form1Window(Pacer& pacer, GameRandom* random = nullptr, QWidget* parent = nullptr);
    ~Form1Window() override;

    void Attach(window::Form1& flow) override;
    void Show() override;

    void SetCaption(const std::u16string& text) override;
    void SetText(window::ControlId label, const std::u16string& text) override;
    void SetEnabled(window::ControlId button, bool enabled) override;
    void SetVisible(window::ControlId button, bool visible) override;
    void SetFocus(window::ControlId button) override;
    std::u16string AskName(std::u16string_view prompt, std::u16string_view title,
                           const std::u16string& preset) override;
    void Announce(const std::u16string& text) override;
    void Repaint() override;
    void Hold(std::int32_t ms) override;
    void SetMusicCheck(bool enabled) override;
    void End() override;

    // Opens a battle link on the sheet (the menu's リンクを開く…, or the
    // command line's): what was wrong is told in a message box.
    void OpenLink(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using Key = std::pair<int, int>;  // control kind and index
    static Key KeyOf(window::ControlId id) { return {static_cast<int>(id.ctl), id.index}; }
    QLabel* Label(window::ControlId id) const;
    QPushButton* Button(window::ControlId id) const;
    void BuildMenuBar(int top);
    void ChoosePace(window::Pace pace);
    void CopyLink();
    void AskLink();

    ContestsWindow* Contests();

    Pacer& pacer_;
    window::Watch watch_;
    QMenuBar* menuBar_ = nullptr;
    QAction* copyLink_ = nullptr;
    QAction* openLink_ = nullptr;
    window::Form1* flow_ = nullptr;
    std::unique_ptr<ContestsWindow> contests_;  // made when first opened
    std::map<Key, QWidget*> controls_;
    QTimer* BGM_Check_ = nullptr;
};

}  // namespace marovane::qt
