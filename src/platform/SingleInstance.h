#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

namespace zt {

class Prompts;

// Name of the program-wide single-instance lock.
inline constexpr const char* kInstanceName = "QRV514";

// Keeps a second instance of the program from running. A lock file
// "<name>.lock" in `dir` (the user's runtime folder by default) holds the
// owner's process id, so the lock of a crashed instance is recognised as
// stale and taken over. The owner also listens on a local server of the
// same user, through which a later instance asks it to come to the front.
class SingleInstanceGuard final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const QString& name = QString::fromLatin1(kInstanceName), const QString& dir = {});
    ~SingleInstanceGuard() override;
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when this guard now owns the lock (or already did). `waitMs`
    // gives an ending instance that long to let go (a restart).
    [[nodiscard]] bool tryAcquire(int waitMs = 0);
    [[nodiscard]] bool isOwner() const { return m_owner; }
    [[nodiscard]] QString lockPath() const { return m_path; }
    [[nodiscard]] QString serverName() const { return m_serverName; }
    // Whether the owner listens for other instances.
    [[nodiscard]] bool isListening() const;

    // From an instance that is not the owner: asks the owner to bring its
    // window to the front. False when no owner answered within `timeoutMs`.
    bool requestActivation(int timeoutMs = 2000);

signals:
    // Another instance of this user was started and refused.
    void activationRequested();

private:
    void listen();

    QString m_path;
    QString m_serverName;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    bool m_owner = false;
};

// Acquires the guard; when another instance runs, tells the user so, then
// asks that instance to come to the front, and returns false (the caller
// then ends without creating a window). `waitMs` as for tryAcquire.
[[nodiscard]] bool claimSingleInstance(SingleInstanceGuard& guard, Prompts& prompts, int waitMs = 0);

} // namespace zt
