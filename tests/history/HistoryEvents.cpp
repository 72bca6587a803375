/*
 * Builds synthetic events for tests. A shared header gives every event the same model, firmware,
 * station, operator, tool version and a +3 hour offset, with the start 90 seconds before the end.
 * One builder per kind then fills in the details. The result changes the details where a real
 * operation would: firmware gets a confirmed version and a configuration write is verified only
 * when the result is Passed.
 */
#include "HistoryEvents.h"

namespace zt::test {

using namespace history;

namespace {
EventHeader header(const QString& serial, const QDateTime& endUtc, Result result)
{
    // The start is 90 seconds before endUtc, so every event lasts the same length of time.
    EventHeader h = makeHeader(serial, endUtc.addSecs(-90), endUtc, result);
    h.model = QStringLiteral("HW 2.01");
    h.firmware = QStringLiteral("1.85");
    h.station = QStringLiteral("Bench 1");
    h.operatorName = QStringLiteral("ivanova");
    h.toolVersion = QStringLiteral("1.3.939");
    // The offset is always +3 hours, whatever zone endUtc carries.
    h.utcOffsetSeconds = 3 * 3600;
    return h;
}
} // namespace

// The unit is %vol for O2 and ppm for any other gas. The deviation is as-found minus reference,
// for example CO 93.5 - 100 = -6.5. readBackMatched starts true; tests that need a sensor that was
// not read back set it to false themselves.
SensorCalibration sensor(const QString& gas, double reference, double asFound, double asLeft)
{
    SensorCalibration s;
    s.gas = gas;
    s.units = gas == QLatin1String("O2") ? QStringLiteral("%vol") : QStringLiteral("ppm");
    s.reference = reference;
    s.asFound = asFound;
    s.asLeft = asLeft;
    s.deviation = asFound - reference;
    s.coefficientsBefore = {QStringLiteral("0.12"), QStringLiteral("1.5")};
    s.coefficientsAfter = {QStringLiteral("0.1"), QStringLiteral("1.62")};
    s.readBackMatched = true;
    return s;
}

Event calibrationEvent(const QString& serial, const QDateTime& endUtc, Result result, CalibrationDetails::Type type)
{
    CalibrationDetails d;
    d.type = type;
    // Two sensors, CO and H2S. The H2S deviation is 26.1 - 25 = 1.1, up to floating-point
    // rounding.
    d.sensors = {sensor(QStringLiteral("CO"), 100, 93.5, 100.2), sensor(QStringLiteral("H2S"), 25, 26.1, 25.0)};
    d.cylinderLot = QStringLiteral("LOT-4471");
    d.cylinderExpiry = QDate(2027, 3, 31);
    return {header(serial, endUtc, result), d};
}

Event firmwareEvent(const QString& serial, const QDateTime& endUtc, Result result)
{
    FirmwareDetails d;
    d.oldVersion = QStringLiteral("1.84");
    d.newVersion = QStringLiteral("1.85");
    d.imageFileName = QStringLiteral("zandrel-1.85.hex");
    d.imageSha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    d.pages = 212;
    // Only a passed update has a confirmed version; any other result leaves it empty.
    d.confirmedVersion = result == Result::Passed ? QStringLiteral("1.85") : QString();
    return {header(serial, endUtc, result), d};
}

Event configurationEvent(const QString& serial, const QDateTime& endUtc, Result result)
{
    ConfigurationWriteDetails d;
    d.source = ConfigurationWriteDetails::Source::File;
    d.fileName = QStringLiteral("bench.zcfg");
    d.values = {{QStringLiteral("CO low alarm"), QStringLiteral("20"), QStringLiteral("25")},
                {QStringLiteral("Log interval"), QStringLiteral("60"), QStringLiteral("30")}};
    // Only Passed counts as verified, so WrittenNotVerified gives verified = false.
    d.verified = result == Result::Passed;
    return {header(serial, endUtc, result), d};
}

Event logReadEvent(const QString& serial, const QDateTime& endUtc)
{
    DataLogReadDetails d;
    d.blocks = 48;
    d.records = 1536;
    // The log runs from 12 days before the end to 10 minutes before it.
    d.firstRecordUtc = endUtc.addDays(-12);
    d.lastRecordUtc = endUtc.addSecs(-600);
    // A log read is always recorded as Passed.
    return {header(serial, endUtc, Result::Passed), d};
}

} // namespace zt::test
