#include "production/ConfigFile.h"

#include "config/CoefficientText.h"
#include "config/RangeRules.h"
#include "config/ThresholdRules.h"
#include "device/NumberText.h"
#include "production/SheetRows.h"
#include "protocol/SensorUnits.h"
#include "radio/RadioRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace zt::configfile {
namespace {

struct GroupName {
    Grid grid;
    const char* key;
};

// In sheet order: the order of the file.
constexpr GroupName kGroups[] = {
    {Grid::Settings, "settings"},       {Grid::CoefO2, "coefO2"},       {Grid::CoefCO, "coefCO"},
    {Grid::CoefH2S, "coefH2S"},         {Grid::Accelerator, "sensorAccelerator"},
    {Grid::GasRange, "gasRange"},       {Grid::VoltRange, "voltRange"}, {Grid::Alarms, "alarms"},
    {Grid::Radio, "radio"},             {Grid::SensorStatus, "sensorStatus"},
};

const char* layoutKey(settings::Layout layout) { return layout == settings::Layout::Legacy ? "legacy" : "current"; }

QString jsonString(const QString& text)
{
    // QJsonDocument escapes; the brackets of the one-element array go.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonNumber(double value)
{
    // Whole numbers as integers; the rest as the shortest text that reads
    // back as the same double.
    constexpr double kExactIntegers = 9007199254740992.0; // 2^53
    if (std::trunc(value) == value && std::fabs(value) < kExactIntegers)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString jsonValue(const Value& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return jsonNumber(*d);
    if (const auto* s = std::get_if<QString>(&v))
        return jsonString(*s);
    return QStringLiteral("null");
}

ReadResult failure(const QString& english, const QString& russian) { return {std::nullopt, english, russian}; }

// The values a whole-number row may hold: the width of its field in the
// detector (the 32-bit settings row is signed), so nothing is cut on the way.
struct IntegerRange {
    double low;
    double high;
};

std::optional<IntegerRange> integerRange(Grid g, settings::Layout layout, int row)
{
    if (g == Grid::SensorStatus)
        return IntegerRange{0, 255};
    if (g != Grid::Settings)
        return std::nullopt;
    const auto fields = settings::fields(layout);
    if (row < 0 || row >= int(fields.size()))
        return std::nullopt;
    switch (fields[std::size_t(row)].bytes) {
    case 1:
        return IntegerRange{0, 255};
    case 2:
        return IntegerRange{0, 65535};
    default:
        return IntegerRange{double(std::numeric_limits<std::int32_t>::min()),
                            double(std::numeric_limits<std::int32_t>::max())};
    }
}

bool isCoefficient(Grid g)
{
    return g == Grid::CoefO2 || g == Grid::CoefCO || g == Grid::CoefH2S || g == Grid::Accelerator;
}


// The texts of the values under "groups" exactly as the file wrote them:
// the parser keeps only their values (1e15 and 1000000000000000 alike).
// Runs on text the parser has accepted; stops quietly on anything else.
class RawTexts {
public:
    explicit RawTexts(const QByteArray& bytes) : b(bytes) {}

    std::map<QString, std::map<QString, QString>> scan()
    {
        std::map<QString, std::map<QString, QString>> out;
        space();
        if (!take('{'))
            return out;
        forEachMember([&](const QString& key) {
            if (key != QLatin1String("groups") || !peek('{'))
                return skipValue();
            take('{');
            forEachMember([&](const QString& group) {
                if (!peek('{'))
                    return skipValue();
                take('{');
                auto& rows = out[group];
                forEachMember([&](const QString& row) {
                    const int start = i;
                    if (!skipValue())
                        return false;
                    rows[row] = QString::fromUtf8(b.mid(start, i - start)).trimmed();
                    return true;
                });
                return ok;
            });
            return ok;
        });
        return out;
    }

private:
    template <typename Member>
    void forEachMember(Member member)
    {
        space();
        if (take('}'))
            return;
        while (ok) {
            space();
            const std::optional<QString> key = string();
            space();
            if (!key || !take(':') || !member(*key)) {
                ok = false;
                return;
            }
            space();
            if (take(','))
                continue;
            if (!take('}'))
                ok = false;
            return;
        }
    }

    bool skipValue()
    {
        space();
        if (i >= b.size())
            return ok = false;
        const char c = b[i];
        if (c == '"')
            return string().has_value();
        if (c == '{' || c == '[') {
            // Nesting is counted, strings skipped whole.
            int depth = 0;
            while (i < b.size()) {
                const char d = b[i];
                if (d == '"') {
                    if (!string())
                        return false;
                    continue;
                }
                ++i;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return ok = false;
        }
        const int start = i;
        while (i < b.size() && !QByteArrayView(",}] \t\r\n").contains(b[i]))
            ++i;
        return i > start || (ok = false);
    }

    std::optional<QString> string()
    {
        if (!take('"')) {
            ok = false;
            return std::nullopt;
        }
        const int start = i - 1;
        while (i < b.size() && b[i] != '"')
            i += b[i] == '\\' ? 2 : 1;
        if (!take('"')) {
            ok = false;
            return std::nullopt;
        }
        // The parser decodes the escapes.
        const QJsonArray one = QJsonDocument::fromJson('[' + b.mid(start, i - start) + ']').array();
        return one.isEmpty() ? QString() : one.first().toString();
    }

    void space()
    {
        while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
            ++i;
    }
    bool peek(char c)
    {
        space();
        return i < b.size() && b[i] == c;
    }
    bool take(char c)
    {
        if (i < b.size() && b[i] == c) {
            ++i;
            return true;
        }
        return false;
    }

    const QByteArray& b;
    int i = 0;
    bool ok = true;
};

QString jsonText(const QJsonValue& v)
{
    if (v.isUndefined())
        return QStringLiteral("(none)");
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The sensor status values the "Sensors Status" group can send, byte by
// byte: what the firmware knows.
const std::array<std::set<int>, units::kStatusSize>& knownStatusValues()
{
    static const auto known = [] {
        std::array<std::set<int>, units::kStatusSize> out;
        for (int bits = 0; bits < 64; ++bits) {
            units::StatusGroupState g;
            g.o2 = (bits & 1) != 0;
            g.co = (bits & 2) != 0;
            g.coOnlyRadio = (bits & 4) != 0;
            g.coH2SRadio = (bits & 8) != 0;
            g.h2s = (bits & 16) != 0;
            g.ch4 = (bits & 32) != 0;
            const units::SensorStatus s = units::statusOf(g);
            for (int i = 0; i < units::kStatusSize; ++i)
                out[std::size_t(i)].insert(s[std::size_t(i)]);
        }
        return out;
    }();
    return known;
}

// How many stored units make one shown unit; 0: not a scaled number.
int storedScale(Grid g, int row)
{
    switch (g) {
    case Grid::Alarms:
        return row >= 0 && row < alarms::kThresholdCount ? alarms::scaleOf(row) : 0;
    case Grid::GasRange:
        return row >= 0 && row < ranges::kGasRangeCount
                   ? ranges::gasRangeScale(kGasRangeBySheetRow[std::size_t(row)])
                   : 0;
    case Grid::VoltRange:
        return 1;
    default:
        return 0;
    }
}

// Whether the detector's 16-bit field holds the value, by the pages' rule.
// The product is checked first: the rule's own conversion would name the
// scaled product ("1E17"), not the value.
bool fitsStored(double value, int scale)
{
    const double whole = std::nearbyint(value * scale);
    if (!(whole >= 0 && whole <= std::numeric_limits<std::uint16_t>::max()))
        return false;
    try {
        return storedScaled(value, scale, QLatin1Char('.'), true).has_value();
    } catch (const ConversionError&) {
        return false;
    }
}

// A whole number as an integer text, else the shortest exact text.
QString plainNumber(double v) { return jsonNumber(v); }

} // namespace

int firmwareFamily(const QString& firmware)
{
    bool ok = false;
    const int major = firmware.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok && firmware.contains(QLatin1Char('.')) ? major : -1;
}

QStringList rowNames(Grid grid, settings::Layout layout)
{
    if (grid != Grid::Settings)
        return sheetrows::rowNames(int(grid));
    QStringList out;
    for (const auto& f : settings::fields(layout))
        out << QString::fromUtf8(f.name);
    return out;
}

QString groupKey(Grid grid)
{
    for (const auto& g : kGroups)
        if (g.grid == grid)
            return QString::fromLatin1(g.key);
    return {};
}

QString groupLabel(Grid grid) { return sheetrows::label(int(grid)); }

QList<Grid> allGroups()
{
    QList<Grid> out;
    for (const auto& g : kGroups)
        out << g.grid;
    return out;
}

Value valueFromText(const QString& text, QChar separator)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::monostate{};
    try {
        const double d = strToFloat(trimmed, separator);
        if (std::isfinite(d))
            return d;
    } catch (const ConversionError&) {
    }
    return trimmed;
}

QString textFromValue(const Value& value, QChar separator)
{
    if (const auto* d = std::get_if<double>(&value))
        return floatToStr(*d, separator);
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    return {};
}

QByteArray write(const Configuration& c)
{
    QString out;
    const QString in1 = QStringLiteral("  ");
    const QString in2 = QStringLiteral("    ");
    const QString in3 = QStringLiteral("      ");
    out += QStringLiteral("{\n");
    out += in1 + QStringLiteral("\"format\": ") + jsonString(QString::fromLatin1(kFormatName)) + QStringLiteral(",\n");
    out += in1 + QStringLiteral("\"formatVersion\": ") + QString::number(kFormatVersion) + QStringLiteral(",\n");
    out += in1 + QStringLiteral("\"source\": {\n");
    out += in2 + QStringLiteral("\"serialNumber\": ") + QString::number(c.source.serialNumber) + QStringLiteral(",\n");
    out += in2 + QStringLiteral("\"firmware\": ") + jsonString(c.source.firmware) + QStringLiteral(",\n");
    out += in2 + QStringLiteral("\"hardware\": ") + jsonString(c.source.hardware) + QStringLiteral(",\n");
    out += in2 + QStringLiteral("\"cpuId\": ") + jsonString(c.source.cpuId) + QStringLiteral(",\n");
    out += in2 + QStringLiteral("\"saved\": ") + jsonString(c.source.saved) + QStringLiteral(",\n");
    out += in2 + QStringLiteral("\"program\": ") + jsonString(c.source.program) + QStringLiteral("\n");
    out += in1 + QStringLiteral("},\n");
    out += in1 + QStringLiteral("\"settingsLayout\": \"") + QLatin1String(layoutKey(c.layout)) + QStringLiteral("\",\n");
    out += in1 + QStringLiteral("\"groups\": {");
    bool firstGroup = true;
    for (const auto& g : kGroups) {
        const auto it = c.groups.find(g.grid);
        if (it == c.groups.end())
            continue;
        out += firstGroup ? QStringLiteral("\n") : QStringLiteral(",\n");
        firstGroup = false;
        out += in2 + jsonString(QString::fromLatin1(g.key)) + QStringLiteral(": {\n");
        const QStringList names = rowNames(g.grid, c.layout);
        for (int r = 0; r < names.size(); ++r) {
            const Value v = r < it->second.size() ? it->second[r] : Value{};
            out += in3 + jsonString(names[r]) + QStringLiteral(": ") + jsonValue(v);
            out += r + 1 < names.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += in2 + QStringLiteral("}");
    }
    out += firstGroup ? QStringLiteral("}\n") : QStringLiteral("\n") + in1 + QStringLiteral("}\n");
    out += QStringLiteral("}\n");
    return out.toUtf8();
}

ReadResult read(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return failure(QStringLiteral("it is larger than any configuration (%1 bytes; at most %2)")
                           .arg(bytes.size())
                           .arg(kMaxFileBytes),
                       QStringLiteral("он больше любой конфигурации (%1 байт; допустимо до %2)")
                           .arg(bytes.size())
                           .arg(kMaxFileBytes));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return failure(QStringLiteral("it is not JSON (%1 at character %2)").arg(error.errorString()).arg(error.offset),
                       QStringLiteral("это не JSON (%1, символ %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != QLatin1String(kFormatName))
        return failure(QStringLiteral("it is not a detector configuration file"),
                       QStringLiteral("это не файл конфигурации прибора"));
    const QJsonValue version = root.value(QStringLiteral("formatVersion"));
    if (!version.isDouble() || version.toDouble() != kFormatVersion) {
        const QString v = jsonText(version);
        return failure(QStringLiteral("its format version %1 is not %2; it was written by another version of the program")
                           .arg(v)
                           .arg(kFormatVersion),
                       QStringLiteral("версия его формата %1, а не %2; он записан другой версией программы")
                           .arg(v)
                           .arg(kFormatVersion));
    }

    Configuration c;
    const QJsonObject source = root.value(QStringLiteral("source")).toObject();
    const QJsonValue serial = source.value(QStringLiteral("serialNumber"));
    if (!serial.isDouble() || serial.toDouble() < 0 || serial.toDouble() > std::numeric_limits<std::uint32_t>::max() ||
        std::trunc(serial.toDouble()) != serial.toDouble())
        return failure(QStringLiteral("its source has no serial number"),
                       QStringLiteral("в его описании источника нет серийного номера"));
    c.source.serialNumber = std::uint32_t(serial.toDouble());
    c.source.firmware = source.value(QStringLiteral("firmware")).toString();
    c.source.hardware = source.value(QStringLiteral("hardware")).toString();
    c.source.cpuId = source.value(QStringLiteral("cpuId")).toString();
    c.source.saved = source.value(QStringLiteral("saved")).toString();
    c.source.program = source.value(QStringLiteral("program")).toString();
    if (firmwareFamily(c.source.firmware) < 0)
        return failure(QStringLiteral("its firmware version \"%1\" is not a version").arg(c.source.firmware),
                       QStringLiteral("версия прошивки \"%1\" в нём не является версией").arg(c.source.firmware));

    const QString layout = root.value(QStringLiteral("settingsLayout")).toString();
    if (layout == QLatin1String("current"))
        c.layout = settings::Layout::Current;
    else if (layout == QLatin1String("legacy"))
        c.layout = settings::Layout::Legacy;
    else
        return failure(QStringLiteral("its settings layout \"%1\" is neither \"current\" nor \"legacy\"").arg(layout),
                       QStringLiteral("его раскладка настроек \"%1\" — не \"current\" и не \"legacy\"").arg(layout));

    const QJsonValue groupsValue = root.value(QStringLiteral("groups"));
    if (!groupsValue.isObject())
        return failure(QStringLiteral("it has no groups"), QStringLiteral("в нём нет групп"));
    const QJsonObject groups = groupsValue.toObject();
    const auto raw = RawTexts(bytes).scan();
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const auto known = std::find_if(std::begin(kGroups), std::end(kGroups),
                                        [&](const GroupName& g) { return it.key() == QLatin1String(g.key); });
        if (known == std::end(kGroups))
            return failure(QStringLiteral("it has an unknown group \"%1\"").arg(it.key()),
                           QStringLiteral("в нём неизвестная группа \"%1\"").arg(it.key()));
    }
    for (const auto& g : kGroups) {
        const QJsonValue groupValue = groups.value(QLatin1String(g.key));
        if (groupValue.isUndefined())
            continue;
        const QString label = groupLabel(g.grid);
        if (!groupValue.isObject())
            return failure(QStringLiteral("its group \"%1\" is not a list of rows").arg(label),
                           QStringLiteral("его группа \"%1\" — не список строк").arg(label));
        const QJsonObject rows = groupValue.toObject();
        const QStringList names = rowNames(g.grid, c.layout);
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (!names.contains(it.key()))
                return failure(QStringLiteral("its group \"%1\" has an unknown row \"%2\"").arg(label, it.key()),
                               QStringLiteral("в его группе \"%1\" неизвестная строка \"%2\"").arg(label, it.key()));
        QList<Value> values;
        QStringList written;
        const auto rawGroup = raw.find(QString::fromLatin1(g.key));
        for (const QString& name : names) {
            const QJsonValue v = rows.value(name);
            QString text = jsonText(v);
            if (rawGroup != raw.end())
                if (const auto r = rawGroup->second.find(name); r != rawGroup->second.end())
                    text = r->second;
            written << text;
            if (v.isUndefined())
                return failure(QStringLiteral("its group \"%1\" lacks the row \"%2\"").arg(label, name),
                               QStringLiteral("в его группе \"%1\" нет строки \"%2\"").arg(label, name));
            if (v.isDouble()) {
                const double d = v.toDouble();
                const auto range = integerRange(g.grid, c.layout, int(values.size()));
                if (range && (std::trunc(d) != d || d < range->low || d > range->high)) {
                    const QString low = QString::number(qint64(range->low));
                    const QString high = QString::number(qint64(range->high));
                    return failure(QStringLiteral("in its group \"%1\" the row \"%2\" holds %3, not a whole number "
                                                  "from %4 to %5")
                                       .arg(label, name, text, low, high),
                                   QStringLiteral("в его группе \"%1\" строка \"%2\" содержит %3, а не целое число "
                                                  "от %4 до %5")
                                       .arg(label, name, text, low, high));
                }
                values << d;
            } else if (v.isString())
                values << v.toString();
            else if (v.isNull())
                values << std::monostate{};
            else
                return failure(QStringLiteral("in its group \"%1\" the row \"%2\" holds %3, neither a number nor a text")
                                   .arg(label, name, text),
                               QStringLiteral("в его группе \"%1\" строка \"%2\" содержит %3 — не число и не текст")
                                   .arg(label, name, text));
        }
        c.groups[g.grid] = values;
        c.written[g.grid] = written;
    }
    return {c, {}, {}};
}

Refusal refusalFor(const Configuration& file, settings::Layout layout, const QString& firmware)
{
    const QString fileFirmware = file.source.firmware;
    if (file.layout != layout) {
        const bool legacy = file.layout == settings::Layout::Legacy;
        return {QStringLiteral("The file was saved from a detector with the %1 settings layout (firmware %2); the "
                               "connected detector (firmware %3) uses the %4 layout.")
                    .arg(legacy ? QStringLiteral("legacy") : QStringLiteral("current"), fileFirmware, firmware,
                         legacy ? QStringLiteral("current") : QStringLiteral("legacy")),
                QStringLiteral("Файл сохранён с прибора со %1 раскладкой настроек (прошивка %2); подключённый прибор "
                               "(прошивка %3) использует %4 раскладку.")
                    .arg(legacy ? QStringLiteral("старой") : QStringLiteral("текущей"), fileFirmware, firmware,
                         legacy ? QStringLiteral("текущую") : QStringLiteral("старую"))};
    }
    if (firmwareFamily(fileFirmware) != firmwareFamily(firmware)) {
        return {QStringLiteral("The file was saved from a detector with firmware %1; the connected detector runs "
                               "firmware %2 of another family.")
                    .arg(fileFirmware, firmware),
                QStringLiteral("Файл сохранён с прибора с прошивкой %1; подключённый прибор работает на прошивке %2 "
                               "другого семейства.")
                    .arg(fileFirmware, firmware)};
    }
    return {};
}

bool sameValue(Grid grid, const Value& a, const Value& b, int row)
{
    const auto* da = std::get_if<double>(&a);
    const auto* db = std::get_if<double>(&b);
    if (da && db && storedScale(grid, row) > 0) {
        const int scale = storedScale(grid, row);
        return std::nearbyint(storedValue(grid, row, *da) * scale) == std::nearbyint(*db * scale);
    }
    if (da && db) {
        if (isCoefficient(grid)) {
            const float fa = static_cast<float>(*da);
            const float fb = static_cast<float>(*db);
            if (fa == fb)
                return true;
            // A few units in the last place of a float: a hand-typed text
            // rounded otherwise is the same coefficient.
            constexpr float kRelative = 4 * std::numeric_limits<float>::epsilon();
            return std::fabs(fa - fb) <= kRelative * std::max(std::fabs(fa), std::fabs(fb));
        }
        constexpr double kRelative = 1e-9;
        return std::fabs(*da - *db) <= kRelative * std::max({1.0, std::fabs(*da), std::fabs(*db)});
    }
    return a == b;
}

QList<Difference> compare(const Configuration& expected, const Configuration& actual)
{
    QList<Difference> out;
    for (const auto& g : kGroups) {
        const auto e = expected.groups.find(g.grid);
        if (e == expected.groups.end())
            continue;
        const auto a = actual.groups.find(g.grid);
        const QStringList names = rowNames(g.grid, expected.layout);
        for (int r = 0; r < e->second.size(); ++r) {
            const Value want = e->second[r];
            // A row the file left null holds nothing to differ from.
            if (std::holds_alternative<std::monostate>(want))
                continue;
            const Value got = a != actual.groups.end() ? a->second.value(r) : Value{};
            if (!sameValue(g.grid, want, got, r))
                out << Difference{g.grid, names.value(r), want, got};
        }
    }
    return out;
}

double storedValue(Grid grid, int row, double value)
{
    const int scale = storedScale(grid, row);
    if (scale <= 0 || !std::isfinite(value))
        return value;
    // The sheet's own rounding: to the nearest stored unit, ties to even.
    return std::nearbyint(value * scale) / scale;
}

QString quotedValue(const Configuration& config, Grid grid, int row)
{
    if (const auto w = config.written.find(grid); w != config.written.end() && row < w->second.size())
        return w->second[row];
    const auto g = config.groups.find(grid);
    if (g == config.groups.end() || row >= g->second.size())
        return QStringLiteral("null");
    return jsonValue(g->second[row]);
}

QList<Rounding> roundedRows(const Configuration& config)
{
    QList<Rounding> out;
    for (const auto& [grid, values] : config.groups) {
        const QStringList names = rowNames(grid, config.layout);
        for (int r = 0; r < values.size(); ++r) {
            const auto* d = std::get_if<double>(&values[r]);
            if (!d || storedScale(grid, r) <= 0)
                continue;
            const double stored = storedValue(grid, r, *d);
            if (stored != *d)
                out << Rounding{grid, names.value(r), quotedValue(config, grid, r), stored};
        }
    }
    return out;
}

Refusal valueRefusal(const Configuration& c)
{
    constexpr QChar kDot = QLatin1Char('.');
    for (const auto& entry : c.groups) {
        // Plain names: the lambdas below use them.
        const Grid grid = entry.first;
        const QList<Value>& values = entry.second;
        const QString label = groupLabel(grid);
        const QStringList names = rowNames(grid, c.layout);
        auto refuse = [&](int row, const QString& english, const QString& russian) {
            const QString value = quotedValue(c, grid, row);
            return Refusal{QStringLiteral("In the group \"%1\" the row \"%2\" holds %3: %4.")
                               .arg(label, names.value(row), value, english),
                           QStringLiteral("В группе \"%1\" строка \"%2\" содержит %3: %4.")
                               .arg(label, names.value(row), value, russian)};
        };
        auto refuseRule = [&](const QString& rule) {
            // The pages' own rule texts, as their message boxes show them.
            return Refusal{QStringLiteral("The group \"%1\" breaks a rule of its page: %2").arg(label, rule),
                           QStringLiteral("Группа \"%1\" нарушает правило своей страницы: %2").arg(label, rule)};
        };
        const auto number = [&](int row) -> std::optional<double> {
            if (row < 0 || row >= values.size())
                return std::nullopt;
            if (const auto* d = std::get_if<double>(&values[row]))
                return *d;
            return std::nullopt;
        };
        bool allNumbers = true;
        for (int r = 0; r < values.size(); ++r) {
            const Value& v = values[r];
            if (std::holds_alternative<std::monostate>(v)) {
                allNumbers = false;
                continue;
            }
            const auto* d = std::get_if<double>(&v);
            if (!d && grid != Grid::Radio)
                return refuse(r, QStringLiteral("not a number"), QStringLiteral("это не число"));
            if (!d)
                allNumbers = false;
            switch (grid) {
            case Grid::Alarms:
            case Grid::GasRange:
            case Grid::VoltRange:
                // Refused as the pages refuse a value that would wrap in its
                // 16-bit field.
                if (!fitsStored(*d, storedScale(grid, r))) {
                    const bool english = true;
                    const QString rule = grid == Grid::Alarms ? unstorableThreshold(r, kDot, english)
                                         : grid == Grid::GasRange
                                             ? unstorableGasRange(kGasRangeBySheetRow[std::size_t(r)], kDot, english)
                                             : unstorableVoltRange(r, english);
                    const QString ruleRu = grid == Grid::Alarms ? unstorableThreshold(r, kDot, false)
                                           : grid == Grid::GasRange
                                               ? unstorableGasRange(kGasRangeBySheetRow[std::size_t(r)], kDot, false)
                                               : unstorableVoltRange(r, false);
                    return refuse(r, rule, ruleRu);
                }
                break;
            case Grid::CoefO2:
            case Grid::CoefCO:
            case Grid::CoefH2S:
            case Grid::Accelerator:
                try {
                    (void)textToSingle(QString::number(*d, 'g', 17), kDot);
                } catch (const ConversionError&) {
                    return refuse(r, QStringLiteral("beyond the range of the detector's 32-bit float"),
                                  QStringLiteral("вне диапазона 32-битного числа прибора"));
                }
                break;
            case Grid::Radio:
                try {
                    (void)radiorows::sheetRowValue(r, d ? plainNumber(*d) : std::get<QString>(v));
                } catch (const ConversionError&) {
                    return refuse(r, radiorows::sheetRowRule(r, true), radiorows::sheetRowRule(r, false));
                }
                break;
            case Grid::SensorStatus:
                if (r < units::kStatusSize && !knownStatusValues()[std::size_t(r)].count(int(*d))) {
                    QStringList known;
                    for (const int k : knownStatusValues()[std::size_t(r)])
                        known << QString::number(k);
                    return refuse(r, QStringLiteral("the firmware knows only %1").arg(known.join(QStringLiteral(", "))),
                                  QStringLiteral("прошивке известны только %1").arg(known.join(QStringLiteral(", "))));
                }
                break;
            case Grid::Settings:
                break;
            }
        }
        // Rules over several rows, once they all hold values.
        if (grid == Grid::Alarms && allNumbers && values.size() == alarms::kThresholdCount) {
            ThresholdValues t{};
            for (int r = 0; r < alarms::kThresholdCount; ++r)
                t[std::size_t(r)] = *number(r);
            if (const QStringList f = thresholdCheckFailures(t, kDot); !f.isEmpty())
                return refuseRule(f.first());
        }
        if (grid == Grid::GasRange) {
            const auto at = [&](int index) { return number(gasRangeSheetRow(index)); };
            const auto cxhyMin = at(ranges::CxHyMin), coMin = at(ranges::COMin), h2sMin = at(ranges::H2SMin),
                       cxhyMax = at(ranges::CxHyMax), h2sMax = at(ranges::H2SMax);
            if (cxhyMin && coMin && h2sMin && cxhyMax && h2sMax) {
                const QStringList f = gasRangeCheckFailures({*cxhyMin, *coMin, *h2sMin, *cxhyMax, *h2sMax});
                if (!f.isEmpty())
                    return refuseRule(f.first());
            }
        }
    }
    return {};
}

} // namespace zt::configfile
