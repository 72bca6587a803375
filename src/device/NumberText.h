#pragma once

// Number texts shared by the pages: what the user types and what the
// detector's values look like on screen, always with the system's decimal
// separator (from LocaleInfo).

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <stdexcept>

namespace zt {

// A text that is not a number. Thrown by every text-to-number conversion;
// the handler that started the action shows the message and stops.
class ConversionError : public std::runtime_error {
public:
    enum class Kind { Integer, Float };

    ConversionError(Kind kind, QString text);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The text that could not be converted, as given.
    [[nodiscard]] const QString& text() const { return m_text; }
    // For example "'12a' is not a valid integer value".
    [[nodiscard]] QString englishMessage() const;
    [[nodiscard]] QString russianMessage() const;
    [[nodiscard]] QString message(bool russian) const { return russian ? russianMessage() : englishMessage(); }

private:
    Kind m_kind;
    QString m_text;
};

// General float-to-text: at most `precision` significant digits, trailing
// zeros dropped, a separator only when there is a fraction. Fixed notation
// while the value has no more than `precision` integer digits and is at
// least 0.0001 in magnitude; otherwise "d,dddE-7" / "1E20" (no "+", no
// leading exponent zeros).
[[nodiscard]] QString floatToStrGeneral(double value, int precision, QChar separator);
// The same with 15 significant digits: a single 1.0147 shows as
// "1,01470005512238", 5.0 as "5", -7.8E-7 as "-7,8E-7".
[[nodiscard]] QString floatToStr(double value, QChar separator);

// Pattern format with '0' (digit always shown), '#' (digit shown when not
// a trailing zero) and '.' (the separator): "0.0", "0.00", "0.0#", "00.000".
// The value is taken at 15 significant digits, then rounded half away from
// zero. An empty pattern gives floatToStr. Any other pattern character is a
// programming error (std::invalid_argument).
[[nodiscard]] QString formatFloat(double value, QStringView pattern, QChar separator);

// Text to number. Blanks around a float text are allowed; the separator must
// be the system's (normalise typed texts with ReplaceDot first). An exponent
// "E-7" is accepted. Throws ConversionError.
[[nodiscard]] double strToFloat(const QString& text, QChar separator);
// Decimal, or hexadecimal with "$" or "0x"; leading blanks allowed, nothing
// after the number. Out of range throws ConversionError.
[[nodiscard]] std::int32_t strToInt(const QString& text);
[[nodiscard]] std::int64_t strToInt64(const QString& text);

// Trims the text and makes every decimal mark in it the system's separator.
[[nodiscard]] QString ReplaceDot(const QString& text, QChar separator);

// Binary digits of the value, highest set bit first; "0" for 0.
[[nodiscard]] QString DEC2BIN(std::uint32_t value);
// Value of a text of binary digits (last character = bit 0); 0 when any
// character is not '0' or '1'. Digits above bit 31 are shifted out.
[[nodiscard]] std::int32_t BIN2DEC(const QString& text);
// The text read as hexadecimal, with or without a leading "$". Throws
// ConversionError for anything else.
[[nodiscard]] std::int64_t hexaToInt(const QString& text);

// True when entries last … 0 of both lists, read as floats with the system
// separator, differ by no more than 0.0001. A list too short to hold entry
// `last` never compares equal. A text that is not a number throws.
[[nodiscard]] bool compareStringArray(const QStringList& a, const QStringList& b, int last, QChar separator);

} // namespace zt
