/*
 * Keeps the history of detector events in an SQL database, either an SQLite file or a PostgreSQL
 * server, reached through one named Qt connection. Opening goes through openSQLite or
 * openPostgreSQL, then finishOpen, whose migrate brings the schema up to kSchemaVersion; every
 * failure leaves a two-language message in m_problem through fail and closes the connection.
 * insertAll writes a batch of events in one transaction, and insertRows writes each event's
 * detector summary, event row, per-sensor calibration rows and optional outbox entry. The readers
 * rebuild Events from the columns and the details JSON, and the cylinder register beside them is
 * the one table that is edited in place.
 */
#include "history/HistoryRepository.h"

#include "platform/NetworkFileSystem.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace zt::history {
namespace {

// Each step of the schema, applied in its own transaction. "{KEY}" is the
// backend's auto-numbered key column. A step is never changed once shipped:
// a change is a new step.
struct Migration {
    // Step number; migrate skips steps at or below the stored version and records this number in
    // schema_version in the same transaction as the step's statements.
    int version;
    // Run on both backends before the backend's own list, so tables made here exist when that
    // list's statements refer to them.
    std::vector<const char*> common;
    std::vector<const char*> sqlite;
    std::vector<const char*> postgresql;
};

// Steps in ascending version order; migrate applies them in list order, so a step that refers to
// tables of an earlier one must come after it.
const std::vector<Migration>& migrations()
{
    // A function-local static, built once on first use; the "{KEY}" placeholders are still raw
    // here and are replaced per statement inside migrate.
    static const std::vector<Migration> list = {
        {1,
         {
             "CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_utc TEXT NOT NULL)",
             // One row per detector with its newest event, so the fleet is
             // read without going through every event.
             "CREATE TABLE detectors ("
             " serial TEXT PRIMARY KEY,"
             " first_seen_utc TEXT NOT NULL,"
             " model TEXT NOT NULL,"
             " firmware TEXT NOT NULL,"
             " last_kind TEXT NOT NULL,"
             " last_result TEXT NOT NULL,"
             " last_end_utc TEXT NOT NULL)",
             "CREATE TABLE events ("
             " seq {KEY},"
             " uuid TEXT NOT NULL UNIQUE,"
             " serial TEXT NOT NULL REFERENCES detectors(serial),"
             " kind TEXT NOT NULL,"
             " model TEXT NOT NULL,"
             " firmware TEXT NOT NULL,"
             " station TEXT NOT NULL,"
             " operator_name TEXT NOT NULL,"
             " start_utc TEXT NOT NULL,"
             " end_utc TEXT NOT NULL,"
             " utc_offset_s INTEGER NOT NULL,"
             " tool_version TEXT NOT NULL,"
             " result TEXT NOT NULL,"
             " notes TEXT NOT NULL,"
             " corrects_uuid TEXT,"
             " details TEXT NOT NULL)",
             "CREATE INDEX events_by_serial ON events (serial, end_utc)",
             "CREATE INDEX events_by_correction ON events (corrects_uuid)",
             // The event's serial and end are repeated here, with whether the
             // sensor's result counts towards the due date, so due dates come
             // from one index.
             "CREATE TABLE calibration_sensors ("
             " event_uuid TEXT NOT NULL REFERENCES events(uuid),"
             " position INTEGER NOT NULL,"
             " serial TEXT NOT NULL,"
             " end_utc TEXT NOT NULL,"
             " counts_for_due INTEGER NOT NULL,"
             " gas TEXT NOT NULL,"
             " units TEXT NOT NULL,"
             " reference_value DOUBLE PRECISION,"
             " as_found DOUBLE PRECISION,"
             " as_left DOUBLE PRECISION,"
             " deviation DOUBLE PRECISION,"
             " readback_matched INTEGER NOT NULL,"
             " dropped_reason TEXT NOT NULL,"
             " PRIMARY KEY (event_uuid, position))",
             "CREATE INDEX sensors_due ON calibration_sensors (counts_for_due, serial, gas, end_utc, event_uuid)",
             "CREATE TABLE outbox (seq {KEY}, event_uuid TEXT NOT NULL UNIQUE REFERENCES events(uuid))",
         },
         {},
         {}},
        {2,
         {},
         {
             "CREATE TRIGGER events_never_updated BEFORE UPDATE ON events"
             " BEGIN SELECT RAISE(ABORT, 'history events are never changed'); END",
             "CREATE TRIGGER events_never_deleted BEFORE DELETE ON events"
             " BEGIN SELECT RAISE(ABORT, 'history events are never deleted'); END",
             "CREATE TRIGGER sensors_never_updated BEFORE UPDATE ON calibration_sensors"
             " BEGIN SELECT RAISE(ABORT, 'history events are never changed'); END",
             "CREATE TRIGGER sensors_never_deleted BEFORE DELETE ON calibration_sensors"
             " BEGIN SELECT RAISE(ABORT, 'history events are never deleted'); END",
         },
         {
             "CREATE FUNCTION zandrel_history_append_only() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN RAISE EXCEPTION 'history events are never changed or deleted'; END $$",
             "CREATE TRIGGER events_append_only BEFORE UPDATE OR DELETE ON events"
             " FOR EACH ROW EXECUTE FUNCTION zandrel_history_append_only()",
             "CREATE TRIGGER events_never_truncated BEFORE TRUNCATE ON events"
             " FOR EACH STATEMENT EXECUTE FUNCTION zandrel_history_append_only()",
             "CREATE TRIGGER sensors_append_only BEFORE UPDATE OR DELETE ON calibration_sensors"
             " FOR EACH ROW EXECUTE FUNCTION zandrel_history_append_only()",
             "CREATE TRIGGER sensors_never_truncated BEFORE TRUNCATE ON calibration_sensors"
             " FOR EACH STATEMENT EXECUTE FUNCTION zandrel_history_append_only()",
         }},
        // The register of test-gas cylinders. Unlike events it is edited: an
        // event keeps its own copy of the cylinder it used.
        {3,
         {
             "CREATE TABLE cylinders ("
             " id {KEY},"
             " part_number TEXT NOT NULL,"
             " lot TEXT NOT NULL,"
             " components TEXT NOT NULL,"
             " balance_gas TEXT NOT NULL,"
             " uncertainty_percent DOUBLE PRECISION NOT NULL,"
             " expiry TEXT NOT NULL,"
             " UNIQUE (part_number, lot))",
         },
         {},
         {}},
    };
    // Step 2 has no common statements: the append-only protection is written differently for each
    // backend.
    return list;
}

// The column order here is the order insertRows binds values in and the order readEvents reads
// value(0) to value(14) in; a change to one must be made in all three.
const char* const kEventColumns = "uuid, kind, serial, model, firmware, station, operator_name, start_utc, end_utc,"
                                  " utc_offset_s, tool_version, result, notes, corrects_uuid, details";

// A NOT NULL text column gets "" for a null QString.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// An empty optional becomes a null double, so the column holds SQL NULL rather than 0 and a
// missing reading stays distinguishable from a zero reading.
QVariant number(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

// The brace-less text is the form stored in uuid, event_uuid and corrects_uuid; every write and
// every lookup goes through this, so the text comparisons in SQL match.
QString uuidText(const QUuid& u) { return u.toString(QUuid::WithoutBraces); }

} // namespace

// Only remembers its arguments; no connection exists until one of the open methods succeeds, and
// the clock is held by reference, so it has to outlive the repository.
HistoryRepository::HistoryRepository(Clock& clock, Backend backend, const QString& connectionName)
    : m_clock(clock), m_backend(backend), m_name(connectionName)
{
}

HistoryRepository::~HistoryRepository() { close(); }

// Safe to call repeatedly and before any open: without a registered connection of this name it
// returns at once.
void HistoryRepository::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The handle is kept in its own scope so it is destroyed before removeDatabase; Qt warns
        // about, and keeps, a connection that still has a live QSqlDatabase copy.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
}

