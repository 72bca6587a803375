// Fault soak of firmware programming: the main window and one device window
// on a simulated reader and detector, on the virtual clock. Each round
// presses "Program From File" with a new image (its version alternates) while
// the reader faults a share of the frames: error replies 0x87 and 0x8E, lost
// frames (field-on frames among them) and lost replies, replies cut short,
// a reply repeated 1-40 ms later (after the next frame has gone out) and
// replies 3.5-12 s late; now and then the tag is lifted and laid back, and
// "Run Firmware" is pressed while the transfer runs. A transfer that stops is
// retried at once in the same window without faults.
//
// The oracles read the simulated detector, not the program:
//   false "Complete!"        "Complete!" logged while the detector's flash
//                            differs from the image or it runs another version
//   started on other flash   the application started on an erased flash that
//                            differs from the image being programmed
//   hangs                    a transfer still running after its deadlines
//   stray frames             a bootloader word or page block written while no
//                            operation of the window runs
//   retries failed           a fault-free retry after a stop that did not end
//                            with "Complete!" and the image in flash
// Exits 1 when any of these is not 0.
//
//   soak_firmware [--transfers=N] [--seed=S] [--fault-rate=PERCENT]

#include "app/TMainForm.h"
#include "bootloader/FirmwarePage.h"
#include "bootloader/FirmwareProgrammer.h"
#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "nfc/CR95HF.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "platform/VirtualClock.h"
#include "protocol/FirmwareImage.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"
#include "sim/SimTag.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace zt;

// Longer than every deadline of a transfer put together.
constexpr std::int64_t kHangLimitMs = 10 * 60 * 1000;
constexpr std::int64_t kOpenLimitMs = 20000;

struct Options {
    long transfers = 1000;
    unsigned seed = 1;
    double faultRate = 0.03; // of frames
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&a](const char* key) { return a.substr(std::strlen(key)); };
        if (a.rfind("--transfers=", 0) == 0)
            o.transfers = std::stol(value("--transfers="));
        else if (a.rfind("--seed=", 0) == 0)
            o.seed = unsigned(std::stoul(value("--seed=")));
        else if (a.rfind("--fault-rate=", 0) == 0)
            o.faultRate = std::stod(value("--fault-rate=")) / 100.0;
        else {
            std::fprintf(stderr, "usage: soak_firmware [--transfers=N] [--seed=S] [--fault-rate=PERCENT]\n");
            std::exit(2);
        }
    }
    return o;
}

// The user: picks the image, says yes to programming, no to starting an
// incomplete firmware.
class SoakPrompts final : public Prompts {
public:
    QString image;
    int refusedRuns = 0;
    void message(const QString&, const QString&, Icon) override {}
    bool question(const QString&, const QString& caption) override
    {
        if (caption == QStringLiteral("Run Firmware")) {
            ++refusedRuns;
            return false;
        }
        return true;
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return image; }
};

// One-shot actions on the virtual clock.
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
    void clear() { m_timers.clear(); }

private:
    Clock& m_clock;
    std::list<std::unique_ptr<Timer>> m_timers;
};

// A bootloader frame: a block-0 word of the bootloader or a page block.
bool bootloaderFrame(const QByteArray& report)
{
    if (!report.startsWith(QByteArray::fromHex("0104070221")) || report.size() < 10)
        return false;
    const auto block = std::uint8_t(report[5]);
    const auto b0 = std::uint8_t(report[6]);
    const auto b1 = std::uint8_t(report[7]);
    if (block != 0)
        return false;
    return (b0 == 0x66 && b1 == 0x99) || (b0 == 0x55 && b1 == 0x88) || (b0 == 0xC0 && b1 == 0xD0) ||
           (b0 == 0xB0 && b1 == 0xA0) || (b0 == 0xE0 && b1 == 0xF0);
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
        m_detector.bootloader().onApplicationStart = [this] { onApplicationStart(); };
        m_reader = &m_hid.plugReader(false);
        m_reader->setTag(&m_tag, &m_detector);
        m_reader->delivery = [this](const QByteArray& report) { return fate(report); };
        m_form = std::make_unique<TMainForm>(m_ctx);
        m_form->show();
        m_hid.start();
        m_clock.advance(0);
    }

    int run()
    {
        if (!open()) {
            std::fprintf(stderr, "soak_firmware: the device window did not open\n");
            return 2;
        }
        for (long i = 0; i < m_o.transfers; ++i) {
            m_window->operationLog().clear();
            round(i);
            // Figures so far, for long runs.
            if ((i + 1) % 100 == 0 && i + 1 < m_o.transfers) {
                report();
                std::fflush(stdout);
            }
        }
        report();
        return m_falseComplete + m_badStarts + m_hangs + m_strayFrames + m_retriesFailed == 0 ? 0 : 1;
    }

