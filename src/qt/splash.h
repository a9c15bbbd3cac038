// The two start-up windows in Qt: the maker's splash and the title, each
// shown for a few seconds before the main window opens.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <functional>

#include "app/program.h"
#include "window/layout.h"

namespace marovane::qt {

class FullTimer;

// What both start-up windows share: borderless, out of the taskbar, centred,
// shown modally and closed by their own timer (Timer1) after the whole time,
// never earlier. Esc does not skip them; closing one through the window
// system (its close message, Alt+F4) ends the program.
class StartWindow : public QDialog {
public:
    StartWindow(const QString& name, const window::Twips& client, int showMs, QWidget* parent);

    // True once a close has come through the window system, also after the
    // timer had hidden the window.
    bool Closed() const { return closed_; }
    // Runs at each such close.
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1_Timer();

    FullTimer* Timer1_ = nullptr;
    bool closed_ = false;
};

// The maker's splash: the maker's logo on grey inside a thin outline.
class frmInit final : public StartWindow {
public:
    explicit frmInit(int showMs = app::kSplashMs, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap logo_;
};

// The title window: the title logo in a sunken frame above the credit line.
class frmTitle final : public StartWindow {
public:
    explicit frmTitle(int showMs = app::kSplashMs, QWidget* parent = nullptr);
};

}  // namespace marovane::qt