QSqlDatabase HistoryRepository::database() const { return QSqlDatabase::database(m_name, false); }

// Keeps only the newest message and always returns false, which lets callers write "return
// fail(...)" or "ok = q.exec() || fail(...)".
bool HistoryRepository::fail(const QString& english, const QString& russian)
{
    m_problem = {english, russian};
    return false;
}

// The driver's text goes into both languages unchanged; "what" names the step, e.g. "outbox" gives
// "History database: outbox failed: …".
bool HistoryRepository::fail(const QSqlQuery& query, const QString& what)
{
    const QString why = query.lastError().text().trimmed();
    return fail(QStringLiteral("History database: %1 failed: %2").arg(what, why),
                QStringLiteral("База истории: ошибка (%1): %2").arg(what, why));
}

// The checks run from cheapest to costliest and nothing is written to the file until finishOpen
// has confirmed it is empty or a history database.
bool HistoryRepository::openSQLite(const QString& path)
{
    // Drops any earlier connection under the same name first, so addDatabase below always
    // registers a fresh one.
    close();
    m_problem = {};
    const QString shown = QDir::toNativeSeparators(path);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(QStringLiteral("The SQLite driver of Qt is missing (Debian package libqt6sql6-sqlite)."),
                    QStringLiteral("Нет драйвера SQLite для Qt (пакет Debian libqt6sql6-sqlite)."));
    // A non-empty result is the network file system's name, which is shown in the message; the
    // database is refused before SQLite opens the file.
    if (const QString fs = platform::networkFileSystemOf(path); !fs.isEmpty())
        return fail(QStringLiteral("The history database %1 is on a network file system (%2), where SQLite "
                                   "corrupts its files. Keep it on a local disk, or set a PostgreSQL server "
                                   "for several stations in the [History] settings.")
                        .arg(shown, fs),
                    QStringLiteral("База истории %1 находится в сетевой файловой системе (%2), где SQLite "
                                   "повреждает файлы. Храните её на локальном диске или укажите сервер "
                                   "PostgreSQL для нескольких рабочих мест в настройках [History].")
                        .arg(shown, fs));
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists, so this fails only when it cannot be
    // created.
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("The folder of the history database %1 cannot be created.").arg(shown),
                    QStringLiteral("Нельзя создать папку базы истории %1.").arg(shown));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString why = db.lastError().text();
            // The error text is taken before close, which removes the connection it belongs to.
            close();
            return fail(QStringLiteral("The history database %1 cannot be opened (%2). Check that its folder "
                                       "can be written.")
                            .arg(shown, why),
                        QStringLiteral("Нельзя открыть базу истории %1 (%2). Проверьте, что в её папку можно "
                                       "писать.")
                            .arg(shown, why));
        }
    }
    {
        // The first read tells a file that is not a database.
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString why = q.lastError().text();
            // The query is finished before close so no statement is left open on the connection
            // that is being removed.
            q.finish();
            close();
            return fail(QStringLiteral("%1 is not a history database (%2). It is left as it is: move it away "
                                       "or set another path.")
                            .arg(shown, why),
                        QStringLiteral("%1 не является базой истории (%2). Файл не изменён: переместите его "
                                       "или укажите другой путь.")
                            .arg(shown, why));
        }
    }
    {
        QSqlQuery q(database());
        // Both settings belong to the connection, not the file, so they are set on every open;
        // foreign keys make events.serial and calibration_sensors.event_uuid checked, and the busy
        // timeout waits up to 5000 ms for a lock held elsewhere.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON")) || !q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"))) {
            // The message comes from this query; close runs afterwards and does not touch
            // m_problem.
            fail(q, QStringLiteral("PRAGMA"));
            q.finish();
            close();
            return false;
        }
    }
    // On failure finishOpen has already closed the connection and set the message.
    if (!finishOpen(shown))
        return false;
    {
        // WAL once the file is known to be ours and current; on a folder
        // that cannot be written this is where it shows.
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
            const QString why = q.lastError().text();
            q.finish();
            close();
            return fail(QStringLiteral("The history database %1 cannot be written (%2). Check that its folder "
                                       "can be written.")
                            .arg(shown, why),
                        QStringLiteral("В базу истории %1 нельзя писать (%2). Проверьте, что в её папку можно "
                                       "писать.")
                            .arg(shown, why));
        }
    }
    return true;
}

