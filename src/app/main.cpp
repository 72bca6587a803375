#include "app/ConfigCommandLine.h"
#include "app/CertificateCommandLine.h"
#include "app/HistoryCommandLine.h"
#include "app/HistoryMenu.h"
#include "app/Opts.h"
#include "app/SimulatedBench.h"
#include "app/SimulatorMenu.h"
#include "app/TMainForm.h"
#include "history/Certificate.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "nfc/FrameTrace.h"
#include "nfc/HidapiController.h"
#include "platform/AppContext.h"
#include "platform/Language.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "platform/RealClock.h"
#include "platform/Restart.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using namespace zt;

    QCoreApplication::setApplicationName(QStringLiteral("Zandrel"));
    platform::attachToParentConsole();
    const QString appDir = QFileInfo(platform::executablePath()).absolutePath();
    const QString settingsPath =
        chooseSettingsPath(inspectProgramFolder(appDir, QStringLiteral(ZANDREL_BUILD_DIR)), userConfigDir());
    // "--help" and "--version" answer before any window system is touched, so
    // they work over ssh and without a display.
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        LanguageRules rules;
        rules.setting = readLanguageSetting(settingsPath);
        rules.systemLanguagePosition = SystemLocaleInfo().systemLanguagePosition();
        const ConfigCommand command = parseConfigCommand(args);
        // The command line's own texts follow the language rule; only the
        // configuration commands' work, once it runs, is in manufacturing mode.
        rules.manufacturing = Opts(args).manufacturing;
        if (const QString info = commandLineInfo(args, rules.mainWindowEnglish()); !info.isEmpty()) {
            std::fputs(info.toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (!command.errorEnglish.isEmpty()) {
            const QString error = rules.mainWindowEnglish() ? command.errorEnglish : command.errorRussian;
            std::fprintf(stderr, "Zandrel: %s\n", error.toLocal8Bit().constData());
            if (command.showUsage)
                std::fputs(commandLineInfo({args.value(0), QStringLiteral("--help")}, rules.mainWindowEnglish())
                               .toLocal8Bit()
                               .constData(),
                           stderr);
            return kConfigExitRefused;
        }
        const HistoryExportCommand historyExport = parseHistoryExport(args);
        if (!historyExport.errorEnglish.isEmpty()) {
            const QString error = rules.mainWindowEnglish() ? historyExport.errorEnglish : historyExport.errorRussian;
            std::fprintf(stderr, "Zandrel: %s\n", error.toLocal8Bit().constData());
            return kHistoryExportRefused;
        }
        const CertificateCommand certificate = parseCertificateCommand(args);
        if (!certificate.errorEnglish.isEmpty()) {
            const QString error = rules.mainWindowEnglish() ? certificate.errorEnglish : certificate.errorRussian;
            std::fprintf(stderr, "Zandrel: %s\n", error.toLocal8Bit().constData());
            return kCertificateRefused;
        }
        // The configuration commands open no window: they need no display.
        if ((command.wanted() || historyExport.wanted() || certificate.wanted())
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(programVersion());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zandrel.png")));

    const QStringList arguments = QApplication::arguments();
    const Options options = Opts(arguments, qEnvironmentVariable("ZANDREL_TRACE"));

    const ConfigCommand command = parseConfigCommand(arguments);
    auto printTo = [](std::FILE* stream) {
        return [stream](const QString& line) {
            std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stream);
        };
    };
    // The history export only reads the database: it runs beside a running program.
    if (const HistoryExportCommand historyExport = parseHistoryExport(arguments); historyExport.wanted()) {
        const QString& settings = settingsPath;
        LanguageRules rules;
        rules.setting = readLanguageSetting(settings);
        RealClock exportClock;
        const history::HistorySettings hs = history::readHistorySettings(settings);
        history::HistoryStore store(
            exportClock, hs,
            history::localDatabasePath(hs, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        return runHistoryExport(historyExport, store, rules.mainWindowEnglish(), printTo(stdout), printTo(stderr));
    }
    // The certificate, too, only reads the database.
    if (const CertificateCommand certificate = parseCertificateCommand(arguments); certificate.wanted()) {
        const QString& settings = settingsPath;
        LanguageRules rules;
        rules.setting = readLanguageSetting(settings);
        RealClock certificateClock;
        const history::HistorySettings hs = history::readHistorySettings(settings);
        history::HistoryStore store(
            certificateClock, hs,
            history::localDatabasePath(hs, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        return runCertificateCommand(certificate, store, history::readCertificateSettings(settings),
                                     rules.mainWindowEnglish(), QDate::currentDate(), printTo(stdout), printTo(stderr));
    }
    QtPrompts windowPrompts;
    ConsolePrompts consolePrompts(printTo(stderr));
    Prompts& prompts = command.wanted() ? static_cast<Prompts&>(consolePrompts) : windowPrompts;
    // Held until the program ends; a second instance stops here.
    SingleInstanceGuard instance;
    if (!claimSingleInstance(instance, prompts, restartWaitMs()))
        return command.wanted() ? int(kConfigExitRefused) : 0;

    RealClock clock;
    SystemLocaleInfo locale;

    AppContext ctx;
    ctx.clock = &clock;
    ctx.prompts = &prompts;
    ctx.locale = &locale;
    ctx.manufacturing = options.manufacturing;
    ctx.simulate = options.simulate;
    ctx.arguments = arguments.mid(1);
    ctx.appDir = QApplication::applicationDirPath();
    ctx.userDocumentsDir = userFilesDir();
    ctx.settingsPath = settingsPath;

    const QString executable = QApplication::applicationFilePath();
    ctx.startNewInstanceDelayed = [executable](const QStringList& args) { startDelayed(executable, args); };
    ctx.quit = [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    };

    // The per-unit history. A database that cannot be opened leaves the
    // program working: the status bar says why, and events wait in memory.
    const history::HistorySettings historySettings = history::readHistorySettings(ctx.settingsPath);
    history::HistoryStore historyStore(
        clock, historySettings,
        history::localDatabasePath(historySettings,
                                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    // The user's own Zandrel folder: events that could not be stored are
    // kept there for the next start.
    historyStore.setRescueFolder(ctx.userDocumentsDir.isEmpty()
                                     ? QDir(QDir::homePath()).filePath(QStringLiteral("Zandrel"))
                                     : ctx.userDocumentsDir);

    std::unique_ptr<SimulatedBench> bench;
    std::unique_ptr<HidController> hid;
    if (options.simulate) {
        bench = std::make_unique<SimulatedBench>(clock);
        if (qEnvironmentVariableIsSet("ZANDREL_SIM_LOCKED_READER"))
            bench->plugLockedReader();
        ctx.hid = &bench->controller();
    } else {
        hid = std::make_unique<HidapiController>();
        ctx.hid = hid.get();
    }

    std::unique_ptr<FrameTrace> trace;
    if (!options.tracePath.isEmpty()) {
        trace = std::make_unique<FrameTrace>(clock, options.tracePath);
        if (trace->isOpen())
            ctx.hid->setTrace(trace.get());
        else
            std::fprintf(stderr, "Zandrel: cannot write the frame trace %s: %s\n",
                         qPrintable(QDir::toNativeSeparators(options.tracePath)), qPrintable(trace->errorString()));
    }

    if (command.wanted()) {
        ConfigCommandRunner runner(ctx, command, printTo(stdout), printTo(stderr));
        runner.onFinished = [](int code) { QApplication::exit(code); };
        runner.start();
        // Refused before any reader was opened: no event loop to leave.
        if (runner.finished())
            return runner.exitCode();
        ctx.hid->start();
        const int code = QApplication::exec();
        ctx.hid->setTrace(nullptr);
        return code;
    }

    int rc = 0;
    {
        TMainForm mainForm(ctx);
        mainForm.setHistoryStore(&historyStore);
        new HistoryMenu(ctx, historyStore, mainForm, mainForm.languageRules().mainWindowEnglish());
        QObject::connect(&instance, &SingleInstanceGuard::activationRequested, &mainForm, &TMainForm::bringToFront);
        if (bench)
            new SimulatorMenu(*bench, mainForm, mainForm.languageRules().mainWindowEnglish());
        mainForm.showMaximized();
        ctx.hid->start();
        rc = QApplication::exec();
    }
    ctx.hid->setTrace(nullptr);
    return rc;
}
