#include "app/Opts.h"

#include "nfc/FrameTrace.h"

namespace zt {
namespace {
const QString kManufacturing = QStringLiteral("/manufacturing");
const QString kSimulate = QStringLiteral("/simulate");
} // namespace

Options Opts(const QStringList& arguments, const QString& traceEnv)
{
    Options o;
    const QStringList args = arguments.mid(1);
    for (const QString& a : args) {
        if (a == kManufacturing)
            o.manufacturing = true;
        else if (a == kSimulate)
            o.simulate = true;
    }
    o.tracePath = FrameTrace::pathFromArguments(args, traceEnv);
    return o;
}

} // namespace zt