bool HistoryRepository::openPostgreSQL(const ServerSettings& server)
{
    close();
    m_problem = {};
    // As with SQLite, a missing driver is reported before any connection is attempted.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(QStringLiteral("The PostgreSQL driver of Qt is missing (Debian package libqt6sql6-psql)."),
                    QStringLiteral("Нет драйвера PostgreSQL для Qt (пакет Debian libqt6sql6-psql)."));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(server.database);
        // With no user set, libpq chooses its default user name.
        if (!server.user.isEmpty())
            db.setUserName(server.user);
        // No password: libpq takes it from ~/.pgpass or PGPASSFILE.
        db.setConnectOptions(QStringLiteral("connect_timeout=2;application_name=Zandrel"));
        if (!db.open()) {
            const QString why = db.lastError().text().trimmed();
            close();
            return fail(QStringLiteral("The history server %1 cannot be reached: %2").arg(server.label(), why),
                        QStringLiteral("Нет связи с сервером истории %1: %2").arg(server.label(), why));
        }
    }
    // The server's label stands in for a path in every message migrate writes.
    return finishOpen(server.label());
}

// m_open is left true only when migrations succeed; on failure the migration's message is saved
// and put back around close.
bool HistoryRepository::finishOpen(const QString& where)
{
    m_open = true;
    if (!migrate(where)) {
        const Problem p = m_problem;
        close();
        m_problem = p;
        return false;
    }
    return true;
}

