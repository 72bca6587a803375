#include "platform/SingleInstance.h"

#include "platform/Prompts.h"
#include "platform/System.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zt {
namespace {

const QByteArray kActivate("activate\n");

// One instance per user session, like a session-local named mutex: a lock
// in the shared temporary folder would let one user's crashed instance keep
// everyone else out.
QString defaultLockDir()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& name, const QString& dir)
    : m_path(QDir(dir.isEmpty() ? defaultLockDir() : dir).filePath(name + QStringLiteral(".lock"))),
      m_serverName(platform::localServerName(name, dir.isEmpty() ? defaultLockDir() : dir)), m_lock(m_path)
{
    // Only a dead owner makes the lock stale, never its age: the program
    // may run for days.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close();
    if (m_owner)
        m_lock.unlock();
}

bool SingleInstanceGuard::tryAcquire(int waitMs)
{
    if (!m_owner) {
        m_owner = m_lock.tryLock(qMax(0, waitMs));
        if (m_owner)
            listen();
    }
    return m_owner;
}

bool SingleInstanceGuard::isListening() const { return m_server && m_server->isListening(); }

void SingleInstanceGuard::listen()
{
    // The lock says no other instance of this user runs, so a server name
    // still taken is the leftover of a crashed one.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // The guard still works without it; only the raising is lost.
        qWarning("Zandrel: cannot listen for other instances on %s: %s", qPrintable(m_serverName),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto read = [this, socket] {
                // One short line; anything else is not from this program.
                if (socket->bytesAvailable() > kActivate.size()) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kActivate)
                    emit activationRequested();
                socket->disconnectFromServer();
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            read();
        }
    });
}

bool SingleInstanceGuard::requestActivation(int timeoutMs)
{
    if (m_owner)
        return false;
    platform::allowOtherInstanceToComeForward();
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool claimSingleInstance(SingleInstanceGuard& guard, Prompts& prompts, int waitMs)
{
    if (guard.tryAcquire(waitMs))
        return true;
    prompts.message(QStringLiteral("The program is already running!"), QStringLiteral("Warning"),
                    Prompts::Icon::Information);
    // After the message, so the running window does not cover it.
    guard.requestActivation();
    return false;
}

} // namespace zt
