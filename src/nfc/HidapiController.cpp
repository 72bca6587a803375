#include "nfc/HidapiController.h"

#include "platform/DeviceAccess.h"
#include "platform/Hotplug.h"

#include <QMetaObject>
#include <QString>
#include <QtGlobal>

#include <hidapi/hidapi.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zt {

namespace hidraw {

QByteArray stripReportId(const QByteArray& report) { return report.size() > 1 ? report.mid(1) : QByteArray(); }

int outputReportLengthFromDescriptor(const QByteArray& descriptor)
{
    // Only the global items that size a report matter, and Push/Pop, which
    // save and restore them.
    struct Globals {
        std::uint32_t reportSize = 0;
        std::uint32_t reportCount = 0;
        std::uint32_t reportId = 0;
    };
    constexpr int kTypeMain = 0;
    constexpr int kTypeGlobal = 1;
    constexpr int kMainOutput = 9;
    constexpr int kGlobalReportSize = 7;
    constexpr int kGlobalReportId = 8;
    constexpr int kGlobalReportCount = 9;
    constexpr int kGlobalPush = 10;
    constexpr int kGlobalPop = 11;
    constexpr unsigned char kLongItem = 0xFE;
    constexpr int kDataSizes[] = {0, 1, 2, 4};

    Globals globals;
    std::vector<Globals> saved;
    std::map<std::uint32_t, std::uint64_t> outputBits; // by report ID
    const auto byte = [&](int i) { return static_cast<unsigned char>(descriptor[i]); };
    const int n = int(descriptor.size());
    int i = 0;
    while (i < n) {
        const unsigned char prefix = byte(i);
        if (prefix == kLongItem) {
            if (i + 2 >= n)
                return 0;
            i += 3 + byte(i + 1);
            if (i > n)
                return 0;
            continue;
        }
        const int size = kDataSizes[prefix & 0x03];
        if (i + 1 + size > n)
            return 0;
        std::uint32_t value = 0;
        for (int k = 0; k < size; ++k)
            value |= std::uint32_t(byte(i + 1 + k)) << (8 * k);
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        if (type == kTypeGlobal) {
            switch (tag) {
            case kGlobalReportSize:
                globals.reportSize = value;
                break;
            case kGlobalReportId:
                globals.reportId = value;
                break;
            case kGlobalReportCount:
                globals.reportCount = value;
                break;
            case kGlobalPush:
                saved.push_back(globals);
                break;
            case kGlobalPop:
                if (saved.empty())
                    return 0;
                globals = saved.back();
                saved.pop_back();
                break;
            default:
                break;
            }
        } else if (type == kTypeMain && tag == kMainOutput) {
            outputBits[globals.reportId] += std::uint64_t(globals.reportSize) * globals.reportCount;
        }
        i += 1 + size;
    }
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : outputBits)
        longest = std::max(longest, bits);
    if (longest == 0)
        return 0;
    const std::uint64_t bytes = (longest + 7) / 8 + 1;
    return bytes > 0xFFFF ? 0 : int(bytes);
}

} // namespace hidraw

namespace {

class HidapiDevice final : public HidapiBackend::Device {
public:
    explicit HidapiDevice(hid_device* handle) : m_handle(handle) {}
    ~HidapiDevice() override { hid_close(m_handle); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    int write(const QByteArray& report) override
    {
        return hid_write(m_handle, reinterpret_cast<const unsigned char*>(report.constData()),
                         static_cast<size_t>(report.size()));
    }
    int read(unsigned char* buffer, int size, int timeoutMs) override
    {
        return hid_read_timeout(m_handle, buffer, static_cast<size_t>(size), timeoutMs);
    }

private:
    hid_device* m_handle;
};

class Hidapi final : public HidapiBackend {
public:
    Hidapi() { (void)hid_init(); }
    ~Hidapi() override { (void)hid_exit(); }
    Hidapi(const Hidapi&) = delete;
    Hidapi& operator=(const Hidapi&) = delete;

