/*
 * Covers what happens before and around the main window. That means parsing the command line into
 * options and help or version text, and the guard that keeps a single instance through a lock file
 * and a local socket and raises the running instance. It also covers choosing the settings file
 * from facts about the program's folder, and the shell command that restarts the program after a
 * delay. Most tests call these functions with made-up inputs; the Linux-only ones also use real
 * files, processes and sockets.
 */
#include "MainFormBench.h"

#include "app/Opts.h"
#include "platform/Files.h"
#include "platform/Language.h"
#include "platform/Restart.h"
#include "platform/System.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QLocalSocket>
#include <QTemporaryDir>


#include <gtest/gtest.h>

namespace zt::test {
namespace {

// ---- command line ---------------------------------------------------------------

TEST(Opts, SwitchesMatchExactlyAnywhereAfterTheProgramName)
{
    struct Case {
        QStringList args;
        bool manufacturing;
        bool simulate;
    };
    // Switches match case-sensitively and only as whole arguments, at any position after the
    // first. The first element is the program name and is skipped, so "/manufacturing " with a
    // trailing space matches nothing, and an empty list gives the defaults.
    const Case cases[] = {
        {{"Zandrel"}, false, false},
        {{"Zandrel", "/manufacturing"}, true, false},
        {{"Zandrel", "x", "/simulate", "/manufacturing", "y"}, true, true},
        {{"Zandrel", "/Manufacturing"}, false, false},
        {{"Zandrel", "/MANUFACTURING", "/Simulate"}, false, false},
        {{"Zandrel", "manufacturing", "-manufacturing", "/manufacturing "}, false, false},
        {{"Zandrel", "/manufacturingx"}, false, false},
        // The program name itself never counts.
        {{"/manufacturing"}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Options o = Opts(c.args);
        EXPECT_EQ(o.manufacturing, c.manufacturing);
        EXPECT_EQ(o.simulate, c.simulate);
    }
}

TEST(Opts, TracePathFromArgumentOrEnvironment)
{
    // A /trace= argument wins over the second parameter, which is used only when no such argument
    // is given.
    EXPECT_EQ(Opts({"Zandrel", "/trace=/tmp/a.log"}, "/tmp/env.log").tracePath, QStringLiteral("/tmp/a.log"));
    EXPECT_EQ(Opts({"Zandrel", "/simulate"}, "/tmp/env.log").tracePath, QStringLiteral("/tmp/env.log"));
    EXPECT_TRUE(Opts({"Zandrel"}).tracePath.isEmpty());
    EXPECT_TRUE(Opts({"/trace=/tmp/prog.log"}).tracePath.isEmpty()) << "the program name is not an argument";
}

TEST(Opts, HelpAndVersionAnswerOtherArgumentsDoNot)
{
    EXPECT_TRUE(commandLineInfo({"Zandrel", "--version"}, true).startsWith(QStringLiteral("Zandrel 1.3.939\n")));
    EXPECT_EQ(programVersion(), QStringLiteral("1.3.939"));

    // --help is found even after another switch, and the help names every option.
    const QString help = commandLineInfo({"Zandrel", "/simulate", "--help"}, true);
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: Zandrel [/manufacturing] [/simulate] [/trace=FILE]\n")));
    for (const char* option : {"/manufacturing", "/simulate", "/trace=FILE", "--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // Passing false for the second parameter gives the Russian texts.
    const QString russian = commandLineInfo({"Zandrel", "--help"}, false);
    EXPECT_TRUE(russian.startsWith(QStringLiteral("Запуск: Zandrel"))) << russian.toStdString();
    EXPECT_TRUE(russian.contains(QStringLiteral("--version")));

    // The first of the two wins.
    EXPECT_TRUE(commandLineInfo({"Zandrel", "--version", "--help"}, true).startsWith(QStringLiteral("Zandrel 1.3.939\n")));
    // Anything else, the program name and near misses start the program as before.
    for (const QStringList& args : {QStringList{"Zandrel"}, QStringList{"Zandrel", "/manufacturing", "-h"},
                                    QStringList{"--help"}, QStringList{"Zandrel", "--Help", "-version", "--help=1"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_TRUE(commandLineInfo(args, true).isEmpty());
    }
}

TEST(Opts, VersionPrintsTheLicenceAfterTheVersionInTheChosenLanguage)
{
    const struct {
        bool english;
        const char* licence;
        const char* notHere;
    } cases[] = {
        {true, "License GPL-3.0-or-later: GNU GPL version 3 or later", "Лицензия"},
        {false, "Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней", "License"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        const QStringList lines = commandLineInfo({"Zandrel", "--version"}, c.english).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("Zandrel ") + programVersion());
        EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8(c.licence))) << lines[1].toStdString();
        EXPECT_FALSE(lines.join(QLatin1Char(' ')).contains(QString::fromUtf8(c.notHere)));
        // The licence line printed by --version equals the first line of licenceText, the text the
        // About box shows.
        EXPECT_EQ(licenceText(c.english).section(QLatin1Char('\n'), 0, 0), lines[1]) << "the About box says the same";
    }
}

// ---- the program as a user starts it ------------------------------------------------

#if defined(ZANDREL_PROGRAM) && defined(__linux__)
// An installed copy (outside the build tree, nothing beside it) on a fresh
// home: the command line's own texts follow the locale, and a settings file
// that holds a language wins over it.
TEST(CommandLine, FreshHomeFollowsTheLocale)
{
    struct Case {
        const char* lang;
        int settingsLanguage; // -1: no settings file
        const char* helpStart;
        const char* errorStart;
    };
    // LANG picks the language only when there is no settings file. A stored setting of 1 gives
    // English and 2 gives Russian, whatever the locale.
    const Case cases[] = {
        {"en_US.UTF-8", -1, "Usage: Zandrel", "Zandrel: --reader takes a reader number from 1"},
        {"C.UTF-8", -1, "Usage: Zandrel", "Zandrel: --reader takes a reader number from 1"},
        {"en_GB.UTF-8", -1, "Usage: Zandrel", "Zandrel: --reader takes a reader number from 1"},
        {"ru_RU.UTF-8", -1, "Запуск: Zandrel", "Zandrel: --reader требует номер считывателя от 1"},
        {"ru_RU.UTF-8", 1, "Usage: Zandrel", "Zandrel: --reader takes a reader number from 1"},
        {"en_US.UTF-8", 2, "Запуск: Zandrel", "Zandrel: --reader требует номер считывателя от 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, settings %2").arg(QLatin1String(c.lang)).arg(c.settingsLanguage).toStdString());
        QTemporaryDir dir;
        // The program is copied under a temporary opt/zandrel so that it runs outside the build
        // tree.
        const QString bin = dir.filePath(QStringLiteral("opt/zandrel"));
        const QString home = dir.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QDir().mkpath(home));
        const QString program = QDir(bin).filePath(QStringLiteral("Zandrel"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZANDREL_PROGRAM), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString userSettings = home + QStringLiteral("/.config/Zandrel/ZandrelTool.ini");
        if (c.settingsLanguage >= 0)
            writeLanguageSetting(userSettings, LanguageSetting(c.settingsLanguage));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The other locale variables and the XDG folders are removed, so only LANG and the fresh
        // HOME decide.
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        // Returns -1 if the program has not finished within 60 s; otherwise it returns the exit
        // code and fills both captured streams.
        const auto run = [&](const QStringList& args, QByteArray& out, QByteArray& err) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, args);
            if (!p.waitForFinished(60000))
                return -1;
            out = p.readAllStandardOutput();
            err = p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray out;
        QByteArray err;
        ASSERT_EQ(run({QStringLiteral("--help")}, out, err), 0) << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(out).startsWith(QString::fromUtf8(c.helpStart))) << out.toStdString();
        // An unusable --reader value exits with 2 and prints its message on stderr in the chosen
        // language.
        EXPECT_EQ(run({QStringLiteral("--reader"), QStringLiteral("x")}, out, err), 2);
        EXPECT_TRUE(QString::fromUtf8(err).startsWith(QString::fromUtf8(c.errorStart))) << err.toStdString();

        // Nothing was written beside the program, and no settings file made.
        EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Zandrel")});
        // The settings file exists afterwards only when the case wrote one, so the program itself
        // creates none.
        EXPECT_EQ(QFile::exists(userSettings), c.settingsLanguage >= 0);
    }
}
#endif

// ---- single instance --------------------------------------------------------------

TEST(SingleInstance, SecondInstanceIsRefusedAndTold)
{
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SingleInstanceGuard first(QStringLiteral("QRV514"), dir.path());
    SingleInstanceGuard second(QStringLiteral("QRV514"), dir.path());
    // The lock file is the name plus ".lock" inside the given folder.
    EXPECT_EQ(first.lockPath(), QDir(dir.path()).filePath(QStringLiteral("QRV514.lock")));

    ASSERT_TRUE(claimSingleInstance(first, prompts));
    EXPECT_TRUE(prompts.asked.isEmpty());
    // Acquiring again as the owner still succeeds.
    EXPECT_TRUE(first.tryAcquire()) << "the owner keeps it";

    // The second guard is refused, the user is told exactly once, and that guard never becomes
    // owner.
    EXPECT_FALSE(claimSingleInstance(second, prompts));
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Asked::Kind::Message);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("The program is already running!"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.asked[0].icon, Prompts::Icon::Information);
    EXPECT_FALSE(second.isOwner());
}

TEST(SingleInstance, FreedWhenTheFirstInstanceEnds)
{
    QTemporaryDir dir;
    {
        SingleInstanceGuard first(QStringLiteral("QRV514"), dir.path());
        ASSERT_TRUE(first.tryAcquire());
    }
    SingleInstanceGuard next(QStringLiteral("QRV514"), dir.path());
    EXPECT_TRUE(next.tryAcquire());
}

#if defined(__linux__)
TEST(SingleInstance, LockOfADeadInstanceIsTakenOver)
{
    QTemporaryDir dir;
    // What a crashed instance leaves behind: a lock file naming a process that is gone.
    QProcess dead;
    dead.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(dead.waitForStarted());
    const qint64 deadPid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished());
    QFile f(QDir(dir.path()).filePath(QStringLiteral("QRV514.lock")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(deadPid) + "\nZandrel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();

    SingleInstanceGuard guard(QStringLiteral("QRV514"), dir.path());
    EXPECT_TRUE(guard.tryAcquire());
}
#endif

TEST(SingleInstance, RefusedInstanceBringsTheRunningOneToTheFront)
{
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SingleInstanceGuard first(QStringLiteral("QRV514"), dir.path());
    ASSERT_TRUE(claimSingleInstance(first, prompts));
    ASSERT_TRUE(first.isListening());
    QSignalSpy raised(&first, &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(QStringLiteral("QRV514"), dir.path());
    EXPECT_FALSE(claimSingleInstance(second, prompts));
    ASSERT_EQ(prompts.messages(), QStringList{QStringLiteral("The program is already running!")});
    // The refused instance's request reaches the owner, which emits activationRequested exactly
    // once.
    ASSERT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);
}

TEST(SingleInstance, StrayConnectionsRaiseNothing)
{
    QTemporaryDir dir;
    SingleInstanceGuard first(QStringLiteral("QRV514"), dir.path());
    ASSERT_TRUE(first.tryAcquire());
    QSignalSpy raised(&first, &SingleInstanceGuard::activationRequested);
    // Three stray payloads, each on its own connection: a short line, 4096 bytes, and nothing at
    // all. None of them may raise the window.
    for (const QByteArray& junk : {QByteArray("hello\n"), QByteArray(4096, 'x'), QByteArray()}) {
        QLocalSocket s;
        s.connectToServer(first.serverName());
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(junk);
        s.flush();
        s.disconnectFromServer();
    }
    // The real request after them is still heard, and only it.
    SingleInstanceGuard second(QStringLiteral("QRV514"), dir.path());
    EXPECT_TRUE(second.requestActivation());
    ASSERT_TRUE(raised.wait(5000));
    // Processing events lets any extra emission arrive before the count, so exactly one proves the
    // junk raised nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised.count(), 1);
}

#if defined(__linux__)
TEST(SingleInstance, LeftoverSocketOfACrashIsReplacedAndNoOwnerMeansNoWait)
{
    QTemporaryDir dir;
    SingleInstanceGuard probe(QStringLiteral("QRV514"), dir.path());
    // Nobody owns the lock: asking gives up at once.
    EXPECT_FALSE(probe.requestActivation(200));
    // A crashed owner leaves its socket file behind.
    QFile stale(probe.serverName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstanceGuard owner(QStringLiteral("QRV514"), dir.path());
    ASSERT_TRUE(owner.tryAcquire());
    EXPECT_TRUE(owner.isListening());
    QSignalSpy raised(&owner, &SingleInstanceGuard::activationRequested);
    EXPECT_TRUE(probe.requestActivation());
    EXPECT_TRUE(raised.wait(5000));
}
#endif

TEST(SingleInstance, MainWindowComesBackFromTheTaskBar)
{
    MainFormBench b;
    b.create();
    b.form->showMaximized();
    b.form->showMinimized();
    ASSERT_TRUE(b.form->isMinimized());
    // bringToFront restores a minimized window to the maximized state it had before.
    b.form->bringToFront();
    EXPECT_FALSE(b.form->isMinimized());
    EXPECT_TRUE(b.form->isVisible());
    EXPECT_TRUE(b.form->windowState().testFlag(Qt::WindowMaximized)) << "maximized as it was";
}

// ---- settings file ----------------------------------------------------------------

TEST(SettingsPath, BesideTheProgramOnlyWhenPortable)
{
    struct Case {
        const char* name;
        ProgramFolder folder;
        QString configDir;
        QString expected;
    };
    // The cases show the rule: the settings file goes beside the program only for a build tree, or
    // for a folder with its own file that can be written. Never in a system folder, and always
    // beside the program when there is no configuration folder.
    const QString app = QStringLiteral("/opt/zandrel/bin");
    const QString config = QStringLiteral("/home/u/.config/Zandrel");
    const QString beside = app + QStringLiteral("/ZandrelTool.ini");
    const QString user = config + QStringLiteral("/ZandrelTool.ini");
    // ProgramFolder: dir, buildTree, settingsPresent, writable, systemFolder
    const Case cases[] = {
        {"build tree", {app, true, false, true, false}, config, beside},
        {"portable copy with its file", {app, false, true, true, false}, config, beside},
        {"writable alone is no sign", {app, false, false, true, false}, config, user},
        {"installed, read-only", {app, false, false, false, false}, config, user},
        {"portable file but read-only", {app, false, true, false, false}, config, user},
        // Root can write /usr/bin, and an older version left its file there.
        {"system folder, as root", {QStringLiteral("/usr/bin"), false, true, true, true}, QStringLiteral("/root/.config/Zandrel"),
         QStringLiteral("/root/.config/Zandrel/ZandrelTool.ini")},
        {"build tree under /usr", {QStringLiteral("/usr/src/z/build"), true, false, true, true}, config, user},
        // Nowhere else to go: the program's folder, where reading still works.
        {"no configuration folder", {app, false, false, false, false}, QString(), beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseSettingsPath(c.folder, c.configDir), c.expected);
    }
}

TEST(SettingsPath, ProgramFolderIsLookedAtOnDisk)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(app));
    // The second argument is the build folder. This folder shows no sign of being portable, so its
    // writability is not even probed.
    ProgramFolder f = inspectProgramFolder(app, dir.filePath(QStringLiteral("build")));
    EXPECT_FALSE(f.buildTree);
    EXPECT_FALSE(f.settingsPresent);
    EXPECT_FALSE(f.writable) << "no sign of a portable program: not even tried";
    EXPECT_FALSE(f.systemFolder);
    EXPECT_FALSE(isPortable(f));
    // Once the folder counts as the build tree, writability is tried and succeeds in the temporary
    // folder.
    EXPECT_TRUE(inspectProgramFolder(app, app).writable);

    // The same folder by another spelling or through a link is the build tree.
    EXPECT_TRUE(inspectProgramFolder(app, app + QStringLiteral("/../bin/")).buildTree);
    ASSERT_TRUE(QFile::link(app, dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(inspectProgramFolder(dir.filePath(QStringLiteral("link")), app).buildTree);
    EXPECT_FALSE(inspectProgramFolder(app, QString()).buildTree);

    QFile ini(QDir(app).filePath(QStringLiteral("ZandrelTool.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    // A settings file in a writable folder makes the copy portable.
    f = inspectProgramFolder(app, QString());
    EXPECT_TRUE(f.settingsPresent);
    EXPECT_TRUE(isPortable(f));
}

#if defined(__linux__)
TEST(SettingsPath, SystemProgramFolders)
{
    const struct {
        const char* dir;
        bool system;
    } cases[] = {
        {"/usr/bin", true}, {"/usr/local/bin", true}, {"/usr/bin/", true}, {"/bin", true}, {"/sbin", true},
        {"/usr/../home/u/zandrel", false}, {"/home/u/zandrel", false}, {"/opt/zandrel", false},
        {"/usrx/bin", false}, {"/tmp/usr/bin", false},
    };
    // Checked by path components after normalizing: /usr/bin/ counts, while /usrx/bin,
    // /tmp/usr/bin and "/usr/../home/u/zandrel" do not.
    for (const auto& c : cases)
        EXPECT_EQ(platform::isSystemProgramFolder(QString::fromLatin1(c.dir)), c.system) << c.dir;
}
#endif

TEST(SettingsPath, WritabilityIsTried)
{
    QTemporaryDir dir;
    // The probe writes and removes a file, so the folder is empty afterwards. A missing path, an
    // empty path and a plain file all give false.
    EXPECT_TRUE(isDirectoryWritable(dir.path()));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the probe leaves nothing behind";
    EXPECT_FALSE(isDirectoryWritable(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(isDirectoryWritable(QString()));
    QFile file(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(isDirectoryWritable(file.fileName()));
}

// ---- restart ----------------------------------------------------------------------

#if defined(__linux__)
TEST(Restart, CommandPassesPathAndArgumentsAsParameters)
{
    // The script text is fixed: the program path becomes $0 and the arguments become $@. Neither
    // is spliced into the script, so spaces and quotes survive.
    const ShellCommand c = delayedStartCommand("/opt/my dir/Zandrel", {"/manufacturing", "/trace=a b"});
    EXPECT_EQ(c.program, QStringLiteral("/bin/sh"));
    ASSERT_EQ(c.arguments.size(), 5);
    EXPECT_EQ(c.arguments[0], QStringLiteral("-c"));
    EXPECT_EQ(c.arguments[1], QStringLiteral("sleep 2; exec \"$0\" \"$@\""));
    EXPECT_EQ(c.arguments[2], QStringLiteral("/opt/my dir/Zandrel"));
    EXPECT_EQ(c.arguments[3], QStringLiteral("/manufacturing"));
    EXPECT_EQ(c.arguments[4], QStringLiteral("/trace=a b"));
    EXPECT_FALSE(c.arguments[1].contains(QStringLiteral("Zandrel")));
}

TEST(Restart, ShellStartsTheProgramWithItsArgumentsUntouched)
{
    QTemporaryDir dir;
    // A program path and arguments that would break or run code if spliced into the command.
    const QString folder = dir.filePath(QStringLiteral("it's a \"dir\" $(touch pwned)"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/Zandrel `x`");
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZANDREL_TEST_OUT\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList args{QStringLiteral("/manufacturing"), QStringLiteral("a b; rm -rf x"), QStringLiteral("$HOME")};
    // The third argument 0 replaces the default behind the "sleep 2" above.
    const ShellCommand c = delayedStartCommand(program, args, 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZANDREL_TEST_OUT"), out);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(c.program, c.arguments);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);

    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The arguments must arrive exactly as given, one per line, with $HOME and the semicolon left
    // unexpanded.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), args.join('\n') + '\n');
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}
#endif

} // namespace
} // namespace zt::test
