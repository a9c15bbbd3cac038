// The game's look shared by its windows.
#include "look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <cmath>

namespace marovane::window {

QFont GameFont(double points, bool bold, bool italic)
{
    QFont font;
    // The proportional MS gothic first, then the IPA face the set-up
    // installs, then other Japanese gothic faces.
    font.setFamilies({QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void Name(QWidget* control, const QString& name)
{
    control->setObjectName(name);
    control->setAccessibleDescription(name);
}

void Centre(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.x() + (area.width() - window->width()) / 2,
                     area.y() + (area.height() - window->height()) / 2);
    }
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place,
                  const QFont& font, Qt::Alignment horizontal, bool bordered)
{
    auto* label = new QLabel(parent);
    Name(label, name);
    label->setGeometry(place);
    label->setFixedSize(place.size());
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(horizontal | Qt::AlignTop);
    // Text runs right up to the border, as the score sheet was laid out for.
    label->setIndent(0);
    if (bordered) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    return label;
}

}  // namespace marovane::window
