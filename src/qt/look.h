// The game's look in Qt: the Japanese gothic face, sizes pinned to 96 dpi,
// and positions given in twips.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <string>
#include <string_view>

#include "window/layout.h"

class QLabel;
class QWidget;

namespace marovane::qt {

inline QRect TwipRect(const window::Twips& t)
{
    return {window::Px(t.left), window::Px(t.top), window::Px(t.width), window::Px(t.height)};
}
inline QSize TwipSize(const window::Twips& t) { return {window::Px(t.width), window::Px(t.height)}; }

// The game's face as pixels at 96 dpi, so the layout holds on every screen;
// high-dpi scaling then grows it evenly.
QFont GameFont(const window::Face& face);

// A label of the score sheet: fixed size, plain text (a name that looks like
// markup is shown as typed), wrapping at its width and cut at its height.
// Text starts at the top; `bordered` gives the sunken single border. `name`,
// from the window's table, is its object name, by which tests and tools find
// it; a screen reader reads the label's text and never that name.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place,
                  const QFont& font, Qt::Alignment horizontal, bool bordered);

// Places a top-level window, frame and all, in the middle of the primary
// screen.
void Centre(QWidget* window);
// The same, and again once the window manager has framed the window (the
// frame's size is known only then; without it the caption bar would push
// the window below the middle).
void KeepCentredWhenFramed(QWidget* window);

// A polite announcement to a screen reader from `window` (Qt 6.8 and later);
// older Qt has none, and the window is silent there.
void AnnouncePolitely(QWidget* window, const QString& text);

// UTF-16 text of the game as Qt text and back.
inline QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

}  // namespace marovane::qt