    QList<Entry> enumerate() override
    {
        QList<Entry> out;
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d; d = d->next) {
            if (d->path)
                out.append(Entry{QByteArray(d->path), d->vendor_id, d->product_id});
        }
        hid_free_enumeration(list);
        return out;
    }
    std::unique_ptr<Device> open(const QByteArray& path, int& systemError) override
    {
        systemError = 0;
        hid_device* h = hid_open_path(path.constData());
        if (!h) {
            // hidapi keeps only a text; the system's error code of a second
            // try tells the program why (no access, busy, gone) so it can
            // say what to do.
            const QString reason = QString::fromWCharArray(hid_error(nullptr));
            systemError = platform::probeDeviceOpen(path);
            qWarning("Zandrel: cannot open %s: %s", path.constData(), qPrintable(reason));
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(h);
    }
    QByteArray reportDescriptor(const QByteArray& path) override { return platform::readReportDescriptor(path); }
};

// Larger than any report of the reader; hidapi returns one report per read.
constexpr int kReadBufferSize = 1024;

} // namespace

std::unique_ptr<HidapiBackend> HidapiBackend::createHidapi() { return std::make_unique<Hidapi>(); }

// A checked-out device and its reader thread.
class HidapiController::OpenDevice {
public:
    OpenDevice(HidapiController* owner, HidHandle id, std::uint64_t session,
               std::unique_ptr<HidapiBackend::Device> device)
        : m_device(std::move(device)), m_session(session)
    {
        m_thread = std::thread([this, owner, id] { readLoop(owner, id); });
    }

    // Stops and joins the reader thread, then closes the handle: a close
    // never meets a read in progress.
    ~OpenDevice()
    {
        {
            std::lock_guard lock(m_io);
            m_stop = true;
        }
        m_writerDone.notify_all();
        m_thread.join();
        m_device.reset();
    }
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    [[nodiscard]] std::uint64_t session() const { return m_session; }

    bool write(const QByteArray& report)
    {
        // Announce the write first, so the reader thread lets it in before
        // starting its next slice.
        m_writersWaiting.fetch_add(1);
        int written = -1;
        {
            std::lock_guard lock(m_io);
            written = m_device->write(report);
            m_writersWaiting.fetch_sub(1);
        }
        m_writerDone.notify_all();
        return written == report.size();
    }

private:
    void readLoop(HidapiController* owner, HidHandle id)
    {
        std::array<unsigned char, kReadBufferSize> buffer{};
        const std::uint64_t session = m_session;
        for (;;) {
            int n = 0;
            {
                std::unique_lock lock(m_io);
                m_writerDone.wait(lock, [this] { return m_stop || m_writersWaiting.load() == 0; });
                if (m_stop)
                    return;
                n = m_device->read(buffer.data(), int(buffer.size()), kReadSliceMs);
            }
            if (n < 0) {
                // The device is gone or broken: the UI thread closes it.
                QMetaObject::invokeMethod(
                    owner, [owner, id, session] { owner->onReadError(id, session); }, Qt::QueuedConnection);
                return;
            }
            if (n > 0) {
                // A deep copy: the buffer is reused by the next read.
                QByteArray report(reinterpret_cast<const char*>(buffer.data()), n);
                QMetaObject::invokeMethod(
                    owner,
                    [owner, id, session, data = hidraw::stripReportId(report)] { owner->onReport(id, session, data); },
                    Qt::QueuedConnection);
            }
        }
    }

