#pragma once

#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"
#include "support/QtPrinters.h"
#include "support/ScriptedPrompts.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zt::test {

// A complete AppContext on a virtual clock and simulated readers, with a
// scratch folder for the settings file and anything saved.
struct TestContext {
    TestContext();

    VirtualClock clock;
    sim::SimController hid{clock};
    ScriptedPrompts prompts;
    FixedLocaleInfo locale{QChar(','), QStringLiteral("dd.MM.yyyy"), 9};
    QTemporaryDir dir;
    AppContext ctx;

    // What the restart and quit hooks were asked to do.
    QList<QStringList> restarts;
    int quits = 0;

    // Writes "[Language] Val=<value>" into the settings file.
    void writeLanguage(int value);
};

} // namespace zt::test
