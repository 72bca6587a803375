/*
 * Builds and checks CR95HF reader frames with stateless functions. Each builder writes a report ID
 * and a command code, and all but echo and board commands also write a length byte and data. The
 * frame is then padded to the device's output report length. The checks read a reply that has no
 * report ID through byteAt, which yields zero past the end, so each check also tests the size it
 * needs before it trusts a byte.
 */
#include "nfc/CR95HF.h"

namespace zt::cr95hf {
namespace {

// Padding only grows the frame. A 3-byte frame with reportLength 64 gets 61 pad bytes, while
// reportLength 2 sends the same 3 bytes unchanged.
QByteArray padded(QByteArray frame, int reportLength, std::uint8_t pad)
{
    if (frame.size() < reportLength)
        frame.append(reportLength - frame.size(), static_cast<char>(pad));
    return frame;
}

QByteArray command(std::uint8_t code, std::initializer_list<std::uint8_t> data, int reportLength, std::uint8_t pad)
{
    QByteArray f;
    f.append(static_cast<char>(kReportCommand));
    f.append(static_cast<char>(code));
    // The length byte counts only the data bytes, so fieldOn's two data bytes give a 5-byte frame
    // before padding.
    f.append(static_cast<char>(data.size()));
    for (auto b : data)
        f.append(static_cast<char>(b));
    return padded(f, reportLength, pad);
}

// Reading past the end gives 0, so resultCode on empty data returns the same value as kResultOk.
std::uint8_t byteAt(const QByteArray& d, int i) { return i < d.size() ? static_cast<std::uint8_t>(d[i]) : 0; }

} // namespace

QByteArray boardCommand(std::uint8_t code, int reportLength, std::uint8_t pad)
{
    QByteArray f;
    f.append(static_cast<char>(kReportBoard));
    f.append(static_cast<char>(code));
    return padded(f, reportLength, pad);
}

QByteArray echo(int reportLength, std::uint8_t pad)
{
    // Echo carries no length byte.
    QByteArray f;
    f.append(static_cast<char>(kReportCommand));
    f.append(static_cast<char>(kCmdEcho));
    return padded(f, reportLength, pad);
}

QByteArray fieldOn(int reportLength, std::uint8_t pad)
{
    return command(kCmdProtocolSelect, {0x01, 0x0D}, reportLength, pad);
}

QByteArray fieldOff(int reportLength, std::uint8_t pad)
{
    return command(kCmdProtocolSelect, {0x00, 0x00}, reportLength, pad);
}

QByteArray systemInformation(int reportLength, std::uint8_t pad)
{
    return command(kCmdSendRecv, {kIsoFlagsHighRate, kIsoGetSystemInfo}, reportLength, pad);
}

QByteArray blockWrite(std::uint8_t block, const Block& data, int reportLength, std::uint8_t pad)
{
    return command(kCmdSendRecv, {kIsoFlagsHighRate, kIsoWriteSingleBlock, block, data[0], data[1], data[2], data[3]},
                   reportLength, pad);
}

QByteArray readEightBlocks(std::uint8_t firstBlock, int reportLength, std::uint8_t pad)
{
    return command(kCmdSendRecv, {kIsoFlagsHighRate, kIsoReadMultipleBlocks, firstBlock, 0x07}, reportLength, pad);
}

std::uint8_t resultCode(const QByteArray& data) { return byteAt(data, 0); }

bool isEchoReply(const QByteArray& data) { return !data.isEmpty() && byteAt(data, 0) == kResultEcho; }

// The non-empty test is needed because an empty reply would otherwise read as result kResultOk.
bool isFieldOnOk(const QByteArray& data) { return !data.isEmpty() && byteAt(data, 0) == kResultOk; }

bool isFieldOffOk(const QByteArray& data) { return isFieldOnOk(data); }

bool isBlockWriteOk(const QByteArray& data)
{
    return data.size() >= 2 && byteAt(data, 0) == kResultFrame && byteAt(data, 1) == 0x04;
}

bool isReadOk(const QByteArray& data)
{
    // A read reply needs at least 35 bytes: three leading bytes and then the 32 data bytes that
    // readData cuts out with mid(3, kGroupSize).
    return data.size() >= 3 + kGroupSize && byteAt(data, 0) == kResultFrame && byteAt(data, 1) == 0x24;
}

QByteArray readData(const QByteArray& data) { return isReadOk(data) ? data.mid(3, kGroupSize) : QByteArray(); }

QString resultCodeText(const QByteArray& data)
{
    // Padding to two digits makes result 0x80 print as 80 and result 0 print as 00.
    return QStringLiteral("%1").arg(resultCode(data), 2, 16, QChar('0')).toUpper();
}

SystemInfo parseSystemInformation(const QByteArray& data)
{
    SystemInfo info;
    info.received = !data.isEmpty() && byteAt(data, 0) == kResultFrame;
    // At least 12 bytes are required so that bytes 10 and 11 exist. The UID is bytes 4 to 11, read
    // from 11 downwards to put the most significant byte first, which gives 8 bytes or 16 digits.
    info.isStTag = info.received && data.size() >= 12 && byteAt(data, 11) == 0xE0 && byteAt(data, 10) == 0x02;
    if (info.isStTag) {
        for (int i = 11; i >= 4; --i)
            info.uidText += QStringLiteral("%1").arg(byteAt(data, i), 2, 16, QChar('0')).toUpper();
    }
    return info;
}

} // namespace zt::cr95hf
