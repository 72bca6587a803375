// Fault soak of the mailbox exchange: the main window and a device window on
// a simulated reader and detector, on the virtual clock, with random reader
// faults (error replies 0x87 and 0x8E, silence, short, duplicated and late
// replies), the tag lifted and put back, and the reader unplugged and
// plugged in again. A repeated reply comes within 40 ms of the first (before
// the next frame goes out); a late one up to 3.5 s after its frame. Counts what the exchanges came to and everything that
// must never happen:
//   hangs                 a request still busy after two minutes, or busy with
//                         nothing running
//   corrupted executed    the detector carried out a request other than the
//                         one the exchange was sending
//   wrong answer decoded  an answer handed to the dispatch that is not the
//                         detector's answer to the request
//   not reopened          a device window that could not be opened again by a
//                         click on its row
// Exits 1 when any of these is not 0.
//
//   soak_exchange [--exchanges=N] [--seed=S] [--fault-rate=PERCENT]

#include "app/TMainForm.h"
#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "platform/VirtualClock.h"
#include "protocol/RequestMessage.h"
#include "sim/SimController.h"
#include "sim/SimDetectorFirmware.h"
#include "sim/SimTag.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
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

// Two minutes on the virtual clock. A request still busy after this long counts as a hang. It is
// also how long settle() waits for the chains that follow an answer.
constexpr std::int64_t kHangLimitMs = 120000;
// How long reopen() waits for the detector to show in a row, and then for the new window's own
// start-up reads to end.
constexpr std::int64_t kReopenLimitMs = 20000;
constexpr int kReopenEvery = 50;
constexpr int kLogClearEvery = 100;
// 544 bytes of tag memory are snapshotted after each executed request. A decoded answer is
// compared over at most this many bytes.
constexpr int kSnapshotBytes = 17 * 32;

struct Options {
    long exchanges = 10000;
    unsigned seed = 1;
    double faultRate = 0.02; // of frames
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&a](const char* key) { return a.substr(std::strlen(key)); };
        // The prefix test uses rfind at position 0, and the rest of the argument is the value. The
        // fault rate is given in percent, so --fault-rate=2 becomes 0.02 of frames.
        if (a.rfind("--exchanges=", 0) == 0)
            o.exchanges = std::stol(value("--exchanges="));
        else if (a.rfind("--seed=", 0) == 0)
            o.seed = unsigned(std::stoul(value("--seed=")));
        else if (a.rfind("--fault-rate=", 0) == 0)
            o.faultRate = std::stod(value("--fault-rate=")) / 100.0;
        else {
            std::fprintf(stderr, "usage: soak_exchange [--exchanges=N] [--seed=S] [--fault-rate=PERCENT]\n");
            std::exit(2);
        }
    }
    return o;
}

