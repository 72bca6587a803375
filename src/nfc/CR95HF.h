#pragma once

// Frames of the ST CR95HF reader: built and parsed by pure functions.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace zt::cr95hf {

// Report IDs of output reports.
constexpr std::uint8_t kReportCommand = 0x01;
constexpr std::uint8_t kReportBoard = 0x02;

// CR95HF command codes.
constexpr std::uint8_t kCmdProtocolSelect = 0x02;
constexpr std::uint8_t kCmdSendRecv = 0x04;
constexpr std::uint8_t kCmdEcho = 0x55;

// ISO 15693 request flags and commands.
constexpr std::uint8_t kIsoFlagsHighRate = 0x02;
constexpr std::uint8_t kIsoWriteSingleBlock = 0x21;
constexpr std::uint8_t kIsoReadMultipleBlocks = 0x23;
constexpr std::uint8_t kIsoGetSystemInfo = 0x2B;

// Result codes (data byte 0 of a reply).
constexpr std::uint8_t kResultOk = 0x00;
constexpr std::uint8_t kResultFrame = 0x80;
constexpr std::uint8_t kResultEcho = 0x55;

// Board commands sent during discovery, in this order.
constexpr std::array<std::uint8_t, 3> kBoardCommands{0xBC, 0xB2, 0xBD};

// Padding of the unused tail of an output report. Discovery frames use
// 0xCC; device-window frames use zero.
constexpr std::uint8_t kPadDiscovery = 0xCC;
constexpr std::uint8_t kPadZero = 0x00;

constexpr int kBlockSize = 4;
constexpr int kGroupSize = 32; // one 8-block read

using Block = std::array<std::uint8_t, kBlockSize>;

// Frame builders. `reportLength` is the device's output report length
// (report ID included); a shorter value never truncates the frame.
QByteArray boardCommand(std::uint8_t code, int reportLength, std::uint8_t pad = kPadDiscovery);
QByteArray echo(int reportLength, std::uint8_t pad = kPadDiscovery);
QByteArray fieldOn(int reportLength, std::uint8_t pad = kPadZero);
QByteArray fieldOff(int reportLength, std::uint8_t pad = kPadZero);
QByteArray systemInformation(int reportLength, std::uint8_t pad = kPadDiscovery);
QByteArray blockWrite(std::uint8_t block, const Block& data, int reportLength, std::uint8_t pad = kPadZero);
QByteArray readEightBlocks(std::uint8_t firstBlock, int reportLength, std::uint8_t pad = kPadZero);
// First block of answer group n, computed in 8 bits as the reader frames do.
constexpr std::uint8_t groupFirstBlock(int group) { return static_cast<std::uint8_t>(8 * group); }

// Reply checks. `data` is an input report without its report ID.
[[nodiscard]] std::uint8_t resultCode(const QByteArray& data);
[[nodiscard]] bool isEchoReply(const QByteArray& data);
[[nodiscard]] bool isFieldOnOk(const QByteArray& data);
[[nodiscard]] bool isFieldOffOk(const QByteArray& data);
[[nodiscard]] bool isBlockWriteOk(const QByteArray& data);
[[nodiscard]] bool isReadOk(const QByteArray& data);
// The 32 bytes of an 8-block read (data bytes 3 … 34); empty unless isReadOk.
[[nodiscard]] QByteArray readData(const QByteArray& data);
// Result code as two uppercase hexadecimal digits, for the log.
[[nodiscard]] QString resultCodeText(const QByteArray& data);

struct SystemInfo {
    bool received = false; // result 0x80
    bool isStTag = false;  // UID ends E0 02
    QString uidText;       // 16 hex digits, most significant byte first
};
[[nodiscard]] SystemInfo parseSystemInformation(const QByteArray& data);

} // namespace zt::cr95hf
