#include "nfc/HidapiController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace zt {
namespace {

// ---------------------------------------------------------------------------
// Pure parts

TEST(HidrawReports, ReportIdIsStripped)
{
    QByteArray raw = QByteArray::fromHex("07800400");
    raw.resize(64, '\0');
    const QByteArray data = hidraw::stripReportId(raw);
    ASSERT_EQ(data.size(), 63);
    EXPECT_EQ(data.left(3), QByteArray::fromHex("800400"));

    EXPECT_EQ(hidraw::stripReportId(QByteArray::fromHex("07")), QByteArray());
    EXPECT_EQ(hidraw::stripReportId(QByteArray()), QByteArray());
}

// Report descriptors, item by item: prefix byte, then 0, 1, 2 or 4 data bytes.
const QByteArray kReaderDescriptor = QByteArray::fromHex(
    "0600FF"   // Usage Page (vendor 0xFF00)
    "0901"     // Usage
    "A101"     // Collection (Application)
    "8501"     //   Report ID 1
    "7508"     //   Report Size 8
    "953F"     //   Report Count 63
    "0902"     //   Usage
    "9102"     //   Output
    "8502"     //   Report ID 2
    "953F"     //   Report Count 63
    "0903"     //   Usage
    "9102"     //   Output
    "8507"     //   Report ID 7
    "953F"     //   Report Count 63
    "0904"     //   Usage
    "8102"     //   Input
    "C0");     // End Collection

TEST(HidrawReports, OutputReportLengthComesFromTheDescriptor)
{
    const struct {
        const char* name;
        QByteArray descriptor;
        int length;
    } cases[] = {
        {"the reader: reports 1 and 2 of 63 bytes", kReaderDescriptor, 64},
        {"no report IDs: 8 bytes plus the ID byte 0", QByteArray::fromHex("750895089102"), 9},
        {"the longest report counts", QByteArray::fromHex("85017508950491028502951F9102"), 32},
        {"several items add up in one report", QByteArray::fromHex("8501750895109102750195089102"), 18},
        {"bits round up to whole bytes", QByteArray::fromHex("7501950C9102"), 3},
        {"two-byte report count", QByteArray::fromHex("75089600019102"), 257},
        {"push and pop restore the sizes", QByteArray::fromHex("75089520A4750195019102B49102"), 34},
        {"a long item is skipped", QByteArray::fromHex("FE0201AABB750895109102"), 17},
        {"input only", QByteArray::fromHex("750895408102"), 0},
        {"empty", QByteArray(), 0},
        {"cut inside an item", QByteArray::fromHex("7508954091"), 0},
        {"cut inside a long item", QByteArray::fromHex("FE0501AA"), 0},
        {"pop without push", QByteArray::fromHex("B4750895089102"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hidraw::outputReportLengthFromDescriptor(c.descriptor), c.length);
    }
}

// ---------------------------------------------------------------------------
// The controller on a scripted backend: real reader threads, no hardware.

// What the scripted devices see and do, shared with the test.
struct Bench {
    struct Node {
        std::deque<QByteArray> incoming; // raw reports, report ID first
        bool failRead = false;
        int failOpen = 0; // errno of a refused open
        QByteArray descriptor;
        bool failWrite = false;
        QList<QByteArray> written;
        int opens = 0;
        int closes = 0;
        int readsStarted = 0;
        int readsAtLastReport = -1;
        int readsAfterError = 0;
        bool errorReturned = false;
        int callsInProgress = 0; // on this handle, any thread
        bool overlapped = false;
        bool closedDuringCall = false;
    };

    std::mutex m;
    std::condition_variable changed;
    QList<HidapiBackend::Entry> entries;
    std::map<QByteArray, Node> nodes;

    void push(const QByteArray& path, const QByteArray& raw)
    {
        {
            std::lock_guard lock(m);
            nodes[path].incoming.push_back(raw);
        }
        changed.notify_all();
    }
    void failReads(const QByteArray& path)
    {
        {
            std::lock_guard lock(m);
            nodes[path].failRead = true;
        }
        changed.notify_all();
    }
    // Until the reader thread has taken every pushed report and come back
    // for more: by then each report has been posted to the UI thread.
    [[nodiscard]] bool waitAllPosted(const QByteArray& path)
    {
        std::unique_lock lock(m);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            const Node& n = nodes[path];
            return n.incoming.empty() && n.readsStarted > n.readsAtLastReport;
        });
    }
    template <typename F>
    auto with(F f)
    {
        std::lock_guard lock(m);
        return f(nodes);
    }
};

