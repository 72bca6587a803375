/*
 * Turns the text of one production-sheet "Radio" row into the number the radio write sends, and
 * describes in English or Russian what each row may hold. Numeric rows go through fieldValue,
 * which parses the text and rejects anything outside 0 … max; bandwidth and coding rate go through
 * listIndex on the shared item lists. sheetRowValue and sheetRowRule switch on the same rows with
 * the same bounds, so the rule shown always matches what the value check accepts.
 */
#include "radio/RadioRows.h"

#include "device/NumberText.h"

namespace zt::radiorows {
namespace {

// For example, max 15 gives "a whole number from 0 to 15".
QString rangeRule(std::int64_t max, bool english)
{
    return english ? QStringLiteral("a whole number from 0 to %1").arg(max)
                   : QStringLiteral("целое число от 0 до %1").arg(max);
}

QString listRule(const QStringList& list, bool english)
{
    return (english ? QStringLiteral("one of %1") : QStringLiteral("одно из значений %1"))
        .arg(list.join(QStringLiteral(", ")));
}

} // namespace

// Built once on first call and returned by reference; the position in the list is what listIndex
// returns, so "250" becomes 1.
const QStringList& bandwidths()
{
    static const QStringList list{QStringLiteral("125"), QStringLiteral("250"), QStringLiteral("500")};
    return list;
}

const QStringList& codingRates()
{
    static const QStringList list{QStringLiteral("4/5"), QStringLiteral("4/6"), QStringLiteral("4/7"),
                                  QStringLiteral("4/8")};
    return list;
}

std::uint32_t fieldValue(const QString& text, std::int64_t max)
{
    const std::int64_t v = strToInt64(text);
    // A negative or too large number throws the same Integer error as unparsable text: with max
    // 15, "16" and "-1" both throw.
    if (v < 0 || v > max)
        throw ConversionError(ConversionError::Kind::Integer, text);
    return std::uint32_t(v);
}

std::uint8_t listIndex(const QStringList& list, const QString& text)
{
    // Surrounding spaces are ignored, so " 250 " matches; otherwise the match is exact, so "250.0"
    // throws.
    const int i = list.indexOf(text.trimmed());
    if (i < 0)
        throw ConversionError(ConversionError::Kind::Integer, text);
    return std::uint8_t(i);
}

std::uint32_t sheetRowValue(int row, const QString& text)
{
    switch (row) {
    // Frequency and power within the page's boxes: what the page could not
    // show is not sent either.
    case Freq:
        return fieldValue(text, kFrequencyMax);
    case Addr:
        return fieldValue(text, 0xFFFFFFFFLL);
    case Power:
        return fieldValue(text, kPowerMax);
    case SF:
        return fieldValue(text, 0xFF);
    case Bandwidth:
        return listIndex(bandwidths(), text);
    case CR:
        // The coding rate is sent one-based: "4/5" is index 0 and is sent as 1, "4/8" as 4.
        return listIndex(codingRates(), text) + 1U;
    case Period:
        return fieldValue(text, 0xFFFF);
    // A row outside the enum yields 0 without throwing, just as sheetRowRule yields an empty rule
    // for it.
    default:
        return 0;
    }
}

QString sheetRowRule(int row, bool english)
{
    switch (row) {
    case Freq:
        return rangeRule(kFrequencyMax, english);
    case Power:
        return rangeRule(kPowerMax, english);
    case Bandwidth:
        return listRule(bandwidths(), english);
    case SF:
        return rangeRule(0xFF, english);
    case CR:
        return listRule(codingRates(), english);
    case Addr:
        return rangeRule(0xFFFFFFFFLL, english);
    case Period:
        return rangeRule(0xFFFF, english);
    default:
        return {};
    }
}

} // namespace zt::radiorows
