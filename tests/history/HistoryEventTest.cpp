/*
 * Tests of the event model. Every kind of event, including one with nothing optional filled in,
 * must come back equal from compact JSON text. A record with a bad uuid, serial, result or kind is
 * refused, and the reason names the field. Times are written as UTC text with milliseconds and
 * "Z", so text order matches time order. The due date is the earliest one over the gases, each
 * with its own interval. The fixtures come from the test helpers in HistoryEvents.
 */
#include "HistoryEvents.h"

#include "history/DueDates.h"
#include "history/HistoryEvent.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zt::history {
namespace {

// A fixed UTC moment, so the results do not depend on the host's time zone or clock.
const QDateTime kDay = QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);

// Nothing optional filled in: no readings, no cylinder, no correction.
Event sparseCalibration()
{
    // Serial "2", a failed zero calibration. The helper's lot, expiry, first-sensor readings and
    // coefficients after are cleared, and the second sensor is marked dropped. This exercises
    // absent optionals in the JSON form.
    Event e = test::calibrationEvent(QStringLiteral("2"), kDay, Result::Failed, CalibrationDetails::Type::Zero);
    auto& d = std::get<CalibrationDetails>(e.details);
    d.cylinderLot.clear();
    d.cylinderExpiry.reset();
    d.sensors[0].asFound.reset();
    d.sensors[0].asLeft.reset();
    d.sensors[0].deviation.reset();
    d.sensors[0].coefficientsAfter.clear();
    d.sensors[1].droppedReason = QStringLiteral("no reading");
    return e;
}

TEST(HistoryEvent, EveryKindSurvivesItsJsonForm)
{
    Event sparse = sparseCalibration();
    const std::vector<Event> events = {
        test::calibrationEvent(QStringLiteral("1"), kDay),
        test::calibrationEvent(QStringLiteral("1"), kDay, Result::Cancelled, CalibrationDetails::Type::Reset),
        test::firmwareEvent(QStringLiteral("1"), kDay, Result::Failed),
        test::configurationEvent(QStringLiteral("1"), kDay, Result::WrittenNotVerified),
        test::logReadEvent(QStringLiteral("1"), kDay),
        sparse,
    };
    for (const Event& e : events) {
        // Through text, as the database and the export keep it.
        const QByteArray text = QJsonDocument(eventToJson(e)).toJson(QJsonDocument::Compact);
        QString error;
        const auto back = eventFromJson(QJsonDocument::fromJson(text).object(), &error);
        ASSERT_TRUE(back) << error.toStdString();
        // The whole event must compare equal; on a failure the JSON text is printed.
        EXPECT_EQ(*back, e) << text.toStdString();
    }
}

TEST(HistoryEvent, ARecordWithoutItsEssentialsIsRefused)
{
    // A valid firmware record; each case below overwrites exactly one field of a copy.
    const QJsonObject good = eventToJson(test::firmwareEvent(QStringLiteral("9"), kDay));
    struct Case {
        const char* field;
        QJsonValue value;
        const char* why;
    };
    const Case cases[] = {
        {"uuid", QStringLiteral("not-a-uuid"), "identifier"},
        {"serial", QStringLiteral(""), "serial"},
        {"result", QStringLiteral("maybe"), "result"},
        {"kind", QStringLiteral("coffee-break"), "kind"},
    };
    for (const Case& c : cases) {
        QJsonObject bad = good;
        // insert() replaces the existing value of the key, so only that field is bad.
        bad.insert(QLatin1String(c.field), c.value);
        QString error;
        EXPECT_FALSE(eventFromJson(bad, &error)) << c.field;
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
    }
}

TEST(HistoryEvent, TimesAreStoredAsSortableUtcText)
{
    // Local time 12:30:15.250 at +3 hours, which is 09:30:15.250 UTC.
    const QDateTime moscow(QDate(2026, 3, 1), QTime(12, 30, 15, 250), Qt::OffsetFromUTC, 3 * 3600);
    EXPECT_EQ(utcText(moscow), QStringLiteral("2026-03-01T09:30:15.250Z"));
    // Reading the text back gives the same moment; QDateTime equality compares moments, not
    // offsets.
    EXPECT_EQ(utcFromText(utcText(moscow)), moscow);
    // 999 ms after the hour must sort before one second after it, so milliseconds are written at a
    // fixed width.
    EXPECT_LT(utcText(kDay.addMSecs(999)), utcText(kDay.addSecs(1)));
    // 30 September against 1 October: the month is zero-padded, so "09" sorts before "10".
    EXPECT_LT(utcText(QDateTime(QDate(2026, 9, 30), QTime(23, 0), Qt::UTC)),
              utcText(QDateTime(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC)));
    // A header made from a +3 hour local time keeps the offset, 10800 seconds, stores the end time
    // in UTC and gets a new, non-null uuid.
    const EventHeader h = makeHeader(QStringLiteral("1"), moscow.addSecs(-60), moscow, Result::Passed);
    EXPECT_EQ(h.utcOffsetSeconds, 3 * 3600);
    EXPECT_EQ(h.endUtc.timeSpec(), Qt::UTC);
    EXPECT_FALSE(h.uuid.isNull());
}

// O2 gets 90 days, and CO falls back to the default interval, which the cases show to be 180 days;
// now is kDay+100. CO at kDay is due at +180, not overdue. O2 at kDay is due at +90, overdue. In
// the mixed case CO at -50 is due at +130 and O2 at +50 at +140, so CO at +130 wins, not overdue.
// A due date equal to now counts as overdue. With no calibrations the due time and gas are empty
// and the detector is overdue.
TEST(DueDates, EachGasFallsDueAfterItsOwnInterval)
{
    HistorySettings settings;
    settings.intervalDays[QStringLiteral("O2")] = 90;
    const QDateTime now = kDay.addDays(100);
    struct Case {
        const char* what;
        std::vector<LastCalibration> calibrations;
        QDateTime due;
        const char* gas;
        bool overdue;
    };
    const std::vector<Case> cases = {
        {"never calibrated", {}, {}, "", true},
        {"CO on the default interval", {{"1", "CO", kDay}}, kDay.addDays(180), "CO", false},
        {"O2 on its own interval", {{"1", "O2", kDay}}, kDay.addDays(90), "O2", true},
        {"the earliest gas counts",
         {{"1", "CO", kDay.addDays(-50)}, {"1", "O2", kDay.addDays(50)}},
         kDay.addDays(130),
         "CO",
         false},
        {"due exactly now", {{"1", "CO", now.addDays(-180)}}, now, "CO", true},
    };
    for (const Case& c : cases) {
        const DueStatus s = dueStatus(c.calibrations, settings, now);
        EXPECT_EQ(s.dueUtc, c.due) << c.what;
        EXPECT_EQ(s.dueGas, QString::fromLatin1(c.gas)) << c.what;
        EXPECT_EQ(s.overdue, c.overdue) << c.what;
    }
    // The last calibration is the newest one (O2 at +50), even though the due date comes from CO.
    const DueStatus both = dueStatus({{"1", "CO", kDay.addDays(-50)}, {"1", "O2", kDay.addDays(50)}}, settings, now);
    EXPECT_EQ(both.lastCalibrationUtc, kDay.addDays(50));
}

} // namespace
} // namespace zt::history
