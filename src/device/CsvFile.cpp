#include "device/CsvFile.h"

#include "device/NumberText.h"

#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace zt::csvfile {
namespace {

// Below this a whole number prints all its digits in the shortest form.
constexpr double kWholeDigitsLimit = 1e15;
constexpr int kSignificantDigits = 15;

} // namespace

void appendNumber(QByteArray& out, double value, QChar separator, const QByteArray& sepBytes)
{
    char buf[40];
    if (std::fabs(value) < kWholeDigitsLimit && value == std::trunc(value)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        out.append(buf, res.ptr - buf);
        return;
    }
    // Fifteen significant digits without trailing zeros, in fixed notation
    // exactly where the general form keeps it; the exponent forms differ in
    // spelling ("1E20"), so those few take the general routine.
    if (std::isfinite(value)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, kSignificantDigits);
        const std::string_view text(buf, std::size_t(res.ptr - buf));
        if (res.ec == std::errc() && text.find('e') == std::string_view::npos) {
            const auto point = text.find('.');
            if (point == std::string_view::npos) {
                out.append(buf, qsizetype(text.size()));
            } else {
                out.append(buf, qsizetype(point));
                out.append(sepBytes);
                out.append(buf + point + 1, qsizetype(text.size() - point - 1));
            }
            return;
        }
    }
    out.append(floatToStr(value, separator).toUtf8());
}

bool writeWhole(const QString& path, const QByteArray& data, QString& error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = f.errorString();
        return false;
    }
    if (f.write(data) != data.size()) {
        error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace zt::csvfile
