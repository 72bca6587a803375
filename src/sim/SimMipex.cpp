#include "sim/SimMipex.h"

#include <algorithm>
#include <cmath>

namespace zt::sim {
namespace {

const QByteArray kOk = QByteArrayLiteral("OK\r");
const QByteArray kError = QByteArrayLiteral("ERROR\r");

} // namespace

int SimMipex::reading(double vol, double noise) const
{
    const double hundredths = std::round((gain * vol + offset) * 100.0 + noise);
    return int(std::clamp(hundredths, 0.0, 10000.0));
}

QByteArray SimMipex::command(const QString& text, double vol)
{
    received << text;
    if (text == QStringLiteral("ZERO2")) {
        offset = -gain * vol;
        return kOk;
    }
    if (text.startsWith(QStringLiteral("CALB "))) {
        bool ok = false;
        const int value = text.mid(5).toInt(&ok);
        // Span needs gas: with none the module cannot find its gain.
        if (!ok || vol <= 0.01)
            return kError;
        gain = (value / 100.0 - offset) / vol;
        return kOk;
    }
    if (text == QStringLiteral("DATAE2")) {
        // Status byte, the reading (hundredths, little-endian), a
        // temperature byte and the end mark.
        const int r = reading(vol);
        QByteArray out;
        out.append(char(0x01));
        out.append(char(r & 0xFF));
        out.append(char((r >> 8) & 0xFF));
        out.append(char(0x2A));
        out.append(char(0xFF));
        return out;
    }
    if (text == QStringLiteral("DATA"))
        return QString::number(reading(vol)).rightJustified(5, QLatin1Char('0')).toLatin1() + '\r';
    if (text == QStringLiteral("SREV"))
        return QByteArrayLiteral("MIPEX-02-1-II-1.3\r");
    return kError;
}

QByteArray SimMipex::answer(const QByteArray& request, double vol)
{
    QString text;
    if (!request.isEmpty()) {
        const int n = std::clamp(int(static_cast<unsigned char>(request[0])) - 1, 0, int(request.size()) - 1);
        for (int i = 1; i <= n; ++i)
            text += QChar(static_cast<unsigned char>(request[i]));
    }
    const QByteArray reply = command(text, vol);
    QByteArray out;
    out.append(static_cast<char>(reply.size()));
    out.append(reply);
    return out;
}

} // namespace zt::sim
