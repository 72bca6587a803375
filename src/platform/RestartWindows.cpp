#include "platform/Restart.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace zt {
namespace {

// Carries the wait to the new instance. A batch file would have to splice
// the program's path and arguments into cmd.exe's text, whose quoting rules
// no escaping gets right for every path; the program's own arguments travel
// untouched this way.
const char* const kWaitVariable = "ZANDREL_RESTART_WAIT_MS";

} // namespace

bool startDelayed(const QString& executable, const QStringList& args, int delaySeconds)
{
    QProcess p;
    p.setProgram(executable);
    p.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The new instance comes up as soon as this one has ended, and waits a
    // few times the usual delay for it before it gives up.
    env.insert(QString::fromLatin1(kWaitVariable), QString::number(qMax(2, delaySeconds) * 5000));
    p.setProcessEnvironment(env);
    return p.startDetached();
}

int restartWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kWaitVariable, &ok);
    // Not handed on to an instance this one starts.
    qunsetenv(kWaitVariable);
    return ok && ms > 0 ? qMin(ms, 60000) : 0;
}

} // namespace zt
