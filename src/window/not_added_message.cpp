// SPDX-License-Identifier: MIT
#include "window/not_added_message.h"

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

} // namespace

QString not_added_message(const std::string& list_path, const std::vector<std::string>& missing,
                          const std::vector<std::pair<std::string, PathKind>>& not_files, const QFontMetrics& metrics,
                          int name_width) {
    const std::size_t max = not_added_max_names;
    const std::size_t shown_missing = std::min(missing.size(), max - std::min(not_files.size(), max / 2));
    const std::size_t shown_not_files = std::min(not_files.size(), max - shown_missing);
    const QString list = elided(quoted_name(list_path), metrics, name_width);
    QStringList parts;
    if (!missing.empty()) {
        QStringList names;
        for (std::size_t i = 0; i < shown_missing; ++i)
            names.append(elided(printable_name(missing[i]), metrics, name_width));
        parts.append(section(QStringLiteral("These files that ") + list +
                                 QStringLiteral(" names do not exist, and were not added"),
                             names, shown_missing, missing.size()));
    }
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
    // A message box wraps its text at half the screen's width, 500 pixels at most; a name cut to that, less
    // room for the box's icon and margins, keeps to one line, so the box stays as tall as its lines whatever
    // the screen's size (names cut to the screen's width took several lines each on a wide screen).
    const QScreen* screen = window.screen();
    const int screen_width = screen != nullptr ? screen->availableGeometry().width() : 800;
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const int width = std::max(std::min(screen_width / 2, 500) - 3 * icon, 100);
    return not_added_message(list_path, missing, not_files, QFontMetrics(QApplication::font("QMessageBox")), width);
}

} // namespace quorbel
