#include "production/ConfigFile.h"

#include "device/NumberText.h"
#include "production/ProductionPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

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
        return ProductionPage::rowNames(int(grid));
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

QString groupLabel(Grid grid) { return ProductionPage::label(int(grid)); }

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
        const QString v = version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("?");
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
        for (const QString& name : names) {
            const QJsonValue v = rows.value(name);
            if (v.isUndefined())
                return failure(QStringLiteral("its group \"%1\" lacks the row \"%2\"").arg(label, name),
                               QStringLiteral("в его группе \"%1\" нет строки \"%2\"").arg(label, name));
            if (v.isDouble()) {
                const double d = v.toDouble();
                const auto range = integerRange(g.grid, c.layout, int(values.size()));
                if (range && (std::trunc(d) != d || d < range->low || d > range->high)) {
                    const QString low = QString::number(qint64(range->low));
                    const QString high = QString::number(qint64(range->high));
                    return failure(QStringLiteral("in its group \"%1\" the row \"%2\" is not a whole number from %3 "
                                                  "to %4")
                                       .arg(label, name, low, high),
                                   QStringLiteral("в его группе \"%1\" строка \"%2\" — не целое число от %3 до %4")
                                       .arg(label, name, low, high));
                }
                values << d;
            } else if (v.isString())
                values << v.toString();
            else if (v.isNull())
                values << std::monostate{};
            else
                return failure(QStringLiteral("in its group \"%1\" the row \"%2\" is neither a number nor a text")
                                   .arg(label, name),
                               QStringLiteral("в его группе \"%1\" строка \"%2\" — не число и не текст").arg(label, name));
        }
        c.groups[g.grid] = values;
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

bool sameValue(Grid grid, const Value& a, const Value& b)
{
    const auto* da = std::get_if<double>(&a);
    const auto* db = std::get_if<double>(&b);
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
            const Value got = a != actual.groups.end() ? a->second.value(r) : Value{};
            if (!sameValue(g.grid, want, got))
                out << Difference{g.grid, names.value(r), want, got};
        }
    }
    return out;
}

} // namespace zt::configfile
