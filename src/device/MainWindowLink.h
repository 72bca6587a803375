#pragma once

#include "nfc/HidController.h"
#include "platform/Language.h"

#include <QString>

namespace zt {

// What a device window needs of the main window: the reader it takes over,
// the discovery timers it stops, and the way back to tag polling.
//
// A reader has one owner at a time: the main window (discovery, tag
// polling) or one device window. Only the owner writes to it, and replies
// to the previous owner's frames are not the new owner's to use.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;

    // Reader of the device-list row clicked last (0 when none).
    [[nodiscard]] virtual HidHandle selectedReader() const = 0;
    // 16 hex digits of the last tag found.
    [[nodiscard]] virtual QString tagUidText() const = 0;
    [[nodiscard]] virtual LanguageRules languageRules() const = 0;

    // A device window was shown: tag polling stops and the window-opened
    // flag is set.
    virtual void deviceWindowShown() = 0;
    // A device window takes `reader` for its own use: when it is shown, and
    // when its next command takes back a reader it gave back. Discovery and
    // tag polling leave the reader alone from now on. Returns how many
    // frames the main window sent to the reader that are still unanswered;
    // their replies may yet arrive and are not the window's.
    virtual int takeReader(HidHandle reader) = 0;
    // A device window gave its reader back after a failure: the reader's
    // row reads "Reader connected", and tag polling runs until a tag is seen.
    virtual void resumeTagPolling(HidHandle reader) = 0;
    // A device window closed: its reader comes back to the main window.
    virtual void deviceWindowClosed(HidHandle reader) = 0;
};

} // namespace zt
