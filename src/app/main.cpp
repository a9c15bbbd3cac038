// Marovane: a name-decided performance battle for two.
#include <QApplication>

#include "module1.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marovane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Marovane"));
    QApplication::setDesktopFileName(QStringLiteral("marovane"));
    // Hands control to the shared start-up once the QApplication exists and its names are set; its
    // result becomes the process exit status.
    return marovane::app::Main();
}
