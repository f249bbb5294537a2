// SPDX-License-Identifier: MIT
#include "window/program_end.h"

#include "window/form1.h"
#include "window/signal_bridge.h"

#include <QApplication>

namespace quorbel {

void end_with_window(Form1& window, SignalBridge& bridge) {
    // Not on the last window's close alone: a window hidden during a job has not closed yet.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &Form1::closed, QCoreApplication::instance(), &QCoreApplication::quit);
    QObject::connect(&bridge, &SignalBridge::received, &window, &Form1::close_for_termination);
    QObject::connect(&window, &Form1::terminationRepeated, &bridge, &SignalBridge::end_by);
}

} // namespace quorbel
