// The repository on both backends: the same statements and migrations.

#include "HistoryEvents.h"
#include "TestServer.h"

#include "history/HistoryRepository.h"
#include "platform/VirtualClock.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace zt::history {
namespace {

using test::calibrationEvent;
using test::configurationEvent;
using test::firmwareEvent;
using test::logReadEvent;

const QDateTime kDay = QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);

// Names the instantiations so test names end in SQLite or PostgreSQL instead of a parameter index.
std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

// Each test runs once per backend. SQLite uses a file in a temporary directory. PostgreSQL uses a
// fresh database from TestServer, dropped after the test. An ASSERT in SetUp stops the test when
// either one cannot be prepared.
class RepositoryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() == Backend::PostgreSQL) {
            QString error;
            server = test::TestServer::createDatabase(&error);
            ASSERT_TRUE(server) << error.toStdString();
        }
    }

    void TearDown() override
    {
        // The repositories are released before their database is dropped.
        repositories.clear();
        if (server)
            test::TestServer::dropDatabase(*server);
    }

    // A new connection to the test's database.
    HistoryRepository& open()
    {
        // Each repository gets a distinct random name, so several repositories can be open on one
        // database in the same test.
        auto r = std::make_unique<HistoryRepository>(clock, GetParam(),
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
        const bool ok = GetParam() == Backend::SQLite ? r->openSQLite(path()) : r->openPostgreSQL(*server);
        // EXPECT and not ASSERT, because the method returns a reference; the failure is reported
        // and the repository is still returned.
        EXPECT_TRUE(ok) << r->problem().english.toStdString();
        // Kept in the fixture until TearDown. Returned references stay valid because the
        // unique_ptr targets do not move when the vector grows.
        repositories.push_back(std::move(r));
        return *repositories.back();
    }

    // The same file for every open() in a test, so later repositories see what earlier ones wrote.
    [[nodiscard]] QString path() const { return dir.filePath(QStringLiteral("history.sqlite")); }

    // Runs a statement straight on the database, outside the repository.
    static bool exec(HistoryRepository& r, const QString& sql, QString* error = nullptr)
    {
        QSqlQuery q(r.database());
        const bool ok = q.exec(sql);
        if (!ok && error)
            *error = q.lastError().text();
        return ok;
    }

    // Returns the first column of the first row as an int, or -1 when the statement fails or
    // returns no row.
    static int count(HistoryRepository& r, const QString& sql)
    {
        QSqlQuery q(r.database());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    VirtualClock clock;
    QTemporaryDir dir;
    // Set only in PostgreSQL runs.
    std::optional<ServerSettings> server;
    std::vector<std::unique_ptr<HistoryRepository>> repositories;
};

TEST_P(RepositoryTest, EveryKindReadsBackAsRecorded)
{
    HistoryRepository& r = open();
    // The correction is dated after every other event and points at the configuration write,
    // events[3].
    Event correction = configurationEvent(QStringLiteral("1001"), kDay.addSecs(400), Result::WrittenNotVerified);
    const std::vector<Event> events = {
        calibrationEvent(QStringLiteral("1001"), kDay),
        calibrationEvent(QStringLiteral("1001"), kDay.addSecs(100), Result::Cancelled,
                         CalibrationDetails::Type::Zero),
        firmwareEvent(QStringLiteral("1001"), kDay.addSecs(200), Result::Failed),
        configurationEvent(QStringLiteral("1001"), kDay.addSecs(300)),
        logReadEvent(QStringLiteral("1001"), kDay.addSecs(350)),
    };
    // These inserts pass false; the tests that pass true see the event appear in the outbox.
    for (const Event& e : events)
        ASSERT_TRUE(r.insert(e, false)) << r.problem().english.toStdString();
    correction.header.correctsUuid = events[3].header.uuid;
    correction.header.notes = QStringLiteral("Read-back was not done; the values are unverified.");
    ASSERT_TRUE(r.insert(correction, false));

    const auto stored = r.eventsOf(QStringLiteral("1001"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), events.size() + 1);
    // Newest first.
    EXPECT_EQ(stored->front(), correction);
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ((*stored)[stored->size() - 1 - i], events[i]) << "event " << i;
    EXPECT_EQ(r.event(events[2].header.uuid), events[2]);
    // An unknown uuid gives an empty result, not an error.
    EXPECT_FALSE(r.event(QUuid::createUuid()));
}

TEST_P(RepositoryTest, SerialsAndTextsAreBoundNeverSpliced)
{
    HistoryRepository& r = open();
    // The serial holds a quote and SQL comment markers; the notes hold quotes, a backslash, "?",
    // "$1" and non-ASCII text. All of it must come back unchanged, and the events table must still
    // hold exactly one row.
    const QString hostile = QStringLiteral("7'; DROP TABLE events; --");
    Event e = firmwareEvent(hostile, kDay);
    e.header.notes = QStringLiteral("It's \"fine\" \\ ?  $1 — 测试");
    ASSERT_TRUE(r.insert(e, false)) << r.problem().english.toStdString();
    const auto stored = r.eventsOf(hostile);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front(), e);
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM events")), 1);
}

