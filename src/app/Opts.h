#pragma once

#include <QString>
#include <QStringList>

namespace zt {

// What the command line asks for.
struct Options {
    bool manufacturing = false; // "/manufacturing": factory mode, all pages, English
    bool simulate = false;      // "/simulate": the built-in simulated reader and detector
    QString tracePath;          // "/trace=FILE" or ZANDREL_TRACE: the frame trace file
};

// Parses the command line. `arguments` starts with the program name, which is
// skipped; switches match exactly and case-sensitively, anywhere in the list;
// anything else is ignored. `traceEnv` is the value of ZANDREL_TRACE.
[[nodiscard]] Options Opts(const QStringList& arguments, const QString& traceEnv = {});

// The program's version, "1.3.939".
[[nodiscard]] QString programVersion();
// The licence, GPL-3.0-or-later, in the words "--version" and the About box use.
[[nodiscard]] QString licenceText(bool english);

// What "--help" or "--version" among the arguments (after the program name)
// prints before the program ends without opening a window; empty when
// neither is there. The first of the two wins.
[[nodiscard]] QString commandLineInfo(const QStringList& arguments, bool english);

} // namespace zt
