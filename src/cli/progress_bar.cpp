// SPDX-License-Identifier: MIT
#include "cli/progress_bar.h"

#include "datafile/format.h"
#include "datafile/posix_io.h"
#include "datafile/printable_name.h"
#include "entrylist/format_size.h"

#include <algorithm>
#include <cstdio>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorbel::cli {

namespace {

// Below the time between two reports of a check on a slow card (one at the end of a piece once 50 ms passed),
// so that each of them is drawn: a longer interval skipped every other one there, and the bar stood still for
// 0.3 s at 2 MiB/s.
constexpr auto redraw_interval = std::chrono::milliseconds(40);
constexpr std::size_t bar_width = 20;

int terminal_columns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    return format_size(static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX)), SizeMode::units);
}

// The end of a name in at most width bytes, escaped as every name is shown, so a name can neither move the
// cursor nor turn the line around. The name is cut at a character's start before it is escaped, never in an
// escape, whose rest would show what the name does not hold ("02E}" of "\u{202E}", a lone "\" before a letter).
// A name is at most 255 bytes, so trying each start is cheap.
std::string shown_name(const std::string& path, std::size_t width) {
    const std::string name = split_path(path).name;
    for (std::size_t start = 0; start < name.size(); ++start) {
        if ((static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
            continue;
        std::string shown = printable_name(name.substr(start));
        if (shown.size() <= width)
            return shown;
    }
    return {};
}

} // namespace

ProgressBar::ProgressBar(const std::vector<std::string>& input_paths, bool shown, const StopRequest& stop,
                         std::string title)
    : m_paths(input_paths)
    , m_shown(shown)
    , m_stop(stop)
    , m_title(std::move(title)) {}

bool ProgressBar::measuring() {
    m_start = std::chrono::steady_clock::now();
    if (m_shown) {
        for (const std::string& path : m_paths) {
            struct stat status {};
            const std::uint64_t size =
                ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
            m_sizes.push_back(size);
            m_total += size;
        }
    }
    return !m_stop.requested();
}

bool ProgressBar::file_start(int k, int n) {
    if (m_shown) {
        m_before = 0;
        for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(k) && i < m_sizes.size(); ++i)
            m_before += m_sizes[i];
        m_file = k;
        m_files = n;
        m_done = m_before;
        draw(true);
    }
    return !m_stop.requested();
}

bool ProgressBar::sector(std::uint32_t j, std::uint32_t) {
    if (m_shown) {
        m_done = m_before + std::uint64_t{j} * sector_size;
        draw(false);
    }
    return !m_stop.requested();
}

bool ProgressBar::stopping() {
    return m_stop.requested();
}

void ProgressBar::finish(bool complete) {
    if (!m_shown)
        return;
    if (complete) {
        m_done = m_total;
        draw(true);
    }
    if (m_drawn.exchange(false))
        std::fputc('\n', stderr);
}

void ProgressBar::clear_for_message() {
    if (m_drawn.exchange(false)) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressBar::draw(bool force) {
    if (m_stop.requested())
        return; // a message about the stop may stand on this line
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_last_draw < redraw_interval)
        return;
    m_last_draw = now;
    const double part = m_total == 0 ? 1.0 : static_cast<double>(m_done) / static_cast<double>(m_total);
    const auto filled = static_cast<std::size_t>(part * bar_width);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const std::string rate =
        seconds > 0 ? size_text(static_cast<std::uint64_t>(static_cast<double>(m_done) / seconds)) + "/s" : "";

    // Appended piece by piece: g++ 12 at -O3 wrongly flags "literal" + std::string as an overlapping copy.
    std::string bar = m_title;
    bar += "[";
    bar.append(filled, '#').append(bar_width - filled, '.').append("] ");
    const std::string count = std::to_string(m_file) + "/" + std::to_string(m_files) + " ";
    const std::string figures = "  " + size_text(m_done) + " of " + size_text(m_total) + "  " + rate;
    const std::size_t used = bar.size() + count.size() + figures.size();
    const auto columns = static_cast<std::size_t>(terminal_columns() - 1);
    const std::size_t room = columns > used ? columns - used : 0;
    const std::string name = m_file > 0 ? shown_name(m_paths[static_cast<std::size_t>(m_file - 1)], room) : "";
    std::fprintf(stderr, "\r%s%s%s%s\033[K", bar.c_str(), count.c_str(), name.c_str(), figures.c_str());
    std::fflush(stderr);
    m_drawn = true;
}

} // namespace quorbel::cli