class ScriptedDevice final : public HidapiBackend::Device {
public:
    ScriptedDevice(Bench& bench, QByteArray path) : m_bench(bench), m_path(std::move(path)) {}
    ~ScriptedDevice() override
    {
        std::lock_guard lock(m_bench.m);
        Bench::Node& n = m_bench.nodes[m_path];
        ++n.closes;
        if (n.callsInProgress > 0)
            n.closedDuringCall = true;
    }

    int write(const QByteArray& report) override
    {
        std::unique_lock lock(m_bench.m);
        Bench::Node& n = enter();
        // Let a read on another thread run into this one if it could.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        n.written.append(report);
        leave(n);
        return n.failWrite ? -1 : int(report.size());
    }

    int read(unsigned char* buffer, int size, int timeoutMs) override
    {
        std::unique_lock lock(m_bench.m);
        Bench::Node& n = enter();
        if (n.errorReturned)
            ++n.readsAfterError;
        ++n.readsStarted;
        m_bench.changed.notify_all();
        m_bench.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !n.incoming.empty() || n.failRead; });
        int result = 0;
        if (n.failRead) {
            n.errorReturned = true;
            result = -1;
        } else if (!n.incoming.empty()) {
            const QByteArray raw = n.incoming.front();
            n.incoming.pop_front();
            result = std::min(size, int(raw.size()));
            std::copy_n(raw.constData(), result, reinterpret_cast<char*>(buffer));
            n.readsAtLastReport = n.readsStarted;
        }
        leave(n);
        return result;
    }

private:
    Bench::Node& enter()
    {
        Bench::Node& n = m_bench.nodes[m_path];
        if (n.callsInProgress++ > 0)
            n.overlapped = true;
        return n;
    }
    void leave(Bench::Node& n)
    {
        --n.callsInProgress;
        m_bench.changed.notify_all();
    }

    Bench& m_bench;
    QByteArray m_path;
};

class ScriptedBackend final : public HidapiBackend {
public:
    explicit ScriptedBackend(Bench& bench) : m_bench(bench) {}
    QList<Entry> enumerate() override
    {
        std::lock_guard lock(m_bench.m);
        return m_bench.entries;
    }
    std::unique_ptr<Device> open(const QByteArray& path, int& systemError) override
    {
        std::lock_guard lock(m_bench.m);
        Bench::Node& n = m_bench.nodes[path];
        systemError = n.failOpen;
        if (n.failOpen)
            return nullptr;
        ++n.opens;
        return std::make_unique<ScriptedDevice>(m_bench, path);
    }
    QByteArray reportDescriptor(const QByteArray& path) override
    {
        std::lock_guard lock(m_bench.m);
        return m_bench.nodes[path].descriptor;
    }

private:
    Bench& m_bench;
};

const QByteArray kReaderPath("/dev/hidraw0");   // instance 1
const QByteArray kReader2Path("/dev/hidraw3");  // instance 4
const QByteArray kKeyboardPath("/dev/hidraw5"); // instance 6

QByteArray inputReport(const char* hexData)
{
    QByteArray r = QByteArray(1, '\x07') + QByteArray::fromHex(hexData);
    r.resize(64, '\0');
    return r;
}

