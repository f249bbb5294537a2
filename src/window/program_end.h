// SPDX-License-Identifier: MIT
#pragma once

namespace quorbel {

class Form1;
class SignalBridge;

// Ties the program's end to its window, as the program runs it: the program ends when the window has closed,
// which during a job is once the job has ended, though the window was hidden at once; a signal to end closes
// the window; another one while the window waits for a stopped job ends the program at once, by that signal.
void end_with_window(Form1& window, SignalBridge& bridge);

} // namespace quorbel
