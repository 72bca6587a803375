/*
 * Keeps event history in a local SQLite database and, when a server is configured, a PostgreSQL
 * one, so recording goes on while either is down. record stamps an event and tries, in order, the
 * server plus local copy directly, then the local database with an outbox entry, then the server
 * alone, and finally the in-memory m_unsaved list. deliverOutbox later copies outbox events to the
 * server. A repeating retry timer, run by updateStatus while anything waits or a database is
 * closed, reopens connections, flushes memory and drains the outbox. Reads prefer the server, and
 * events still in memory at destruction go to a JSONL rescue file that is taken back in once the
 * local database opens.
 */
#include "history/HistoryStore.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <atomic>

namespace zt::history {
namespace {
QString connectionName(const char* role)
{
    // The static atomic counter makes each repository's connection name unique in the process, for
    // example "zandrel-history-local-0" and then "zandrel-history-server-1".
    static std::atomic<int> next{0};
    return QStringLiteral("zandrel-history-%1-%2").arg(QLatin1String(role)).arg(next++);
}
} // namespace

HistoryStore::HistoryStore(Clock& clock, const HistorySettings& settings, const QString& localPath, QObject* parent)
    : QObject(parent), m_clock(clock), m_settings(settings), m_localPath(localPath), m_retry(clock.createTimer())
{
    // The timer keeps repeating until updateStatus stops it once nothing is waiting.
    m_retry->setInterval(kRetryIntervalMs);
    m_retry->setSingleShot(false);
    m_retry->onTimeout = [this] { retryNow(); };
    // The local database is opened first; deliverOutbox needs both connections open, and openLocal
    // also takes in rescued files.
    openLocal();
    if (serverConfigured()) {
        openServer();
        deliverOutbox();
    }
    updateStatus();
}

// Events held only in memory are written to a file here so they outlive the store.
HistoryStore::~HistoryStore() { rescueUnsaved(); }

namespace {
const QString kRescuePattern = QStringLiteral("history-unsaved-*.jsonl");
} // namespace

void HistoryStore::setRescueFolder(const QString& folder)
{
    // Setting the folder also takes in rescue files already there and beside the local database,
    // provided the local database is open.
    m_rescueFolder = folder;
    takeInRescued();
}

void HistoryStore::rescueUnsaved()
{
    if (m_unsaved.empty())
        return;
    QByteArray lines;
    for (const Event& e : m_unsaved)
        lines += QJsonDocument(eventToJson(e)).toJson(QJsonDocument::Compact) + '\n';
    const QString name = QStringLiteral("history-unsaved-%1.jsonl").arg(QUuid::createUuid().toString(QUuid::Id128));
    // The local database's folder is tried first, then the rescue folder; the first one where the
    // write and commit both succeed is used, and the rest are not tried.
    QStringList folders = {QFileInfo(m_localPath).absolutePath()};
    if (!m_rescueFolder.isEmpty())
        folders << m_rescueFolder;
    for (const QString& folder : folders) {
        QDir().mkpath(folder);
        QSaveFile f(QDir(folder).filePath(name));
        // QSaveFile replaces the target only on commit, so a failed write leaves no partial file
        // behind.
        if (f.open(QIODevice::WriteOnly) && f.write(lines) == lines.size() && f.commit()) {
            m_rescuedFile = f.fileName();
            qWarning("History: %d event(s) that could not be stored are kept in %s", int(m_unsaved.size()),
                     qPrintable(QDir::toNativeSeparators(m_rescuedFile)));
            return;
        }
    }
    qWarning("History: %d event(s) could not be stored or kept anywhere", int(m_unsaved.size()));
}

void HistoryStore::takeInRescued()
{
    // Rescued events go only into the local database; while it is closed the files stay for a
    // later call.
    if (!localOpen())
        return;
    const QDir folder = QFileInfo(m_localPath).absoluteDir();
    QStringList files;
    // Sorted by time and reversed, so the oldest files and their events are inserted first.
    for (const QString& f : folder.entryList({kRescuePattern}, QDir::Files, QDir::Time | QDir::Reversed))
        files << folder.filePath(f);
    // The second folder is skipped when it is the same directory, so no file is read twice.
    if (!m_rescueFolder.isEmpty() && QDir(m_rescueFolder) != folder) {
        const QDir other(m_rescueFolder);
        for (const QString& f : other.entryList({kRescuePattern}, QDir::Files, QDir::Time | QDir::Reversed))
            files << other.filePath(f);
    }
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        std::vector<Event> events;
        bool readable = true;
        // Blank lines are skipped; a single line that does not parse rejects the whole file.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            auto e = eventFromJson(QJsonDocument::fromJson(line).object());
            if (!e) {
                readable = false;
                break;
            }
            events.push_back(std::move(*e));
        }
        f.close();
        // A file that does not read back whole stays for a person to look at.
        if (!readable || !m_local->insertAll(events, serverConfigured()))
            continue;
        // Reached only after every event of the file was committed in one transaction, so deleting
        // the file loses nothing; with a server configured the events were queued in the outbox
        // too.
        QFile::remove(path);
        for (const Event& e : events)
            emit recorded(e.header.serial);
    }
    if (serverConfigured())
        m_outboxCount = m_local->outboxCount();
}

