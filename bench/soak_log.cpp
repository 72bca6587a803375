// Fault soak of the data-log read: a device window on a simulated reader and
// detector, on the virtual clock, reads the whole ring again and again with
// random reader faults (error replies 0x87 and 0x8E, lost frames and
// replies, short replies, a copy of a reply up to 1.5 s behind it, replies
// 50 ms to 12 s late) and the tag lifted and laid back. A read that stops is
// continued with "Receive Log From Device" in the same window, now and then
// under faults again, else without them; a fault-free continue must complete
// the read. The oracles trust nothing of the program:
//   table differs      the finished table is not the ring as the simulated
//                      flash holds it, walked as the detector's ring is walked
//   stray frames       a memory-read frame written into block 0 while the
//                      simulated detector runs its application
//   hangs              a read that neither advances nor ends for 130 s
//   retry failed       a fault-free continue that did not complete the read
//   left in bootloader the simulated detector still in its bootloader after
//                      "All Log Received."
// Exits 1 when any of these is not 0.
//
//   soak_log [--reads=N] [--seed=S] [--fault-rate=PERCENT]

#include "assembly/DeviceWindowAssembly.h"
#include "device/MainWindowLink.h"
#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "logs/LogDecoder.h"
#include "logs/LogPage.h"
#include "logs/LogRetrieval.h"
#include "logs/LogTableModel.h"
#include "nfc/CR95HF.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "platform/VirtualClock.h"
#include "protocol/LogBlocks.h"
#include "protocol/LogRecords.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"
#include "sim/SimTag.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace zt;

constexpr std::int64_t kStallLimitMs = 130000;

struct Options {
    long reads = 300;
    unsigned seed = 1;
    double faultRate = 0.03; // of frames
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&a](const char* key) { return a.substr(std::strlen(key)); };
        if (a.rfind("--reads=", 0) == 0)
            o.reads = std::stol(value("--reads="));
        else if (a.rfind("--seed=", 0) == 0)
            o.seed = unsigned(std::stoul(value("--seed=")));
        else if (a.rfind("--fault-rate=", 0) == 0)
            o.faultRate = std::stod(value("--fault-rate=")) / 100.0;
        else {
            std::fprintf(stderr, "usage: soak_log [--reads=N] [--seed=S] [--fault-rate=PERCENT]\n");
            std::exit(2);
        }
    }
    return o;
}

