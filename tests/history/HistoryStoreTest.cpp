// The store's promise: no event is lost or stored twice, whatever the
// database or the server does.

#include "HistoryEvents.h"
#include "TestServer.h"

#include "history/HistoryStore.h"
#include "platform/NetworkFileSystem.h"
#include "platform/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zt::history {
namespace {

using test::calibrationEvent;
using test::firmwareEvent;
using test::logReadEvent;
using test::TestServer;

// A fixed UTC moment that the event times are built from, so the tests in this file do not depend
// on when they run.
const QDateTime kDay = QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);

// Keeps the events' order, so comparing two of these lists checks both which events there are and
// their sequence.
std::vector<QUuid> uuidsOf(const std::vector<Event>& events)
{
    std::vector<QUuid> out;
    for (const Event& e : events)
        out.push_back(e.header.uuid);
    return out;
}

// The server's events in the order it received them.
std::vector<QUuid> serverOrder(const ServerSettings& server, Clock& clock)
{
    // Reads through its own repository, apart from the store under test, so the check sees only
    // what the server really holds; if it cannot connect, the empty list makes any order
    // comparison fail.
    HistoryRepository r(clock, Backend::PostgreSQL, QStringLiteral("look-at-server"));
    if (!r.openPostgreSQL(server))
        return {};
    QSqlQuery q(r.database());
    std::vector<QUuid> out;
    // Ordering by seq gives the order of arrival on the server, not the events' own times.
    if (q.exec(QStringLiteral("SELECT uuid FROM events ORDER BY seq")))
        while (q.next())
            out.push_back(QUuid::fromString(q.value(0).toString()));
    return out;
}

// Each bench has its own virtual clock and temporary folder, so cases never share a database file;
// the settings give the station and operator that the store stamps onto events that lack them.
struct StoreBench {
    VirtualClock clock;
    QTemporaryDir dir;
    HistorySettings settings = [] {
        HistorySettings s;
        s.station = QStringLiteral("Bench 7");
        s.operatorName = QStringLiteral("petrov");
        return s;
    }();
    // The database lives inside the temporary folder and is removed with it.
    [[nodiscard]] QString path() const { return dir.filePath(QStringLiteral("history.sqlite")); }
};

// Mixing the bench into the fixture lets each test use clock, settings and path() directly.
struct StoreTest : ::testing::Test, StoreBench {};

TEST_F(StoreTest, RecordingStampsTheStationAndTellsTheWindows)
{
    HistoryStore store(clock, settings, path());
    ASSERT_TRUE(store.localOpen()) << store.localProblem().english.toStdString();
    QSignalSpy spy(&store, &HistoryStore::recorded);
    Event e = firmwareEvent(QStringLiteral("5001"), kDay);
    // Clearing both fields means the values checked further down can only come from the store's
    // settings.
    e.header.station.clear();
    e.header.operatorName.clear();
    EXPECT_TRUE(store.record(e));
    ASSERT_EQ(spy.count(), 1);
    // The recorded signal carries the detector's serial as its first argument, which is how open
    // windows learn which detector changed.
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("5001"));
    const auto stored = store.eventsOf(QStringLiteral("5001"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].header.station, QStringLiteral("Bench 7"));
    EXPECT_EQ(stored[0].header.operatorName, QStringLiteral("petrov"));
    // An empty status text means nothing is wrong and nothing is waiting.
    EXPECT_EQ(store.statusText(true), QString());
    EXPECT_EQ(store.outboxCount(), 0);
}

