#include "mipex/MipexCommand.h"

#include <algorithm>

namespace zt::mipex {

QByteArray encodeCommand(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append(static_cast<char>(text.size() + 1));
    for (const QChar c : text)
        out.append(static_cast<char>(c.unicode() & 0xFF));
    out.append('\r');
    return out;
}

QString spanCommand(int reference)
{
    const int value = std::min(reference, kMaxSpanValue);
    return QStringLiteral("CALB ") + QString::number(value).rightJustified(4, QLatin1Char('0'));
}

QByteArray replyBytes(const QByteArray& payload)
{
    if (payload.isEmpty())
        return {};
    const int count = static_cast<signed char>(payload[0]);
    if (count <= 0)
        return {};
    return payload.mid(1, count);
}

QString replyText(const QByteArray& reply, const QString& commandText)
{
    QString out;
    if (commandText == kBinaryDataCommand) {
        for (const char b : reply)
            out += QStringLiteral(" %1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0')).toUpper();
    } else {
        for (const char b : reply)
            out += QChar(static_cast<unsigned char>(b));
    }
    return out;
}

} // namespace zt::mipex
