#pragma once

#include <QLockFile>
#include <QString>

namespace zt {

class Prompts;

// Name of the program-wide single-instance lock.
inline constexpr const char* kInstanceName = "QRV514";

// Keeps a second instance of the program from running. A lock file
// "<name>.lock" in `dir` holds the owner's process id, so the lock of a
// crashed instance is recognised as stale and taken over.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& name = QString::fromLatin1(kInstanceName), const QString& dir = {});
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when this guard now owns the lock (or already did).
    [[nodiscard]] bool tryAcquire();
    [[nodiscard]] bool isOwner() const { return m_owner; }
    [[nodiscard]] QString lockPath() const { return m_path; }

private:
    QString m_path;
    QLockFile m_lock;
    bool m_owner = false;
};

// Acquires the guard; when another instance runs, tells the user so and
// returns false (the caller then ends without creating a window).
[[nodiscard]] bool claimSingleInstance(SingleInstanceGuard& guard, Prompts& prompts);

} // namespace zt
