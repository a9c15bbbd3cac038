// The game's look in Qt.
#include "look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace marovane::qt {

QFont GameFont(const window::Face& face)
{
    QFont font;
    // The proportional MS gothic first, then the IPA face the set-up
    // installs, then other Japanese gothic faces.
    QStringList families;
    for (const char16_t* family : window::kFaceFamilies) {
        families << QString::fromUtf16(family);
    }
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(window::FacePixels(face.points));
    font.setBold(face.bold);
    font.setItalic(face.italic);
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

}  // namespace marovane::qt
