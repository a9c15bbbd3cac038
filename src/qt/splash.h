// The two start-up windows in Qt: the maker's splash and the title, each
// shown for a few seconds before the main window opens.
#pragma once

#include <QDialog>
#include <QPixmap>

#include "app/module1.h"

class QTimer;

namespace marovane::qt {

// The maker's splash: the maker's logo on grey inside a thin outline. Shown
// modally; it closes itself when its timer fires.
class frmInit final : public QDialog {
public:
    explicit frmInit(int showMs = app::kSplashMs, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Timer1_Timer();

    QPixmap logo_;
    QTimer* Timer1_ = nullptr;
};

// The title window: the title logo in a sunken frame above the credit line.
// Shown modally; it closes itself when its timer fires.
class frmTitle final : public QDialog {
public:
    explicit frmTitle(int showMs = app::kSplashMs, QWidget* parent = nullptr);

private:
    void Timer1_Timer();

    QTimer* Timer1_ = nullptr;
};

}  // namespace marovane::qt