bool HistoryStore::localOpen() const { return m_local && m_local->isOpen(); }

bool HistoryStore::serverOpen() const { return m_server && m_server->isOpen(); }

void HistoryStore::openLocal()
{
    // The repository is created once and reused; later calls only try to reopen it.
    if (!m_local)
        m_local = std::make_unique<HistoryRepository>(m_clock, Backend::SQLite, connectionName("local"));
    if (m_local->isOpen())
        return;
    if (m_local->openSQLite(m_localPath)) {
        m_localProblem = {};
        m_outboxCount = m_local->outboxCount();
        takeInRescued();
    } else {
        m_localProblem = m_local->problem();
    }
}

void HistoryStore::openServer()
{
    if (!m_server)
        m_server = std::make_unique<HistoryRepository>(m_clock, Backend::PostgreSQL, connectionName("server"));
    if (m_server->isOpen())
        return;
    if (m_server->openPostgreSQL(m_settings.server))
        m_serverProblem = {};
    else
        m_serverProblem = m_server->problem();
}

// Called after any failed server call. It keeps the repository's problem, or a bilingual "stopped
// answering" message when that is empty, then closes the connection so serverOpen turns false and
// reads fall back to the local copy.
void HistoryStore::serverLost()
{
    m_serverProblem = m_server->problem();
    if (m_serverProblem.none())
        m_serverProblem = {QStringLiteral("The history server %1 stopped answering.").arg(m_settings.server.label()),
                           QStringLiteral("Сервер истории %1 перестал отвечать.").arg(m_settings.server.label())};
    m_server->close();
}

// Fills only empty header fields, so an event that already carries a station, operator, tool
// version or UUID keeps it.
Event HistoryStore::stamped(Event event) const
{
    EventHeader& h = event.header;
    if (h.station.isEmpty())
        h.station = m_settings.station;
    if (h.operatorName.isEmpty())
        h.operatorName = m_settings.operatorName;
    if (h.toolVersion.isEmpty())
        h.toolVersion = QCoreApplication::applicationVersion();
    if (h.uuid.isNull())
        h.uuid = QUuid::createUuid();
    return event;
}

// True when the event reached a database; false means it waits in m_unsaved for the retry timer.
bool HistoryStore::record(const Event& incoming)
{
    const Event e = stamped(incoming);
    // Events that wait in memory go first, so the order holds.
    flushUnsaved();
    bool stored = false;
    if (m_unsaved.empty()) {
        // Nothing waits for the server: the event goes there first and into
        // the local copy once, without passing through the outbox.
        if (localOpen() && serverOpen() && m_outboxCount == 0) {
            // If the server takes the event but the local insert fails, the event still counts as
            // stored; only the local connection is closed and its problem kept.
            if (m_server->insert(e, false)) {
                if (!m_local->insert(e, false)) {
                    m_localProblem = m_local->problem();
                    m_local->close();
                }
                updateStatus();
                emit recorded(e.header.serial);
                return true;
            }
            // After a server failure, control falls through to the local path below, which queues
            // the event in the outbox for later delivery.
            serverLost();
        }
        if (localOpen()) {
            stored = m_local->insert(e, serverConfigured());
            if (stored) {
                if (serverConfigured())
                    m_outboxCount = m_local->outboxCount();
            } else {
                m_localProblem = m_local->problem();
                m_local->close();
            }
        } else if (serverOpen()) {
            stored = m_server->insert(e, false);
            if (!stored)
                serverLost();
        }
    }
    // This also covers the case where m_unsaved was still non-empty after flushing, so the new
    // event joins the back and the order holds.
    if (!stored)
        m_unsaved.push_back(e);
    // A server that is up takes the event at once; one that is down is only
    // tried by the retry timer, so recording never waits for a connection.
    if (stored && serverOpen())
        deliverOutbox();
    updateStatus();
    if (stored)
        emit recorded(e.header.serial);
    return stored;
}

