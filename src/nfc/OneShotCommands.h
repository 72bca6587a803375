#pragma once

namespace zt::commands {

// Whether the detector acts on `number` once and for all (erasing the data
// log, resetting the statistics, a command to the MIPEX module): such a
// request is never written again once the detector may have taken it.
[[nodiscard]] bool isOneShot(int number);

} // namespace zt::commands
