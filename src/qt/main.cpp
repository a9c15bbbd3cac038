// Marovane: a name-decided performance battle for two.
#include <QApplication>

#include "platform.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marovane"));
    // The menu entry's id, so that Wayland desktops match the window to it.
    QApplication::setDesktopFileName(QStringLiteral("io.github.marovane.Marovane"));
    return marovane::qt::RunGame();
}
