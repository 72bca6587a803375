#include "platform/Restart.h"

#include <QProcess>

namespace zt {

ShellCommand delayedStartCommand(const QString& executable, const QStringList& args, int delaySeconds)
{
    ShellCommand c;
    c.program = QStringLiteral("/bin/sh");
    c.arguments << QStringLiteral("-c")
                << QStringLiteral("sleep %1; exec \"$0\" \"$@\"").arg(qMax(0, delaySeconds)) << executable << args;
    return c;
}

bool startDelayed(const QString& executable, const QStringList& args, int delaySeconds)
{
    const ShellCommand c = delayedStartCommand(executable, args, delaySeconds);
    return QProcess::startDetached(c.program, c.arguments);
}

// The shell waits before it starts the new instance.
int restartWaitMs() { return 0; }

} // namespace zt