// A failed query reads as "no such table"; on PostgreSQL only the current schema is searched, so a
// table of that name in another schema does not count.
bool HistoryRepository::tableExists(const QString& table)
{
    QSqlQuery q(database());
    q.prepare(m_backend == Backend::SQLite
                  ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
                  : QStringLiteral("SELECT count(*) FROM information_schema.tables"
                                   " WHERE table_schema = current_schema() AND table_name = ?"));
    q.addBindValue(table);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

// Tells an empty database, where step 1 may run, from one that already holds someone else's
// tables.
bool HistoryRepository::anyTable()
{
    QSqlQuery q(database());
    const bool ok = q.exec(m_backend == Backend::SQLite
                               ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")
                               : QStringLiteral("SELECT count(*) FROM information_schema.tables"
                                                " WHERE table_schema = current_schema()"));
    return ok && q.next() && q.value(0).toInt() > 0;
}

// Returns 0 when the version table does not exist, -1 when it cannot be read, and otherwise the
// highest applied step; an empty schema_version table gives NULL from max, which toInt reads as 0.
int HistoryRepository::schemaVersion()
{
    if (!tableExists(QStringLiteral("schema_version")))
        return 0;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Up to three passes, each reading the version afresh; a pass that fails a step rolls that step
// back and starts over from whatever has been committed by then.
bool HistoryRepository::migrate(const QString& where)
{
    QSqlDatabase db = database();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int found = schemaVersion();
        if (found < 0)
            return fail(QStringLiteral("The schema version of the history database %1 cannot be read.").arg(where),
                        QStringLiteral("Нельзя прочитать версию схемы базы истории %1.").arg(where));
        // A newer schema is never touched, so an older program cannot damage data written by a
        // newer one.
        if (found > kSchemaVersion)
            return fail(QStringLiteral("The history database %1 was made by a newer program (schema %2; this "
                                       "program knows up to %3). It is left unchanged: update the program.")
                            .arg(where)
                            .arg(found)
                            .arg(kSchemaVersion),
                        QStringLiteral("База истории %1 создана более новой программой (схема %2; эта программа "
                                       "знает до %3). База не изменена: обновите программу.")
                            .arg(where)
                            .arg(found)
                            .arg(kSchemaVersion));
        if (found == kSchemaVersion)
            return true;
        // A database that has tables but no schema_version is refused rather than having history
        // tables added to it.
        if (found == 0 && anyTable())
            return fail(QStringLiteral("%1 holds other data and is not a history database. It is left as it is.")
                            .arg(where),
                        QStringLiteral("%1 содержит другие данные и не является базой истории. Она не изменена.")
                            .arg(where));
        bool applied = true;
        for (const Migration& m : migrations()) {
            if (m.version <= found)
                continue;
            // One transaction per step, so a step's tables and its schema_version row are
            // committed together or not at all; both backends roll back DDL inside a transaction.
            if (!db.transaction())
                return fail(QStringLiteral("The history database %1 cannot start a transaction: %2")
                                .arg(where, db.lastError().text()),
                            QStringLiteral("База истории %1 не начинает транзакцию: %2")
                                .arg(where, db.lastError().text()));
            bool ok = true;
            {
                QSqlQuery q(db);
                // After the first failed statement the remaining ones are skipped, so the message
                // kept is the first error of the step.
                auto run = [&](const char* sql) {
                    if (!ok)
                        return;
                    QString statement = QString::fromLatin1(sql);
                    // E.g. "seq {KEY}" becomes "seq INTEGER PRIMARY KEY AUTOINCREMENT" on SQLite
                    // and "seq BIGSERIAL PRIMARY KEY" on PostgreSQL.
                    statement.replace(QStringLiteral("{KEY}"), m_backend == Backend::SQLite
                                                                   ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                                   : QStringLiteral("BIGSERIAL PRIMARY KEY"));
                    ok = q.exec(statement);
                    if (!ok)
                        fail(q, QStringLiteral("schema step %1").arg(m.version));
                };
                for (const char* sql : m.common)
                    run(sql);
                for (const char* sql : m_backend == Backend::SQLite ? m.sqlite : m.postgresql)
                    run(sql);
                if (ok) {
                    // Recorded inside the step's transaction, so a version number is never present
                    // without its tables.
                    q.prepare(QStringLiteral("INSERT INTO schema_version (version, applied_utc) VALUES (?, ?)"));
                    q.addBindValue(m.version);
                    q.addBindValue(utcText(m_clock.now()));
                    ok = q.exec();
                    if (!ok)
                        fail(q, QStringLiteral("schema step %1").arg(m.version));
                }
                // The statement is released before commit so it holds nothing open while the
                // transaction ends.
                q.finish();
            }
            if (ok && db.commit())
                continue;
            // Only the failing step is undone; steps committed earlier in this pass stay, and the
            // next pass resumes after them.
            db.rollback();
            applied = false;
            break;
        }
        if (applied)
            return true;
        // Another station may have taken the same step at the same moment:
        // look again before giving up.
    }
    return false;
}

// A single event goes through the same transaction as a batch.
bool HistoryRepository::insert(const Event& event, bool queue) { return insertAll({event}, queue); }

// All or nothing: if any event fails, the rows of those before it in the batch are rolled back
// too, and queue applies to every event in it.
bool HistoryRepository::insertAll(const std::vector<Event>& events, bool queue)
{
    QSqlDatabase db = database();
    // A closed repository returns false without setting a new message.
    if (!m_open)
        return false;
    if (!db.transaction())
        return fail(QStringLiteral("History database: a transaction cannot start: %1").arg(db.lastError().text()),
                    QStringLiteral("База истории: транзакция не начинается: %1").arg(db.lastError().text()));
    bool ok = true;
    for (const Event& e : events) {
        ok = insertRows(e, queue);
        if (!ok)
            break;
    }
    if (ok && db.commit())
        return true;
    // When a row failed, insertRows' message is kept; only a failed commit writes its own.
    if (ok)
        fail(QStringLiteral("History database: the event cannot be committed: %1").arg(db.lastError().text()),
             QStringLiteral("База истории: событие не сохраняется: %1").arg(db.lastError().text()));
    db.rollback();
    return false;
}

// Must run inside insertAll's transaction, so its several inserts stand or fall together; the
// detector row comes first because events.serial references detectors(serial).
bool HistoryRepository::insertRows(const Event& event, bool queue)
{
    const EventHeader& h = event.header;
    const QString uuid = uuidText(h.uuid);
    bool ok = true;
    {
        QSqlQuery q(database());
        // An existing detector is left as it is here, so first_seen_utc keeps the earliest
        // recorded value; the summary is moved forward by the UPDATE further down.
        q.prepare(QStringLiteral("INSERT INTO detectors (serial, first_seen_utc, model, firmware, last_kind,"
                                 " last_result, last_end_utc) VALUES (?, ?, ?, ?, ?, ?, ?)"
                                 " ON CONFLICT (serial) DO NOTHING"));
        q.addBindValue(h.serial);
        // First-seen falls back to the end time when the start is invalid.
        q.addBindValue(text(utcText(h.startUtc.isValid() ? h.startUtc : h.endUtc)));
        q.addBindValue(text(h.model));
        q.addBindValue(text(h.firmware));
        q.addBindValue(kindName(event));
        q.addBindValue(resultName(h.result));
        q.addBindValue(text(utcText(h.endUtc)));
        ok = q.exec() || fail(q, QStringLiteral("detector record"));
        bool inserted = false;
        if (ok) {
            // An event whose uuid is already stored, e.g. one imported twice, is skipped without
            // error, and everything after this depends on whether a row actually went in.
            q.prepare(QStringLiteral("INSERT INTO events (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                     " ON CONFLICT (uuid) DO NOTHING")
                          .arg(QLatin1String(kEventColumns)));
            q.addBindValue(uuid);
            q.addBindValue(kindName(event));
            q.addBindValue(h.serial);
            q.addBindValue(text(h.model));
            q.addBindValue(text(h.firmware));
            q.addBindValue(text(h.station));
            q.addBindValue(text(h.operatorName));
            q.addBindValue(text(utcText(h.startUtc)));
            q.addBindValue(text(utcText(h.endUtc)));
            q.addBindValue(h.utcOffsetSeconds);
            q.addBindValue(text(h.toolVersion));
            q.addBindValue(resultName(h.result));
            q.addBindValue(text(h.notes));
            // No correction is stored as SQL NULL, which the NOT EXISTS test in lastCalibrations
            // never matches.
            q.addBindValue(h.correctsUuid.isNull() ? QVariant(QMetaType::fromType<QString>())
                                                   : QVariant(uuidText(h.correctsUuid)));
            // Details are stored as compact JSON text and read back by detailsFromJson with the
            // kind stored beside them.
            q.addBindValue(QString::fromUtf8(QJsonDocument(detailsToJson(event.details)).toJson(QJsonDocument::Compact)));
            ok = q.exec() || fail(q, QStringLiteral("event record"));
            // Zero affected rows means the uuid conflict skipped the insert, so the summary,
            // sensors and outbox are left alone and a repeated event is not queued twice.
            inserted = ok && q.numRowsAffected() > 0;
        }
        if (ok && inserted) {
            // The newest event describes the detector; of two that end
            // together the later recorded.
            q.prepare(QStringLiteral("UPDATE detectors SET model = ?, firmware = ?, last_kind = ?, last_result = ?,"
                                     " last_end_utc = ? WHERE serial = ? AND last_end_utc <= ?"));
            q.addBindValue(text(h.model));
            q.addBindValue(text(h.firmware));
            q.addBindValue(kindName(event));
            q.addBindValue(resultName(h.result));
            q.addBindValue(text(utcText(h.endUtc)));
            q.addBindValue(h.serial);
            q.addBindValue(text(utcText(h.endUtc)));
            ok = q.exec() || fail(q, QStringLiteral("detector record"));
        }
        const auto* calibration = std::get_if<CalibrationDetails>(&event.details);
        if (ok && inserted && calibration) {
            q.prepare(QStringLiteral("INSERT INTO calibration_sensors (event_uuid, position, serial, end_utc,"
                                     " counts_for_due, gas, units, reference_value, as_found, as_left, deviation,"
                                     " readback_matched, dropped_reason)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // Decided once for the event: only a passed calibration of a kind that counts can move
            // due dates, so a reset never does.
            const bool passed = h.result == Result::Passed && kindCountsForDueDate(kindName(event));
            int position = 0;
            for (const SensorCalibration& s : calibration->sensors) {
                q.addBindValue(uuid);
                // Positions run 0, 1, 2, … in list order and, with the event's uuid, form the
                // row's primary key.
                q.addBindValue(position++);
                q.addBindValue(h.serial);
                q.addBindValue(text(utcText(h.endUtc)));
                // E.g. a passed span with two sensors, one of them dropped, stores 1 for the kept
                // sensor and 0 for the dropped one; a failed event stores 0 for both.
                q.addBindValue(passed && s.readBackMatched && s.droppedReason.isEmpty() ? 1 : 0);
                q.addBindValue(text(s.gas));
                q.addBindValue(text(s.units));
                q.addBindValue(number(s.reference));
                q.addBindValue(number(s.asFound));
                q.addBindValue(number(s.asLeft));
                q.addBindValue(number(s.deviation));
                q.addBindValue(s.readBackMatched ? 1 : 0);
                q.addBindValue(text(s.droppedReason));
                if (!q.exec()) {
                    ok = fail(q, QStringLiteral("calibration record"));
                    break;
                }
            }
        }
        // Only new events are queued, and outbox.event_uuid is unique, so one event is never
        // listed twice.
        if (ok && inserted && queue) {
            q.prepare(QStringLiteral("INSERT INTO outbox (event_uuid) VALUES (?)"));
            q.addBindValue(uuid);
            ok = q.exec() || fail(q, QStringLiteral("outbox"));
        }
        q.finish();
    }
    return ok;
}

// Expects a prepared query selecting kEventColumns in order; returns nullopt on a failed query and
// an empty vector when no rows match.
std::optional<std::vector<Event>> HistoryRepository::readEvents(QSqlQuery& q)
{
    if (!q.exec()) {
        fail(q, QStringLiteral("reading events"));
        return std::nullopt;
    }
    std::vector<Event> out;
    while (q.next()) {
        Event e;
        EventHeader& h = e.header;
        h.uuid = QUuid::fromString(q.value(0).toString());
        const QString kind = q.value(1).toString();
        h.serial = q.value(2).toString();
        h.model = q.value(3).toString();
        h.firmware = q.value(4).toString();
        h.station = q.value(5).toString();
        h.operatorName = q.value(6).toString();
        h.startUtc = utcFromText(q.value(7).toString());
        h.endUtc = utcFromText(q.value(8).toString());
        h.utcOffsetSeconds = q.value(9).toInt();
        h.toolVersion = q.value(10).toString();
        // An unknown result name reads as Failed, so it is not taken for a pass.
        h.result = resultFromName(q.value(11).toString()).value_or(Result::Failed);
        h.notes = q.value(12).toString();
        // A NULL column reads as an empty string, which gives a null QUuid, matching an event that
        // corrects nothing.
        h.correctsUuid = QUuid::fromString(q.value(13).toString());
        // Unparsable text gives an empty object, so the details read back with their defaults.
        const QJsonObject details = QJsonDocument::fromJson(q.value(14).toString().toUtf8()).object();
        auto d = detailsFromJson(kind, details);
        // A kind a newer program wrote is skipped rather than shown wrong.
        if (!d)
            continue;
        e.details = std::move(*d);
        out.push_back(std::move(e));
    }
    q.finish();
    return out;
}

// Newest first; of events ending at the same time the later inserted (higher seq) comes first.
std::optional<std::vector<Event>> HistoryRepository::eventsOf(const QString& serial)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM events WHERE serial = ? ORDER BY end_utc DESC, seq DESC")
                  .arg(QLatin1String(kEventColumns)));
    q.addBindValue(serial);
    return readEvents(q);
}

// Gives nullopt both for a missing uuid and for a failed read; only the failure sets m_problem,
// and a stored event of an unknown kind also reads as missing.
std::optional<Event> HistoryRepository::event(const QUuid& uuid)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM events WHERE uuid = ?").arg(QLatin1String(kEventColumns)));
    q.addBindValue(uuidText(uuid));
    auto events = readEvents(q);
    if (!events || events->empty())
        return std::nullopt;
    return events->front();
}

// Oldest first; an empty serial returns the whole store, grouped by serial.
std::optional<std::vector<Event>> HistoryRepository::allEvents(const QString& serial)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (serial.isEmpty()) {
        q.prepare(QStringLiteral("SELECT %1 FROM events ORDER BY serial, end_utc, seq").arg(QLatin1String(kEventColumns)));
    } else {
        q.prepare(QStringLiteral("SELECT %1 FROM events WHERE serial = ? ORDER BY end_utc, seq")
                      .arg(QLatin1String(kEventColumns)));
        q.addBindValue(serial);
    }
    return readEvents(q);
}

