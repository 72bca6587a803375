#include "app/Opts.h"
#include "app/Restart.h"
#include "app/SettingsPath.h"
#include "app/SingleInstance.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
    EXPECT_EQ(Opts({"Zandrel", "/trace=/tmp/a.log"}, "/tmp/env.log").tracePath, QStringLiteral("/tmp/a.log"));
    EXPECT_EQ(Opts({"Zandrel", "/simulate"}, "/tmp/env.log").tracePath, QStringLiteral("/tmp/env.log"));
    EXPECT_TRUE(Opts({"Zandrel"}).tracePath.isEmpty());
    EXPECT_TRUE(Opts({"/trace=/tmp/prog.log"}).tracePath.isEmpty()) << "the program name is not an argument";
}

TEST(Opts, HelpAndVersionAnswerOtherArgumentsDoNot)
{
    EXPECT_TRUE(commandLineInfo({"Zandrel", "--version"}, true).startsWith(QStringLiteral("Zandrel 1.3.939\n")));
    EXPECT_EQ(programVersion(), QStringLiteral("1.3.939"));

    const QString help = commandLineInfo({"Zandrel", "/simulate", "--help"}, true);
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: Zandrel [/manufacturing] [/simulate] [/trace=FILE]\n")));
    for (const char* option : {"/manufacturing", "/simulate", "/trace=FILE", "--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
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
        EXPECT_EQ(licenceText(c.english).section(QLatin1Char('\n'), 0, 0), lines[1]) << "the About box says the same";
    }
}

// ---- single instance --------------------------------------------------------------

TEST(SingleInstance, SecondInstanceIsRefusedAndTold)
{
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SingleInstanceGuard first(QStringLiteral("QRV514"), dir.path());
    SingleInstanceGuard second(QStringLiteral("QRV514"), dir.path());
    EXPECT_EQ(first.lockPath(), QDir(dir.path()).filePath(QStringLiteral("QRV514.lock")));

    ASSERT_TRUE(claimSingleInstance(first, prompts));
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(first.tryAcquire()) << "the owner keeps it";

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

// ---- settings file ----------------------------------------------------------------

TEST(SettingsPath, NextToTheProgramUnlessItsFolderIsReadOnly)
{
    struct Case {
        bool writable;
        QString configDir;
        QString expected;
    };
    const Case cases[] = {
        {true, "/home/u/.config/Zandrel", "/opt/zandrel/bin/ZandrelTool.ini"},
        {false, "/home/u/.config/Zandrel", "/home/u/.config/Zandrel/ZandrelTool.ini"},
        // Nowhere else to go: the program's folder, where reading still works.
        {false, "", "/opt/zandrel/bin/ZandrelTool.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseSettingsPath("/opt/zandrel/bin", c.writable, c.configDir), c.expected);
}

TEST(SettingsPath, WritabilityIsTried)
{
    QTemporaryDir dir;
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

TEST(Restart, CommandPassesPathAndArgumentsAsParameters)
{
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
    EXPECT_EQ(QString::fromUtf8(result.readAll()), args.join('\n') + '\n');
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

} // namespace
} // namespace zt::test
