#include "window/form1.h"
#include "window/qt_dialogs.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-data-file-creator"));
    // Desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorbel.DataFileCreator"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.quorbel.DataFileCreator")));
    quorbel::QtDialogs dialogs;
    quorbel::Form1 window(dialogs);
    window.show();
    return QApplication::exec();
}