// One row per serial from the summary table, so the fleet list costs no scan of events.
std::optional<std::vector<DetectorSummary>> HistoryRepository::detectors()
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT serial, model, firmware, last_kind, last_result, last_end_utc FROM detectors"
                               " ORDER BY serial"))) {
        fail(q, QStringLiteral("reading detectors"));
        return std::nullopt;
    }
    std::vector<DetectorSummary> out;
    while (q.next()) {
        DetectorSummary d;
        d.serial = q.value(0).toString();
        d.model = q.value(1).toString();
        d.firmware = q.value(2).toString();
        d.lastKind = q.value(3).toString();
        // An unknown stored result reads as Failed, as it does for events.
        d.lastResult = resultFromName(q.value(4).toString()).value_or(Result::Failed);
        d.lastEventUtc = utcFromText(q.value(5).toString());
        out.push_back(std::move(d));
    }
    q.finish();
    return out;
}

// For each serial and gas, the latest end time among counting sensor rows whose event no other
// event corrects; max works on the text because utcText sorts as time does.
std::optional<std::vector<LastCalibration>> HistoryRepository::lastCalibrations(const QString& serial)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT s.serial, s.gas, max(s.end_utc) FROM calibration_sensors s"
                             " WHERE s.counts_for_due = 1%1"
                             " AND NOT EXISTS (SELECT 1 FROM events c WHERE c.corrects_uuid = s.event_uuid)"
                             " GROUP BY s.serial, s.gas")
                  .arg(serial.isEmpty() ? QString() : QStringLiteral(" AND s.serial = ?")));
    if (!serial.isEmpty())
        q.addBindValue(serial);
    if (!q.exec()) {
        fail(q, QStringLiteral("reading calibrations"));
        return std::nullopt;
    }
    std::vector<LastCalibration> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), utcFromText(q.value(2).toString())});
    q.finish();
    return out;
}

