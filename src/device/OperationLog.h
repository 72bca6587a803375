#pragma once

#include "platform/LogColour.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextEdit>

namespace zt {

class Clock;

// The operation log at the bottom of a device window: one time-stamped,
// coloured line per step. It shows the latest lines only: monitoring writes
// two lines a sample for as long as it runs.
class OperationLog : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 20000;

    OperationLog(const Clock& clock, QWidget* parent = nullptr);

    // Appends "hh:mm:ss.zzz -- text" and puts the caret at the end.
    void append(LogColour colour, const QString& text);

    // The plain lines shown, oldest first (for tests and support).
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QList<LogColour> colours() const { return m_colours; }

    static QColor toColor(LogColour c);
    static QString formatLine(const QTime& time, const QString& text);

private:
    const Clock& m_clock;
    QList<LogColour> m_colours;
};

} // namespace zt
