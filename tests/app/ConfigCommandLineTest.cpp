#include "app/ConfigCommandLine.h"
#include "assembly/DeviceWindowAssembly.h"
#include "production/ConfigFileActions.h"
#include "production/ProductionPage.h"
#include "sim/SimDetectorFirmware.h"
#include "sim/SimTag.h"
#include "support/DeviceBench.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Action = ConfigCommand::Action;

TEST(ConfigCommandArguments, MakeOneCommandOrSayWhatIsWrong)
{
    struct Case {
        QStringList args;
        Action action;
        QString file;
        bool verify;
        int reader;
        const char* error;
    } cases[] = {
        {{"/manufacturing"}, Action::None, {}, false, 0, ""},
        {{"/simulate", "--export-config", "a.json"}, Action::Export, "a.json", false, 0, ""},
        {{"--import-config", "b.json", "--verify", "--reader", "2"}, Action::Import, "b.json", true, 2, ""},
        {{"--reader", "1", "--compare-config", "--verify.json"}, Action::Compare, "--verify.json", false, 1, ""},
        {{"--import-config"}, Action::None, {}, false, 0, "--import-config needs a value after it."},
        {{"--export-config", "a", "--compare-config", "b"}, Action::Export, "a", false, 0,
         "Give one of --export-config, --import-config, --compare-config."},
        {{"--export-config", "a", "--reader", "0"}, Action::Export, "a", false, 0,
         "--reader takes a reader number from 1, not \"0\"."},
        {{"--export-config", "a", "--verify"}, Action::Export, "a", true, 0, "--verify goes with --import-config."},
        {{"--verify"}, Action::None, {}, true, 0, "--verify and --reader go with a configuration command."},
        {{"--EXPORT-CONFIG", "a"}, Action::None, {}, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ConfigCommand cmd = parseConfigCommand(QStringList{"Zandrel"} + c.args);
        EXPECT_EQ(cmd.errorEnglish, QString::fromUtf8(c.error));
        EXPECT_EQ(cmd.errorRussian.isEmpty(), QString::fromUtf8(c.error).isEmpty());
        if (*c.error)
            continue;
        EXPECT_EQ(cmd.action, c.action);
        EXPECT_EQ(cmd.file, c.file);
        EXPECT_EQ(cmd.verify, c.verify);
        EXPECT_EQ(cmd.reader, c.reader);
        EXPECT_EQ(cmd.wanted(), c.action != Action::None);
    }
}

// The program as the production line runs it: readers on a virtual clock,
// no window shown.
struct CommandBench {
    TestContext t;
    sim::SimTag tag;
    sim::SimDetectorFirmware detector{t.clock};
    sim::SimReader* reader = nullptr;
    QStringList out;
    QStringList err;
    // Dialogs as the program shows them on the console.
    ConsolePrompts console{[this](const QString& l) { err << l; }};

    explicit CommandBench(bool withDetector = true)
    {
        t.writeLanguage(1);
        t.ctx.prompts = &console;
        reader = &t.hid.plugReader(false);
        tag.setUid(sim::SimTag::stUid(0x00A1B2C3));
        if (withDetector)
            reader->setTag(&tag, &detector);
    }

    int run(const QStringList& args)
    {
        int code = -1;
        {
            ConfigCommandRunner runner(
                t.ctx, parseConfigCommand(QStringList{"Zandrel"} + args), [this](const QString& l) { out << l; },
                [this](const QString& l) { err << l; });
            runner.start();
            t.hid.start();
            EXPECT_TRUE(t.clock.runUntil([&] { return runner.finished(); }, 200000));
            code = runner.exitCode();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return code;
    }
    [[nodiscard]] QString path(const char* name) const { return t.dir.filePath(QString::fromUtf8(name)); }
    // Output lines without their time stamps.
    [[nodiscard]] QStringList texts() const
    {
        QStringList o;
        for (const QString& l : out)
            o << (l.contains(QStringLiteral(" -- ")) ? l.section(QStringLiteral(" -- "), 1) : l);
        return o;
    }
};

QList<int> commands(const sim::SimDetector& d)
{
    QList<int> out;
    for (const auto& r : d.requests())
        out << r.command;
    return out;
}

TEST(ConfigCommandRun, ExportsTheDetectorItFinds)
{
    CommandBench b;
    const QString file = b.path("reference.json");
    EXPECT_EQ(b.run({"--export-config", file}), kConfigExitOk);
    EXPECT_EQ(b.out.first(), "Detector found on reader 1.");
    EXPECT_EQ(b.texts().last(), QStringLiteral("Configuration saved to %1.").arg(file));
    EXPECT_TRUE(b.err.isEmpty()) << b.err.join('\n').toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto c = configfile::read(f.readAll());
    ASSERT_TRUE(c.config);
    EXPECT_EQ(c.config->groups.size(), 10u);
    EXPECT_EQ(c.config->source.serialNumber, 1234u);
    // The window's own first reads, then the sheet's read of every group.
    EXPECT_EQ(commands(b.detector), (QList<int>{46, 102, 102, 5, 44, 50, 16, 52, 69, 46}));
}

TEST(ConfigCommandRun, ExitCodesSayHowItEnded)
{
    // The reference: a detector configured otherwise than the one written.
    CommandBench ref;
    ref.detector.state.thresholds[2] = 300;
    ref.detector.state.settings.LED_Alarm_PWM = 321;
    const QString file = ref.path("reference.json");
    ASSERT_EQ(ref.run({"--export-config", file}), kConfigExitOk);
    CommandBench legacy;
    legacy.detector.state.legacyLayout = true;
    legacy.detector.state.sw_min = 26;
    const QString legacyFile = legacy.path("legacy.json");
    ASSERT_EQ(legacy.run({"--export-config", legacyFile}), kConfigExitOk);

    struct Case {
        const char* what;
        QStringList args;
        std::function<void(CommandBench&)> setup;
        int code;
        QStringList lastLines; // of the output, or of the errors when they say why
    } cases[] = {
        {"compare, differing", {"--compare-config", file}, {}, kConfigExitDifferences,
         {"The device differs from the sheet; rows that differ: 2", "  Settings, LED_Alarm_PWM: file 321, device 500",
          "  Alarms, CO(L1): file 30, device 20"}},
        {"compare, alike", {"--compare-config", file},
         [](CommandBench& b) {
             b.detector.state.thresholds[2] = 300;
             b.detector.state.settings.LED_Alarm_PWM = 321;
         },
         kConfigExitOk, {"The device has the configuration of the sheet: no differences."}},
        {"import and verify", {"--import-config", file, "--verify"}, {}, kConfigExitOk, {"Configuration verified."}},
        {"import, a write dropped", {"--import-config", file, "--verify"},
         [](CommandBench& b) { b.detector.dropNextWriteOf = 17; }, kConfigExitDifferences,
         {"Configuration differs from what was sent; rows that differ: 1", "  Alarms, CO(L1): sent 30, read 20"}},
        {"import without verify", {"--import-config", file}, {}, kConfigExitOk, {"Complete."}},
        {"a file of the other layout", {"--import-config", legacyFile}, {}, kConfigExitRefused,
         {QStringLiteral("The file %1 was not loaded. The file was saved from a detector with the legacy settings "
                         "layout (firmware 1.26); the connected detector (firmware 1.85) uses the current layout.")
              .arg(legacyFile)}},
        {"no file", {"--compare-config", ref.path("none.json")}, {}, kConfigExitRefused,
         {QStringLiteral("The file %1 was not loaded: No such file or directory.").arg(ref.path("none.json"))}},
        {"no detector on the reader", {"--export-config", ref.path("x.json")},
         [](CommandBench& b) { b.reader->setTag(nullptr, nullptr); }, kConfigExitNoDetector, {"No detector found."}},
        {"no such reader", {"--export-config", ref.path("x.json"), "--reader", "2"}, {}, kConfigExitNoDetector,
         {"No detector found on reader 2."}},
        {"a detector that stops answering", {"--import-config", file, "--verify"},
         [](CommandBench& b) {
             b.detector.setHandler(17, [&b](const QByteArray&) {
                 b.detector.faults.ignoreRequests = true;
                 return QByteArray();
             });
         },
         kConfigExitFailed, {"Configuration not verified: the write did not end."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandBench b;
        if (c.setup)
            c.setup(b);
        EXPECT_EQ(b.run(c.args), c.code);
        // Why a command was refused goes to the errors; progress and
        // differences to the output.
        const bool refused = c.code == kConfigExitRefused || c.code == kConfigExitNoDetector;
        const QStringList all = refused ? b.err : b.texts();
        if (c.code == kConfigExitFailed) {
            EXPECT_EQ(b.err, QStringList{"The detector did not complete the work."});
        }
        EXPECT_EQ(b.err.isEmpty(), c.code == kConfigExitOk || c.code == kConfigExitDifferences)
            << b.err.join('\n').toStdString();
        ASSERT_GE(all.size(), c.lastLines.size());
        EXPECT_EQ(all.mid(all.size() - c.lastLines.size()), c.lastLines);
    }
    EXPECT_FALSE(QFile::exists(ref.path("x.json")));
}

TEST(ConfigCommandRun, WritesTheBytesThePageWrites)
{
    CommandBench ref;
    ref.detector.state.coefficients.o2[5] = -1.25f;
    ref.detector.state.radio.settings.period = 900;
    ref.detector.state.sensorStatus = {1, 2, 0, 1};
    const QString file = ref.path("reference.json");
    ASSERT_EQ(ref.run({"--export-config", file}), kConfigExitOk);

    CommandBench line;
    ASSERT_EQ(line.run({"--import-config", file}), kConfigExitOk);

    DeviceBench page;
    page.window->setActivePage(TMDIChild::PageProduction);
    ASSERT_TRUE(page.settle());
    ASSERT_TRUE(configFileActionsOf(*page.window).loadFrom(file));
    page.takeRequests();
    productionPageOf(*page.window).sendAllButton->click();
    ASSERT_TRUE(page.settle());
    const auto fromPage = page.takeRequests();

    const auto fromLine = line.detector.requests().mid(line.detector.requests().size() - 10);
    ASSERT_EQ(commandsOf(fromLine), (QList<int>{85, 6, 7, 8, 17, 43, 54, 49, 45, 68}));
    ASSERT_GE(fromPage.size(), fromLine.size());
    for (int i = 0; i < fromLine.size(); ++i) {
        EXPECT_EQ(fromPage[i].command, fromLine[i].command);
        EXPECT_EQ(fromPage[i].payload.toHex(), fromLine[i].payload.toHex()) << fromLine[i].command;
    }
    EXPECT_EQ(line.detector.state.coefficients.o2, ref.detector.state.coefficients.o2);
    EXPECT_EQ(line.detector.state.sensorStatus, ref.detector.state.sensorStatus);
    EXPECT_EQ(line.detector.state.radio.settings.period, 900);
}

} // namespace
} // namespace zt::test