private:
    std::uint32_t random(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    FirmwareProgrammer& programmer() const { return *m_window->findChild<FirmwareProgrammer*>(); }
    FirmwarePage& firmwarePage() const { return *qobject_cast<FirmwarePage*>(m_window->page(TMDIChild::PageFirmware)); }
    const sim::SimFlashProgrammer& flash() { return m_detector.bootloader().flashProgrammer(); }

    sim::SimReader::Delivery fate(const QByteArray& report)
    {
        sim::SimReader::Delivery d;
        // The flash holds, from an erase on, the image of the transfer that erased it.
        if (report.startsWith(QByteArray::fromHex("010407022100c0d0")))
            m_imageAtErase = m_image;
        if (m_window && bootloaderFrame(report) && !m_window->operationRunning()) {
            ++m_strayFrames;
            std::fprintf(stderr, "stray bootloader frame with no operation running: %s\n",
                         report.mid(1, 9).toHex(' ').constData());
        }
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
            // The copy comes after the next frame has gone out.
            d.copies = 2;
            d.copyGapMs = 1 + int(random(40));
            break;
        case 6: d.extraDelayMs = 3500 + int(random(8500)); break;
        default: d.extraDelayMs = 50 + int(random(900)); break;
        }
        if (report.startsWith(QByteArray::fromHex("010202010d")))
            ++m_fieldOnFaults;
        return d;
    }

    void onApplicationStart()
    {
        ++m_applicationStarts;
        // Before the first erase the detector runs what it came with; a
        // transfer stopped before its erase leaves the last image in place.
        if (flash().erases() == 0 || m_imageAtErase.isEmpty())
            return;
        if (flash().flash().left(m_imageAtErase.size()) != m_imageAtErase) {
            ++m_badStarts;
            std::fprintf(stderr, "the application started on a flash that differs from the image (round %ld)\n",
                         m_round);
        }
    }

    QByteArray makeImage(int size, int minor)
    {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char(random(256));
        const QByteArray markers = QStringLiteral("SWH1HWSSWL%1LWS").arg(minor).toLatin1();
        b.replace(16, markers.size(), markers);
        return b;
    }

    QStringList logTexts() const
    {
        QStringList out;
        QTextDocument* doc = m_window->operationLog().document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            if (!b.text().isEmpty())
                out << b.text().section(QStringLiteral(" -- "), 1);
        return out;
    }

    // Runs one transfer to its end; false on a hang.
    bool transfer()
    {
        const int lines = int(logTexts().size());
        programmer().programButton->click();
        const double started = m_clock.elapsedMs();
        const bool ended = m_clock.runUntil([&] { return !programmer().running(); }, kHangLimitMs);
        const double took = m_clock.elapsedMs() - started;
        m_longest = std::max(m_longest, took);
        if (!ended) {
            ++m_hangs;
            std::fprintf(stderr, "hang in round %ld: phase %d after %.0f s\n", m_round, int(programmer().phase()),
                         took / 1000.0);
            return false;
        }
        // Chains of the check run on; a late reply may still come, the next
        // transfer waits for it.
        m_clock.advance(500 + int(random(2500)));
        const QStringList since = logTexts().mid(lines);
        m_lastCompleted = since.contains(QStringLiteral("Complete!"));
        if (m_lastCompleted) {
            const bool same = flash().flash().left(m_image.size()) == m_image;
            const bool version = m_detector.state.sw_maj == 1 && m_detector.state.sw_min == m_minor;
            if (!same || !version) {
                ++m_falseComplete;
                std::fprintf(stderr, "false \"Complete!\" in round %ld: flash %s, version %d.%02d (image 1.%02d)\n",
                             m_round, same ? "same" : "differs", int(m_detector.state.sw_maj),
                             int(m_detector.state.sw_min), m_minor);
            }
        } else {
            // Why it did not complete: its last red line.
            QString reason = QStringLiteral("(no red line)");
            const auto colours = m_window->operationLog().colours();
            const QStringList all = logTexts();
            // The colours of lines cleared away stay in front.
            const qsizetype offset = colours.size() - all.size();
            for (qsizetype i = all.size() - 1; i >= lines && i + offset >= 0; --i)
                if (colours.at(i + offset) == LogColour::Red) {
                    reason = all.at(i);
                    break;
                }
            ++m_reasons[reason.left(90)];
            if (qEnvironmentVariableIsSet("SOAK_VERBOSE"))
                for (qsizetype k = lines; k < all.size(); ++k)
                    std::fprintf(stderr, "  | %s\n", qPrintable(all.at(k)));
        }
        return true;
    }

    void round(long i)
    {
        m_round = i;
        m_minor = 10 + int(i % 2); // the version alternates: the check has something to tell
        m_image = makeImage(300 + int(random(2600)), m_minor);
        const QString path = m_dir.path() + QStringLiteral("/fw.bin");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(m_image);
        f.close();
        m_prompts.image = path;
        m_window->setActivePage(TMDIChild::PageFirmware);

        // The environment during this transfer.
        if (chance(0.08)) {
            ++m_tagLifts;
            m_schedule.at(int(random(8000)), [this] { m_reader->setTag(nullptr); });
            m_schedule.at(8000 + int(random(4000)), [this] { m_reader->setTag(&m_tag, &m_detector); });
        }
        if (chance(0.05)) {
            ++m_runFirmwarePresses;
            m_schedule.at(500 + int(random(6000)), [this] { firmwarePage().runFirmwareButton->click(); });
        }
        m_faultsOn = true;
        ++m_transfers;
        const bool ended = transfer();
        m_faultsOn = false;
        m_schedule.clear();
        m_reader->setTag(&m_tag, &m_detector);
        if (!ended)
            return;
        if (m_lastCompleted) {
            ++m_completed;
            return;
        }
        ++m_stopped;
        // Sometimes the user tries "Run Firmware" first: an incomplete flash is not started.
        if (chance(0.3))
            firmwarePage().runFirmwareButton->click();
        m_clock.runUntil([&] { return !programmer().running(); }, kHangLimitMs);
        // The fault-free retry in the same window.
        ++m_retries;
        if (!transfer() || !m_lastCompleted) {
            ++m_retriesFailed;
            const QStringList all = logTexts();
            std::fprintf(stderr, "retry failed in round %ld:\n", i);
            for (qsizetype k = std::max<qsizetype>(0, all.size() - 8); k < all.size(); ++k)
                std::fprintf(stderr, "  | %s\n", qPrintable(all.at(k)));
        }
    }

    bool open()
    {
        int row = 0;
        const bool found = m_clock.runUntil(
            [&] {
                for (int i = 1; i < TMainForm::kGridRows; ++i)
                    if (m_form->rowReader(i) == m_reader->instanceId())
                        row = i;
                return row > 0 && m_form->cellText(1, row).size() >= 21;
            },
            kOpenLimitMs);
        if (!found)
            return false;
        m_form->StringGrid1SelectCell(1, row);
        const QList<TMDIChild*> windows = m_form->deviceWindows();
        if (windows.isEmpty())
            return false;
        m_window = windows.first();
        m_clock.advance(10000);
        return !m_window->busy();
    }

    void report() const
    {
        std::printf("soak_firmware: seed %u, %ld transfers (%ld first tries, %ld fault-free retries), %.1f %% of "
                    "frames faulted (%ld frames, %ld of them field-on), %ld tag lifts, %ld \"Run Firmware\" presses "
                    "during a transfer, %.0f s on the virtual clock, longest transfer %.0f s\n",
                    m_o.seed, m_transfers + m_retries, m_transfers, m_retries, 100.0 * m_o.faultRate,
                    m_framesFaulted, m_fieldOnFaults, m_tagLifts, m_runFirmwarePresses,
                    double(m_clock.elapsedMs()) / 1000.0, m_longest / 1000.0);
        std::printf("  completed at the first try   %ld\n", m_completed);
        std::printf("  stopped                      %ld\n", m_stopped);
        for (const auto& [reason, count] : m_reasons)
            std::printf("    %6ld  %s\n", count, qPrintable(reason));
        std::printf("  incomplete flash not started %d (\"Run Firmware\" answered No)\n", m_prompts.refusedRuns);
        std::printf("  application starts           %ld\n", m_applicationStarts);
        std::printf("  false \"Complete!\"            %ld\n", m_falseComplete);
        std::printf("  started on other flash       %ld\n", m_badStarts);
        std::printf("  hangs                        %ld\n", m_hangs);
        std::printf("  stray frames                 %ld\n", m_strayFrames);
        std::printf("  retries failed               %ld (of %ld)\n", m_retriesFailed, m_retries);
    }

    Options m_o;
    std::mt19937 m_rng;
    VirtualClock m_clock;
    sim::SimController m_hid{m_clock};
    SoakPrompts m_prompts;
    FixedLocaleInfo m_locale{QChar('.'), QStringLiteral("dd.MM.yyyy"), 9};
    QTemporaryDir m_dir;
    AppContext m_ctx;
    Schedule m_schedule;
    sim::SimTag m_tag;
    sim::SimDetectorFirmware m_detector{m_clock};
    sim::SimReader* m_reader = nullptr;
    std::unique_ptr<TMainForm> m_form;
    QPointer<TMDIChild> m_window;
    bool m_faultsOn = false;
    QByteArray m_image;
    QByteArray m_imageAtErase;
    int m_minor = 0;
    long m_round = 0;
    bool m_lastCompleted = false;

    long m_transfers = 0;
    long m_retries = 0;
    long m_completed = 0;
    long m_stopped = 0;
    long m_retriesFailed = 0;
    long m_falseComplete = 0;
    long m_badStarts = 0;
    long m_applicationStarts = 0;
    long m_hangs = 0;
    long m_strayFrames = 0;
    long m_framesFaulted = 0;
    long m_fieldOnFaults = 0;
    long m_tagLifts = 0;
    long m_runFirmwarePresses = 0;
    double m_longest = 0;
    std::map<QString, long> m_reasons;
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
