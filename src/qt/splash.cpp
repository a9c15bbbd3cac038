// The two start-up windows in Qt.
#include "splash.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "look.h"
#include "pacer.h"

namespace marovane::qt {

StartWindow::StartWindow(const QString& name, const window::Twips& client, int showMs,
                         QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setObjectName(name);
    // What a screen reader says as the window shows; the object name is the
    // code's alone.
    setWindowTitle(Q(window::kStartingTitle));
    setFixedSize(TwipSize(client));
    Centre(this);
    Timer1_ = new FullTimer(this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1_, &FullTimer::Elapsed, this, [this] { Timer1_Timer(); });
    Timer1_->Start(showMs);  // runs from the moment the window is made
}

// Only the timer closes the window: Esc, which closes any other dialog,
// does nothing here.
void StartWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A close rejects a window still up; one that comes after its timer hid it
// is noted all the same: the player pressed the close box as the window went.
void StartWindow::closeEvent(QCloseEvent* event)
{
    closed_ = true;
    QDialog::closeEvent(event);
    event->accept();
    if (onClose) {
        onClose();
    }
}

void StartWindow::Timer1_Timer()
{
    Timer1_->Stop();
    accept();
}

frmInit::frmInit(int showMs, QWidget* parent)
    : StartWindow(QStringLiteral("frmInit"), window::kInitClient, showMs, parent),
      logo_(QStringLiteral(":/art/maker.bmp"))
{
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

frmTitle::frmTitle(int showMs, QWidget* parent)
    : StartWindow(QStringLiteral("frmTitle"), window::kTitleClient, showMs, parent)
{
    // Picture1: the title logo in the picture box's sunken frame, the box
    // sized to its picture.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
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

}  // namespace marovane::qt
