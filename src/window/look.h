// The game's look shared by its windows: the Japanese gothic face, sizes
// pinned to 96 dpi, and positions given in twips.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <string>

class QLabel;
class QWidget;

namespace marovane::window {

// Fifteen twips make one pixel at 96 dots per inch.
constexpr int Px(int twips) { return twips / 15; }
inline QRect TwipRect(int left, int top, int width, int height)
{
    return {Px(left), Px(top), Px(width), Px(height)};
}

// The game's face at `points` (12, 14.25, 18, ...) as pixels at 96 dpi, so
// the layout holds on every screen; high-dpi scaling then grows it evenly.
QFont GameFont(double points, bool bold = false, bool italic = false);

// Gives a control its name from the window's table, as object name and as
// accessible description (the accessible name of a label stays empty so a
// screen reader reads its text).
void Name(QWidget* control, const QString& name);

// A label of the score sheet: fixed size, plain text (a name that looks like
// markup is shown as typed), wrapping at its width and cut at its height.
// Text starts at the top; `bordered` gives the sunken single border.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place,
                  const QFont& font, Qt::Alignment horizontal, bool bordered);

// Places a top-level window in the middle of the primary screen.
void Centre(QWidget* window);

// UTF-16 text of the game as Qt text and back.
inline QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

}  // namespace marovane::window
