#include "protocol/LogRecords.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zt::logrec {
namespace {

struct FieldDef {
    const char* name;
    const char* type;
    int bits;
};

constexpr FieldDef kVersion1[] = {
    {"TimeLog", "TDateTime", 32}, {"PacketFlag", "BYTE", 8}, {"AirTemp", "SIGNED", 8}, {"O2", "FIXED;1", 9},
    {"CO", "FIXED;1", 13},        {"H2S", "FIXED;1", 11},    {"CH4", "FIXED;2", 14},
};
constexpr FieldDef kVersion2[] = {
    {"TimeLog", "TDateTime", 32}, {"PacketFlag", "BYTE", 8}, {"AirTemp", "SIGNED", 8},  {"O2", "FIXED;1", 9},
    {"CO", "FIXED;1", 13},        {"H2S", "FIXED;1", 11},    {"CH4", "FIXED;2", 14},    {"CO_Volt", "UNSIGNED", 12},
    {"H2S_Volt", "UNSIGNED", 12}, {"O2_Volt", "UNSIGNED", 9},
};
constexpr FieldDef kVersion3[] = {
    {"TimeLog", "TDateTime", 32}, {"ErrorFlag", "UNSIGNED", 16}, {"AirTemp", "SIGNED", 8},
    {"Pressure", "UNSIGNED", 32}, {"O2", "FIXED;1", 16},         {"CO", "FIXED;1", 16},
    {"H2S", "FIXED;1", 16},       {"CH4", "FIXED;2", 16},        {"O2_ADC", "UNSIGNED", 16},
    {"CO_ADC", "UNSIGNED", 16},   {"H2S_ADC", "UNSIGNED", 16},
};

constexpr const char* kHeadersSmall[] = {"Temp_°C", "O2_vol%", "CO", "H2S", "CxHy", "COV", "H2SV", "O2V"};
constexpr const char* kHeadersLarge[] = {"Temp_°C", "Pressure, Pa", "O2_vol%", "CO",     "H2S",
                                         "CxHy",    "O2_ADC",       "CO_ADC",  "H2S_ADC"};

// Record bytes before the bit stream (versions 1 and 2) or the value
// fields (version 3).
constexpr int kFlagByte = 4;
constexpr int kFirstValueByte = 6;
// Version 2 keeps bits 9 … 11 of O2_Volt in the packet flag's low bits.
constexpr int kO2VoltIndex = 7;
constexpr int kO2VoltBits = 9;
constexpr std::uint32_t kO2VoltFlagMask = 7;
// Version 3 keeps only the low 24 bits of a 32-bit field.
constexpr std::uint32_t kWideFieldMask = 0x00FFFFFF;

std::vector<TLogFormat_struct> build(std::span<const FieldDef> layouts)
{
    std::vector<TLogFormat_struct> out;
    for (const FieldDef& s : layouts) {
        TLogFormat_struct f;
        f.name_s = QString::fromUtf8(s.name);
        f.type_s = QString::fromUtf8(s.type);
        f.size_s = s.bits;
        f.fmt_s = fmtOfType(f.type_s);
        out.push_back(f);
    }
    return out;
}

const std::vector<TLogFormat_struct>& table(int version)
{
    static const std::vector<TLogFormat_struct> v1 = build(kVersion1);
    static const std::vector<TLogFormat_struct> v2 = build(kVersion2);
    static const std::vector<TLogFormat_struct> v3 = build(kVersion3);
    return version == 1 ? v1 : version == 3 ? v3 : v2;
}

// The precomputed conversion of every value field, so a record decodes
// without looking at texts.
struct ValueDef {
    int bits = 0;
    int fmt = 0;
    int decimals = 0;
};
struct VersionLayout {
    int count = 0;
    std::array<ValueDef, kMaxValues> values{};
};

VersionLayout makeLayout(int version)
{
    VersionLayout s;
    const auto& fields = table(version);
    s.count = int(fields.size()) - kFirstValueField;
    for (int k = 0; k < s.count; ++k) {
        const TLogFormat_struct& f = fields[std::size_t(k + kFirstValueField)];
        s.values[std::size_t(k)] = {f.size_s, f.fmt_s, fixedDecimals(f.type_s)};
    }
    return s;
}

const VersionLayout& layoutOf(int version)
{
    static const std::array<VersionLayout, 3> layouts{makeLayout(1), makeLayout(2), makeLayout(3)};
    return layouts[std::size_t(std::clamp(version, 1, 3) - 1)];
}

std::uint32_t bitsOf(const std::uint8_t* stream, int first, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        v |= std::uint32_t((stream[k / 8] >> (k % 8)) & 1U) << i;
    }
    return v;
}

