// The two start-up windows in Qt.
#include "splash.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "look.h"

namespace marovane::qt {

namespace {

// Borderless, without caption bar and out of the taskbar, centred on the
// screen, closing itself after `showMs`.
QTimer* SetUpStartWindow(QDialog* window, const QString& name, QSize client, int showMs)
{
    window->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    window->setObjectName(name);
    window->setAccessibleDescription(name);
    window->setWindowTitle(QStringLiteral("Marovane"));
    window->setFixedSize(client);
    Centre(window);
    auto* timer = new QTimer(window);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setInterval(showMs);
    timer->start();  // runs from the moment the window is made
    return timer;
}

}  // namespace

frmInit::frmInit(int showMs, QWidget* parent)
    : QDialog(parent), logo_(QStringLiteral(":/art/maker.bmp"))
{
    Timer1_ = SetUpStartWindow(this, QStringLiteral("frmInit"), TwipSize(window::kInitClient), showMs);
    connect(Timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

void frmInit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(window::kInitGrey, window::kInitGrey, window::kInitGrey));
    painter.drawPixmap(0, 0, logo_);
    // Shape1: a one-pixel outline along the window's edges.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmInit::Timer1_Timer()
{
    Timer1_->stop();
    accept();
}

frmTitle::frmTitle(int showMs, QWidget* parent) : QDialog(parent)
{
    Timer1_ = SetUpStartWindow(this, QStringLiteral("frmTitle"), TwipSize(window::kTitleClient), showMs);
    connect(Timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    // Picture1: the title logo in the picture box's sunken frame, the box
    // sized to its picture.
    auto* picture = new QLabel(this);
    Name(picture, QStringLiteral("Picture1"));
    picture->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    picture->setPixmap(QPixmap(QStringLiteral(":/art/title.bmp")));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->move(window::Px(window::kTitlePicture.left), window::Px(window::kTitlePicture.top));
    picture->setFixedSize(picture->sizeHint());
    picture->setAccessibleName(QStringLiteral("Marovane"));

    auto* credit = MakeLabel(this, QStringLiteral("Label1"), TwipRect(window::kTitleCredit),
                             GameFont(window::kTitleCreditFace), Qt::AlignHCenter, false);
    credit->setText(Q(window::kCredit));
}

void frmTitle::Timer1_Timer()
{
    Timer1_->stop();
    accept();
}

}  // namespace marovane::qt