class QuietPrompts final : public Prompts {
public:
    void message(const QString&, const QString&, Icon) override {}
    bool question(const QString&, const QString&) override { return true; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// The main window as a device window sees it: one reader, always its own.
class Link final : public MainWindowLink {
public:
    HidHandle reader = 0;
    HidHandle selectedReader() const override { return reader; }
    QString tagUidText() const override { return QStringLiteral("E0022C5A00A1B2C3"); }
    LanguageRules languageRules() const override { return {LanguageSetting::English, true, 9}; }
    void deviceWindowShown() override {}
    int takeReader(HidHandle) override { return 0; }
    void resumeTagPolling(HidHandle) override {}
    void deviceWindowClosed(HidHandle) override {}
};

class Schedule {
public:
    explicit Schedule(Clock& clock) : m_clock(clock) {}
    void at(int ms, std::function<void()> fn)
    {
        m_timers.remove_if([](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
        auto t = m_clock.createTimer();
        t->setSingleShot(true);
        t->setInterval(ms);
        t->onTimeout = std::move(fn);
        t->start();
        m_timers.push_back(std::move(t));
    }
    void cancelAll() { m_timers.clear(); }

private:
    Clock& m_clock;
    std::list<std::unique_ptr<Timer>> m_timers;
};

// The ring's blocks in the order a read walks them, for a write address
// inside the ring that is not in its first or last block.
QList<int> walkOrder(std::uint32_t L, bool pastToNow)
{
    const int t = int(L / logblk::PageLog);
    QList<int> out;
    if (pastToNow) {
        for (int b = t + 1; b <= logblk::MaxBlockLog; ++b)
            out << b;
        for (int b = logblk::NumStartBlock; b <= t; ++b)
            out << b;
    } else {
        for (int b = t - 1; b >= logblk::NumStartBlock; --b)
            out << b;
        for (int b = logblk::MaxBlockLog; b >= t; --b)
            out << b;
    }
    return out;
}

class Soak {
public:
    explicit Soak(const Options& o) : m_o(o), m_rng(o.seed), m_schedule(m_clock)
    {
        m_ctx.clock = &m_clock;
        m_ctx.hid = &m_hid;
        m_ctx.prompts = &m_prompts;
        m_ctx.locale = &m_locale;
        m_ctx.appDir = m_dir.path();
        m_ctx.userDocumentsDir = m_dir.path();
        m_ctx.settingsPath = m_dir.path() + QStringLiteral("/ZandrelTool.ini");
        m_ctx.manufacturing = true;
        m_ctx.startNewInstanceDelayed = [](const QStringList&) {};
        m_ctx.quit = [] {};
        QSettings(m_ctx.settingsPath, QSettings::IniFormat).setValue(QStringLiteral("Language/Val"), 1);

        m_tag.setUid(sim::SimTag::stUid(0x00A1B2C3));
        m_detector.state.sw_min = 85;
        m_reader = &m_hid.plugReader(false);
        m_reader->setTag(&m_tag, &m_detector);
        m_reader->delivery = [this](const QByteArray& report) { return fate(report); };
        m_link.reader = m_reader->instanceId();
        m_hid.checkOut(m_link.reader);
        (void)m_reader->handle(cr95hf::fieldOn(64));
        openWindow();
    }

    ~Soak() { delete m_window.data(); }

    int run()
    {
        for (long i = 0; i < m_o.reads; ++i) {
            m_window->operationLog().clear();
            one(i);
        }
        report();
        return m_tableDiffers + m_strays + m_hangs + m_retryFailed + m_leftInBootloader == 0 ? 0 : 1;
    }

private:
    std::uint32_t random(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    LogPage& page() const { return *static_cast<LogPage*>(m_window->page(TMDIChild::PageLog)); }
    LogRetrieval& retrieval() const { return page().retrieval(); }

    sim::SimReader::Delivery fate(const QByteArray& report)
    {
        // Block 0 written with A2 B2 while the application runs.
        if (report.size() > 7 && std::uint8_t(report[4]) == cr95hf::kIsoWriteSingleBlock && report[5] == 0 &&
            std::uint8_t(report[6]) == logblk::kRequestMarker0 && std::uint8_t(report[7]) == logblk::kRequestMarker1 &&
            !m_detector.bootloaderMode())
            ++m_strays;
        sim::SimReader::Delivery d;
        if (!m_faultsOn || !chance(m_o.faultRate))
            return d;
        ++m_framesFaulted;
        switch (random(8)) {
        case 0: d.failWith = 0x87; break;
        case 1: d.failWith = 0x8E; break;
        case 2: d.replyLost = true; break;
        case 3: d.frameLost = true; break;
        case 4: d.truncateTo = int(random(12)); break;
        case 5:
            // A copy, sometimes after the next frame has gone out.
            d.copies = 2;
            d.copyGapMs = 1 + int(random(1500));
            break;
        case 6: d.extraDelayMs = 3500 + int(random(8500)); break;
        default: d.extraDelayMs = 50 + int(random(3500)); break;
        }
        return d;
    }

    void openWindow()
    {
        m_window = createDeviceWindow(m_ctx, m_link);
        m_window->setWindowTitle(QStringLiteral("Device №: "));
        m_window->setTagValue(m_link.reader);
        m_window->show();
        m_window->FormShow();
        settle(20000);
        m_window->setActivePage(TMDIChild::PageLog);
        settle(20000);
    }

    // After a read that could not be finished: a new window on a detector
    // running its application, so the next read starts afresh.
    void reopenWindow()
    {
        delete m_window.data();
        m_clock.advance(15000);
        m_detector.setBootloaderMode(false);
        openWindow();
    }

    void settle(std::int64_t limitMs)
    {
        const double until = m_clock.elapsedMs() + double(limitMs);
        while (m_clock.elapsedMs() < until && (m_window->busy() || m_hid.pendingReplies() > 0))
            m_clock.advance(10);
    }

    // Runs until the read is no longer running; false when it stalled.
    bool runRead()
    {
        double lastProgress = m_clock.elapsedMs();
        int blocks = retrieval().blocksRead();
        auto phase = retrieval().phase();
        while (retrieval().running() || retrieval().phase() == LogRetrieval::Phase::Exiting) {
            m_clock.advance(20);
            if (retrieval().blocksRead() != blocks || retrieval().phase() != phase) {
                blocks = retrieval().blocksRead();
                phase = retrieval().phase();
                lastProgress = m_clock.elapsedMs();
            }
            if (m_clock.elapsedMs() - lastProgress > double(kStallLimitMs))
                return false;
        }
        return true;
    }

    void receive(bool pastToNow)
    {
        (pastToNow ? page().pastToNowButton : page().nowToPastButton)->setChecked(true);
        page().Button50Click();
    }

    void one(long index)
    {
        // A write address whose block is neither the ring's first nor last.
        const int block = logblk::NumStartBlock + 1 + int(random(logblk::MaxBlockLog - logblk::NumStartBlock - 1));
        const std::uint32_t L = std::uint32_t(block) * logblk::PageLog + random(logblk::PageLog / 32) * 32;
        const bool pastToNow = chance(0.5);
        m_detector.dataLog().setWriteAddress(L);

        if (m_window->operationRunning())
            reopenWindow();
        m_faultsOn = true;
        if (chance(0.3)) {
            ++m_tagLifts;
            const int at = 1000 + int(random(200000));
            m_schedule.at(at, [this] { m_reader->setTag(nullptr); });
            m_schedule.at(at + 2000 + int(random(6000)), [this] { m_reader->setTag(&m_tag, &m_detector); });
        }
        receive(pastToNow);
        bool ended = runRead();
        m_faultsOn = false;
        m_schedule.cancelAll();
        m_reader->setTag(&m_tag, &m_detector);
        if (!ended) {
            ++m_hangs;
            std::fprintf(stderr, "read %ld: no progress for %lld s in phase %d\n", index,
                         static_cast<long long>(kStallLimitMs / 1000), int(retrieval().phase()));
            page().Button32->click();
        }
        int continues = 0;
        // Stopped before the switch (the write address never came): the
        // detector runs its application, and the retry is a new read.
        while (retrieval().phase() == LogRetrieval::Phase::Idle && retrieval().blocksToRead() == 0 && continues < 8) {
            ++m_stopped;
            ++continues;
            m_clock.advance(13000);
            settle(20000);
            const bool faulted = continues < 8 && chance(0.5);
            m_faultsOn = faulted;
            receive(pastToNow);
            const bool ended = runRead();
            m_faultsOn = false;
            m_reader->setTag(&m_tag, &m_detector);
            if (!ended) {
                ++m_hangs;
                page().Button32->click();
            }
            if (!faulted)
                ++m_faultFreeRetries;
            if (!faulted && retrieval().phase() == LogRetrieval::Phase::Idle && retrieval().blocksToRead() == 0) {
                ++m_retryFailed;
                std::fprintf(stderr, "read %ld: a fault-free new read did not get the write address\n", index);
                break;
            }
        }
        while (retrieval().phase() == LogRetrieval::Phase::Stopped) {
            ++m_stopped;
            ++continues;
            // The reader's last replies come, then the user continues: now
            // and then under faults again, else (and always after eight
            // stops) without, when it must complete the read.
            m_clock.advance(13000);
            settle(20000);
            const bool faulted = continues < 8 && chance(0.5);
            m_faultsOn = faulted;
            receive(pastToNow);
            const bool ended = runRead();
            m_faultsOn = false;
            m_reader->setTag(&m_tag, &m_detector);
            if (!ended) {
                ++m_hangs;
                std::fprintf(stderr, "read %ld: continue stalled in phase %d\n", index, int(retrieval().phase()));
                page().Button32->click();
            }
            if (!faulted) {
                ++m_faultFreeRetries;
                if (retrieval().phase() != LogRetrieval::Phase::Idle) {
                    ++m_retryFailed;
                    std::fprintf(stderr, "read %ld: a fault-free continue did not complete it (phase %d)\n", index,
                                 int(retrieval().phase()));
                    break;
                }
            }
        }
        if (continues > 0)
            ++m_continued;
        settle(20000);
        if (retrieval().phase() != LogRetrieval::Phase::Idle) {
            reopenWindow();
            return;
        }
        ++m_completed;
        if (m_detector.bootloaderMode()) {
            ++m_leftInBootloader;
            std::fprintf(stderr, "read %ld: the detector stayed in its bootloader\n", index);
            m_detector.setBootloaderMode(false);
        }
        if (!tableMatches(L, pastToNow)) {
            ++m_tableDiffers;
            std::fprintf(stderr, "read %ld: the table differs from the ring (L %u, %s)\n", index, L,
                         pastToNow ? "past to now" : "now to past");
            for (const QString& line : m_window->operationLog().lines())
                if (!line.contains(QStringLiteral("records out of")))
                    std::fprintf(stderr, "  | %s\n", qPrintable(line));
        }
    }

    bool tableMatches(std::uint32_t L, bool pastToNow)
    {
        const int version = page().decoder().version();
        const int size = logrec::recordSize(version);
        const LogTableModel& table = page().table();
        int row = 0;
        for (int block : walkOrder(L, pastToNow)) {
            const QByteArray data = m_detector.dataLog().read(logblk::blockAddress(block), logblk::PageLog);
            const int shown = block == logblk::MaxBlockLog ? (logblk::PageLog - 96) / size - 1 : logblk::PageLog / size;
            for (int i = 0; i < shown; ++i, ++row) {
                const LogTableModel::Row* r = table.row(row);
                const logrec::LogRecord want = logrec::decodeRecord(
                    version, reinterpret_cast<const std::uint8_t*>(data.constData()) + std::ptrdiff_t(i) * size);
                if (!r || r->number != row + 1 || r->record.time != want.time || r->record.flag != want.flag ||
                    r->record.raw != want.raw) {
                    std::fprintf(stderr, "  row %d (block %d record %d) differs\n", row + 1, block, i);
                    return false;
                }
            }
        }
        if (table.shownRows() != row) {
            std::fprintf(stderr, "  %d rows shown, %d in the ring\n", table.shownRows(), row);
            return false;
        }
        return true;
    }

    void report() const
    {
        std::printf("soak_log: seed %u, %ld reads of the whole ring, %.1f %% of frames faulted (%ld frames), "
                    "%ld tag lifts, %.0f s on the virtual clock\n",
                    m_o.seed, m_o.reads, 100.0 * m_o.faultRate, m_framesFaulted, m_tagLifts,
                    double(m_clock.nowMs()) / 1000.0);
        std::printf("  completed               %ld\n", m_completed);
        std::printf("  stopped by faults       %ld (in %ld reads; %ld fault-free continues)\n", m_stopped,
                    m_continued, m_faultFreeRetries);
        std::printf("  table differs           %ld\n", m_tableDiffers);
        std::printf("  stray bootloader frames %ld\n", m_strays);
        std::printf("  hangs                   %ld\n", m_hangs);
        std::printf("  retry failed            %ld\n", m_retryFailed);
        std::printf("  left in bootloader      %ld\n", m_leftInBootloader);
    }

    Options m_o;
    std::mt19937 m_rng;
    VirtualClock m_clock;
    sim::SimController m_hid{m_clock};
    QuietPrompts m_prompts;
    FixedLocaleInfo m_locale{QChar('.'), QStringLiteral("dd.MM.yyyy"), 9};
    QTemporaryDir m_dir;
    AppContext m_ctx;
    Schedule m_schedule;
    sim::SimTag m_tag;
    sim::SimDetectorFirmware m_detector{m_clock};
    sim::SimReader* m_reader = nullptr;
    Link m_link;
    QPointer<TMDIChild> m_window;
    bool m_faultsOn = false;

    long m_completed = 0;
    long m_stopped = 0;
    long m_continued = 0;
    long m_tableDiffers = 0;
    long m_strays = 0;
    long m_hangs = 0;
    long m_retryFailed = 0;
    long m_faultFreeRetries = 0;
    long m_leftInBootloader = 0;
    long m_framesFaulted = 0;
    long m_tagLifts = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = parse(argc, argv);
    Soak soak(o);
    return soak.run();
}
