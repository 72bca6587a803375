#pragma once

#include "nfc/HidController.h"

#include <QString>

namespace zt {

// The status-bar text for a reader that is plugged in but cannot be opened:
// which device, why, and what to do about it.
[[nodiscard]] QString readerOpenFailureText(const HidOpenFailure& failure, bool english);

} // namespace zt
