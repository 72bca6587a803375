#pragma once

#include "device/MainWindowLink.h"
#include "device/TMDIChild.h"
#include "nfc/MailboxExchange.h"
#include "sim/SimDetectorFirmware.h"
#include "sim/SimTag.h"
#include "support/TestContext.h"

#include <QPointer>

#include <functional>
#include <utility>

namespace zt::test {

// A main window stand-in that records what device windows ask of it.
class FakeMainWindow final : public MainWindowLink {
public:
    HidHandle reader = 0;
    QString uid = QStringLiteral("E0022C5A00A1B2C3");
    LanguageRules rules;
    int shown = 0;
    int taken = 0;
    int resumed = 0;
    int closed = 0;
    // Frames the main window still owes replies for when a window takes the reader.
    int owed = 0;

    HidHandle selectedReader() const override { return reader; }
    QString tagUidText() const override { return uid; }
    LanguageRules languageRules() const override { return rules; }
    void deviceWindowShown() override { ++shown; }
    int takeReader(HidHandle) override
    {
        ++taken;
        return std::exchange(owed, 0);
    }
    void resumeTagPolling(HidHandle) override { ++resumed; }
    void deviceWindowClosed(HidHandle) override { ++closed; }
};

// One simulated reader with a current detector on it, and a device window
// opened on it as the main window would.
struct DeviceBench {
    struct Options {
        bool manufacturing = true;
        LanguageSetting language = LanguageSetting::English;
        int systemLanguagePosition = 9;
        bool bootloader = false;
        bool open = true;
    };

    DeviceBench() : DeviceBench(Options{}) {}
    explicit DeviceBench(Options o);
    ~DeviceBench();

    // Opens the window (FormShow) unless the options said not to.
    void open();
    // Runs the virtual clock until no exchange is running and no reply is
    // pending, or `limitMs` has passed; false on the limit.
    bool settle(std::int64_t limitMs = 120000);
    // Requests the detector received since the last call.
    QList<sim::SimDetector::Request> takeRequests();
    [[nodiscard]] QStringList log() const;
    // Log lines without their time stamps.
    [[nodiscard]] QStringList logTexts() const;

    TestContext t;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector{t.clock};
    sim::SimReader* reader = nullptr;
    FakeMainWindow link;
    QPointer<TMDIChild> window;
    int requestsSeen = 0;
};

// The operation log lines of `w` without their time stamps.
QStringList logTextsOf(const TMDIChild& w);
// Those of them written in red.
QStringList redLinesOf(const TMDIChild& w);

// The requests `action` caused, once the window is idle again.
QList<sim::SimDetector::Request> requestsOf(DeviceBench& b, const std::function<void()>& action);
QList<int> commandsOf(const QList<sim::SimDetector::Request>& requests);
// Log lines (without time stamps) written since line `from`.
QStringList linesSince(const DeviceBench& b, int from);

} // namespace zt::test