void putBits(std::uint8_t* stream, int first, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        const auto mask = std::uint8_t(1U << (k % 8));
        if ((value >> i) & 1U)
            stream[k / 8] = std::uint8_t(stream[k / 8] | mask);
        else
            stream[k / 8] = std::uint8_t(stream[k / 8] & ~mask);
    }
}

std::uint32_t littleEndian(const std::uint8_t* b, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(b[i]) << (8 * i);
    return v;
}

void putLittleEndian(std::uint8_t* b, int bytes, std::uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        b[i] = std::uint8_t((v >> (8 * i)) & 0xFF);
}

std::uint32_t fieldMask(int bits) { return bits >= 32 ? 0xFFFFFFFFU : (1U << bits) - 1U; }

constexpr std::uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

} // namespace

int fmtOfType(const QString& type)
{
    if (type == QLatin1String("SIGNED"))
        return kFmtSigned;
    if (type.left(5) == QLatin1String("FIXED"))
        return kFmtFixed;
    if (type == QLatin1String("FLAG"))
        return kFmtFlag;
    return kFmtUnsigned;
}

int fixedDecimals(const QString& type)
{
    if (fmtOfType(type) != kFmtFixed)
        return 0;
    bool ok = false;
    const int n = type.section(u';', 1).toInt(&ok);
    return ok ? std::clamp(n, 0, 6) : 0;
}

int layoutVersion(int swMaj, int swMin)
{
    if (swMaj == 1 && swMin >= 80)
        return 3;
    if (swMaj == 1 && swMin < 50)
        return 1;
    return 2;
}

int recordSize(int version) { return version == 3 ? kLargeRecord : kSmallRecord; }

int recordsCount(int version) { return version == 3 ? kLargeRecordsCount : kSmallRecordsCount; }

std::span<const TLogFormat_struct> layout(int version) { return table(version); }

int fieldCount(int version) { return int(table(version).size()); }

QString columnHeader(int version, int valueIndex)
{
    if (version == 3)
        return valueIndex >= 0 && valueIndex < 9 ? QString::fromUtf8(kHeadersLarge[valueIndex]) : QString();
    const int columns = valueCount(version);
    return valueIndex >= 0 && valueIndex < columns ? QString::fromUtf8(kHeadersSmall[valueIndex]) : QString();
}

QString csvHeader(int version)
{
    switch (version) {
    case 1:
        return QStringLiteral("DateTime;Temp_°C;O2_vol%;CO;H2S;CxHy");
    case 3:
        return QStringLiteral("DateTime;Temp_°C;Pressure, Pa;O2_vol%;CO;H2S;CxHy;O2_ADC;CO_ADC;H2S_ADC");
    default:
        return QStringLiteral("DateTime;Temp_°C;O2/E-Chem_vol/ppm;CO;H2S;CxHy;CO_ADC;H2S_ADC;O2/E-Chem_ADC");
    }
}

