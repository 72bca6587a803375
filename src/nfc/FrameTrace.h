#pragma once

#include "nfc/HidController.h"

#include <QFile>
#include <QString>

namespace zt {

class Clock;

// Appends every report to a text file, one line each:
//   <ms since start, 3 decimals> <reader id> OUT|IN <hex bytes>
// OUT lines start with the report ID, IN lines with data byte 0.
class FrameTrace {
public:
    enum class Direction { Out, In };

    FrameTrace(const Clock& clock, const QString& path);
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] QString errorString() const { return m_file.errorString(); }
    void record(HidHandle device, Direction dir, const QByteArray& bytes);

    // The file named by "/trace=FILE" among the arguments, else by ZANDREL_TRACE.
    static QString pathFromArguments(const QStringList& args, const QString& envValue);

private:
    const Clock& m_clock;
    QFile m_file;
};

} // namespace zt