// Writes the memory-held events front first and stops at the first failure, so those left keep
// their order; each success is removed and announced.
void HistoryStore::flushUnsaved()
{
    while (!m_unsaved.empty()) {
        const Event& e = m_unsaved.front();
        bool ok = false;
        if (localOpen()) {
            ok = m_local->insert(e, serverConfigured());
            if (!ok) {
                m_localProblem = m_local->problem();
                m_local->close();
            }
        } else if (serverOpen()) {
            ok = m_server->insert(e, false);
            if (!ok)
                serverLost();
        }
        if (!ok)
            return;
        const QString serial = e.header.serial;
        m_unsaved.erase(m_unsaved.begin());
        emit recorded(serial);
    }
    if (localOpen() && serverConfigured())
        m_outboxCount = m_local->outboxCount();
}

void HistoryStore::deliverOutbox()
{
    // Events are read from the local copy and sent to the server, so both must be open.
    if (!localOpen() || !serverOpen())
        return;
    const auto waiting = m_local->outbox();
    if (!waiting)
        return;
    for (const QUuid& uuid : *waiting) {
        const auto e = m_local->event(uuid);
        // Any failed read, insert or drop stops the loop, and what remains in the outbox is tried
        // on the next call. An entry is dropped only after the server insert succeeded.
        if (!e)
            break;
        // The server ignores a UUID it has: an event whose delivery was cut
        // off after the server committed it is not stored twice.
        if (!m_server->insert(*e, false)) {
            serverLost();
            break;
        }
        if (!m_local->dropFromOutbox(uuid))
            break;
    }
    // Recounted even after a break, so the status shows what is still waiting.
    m_outboxCount = m_local->outboxCount();
}

void HistoryStore::retryNow()
{
    // The work of each timer tick. updateStatus at the end stops the timer once nothing waits.
    openLocal();
    if (serverConfigured())
        openServer();
    flushUnsaved();
    deliverOutbox();
    updateStatus();
}

HistoryRepository* HistoryStore::reader() const
{
    // The server is preferred, the local copy is used only while the server is closed, and nullptr
    // means neither is open.
    if (serverOpen())
        return m_server.get();
    if (localOpen())
        return m_local.get();
    return nullptr;
}

std::vector<Event> HistoryStore::eventsOf(const QString& serial)
{
    std::vector<Event> out;
    if (HistoryRepository* r = reader()) {
        if (auto events = r->eventsOf(serial)) {
            out = std::move(*events);
        } else if (r == m_server.get()) {
            serverLost();
            updateStatus();
            return eventsOf(serial);
        }
    }
    // Events waiting in memory are part of the detector's history too.
    for (const Event& e : m_unsaved)
        if (e.header.serial == serial)
            out.push_back(e);
    // Merges the memory events into place by endUtc, newest first; events with equal times keep
    // their earlier order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Event& a, const Event& b) { return a.header.endUtc > b.header.endUtc; });
    return out;
}

std::optional<Event> HistoryStore::event(const QUuid& uuid)
{
    // Memory is checked first because these events are not in any database yet.
    for (const Event& e : m_unsaved)
        if (e.header.uuid == uuid)
            return e;
    HistoryRepository* r = reader();
    return r ? r->event(uuid) : std::nullopt;
}

