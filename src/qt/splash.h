// The two start-up windows in Qt: the maker's splash and the title, each
// shown for a few seconds before the main window opens.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "app/module1.h"
#include "window/layout.h"

namespace marovane::qt {

class FullTimer;

// What both start-up windows share: borderless, out of the taskbar, centred,
// shown modally and closed by their own timer (Timer1) after the whole time,
// never earlier. Esc does not skip them; closing one through the window
// system moves on to the next window at once.
class StartWindow : public QDialog {
public:
    StartWindow(const QString& name, const window::Twips& client, int showMs, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Timer1_Timer();

    FullTimer* Timer1_ = nullptr;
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
