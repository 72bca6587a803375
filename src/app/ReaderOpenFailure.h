#pragma once

#include "nfc/HidController.h"

#include <QString>

namespace zt {

// The status-bar text for a reader that is plugged in but cannot be opened:
// which device (and its node, "/dev/hidraw3", when known), why, and what to
// do about it.
[[nodiscard]] QString readerOpenFailureText(const HidOpenFailure& failure, bool english, const QString& node = {});

// The device-list row of such a reader: its node and why, short enough for the list.
[[nodiscard]] QString readerOpenFailureRow(const HidOpenFailure& failure, bool english, const QString& node);

// The status-bar text when no reader is plugged in.
[[nodiscard]] QString noReaderText(bool english);

} // namespace zt