std::vector<Event> HistoryStore::allEvents(const QString& serial)
{
    std::vector<Event> out;
    if (HistoryRepository* r = reader()) {
        if (auto events = r->allEvents(serial)) {
            out = std::move(*events);
        } else if (r == m_server.get()) {
            serverLost();
            updateStatus();
            return allEvents(serial);
        }
    }
    // Memory events are appended after the database rows without sorting.
    for (const Event& e : m_unsaved)
        if (serial.isEmpty() || e.header.serial == serial)
            out.push_back(e);
    return out;
}

std::vector<FleetRow> HistoryStore::fleet(const QDateTime& nowUtc)
{
    HistoryRepository* r = reader();
    if (!r)
        return {};
    auto detectors = r->detectors();
    // lastCalibrations is queried only when detectors succeeded.
    auto calibrations = detectors ? r->lastCalibrations() : std::nullopt;
    if (!detectors || !calibrations) {
        if (r == m_server.get()) {
            serverLost();
            updateStatus();
            return fleet(nowUtc);
        }
        return {};
    }
    // Events still held in memory are not included in the fleet.
    return buildFleet(*detectors, *calibrations, m_settings, nowUtc);
}

DueStatus HistoryStore::dueOf(const QString& serial, const QDateTime& nowUtc)
{
    HistoryRepository* r = reader();
    std::optional<std::vector<LastCalibration>> calibrations = r ? r->lastCalibrations(serial) : std::nullopt;
    // This is the same server fallback as the reads; with no reader, the due status comes from an
    // empty calibration list.
    if (!calibrations && r == m_server.get() && r) {
        serverLost();
        updateStatus();
        return dueOf(serial, nowUtc);
    }
    return dueStatus(calibrations.value_or(std::vector<LastCalibration>{}), m_settings, nowUtc);
}

QString HistoryStore::statusText(bool english) const
{
    QStringList parts;
    // Each part appears only when it applies, so the result is empty when everything is stored and
    // delivered.
    if (!localOpen() && !m_localProblem.none())
        parts << (english ? m_localProblem.english : m_localProblem.russian);
    if (serverConfigured() && !serverOpen() && !m_serverProblem.none())
        parts << (english ? m_serverProblem.english : m_serverProblem.russian);
    if (!m_unsaved.empty())
        parts << (english ? QStringLiteral("History: %1 event(s) are held in memory until the database can be used.")
                                .arg(m_unsaved.size())
                          : QStringLiteral("История: событий в памяти до восстановления базы: %1.").arg(m_unsaved.size()));
    if (m_outboxCount > 0)
        parts << (english ? QStringLiteral("History: %1 event(s) wait for the server %2.")
                                .arg(m_outboxCount)
                                .arg(m_settings.server.label())
                          : QStringLiteral("История: событий ждут отправки на сервер %2: %1.")
                                .arg(m_outboxCount)
                                .arg(m_settings.server.label()));
    return parts.join(QLatin1Char(' '));
}

void HistoryStore::updateStatus()
{
    // The timer keeps running while events are in memory or in the outbox, the local database is
    // closed, or a configured server is closed.
    const bool waiting = !m_unsaved.empty() || m_outboxCount > 0 || !localOpen() ||
                         (serverConfigured() && !serverOpen());
    if (waiting && !m_retry->isActive())
        m_retry->start();
    else if (!waiting && m_retry->isActive())
        m_retry->stop();
    // The text is always compared in English, so statusChanged fires only when the state itself
    // changes.
    const QString now = statusText(true);
    if (now != m_lastStatus) {
        m_lastStatus = now;
        emit statusChanged();
    }
}

std::vector<Cylinder> HistoryStore::cylinders()
{
    // Cylinders live only in the local database; while it is closed the list is empty, saving
    // gives nullopt and removing gives false.
    if (!localOpen())
        return {};
    return m_local->cylinders().value_or(std::vector<Cylinder>{});
}

std::optional<qint64> HistoryStore::saveCylinder(const Cylinder& cylinder)
{
    if (!localOpen())
        return std::nullopt;
    return m_local->saveCylinder(cylinder);
}

bool HistoryStore::removeCylinder(qint64 id) { return localOpen() && m_local->removeCylinder(id); }

} // namespace zt::history
