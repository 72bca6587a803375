#pragma once

#include "platform/LogColour.h"

#include <QString>

namespace zt {

// What the mailbox exchange needs of the device window that owns it: the
// operation log, the progress bar, cursor and control states, the live
// polling and log-reading flags, and the continuations after an answer or a
// give-up. The exchange knows nothing else of the window.
class ExchangeHost {
public:
    using Colour = LogColour;

    virtual ~ExchangeHost() = default;

    // One operation-log line; the window picks the language.
    virtual void ProgramLog(Colour colour, const QString& english, const QString& russian) = 0;

    // The exchange progress bar under the pages.
    virtual void progressStepBy(int delta) = 0;
    virtual void progressMaximumToPosition() = 0;
    virtual void progressPositionToMaximum() = 0;

    // Hourglass cursor and page control disabled; normal cursor and page
    // control enabled.
    virtual void showBusyCursor() = 0;
    virtual void showNormalCursor() = 0;
    // The Beep/Vibro/Alarm switch panel of the Main page.
    virtual void setSwitchPanelEnabled(bool enabled) = 0;
    // The four display-unit boxes of the Alarms page and the Beep, Vibro and
    // Alarm switches of the Main page.
    virtual void setUnitBoxesAndSwitchesEnabled(bool enabled) = 0;

    // Live polling and log reading state of the window.
    [[nodiscard]] virtual int StartMon() const = 0;
    [[nodiscard]] virtual int StopTimerForGetDataSensors() const = 0;
    [[nodiscard]] virtual int FlagStartGetLog() const = 0;

    // An answer is complete and stored: run the answer dispatch and its
    // common tail.
    virtual void onAnswerComplete() = 0;
    // A field-off confirmation outside a reading step: the common tail only.
    virtual void onCommonTailOnly() = 0;
    // The exchange gave up: stop the live-data timer and hand the reader back
    // to the main window's tag polling. The log lines are already written,
    // busy is clear and the cursor is normal.
    virtual void onGiveUp() = 0;

    // Bootloader work shares the field handshake while no mailbox exchange
    // runs (FlagStateOnOff = 0).
    // Field-on confirmation in state 0.
    virtual void bootloaderFieldOn() = 0;
    // Field-off confirmations are ignored altogether (a firmware transfer has
    // finished).
    [[nodiscard]] virtual bool fieldOffIgnored() const = 0;
    // Field-off confirmation in state 0.
    virtual void bootloaderFieldOff() = 0;
};

} // namespace zt
