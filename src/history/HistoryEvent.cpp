/*
 * Converts history events (a header plus one of four kinds of details) to and from JSON objects.
 * It also maps kind and result names to their stored forms and to English or Russian captions, and
 * formats UTC times as text. eventToJson writes the header fields and hands the details to the
 * DetailsJson visitor. The kind is written separately, and eventFromJson needs it so that
 * detailsFromJson can choose the parser for the details object. Readers fill any missing or
 * mistyped field with a default value. Only the identifier, serial, result and kind can make a
 * record fail to load.
 */
#include "history/HistoryEvent.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

namespace zt::history {
namespace {

// Each row holds a stored kind name with its two captions. The names must match the strings
// written by kindName and accepted by detailsFromJson, or kindCaption falls back to the raw name.
struct KindNames {
    const char* name;
    const char* english;
    const char* russian;
};

constexpr KindNames kKinds[] = {
    {"calibration-zero", "Zero calibration", "Калибровка нуля"},
    {"calibration-span", "Gas calibration", "Калибровка по газу"},
    {"calibration-reset", "Calibration reset", "Сброс калибровки"},
    {"firmware-update", "Firmware update", "Обновление прошивки"},
    {"configuration-write", "Configuration write", "Запись конфигурации"},
    {"data-log-read", "Data log read", "Чтение журнала"},
};

struct ResultNames {
    Result result;
    const char* name;
    const char* english;
    const char* russian;
};

// One table serves resultName, resultFromName and resultCaption. A Result missing here would be
// written as an empty name, and eventFromJson would then refuse that record as an unknown result.
constexpr ResultNames kResults[] = {
    {Result::Passed, "passed", "Passed", "Успешно"},
    {Result::Failed, "failed", "Failed", "Ошибка"},
    {Result::Cancelled, "cancelled", "Cancelled", "Отменено"},
    {Result::WrittenNotVerified, "written-not-verified", "Written, not verified", "Записано, не проверено"},
};

// An absent value becomes JSON null. numberFrom turns null, a missing key or any non-number back
// into nullopt, so an absent reading survives the round trip.
QJsonValue number(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

std::optional<double> numberFrom(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

QJsonArray texts(const QStringList& list) { return QJsonArray::fromStringList(list); }

// A missing or non-array value yields an empty list. Items that are not strings become empty
// strings.
QStringList textsFrom(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& item : v.toArray())
        out.append(item.toString());
    return out;
}

// These names must equal the ones detailsFromJson checks. An enum value outside the three cases
// yields an empty name, which kindCaption and detailsFromJson would not recognise.
QString calibrationTypeName(CalibrationDetails::Type t)
{
    switch (t) {
    case CalibrationDetails::Type::Zero:
        return QStringLiteral("calibration-zero");
    case CalibrationDetails::Type::Span:
        return QStringLiteral("calibration-span");
    case CalibrationDetails::Type::Reset:
        return QStringLiteral("calibration-reset");
    }
    return {};
}

// The reverse mapping in detailsFromJson treats any string other than "file" or "command-line" as
// Sheet.
QString sourceName(ConfigurationWriteDetails::Source s)
{
    switch (s) {
    case ConfigurationWriteDetails::Source::Sheet:
        return QStringLiteral("sheet");
    case ConfigurationWriteDetails::Source::File:
        return QStringLiteral("file");
    case ConfigurationWriteDetails::Source::CommandLine:
        return QStringLiteral("command-line");
    }
    return {};
}

// std::visit in detailsToJson picks the overload matching the event's details alternative. Each
// overload writes only that alternative's fields. The kind itself is stored beside the details by
// eventToJson.
struct DetailsJson {
    QJsonObject operator()(const CalibrationDetails& d) const
    {
        QJsonArray sensors;
        for (const SensorCalibration& s : d.sensors) {
            sensors.append(QJsonObject{
                {QStringLiteral("gas"), s.gas},
                {QStringLiteral("units"), s.units},
                {QStringLiteral("reference"), number(s.reference)},
                {QStringLiteral("asFound"), number(s.asFound)},
                {QStringLiteral("asLeft"), number(s.asLeft)},
                {QStringLiteral("deviation"), number(s.deviation)},
                {QStringLiteral("coefficientsBefore"), texts(s.coefficientsBefore)},
                {QStringLiteral("coefficientsAfter"), texts(s.coefficientsAfter)},
                {QStringLiteral("readBackMatched"), s.readBackMatched},
                {QStringLiteral("droppedReason"), s.droppedReason},
            });
        }
        // A missing cylinder expiry is written as JSON null. When read back, null converts to an
        // empty string, which does not parse as a date, so the expiry stays unset.
        QJsonObject json{
            {QStringLiteral("sensors"), sensors},
            {QStringLiteral("cylinderLot"), d.cylinderLot},
            {QStringLiteral("cylinderExpiry"),
             d.cylinderExpiry ? QJsonValue(d.cylinderExpiry->toString(Qt::ISODate)) : QJsonValue()},
        };
        // Only present when used, so records made before them keep their form.
        if (d.cylinder)
            json.insert(QStringLiteral("cylinder"), cylinderToJson(*d.cylinder));
        if (!d.expiredCylinderReason.isEmpty())
            json.insert(QStringLiteral("expiredCylinderReason"), d.expiredCylinderReason);
        // Written only when present. Reading an absent key gives an empty array and so an empty
        // list, which keeps omission and an empty list equivalent.
        if (!d.alarmSetPoints.empty()) {
            QJsonArray alarms;
            for (const AlarmSetPoint& a : d.alarmSetPoints)
                alarms.append(QJsonObject{{QStringLiteral("gas"), a.gas},
                                          {QStringLiteral("level"), a.level},
                                          {QStringLiteral("value"), a.value},
                                          {QStringLiteral("units"), a.units}});
            json.insert(QStringLiteral("alarmSetPoints"), alarms);
        }
        return json;
    }
    QJsonObject operator()(const FirmwareDetails& d) const
    {
        return QJsonObject{
            {QStringLiteral("oldVersion"), d.oldVersion},       {QStringLiteral("newVersion"), d.newVersion},
            {QStringLiteral("imageFileName"), d.imageFileName}, {QStringLiteral("imageSha256"), d.imageSha256},
            {QStringLiteral("pages"), d.pages},                 {QStringLiteral("confirmedVersion"), d.confirmedVersion},
        };
    }
    QJsonObject operator()(const ConfigurationWriteDetails& d) const
    {
        QJsonArray values;
        for (const ConfigValue& v : d.values)
            values.append(QJsonObject{{QStringLiteral("name"), v.name},
                                      {QStringLiteral("before"), v.before},
                                      {QStringLiteral("after"), v.after}});
        return QJsonObject{
            {QStringLiteral("source"), sourceName(d.source)},
            {QStringLiteral("fileName"), d.fileName},
            {QStringLiteral("values"), values},
            {QStringLiteral("verified"), d.verified},
        };
    }
    QJsonObject operator()(const DataLogReadDetails& d) const
    {
        return QJsonObject{
            {QStringLiteral("blocks"), d.blocks},
            {QStringLiteral("records"), d.records},
            {QStringLiteral("firstRecordUtc"), utcText(d.firstRecordUtc)},
            {QStringLiteral("lastRecordUtc"), utcText(d.lastRecordUtc)},
        };
    }
};

// The calibration type comes from the stored kind, not from the JSON. Sensors keep their stored
// order. Missing sensor fields fall back to empty strings, nullopt or false.
CalibrationDetails calibrationFrom(CalibrationDetails::Type type, const QJsonObject& j)
{
    CalibrationDetails d;
    d.type = type;
    for (const QJsonValue& v : j.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject s = v.toObject();
        SensorCalibration c;
        c.gas = s.value(QStringLiteral("gas")).toString();
        c.units = s.value(QStringLiteral("units")).toString();
        c.reference = numberFrom(s.value(QStringLiteral("reference")));
        c.asFound = numberFrom(s.value(QStringLiteral("asFound")));
        c.asLeft = numberFrom(s.value(QStringLiteral("asLeft")));
        c.deviation = numberFrom(s.value(QStringLiteral("deviation")));
        c.coefficientsBefore = textsFrom(s.value(QStringLiteral("coefficientsBefore")));
        c.coefficientsAfter = textsFrom(s.value(QStringLiteral("coefficientsAfter")));
        c.readBackMatched = s.value(QStringLiteral("readBackMatched")).toBool();
        c.droppedReason = s.value(QStringLiteral("droppedReason")).toString();
        d.sensors.push_back(c);
    }
    d.cylinderLot = j.value(QStringLiteral("cylinderLot")).toString();
    const QDate expiry = QDate::fromString(j.value(QStringLiteral("cylinderExpiry")).toString(), Qt::ISODate);
    if (expiry.isValid())
        d.cylinderExpiry = expiry;
    // The cylinder is set only when the key holds an object. Records without it leave the field
    // empty.
    if (j.value(QStringLiteral("cylinder")).isObject())
        d.cylinder = cylinderFromJson(j.value(QStringLiteral("cylinder")).toObject());
    d.expiredCylinderReason = j.value(QStringLiteral("expiredCylinderReason")).toString();
    for (const QJsonValue& v : j.value(QStringLiteral("alarmSetPoints")).toArray()) {
        const QJsonObject a = v.toObject();
        d.alarmSetPoints.push_back({a.value(QStringLiteral("gas")).toString(), a.value(QStringLiteral("level")).toString(),
                                    a.value(QStringLiteral("value")).toDouble(), a.value(QStringLiteral("units")).toString()});
    }
    return d;
}

} // namespace

// The id is stored as decimal text and read back with toLongLong, so a large integer keeps every
// digit; a JSON number holds only a double. An invalid expiry date is written as null.
QJsonObject cylinderToJson(const Cylinder& c)
{
    QJsonArray components;
    for (const CylinderComponent& k : c.components)
        components.append(QJsonObject{{QStringLiteral("gas"), k.gas},
                                      {QStringLiteral("concentration"), k.concentration},
                                      {QStringLiteral("units"), k.units}});
    return QJsonObject{
        {QStringLiteral("id"), QString::number(c.id)},
        {QStringLiteral("partNumber"), c.partNumber},
        {QStringLiteral("lot"), c.lot},
        {QStringLiteral("components"), components},
        {QStringLiteral("balanceGas"), c.balanceGas},
        {QStringLiteral("uncertaintyPercent"), c.uncertaintyPercent},
        {QStringLiteral("expiry"), c.expiry.isValid() ? QJsonValue(c.expiry.toString(Qt::ISODate)) : QJsonValue()},
    };
}

// A missing or non-numeric id becomes 0, and a missing expiry leaves an invalid date.
Cylinder cylinderFromJson(const QJsonObject& j)
{
    Cylinder c;
    c.id = j.value(QStringLiteral("id")).toString().toLongLong();
    c.partNumber = j.value(QStringLiteral("partNumber")).toString();
    c.lot = j.value(QStringLiteral("lot")).toString();
    for (const QJsonValue& v : j.value(QStringLiteral("components")).toArray()) {
        const QJsonObject k = v.toObject();
        c.components.push_back({k.value(QStringLiteral("gas")).toString(),
                                k.value(QStringLiteral("concentration")).toDouble(),
                                k.value(QStringLiteral("units")).toString()});
    }
    c.balanceGas = j.value(QStringLiteral("balanceGas")).toString();
    c.uncertaintyPercent = j.value(QStringLiteral("uncertaintyPercent")).toDouble();
    c.expiry = QDate::fromString(j.value(QStringLiteral("expiry")).toString(), Qt::ISODate);
    return c;
}

// Anything that is not calibration, firmware or configuration details is named data-log-read.
QString kindName(const Event& event)
{
    if (const auto* c = std::get_if<CalibrationDetails>(&event.details))
        return calibrationTypeName(c->type);
    if (std::holds_alternative<FirmwareDetails>(event.details))
        return QStringLiteral("firmware-update");
    if (std::holds_alternative<ConfigurationWriteDetails>(event.details))
        return QStringLiteral("configuration-write");
    return QStringLiteral("data-log-read");
}

// Only zero and span calibrations move a due date. A calibration reset does not count.
bool kindCountsForDueDate(const QString& kind)
{
    return kind == QLatin1String("calibration-zero") || kind == QLatin1String("calibration-span");
}

// An unrecognised kind is returned unchanged as its own caption.
QString kindCaption(const QString& kind, bool english)
{
    for (const KindNames& k : kKinds)
        if (kind == QLatin1String(k.name))
            return QString::fromUtf8(english ? k.english : k.russian);
    return kind;
}

QString resultName(Result result)
{
    for (const ResultNames& r : kResults)
        if (r.result == result)
            return QString::fromLatin1(r.name);
    return {};
}

// This is the inverse of resultName. Any name not in kResults, including an empty one, gives
// nullopt.
std::optional<Result> resultFromName(const QString& name)
{
    for (const ResultNames& r : kResults)
        if (name == QLatin1String(r.name))
            return r.result;
    return std::nullopt;
}

QString resultCaption(Result result, bool english)
{
    for (const ResultNames& r : kResults)
        if (r.result == result)
            return QString::fromUtf8(english ? r.english : r.russian);
    return {};
}

// An invalid time becomes an empty string. Valid times are converted to UTC and written with
// milliseconds and a trailing Z, whatever zone they were given in.
QString utcText(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// An empty or unparsable text gives an invalid QDateTime, which utcText turns back into an empty
// string. An invalid time therefore survives a round trip.
QDateTime utcFromText(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

QJsonObject detailsToJson(const EventDetails& details) { return std::visit(DetailsJson{}, details); }

// An unrecognised kind gives nullopt, which eventFromJson reports as an unknown kind. Known kinds
// always succeed, with defaults for any field that is missing.
std::optional<EventDetails> detailsFromJson(const QString& kind, const QJsonObject& j)
{
    if (kind == QLatin1String("calibration-zero"))
        return calibrationFrom(CalibrationDetails::Type::Zero, j);
    if (kind == QLatin1String("calibration-span"))
        return calibrationFrom(CalibrationDetails::Type::Span, j);
    if (kind == QLatin1String("calibration-reset"))
        return calibrationFrom(CalibrationDetails::Type::Reset, j);
    if (kind == QLatin1String("firmware-update")) {
        FirmwareDetails d;
        d.oldVersion = j.value(QStringLiteral("oldVersion")).toString();
        d.newVersion = j.value(QStringLiteral("newVersion")).toString();
        d.imageFileName = j.value(QStringLiteral("imageFileName")).toString();
        d.imageSha256 = j.value(QStringLiteral("imageSha256")).toString();
        d.pages = j.value(QStringLiteral("pages")).toInt();
        d.confirmedVersion = j.value(QStringLiteral("confirmedVersion")).toString();
        return d;
    }
    if (kind == QLatin1String("configuration-write")) {
        ConfigurationWriteDetails d;
        const QString source = j.value(QStringLiteral("source")).toString();
        d.source = source == QLatin1String("file")           ? ConfigurationWriteDetails::Source::File
                   : source == QLatin1String("command-line") ? ConfigurationWriteDetails::Source::CommandLine
                                                             : ConfigurationWriteDetails::Source::Sheet;
        d.fileName = j.value(QStringLiteral("fileName")).toString();
        for (const QJsonValue& v : j.value(QStringLiteral("values")).toArray()) {
            const QJsonObject o = v.toObject();
            d.values.push_back({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("before")).toString(),
                                o.value(QStringLiteral("after")).toString()});
        }
        d.verified = j.value(QStringLiteral("verified")).toBool();
        return d;
    }
    if (kind == QLatin1String("data-log-read")) {
        DataLogReadDetails d;
        d.blocks = j.value(QStringLiteral("blocks")).toInt();
        d.records = j.value(QStringLiteral("records")).toInt();
        d.firstRecordUtc = utcFromText(j.value(QStringLiteral("firstRecordUtc")).toString());
        d.lastRecordUtc = utcFromText(j.value(QStringLiteral("lastRecordUtc")).toString());
        return d;
    }
    return std::nullopt;
}

// The uuid is written without braces. A null correctsUuid is written as JSON null rather than as a
// zero uuid.
QJsonObject eventToJson(const Event& e)
{
    const EventHeader& h = e.header;
    return QJsonObject{
        {QStringLiteral("uuid"), h.uuid.toString(QUuid::WithoutBraces)},
        {QStringLiteral("kind"), kindName(e)},
        {QStringLiteral("serial"), h.serial},
        {QStringLiteral("model"), h.model},
        {QStringLiteral("firmware"), h.firmware},
        {QStringLiteral("station"), h.station},
        {QStringLiteral("operator"), h.operatorName},
        {QStringLiteral("startUtc"), utcText(h.startUtc)},
        {QStringLiteral("endUtc"), utcText(h.endUtc)},
        {QStringLiteral("utcOffsetSeconds"), h.utcOffsetSeconds},
        {QStringLiteral("toolVersion"), h.toolVersion},
        {QStringLiteral("result"), resultName(h.result)},
        {QStringLiteral("notes"), h.notes},
        {QStringLiteral("correctsUuid"),
         h.correctsUuid.isNull() ? QJsonValue() : QJsonValue(h.correctsUuid.toString(QUuid::WithoutBraces))},
        {QStringLiteral("details"), detailsToJson(e.details)},
    };
}

// Checks run in order: identifier, serial, result, then kind. The first failure is the one
// reported, and `error` may be null. The remaining header fields are not checked and take defaults
// when missing.
std::optional<Event> eventFromJson(const QJsonObject& j, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<Event> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Event e;
    EventHeader& h = e.header;
    h.uuid = QUuid::fromString(j.value(QStringLiteral("uuid")).toString());
    if (h.uuid.isNull())
        return fail(QStringLiteral("no event identifier"));
    h.serial = j.value(QStringLiteral("serial")).toString();
    if (h.serial.isEmpty())
        return fail(QStringLiteral("no serial number"));
    const auto result = resultFromName(j.value(QStringLiteral("result")).toString());
    if (!result)
        return fail(QStringLiteral("unknown result \"%1\"").arg(j.value(QStringLiteral("result")).toString()));
    h.result = *result;
    const QString kind = j.value(QStringLiteral("kind")).toString();
    // A missing or non-object details value reads as an empty object, so a known kind still loads
    // with default details.
    auto details = detailsFromJson(kind, j.value(QStringLiteral("details")).toObject());
    if (!details)
        return fail(QStringLiteral("unknown kind \"%1\"").arg(kind));
    e.details = std::move(*details);
    h.model = j.value(QStringLiteral("model")).toString();
    h.firmware = j.value(QStringLiteral("firmware")).toString();
    h.station = j.value(QStringLiteral("station")).toString();
    h.operatorName = j.value(QStringLiteral("operator")).toString();
    h.startUtc = utcFromText(j.value(QStringLiteral("startUtc")).toString());
    h.endUtc = utcFromText(j.value(QStringLiteral("endUtc")).toString());
    h.utcOffsetSeconds = j.value(QStringLiteral("utcOffsetSeconds")).toInt();
    h.toolVersion = j.value(QStringLiteral("toolVersion")).toString();
    h.notes = j.value(QStringLiteral("notes")).toString();
    // A missing or null value converts to an empty string, which gives a null QUuid. This matches
    // how eventToJson writes a header that corrects nothing.
    h.correctsUuid = QUuid::fromString(j.value(QStringLiteral("correctsUuid")).toString());
    return e;
}

// Each call draws a new random identifier. Both times are stored in UTC. The offset is taken from
// the end time, so if the local offset changed during the event, the end's offset is the one kept.
// Fields other than these start at their defaults.
EventHeader makeHeader(const QString& serial, const QDateTime& localStart, const QDateTime& localEnd, Result result)
{
    EventHeader h;
    h.uuid = QUuid::createUuid();
    h.serial = serial;
    h.startUtc = localStart.toUTC();
    h.endUtc = localEnd.toUTC();
    h.utcOffsetSeconds = localEnd.offsetFromUtc();
    h.result = result;
    return h;
}

} // namespace zt::history
