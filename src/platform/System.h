#pragma once

#include <QString>

namespace zt::platform {

// Full path of the running program, known before any Qt application
// object exists; empty when the system does not say.
[[nodiscard]] QString executablePath();

// Whether `dir` is a folder the system installs programs into (/usr/...,
// Program Files): a program there is installed, never portable.
[[nodiscard]] bool isSystemProgramFolder(const QString& dir);

// The name a local server of this user listens on, from a base name and the
// user's private runtime folder: another user's instance never answers.
[[nodiscard]] QString localServerName(const QString& baseName, const QString& userRuntimeDir);

// Where the program was started from a console, its output goes there
// (a windowed program on Windows has none of its own), so --help and the
// configuration commands print where they were typed.
void attachToParentConsole();

// Lets the running instance bring its window to the front when this one
// (which the user just started, so it may) asks it to.
void allowOtherInstanceToComeForward();

} // namespace zt::platform
