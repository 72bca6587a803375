#pragma once

#include <QString>
#include <QStringList>

namespace zt {

// The shell command that starts `executable` with `args` after
// `delaySeconds`: program and arguments for QProcess::startDetached. The
// executable and the arguments travel as positional parameters and are
// never spliced into the command text, so any path is safe.
struct ShellCommand {
    QString program;
    QStringList arguments;
};
[[nodiscard]] ShellCommand delayedStartCommand(const QString& executable, const QStringList& args, int delaySeconds = 2);

// Starts the command without waiting for it; false when it could not start.
bool startDelayed(const QString& executable, const QStringList& args, int delaySeconds = 2);

} // namespace zt