// Runs the UI thread's event queue until `done` holds. The deadline only
// ends a test that would otherwise hang; no result depends on it.
template <typename F>
bool pumpUntil(F done)
{
    QDeadlineTimer guard(10000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
    return true;
}

class HidapiControllerTest : public ::testing::Test {
protected:
    HidapiControllerTest()
    {
        bench.entries = {
            {kReaderPath, 0x0483, 0xD0D0},
            {kReaderPath, 0x0483, 0xD0D0}, // a second top-level usage of the same node
            {kKeyboardPath, 0x046D, 0xC31C},
            {kReader2Path, 0x0483, 0xD0D0},
        };
        hid = std::make_unique<HidapiController>(std::make_unique<ScriptedBackend>(bench), false);
        (void)hid->enumerate();
    }
    ~HidapiControllerTest() override
    {
        hid.reset();
        // Nothing of a destroyed controller may still be queued.
        QCoreApplication::processEvents();
    }

    // Records the order of the notifications.
    void recordEvents()
    {
        QStringList* log = &m_events;
        QObject::connect(hid.get(), &HidController::deviceChange, hid.get(), [log] { log->append("change"); });
        QObject::connect(hid.get(), &HidController::deviceRemoval, hid.get(),
                         [log](HidHandle h) { log->append(QStringLiteral("removal %1").arg(h)); });
    }

    Bench bench;
    std::unique_ptr<HidapiController> hid;
    QStringList m_events;
};

TEST_F(HidapiControllerTest, EnumeratesEachNodeOnceWithItsInstanceId)
{
    const QList<HidDeviceInfo> list = hid->enumerate();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].vendorId, 0x0483);
    EXPECT_EQ(list[0].productId, 0xD0D0);
    EXPECT_EQ(list[0].instanceId, 1u);
    EXPECT_EQ(list[1].vendorId, 0x046D);
    EXPECT_EQ(list[1].instanceId, 6u);
    EXPECT_EQ(list[2].instanceId, 4u);
}

TEST_F(HidapiControllerTest, OutputReportLengthIsReadFromTheDescriptorAtCheckOut)
{
    bench.with([](auto& nodes) {
        // A reader whose descriptor declares 32-byte output reports; the
        // other one's descriptor cannot be read.
        nodes[kReaderPath].descriptor = QByteArray::fromHex("85017508951F9102");
    });
    EXPECT_EQ(hid->outputReportLength(1), 0) << "not ours yet";
    ASSERT_TRUE(hid->checkOut(1));
    ASSERT_TRUE(hid->checkOut(4));
    EXPECT_EQ(hid->outputReportLength(1), 32);
    EXPECT_EQ(hid->outputReportLength(4), 64) << "the reader's length when the descriptor cannot be read";
    EXPECT_EQ(hid->outputReportLength(6), 0);
    EXPECT_EQ(hid->outputReportLength(99), 0);
    hid->checkIn(1);
    EXPECT_EQ(hid->outputReportLength(1), 0);
}

TEST_F(HidapiControllerTest, CheckOutOpensOnceAndCheckInCloses)
{
    ASSERT_TRUE(hid->checkOut(1));
    EXPECT_TRUE(hid->isCheckedOut(1));
    EXPECT_TRUE(hid->checkOut(1)); // already ours
    EXPECT_FALSE(hid->isCheckedOut(4));
    hid->checkIn(1);
    EXPECT_FALSE(hid->isCheckedOut(1));
    hid->checkIn(1); // twice is harmless
    bench.with([](auto& nodes) {
        EXPECT_EQ(nodes[kReaderPath].opens, 1);
        EXPECT_EQ(nodes[kReaderPath].closes, 1);
        EXPECT_FALSE(nodes[kReaderPath].closedDuringCall);
    });
}

TEST_F(HidapiControllerTest, DeviceThatCannotBeOpenedReportsCreateErrorAndWhy)
{
    const struct {
        int systemError;
        HidOpenError error;
    } cases[] = {
        {EACCES, HidOpenError::PermissionDenied},
        {EPERM, HidOpenError::PermissionDenied},
        {EBUSY, HidOpenError::Busy},
        {ENODEV, HidOpenError::Gone},
        {ENOENT, HidOpenError::Gone},
        {EIO, HidOpenError::Other},
    };
    QSignalSpy createErrors(hid.get(), &HidController::deviceCreateError);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemError);
        bench.with([&](auto& nodes) { nodes[kReader2Path].failOpen = c.systemError; });
        const int before = int(createErrors.count());
        EXPECT_FALSE(hid->checkOut(4));
        ASSERT_EQ(createErrors.count(), before + 1);
        EXPECT_EQ(createErrors.last()[0].value<HidHandle>(), 4u);
        EXPECT_FALSE(hid->isCheckedOut(4));
        const HidOpenFailure f = hid->openFailure(4);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(f.systemError, c.systemError);
        EXPECT_EQ(f.device.vendorId, 0x0483);
        EXPECT_EQ(f.device.productId, 0xD0D0);
        EXPECT_EQ(f.device.instanceId, 4u);
    }

    // A device never enumerated is not a device that failed to open.
    const int before = int(createErrors.count());
    EXPECT_FALSE(hid->checkOut(42));
    EXPECT_EQ(createErrors.count(), before);
}

