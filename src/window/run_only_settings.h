#pragma once

#include <QTemporaryDir>

namespace quorbel {

// Nothing persists between runs: Qt's file dialog keeps its history, last folder, view and sidebar in the
// user's settings, so while this object lives those settings go to a folder of their own, which is removed
// with it. Create it before the first dialog and keep it until the program ends.
class RunOnlySettings {
public:
    RunOnlySettings();
    RunOnlySettings(const RunOnlySettings&) = delete;
    RunOnlySettings& operator=(const RunOnlySettings&) = delete;

    [[nodiscard]] QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

} // namespace quorbel
