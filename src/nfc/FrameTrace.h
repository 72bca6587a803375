#pragma once

#include "nfc/HidController.h"

#include <QFile>
#include <QList>
#include <QString>

#include <map>

namespace zt {

class Clock;

// Appends every report to a text file, one line each:
//   <ms since start, 3 decimals> <reader id> OUT|IN <hex bytes>
// OUT lines start with the report ID, IN lines with data byte 0. What the HID
// layer itself has to say about a reader (an open failure, a read error) goes
// in as "<ms> <reader id> NOTE <text>".
// The file is its owner's alone, whoever made it. The radio's session keys
// (the payloads of the key write and read, and their answers) go in as
// "**" for each byte.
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

    // The payload bytes of these commands are masked.
    [[nodiscard]] static bool carriesKeys(int command);

private:
    // What the trace follows of each reader's mailbox to find the keys.
    struct Mailbox {
        bool requestHasKeys = false; // the request being written
        int readBlock = -1;          // first block of the 8-block read asked for
        bool answerHasKeys = false;  // the answer being read
    };

    void writeLine(HidHandle device, const char* kind, const QByteArray& rest);
    // Indexes of `bytes` that carry key material; follows the mailbox.
    QList<int> secretBytes(HidHandle device, Direction dir, const QByteArray& bytes);

    const Clock& m_clock;
    QFile m_file;
    std::map<HidHandle, Mailbox> m_mailboxes;
};

} // namespace zt
