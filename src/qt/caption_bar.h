// The main window's own caption bar, for Wayland desktops.
//
// On X11 the window manager draws the frame, and the window's hints (fixed
// size, a close box only) tell it which buttons to offer. On Wayland many
// compositors draw no frames at all (GNOME, weston); Qt then draws its own,
// and that one has minimise and maximise buttons whatever the window asks
// for. Maximise cannot work for a window of fixed size, and a strict
// compositor ends the program's connection when the window keeps its size.
// The name dialog is no better off: its height is fixed. So on Wayland the
// game's windows go without a frame from anyone and draw this bar
// themselves: the caption and the close box, nothing else. A press on the
// bar moves the window, as a desktop's own caption bar does.
#pragma once

#include <QWidget>

class QAbstractButton;

namespace marovane::qt {

// True where the game's framed windows draw their own caption bar (Wayland).
bool OwnCaptionBar();

// The thin edge of a window that has no frame around it, drawn from its
// paint event.
void DrawWindowEdge(QWidget& window);

class CaptionBar final : public QWidget {
    Q_OBJECT

public:
    // Spans the top of `window` at any width, showing its title; the close
    // box closes it. The window keeps the bar's height free at its top.
    explicit CaptionBar(QWidget* window);

    // The bar's height in pixels, for the font the window gives it.
    static int HeightFor(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* close_;
};

}  // namespace marovane::qt
