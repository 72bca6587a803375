#include "nfc/FrameTrace.h"

#include "nfc/CR95HF.h"
#include "nfc/CommandNumbers.h"
#include "platform/Clock.h"
#include "protocol/RequestMessage.h"

#include <utility>

namespace zt {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Frame bytes of a SendRecv output report: report ID, command, length,
// ISO flags, ISO command, block, data.
constexpr int kIsoCommandAt = 4;
constexpr int kBlockAt = 5;
constexpr int kWriteDataAt = 6;
// Data bytes of an 8-block read reply before the tag bytes.
constexpr int kReadDataAt = 3;

} // namespace

FrameTrace::FrameTrace(const Clock& clock, const QString& path) : m_clock(clock), m_file(path)
{
    // The trace carries what goes to the detector: for its owner's eyes
    // only, a file that was already there too.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnly) &&
        !m_file.setPermissions(kOwnerOnly))
        m_file.close();
}

bool FrameTrace::carriesKeys(int command) { return command == cmd::kSendLoraKey || command == cmd::kGetLoraKey; }

QList<int> FrameTrace::secretBytes(HidHandle device, Direction dir, const QByteArray& bytes)
{
    Mailbox& m = m_mailboxes[device];
    const auto at = [&](int i) { return i < bytes.size() ? std::uint8_t(bytes[i]) : std::uint8_t(0); };
    QList<int> out;
    // From this tag byte on, a message carries its payload (the request's
    // first payload byte; the answer's payload follows it).
    constexpr int kFirstSecret = request::kPayloadByte;
    if (dir == Direction::Out) {
        if (bytes.size() < kBlockAt + 1 || at(0) != cr95hf::kReportCommand || at(1) != cr95hf::kCmdSendRecv)
            return out;
        const std::uint8_t iso = at(kIsoCommandAt);
        const int block = at(kBlockAt);
        if (iso == cr95hf::kIsoReadMultipleBlocks) {
            m.readBlock = block;
            return out;
        }
        if (iso != cr95hf::kIsoWriteSingleBlock)
            return out;
        const int first = block * cr95hf::kBlockSize;
        // Block 0 begins a request (its first piece) and ends it (the
        // capability container).
        if (block == 0)
            m.requestHasKeys = false;
        for (int k = 0; k < cr95hf::kBlockSize; ++k) {
            const int tagByte = first + k;
            if (tagByte == request::kCommandByte)
                m.requestHasKeys = carriesKeys(at(kWriteDataAt + k) | (at(kWriteDataAt + k + 1) << 8));
            else if (m.requestHasKeys && tagByte >= kFirstSecret && block != request::kCountBlock)
                out << kWriteDataAt + k;
        }
        return out;
    }
    const int block = std::exchange(m.readBlock, -1);
    if (block < 0 || !cr95hf::isReadOk(bytes))
        return out;
    const int first = block * cr95hf::kBlockSize;
    if (first <= request::kCommandByte && request::kCommandByte < first + cr95hf::kGroupSize)
        m.answerHasKeys = carriesKeys(at(kReadDataAt + request::kCommandByte - first));
    if (!m.answerHasKeys)
        return out;
    for (int k = 0; k < cr95hf::kGroupSize; ++k)
        if (first + k >= kFirstSecret)
            out << kReadDataAt + k;
    return out;
}

void FrameTrace::record(HidHandle device, Direction dir, const QByteArray& bytes)
{
    QByteArray hex = bytes.toHex(' ').toUpper();
    for (const int i : secretBytes(device, dir, bytes)) {
        // Two digits and a space a byte.
        hex[3 * i] = '*';
        hex[3 * i + 1] = '*';
    }
    writeLine(device, dir == Direction::Out ? "OUT" : "IN", hex);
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