    std::unique_ptr<HidapiBackend::Device> m_device;
    const std::uint64_t m_session;
    std::mutex m_io; // every call on m_device
    std::condition_variable m_writerDone;
    std::atomic<int> m_writersWaiting{0};
    bool m_stop = false; // under m_io
    std::thread m_thread;
};

HidapiController::HidapiController(QObject* parent) : HidapiController(HidapiBackend::createHidapi(), true, parent) {}

HidapiController::HidapiController(std::unique_ptr<HidapiBackend> backend, bool watchHotplug, QObject* parent)
    : HidController(parent), m_backend(std::move(backend))
{
    if (watchHotplug) {
        m_hotplug = platform::createHidHotplug();
        connect(m_hotplug.get(), &platform::HidHotplug::added, this, &HidapiController::nodeAdded);
        connect(m_hotplug.get(), &platform::HidHotplug::removed, this, &HidapiController::nodeRemoved);
    }
}

HidapiController::~HidapiController()
{
    m_hotplug.reset();
    // Threads first: they post to this object.
    m_open.clear();
}

QList<HidDeviceInfo> HidapiController::enumerate()
{
    QList<HidDeviceInfo> out;
    QHash<HidHandle, Known> known;
    for (const auto& e : m_backend->enumerate()) {
        const HidHandle id = platform::deviceInstanceId(e.path);
        // A device listed once per usage is one device.
        if (id == 0 || known.contains(id) || m_readFailed.contains(id))
            continue;
        known.insert(id, Known{e.path, e.vendorId, e.productId});
        out.append(HidDeviceInfo{e.vendorId, e.productId, id});
    }
    // A checked-out device stays addressable until its removal is handled.
    for (const auto& [id, open] : m_open) {
        if (!known.contains(id) && m_known.contains(id))
            known.insert(id, m_known.value(id));
    }
    m_known = known;
    return out;
}

bool HidapiController::checkOut(HidHandle device)
{
    if (m_open.count(device))
        return true;
    const auto it = m_known.constFind(device);
    if (it == m_known.constEnd())
        return false;
    int systemError = 0;
    auto handle = m_backend->open(it->path, systemError);
    if (!handle) {
        reportOpenFailure(device, HidOpenFailure{HidDeviceInfo{it->vendorId, it->productId, device},
                                                 platform::classifyOpenError(systemError), systemError});
        return false;
    }
    const int length = hidraw::outputReportLengthFromDescriptor(m_backend->reportDescriptor(it->path));
    m_known[device].outputLength = length > 0 ? length : hidraw::kFallbackOutputReportLength;
    m_open.emplace(device, std::make_unique<OpenDevice>(this, device, m_nextSession++, std::move(handle)));
    return true;
}

void HidapiController::checkIn(HidHandle device)
{
    close(device);
    clearInputHandler(device);
}

bool HidapiController::isCheckedOut(HidHandle device) const { return m_open.count(device) != 0; }

int HidapiController::outputReportLength(HidHandle device) const
{
    // Only a device taken for use is written to; its length was read then.
    if (m_open.count(device) == 0)
        return 0;
    return m_known.value(device).outputLength;
}

void HidapiController::start()
{
    QMetaObject::invokeMethod(this, [this] { emit deviceChange(); }, Qt::QueuedConnection);
}

bool HidapiController::hasHotplug() const { return m_hotplug && m_hotplug->isActive(); }

void HidapiController::nodeAdded(const QByteArray&) { emit deviceChange(); }

void HidapiController::nodeRemoved(const QByteArray& node)
{
    const HidHandle id = platform::deviceInstanceId(node);
    m_readFailed.remove(id);
    const bool known = id != 0 && (m_known.contains(id) || m_open.count(id) != 0);
    if (known) {
        close(id);
        clearInputHandler(id);
        m_known.remove(id);
    }
    emit deviceRemoval(known ? id : 0);
    emit deviceChange();
}

bool HidapiController::doWrite(HidHandle device, const QByteArray& report)
{
    const auto it = m_open.find(device);
    if (it == m_open.end())
        return false;
    return it->second->write(report);
}

void HidapiController::onReport(HidHandle device, std::uint64_t session, const QByteArray& data)
{
    // Reports read before a check-in (or by an earlier check-out) are dropped.
    const auto it = m_open.find(device);
    if (it == m_open.end() || it->second->session() != session)
        return;
    deliverInput(device, data);
}

void HidapiController::onReadError(HidHandle device, std::uint64_t session)
{
    const auto it = m_open.find(device);
    if (it == m_open.end() || it->second->session() != session)
        return;
    // A reader that cannot be read is of no use open: close it and let the
    // program treat it as unplugged, instead of writing into a dead handle
    // until the next device change.
    close(device);
    m_readFailed.insert(device);
    reportReadError(device);
}

void HidapiController::close(HidHandle device)
{
    const auto it = m_open.find(device);
    if (it == m_open.end())
        return;
    // Out of the map before the thread is joined, so nothing finds a
    // half-closed device.
    std::unique_ptr<OpenDevice> open = std::move(it->second);
    m_open.erase(it);
    open.reset();
}

} // namespace zt
