// SPDX-License-Identifier: MIT
#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace quorbel {

// The types and icons that Qt's own file dialog shows, taken from the files' names alone. Qt's default reads
// the start of every file it lists to guess its type, on the window's thread, so a folder on a card that reads
// slowly would hold the window (and any stop) for seconds; a name costs nothing to look at. Folders and what is
// no regular file keep the icons and types Qt gives them, which it takes from the kind of entry alone.
class NameIconProvider final : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;

private:
    QMimeDatabase m_types;
};

// The one provider of every Qt file dialog of the program; it lives as long as the program, so no dialog's model
// outlives it.
[[nodiscard]] NameIconProvider& name_icon_provider();

} // namespace quorbel