// In the order events were queued.
std::optional<std::vector<QUuid>> HistoryRepository::outbox()
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT event_uuid FROM outbox ORDER BY seq"))) {
        fail(q, QStringLiteral("reading the outbox"));
        return std::nullopt;
    }
    std::vector<QUuid> out;
    while (q.next())
        out.push_back(QUuid::fromString(q.value(0).toString()));
    q.finish();
    return out;
}

// Returns 0 both when closed and on a failed query, and sets no message, so an error cannot be
// told from an empty outbox here.
int HistoryRepository::outboxCount()
{
    QSqlQuery q(database());
    if (!m_open || !q.exec(QStringLiteral("SELECT count(*) FROM outbox")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// The outbox has no append-only trigger, so rows can be deleted; removing a uuid that is not
// queued still succeeds.
bool HistoryRepository::dropFromOutbox(const QUuid& uuid)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("DELETE FROM outbox WHERE event_uuid = ?"));
    q.addBindValue(uuidText(uuid));
    return q.exec() || fail(q, QStringLiteral("outbox"));
}

// The components column holds a JSON array, parsed through cylinderFromJson; the plain columns
// then overwrite the fields that call left at their defaults.
std::optional<std::vector<Cylinder>> HistoryRepository::cylinders()
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, part_number, lot, components, balance_gas, uncertainty_percent, expiry"
                               " FROM cylinders ORDER BY part_number, lot, id"))) {
        fail(q, QStringLiteral("reading the test-gas cylinders"));
        return std::nullopt;
    }
    std::vector<Cylinder> out;
    while (q.next()) {
        Cylinder c = cylinderFromJson(QJsonObject{
            {QStringLiteral("components"), QJsonDocument::fromJson(q.value(3).toString().toUtf8()).array()}});
        c.id = q.value(0).toLongLong();
        c.partNumber = q.value(1).toString();
        c.lot = q.value(2).toString();
        c.balanceGas = q.value(4).toString();
        c.uncertaintyPercent = q.value(5).toDouble();
        // An empty expiry gives an invalid date, which expiredOn treats as never expired.
        c.expiry = QDate::fromString(q.value(6).toString(), Qt::ISODate);
        out.push_back(c);
    }
    q.finish();
    return out;
}

