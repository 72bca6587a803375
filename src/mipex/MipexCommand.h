#pragma once

// Text commands for the detector's MIPEX methane module (command 9): the
// request payload, the reply, and the module's own zero and span commands.

#include <QByteArray>
#include <QString>

namespace zt::mipex {

// The module's zero command.
inline const QString kZeroCommand = QStringLiteral("ZERO2");
// The console command whose reply is binary and shown as hex bytes.
inline const QString kBinaryDataCommand = QStringLiteral("DATAE2");
// The console command the module must never get (it floods the line).
inline const QString kForbiddenCommand = QStringLiteral("@");
// The largest methane reference the span command carries.
constexpr int kMaxSpanValue = 9999;

// Request payload: n + 1, the low byte of each character, carriage return.
[[nodiscard]] QByteArray encodeCommand(const QString& text);

// The module's span command for a methane reference in hundredths:
// "CALB " and at least four digits, zero-padded, above 9999 "9999".
[[nodiscard]] QString spanCommand(int reference);

// The reply bytes of an answer payload: a signed count at offset 0 (0 or
// less: none), then the bytes, as far as the payload holds them.
[[nodiscard]] QByteArray replyBytes(const QByteArray& payload);

// The reply as text: for "DATAE2" every byte as a blank and two upper-case
// hex digits, otherwise one character per byte.
[[nodiscard]] QString replyText(const QByteArray& reply, const QString& commandText);

} // namespace zt::mipex
