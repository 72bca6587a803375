#pragma once

#include "nfc/HidController.h"

#include <QFile>
#include <QString>

namespace zt {

class Clock;

// Appends every report to a text file, one line each:
//   <ms since start, 3 decimals> <reader id> OUT|IN <hex bytes>
// OUT lines start with the report ID, IN lines with data byte 0. What the HID
// layer itself has to say about a reader (an open failure, a read error) goes
// in as "<ms> <reader id> NOTE <text>".
class FrameTrace {
public:
    enum class Direction { Out, In };

    FrameTrace(const Clock& clock, const QString& path);
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] QString errorString() const { return m_file.errorString(); }
    void record(HidHandle device, Direction dir, const QByteArray& bytes);
    void note(HidHandle device, const QString& text);

    // The file named by "/trace=FILE" among the arguments, else by ZANDREL_TRACE.
    static QString pathFromArguments(const QStringList& args, const QString& envValue);

private:
    void writeLine(HidHandle device, const char* kind, const QByteArray& rest);

    const Clock& m_clock;
    QFile m_file;
};

} // namespace zt
