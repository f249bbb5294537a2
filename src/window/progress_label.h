// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace quorbel {

// The progress label of an export or a check. It keeps the text of every report as it comes and draws it
// only when asked, so that reports can come faster than a screen shows them.
class ProgressLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void set_reported_text(const QString& text) { m_reported_text = text; }
    // Shows the last reported text.
    void draw() { setText(m_reported_text); }

private:
    QString m_reported_text;
};

} // namespace quorbel
