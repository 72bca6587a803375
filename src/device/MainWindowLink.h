#pragma once

#include "nfc/HidController.h"
#include "platform/Language.h"

#include <QString>

namespace zt {

// What a device window needs of the main window: the reader it takes over,
// the discovery timers it stops, and the way back to tag polling.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;

    // Reader of the device-list row clicked last (0 when none).
    [[nodiscard]] virtual HidHandle selectedReader() const = 0;
    // 16 hex digits of the last tag found.
    [[nodiscard]] virtual QString tagUidText() const = 0;
    [[nodiscard]] virtual LanguageRules languageRules() const = 0;

    // A device window was shown: both discovery timers stop and the
    // window-opened flag is set.
    virtual void deviceWindowShown() = 0;
    // A device window gave its reader back after a failed exchange: the
    // reader's row reads "Reader connected", and tag polling runs until a
    // tag is seen.
    virtual void resumeTagPolling(HidHandle reader) = 0;
    // A device window closed: probing restarts at row 1, no resume pending.
    virtual void deviceWindowClosed() = 0;
};

} // namespace zt
