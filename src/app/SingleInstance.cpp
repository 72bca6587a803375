#include "app/SingleInstance.h"

#include "platform/Prompts.h"

#include <QDir>
#include <QStandardPaths>

namespace zt {
namespace {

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
    : m_path(QDir(dir.isEmpty() ? defaultLockDir() : dir).filePath(name + QStringLiteral(".lock"))), m_lock(m_path)
{
    // Only a dead owner makes the lock stale, never its age: the program
    // may run for days.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_owner)
        m_lock.unlock();
}

bool SingleInstanceGuard::tryAcquire()
{
    if (!m_owner)
        m_owner = m_lock.tryLock(0);
    return m_owner;
}

bool claimSingleInstance(SingleInstanceGuard& guard, Prompts& prompts)
{
    if (guard.tryAcquire())
        return true;
    prompts.message(QStringLiteral("The program is already running!"), QStringLiteral("Warning"),
                    Prompts::Icon::Information);
    return false;
}

} // namespace zt
