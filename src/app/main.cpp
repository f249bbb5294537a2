#include "window/form1.h"
#include "window/no_saved_settings.h"
#include "window/qt_dialogs.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-data-file-creator"));
    // Desktops match the window to its menu entry and icon by this name.
    const QString app_id = QStringLiteral(QUORBEL_APP_ID);
    QGuiApplication::setDesktopFileName(app_id);
    QApplication::setWindowIcon(QIcon::fromTheme(app_id));
    quorbel::disable_saved_settings();
    quorbel::QtDialogs dialogs;
    quorbel::Form1 window(dialogs);
    window.show();
    return QApplication::exec();
}