LogRecord decodeRecord(int version, const std::uint8_t* bytes)
{
    LogRecord r;
    r.time = littleEndian(bytes, 4);
    const VersionLayout& s = layoutOf(version);
    if (version == 3) {
        r.flag = littleEndian(bytes + kFlagByte, 2);
        int at = kFirstValueByte;
        for (int k = 0; k < s.count; ++k) {
            const int width = s.values[std::size_t(k)].bits / 8;
            std::uint32_t v = littleEndian(bytes + at, width);
            if (width == 4)
                v &= kWideFieldMask;
            r.raw[std::size_t(k)] = v;
            at += width;
        }
        return r;
    }
    const std::uint8_t* stream = bytes + kFlagByte;
    r.flag = bitsOf(stream, 0, 8);
    int bit = 8;
    for (int k = 0; k < s.count; ++k) {
        const int bits = s.values[std::size_t(k)].bits;
        r.raw[std::size_t(k)] = bitsOf(stream, bit, bits);
        bit += bits;
    }
    if (version == 2 && r.flag != 0)
        r.raw[kO2VoltIndex] += (r.flag & kO2VoltFlagMask) << kO2VoltBits;
    return r;
}

void encodeRecord(int version, const LogRecord& record, std::uint8_t* out)
{
    const int size = recordSize(version);
    std::fill(out, out + size, std::uint8_t(0));
    putLittleEndian(out, 4, record.time);
    const VersionLayout& s = layoutOf(version);
    if (version == 3) {
        putLittleEndian(out + kFlagByte, 2, record.flag);
        int at = kFirstValueByte;
        for (int k = 0; k < s.count; ++k) {
            const int width = s.values[std::size_t(k)].bits / 8;
            putLittleEndian(out + at, width, record.raw[std::size_t(k)]);
            at += width;
        }
        return;
    }
    std::uint32_t flag = record.flag & 0xFF;
    if (version == 2) {
        const std::uint32_t high = (record.raw[kO2VoltIndex] >> kO2VoltBits) & kO2VoltFlagMask;
        flag = (flag & ~kO2VoltFlagMask) | high;
    }
    std::uint8_t* stream = out + kFlagByte;
    putBits(stream, 0, 8, flag);
    int bit = 8;
    for (int k = 0; k < s.count; ++k) {
        const int bits = s.values[std::size_t(k)].bits;
        putBits(stream, bit, bits, record.raw[std::size_t(k)] & fieldMask(bits));
        bit += bits;
    }
}

double fieldValue(int version, int valueIndex, std::uint32_t raw)
{
    const VersionLayout& s = layoutOf(version);
    if (valueIndex < 0 || valueIndex >= s.count)
        return 0;
    const ValueDef& v = s.values[std::size_t(valueIndex)];
    switch (v.fmt) {
    case kFmtSigned:
        return double(std::int8_t(raw & 0xFF));
    case kFmtFixed:
        return double(raw) / double(kPowersOfTen[v.decimals]);
    default:
        return double(raw);
    }
}

QString fieldText(int version, int valueIndex, std::uint32_t raw, QChar separator)
{
    const VersionLayout& s = layoutOf(version);
    if (valueIndex < 0 || valueIndex >= s.count)
        return {};
    const ValueDef& v = s.values[std::size_t(valueIndex)];
    switch (v.fmt) {
    case kFmtSigned:
        return QString::number(int(std::int8_t(raw & 0xFF)));
    case kFmtFlag:
        return QString::number(raw, 2);
    case kFmtFixed: {
        // "0.0#": one decimal always, a second one when it is not zero.
        std::uint64_t hundredths = raw;
        if (v.decimals <= 2) {
            hundredths *= kPowersOfTen[2 - v.decimals];
        } else {
            const std::uint32_t div = kPowersOfTen[v.decimals - 2];
            hundredths = (hundredths + div / 2) / div;
        }
        QString text = QString::number(hundredths / 100) + separator + QString::number((hundredths % 100) / 10);
        if (hundredths % 10 != 0)
            text += QString::number(hundredths % 10);
        return text;
    }
    default:
        return QString::number(raw);
    }
}

} // namespace zt::logrec
