// The game's look in Qt.
#include "look.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>
#include <memory>
#include <vector>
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

void Centre(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame is what the player sees: its caption bar counts too.
        const QSize outer = window->frameGeometry().size();
        window->move(area.x() + (area.width() - outer.width()) / 2,
                     area.y() + (area.height() - outer.height()) / 2);
    }
}

namespace {

// Centres its window once more when the window manager has put a frame
// around it, then goes.
class CentreWhenFramed final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            window->frameGeometry().size() != window->size()) {
            window->removeEventFilter(this);
            Centre(window);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void KeepCentredWhenFramed(QWidget* window)
{
    Centre(window);
    window->installEventFilter(new CentreWhenFramed(window));
}

namespace {

// A label that draws its own text at the game's line pitch. QLabel keeps the
// text (a screen reader reads it from there) and the look of the border;
// only the drawing of the text is this class's.
class GameLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Lay();

    // The text laid out for the present text, font and width.
    QString laidText_;
    std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
    bool laid_ = false;
};

void GameLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        laid_ = false;
    }
    QLabel::changeEvent(event);
}

void GameLabel::resizeEvent(QResizeEvent* event)
{
    laid_ = false;
    QLabel::resizeEvent(event);
}

// Lays the text out as the score sheet always showed it: a line break at
// every CR LF (or LF alone; a CR alone reads as a space), wrapping at word
// boundaries inside the label's width, left-aligned or centred whatever the
// script of the text. Each line keeps the order the Unicode bidirectional
// rules give its characters, but every paragraph runs left to right, so a
// name in Arabic or Hebrew never turns the box around. Lines follow each
// other at the game's pitch; the first baseline sits where the face puts it.
// Lines below the label's height are not laid out.
void GameLabel::Lay()
{
    laidText_ = text();
    laid_ = true;
    paragraphs_.clear();

    QString text = laidText_;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));

    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    const qreal pitch = window::LinePitch(font().pixelSize() > 0 ? font().pixelSize()
                                                                  : qRound(metrics.height()));
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    QTextOption option(horizontal == Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);

    int lineNo = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (lineNo * pitch >= area.height()) {
            break;  // cut off at the label's height
        }
        auto layout = std::make_unique<QTextLayout>(paragraph, font(), this);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(area.width());
            // Baselines at a fixed pitch, whatever fallback face a line uses.
            line.setPosition(QPointF(0, lineNo * pitch + metrics.ascent() - line.ascent()));
            ++lineNo;
            if (lineNo * pitch >= area.height()) {
                break;
            }
        }
        layout->endLayout();
        paragraphs_.push_back(std::move(layout));
    }
}

void GameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    if (!laid_ || laidText_ != text()) {
        Lay();
    }
    const QRect area = contentsRect();
    painter.setClipRect(area);
    painter.setPen(palette().color(foregroundRole()));
    for (const auto& paragraph : paragraphs_) {
        paragraph->draw(&painter, area.topLeft());
    }
}

}  // namespace

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place,
                  const QFont& font, Qt::Alignment horizontal, bool bordered)
{
    auto* label = new GameLabel(parent);
    label->setObjectName(name);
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

void AnnouncePolitely(QWidget* window, const QString& text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window, text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    static_cast<void>(window);
    static_cast<void>(text);
#endif
}

}  // namespace marovane::qt