// A database that cannot be used: the message names the cause, the event
// waits in memory (and shows), and goes in once the database is usable.
TEST_F(StoreTest, AnUnusableDatabaseLosesNoEvent)
{
    // prepare makes the database unusable and returns where it is; english is a fragment the
    // problem text must contain; mend makes the path usable again (moving a bad file aside, or
    // nothing for the locked folder, whose permission is restored in the loop).
    struct Case {
        const char* what;
        std::function<QString(StoreBench&)> prepare; // returns the database path
        const char* english;
        std::function<void(const QString&)> mend;
    };
    const std::vector<Case> cases = {
        {"a file that is not a database",
         [](StoreBench& t) {
             QFile f(t.path());
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             // About two kilobytes of plain text, so the file exists but has no database in it.
             f.write(QByteArray("not a database at all\n").repeated(100));
             return t.path();
         },
         "is not a history database", [](const QString& p) { QFile::rename(p, p + QStringLiteral(".moved")); }},
        {"a schema from the future",
         [](StoreBench& t) {
             // A real history database is made first, then given a schema_version row numbered
             // above what the program accepts, which must lead to the "newer program" message.
             HistoryRepository r(t.clock, Backend::SQLite, QStringLiteral("future"));
             EXPECT_TRUE(r.openSQLite(t.path()));
             {
                 QSqlQuery q(r.database());
                 EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version VALUES (99, 'x')")));
             }
             return t.path();
         },
         "newer program", [](const QString& p) { QFile::rename(p, p + QStringLiteral(".moved")); }},
        {"a folder that cannot be written",
         [](StoreBench& t) {
             // Permission bits do not stop root; sysfs refuses new files to everyone.
             if (geteuid() == 0)
                 return QStringLiteral("/sys/history.sqlite");
             const QString folder = t.dir.filePath(QStringLiteral("locked"));
             QDir().mkpath(folder);
             // Owner may read and enter the folder but not create files, so the database file can
             // never be made there.
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
             return folder + QStringLiteral("/history.sqlite");
         },
         "can be written", [](const QString&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bench per case keeps a broken file from one case out of the next.
        StoreBench t;
        const QString where = c.prepare(t);
        HistoryStore store(t.clock, t.settings, where);
        EXPECT_FALSE(store.localOpen());
        EXPECT_TRUE(store.localProblem().english.contains(QLatin1String(c.english)))
            << store.localProblem().english.toStdString();
        // The problem must come in Russian as well as English.
        EXPECT_FALSE(store.localProblem().russian.isEmpty());

        const Event first = calibrationEvent(QStringLiteral("6001"), kDay);
        const Event second = firmwareEvent(QStringLiteral("6001"), kDay.addSecs(60));
        // record returns false because nothing reached the database, yet both events are held and
        // counted.
        EXPECT_FALSE(store.record(first));
        EXPECT_FALSE(store.record(second));
        EXPECT_EQ(store.unsavedCount(), 2);
        EXPECT_TRUE(store.statusText(true).contains(QStringLiteral("2 event(s) are held in memory")))
            << store.statusText(true).toStdString();
        // eventsOf includes the held events and puts the newest first: second is sixty seconds
        // after first, so it leads.
        EXPECT_EQ(uuidsOf(store.eventsOf(QStringLiteral("6001"))), (std::vector{second.header.uuid, first.header.uuid}));

        // Under root the case uses a sysfs path that cannot be mended, so only the first half of
        // that case runs.
        if (geteuid() != 0 || QString::fromLatin1(c.what) != QLatin1String("a folder that cannot be written")) {
            c.mend(where);
            // Gives the owner write permission back on the database's folder; this is what mends
            // the locked folder, and a sysfs path is left alone.
            if (!where.startsWith(QLatin1String("/sys")))
                QFile::setPermissions(QFileInfo(where).absolutePath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Advancing the virtual clock by the retry interval is what drives the store's next
            // attempt; no real time passes.
            t.clock.advance(HistoryStore::kRetryIntervalMs);
            EXPECT_TRUE(store.localOpen()) << store.localProblem().english.toStdString();
            EXPECT_EQ(store.unsavedCount(), 0);
            EXPECT_EQ(store.statusText(true), QString());
            // After recovery the held events are written in the order recorded, oldest first,
            // unlike eventsOf.
            EXPECT_EQ(uuidsOf(store.local()->allEvents().value()), (std::vector{first.header.uuid, second.header.uuid}));
        }
    }
}

// Events still waiting when the program ends are kept in a file and taken
// in, in order and once, by the next store that can use its database.
TEST_F(StoreTest, EventsHeldAtTheEndAreTakenInNextTime)
{
    struct Case {
        const char* what;
        // Chooses where the leftover file should land: beside a bad file, or in the rescue folder
        // when the database's folder takes no files.
        bool unwritableFolder;
    };
    for (const Case c : {Case{"beside a file that is not a database", false}, Case{"in the rescue folder", true}}) {
        SCOPED_TRACE(c.what);
        StoreBench t;
        const QString rescue = t.dir.filePath(QStringLiteral("rescue"));
        QString bad = t.path();
        if (c.unwritableFolder) {
            // Under root the sysfs path stands in for the locked folder, since permission bits
            // would not stop root.
            bad = geteuid() == 0 ? QStringLiteral("/sys/history.sqlite") : t.dir.filePath(QStringLiteral("locked/h.sqlite"));
            QDir().mkpath(t.dir.filePath(QStringLiteral("locked")));
            QFile::setPermissions(t.dir.filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner);
        } else {
            QFile f(bad);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("no database here\n").repeated(50));
        }
        const std::vector<Event> events = {calibrationEvent(QStringLiteral("6101"), kDay),
                                           firmwareEvent(QStringLiteral("6101"), kDay.addSecs(60)),
                                           logReadEvent(QStringLiteral("6102"), kDay)};
        QString kept;
        {
            // The first store lives only in this block; its end is when the three held events must
            // go to a file.
            HistoryStore first(t.clock, t.settings, bad);
            first.setRescueFolder(rescue);
            for (const Event& e : events)
                EXPECT_FALSE(first.record(e));
        }
        const QString folder = c.unwritableFolder ? rescue : QFileInfo(bad).absolutePath();
        const QStringList files = QDir(folder).entryList({QStringLiteral("history-unsaved-*.jsonl")}, QDir::Files);
        // One file holds all three events, not one file per event.
        ASSERT_EQ(files.size(), 1);
        if (!c.unwritableFolder) {
            // Moving the bad file aside lets the next store create a database at the same path.
            ASSERT_TRUE(QFile::rename(bad, bad + QStringLiteral(".moved")));
        }

        HistoryStore second(t.clock, t.settings, t.dir.filePath(QStringLiteral("history.sqlite")));
        second.setRescueFolder(rescue);
        // Opening successfully is the moment the leftover file is taken in.
        ASSERT_TRUE(second.localOpen()) << second.localProblem().english.toStdString();
        // All three events arrive in the order they were recorded, across two serials.
        EXPECT_EQ(uuidsOf(second.local()->allEvents().value()),
                  (std::vector{events[0].header.uuid, events[1].header.uuid, events[2].header.uuid}));
        // The file is removed once taken in, which is what keeps a later store from adding the
        // events twice.
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("history-unsaved-*.jsonl")}, QDir::Files).isEmpty());
        // A second look finds nothing more to take in.
        HistoryStore third(t.clock, t.settings, t.dir.filePath(QStringLiteral("history.sqlite")));
        third.setRescueFolder(rescue);
        // Still three events: the third store found nothing to take in again.
        EXPECT_EQ(third.local()->allEvents().value().size(), 3u);
        // Puts back the owner's write permission removed when the folder was locked.
        if (c.unwritableFolder && geteuid() != 0)
            QFile::setPermissions(t.dir.filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(StoreTest, ADatabaseOnANetworkFileSystemIsRefused)
{
    struct Case {
        unsigned long magic;
        const char* name;
    };
    // Each magic value is paired with the name expected back; an empty name marks a file system
    // that is not refused.
    const Case cases[] = {{0x6969, "NFS"}, {0x517B, "SMB"}, {0xFF534D42, "SMB"}, {0xFE534D42, "SMB"},
                          {0xEF53, ""},    {0x01021994, ""}, {0x58465342, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::networkFileSystemName(c.magic), QString::fromLatin1(c.name)) << std::hex << c.magic;
}

// The server stops in the middle of a run and comes back: the station's
// events wait in its outbox and reach the server once each, in order.
TEST_F(StoreTest, ServerStoppedMidRunGetsTheQueuedEventsOnceInOrder)
{
    QString error;
    // A throwaway database on the test server, dropped at the end of the test.
    const auto server = TestServer::createDatabase(&error);
    ASSERT_TRUE(server) << error.toStdString();
    settings.server = *server;
    HistoryStore store(clock, settings, path());
    ASSERT_TRUE(store.serverOpen()) << store.serverProblem().english.toStdString();

    std::vector<Event> events = {calibrationEvent(QStringLiteral("7001"), kDay)};
    ASSERT_TRUE(store.record(events[0]));
    // With the server up, recording delivers at once and leaves nothing in the outbox.
    EXPECT_EQ(store.outboxCount(), 0);
    EXPECT_EQ(serverOrder(*server, clock), uuidsOf(events));

    ASSERT_TRUE(TestServer::stop());
    for (int i = 1; i <= 3; ++i) {
        // The second event is for another detector and is dated before kDay, so the server order
        // can only match if it follows recording order rather than event time.
        events.push_back(i == 2 ? firmwareEvent(QStringLiteral("7002"), kDay.addSecs(-i))
                                : logReadEvent(QStringLiteral("7001"), kDay.addSecs(i)));
        // record still returns true: the local write succeeded, and only delivery to the server is
        // deferred.
        EXPECT_TRUE(store.record(events.back()));
    }
    EXPECT_FALSE(store.serverOpen());
    EXPECT_EQ(store.outboxCount(), 3);
    EXPECT_TRUE(store.statusText(true).contains(QStringLiteral("3 event(s) wait for the server"))) << store.statusText(true).toStdString();
    // The station keeps working on its own copy.
    EXPECT_EQ(store.eventsOf(QStringLiteral("7001")).size(), 3u);
    clock.advance(HistoryStore::kRetryIntervalMs);
    // A retry while the server is stopped keeps all three events queued.
    EXPECT_EQ(store.outboxCount(), 3);

    ASSERT_TRUE(TestServer::start());
    // After the restart, one retry interval is enough for the whole outbox to be delivered.
    clock.advance(HistoryStore::kRetryIntervalMs);
    EXPECT_TRUE(store.serverOpen()) << store.serverProblem().english.toStdString();
    EXPECT_EQ(store.outboxCount(), 0);
    EXPECT_EQ(store.statusText(true), QString());
    EXPECT_EQ(serverOrder(*server, clock), uuidsOf(events));

    // A delivery cut off after the server committed: the event comes again
    // and is not stored twice.
    const Event again = firmwareEvent(QStringLiteral("7001"), kDay.addDays(1));
    {
        // The server gets the event directly first, so it already holds it when the store tries to
        // deliver it.
        HistoryRepository direct(clock, Backend::PostgreSQL, QStringLiteral("direct"));
        ASSERT_TRUE(direct.openPostgreSQL(*server));
        ASSERT_TRUE(direct.insert(again, false));
    }
    // The store's local database gets the same event with delivery still to do, as after a
    // delivery cut off after the commit.
    ASSERT_TRUE(store.local()->insert(again, true));
    store.retryNow();
    events.push_back(again);
    // The event appears on the server exactly once, at the end.
    EXPECT_EQ(serverOrder(*server, clock), uuidsOf(events));
    EXPECT_EQ(store.outboxCount(), 0);
    store.retryNow();
    // A further retry adds nothing to the server.
    EXPECT_EQ(serverOrder(*server, clock).size(), events.size());
    TestServer::dropDatabase(*server);
}

// Several stations share the server: one sees what the other recorded.
TEST_F(StoreTest, TwoStationsShareTheServer)
{
    QString error;
    const auto server = TestServer::createDatabase(&error);
    ASSERT_TRUE(server) << error.toStdString();
    settings.server = *server;
    // The second station has its own local file but the same server.
    QTemporaryDir other;
    HistorySettings second = settings;
    second.station = QStringLiteral("Bench 8");
    HistoryStore a(clock, settings, path());
    HistoryStore b(clock, second, other.filePath(QStringLiteral("history.sqlite")));
    Event fromA = calibrationEvent(QStringLiteral("8001"), kDay);
    Event fromB = firmwareEvent(QStringLiteral("8001"), kDay.addDays(1));
    // With the station fields cleared, each event takes the station of the store that records it.
    fromA.header.station.clear();
    fromB.header.station.clear();
    ASSERT_TRUE(a.record(fromA));
    ASSERT_TRUE(b.record(fromB));
    // Store a sees b's event only through the server; fromB is a day later, so it comes first.
    const auto seen = a.eventsOf(QStringLiteral("8001"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header.station, QStringLiteral("Bench 8"));
    EXPECT_EQ(seen[1].header.station, QStringLiteral("Bench 7"));
    // Both events are for detector 8001, so the fleet on the given day has one row.
    EXPECT_EQ(a.fleet(kDay.addDays(2)).size(), 1u);
    TestServer::dropDatabase(*server);
}

} // namespace
} // namespace zt::history
