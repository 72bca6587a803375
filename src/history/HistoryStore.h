#pragma once

#include "history/DueDates.h"
#include "history/HistoryEvent.h"
#include "history/HistoryRepository.h"
#include "history/HistorySettings.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zt {
class Clock;
class Timer;
}

namespace zt::history {

// The one door to the per-unit history. Operations hand it their outcome as
// an Event; pages and windows read through it. It never loses an event:
// one that cannot be stored yet waits (in the local database's outbox for
// the server, in memory while the local database cannot be used) and goes
// out once, in order, when its place answers again.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    // How often a waiting event is tried again.
    static constexpr int kRetryIntervalMs = 30000;

    // `localPath`: the embedded database. With a server configured, events
    // are kept locally as well and read from the server while it answers.
    HistoryStore(Clock& clock, const HistorySettings& settings, const QString& localPath, QObject* parent = nullptr);
    ~HistoryStore() override;

    [[nodiscard]] const HistorySettings& settings() const { return m_settings; }
    // Fills in the station, operator and tool version where the event left them empty.
    [[nodiscard]] Event stamped(Event event) const;

    // Stores the event (stamped). True when it is in a database; false when
    // it waits in memory (statusText() says why).
    bool record(const Event& event);

    // Reading: the server while it answers, else the local database.
    [[nodiscard]] std::vector<Event> eventsOf(const QString& serial);
    [[nodiscard]] std::optional<Event> event(const QUuid& uuid);
    [[nodiscard]] std::vector<Event> allEvents(const QString& serial = {});
    [[nodiscard]] std::vector<FleetRow> fleet(const QDateTime& nowUtc);
    [[nodiscard]] DueStatus dueOf(const QString& serial, const QDateTime& nowUtc);

    // The station's register of test-gas cylinders (kept in the local
    // database). Empty, or false, while it cannot be used.
    [[nodiscard]] std::vector<Cylinder> cylinders();
    std::optional<qint64> saveCylinder(const Cylinder& cylinder);
    bool removeCylinder(qint64 id);

    [[nodiscard]] bool localOpen() const;
    [[nodiscard]] bool serverConfigured() const { return m_settings.server.configured(); }
    [[nodiscard]] bool serverOpen() const;
    // Events stored nowhere yet (memory only).
    [[nodiscard]] int unsavedCount() const { return int(m_unsaved.size()); }
    // Events stored locally that the server has not got yet.
    [[nodiscard]] int outboxCount() const { return m_outboxCount; }
    // What the status bar shows; empty when all is well.
    [[nodiscard]] QString statusText(bool english) const;
    // The last problem of the local database or the server.
    [[nodiscard]] Problem localProblem() const { return m_localProblem; }
    [[nodiscard]] Problem serverProblem() const { return m_serverProblem; }

    // Opens what is closed and sends what waits (the retry timer calls it).
    void retryNow();

    // Events still held in memory when the store closes are written beside
    // the database as "history-unsaved-<id>.jsonl" (or, when that folder
    // cannot be written, in `rescueFolder`); the next store that opens the
    // database takes them in and removes the file.
    void setRescueFolder(const QString& folder);
    [[nodiscard]] QString rescuedFile() const { return m_rescuedFile; }

    // The repositories (tests look at what is stored through them).
    [[nodiscard]] HistoryRepository* local() const { return m_local.get(); }
    [[nodiscard]] HistoryRepository* server() const { return m_server.get(); }

signals:
    // An event was stored (the detector's serial).
    void recorded(const QString& serial);
    // statusText() changed.
    void statusChanged();

private:
    void openLocal();
    void openServer();
    void flushUnsaved();
    void deliverOutbox();
    void serverLost();
    void updateStatus();
    void rescueUnsaved();
    void takeInRescued();
    [[nodiscard]] HistoryRepository* reader() const;

    Clock& m_clock;
    HistorySettings m_settings;
    QString m_localPath;
    std::unique_ptr<HistoryRepository> m_local;
    std::unique_ptr<HistoryRepository> m_server;
    std::unique_ptr<Timer> m_retry;
    std::vector<Event> m_unsaved;
    int m_outboxCount = 0;
    Problem m_localProblem;
    Problem m_serverProblem;
    QString m_lastStatus;
    QString m_rescueFolder;
    QString m_rescuedFile;
};

} // namespace zt::history