// Dialogs answer at once: yes, and no file.
class QuietPrompts final : public Prompts {
public:
    void message(const QString&, const QString&, Icon) override {}
    bool question(const QString&, const QString&) override { return true; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// The detector firmware, reporting every request it carries out with the
// answer it left in tag memory.
class SoakDetector final : public sim::SimDetectorFirmware {
public:
    explicit SoakDetector(Clock& clock) : SimDetectorFirmware(clock)
    {
        // The last log address: an answer the window has no decoder for yet.
        setHandler(51, [](const QByteArray&) { return QByteArray::fromHex("0010000000200000"); });
    }
    std::function<void(const Request&, const sim::SimTag&)> executed;

protected:
    // The base firmware carries out the request first, so the tag handed to the callback already
    // holds the answer it left.
    void execute(sim::SimTag& tag, const Request& req) override
    {
        SimDetectorFirmware::execute(tag, req);
        if (executed)
            executed(req, tag);
    }
};

// One-shot actions on the virtual clock.
class Schedule {
public:
    explicit Schedule(Clock& clock) : m_clock(clock) {}
    void at(int ms, std::function<void()> fn)
    {
        // Expired timers are dropped before a new one is added, so the list stays short over a
        // long run. Because the list owns each timer, a timer lives until it fires.
        m_timers.remove_if([](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
        auto t = m_clock.createTimer();
        t->setSingleShot(true);
        t->setInterval(ms);
        t->onTimeout = std::move(fn);
        t->start();
        m_timers.push_back(std::move(t));
    }

private:
    Clock& m_clock;
    std::list<std::unique_ptr<Timer>> m_timers;
};

// One kRequests entry. groups goes into CountBlockRead before sending, and payload is the number
// of random bytes sent with the command.
struct Request {
    int command;
    int groups;
    int payload; // bytes
};

// What the soak sends: reads and writes of the configuration pages.
const Request kRequests[] = {
    {5, 9, 0},   {6, 1, 76},  {7, 1, 56},  {8, 2, 56},   {16, 3, 0},  {17, 2, 16}, {24, 1, 28},
    {43, 2, 16}, {44, 2, 0},  {46, 3, 0},  {49, 2, 12},  {50, 2, 0},  {54, 1, 16}, {81, 2, 0},
    {85, 2, 57}, {102, 5, 0}, {69, 2, 0},  {39, 2, 0},   {47, 2, 0},  {51, 2, 0},
};

class Soak {
public:
    Soak(const Options& o) : m_o(o), m_rng(o.seed), m_schedule(m_clock)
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
        // This is written before the main form is built, so the form starts with the setting
        // already in the INI file in the temporary directory.
        QSettings(m_ctx.settingsPath, QSettings::IniFormat).setValue(QStringLiteral("Language/Val"), 1);

        m_tag.setUid(sim::SimTag::stUid(0x00A1B2C3));
        // Every request the detector carries out is checked against what the current window's
        // exchange is sending.
        m_detector.executed = [this](const sim::SimDetector::Request& r, const sim::SimTag& tag) {
            onExecuted(r, tag);
        };
        plug(false);
        m_form = std::make_unique<TMainForm>(m_ctx);
        m_form->show();
        m_hid.start();
        m_clock.advance(0);
    }

    // Exit status 2 means the first window never opened; after that, 1 means at least one of the
    // four must-never counters is above zero, and 0 means all of them are zero.
    int run()
    {
        if (!reopen()) {
            std::fprintf(stderr, "soak_exchange: the first device window did not open\n");
            return 2;
        }
        for (long i = 0; i < m_o.exchanges; ++i) {
            // The log is cleared every 100 exchanges. onAnswerStored and onGiveUp read only its
            // last blocks.
            if (i % kLogClearEvery == 0 && m_window)
                m_window->operationLog().clear();
            // Every 50th exchange closes and reopens the window. Exchange 0 is skipped because
            // run() has just opened it.
            if (i > 0 && i % kReopenEvery == 0)
                reopenOrCount();
            one();
            // one() sets this flag when it schedules a re-plug. The window is reopened after that
            // exchange has settled.
            if (m_replugged) {
                m_replugged = false;
                reopenOrCount();
            }
        }
        report();
        return m_hangs + m_corrupted + m_wrongAnswers + m_notReopened == 0 ? 0 : 1;
    }

private:
    // Returns a uniform value in 0..n-1, so n must be at least 1. For example, random(7) picks one
    // of the seven fault kinds.
    std::uint32_t random(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_rng); }
    // Returns true with probability p: chance(0) is never true, and chance(1) always is.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    void plug(bool notify)
    {
        m_reader = &m_hid.plugReader(notify);
        m_reader->setTag(&m_tag, &m_detector);
        // Every frame this reader gets passes through fate(), which decides whether and how it
        // goes wrong.
        m_reader->delivery = [this](const QByteArray&) { return fate(); };
    }

    void unplug()
    {
        // Callers check that a reader is plugged. The scheduled actions test for the null left
        // here.
        m_hid.unplug(m_reader->instanceId());
        m_reader = nullptr;
    }

    sim::SimReader::Delivery fate()
    {
        sim::SimReader::Delivery d;
        // Frames pass untouched unless m_faultsOn is set, which one() does for its exchange and
        // settling. While it is set, a share faultRate of the frames is faulted.
        if (!m_faultsOn || !chance(m_o.faultRate))
            return d;
        ++m_framesFaulted;
        // Each kind has probability 1/7. With faultRate 0.02, for example, an error reply 0x87
        // hits about 0.29 % of frames.
        switch (random(7)) {
        case 0: d.failWith = 0x87; break;
        case 1: d.failWith = 0x8E; break;
        case 2: d.replyLost = true; break;
        case 3: d.frameLost = true; break;
        case 4: d.truncateTo = int(random(12)); break;
        case 5:
            // A repeated report comes right behind the first one.
            d.copies = 2;
            // The gap is 1..40 ms, so the copy comes within 40 ms of the first reply.
            d.copyGapMs = 1 + int(random(40));
            break;
        // The remaining kind delays the reply by 50..3549 ms.
        default: d.extraDelayMs = 50 + int(random(3500)); break;
        }
        // Each fault is recorded with its clock time, so printFaults() can show what the current
        // request went through. The list is cleared at the start of each one().
        m_faultLog << QStringLiteral("%1 ms: lost %2/%3 +%4 ms x%5/%6 cut %7 fail %8")
                          .arg(m_clock.elapsedMs())
                          .arg(int(d.frameLost))
                          .arg(int(d.replyLost))
                          .arg(d.extraDelayMs)
                          .arg(d.copies)
                          .arg(d.copyGapMs)
                          .arg(d.truncateTo)
                          .arg(d.failWith);
        return d;
    }

    // Returns null once the window is gone, because m_window is a QPointer and clears itself when
    // the window is deleted.
    MailboxExchange* exchange() const { return m_window ? &m_window->exchange() : nullptr; }

    void onExecuted(const sim::SimDetector::Request& r, const sim::SimTag& tag)
    {
        MailboxExchange* ex = exchange();
        // The payload length is the bytes to write less six. With no window, n is -1 and the
        // request counts as corrupted.
        const int n = ex ? int(ex->CountByteToWrite) - 6 : -1;
        // The request matches only when the command number, packet 1 (the packet one() passes) and
        // the payload bytes from kPayloadByte are those the exchange is sending.
        const bool same = ex && r.command == ex->command() && r.packet == 1 && n >= 0 &&
                          r.payload == ex->BuffForCom.mid(request::kPayloadByte, n);
        if (!same) {
            ++m_corrupted;
            printFaults();
            std::fprintf(stderr, "corrupted request executed: command %d, %lld payload bytes (sending %d)\n",
                         r.command, static_cast<long long>(r.payload.size()), ex ? ex->command() : -1);
        }
        // The snapshot is kept for onAnswerStored, and is taken even for a corrupted request. The
        // next executed request replaces it.
        m_answer = tag.bytes(0, kSnapshotBytes);
    }

    // The exchange calls this when it stores an answer. It checks the answer against the tag
    // memory the detector last left.
    void onAnswerStored()
    {
        MailboxExchange& ex = *exchange();
        ++m_answers;
        // For example, 9 groups give min(544, 288) = 288 bytes; a CountBlockRead of 17 or more is
        // capped at 544.
        const int end = std::min(kSnapshotBytes, 32 * ex.CountBlockRead);
        const auto& buf = ex.receiveBuffer();
        // Only the low byte of the answered command number is compared with the command being
        // sent. The snapshot must also cover the whole range.
        bool same = std::uint8_t(ex.NumberCommand1byte) == std::uint8_t(ex.command()) && m_answer.size() >= end;
        for (int i = request::kAnswerPayloadByte; same && i < end; ++i)
            same = buf[std::size_t(i)] == std::uint8_t(m_answer[i]);
        if (!same) {
            ++m_wrongAnswers;
            printFaults();
            std::fprintf(stderr, "answer decoded for the wrong request: byte 17 = %d, request %d\n",
                         int(ex.NumberCommand1byte), ex.command());
            // The byte listing starts at byte 0, header included, and reads a missing snapshot
            // byte as 0.
            for (int i = 0; i < end; ++i)
                if (buf[std::size_t(i)] != std::uint8_t((i < m_answer.size() ? m_answer.at(i) : 0)))
                    std::fprintf(stderr, "  byte %d: decoded %d, detector %d\n", i, int(buf[std::size_t(i)]),
                                 int(std::uint8_t((i < m_answer.size() ? m_answer.at(i) : 0))));
            std::fprintf(stderr, "  groups %d, read retries %d\n", int(ex.CountBlockRead), int(ex.CounterErrGet));
            QTextDocument* doc = m_window->operationLog().document();
            QStringList last;
            // Walks back from the last block and collects up to twelve lines. Prepending keeps
            // them in log order.
            for (QTextBlock b = doc->lastBlock(); b.isValid() && last.size() < 12; b = b.previous())
                last.prepend(b.text());
            for (const QString& l : last)
                std::fprintf(stderr, "  | %s\n", qPrintable(l));
        }
    }

    void printFaults() const
    {
        for (const QString& f : m_faultLog)
            std::fprintf(stderr, "  fault at %s\n", qPrintable(f));
    }

    void onGiveUp()
    {
        ++m_givenUp;
        const MailboxExchange& ex = *exchange();
        QTextDocument* doc = m_window->operationLog().document();
        QStringList last;
        // Takes the last two non-empty log lines and cuts off the part before " -- ". After
        // prepending, index 1 is the newest line and index 0 the one before it.
        for (QTextBlock b = doc->lastBlock(); b.isValid() && last.size() < 2; b = b.previous())
            if (!b.text().isEmpty())
                last.prepend(b.text().section(QStringLiteral(" -- "), 1));
        QString cause;
        // After "Stop read.", the write retry count tells whether writes failed or the answer
        // never became ready. Otherwise the read retry count tells whether reads failed or no
        // reply came for 2 s.
        if (last.value(1) == QStringLiteral("Stop read."))
            cause = ex.CounterErrSend >= MailboxExchange::kMaxWriteRetries ? QStringLiteral("writes failed")
                                                                          : QStringLiteral("answer never ready");
        else
            cause = ex.CounterErrGet >= MailboxExchange::kMaxReadRetries ? QStringLiteral("reads failed")
                                                                        : QStringLiteral("no reply for 2 s");
        // The tally key quotes both lines after "Stop read." and only the newest line otherwise,
        // with the cause in parentheses.
        const QString logged = last.value(1) == QStringLiteral("Stop read.") ? last.join(QStringLiteral("\" \""))
                                                                             : last.value(1);
        ++m_reasons[QStringLiteral("\"%1\" (%2)").arg(logged, cause)];
    }

    void one()
    {
        // Picks a request uniformly from kRequests and fills its payload with r.payload random
        // bytes.
        const Request& r = kRequests[random(std::size(kRequests))];
        QByteArray payload;
        for (int i = 0; i < r.payload; ++i)
            payload.append(char(random(256)));
        // Environment events during this request.
        if (chance(0.01)) {
            ++m_tagLifts;
            // The tag is lifted at 0..1999 ms and laid back at 2000..4999 ms, so it comes back
            // after it was lifted. Both actions check m_reader, since a re-plug may have removed
            // the reader meanwhile.
            m_schedule.at(int(random(2000)), [this] {
                if (m_reader)
                    m_reader->setTag(nullptr);
            });
            m_schedule.at(2000 + int(random(3000)), [this] {
                if (m_reader)
                    m_reader->setTag(&m_tag, &m_detector);
            });
        }
        if (chance(0.003)) {
            ++m_replugs;
            m_replugged = true;
            // The reader is unplugged at 0..1499 ms and plugged back, with a notification,
            // 500..2499 ms later. Nothing is done if it is already gone.
            m_schedule.at(int(random(1500)), [this] {
                if (!m_reader)
                    return;
                unplug();
                m_schedule.at(500 + int(random(2000)), [this] { plug(true); });
            });
        }
        // Now and then the detector answers with another command's number.
        m_detector.faults.answerCommand = chance(0.005) ? int(kRequests[random(std::size(kRequests))].command) : -1;
        if (m_detector.faults.answerCommand >= 0)
            ++m_staleAnswers;
        m_faultsOn = true;
        m_faultLog.clear();
        MailboxExchange& ex = *exchange();
        // Stops whatever the window was doing and clears the flag, so the flag read after the run
        // belongs to this request alone.
        m_window->StopGetData();
        ex.comCompleteFlag = 0;
        ex.CountBlockRead = r.groups;
        ++m_sent;
        // m_sent counts the request even when it cannot be made; the exchange is then skipped.
        if (!ex.CR95HF_MakeRequest(std::uint16_t(r.command), 1, payload, r.payload))
            return;
        // Waits until the exchange is not busy or nothing runs it. Still busy afterwards is a
        // hang, whether the two minutes ran out or it stayed busy with nothing running.
        const bool ended = m_clock.runUntil([&] { return !ex.isBusy() || !ex.running(); }, kHangLimitMs);
        if (!ended || ex.isBusy()) {
            ++m_hangs;
            std::fprintf(stderr, "hang: command %d, state %d, busy %d, running %d\n", r.command, ex.FlagStateOnOff,
                         int(ex.WaitFinishComnd), int(ex.running()));
            m_window->StopGetData(); // the user's next command replaces it
        }
        // This is read before settling, because chains started by the answer may change the flag.
        const bool completed = ex.comCompleteFlag == 1;
        // Chains the answer started run on, faults and all.
        settle(kHangLimitMs);
        if (m_window && m_window->busy()) {
            ++m_hangs;
            std::fprintf(stderr, "hang after command %d: state %d, command %d\n", r.command, ex.FlagStateOnOff,
                         ex.command());
            m_window->StopGetData();
        }
        if (completed)
            ++m_completed;
        m_faultsOn = false;
        m_detector.faults.answerCommand = -1;
    }

    // Runs until the window has been idle for a second (a chain may go on
    // from a timer) or `limitMs` has passed.
    void settle(std::int64_t limitMs)
    {
        const double until = m_clock.elapsedMs() + double(limitMs);
        double idleSince = -1;
        while (m_clock.elapsedMs() < until) {
            // Idle means a window exists, it is not busy, and its exchange is not running. Any
            // busy tick restarts the count. For example, idle from 3000 ms returns at the check at
            // 4000 ms, with checks every 10 ms. Without a window it runs the whole limit.
            const bool idle = m_window && !m_window->busy() && !m_window->exchange().running();
            if (!idle)
                idleSince = -1;
            else if (idleSince < 0)
                idleSince = m_clock.elapsedMs();
            else if (m_clock.elapsedMs() - idleSince >= 1000)
                return;
            m_clock.advance(10);
        }
    }

    // The user closes the device window and clicks its row again.
    void reopenOrCount()
    {
        if (reopen())
            return;
        ++m_notReopened;
        std::fprintf(stderr, "window could not be reopened (exchange %ld); re-plugging the reader\n", m_sent);
        if (m_reader)
            unplug();
        // Half a second on the virtual clock passes between the unplug and the plug.
        m_clock.advance(500);
        if (!m_reader)
            plug(true);
        // A second failure reports and ends the whole soak with exit 1.
        if (!reopen()) {
            std::fprintf(stderr, "soak_exchange: no window even after re-plugging; stopping\n");
            report();
            std::exit(1);
        }
    }

    bool reopen()
    {
        // No faults while the window is closed, found again and started.
        m_faultsOn = false;
        if (m_window) {
            // Closes the window's frame if it has one, otherwise the window. Posted deferred
            // deletes are delivered at once, so a deletion the close queued happens before a new
            // window is looked for.
            QWidget* frame = m_window->parentWidget();
            (frame ? frame : m_window.data())->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Whatever is still on its way, a re-plug under way, then discovery
        // and tag polling.
        int row = 0;
        const bool found = m_clock.runUntil(
            [&] {
                row = 0;
                if (!m_reader)
                    return false;
                // The tag is laid back on every check, so a lift still pending from one() cannot
                // keep the row from showing the detector.
                m_reader->setTag(&m_tag, &m_detector);
                for (int i = 1; i < TMainForm::kGridRows; ++i)
                    if (m_form->rowReader(i) == m_reader->instanceId())
                        row = i;
                // The row whose reader is this reader counts as found once its column 1 holds at
                // least 21 characters.
                return row > 0 && m_form->cellText(1, row).size() >= 21;
            },
            kReopenLimitMs);
        if (!found) {
            std::fprintf(stderr,
                         "reopen: no row shows the detector (\"%s\"; discovery %d, polling %d, poll answered %d, "
                         "resume %d, probe %d of %d)\n",
                         qPrintable(m_form->cellText(1, 1)), int(m_form->discoveryTimer().isActive()),
                         int(m_form->pollTimer().isActive()), int(m_form->pollAnswered()),
                         int(m_form->resumePolling()), m_form->probePosition(), m_form->readerCount());
            return false;
        }
        // A click on column 1 of the row opens the device window. The first entry of
        // deviceWindows() is taken as the window.
        m_form->StringGrid1SelectCell(1, row);
        const QList<TMDIChild*> windows = m_form->deviceWindows();
        if (windows.isEmpty()) {
            std::fprintf(stderr, "reopen: a click on row %d opened nothing\n", row);
            return false;
        }
        m_window = windows.first();
        MailboxExchange& ex = m_window->exchange();
        // The hooks are attached again because each reopened window brings its own exchange.
        ex.answerStored = [this] { onAnswerStored(); };
        m_window->addGiveUpHandler([this] { onGiveUp(); });
        // The window's own start-up reads, without faults.
        settle(kReopenLimitMs);
        if (m_window->busy())
            std::fprintf(stderr, "reopen: the window stays busy (state %d, command %d, running %d, ready flag %d)\n",
                         ex.FlagStateOnOff, ex.command(), int(ex.running()), int(ex.NumberCommand2byte));
        return !m_window->busy();
    }

    void report() const
    {
        std::printf("soak_exchange: seed %u, %ld exchanges, %.1f %% of frames faulted (%ld frames), "
                    "%ld tag lifts, %ld re-plugs, %ld requests answered with another command's number, "
                    "%.0f s on the virtual clock\n",
                    m_o.seed, m_sent, 100.0 * m_o.faultRate, m_framesFaulted, m_tagLifts, m_replugs, m_staleAnswers,
                    double(m_clock.nowMs()) / 1000.0);
        std::printf("  completed               %ld\n", m_completed);
        std::printf("  given up                %ld\n", m_givenUp);
        for (const auto& [reason, count] : m_reasons)
            std::printf("    %6ld  %s\n", count, qPrintable(reason));
        std::printf("  hangs                   %ld\n", m_hangs);
        std::printf("  corrupted executed      %ld\n", m_corrupted);
        std::printf("  wrong answer decoded    %ld (of %ld answers)\n", m_wrongAnswers, m_answers);
        std::printf("  not reopened            %ld\n", m_notReopened);
    }

    // Declaration order matters here. m_clock is built before m_hid, m_schedule and m_detector,
    // which take it. m_form is destroyed before all of them.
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
    SoakDetector m_detector{m_clock};
    // Set by plug() from m_hid and null while unplugged.
    sim::SimReader* m_reader = nullptr;
    std::unique_ptr<TMainForm> m_form;
    QPointer<TMDIChild> m_window;
    QByteArray m_answer;
    bool m_faultsOn = false;
    bool m_replugged = false;

    long m_sent = 0;
    long m_completed = 0;
    long m_givenUp = 0;
    long m_hangs = 0;
    long m_corrupted = 0;
    long m_wrongAnswers = 0;
    long m_answers = 0;
    long m_notReopened = 0;
    long m_framesFaulted = 0;
    long m_tagLifts = 0;
    long m_replugs = 0;
    long m_staleAnswers = 0;
    std::map<QString, long> m_reasons;
    // Holds the fault lines of the current request only.
    QStringList m_faultLog; // of the current request
};

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is chosen unless one is already set. It must be set before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes its own Qt options out of argc and argv, so parse() sees only the soak's
    // options.
    QApplication app(argc, argv);
    const Options o = parse(argc, argv);
    Soak soak(o);
    return soak.run();
}
