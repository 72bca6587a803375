#pragma once

#include <QString>
#include <QStringList>

namespace zt {

// Starts `executable` with `args` so that it comes up once this instance
// has ended, about `delaySeconds` from now, without waiting for it; false
// when it could not start. The caller ends this instance right after.
bool startDelayed(const QString& executable, const QStringList& args, int delaySeconds = 2);

// How long a restarted instance may wait for the one that started it to
// end before it takes itself for a second instance, in milliseconds; 0 for
// an instance the user started. Read once, at start.
[[nodiscard]] int restartWaitMs();

#if defined(__linux__)
// The shell command that starts `executable` with `args` after
// `delaySeconds`: program and arguments for QProcess::startDetached. The
// executable and the arguments travel as positional parameters and are
// never spliced into the command text, so any path is safe.
struct ShellCommand {
    QString program;
    QStringList arguments;
};
[[nodiscard]] ShellCommand delayedStartCommand(const QString& executable, const QStringList& args, int delaySeconds = 2);
#endif

} // namespace zt