TEST_F(HidapiControllerTest, ReportsReachTheHandlerOnTheUiThreadWithoutReportId)
{
    ASSERT_TRUE(hid->checkOut(1));
    QList<QByteArray> got;
    bool onUiThread = true;
    hid->setInputHandler(1, [&](const QByteArray& data) {
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        got.append(data);
    });
    bench.push(kReaderPath, inputReport("8004005AA500"));
    bench.push(kReaderPath, inputReport("55"));
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_TRUE(onUiThread);
    ASSERT_EQ(got[0].size(), 63);
    EXPECT_EQ(got[0].left(6), QByteArray::fromHex("8004005AA500"));
    EXPECT_EQ(got[1].left(1), QByteArray::fromHex("55"));
}

TEST_F(HidapiControllerTest, EachDeviceReportsToItsOwnHandler)
{
    ASSERT_TRUE(hid->checkOut(1));
    ASSERT_TRUE(hid->checkOut(4));
    QList<QByteArray> one, four;
    hid->setInputHandler(1, [&](const QByteArray& d) { one.append(d.left(1)); });
    hid->setInputHandler(4, [&](const QByteArray& d) { four.append(d.left(1)); });
    bench.push(kReader2Path, inputReport("87"));
    bench.push(kReaderPath, inputReport("80"));
    ASSERT_TRUE(pumpUntil([&] { return one.size() == 1 && four.size() == 1; }));
    EXPECT_EQ(one[0], QByteArray::fromHex("80"));
    EXPECT_EQ(four[0], QByteArray::fromHex("87"));
}

TEST_F(HidapiControllerTest, WriteSendsTheWholeReportIdFirst)
{
    ASSERT_TRUE(hid->checkOut(1));
    QByteArray frame = QByteArray::fromHex("010202010D");
    frame.resize(64, '\0');
    EXPECT_TRUE(hid->writeReport(1, frame));
    bench.with([&](auto& nodes) {
        ASSERT_EQ(nodes[kReaderPath].written.size(), 1);
        EXPECT_EQ(nodes[kReaderPath].written[0], frame);
    });
}

TEST_F(HidapiControllerTest, WriteToAnAbsentOrFailingDeviceFailsSilently)
{
    QSignalSpy dataErrors(hid.get(), &HidController::deviceDataError);
    QSignalSpy removals(hid.get(), &HidController::deviceRemoval);
    const QByteArray frame = QByteArray::fromHex("0155");

    EXPECT_FALSE(hid->writeReport(1, frame)); // not checked out
    EXPECT_FALSE(hid->writeReport(42, frame)); // unknown

    ASSERT_TRUE(hid->checkOut(1));
    bench.with([](auto& nodes) { nodes[kReaderPath].failWrite = true; });
    EXPECT_FALSE(hid->writeReport(1, frame));
    EXPECT_TRUE(hid->isCheckedOut(1));
    EXPECT_EQ(dataErrors.count(), 0);
    EXPECT_EQ(removals.count(), 0);
}

TEST_F(HidapiControllerTest, WritesNeverRunIntoAReadOnTheSameHandle)
{
    ASSERT_TRUE(hid->checkOut(1));
    int replies = 0;
    hid->setInputHandler(1, [&](const QByteArray&) { ++replies; });
    const QByteArray frame = QByteArray::fromHex("0155");
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(hid->writeReport(1, frame));
        bench.push(kReaderPath, inputReport("55"));
    }
    ASSERT_TRUE(pumpUntil([&] { return replies == 200; }));
    bench.with([](auto& nodes) {
        EXPECT_EQ(nodes[kReaderPath].written.size(), 200);
        EXPECT_FALSE(nodes[kReaderPath].overlapped);
    });
}

