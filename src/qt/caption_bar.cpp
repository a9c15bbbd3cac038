// The caption bar the game's framed windows draw themselves on Wayland.
#include "caption_bar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

namespace marovane::qt {

bool OwnCaptionBar()
{
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

namespace {

constexpr int kTextMargin = 8;  // left of the caption

QFont CaptionFont(const QWidget& window)
{
    QFont font = window.font();
    font.setBold(true);
    return font;
}

// The close box: a cross, on red while the pointer is over it or it is held.
class CloseBoxButton final : public QAbstractButton {
public:
    explicit CloseBoxButton(QWidget* parent) : QAbstractButton(parent)
    {
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hot = isDown() || underMouse();
        if (hot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? QColor(0xa0, 0x20, 0x20) : QColor(0xd0, 0x30, 0x30));
            painter.drawRoundedRect(QRectF(rect()), 3, 3);
        }
        QPen pen(hot ? QColor(Qt::white) : palette().color(QPalette::WindowText));
        pen.setWidthF(1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF cross = QRectF(rect()).adjusted(width() * 0.32, height() * 0.32,
                                                     -width() * 0.32, -height() * 0.32);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

}  // namespace

int CaptionBar::HeightFor(const QWidget& window)
{
    return std::max(28, QFontMetrics(CaptionFont(window)).height() + 12);
}

CaptionBar::CaptionBar(QWidget* window)
    : QWidget(window), close_(new CloseBoxButton(this))
{
    setObjectName(QStringLiteral("CaptionBar"));
    setAccessibleName(window->windowTitle());
    setGeometry(0, 0, window->width(), HeightFor(*window));

    close_->setObjectName(QStringLiteral("CloseBox"));
    close_->setAccessibleName(QStringLiteral(u"閉じる"));
    close_->setToolTip(QStringLiteral(u"閉じる"));
    // Not in the window's key order: the buttons of the score sheet are.
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QAbstractButton::clicked, window, &QWidget::close);

    connect(window, &QWidget::windowTitleChanged, this, [this](const QString& title) {
        setAccessibleName(title);
        update();
    });
    window->installEventFilter(this);
}

bool CaptionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Resize) {
        resize(window()->width(), height());
    }
    return false;
}

void DrawWindowEdge(QWidget& window)
{
    QPainter painter(&window);
    painter.setPen(window.palette().color(QPalette::Dark));
    painter.drawRect(window.rect().adjusted(0, 0, -1, -1));
}

void CaptionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int side = height() - 6;
    close_->setGeometry(width() - side - 3, 3, side, side);
}

void CaptionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Darker while the window is the active one, as desktops mark it.
    const bool active = window()->isActiveWindow();
    const QColor face = palette().color(QPalette::Active, QPalette::Window);
    painter.fillRect(rect(), active ? face.darker(118) : face.darker(104));
    painter.setPen(palette().color(QPalette::Active, QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);

    // The caption, cut with an ellipsis where it would run under the close box.
    painter.setFont(CaptionFont(*window()));
    QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    if (!active) {
        ink.setAlpha(150);
    }
    painter.setPen(ink);
    const QRect text(kTextMargin, 0, close_->x() - 2 * kTextMargin, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight,
                                                      text.width()));
}

void CaptionBar::mousePressEvent(QMouseEvent* event)
{
    // The compositor moves the window while the button is held.
    if (event->button() == Qt::LeftButton) {
        if (QWindow* handle = window()->windowHandle()) {
            handle->startSystemMove();
        }
    }
    event->accept();
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click maximises on a desktop's own bar; the window's size is fixed.
    event->accept();
}

void CaptionBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace marovane::qt
