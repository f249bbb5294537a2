// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace quorbel {

// Gives the window's controls the accessible interfaces of their own, where Qt's say too little:
// - the window is a frame (Qt makes a plain widget a filler);
// - the list of files is a table with rows, columns and headers (Qt makes it a tree);
// - the application lists the context menu while it is open, so a screen reader finds the menu in the tree
//   (Qt leaves popups out of every list of children);
// - the progress bar's value is the share of the whole export done, which only grows, while the bar
//   itself restarts for every file; it is labelled by the progress label;
// - the progress label says "file 2 of 6" where it shows 2/6.
// Installed once for the application; a second call does nothing.
void install_accessible_interfaces();

// The share of the whole work done, in percent, from what the progress display shows: the label's k/n and
// the bar's value for file k, each file counted by its sectors (file_sectors, one per file), or alike where
// they are not known for n files or all are empty. 0 while the label shows anything else.
[[nodiscard]] double overall_percent(const QString& label_text, double bar_fraction,
                                     const std::vector<std::uint64_t>& file_sectors = {});

} // namespace quorbel
