/*
 * Keeps simulated HID devices, readers and foreign devices, in a vector keyed by increasing
 * instance ids, and implements the HidController calls over them: enumeration, check-out with
 * injectable open failures, check-in and writes. A write goes to the device's SimReader, whose
 * delivery hook may lose, fail, truncate, delay or duplicate the reply. Each surviving copy
 * becomes a single-shot Clock timer that delivers through deliverInput only if the device is still
 * plugged and checked out. Pending timers live in a std::list so their addresses stay stable, and
 * are freed by sweep at the next schedule call rather than inside their own callback.
 */
#include "sim/SimController.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>

namespace zt::sim {
namespace {
constexpr std::uint16_t kReaderVendor = 0x0483;
constexpr std::uint16_t kReaderProduct = 0xD0D0;
} // namespace

SimController::SimController(Clock& clock, QObject* parent) : HidController(parent), m_clock(clock) {}

SimController::~SimController() = default;

SimReader& SimController::plugReader(bool notify)
{
    Device d;
    // Instance ids come from a counter starting at 1 and are never reused, so a reader unplugged
    // and plugged again gets a new handle.
    d.info = HidDeviceInfo{kReaderVendor, kReaderProduct, m_nextInstance++};
    d.reader = std::make_unique<SimReader>(d.info.instanceId);
    // The current recording setting is applied here, which is how recordReceived also covers
    // readers plugged in later.
    d.reader->recordReceived(m_recordReceived);
    m_devices.push_back(std::move(d));
    // The reference stays valid when a later plug reallocates the vector, because the reader lives
    // behind its unique_ptr; it dies only on unplug.
    SimReader& r = *m_devices.back().reader;
    if (notify)
        emit deviceChange();
    return r;
}

void SimController::recordReceived(bool on)
{
    m_recordReceived = on;
    for (Device& d : m_devices)
        if (d.reader)
            d.reader->recordReceived(on);
}

void SimController::plugForeignDevice(std::uint16_t vendorId, std::uint16_t productId, bool notify)
{
    Device d;
    d.info = HidDeviceInfo{vendorId, productId, m_nextInstance++};
    m_devices.push_back(std::move(d));
    if (notify)
        emit deviceChange();
}

void SimController::unplug(HidHandle device)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [device](const Device& d) { return d.info.instanceId == device; });
    if (it == m_devices.end())
        return;
    // Erasing destroys the reader; the input handler is cleared before removal and change are
    // announced.
    m_devices.erase(it);
    clearInputHandler(device);
    emit deviceRemoval(device);
    emit deviceChange();
}

SimReader* SimController::reader(HidHandle device) const
{
    const Device* d = find(device);
    return d ? d->reader.get() : nullptr;
}

std::vector<SimReader*> SimController::readers() const
{
    std::vector<SimReader*> out;
    for (const auto& d : m_devices)
        if (d.reader)
            out.push_back(d.reader.get());
    return out;
}

void SimController::setOpenFails(HidHandle device, bool fails, HidOpenError error)
{
    if (Device* d = find(device)) {
        d->openFails = fails;
        d->openError = error;
    }
}

void SimController::failRead(HidHandle device)
{
    Device* d = find(device);
    // Only a checked-out device can fail a read; readFailed then hides it from enumerate and makes
    // checkOut refuse it, and only a new plug, with a new id, brings a reader back.
    if (!d || !d->checkedOut)
        return;
    d->checkedOut = false;
    d->readFailed = true;
    reportReadError(device);
}

QList<HidDeviceInfo> SimController::enumerate()
{
    QList<HidDeviceInfo> out;
    for (const auto& d : m_devices)
        if (!d.readFailed)
            out.append(d.info);
    return out;
}

bool SimController::checkOut(HidHandle device)
{
    Device* d = find(device);
    if (!d || d->readFailed)
        return false;
    // The HidOpenFailure carries the errno a real open would report: PermissionDenied gives
    // EACCES, Busy EBUSY, Gone ENODEV, Other EIO.
    if (d->openFails) {
        // The errno a real open would fail with.
        int systemError = 0;
        switch (d->openError) {
        case HidOpenError::PermissionDenied:
            systemError = EACCES;
            break;
        case HidOpenError::Busy:
            systemError = EBUSY;
            break;
        case HidOpenError::Gone:
            systemError = ENODEV;
            break;
        case HidOpenError::Other:
            systemError = EIO;
            break;
        }
        reportOpenFailure(device, HidOpenFailure{d->info, d->openError, systemError});
        return false;
    }
    d->checkedOut = true;
    return true;
}

