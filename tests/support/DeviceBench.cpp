#include "support/DeviceBench.h"

#include "assembly/DeviceWindowAssembly.h"
#include "nfc/CR95HF.h"

#include <gtest/gtest.h>

namespace zt::test {

DeviceBench::DeviceBench(Options o)
{
    t.ctx.manufacturing = o.manufacturing;
    t.locale.setSystemLanguagePosition(o.systemLanguagePosition);
    link.rules = LanguageRules{o.language, o.manufacturing, o.systemLanguagePosition};
    reader = &t.hid.plugReader(false);
    reader->setTag(&tag, &detector);
    reader->latencyMs = 2;
    link.reader = reader->instanceId();
    t.hid.checkOut(link.reader);
    // Discovery leaves the field on.
    (void)reader->handle(cr95hf::fieldOn(64));
    reader->clearReceived();
    detector.setBootloaderMode(o.bootloader);
    window = createDeviceWindow(t.ctx, link);
    window->setWindowTitle(QStringLiteral("Device №: "));
    window->setTagValue(link.reader);
    if (o.open)
        open();
}

DeviceBench::~DeviceBench() { delete window.data(); }

void DeviceBench::open()
{
    window->show();
    window->FormShow();
    settle();
}

bool DeviceBench::settle(std::int64_t limitMs)
{
    auto idle = [this] {
        return window && !window->busy() && t.hid.pendingReplies() == 0 && !window->exchange().Timer4().isActive();
    };
    const std::int64_t until = t.clock.nowMs() + limitMs;
    // Step past the instants where a reply is in flight but nothing is armed.
    while (t.clock.nowMs() < until) {
        t.clock.advance(1);
        if (idle())
            return true;
    }
    return idle();
}

QList<sim::SimDetector::Request> DeviceBench::takeRequests()
{
    const auto& all = detector.requests();
    QList<sim::SimDetector::Request> out = all.mid(requestsSeen);
    requestsSeen = int(all.size());
    return out;
}

QStringList DeviceBench::log() const { return window->operationLog().lines(); }

QStringList DeviceBench::logTexts() const { return logTextsOf(*window); }

QStringList logTextsOf(const TMDIChild& w)
{
    QStringList out;
    for (const QString& l : w.operationLog().lines())
        out << l.section(QStringLiteral(" -- "), 1);
    return out;
}

QStringList redLinesOf(const TMDIChild& w)
{
    QStringList out;
    const QStringList lines = logTextsOf(w);
    const auto colours = w.operationLog().colours();
    for (int i = 0; i < lines.size(); ++i)
        if (colours[i] == LogColour::Red)
            out << lines[i];
    return out;
}

QList<sim::SimDetector::Request> requestsOf(DeviceBench& b, const std::function<void()>& action)
{
    b.takeRequests();
    action();
    EXPECT_TRUE(b.settle());
    return b.takeRequests();
}

QList<int> commandsOf(const QList<sim::SimDetector::Request>& requests)
{
    QList<int> out;
    for (const auto& r : requests)
        out << r.command;
    return out;
}

QStringList linesSince(const DeviceBench& b, int from) { return b.logTexts().mid(from); }

} // namespace zt::test
