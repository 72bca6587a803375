#include "device/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace zt {
namespace {

constexpr int kGeneralDigits = 15;
constexpr int kMaxDigits = 17; // a double carries no more
constexpr int kFixedBelowExponent = -3; // 0.0001 is the smallest value in fixed notation
constexpr double kCompareTolerance = 0.0001;

QString conversionMessage(ConversionError::Kind kind, const QString& text, bool russian)
{
    if (kind == ConversionError::Kind::Integer)
        return russian ? QStringLiteral("'%1' не является допустимым целым числом").arg(text)
                       : QStringLiteral("'%1' is not a valid integer value").arg(text);
    return russian ? QStringLiteral("'%1' не является допустимым числом с плавающей точкой").arg(text)
                   : QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

// A non-negative decimal: 0.<digits> × 10^pointPos. `digits` has no leading
// or trailing zeros; empty means zero.
struct Decimal {
    std::string digits;
    int pointPos = 0;
};

Decimal toDecimal(double magnitude, int precision)
{
    Decimal d;
    if (magnitude == 0.0)
        return d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision - 1);
    const std::string text(buf, res.ptr);
    const auto e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.digits += text[i];
    d.pointPos = std::stoi(text.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `decimals` digits after the point.
void roundAt(Decimal& d, int decimals)
{
    const int keep = d.pointPos + decimals;
    if (keep >= int(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[std::size_t(keep)] >= '5';
    d.digits.resize(std::size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[std::size_t(i)] == '9') {
            d.digits[std::size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.pointPos;
        } else {
            ++d.digits[std::size_t(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Digit at position `index` counted from the first digit of the integer
// part of 10^pointPos; '0' outside the stored digits.
char digitAt(const Decimal& d, int index)
{
    return index >= 0 && index < int(d.digits.size()) ? d.digits[std::size_t(index)] : '0';
}

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

[[noreturn]] void failInteger(const QString& text) { throw ConversionError(ConversionError::Kind::Integer, text); }
[[noreturn]] void failFloat(const QString& text) { throw ConversionError(ConversionError::Kind::Float, text); }

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Integer text of `bits` width (32 or 64): leading blanks, a sign, then
// decimal digits or "$"/"0x" and hexadecimal digits, and nothing after.
// Hexadecimal takes the full width and wraps into the sign bit, as the
// platform's own conversion does.
std::int64_t parseInteger(const QString& text, int bits, const QString& reported)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        failInteger(reported);

    std::uint64_t magnitude = 0;
    if (hex) {
        int digits = 0;
        for (; i < n; ++i) {
            const int v = hexValue(text[i]);
            if (v < 0)
                failInteger(reported);
            if (magnitude == 0 && v == 0)
                continue; // leading zeros do not count towards the width
            if (++digits > bits / 4)
                failInteger(reported);
            magnitude = (magnitude << 4) | std::uint64_t(v);
        }
        std::int64_t value = bits == 32 ? std::int64_t(std::int32_t(std::uint32_t(magnitude)))
                                        : std::int64_t(magnitude);
        return negative ? std::int64_t(0 - std::uint64_t(value)) : value;
    }

    const std::uint64_t limit = bits == 32 ? (negative ? 0x80000000ULL : 0x7FFFFFFFULL)
                                           : (negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL);
    for (; i < n; ++i) {
        if (!isDigit(text[i]))
            failInteger(reported);
        const std::uint64_t v = text[i].unicode() - u'0';
        if (magnitude > (limit - v) / 10)
            failInteger(reported);
        magnitude = magnitude * 10 + v;
    }
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

} // namespace

ConversionError::ConversionError(Kind kind, QString text)
    : std::runtime_error(conversionMessage(kind, text, false).toStdString()), m_kind(kind), m_text(std::move(text))
{
}

QString ConversionError::englishMessage() const { return conversionMessage(m_kind, m_text, false); }

QString ConversionError::russianMessage() const { return conversionMessage(m_kind, m_text, true); }

QString floatToStrGeneral(double value, int precision, QChar separator)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    precision = std::clamp(precision, 1, kMaxDigits);
    const Decimal d = toDecimal(std::fabs(value), precision);
    if (d.digits.empty())
        return QStringLiteral("0");

    QString out;
    if (value < 0)
        out += u'-';
    const int size = int(d.digits.size());
    if (d.pointPos > precision || d.pointPos < kFixedBelowExponent) {
        const int exponent = d.pointPos - 1;
        out += QChar(d.digits[0]);
        if (size > 1)
            out += separator + QString::fromLatin1(d.digits.data() + 1, size - 1);
        out += u'E';
        if (exponent < 0)
            out += u'-';
        out += QString::number(std::abs(exponent));
        return out;
    }
    if (d.pointPos <= 0) {
        out += u'0';
        out += separator;
        out += QString(-d.pointPos, u'0');
        out += QString::fromLatin1(d.digits.data(), size);
    } else {
        for (int i = 0; i < d.pointPos; ++i)
            out += QChar(digitAt(d, i));
        if (size > d.pointPos)
            out += separator + QString::fromLatin1(d.digits.data() + d.pointPos, size - d.pointPos);
    }
    return out;
}

QString floatToStr(double value, QChar separator) { return floatToStrGeneral(value, kGeneralDigits, separator); }

QString formatFloat(double value, QStringView pattern, QChar separator)
{
    if (pattern.isEmpty())
        return floatToStr(value, separator);

    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool afterPoint = false;
    for (QChar c : pattern) {
        if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (c == u'0' || c == u'#') {
            if (!afterPoint) {
                minInt += c == u'0' ? 1 : 0;
            } else {
                ++maxDec;
                if (c == u'0')
                    minDec = maxDec;
            }
        } else {
            throw std::invalid_argument("unsupported number pattern: " + pattern.toString().toStdString());
        }
    }

    if (!std::isfinite(value))
        return nonFinite(value);
    Decimal d = toDecimal(std::fabs(value), kGeneralDigits);
    roundAt(d, maxDec);

    QString integerPart;
    for (int i = 0; i < d.pointPos; ++i)
        integerPart += QChar(digitAt(d, i));
    if (integerPart.size() < minInt)
        integerPart.prepend(QString(minInt - integerPart.size(), u'0'));

    QString fraction;
    for (int i = 0; i < maxDec; ++i)
        fraction += QChar(digitAt(d, d.pointPos + i));
    while (fraction.size() > minDec && fraction.endsWith(u'0'))
        fraction.chop(1);

    QString out;
    if (value < 0 && !d.digits.empty())
        out += u'-';
    out += integerPart;
    if (!fraction.isEmpty())
        out += separator + fraction;
    return out;
}

double strToFloat(const QString& text, QChar separator)
{
    const QString s = text.trimmed();
    const qsizetype n = s.size();
    qsizetype i = 0;
    std::string canon;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        if (negative)
            canon += '-';
        ++i;
    }
    std::string integerDigits;
    std::string fractionDigits;
    while (i < n && isDigit(s[i]))
        integerDigits += char(s[i++].unicode());
    if (i < n && s[i] == separator) {
        ++i;
        while (i < n && isDigit(s[i]))
            fractionDigits += char(s[i++].unicode());
    }
    if (integerDigits.empty() && fractionDigits.empty())
        failFloat(text);
    canon += integerDigits.empty() ? std::string("0") : integerDigits;
    if (!fractionDigits.empty())
        canon += '.' + fractionDigits;

    long long exponent = 0;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) {
            expNegative = s[i] == u'-';
            ++i;
        }
        if (i == n || !isDigit(s[i]))
            failFloat(text);
        for (; i < n && isDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i].unicode() - u'0'), 100000LL);
        if (expNegative)
            exponent = -exponent;
        canon += 'e' + std::to_string(exponent);
    }
    if (i != n)
        failFloat(text);

    double value = 0;
    const auto res = std::from_chars(canon.data(), canon.data() + canon.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large is an error; too small to represent is zero.
        long long magnitude = exponent;
        const auto firstInt = integerDigits.find_first_not_of('0');
        if (firstInt != std::string::npos) {
            magnitude += (long long)(integerDigits.size() - firstInt);
        } else {
            const auto firstFrac = fractionDigits.find_first_not_of('0');
            magnitude -= firstFrac == std::string::npos ? 0 : (long long)firstFrac;
        }
        if (magnitude > 0)
            failFloat(text);
        return negative ? -0.0 : 0.0;
    }
    if (res.ec != std::errc() || res.ptr != canon.data() + canon.size())
        failFloat(text);
    return value;
}

std::int32_t strToInt(const QString& text) { return std::int32_t(parseInteger(text, 32, text)); }

std::int64_t strToInt64(const QString& text) { return parseInteger(text, 64, text); }

QString ReplaceDot(const QString& text, QChar separator)
{
    QString out = text.trimmed();
    if (separator == u'.') {
        out.replace(u',', u'.');
    } else if (separator == u',') {
        out.replace(u'.', u',');
    } else {
        // Any other system separator: both marks become it.
        out.replace(u'.', separator);
        out.replace(u',', separator);
    }
    return out;
}

QString DEC2BIN(std::uint32_t value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString out;
    for (; value != 0; value >>= 1)
        out.prepend(value & 1U ? u'1' : u'0');
    return out;
}

std::int32_t BIN2DEC(const QString& text)
{
    std::uint32_t value = 0;
    for (QChar c : text) {
        if (c != u'0' && c != u'1')
            return 0;
        value = (value << 1) | (c == u'1' ? 1U : 0U);
    }
    return std::int32_t(value);
}

std::int64_t hexaToInt(const QString& text)
{
    const QString marked = text.startsWith(u'$') ? text : QStringLiteral("$") + text;
    return parseInteger(marked, 64, text);
}

bool compareStringArray(const QStringList& a, const QStringList& b, int last, QChar separator)
{
    if (last >= a.size() || last >= b.size())
        return false;
    for (int i = last; i >= 0; --i) {
        const double x = strToFloat(a[i], separator);
        const double y = strToFloat(b[i], separator);
        if (std::fabs(x - y) > kCompareTolerance)
            return false;
    }
    return true;
}

} // namespace zt