void SimController::checkIn(HidHandle device)
{
    if (Device* d = find(device))
        d->checkedOut = false;
    clearInputHandler(device);
}

bool SimController::isCheckedOut(HidHandle device) const
{
    const Device* d = find(device);
    return d && d->checkedOut;
}

int SimController::outputReportLength(HidHandle device) const
{
    const Device* d = find(device);
    // Foreign devices, which have no reader, report a length of 0.
    return d && d->reader ? SimReader::outputReportLength() : 0;
}

void SimController::start()
{
    // The first device change is sent from a zero-delay timer, so it arrives after start returns
    // rather than inside it.
    schedule(0, [this] { emit deviceChange(); });
}

int SimController::pendingReplies() const
{
    // Entries already run but not yet swept are not counted.
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !p.done; }));
}

bool SimController::doWrite(HidHandle device, const QByteArray& report)
{
    Device* d = find(device);
    // Unknown, foreign or not checked-out devices refuse the write; a lost frame or lost reply
    // below still reports success.
    if (!d || !d->reader || !d->checkedOut)
        return false;
    const int latency = d->reader->latencyFor(report);
    const SimReader::Delivery fate = d->reader->delivery ? d->reader->delivery(report) : SimReader::Delivery{};
    if (fate.frameLost)
        return true;
    // With failWith set, the reader's handle is not called at all and the reply is a failure with
    // that code.
    auto answer = fate.failWith >= 0 ? SimReader::failure(std::uint8_t(fate.failWith)) : d->reader->handle(report);
    if (!answer || fate.replyLost)
        return true;
    QByteArray data = *answer;
    if (fate.truncateTo >= 0)
        data.truncate(fate.truncateTo);
    // For example, latency 20, extraDelayMs 5, copyGapMs 10 and three copies deliver at 25, 35 and
    // 45 ms.
    for (int i = 0; i < fate.copies; ++i) {
        schedule(latency + fate.extraDelayMs + i * fate.copyGapMs, [this, device, data] {
            // The reader may have been unplugged or given back meanwhile.
            if (isPlugged(device) && isCheckedOut(device))
                deliverInput(device, data);
        });
    }
    return true;
}

void SimController::schedule(int ms, std::function<void()> fn)
{
    // Sweeping first frees timers that fired earlier; this call may run from inside a firing
    // callback, whose entry is not yet done and so survives.
    sweep();
    m_pending.emplace_back();
    Pending& p = m_pending.back();
    p.timer = m_clock.createTimer();
    p.timer->setSingleShot(true);
    p.dueMs = m_clock.elapsedMs() + ms;
    // With exact latency a 20 ms reply first waits 19 ms; a 0 ms reply has nothing to aim early
    // and waits its plain interval.
    const bool aimEarly = m_exactLatency && ms >= 1;
    p.timer->setInterval(aimEarly ? ms - 1 : ms);
    // Marked done only after it ran, so a sweep started from inside the
    // callback (a handler that writes again) cannot free it while it runs.
    p.timer->onTimeout = [this, &p, aimEarly, fn = std::move(fn)] {
        const double leftMs = p.dueMs - m_clock.elapsedMs();
        // If 0.6 ms remain, the timer is restarted with 0 ms and fires again on the next
        // event-loop turn until the due time has passed.
        if (aimEarly && leftMs > 0) {
            // Whole milliseconds wait on the timer (all there is on the
            // virtual clock); the last fraction goes round the event loop.
            p.timer->start(int(leftMs));
            return;
        }
        fn();
        // A callback that stopped early above stays not done, so sweep keeps its timer for the
        // restart.
        p.done = true;
    };
    p.timer->start();
}

void SimController::sweep()
{
    // Fired timers are freed here, never inside their own callback.
    m_pending.remove_if([](const Pending& p) { return p.done; });
}

bool SimController::isPlugged(HidHandle device) const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [device](const Device& d) { return d.info.instanceId == device; });
}

SimController::Device* SimController::find(HidHandle device)
{
    for (auto& d : m_devices)
        if (d.info.instanceId == device)
            return &d;
    return nullptr;
}

const SimController::Device* SimController::find(HidHandle device) const
{
    for (const auto& d : m_devices)
        if (d.info.instanceId == device)
            return &d;
    return nullptr;
}

} // namespace zt::sim