TEST_P(RepositoryTest, AnEventIsStoredOnceWhateverTimesItComes)
{
    HistoryRepository& r = open();
    const Event e = calibrationEvent(QStringLiteral("1002"), kDay);
    // Both inserts succeed. The second adds no event row, no sensor rows beyond the two sensors,
    // and no second outbox entry.
    ASSERT_TRUE(r.insert(e, true));
    ASSERT_TRUE(r.insert(e, true));
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM events")), 1);
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM calibration_sensors")), 2);
    EXPECT_EQ(r.outboxCount(), 1);
}

TEST_P(RepositoryTest, ABulkInsertKeepsOrderAndSkipsWhatIsThere)
{
    HistoryRepository& r = open();
    const Event first = logReadEvent(QStringLiteral("1006"), kDay);
    ASSERT_TRUE(r.insert(first, false));
    // The already stored event sits in the middle of the batch. The new calibration is earlier in
    // time (+5 s) than the firmware event (+10 s).
    const std::vector<Event> batch = {firmwareEvent(QStringLiteral("1006"), kDay.addSecs(10)), first,
                                      calibrationEvent(QStringLiteral("1007"), kDay.addSecs(5))};
    ASSERT_TRUE(r.insertAll(batch, true)) << r.problem().english.toStdString();
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM events")), 3);
    // Only the new ones wait for a server, in the batch's order.
    EXPECT_EQ(r.outbox(), (std::vector{batch[0].header.uuid, batch[2].header.uuid}));
}

// Updates and deletes on stored events and their sensor rows are refused, with an error that
// contains "never", and the row counts stay the same.
TEST_P(RepositoryTest, StoredEventsCannotBeChangedOrDeleted)
{
    HistoryRepository& r = open();
    ASSERT_TRUE(r.insert(calibrationEvent(QStringLiteral("1003"), kDay), false));
    const QStringList attempts = {
        QStringLiteral("UPDATE events SET result = 'passed'"),
        QStringLiteral("DELETE FROM events"),
        QStringLiteral("UPDATE calibration_sensors SET as_left = 0"),
        QStringLiteral("DELETE FROM calibration_sensors"),
    };
    for (const QString& sql : attempts) {
        QString error;
        EXPECT_FALSE(exec(r, sql, &error)) << sql.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("never"))) << error.toStdString();
    }
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM events")), 1);
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM calibration_sensors")), 2);
}

TEST_P(RepositoryTest, ForeignKeysHold)
{
    HistoryRepository& r = open();
    QString error;
    // event_uuid 'nope' names no stored event, so the sensor row is refused, as is the outbox row
    // below.
    EXPECT_FALSE(exec(r,
                      QStringLiteral("INSERT INTO calibration_sensors (event_uuid, position, serial, end_utc,"
                                     " counts_for_due, gas, units, readback_matched, dropped_reason)"
                                     " VALUES ('nope', 0, '1', 'x', 1, 'CO', 'ppm', 1, '')"),
                      &error));
    EXPECT_FALSE(exec(r, QStringLiteral("INSERT INTO outbox (event_uuid) VALUES ('nope')")));
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM calibration_sensors")), 0);
}

