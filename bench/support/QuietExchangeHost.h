#pragma once

#include "nfc/ExchangeHost.h"

#include <functional>

namespace zt {

// An exchange with no window around it: nothing is logged or shown, and
// only how each exchange ends is counted, with `done` called after either
// end. `getLog` answers FlagStartGetLog (1: the exchange reads a log block).
class QuietExchangeHost final : public ExchangeHost {
public:
    std::function<void()> done;
    int getLog = 0;
    int completions = 0;
    int giveUps = 0;

    void ProgramLog(Colour, const QString&, const QString&) override {}
    void progressStepBy(int) override {}
    void progressMaximumToPosition() override {}
    void progressPositionToMaximum() override {}
    void showBusyCursor() override {}
    void showNormalCursor() override {}
    void setSwitchPanelEnabled(bool) override {}
    void setUnitBoxesAndSwitchesEnabled(bool) override {}
    int StartMon() const override { return 1; }
    int StopTimerForGetDataSensors() const override { return 1; }
    int FlagStartGetLog() const override { return getLog; }
    void onAnswerComplete() override
    {
        ++completions;
        if (done)
            done();
    }
    void onCommonTailOnly() override {}
    void onGiveUp() override
    {
        ++giveUps;
        if (done)
            done();
    }
    void bootloaderFieldOn() override {}
    bool fieldOffIgnored() const override { return false; }
    void bootloaderFieldOff() override {}
};

} // namespace zt