TEST_F(HidapiControllerTest, ReadErrorClosesTheDeviceAndIsReportedLikeARemoval)
{
    recordEvents();
    ASSERT_TRUE(hid->checkOut(1));
    hid->setInputHandler(1, [](const QByteArray&) {});
    QSignalSpy dataErrors(hid.get(), &HidController::deviceDataError);
    bench.failReads(kReaderPath);
    ASSERT_TRUE(pumpUntil([&] { return dataErrors.count() == 1; }));
    EXPECT_EQ(dataErrors[0][0].value<HidHandle>(), 1u);
    EXPECT_EQ(m_events, (QStringList{"removal 1", "change"}));
    // Closed by the layer: the thread is joined and nothing is left to write into.
    EXPECT_FALSE(hid->isCheckedOut(1));
    EXPECT_FALSE(hid->hasInputHandler(1));
    EXPECT_FALSE(hid->writeReport(1, QByteArray::fromHex("0155")));
    bench.with([](auto& nodes) {
        EXPECT_EQ(nodes[kReaderPath].readsAfterError, 0);
        EXPECT_EQ(nodes[kReaderPath].closes, 1);
        EXPECT_FALSE(nodes[kReaderPath].closedDuringCall);
    });

    // The broken reader stays out of the list, so the device change does not
    // take it again, until udev reports it unplugged and plugged back.
    QList<HidHandle> ids;
    for (const auto& d : hid->enumerate())
        ids.append(d.instanceId);
    EXPECT_EQ(ids, (QList<HidHandle>{6, 4}));
    EXPECT_FALSE(hid->checkOut(1));
    hid->nodeRemoved(kReaderPath);
    bench.with([](auto& nodes) { nodes[kReaderPath].failRead = false; });
    hid->nodeAdded(kReaderPath);
    ids.clear();
    for (const auto& d : hid->enumerate())
        ids.append(d.instanceId);
    EXPECT_EQ(ids, (QList<HidHandle>{1, 6, 4}));
    EXPECT_TRUE(hid->checkOut(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(dataErrors.count(), 1);
}

TEST_F(HidapiControllerTest, ReportReadBeforeCheckInNeverReachesALaterCheckOut)
{
    ASSERT_TRUE(hid->checkOut(1));
    int calls = 0;
    hid->setInputHandler(1, [&](const QByteArray&) { ++calls; });
    bench.push(kReaderPath, inputReport("80"));
    ASSERT_TRUE(bench.waitAllPosted(kReaderPath)); // queued, not yet delivered
    hid->checkIn(1);
    EXPECT_FALSE(hid->hasInputHandler(1));

    // Taken again at once, with a new handler: the old report is stale.
    ASSERT_TRUE(hid->checkOut(1));
    hid->setInputHandler(1, [&](const QByteArray&) { ++calls; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    bench.push(kReaderPath, inputReport("55"));
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
}

TEST_F(HidapiControllerTest, HandlerMayCheckInItsOwnDevice)
{
    ASSERT_TRUE(hid->checkOut(1));
    int calls = 0;
    hid->setInputHandler(1, [&](const QByteArray&) {
        ++calls;
        hid->checkIn(1);
    });
    bench.push(kReaderPath, inputReport("80"));
    bench.push(kReaderPath, inputReport("80"));
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(hid->isCheckedOut(1));
}

TEST_F(HidapiControllerTest, RemovalOfAnOpenReaderClosesItThenNotifies)
{
    recordEvents();
    ASSERT_TRUE(hid->checkOut(1));
    hid->setInputHandler(1, [](const QByteArray&) {});
    hid->nodeRemoved(kReaderPath);
    EXPECT_EQ(m_events, (QStringList{"removal 1", "change"}));
    EXPECT_FALSE(hid->isCheckedOut(1));
    EXPECT_FALSE(hid->hasInputHandler(1));
    EXPECT_EQ(hid->outputReportLength(1), 0);
    EXPECT_FALSE(hid->writeReport(1, QByteArray::fromHex("0155")));
    bench.with([](auto& nodes) {
        EXPECT_EQ(nodes[kReaderPath].closes, 1);
        EXPECT_FALSE(nodes[kReaderPath].closedDuringCall);
    });
}

TEST_F(HidapiControllerTest, RemovalNamesTheDeviceOnlyIfKnown)
{
    recordEvents();
    hid->nodeRemoved(kKeyboardPath);        // enumerated, never opened
    hid->nodeRemoved("/dev/hidraw9");        // never seen
    hid->nodeRemoved("/dev/input/event3");   // not a hidraw node
    EXPECT_EQ(m_events, (QStringList{"removal 6", "change", "removal 0", "change", "removal 0", "change"}));
}

TEST_F(HidapiControllerTest, ArrivalNotifiesADeviceChangeOnly)
{
    recordEvents();
    hid->nodeAdded("/dev/hidraw7");
    EXPECT_EQ(m_events, QStringList{"change"});
}

TEST_F(HidapiControllerTest, StartNotifiesOnceTheEventLoopRuns)
{
    QSignalSpy changes(hid.get(), &HidController::deviceChange);
    hid->start();
    EXPECT_EQ(changes.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(HidapiControllerTest, DestroyingWithOpenDevicesStopsTheirThreadsFirst)
{
    ASSERT_TRUE(hid->checkOut(1));
    ASSERT_TRUE(hid->checkOut(4));
    int calls = 0;
    hid->setInputHandler(1, [&](const QByteArray&) { ++calls; });
    bench.push(kReaderPath, inputReport("80"));
    ASSERT_TRUE(bench.waitAllPosted(kReaderPath));
    hid.reset();
    QCoreApplication::processEvents(); // the queued report died with the controller
    EXPECT_EQ(calls, 0);
    bench.with([](auto& nodes) {
        EXPECT_EQ(nodes[kReaderPath].closes, 1);
        EXPECT_EQ(nodes[kReader2Path].closes, 1);
        EXPECT_FALSE(nodes[kReaderPath].closedDuringCall);
        EXPECT_FALSE(nodes[kReader2Path].closedDuringCall);
    });
}

TEST_F(HidapiControllerTest, EnumerationKeepsACheckedOutDeviceUntilItsRemoval)
{
    ASSERT_TRUE(hid->checkOut(1));
    {
        std::lock_guard lock(bench.m);
        bench.entries = {{kReader2Path, 0x0483, 0xD0D0}};
    }
    const QList<HidDeviceInfo> list = hid->enumerate();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].instanceId, 4u);
    // Still ours and still writable until udev reports the removal.
    EXPECT_EQ(hid->outputReportLength(1), 64);
    EXPECT_EQ(hid->outputReportLength(4), 0) << "listed, not taken";
    EXPECT_TRUE(hid->writeReport(1, QByteArray::fromHex("0155")));
    EXPECT_EQ(hid->outputReportLength(6), 0); // gone and never opened
}

// ---------------------------------------------------------------------------
// The real hidapi and udev on this machine: whatever is plugged in (usually
// nothing on a build machine) must enumerate without harm.

TEST(HidapiControllerOnThisMachine, EnumeratesWithoutHarm)
{
    HidapiController hid;
    const QList<HidDeviceInfo> list = hid.enumerate();
    QSet<HidHandle> ids;
    for (const auto& d : list) {
        EXPECT_NE(d.instanceId, 0u);
        ids.insert(d.instanceId);
    }
    EXPECT_EQ(ids.size(), list.size());
    EXPECT_FALSE(hid.checkOut(0xFFFFFF));
    EXPECT_FALSE(hid.writeReport(0xFFFFFF, QByteArray::fromHex("0155")));
    QSignalSpy changes(&hid, &HidController::deviceChange);
    hid.start();
    QCoreApplication::processEvents();
    EXPECT_GE(changes.count(), 1);
}

} // namespace
} // namespace zt
