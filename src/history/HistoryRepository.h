#pragma once

#include "history/HistoryEvent.h"
#include "history/HistorySettings.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

namespace zt {
class Clock;
}

namespace zt::history {

enum class Backend { SQLite, PostgreSQL };

// Why a database cannot be used, in both languages.
struct Problem {
    QString english;
    QString russian;
    [[nodiscard]] bool none() const { return english.isEmpty(); }
};

// The newest event of a detector.
struct DetectorSummary {
    QString serial;
    QString model;
    QString firmware;
    QString lastKind;
    Result lastResult = Result::Passed;
    QDateTime lastEventUtc;
};

// The last passed, verified calibration of one gas of one detector.
struct LastCalibration {
    QString serial;
    QString gas;
    QDateTime endUtc;
};

// One connection to one history database, SQLite or PostgreSQL, with the
// same statements and migrations for both. Events are only ever inserted;
// the schema refuses updates and deletes of them.
class HistoryRepository {
public:
    // The newest schema this program knows.
    static constexpr int kSchemaVersion = 3;

    HistoryRepository(Clock& clock, Backend backend, const QString& connectionName);
    ~HistoryRepository();
    HistoryRepository(const HistoryRepository&) = delete;
    HistoryRepository& operator=(const HistoryRepository&) = delete;

    // Opens (creating if needed) and brings the schema up to date. False
    // with problem() set when the database cannot be used; nothing in a
    // database that is not ours or is newer is changed.
    bool openSQLite(const QString& path);
    bool openPostgreSQL(const ServerSettings& server);
    void close();

    [[nodiscard]] Backend backend() const { return m_backend; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] const Problem& problem() const { return m_problem; }
    // The schema version found in the database (0 for none).
    [[nodiscard]] int schemaVersion();

    // Inserts the event in one transaction; with `queue` it also goes into
    // the outbox. An event whose UUID is stored already is left as it is
    // (true). False with problem() set on failure.
    bool insert(const Event& event, bool queue);
    // Many events in one transaction (a bulk import): all or none.
    bool insertAll(const std::vector<Event>& events, bool queue);

    // A detector's events, newest first.
    [[nodiscard]] std::optional<std::vector<Event>> eventsOf(const QString& serial);
    [[nodiscard]] std::optional<Event> event(const QUuid& uuid);
    // Every event, oldest first (export).
    [[nodiscard]] std::optional<std::vector<Event>> allEvents(const QString& serial = {});
    [[nodiscard]] std::optional<std::vector<DetectorSummary>> detectors();
    // Of one detector, or of all when `serial` is empty. A calibration
    // another event corrects does not count.
    [[nodiscard]] std::optional<std::vector<LastCalibration>> lastCalibrations(const QString& serial = {});

    // The outbox: UUIDs waiting for the server, oldest first.
    [[nodiscard]] std::optional<std::vector<QUuid>> outbox();
    [[nodiscard]] int outboxCount();
    bool dropFromOutbox(const QUuid& uuid);

    // The register of test-gas cylinders, by part number and lot.
    [[nodiscard]] std::optional<std::vector<Cylinder>> cylinders();
    // Adds (id 0) or changes a cylinder; its id, or nothing with problem() set
    // (a part number and lot already registered is refused).
    std::optional<qint64> saveCylinder(const Cylinder& cylinder);
    bool removeCylinder(qint64 id);

    // The connection (tests use it to look at what is stored).
    [[nodiscard]] QSqlDatabase database() const;

private:
    bool finishOpen(const QString& where);
    bool migrate(const QString& where);
    bool tableExists(const QString& table);
    bool anyTable();
    bool insertRows(const Event& event, bool queue);
    bool fail(const QSqlQuery& query, const QString& what);
    bool fail(const QString& english, const QString& russian);
    std::optional<std::vector<Event>> readEvents(QSqlQuery& query);

    Clock& m_clock;
    Backend m_backend;
    QString m_name;
    bool m_open = false;
    Problem m_problem;
};

} // namespace zt::history
