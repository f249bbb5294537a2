// SPDX-License-Identifier: MIT
#pragma once

namespace quorbel {

// Nothing persists between runs, but Qt's file dialog keeps its history, last folder, view and sidebar in
// the user's settings. This points those settings at a folder that no one can create, so they are never
// written (nor read); nothing is left behind either, however the program ends. Call it before the first
// dialog.
void disable_saved_settings();

} // namespace quorbel
