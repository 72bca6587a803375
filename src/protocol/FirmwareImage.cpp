#include "protocol/FirmwareImage.h"

#include "protocol/LittleEndian.h"

#include <zlib.h>

namespace zt::firmware {
namespace {

struct Marker {
    QByteArray text;
    bool found = false;
};

// The text between the first `open` and the first `close` after it, both
// inside `window`.
Marker between(const QByteArray& window, const char* open, const char* close)
{
    const QByteArray o(open);
    const qsizetype start = window.indexOf(o);
    if (start < 0)
        return {};
    const qsizetype end = window.indexOf(close, start + o.size());
    if (end < 0)
        return {};
    return {window.mid(start + o.size(), end - start - o.size()), true};
}

// A non-empty run of decimal digits, its value; nullopt otherwise (and for
// values no end block could carry anyway).
std::optional<int> decimal(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

QString shown(const QByteArray& text)
{
    // Marker texts are single-byte characters of a binary file.
    return QString::fromLatin1(text.left(20)) + (text.size() > 20 ? QStringLiteral("…") : QString());
}

} // namespace

QString Version::text() const
{
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

ImageCheck checkImage(const QByteArray& image)
{
    ImageCheck c;
    if (image.isEmpty()) {
        c.problem = ImageProblem::Empty;
        return c;
    }
    const QByteArray window = image.left(kMarkerSearchBytes);
    c.searchedBytes = window.size();
    const Marker major = between(window, "SWH", "HWS");
    const Marker minor = between(window, "SWL", "LWS");
    c.majorText = major.text;
    c.minorText = minor.text;
    if (!major.found) {
        c.problem = ImageProblem::NoMajorMarker;
        return c;
    }
    if (!minor.found) {
        c.problem = ImageProblem::NoMinorMarker;
        return c;
    }
    if (major.text.size() != 1 || !decimal(major.text)) {
        c.problem = ImageProblem::MajorNotDigit;
        return c;
    }
    const auto minorValue = decimal(minor.text);
    if (!minorValue || *minorValue > 99) {
        c.problem = ImageProblem::MinorNotNumber;
        return c;
    }
    c.version = {*decimal(major.text), *minorValue};
    return c;
}

QString problemText(const ImageCheck& check, bool english, const QString& fileName)
{
    const QString file = fileName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(fileName);
    // A file shorter than the search window was searched whole: say so,
    // rather than a count of bytes it does not have.
    const bool whole = check.searchedBytes < kMarkerSearchBytes;
    const QString where = english ? (whole ? QStringLiteral("in any of its %1 bytes") : QStringLiteral("in its first %1 bytes"))
                                        .arg(check.searchedBytes)
                                  : (whole ? QStringLiteral("ни в одном из его %1 байт") : QStringLiteral("в первых %1 байтах"))
                                        .arg(check.searchedBytes);
    switch (check.problem) {
    case ImageProblem::None:
        return {};
    case ImageProblem::Empty:
        return english ? QStringLiteral("The firmware file%1 is empty.").arg(file)
                       : QStringLiteral("Файл прошивки%1 пуст.").arg(file);
    case ImageProblem::NoMajorMarker:
        return english ? QStringLiteral("The firmware file%1 holds no major version marker "
                                        "(SWH<version>HWS) %2.").arg(file, where)
                       : QStringLiteral("В файле прошивки%1 нет метки старшей версии (SWH<версия>HWS) %2.")
                             .arg(file, where);
    case ImageProblem::NoMinorMarker:
        return english ? QStringLiteral("The firmware file%1 holds no minor version marker "
                                        "(SWL<version>LWS) %2.").arg(file, where)
                       : QStringLiteral("В файле прошивки%1 нет метки младшей версии (SWL<версия>LWS) %2.")
                             .arg(file, where);
    case ImageProblem::MajorNotDigit:
        return english ? QStringLiteral("The major version \"%1\" of the firmware file is not one digit 0 … 9.")
                             .arg(shown(check.majorText))
                       : QStringLiteral("Старшая версия \"%1\" файла прошивки не является одной цифрой 0 … 9.")
                             .arg(shown(check.majorText));
    case ImageProblem::MinorNotNumber:
        return english ? QStringLiteral("The minor version \"%1\" of the firmware file is not a number 0 … 99.")
                             .arg(shown(check.minorText))
                       : QStringLiteral("Младшая версия \"%1\" файла прошивки не является числом 0 … 99.")
                             .arg(shown(check.minorText));
    }
    return {};
}

std::uint32_t crc32(const QByteArray& bytes, int length)
{
    const int n = std::min<int>(length, int(bytes.size()));
    const auto seed = ::crc32(0L, Z_NULL, 0);
    return std::uint32_t(::crc32(seed, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(std::max(n, 0))));
}

QByteArray pageBuffer(const QByteArray& image, int page)
{
    QByteArray p;
    p.reserve(kPageBytes);
    le::append8(p, kPageHeader0);
    le::append8(p, kPageHeader1);
    le::append16(p, std::uint16_t(page));
    const qsizetype from = qsizetype(page) * kPageImageBytes;
    const QByteArray data = from < image.size() ? image.mid(from, kPageImageBytes) : QByteArray();
    p.append(data);
    p.append(kPageImageBytes - data.size(), char(kFiller));
    le::append32(p, crc32(p, kPageHeaderBytes + kPageImageBytes));
    return p;
}

std::optional<int> checkedPageNumber(const QByteArray& page)
{
    if (page.size() < kPageBytes || le::u8(page, 0) != kPageHeader0 || le::u8(page, 1) != kPageHeader1)
        return std::nullopt;
    if (le::u32(page, kPageHeaderBytes + kPageImageBytes) != crc32(page, kPageHeaderBytes + kPageImageBytes))
        return std::nullopt;
    return int(le::u16(page, 2));
}

QByteArray endBlock(const Version& version)
{
    QByteArray b;
    le::append8(b, kEndBlock0);
    le::append8(b, kEndBlock1);
    le::append8(b, std::uint8_t(version.major));
    le::append8(b, std::uint8_t(version.minor / 10));
    le::append8(b, std::uint8_t(version.minor % 10));
    b.append(3, '\0');
    return b;
}

std::optional<Version> decodeEndBlock(const QByteArray& bytes)
{
    if (bytes.size() < kEndBlockBytes || le::u8(bytes, 0) != kEndBlock0 || le::u8(bytes, 1) != kEndBlock1)
        return std::nullopt;
    const int major = le::u8(bytes, 2);
    const int tens = le::u8(bytes, 3);
    const int units = le::u8(bytes, 4);
    if (major > 9 || tens > 9 || units > 9)
        return std::nullopt;
    return Version{major, tens * 10 + units};
}

QByteArray eraseDoneMarker()
{
    return QByteArray("\xC1\xD1\x00\x00", 4);
}

QByteArray pageDoneMarker(int page)
{
    QByteArray m;
    le::append8(m, kPageDone0);
    le::append8(m, kPageDone1);
    le::append16(m, std::uint16_t(std::int16_t(page)));
    return m;
}

bool isEraseDone(const QByteArray& block0)
{
    return le::u8(block0, 0) == kEraseDone0 && le::u8(block0, 1) == kEraseDone1;
}

std::optional<int> pageDoneNumber(const QByteArray& block0)
{
    if (block0.size() < 4 || le::u8(block0, 0) != kPageDone0 || le::u8(block0, 1) != kPageDone1)
        return std::nullopt;
    return int(le::s16(block0, 2));
}

} // namespace zt::firmware
