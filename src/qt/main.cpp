// Marovane: a name-decided performance battle for two.
#include <QApplication>
#include <cstdio>

#include "platform.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marovane"));
    // The menu entry's id, so that Wayland desktops match the window to it.
    QApplication::setDesktopFileName(QStringLiteral("io.github.marovane.Marovane"));
    marovane::qt::Shell shell;
    QString error;
    if (!marovane::qt::ReadCommandLine(QApplication::arguments(), shell, error)) {
        std::fprintf(stderr, "marovane: %s\n", qPrintable(error));
        return 2;
    }
    return marovane::qt::RunGame(shell);
}