TEST_P(RepositoryTest, MigrationsRunOnceAndAreNumbered)
{
    // The first open runs every migration up to kSchemaVersion.
    HistoryRepository& first = open();
    EXPECT_EQ(first.schemaVersion(), HistoryRepository::kSchemaVersion);
    ASSERT_TRUE(first.insert(logReadEvent(QStringLiteral("1004"), kDay), false));
    HistoryRepository& second = open();
    // schema_version has one row per migration. Its count still equals kSchemaVersion after a
    // second open, so the second open ran nothing again, and the event from the first connection
    // is visible.
    EXPECT_EQ(count(second, QStringLiteral("SELECT count(*) FROM schema_version")), HistoryRepository::kSchemaVersion);
    EXPECT_EQ(second.eventsOf(QStringLiteral("1004"))->size(), 1u);
}

TEST_P(RepositoryTest, ASchemaFromTheFutureIsRefusedAndLeftAlone)
{
    {
        HistoryRepository& r = open();
        ASSERT_TRUE(r.insert(logReadEvent(QStringLiteral("1005"), kDay), false));
        // Records a version one above what this program knows, as a newer program would.
        ASSERT_TRUE(exec(r, QStringLiteral("INSERT INTO schema_version (version, applied_utc) VALUES (%1, 'x')")
                                .arg(HistoryRepository::kSchemaVersion + 1)));
    }
    // The repositories are released before the database is opened again.
    repositories.clear();
    HistoryRepository later(clock, GetParam(), QStringLiteral("future"));
    const bool ok = GetParam() == Backend::SQLite ? later.openSQLite(path()) : later.openPostgreSQL(*server);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(later.isOpen());
    EXPECT_TRUE(later.problem().english.contains(QStringLiteral("newer program"))) << later.problem().english.toStdString();
    // The problem is given in both English and Russian.
    EXPECT_TRUE(later.problem().russian.contains(QStringLiteral("более новой"))) << later.problem().russian.toStdString();
    // Nothing was changed: the event and the future version are still there.
    HistoryRepository look(clock, GetParam(), QStringLiteral("look"));
    // Checked directly through a separate connection named "raw", without the repository.
    if (GetParam() == Backend::SQLite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT max(version), (SELECT count(*) FROM events) FROM schema_version")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), HistoryRepository::kSchemaVersion + 1);
        EXPECT_EQ(q.value(1).toInt(), 1);
        q.finish();
        db.close();
    }
    // Outside the block, so the QSqlDatabase object is already destroyed when its connection name
    // is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

TEST_P(RepositoryTest, ADatabaseOfOtherTablesIsNotTakenOver)
{
    {
        HistoryRepository& r = open();
        // Without schema_version the database still has tables, but nothing marks it as a history
        // database.
        ASSERT_TRUE(exec(r, QStringLiteral("DROP TABLE schema_version")));
    }
    repositories.clear();
    HistoryRepository r(clock, GetParam(), QStringLiteral("other"));
    const bool ok = GetParam() == Backend::SQLite ? r.openSQLite(path()) : r.openPostgreSQL(*server);
    EXPECT_FALSE(ok);
    // The open is refused instead of migrating over the existing tables.
    EXPECT_TRUE(r.problem().english.contains(QStringLiteral("not a history database"))) << r.problem().english.toStdString();
}

// Which calibrations count towards the due date.
TEST_P(RepositoryTest, LastCalibrationsCountOnlyPassedVerifiedUncorrectedOnes)
{
    HistoryRepository& r = open();
    const QString serial = QStringLiteral("2001");
    // The one that counts for CO and H2S.
    const Event good = calibrationEvent(serial, kDay);
    ASSERT_TRUE(r.insert(good, false));

    struct Case {
        const char* what;
        std::function<Event()> make;
    };
    // Each later event fails one rule: a failed or cancelled result, a reset type, a sensor not
    // read back, a dropped sensor, another serial, or a non-calibration kind.
    const std::vector<Case> later = {
        {"failed", [&] { return calibrationEvent(serial, kDay.addDays(1), Result::Failed); }},
        {"cancelled", [&] { return calibrationEvent(serial, kDay.addDays(2), Result::Cancelled); }},
        {"reset", [&] { return calibrationEvent(serial, kDay.addDays(3), Result::Passed, CalibrationDetails::Type::Reset); }},
        {"not read back",
         [&] {
             Event e = calibrationEvent(serial, kDay.addDays(4));
             for (auto& s : std::get<CalibrationDetails>(e.details).sensors)
                 s.readBackMatched = false;
             return e;
         }},
        {"dropped",
         [&] {
             Event e = calibrationEvent(serial, kDay.addDays(5));
             for (auto& s : std::get<CalibrationDetails>(e.details).sensors)
                 s.droppedReason = QStringLiteral("sensor missing");
             return e;
         }},
        {"another detector", [&] { return calibrationEvent(QStringLiteral("2002"), kDay.addDays(6)); }},
        {"firmware", [&] { return firmwareEvent(serial, kDay.addDays(7)); }},
    };
    for (const Case& c : later)
        ASSERT_TRUE(r.insert(c.make(), false)) << c.what;

    // A passed calibration that a later event corrects does not count either.
    const Event corrected = calibrationEvent(serial, kDay.addDays(8));
    ASSERT_TRUE(r.insert(corrected, false));
    // A failed event at the same time whose correctsUuid points at the passed one, which removes
    // it from the count.
    Event correction = calibrationEvent(serial, kDay.addDays(8), Result::Failed);
    correction.header.correctsUuid = corrected.header.uuid;
    ASSERT_TRUE(r.insert(correction, false));

    const auto last = r.lastCalibrations(serial);
    ASSERT_TRUE(last);
    // One entry per gas, both at the time of the good calibration.
    ASSERT_EQ(last->size(), 2u);
    for (const LastCalibration& c : *last) {
        EXPECT_EQ(c.serial, serial);
        EXPECT_EQ(c.endUtc, good.header.endUtc) << c.gas.toStdString();
    }
    const auto all = r.lastCalibrations();
    ASSERT_TRUE(all);
    // Without a serial: CO and H2S for 2001 plus CO and H2S for 2002, which is 4.
    EXPECT_EQ(all->size(), 4u);
}

TEST_P(RepositoryTest, DetectorsShowTheirNewestEvent)
{
    HistoryRepository& r = open();
    ASSERT_TRUE(r.insert(firmwareEvent(QStringLiteral("3001"), kDay.addDays(2)), false));
    Event older = calibrationEvent(QStringLiteral("3001"), kDay);
    older.header.firmware = QStringLiteral("1.84");
    // The older calibration carries firmware 1.84, so a newer-event check would fail if the
    // detector showed the older event.
    ASSERT_TRUE(r.insert(older, false));
    ASSERT_TRUE(r.insert(logReadEvent(QStringLiteral("3002"), kDay), false));
    const auto detectors = r.detectors();
    ASSERT_TRUE(detectors);
    ASSERT_EQ(detectors->size(), 2u);
    EXPECT_EQ((*detectors)[0].serial, QStringLiteral("3001"));
    EXPECT_EQ((*detectors)[0].lastKind, QStringLiteral("firmware-update"));
    EXPECT_EQ((*detectors)[0].firmware, QStringLiteral("1.85"));
    EXPECT_EQ((*detectors)[0].lastEventUtc, kDay.addDays(2));
    EXPECT_EQ((*detectors)[1].lastKind, QStringLiteral("data-log-read"));
}

TEST_P(RepositoryTest, TheOutboxKeepsOrderAndLetsGoOneByOne)
{
    HistoryRepository& r = open();
    std::vector<QUuid> sent;
    for (int i = 0; i < 3; ++i) {
        // Recorded in this order even though the times run backwards.
        const Event e = logReadEvent(QStringLiteral("4001"), kDay.addDays(-i));
        ASSERT_TRUE(r.insert(e, true));
        sent.push_back(e.header.uuid);
    }
    EXPECT_EQ(r.outbox(), sent);
    ASSERT_TRUE(r.dropFromOutbox(sent[0]));
    EXPECT_EQ(r.outbox(), std::vector<QUuid>(sent.begin() + 1, sent.end()));
    // Dropping an entry from the outbox leaves the event itself stored.
    EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM events")), 3);
}

TEST_P(RepositoryTest, TheCylinderRegisterAddsChangesAndRemoves)
{
    HistoryRepository& r = open();
    Cylinder c;
    // The part number holds SQL-like text; it must be stored as a plain value.
    c.partNumber = QStringLiteral("PN-4'; DROP TABLE cylinders; --");
    c.lot = QStringLiteral("LOT-1");
    c.components = {{QStringLiteral("CO"), 100, QStringLiteral("ppm")}, {QStringLiteral("CH4"), 2.2, QStringLiteral("%vol")}};
    c.balanceGas = QStringLiteral("air");
    c.uncertaintyPercent = 1.5;
    c.expiry = QDate(2027, 2, 28);
    // With id 0 the cylinder is added and the new id is returned.
    const auto id = r.saveCylinder(c);
    ASSERT_TRUE(id) << r.problem().english.toStdString();
    c.id = *id;
    Cylinder other = c;
    other.id = 0;
    other.lot = QStringLiteral("LOT-2");
    // A null expiry must also come back as null.
    other.expiry = QDate();
    const auto otherId = r.saveCylinder(other);
    ASSERT_TRUE(otherId);
    other.id = *otherId;
    EXPECT_NE(*id, *otherId);
    // Both come back equal, in the order they were added.
    EXPECT_EQ(r.cylinders(), (std::vector<Cylinder>{c, other}));

    // The same part number and lot twice is refused; nothing changes.
    Cylinder twin = c;
    twin.id = 0;
    // The same part number and lot as c under a new id; refused, with the problem set.
    EXPECT_FALSE(r.saveCylinder(twin));
    EXPECT_FALSE(r.problem().none());

    c.uncertaintyPercent = 2;
    c.components.pop_back();
    // c carries its id, so this changes it: the uncertainty becomes 2 and one component is
    // dropped.
    ASSERT_TRUE(r.saveCylinder(c));
    ASSERT_TRUE(r.removeCylinder(other.id));
    // A new repository on the same database sees only the changed c, so both the change and the
    // removal were stored.
    EXPECT_EQ(open().cylinders(), std::vector<Cylinder>{c});

    // Changing one that is gone says so instead of succeeding.
    EXPECT_FALSE(r.saveCylinder(other));
}

TEST_P(RepositoryTest, AnOlderDatabaseGainsTheRegisterAndKeepsItsEvents)
{
    const Event e = calibrationEvent(QStringLiteral("55"), kDay);
    {
        HistoryRepository& r = open();
        ASSERT_TRUE(r.insert(e, false));
        // As a database made before the register was.
        ASSERT_TRUE(exec(r, QStringLiteral("DROP TABLE cylinders")));
        // With the register's table gone and the version 3 row deleted, the schema reads as
        // version 2.
        ASSERT_TRUE(exec(r, QStringLiteral("DELETE FROM schema_version WHERE version = 3")));
        ASSERT_EQ(r.schemaVersion(), 2);
    }
    HistoryRepository& again = open();
    // Reopening runs the missing migration, keeps the event and starts with an empty register.
    EXPECT_EQ(again.schemaVersion(), HistoryRepository::kSchemaVersion);
    EXPECT_EQ(again.event(e.header.uuid), e);
    EXPECT_EQ(again.cylinders(), std::vector<Cylinder>{});
}

INSTANTIATE_TEST_SUITE_P(Backends, RepositoryTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// SQLite's own settings.
TEST(SQLiteRepository, ForeignKeysAndWriteAheadLogAreOn)
{
    VirtualClock clock;
    QTemporaryDir dir;
    HistoryRepository r(clock, Backend::SQLite, QStringLiteral("pragmas"));
    ASSERT_TRUE(r.openSQLite(dir.filePath(QStringLiteral("h.sqlite"))));
    QSqlQuery q(r.database());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
}

TEST(SQLiteRepository, AFileThatIsNotADatabaseIsRefusedAndKept)
{
    VirtualClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // CSV-like text repeated 200 times, so the file is not empty but is not a SQLite file either.
    const QByteArray content = QByteArray("Serial;Gas;Value\n1001;CO;93.5\n").repeated(200);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    HistoryRepository r(clock, Backend::SQLite, QStringLiteral("notdb"));
    EXPECT_FALSE(r.openSQLite(path));
    EXPECT_TRUE(r.problem().english.contains(QStringLiteral("is not a history database"))) << r.problem().english.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused file is left byte for byte as it was.
    EXPECT_EQ(f.readAll(), content);
}

} // namespace
} // namespace zt::history
