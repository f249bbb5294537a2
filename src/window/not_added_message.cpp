// SPDX-License-Identifier: MIT
#include "window/not_added_message.h"

#include "datafile/format.h"
#include "datafile/printable_name.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace quorbel {

namespace {

// What is at a name of the list instead of a file, after the name.
QString what_is_there(const PathKind& kind) {
    switch (kind.kind) {
    case FileKind::folder:
        return QStringLiteral("is a folder");
    case FileKind::device:
        return QStringLiteral("is a device");
    case FileKind::pipe:
        return QStringLiteral("is a pipe");
    case FileKind::socket:
        return QStringLiteral("is a socket");
    case FileKind::regular:
    case FileKind::missing:
    case FileKind::unreachable:
        break;
    }
    return QStringLiteral("could not be looked at: ") + QString::fromLocal8Bit(std::strerror(kind.error));
}

// A shown name cut to width pixels, its middle left out. A name of thousands of characters is cut to its ends
// first, so that only what can be seen is measured: no character is narrower than a pixel.
QString elided(const std::string& shown, const QFontMetrics& metrics, int width) {
    QString text = QString::fromStdString(shown);
    const qsizetype keep = std::max(width, 1);
    if (text.size() > 2 * keep + 1)
        text = text.left(keep) + QChar(0x2026) + text.right(keep);
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

// The heading, the first count lines, and how many more there are.
QString section(const QString& heading, const QStringList& lines, std::size_t count, std::size_t all) {
    QString text = heading + QStringLiteral(":\n\n") + lines.join(QLatin1Char('\n'));
    if (all > count)
        text += QStringLiteral("\nand ") + QString::number(all - count) + QStringLiteral(" more");
    return text;
}

// Each name escaped and elided, at most max of them.
QStringList shown_names(const std::vector<std::string>& paths, std::size_t max, const QFontMetrics& metrics,
                        int width) {
    QStringList names;
    for (std::size_t i = 0; i < std::min(paths.size(), max); ++i)
        names.append(elided(printable_name(paths[i]), metrics, width));
    return names;
}

// The width a name may take in a message box over window: a message box wraps its text at half the screen's
// width, 500 pixels at most; a name cut to that, less room for the box's icon and margins, keeps to one line,
// so the box stays as tall as its lines whatever the screen's size (names cut to the screen's width took
// several lines each on a wide screen).
int name_width_in_box(const QWidget& window) {
    const QScreen* screen = window.screen();
    const int screen_width = screen != nullptr ? screen->availableGeometry().width() : 800;
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return std::max(std::min(screen_width / 2, 500) - 3 * icon, 100);
}

QFontMetrics box_metrics() {
    return QFontMetrics(QApplication::font("QMessageBox"));
}

} // namespace

QString not_added_message(const std::string& list_path, const std::vector<std::string>& missing,
                          const std::vector<std::pair<std::string, PathKind>>& not_files, const QFontMetrics& metrics,
                          int name_width) {
    const std::size_t max = not_added_max_names;
    const std::size_t shown_missing = std::min(missing.size(), max - std::min(not_files.size(), max / 2));
    const std::size_t shown_not_files = std::min(not_files.size(), max - shown_missing);
    const QString list = elided(quoted_name(list_path), metrics, name_width);
    QStringList parts;
    if (!missing.empty())
        parts.append(section(QStringLiteral("These files that ") + list +
                                 QStringLiteral(" names do not exist, and were not added"),
                             shown_names(missing, shown_missing, metrics, name_width), shown_missing, missing.size()));
    if (!not_files.empty()) {
        QStringList names;
        for (std::size_t i = 0; i < shown_not_files; ++i)
            names.append(elided(quoted_name(not_files[i].first), metrics, name_width) + QLatin1Char(' ') +
                         what_is_there(not_files[i].second));
        parts.append(section(QStringLiteral("These names in ") + list +
                                 QStringLiteral(" are not regular files, and were not added"),
                             names, shown_not_files, not_files.size()));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString not_added_warning(const QWidget& window, const std::string& list_path, const std::vector<std::string>& missing,
                          const std::vector<std::pair<std::string, PathKind>>& not_files) {
    return not_added_message(list_path, missing, not_files, box_metrics(), name_width_in_box(window));
}

QString too_large_message(const std::vector<std::string>& paths, const QFontMetrics& metrics, int name_width) {
    const std::size_t shown = std::min(paths.size(), not_added_max_names);
    return section(QString::fromUtf8(too_large_reason) + QStringLiteral(". These were not added"),
                   shown_names(paths, shown, metrics, name_width), shown, paths.size());
}

QString too_large_warning(const QWidget& window, const std::vector<std::string>& paths) {
    return too_large_message(paths, box_metrics(), name_width_in_box(window));
}

} // namespace quorbel
