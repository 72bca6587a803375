#pragma once

#include "platform/LogColour.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace zt {

class Clock;

// The operation log at the bottom of a device window: one time-stamped,
// coloured line per step. It shows the latest lines only: monitoring writes
// two lines a sample for as long as it runs. A plain-text document, whose
// layout handles each line on its own: a rich-text one lays the whole log
// out again when the oldest line goes, tens of milliseconds a line at the cap.
class OperationLog : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 20000;

    OperationLog(const Clock& clock, QWidget* parent = nullptr);

    // Appends "hh:mm:ss.zzz -- text" and puts the caret at the end.
    void append(LogColour colour, const QString& text);

    // The plain lines shown, oldest first (for tests and support).
    [[nodiscard]] QStringList lines() const;
    // The colour of each of those lines.
    [[nodiscard]] QList<LogColour> colours() const;

    static QColor toColor(LogColour c);
    static QString formatLine(const QTime& time, const QString& text);

private:
    const Clock& m_clock;
};

} // namespace zt
