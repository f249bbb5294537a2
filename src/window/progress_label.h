// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace quorbel {

// The export's progress label. It keeps the text of every report as it comes and draws it only when asked,
// so that reports can come faster than a screen shows them.
class ProgressLabel final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString reportedText READ reported_text)

public:
    using QLabel::QLabel;

    void set_reported_text(const QString& text) { m_reported_text = text; }
    [[nodiscard]] const QString& reported_text() const { return m_reported_text; }
    // Shows the last reported text.
    void draw() { setText(m_reported_text); }

private:
    QString m_reported_text;
};

} // namespace quorbel
