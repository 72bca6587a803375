// Pictures of the program for the README: the demo's main window on the
// simulated bench, a device window opened on its detector, and every page
// of it (inner tabs too), each once the detector's answers are in.
//
//   zandrel_screenshots OUTPUT_DIR [/manufacturing] [--english|--russian]
//
// Run it on a display of the size wanted (scripts/screenshots: xvfb-run at
// 1366x768): the main window takes the whole screen, as maximized. It
// prints each file it writes.

#include "app/SimulatedBench.h"
#include "app/TMainForm.h"
#include "device/TMDIChild.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "platform/RealClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using namespace zt;

// Dialogs would wait for a click that never comes: answered, and printed.
class PrintedPrompts final : public Prompts {
public:
    void message(const QString& text, const QString&, Icon) override { print(text); }
    bool question(const QString& text, const QString&) override
    {
        print(text);
        return false;
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }

private:
    static void print(const QString& text) { std::fprintf(stderr, "dialog: %s\n", qPrintable(text)); }
};

// Lets the program run until `done` or `limitMs` has passed.
bool runUntil(const Clock& clock, const std::function<bool()>& done, double limitMs)
{
    const double until = clock.elapsedMs() + limitMs;
    while (!done()) {
        if (clock.elapsedMs() > until)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The window is idle and stays so for a moment (a chain's next request
// goes out right after an answer).
bool settle(const Clock& clock, TMDIChild& w)
{
    double quietSince = clock.elapsedMs();
    return runUntil(
        clock,
        [&] {
            if (w.busy() || w.exchange().running())
                quietSince = clock.elapsedMs();
            return clock.elapsedMs() - quietSince > 1500;
        },
        60000);
}

// File names in ASCII whatever the language: the page's design name.
constexpr const char* kPageNames[TMDIChild::PageCount] = {
    "main", "sensors",    "alarms",   "settings", "log",        "event-log",
    "monitoring", "firmware", "mipex", "radio", "production", "work-statistics",
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zandrel_screenshots OUTPUT_DIR [/manufacturing] [--english|--russian]\n");
        return 2;
    }
    const QString out = args[1];
    QDir().mkpath(out);
    const bool manufacturing = args.contains(QStringLiteral("/manufacturing"));
    const bool russian = args.contains(QStringLiteral("--russian"));

    QTemporaryDir home;
    QFile ini(home.filePath(QStringLiteral("ZandrelTool.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 2;
    ini.write(russian ? "[Language]\nVal=2\n" : "[Language]\nVal=1\n");
    ini.close();

    RealClock clock;
    SystemLocaleInfo locale;
    PrintedPrompts prompts;
    AppContext ctx;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    ctx.locale = &locale;
    ctx.manufacturing = manufacturing;
    ctx.simulate = true;
    ctx.appDir = home.path();
    ctx.userDocumentsDir = home.path();
    ctx.settingsPath = ini.fileName();
    ctx.startNewInstanceDelayed = [](const QStringList&) {};
    ctx.quit = [] {};
    SimulatedBench bench(clock);
    ctx.hid = &bench.controller();

    const QString mode = manufacturing ? QStringLiteral("manufacturing") : QStringLiteral("user");
    const QString language = russian ? QStringLiteral("-ru") : QString();
    auto save = [&](QWidget& w, const QString& name) {
        const QString path = QDir(out).filePath(QStringLiteral("%1%2-%3.png").arg(mode, language, name));
        if (!w.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    };

    int rc = 0;
    {
        TMainForm form(ctx);
        // No window manager maximizes it under a bare X server.
        form.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        form.showMaximized();
        ctx.hid->start();
        if (!runUntil(clock, [&] { return !form.tagUidText().isEmpty(); }, 20000)) {
            std::fprintf(stderr, "the simulated detector was not found\n");
            return 1;
        }
        runUntil(clock, [] { return false; }, 300);
        save(form, QStringLiteral("main-window"));

        form.StringGrid1SelectCell(1, 1);
        if (form.deviceWindows().isEmpty()) {
            std::fprintf(stderr, "no device window opened\n");
            return 1;
        }
        TMDIChild& w = *form.deviceWindows().first();
        settle(clock, w);
        for (int p = 0; p < TMDIChild::PageCount; ++p) {
            if (!w.pageVisible(p))
                continue;
            w.setActivePage(p);
            settle(clock, w);
            const QString name =
                QStringLiteral("%1-%2").arg(p, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(kPageNames[p]));
            const QList<QTabWidget*> inner = w.page(p)->findChildren<QTabWidget*>();
            if (inner.isEmpty()) {
                rc |= save(form, name) ? 0 : 1;
                continue;
            }
            for (QTabWidget* tabs : inner) {
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    runUntil(clock, [] { return false; }, 300);
                    rc |= save(form, name + QStringLiteral("-tab%1").arg(i + 1)) ? 0 : 1;
                }
            }
        }
    }
    return rc;
}
