#pragma once

namespace zt {

// Colour of an operation-log line: black for steps, red for failures and
// warnings, green for the successful end of a long operation.
enum class LogColour { Black, Red, Green };

} // namespace zt