// An id of 0 inserts a new row, any other id updates that row; a duplicate part number and lot
// breaks the UNIQUE rule and comes back as nullopt with the driver's message.
std::optional<qint64> HistoryRepository::saveCylinder(const Cylinder& cylinder)
{
    // The components go through cylinderToJson so the register keeps the same JSON form events do.
    const QJsonArray components = cylinderToJson(cylinder).value(QStringLiteral("components")).toArray();
    QSqlQuery q(database());
    if (cylinder.id == 0)
        q.prepare(QStringLiteral("INSERT INTO cylinders (part_number, lot, components, balance_gas,"
                                 " uncertainty_percent, expiry) VALUES (?, ?, ?, ?, ?, ?)"));
    else
        q.prepare(QStringLiteral("UPDATE cylinders SET part_number = ?, lot = ?, components = ?, balance_gas = ?,"
                                 " uncertainty_percent = ?, expiry = ? WHERE id = ?"));
    q.addBindValue(text(cylinder.partNumber));
    q.addBindValue(text(cylinder.lot));
    q.addBindValue(QString::fromUtf8(QJsonDocument(components).toJson(QJsonDocument::Compact)));
    q.addBindValue(text(cylinder.balanceGas));
    q.addBindValue(cylinder.uncertaintyPercent);
    // An invalid expiry is stored as "" because the column is NOT NULL; cylinders reads it back as
    // invalid.
    q.addBindValue(cylinder.expiry.isValid() ? cylinder.expiry.toString(Qt::ISODate) : QStringLiteral(""));
    // The id is bound last to fill the WHERE placeholder that only the UPDATE has.
    if (cylinder.id != 0)
        q.addBindValue(cylinder.id);
    if (!q.exec()) {
        fail(q, QStringLiteral("saving a test-gas cylinder"));
        return std::nullopt;
    }
    if (cylinder.id != 0) {
        // An update that touches no row means the cylinder was removed in the meantime.
        if (q.numRowsAffected() != 1) {
            fail(QStringLiteral("The test-gas cylinder is no longer in the register."),
                 QStringLiteral("Баллона больше нет в реестре."));
            return std::nullopt;
        }
        return cylinder.id;
    }
    q.finish();
    // lastInsertId() is not given by every driver; the pair is unique.
    QSqlQuery id(database());
    id.prepare(QStringLiteral("SELECT id FROM cylinders WHERE part_number = ? AND lot = ?"));
    id.addBindValue(text(cylinder.partNumber));
    id.addBindValue(text(cylinder.lot));
    if (!id.exec() || !id.next()) {
        fail(id, QStringLiteral("saving a test-gas cylinder"));
        return std::nullopt;
    }
    return id.value(0).toLongLong();
}

// Events keep their own copy of the cylinder they used, so removing one changes no history;
// removing an id that does not exist still succeeds.
bool HistoryRepository::removeCylinder(qint64 id)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("DELETE FROM cylinders WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() || fail(q, QStringLiteral("removing a test-gas cylinder"));
}

} // namespace zt::history
