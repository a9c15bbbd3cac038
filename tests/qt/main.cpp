// The window tests run on one QApplication, drawn off screen.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The off-screen platform cannot pass fixed window sizes on to a window
// manager, nor raise one, and says so for every window; that is not news to
// these tests.
QtMessageHandler defaultHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")) ||
        message.contains(QLatin1String("does not support raise()"))) {
        return;
    }
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(QuietHandler);
    // Off screen also when the test list is read at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // As in the game: the main window ends the program itself when it is
    // closed, so closing the last window leaves no quit pending for the
    // next test.
    QApplication::setQuitOnLastWindowClosed(false);
    // The choices the game keeps between runs go to a folder of the tests'
    // own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
