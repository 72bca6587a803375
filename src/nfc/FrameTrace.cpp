#include "nfc/FrameTrace.h"

#include "platform/Clock.h"

namespace zt {

FrameTrace::FrameTrace(const Clock& clock, const QString& path) : m_clock(clock), m_file(path)
{
    // The trace carries what goes to the detector, session keys included:
    // a new file is for its owner's eyes only.
    (void)m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void FrameTrace::record(HidHandle device, Direction dir, const QByteArray& bytes)
{
    writeLine(device, dir == Direction::Out ? "OUT" : "IN", bytes.toHex(' ').toUpper());
}

void FrameTrace::note(HidHandle device, const QString& text)
{
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    writeLine(device, "NOTE", oneLine.toUtf8());
}

void FrameTrace::writeLine(HidHandle device, const char* kind, const QByteArray& rest)
{
    if (!m_file.isOpen())
        return;
    QByteArray line = QByteArray::number(m_clock.elapsedMs(), 'f', 3);
    line += ' ';
    line += QByteArray::number(device);
    line += ' ';
    line += kind;
    line += ' ';
    line += rest;
    line += '\n';
    m_file.write(line);
    // Support reads the trace of a program that may crash or be killed.
    m_file.flush();
}

QString FrameTrace::pathFromArguments(const QStringList& args, const QString& envValue)
{
    static const QString kPrefix = QStringLiteral("/trace=");
    for (const QString& a : args) {
        if (a.startsWith(kPrefix) && a.size() > kPrefix.size())
            return a.mid(kPrefix.size());
    }
    return envValue;
}

} // namespace zt
