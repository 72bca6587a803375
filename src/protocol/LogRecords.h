#pragma once

// Data-log records: the three layouts chosen by firmware version, the
// decoders of a record into field values and texts, and the encoder the
// simulator writes its ring with. Pure functions.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

namespace zt {

// One field of a record layout.
struct TLogFormat_struct {
    QString name_s;
    QString type_s; // "TDateTime", "BYTE", "SIGNED", "UNSIGNED", "FLAG" or "FIXED;n"
    int size_s = 0; // bits
    int fmt_s = 0;  // 0 unsigned, 1 signed, 2 fixed point, 3 flag
};

namespace logrec {

// Conversion codes of fmt_s.
constexpr int kFmtUnsigned = 0;
constexpr int kFmtSigned = 1;
constexpr int kFmtFixed = 2;
constexpr int kFmtFlag = 3;

// Fields #2 onward: at most nine (version 3).
constexpr int kFirstValueField = 2;
constexpr int kMaxValues = 9;

constexpr int kSmallRecord = 16;
constexpr int kLargeRecord = 32;
constexpr int kSmallRecordsCount = 15744;
constexpr int kLargeRecordsCount = 7872;

// fmt_s of a type text: "SIGNED" 1, "FIXED…" 2, "FLAG" 3, anything else 0.
[[nodiscard]] int fmtOfType(const QString& type);
// Decimals of a "FIXED;n" type; 0 for any other.
[[nodiscard]] int fixedDecimals(const QString& type);

// Layout version by firmware version: 3 for 1.80 and later 1.x, 1 before
// 1.50, 2 in every other case (2.x, or no device information yet).
[[nodiscard]] int layoutVersion(int swMaj, int swMin);
[[nodiscard]] int recordSize(int version);
[[nodiscard]] int recordsCount(int version);
// The fields of a layout, `fmt_s` derived from the type.
[[nodiscard]] std::span<const TLogFormat_struct> layout(int version);
[[nodiscard]] int fieldCount(int version);
[[nodiscard]] inline int valueCount(int version) { return fieldCount(version) - kFirstValueField; }

// Table headers of value column 2 + k, and the first line of the CSV file.
[[nodiscard]] QString columnHeader(int version, int valueIndex);
[[nodiscard]] QString csvHeader(int version);

// One record as stored: time (seconds since 1970, shown as stored), the
// packet flag (byte 4; in version 3 the whole ErrorFlag) and the raw field
// codes of fields #2 onward, with the version-2 O2_Volt correction applied.
struct LogRecord {
    std::uint32_t time = 0;
    std::uint32_t flag = 0;
    std::array<std::uint32_t, kMaxValues> raw{};
};

// Decodes the record at `bytes` (recordSize(version) bytes).
[[nodiscard]] LogRecord decodeRecord(int version, const std::uint8_t* bytes);
// The bytes of a record; the inverse of decodeRecord (the version-2 O2_Volt
// correction is undone, so its high bits come from the flag).
void encodeRecord(int version, const LogRecord& record, std::uint8_t* out);

// The value of field #2 + k as the table and chart take it: whole numbers
// for SIGNED and UNSIGNED, the fixed-point value for FIXED.
[[nodiscard]] double fieldValue(int version, int valueIndex, std::uint32_t raw);
// The text of that value: integers as they are, FIXED in the "0.0#"
// pattern with `separator`, FLAG as binary digits.
[[nodiscard]] QString fieldText(int version, int valueIndex, std::uint32_t raw, QChar separator);

} // namespace logrec
} // namespace zt
