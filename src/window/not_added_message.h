// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/posix_io.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

class QFontMetrics;
class QWidget;

namespace quorbel {

// The most names the warning of Open list shows, of both kinds together, and the warning of files too large to
// pack; each says how many more there are.
inline constexpr std::size_t not_added_max_names = 20;

// The warning of Open list for the names of a list file that were not added: first those where nothing is,
// then those where something other than a file is, each saying what is there. It fits a screen however many
// and however long the names are: at most not_added_max_names names, then "and K more" for each kind cut
// short, and every name, the list's own too, escaped and then elided in the middle to name_width pixels.
[[nodiscard]] QString not_added_message(const std::string& list_path, const std::vector<std::string>& missing,
                                        const std::vector<std::pair<std::string, PathKind>>& not_files,
                                        const QFontMetrics& metrics, int name_width);

// not_added_message for a message box over window: in a message box's font, each name at most as wide as the
// box keeps its text on the window's screen, so that it takes one line.
[[nodiscard]] QString not_added_warning(const QWidget& window, const std::string& list_path,
                                        const std::vector<std::string>& missing,
                                        const std::vector<std::pair<std::string, PathKind>>& not_files);

// The warning of Add (and of a drop or an opened list) for files too large to be packed, which were not added,
// bounded as Open list's is: at most not_added_max_names names, each escaped and elided in the middle to
// name_width pixels, then "and K more".
[[nodiscard]] QString too_large_message(const std::vector<std::string>& paths, const QFontMetrics& metrics,
                                        int name_width);

// too_large_message for a message box over window, as not_added_warning is.
[[nodiscard]] QString too_large_warning(const QWidget& window, const std::vector<std::string>& paths);

} // namespace quorbel
