#include "window/form1.h"
#include "window/qt_dialogs.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-data-file-creator"));
    quorbel::QtDialogs dialogs;
    quorbel::Form1 window(dialogs);
    window.show();
    return QApplication::exec();
}
