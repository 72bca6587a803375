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
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>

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
        // Options are exact: a mistyped one is an error, never a window.
        {{"--EXPORT-CONFIG", "a"}, Action::None, {}, false, 0, "Unknown option --EXPORT-CONFIG."},
        {{"/simulate", "--bogus"}, Action::None, {}, false, 0, "Unknown option --bogus."},
        {{"--import-config", "b.json", "--include-coefficients"}, Action::Import, "b.json", false, 0, ""},
        {{"--compare-config", "b.json", "--include-coefficients"}, Action::Compare, "b.json", false, 0,
         "--include-coefficients goes with --import-config."},
        // Qt's own options and the program's switches are not judged here.
        {{"-platform", "offscreen", "/manufacturing", "--help"}, Action::None, {}, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ConfigCommand cmd = parseConfigCommand(QStringList{"Zandrel"} + c.args);
        EXPECT_EQ(cmd.errorEnglish, QString::fromUtf8(c.error));
        EXPECT_EQ(cmd.errorRussian.isEmpty(), QString::fromUtf8(c.error).isEmpty());
        // Only a mistyped option is answered with the usage text.
        EXPECT_EQ(cmd.showUsage, QString::fromUtf8(c.error).startsWith(QStringLiteral("Unknown option")));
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
         [](CommandBench& b) { b.reader->setTag(nullptr, nullptr); }, kConfigExitNoDetector,
         {"No detector found on any reader."}},
        {"no detector on the reader named", {"--export-config", ref.path("x.json"), "--reader", "1"},
         [](CommandBench& b) { b.reader->setTag(nullptr, nullptr); }, kConfigExitNoDetector,
         {"No detector on reader 1."}},
        {"no such reader", {"--export-config", ref.path("x.json"), "--reader", "2"}, {}, kConfigExitNoDetector,
         {"There is no reader 2: readers found: 1."}},
        {"no reader at all", {"--export-config", ref.path("x.json")},
         [](CommandBench& b) { b.t.hid.unplug(b.reader->instanceId()); }, kConfigExitNoDetector, {"No reader found."}},
        {"a detector that stops answering", {"--import-config", file, "--verify"},
         [](CommandBench& b) {
             b.detector.setHandler(17, [&b](const QByteArray&) {
                 b.detector.faults.ignoreRequests = true;
                 return QByteArray();
             });
         },
         kConfigExitFailed,
         // What is left is said exactly: the alarm thresholds were the last
         // answer, the gas ranges went out unanswered.
         {"The detector stopped answering. Written: Settings, Coef O2, Coef CO, Coef H2S, Alarms. Sent without an "
          "answer: Gas Range. Not written: Sensor Accelerator, Volt Range, Radio, Sensors Status.",
          "Configuration not verified: the write did not end."}},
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
    // Both read the detector before they write it.
    const auto fromPage = page.takeRequests().mid(8);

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

// --- Hand-edited files ---------------------------------------------------------

// What a simulated detector keeps of its configuration, from its memory.
struct Stored {
    coef::CoefficientImage coefficients;
    alarms::ThresholdTable thresholds{};
    ranges::GasRangeTable gasRanges{};
    ranges::VoltRangeTable voltRanges{};
    QByteArray settings;
    radio::RadioSettings radio;
    units::SensorStatus sensorStatus{};
    bool operator==(const Stored&) const = default;
};

Stored storedOf(const sim::SimDetectorFirmware::State& s)
{
    const auto layout = s.legacyLayout ? settings::Layout::Legacy : settings::Layout::Current;
    return {s.coefficients, s.thresholds,  s.gasRanges, s.voltRanges, settings::encodeAnswer(layout, s.settings).toHex(),
            s.radio.settings, s.sensorStatus};
}

void PrintTo(const Stored& s, std::ostream* os)
{
    *os << "settings " << s.settings.constData() << ", thresholds";
    for (auto t : s.thresholds)
        *os << ' ' << t;
    *os << ", status";
    for (auto t : s.sensorStatus)
        *os << ' ' << int(t);
    *os << ", freq1 " << s.radio.freq1;
}

// The file's text with one row of one group given another value, written
// as a hand would write it.
QString withRow(QString text, const QString& group, const QString& row, const QString& value)
{
    const int at = text.indexOf(QStringLiteral("\"%1\": {").arg(group));
    const int rowAt = text.indexOf(QStringLiteral("\"%1\": ").arg(row), at);
    EXPECT_TRUE(at >= 0 && rowAt >= 0) << qPrintable(group + ' ' + row);
    const int from = rowAt + row.size() + 4;
    int to = from;
    while (to < text.size() && text[to] != u',' && text[to] != u'\n')
        ++to;
    return text.replace(from, to - from, value);
}

QString withGroupNull(QString text, const QString& group, settings::Layout layout)
{
    const configfile::Grid grid = [&] {
        for (const auto g : configfile::allGroups())
            if (configfile::groupKey(g) == group)
                return g;
        return configfile::Grid::Settings;
    }();
    for (const QString& row : configfile::rowNames(grid, layout))
        text = withRow(text, group, row, QStringLiteral("null"));
    return text;
}

// The reference a file is exported from: configured otherwise than a
// detector as it leaves the factory in every group.
void configureReference(sim::SimDetectorFirmware::State& s)
{
    s.coefficients.o2[1] = 0.5f;
    s.coefficients.co[4] = 12.25f;
    s.coefficients.h2s[0] = -7.0f;
    s.coefficients.accel = {3.0f, 3.0f, 3.0f, 3.0f};
    s.thresholds = {500, 180, 300, 150, 1500, 240, 600, 250};
    s.gasRanges = {200, 220, 0, 3000, 0, 1000, 0, 5000};
    s.voltRanges = {1, 2, 3, 4, 5, 6};
    s.settings.LED_Alarm_PWM = 999;
    s.settings.BattLow = 77;
    s.radio.settings.freq1 = 869000000;
    s.radio.settings.period = 3600;
    s.radio.settings.bandwidth = 2;
    s.sensorStatus = {0, 2, 0, 1};
}

// A detector written from the reference's file: channel 1 of the radio;
// channels 2 and 3 switched off.
sim::SimDetectorFirmware::State written(sim::SimDetectorFirmware::State s)
{
    s.radio.settings.sf2 = s.radio.settings.sf3 = s.radio.settings.power2 = s.radio.settings.power3 = 0;
    s.radio.settings.freq2 = s.radio.settings.freq3 = 0;
    return s;
}

QList<int> writesOf(const sim::SimDetector& d)
{
    static const QList<int> writes{85, 6, 7, 8, 17, 43, 54, 49, 45, 68};
    QList<int> out;
    for (int c : commands(d))
        if (writes.contains(c))
            out << c;
    return out;
}

TEST(ConfigCommandImport, HandEditedFilesAreCheckedBeforeAnythingIsWritten)
{
    CommandBench ref;
    configureReference(ref.detector.state);
    const QString file = ref.path("reference.json");
    ASSERT_EQ(ref.run({"--export-config", file}), kConfigExitOk);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const auto reference = ref.detector.state;
    // A legacy detector's file: it keeps a sensor status from minor version 15 on.
    CommandBench legacyRef;
    legacyRef.detector.state.legacyLayout = true;
    legacyRef.detector.state.sw_min = 20;
    const QString legacyFile = legacyRef.path("legacy.json");
    ASSERT_EQ(legacyRef.run({"--export-config", legacyFile}), kConfigExitOk);

    using State = sim::SimDetectorFirmware::State;
    struct Case {
        const char* what;
        std::function<QString(QString)> edit; // the file's text, edited
        QStringList options;
        int code;
        // Stdout holds it (done) or it is the last line of stderr (refused).
        QString line;
        // What the detector keeps afterwards; unset: what it kept before.
        std::function<void(State& expected, const State& before)> stored;
        bool readerOpened = true;
        QList<int> notSent = {};
        std::function<void(CommandBench&)> setup = {};
        const QString* path = nullptr;
    } cases[] = {
        {"a clean file", {}, {}, kConfigExitOk, "Configuration verified.", [](State&, const State&) {}},
        {"null rows keep the detector's values",
         [](QString t) {
             t = withRow(t, "settings", "BattLow", "null");
             return withRow(t, "sensorStatus", "CO", "null");
         },
         {}, kConfigExitOk, "Configuration verified.",
         [](State& e, const State& before) {
             e.settings.BattLow = before.settings.BattLow;
             e.sensorStatus[1] = before.sensorStatus[1];
         }},
        {"a group null as a whole is not sent",
         [](QString t) { return withGroupNull(t, "settings", settings::Layout::Current); }, {}, kConfigExitOk,
         "Configuration verified.", [](State& e, const State& before) { e.settings = before.settings; }, true, {85}},
        {"a first level above the air",
         [](QString t) { return withRow(t, "alarms", "O2(L1)", "25"); }, {}, kConfigExitRefused,
         "The file %1 was not loaded. The group \"Alarms\" breaks a rule of its page: O2/E-Chem: Alarm1 must be < "
         "20.9 %!",
         {}, false},
        {"levels in the wrong order",
         [](QString t) { return withRow(withRow(t, "alarms", "CO(L1)", "500"), "alarms", "CO(L2)", "0"); }, {},
         kConfigExitRefused,
         "The file %1 was not loaded. The group \"Alarms\" breaks a rule of its page: CO: Alarm1 must be < or = "
         "Alarm2!",
         {}, false},
        {"a threshold that would wrap, quoted as written",
         [](QString t) { return withRow(t, "alarms", "CH4(L1)", "1e15"); }, {}, kConfigExitRefused,
         "The file %1 was not loaded. In the group \"Alarms\" the row \"CH4(L1)\" holds 1e15: CxHy: Alarm1 must be "
         "from 0 to 655.35.",
         {}, false},
        {"a range beyond its page's bound", [](QString t) { return withRow(t, "gasRange", "H2S(max)", "700"); }, {},
         kConfigExitRefused,
         "The file %1 was not loaded. The group \"Gas Range\" breaks a rule of its page: H2S: Range max must be < or "
         "= 600",
         {}, false},
        {"a sensor status the firmware does not know",
         [](QString t) { return withRow(t, "sensorStatus", "CO", "9"); }, {}, kConfigExitRefused,
         "The file %1 was not loaded. In the group \"Sensors Status\" the row \"CO\" holds 9: the firmware knows "
         "only 0, 1, 2.",
         {}, false},
        {"a frequency the Radio page cannot show",
         [](QString t) { return withRow(t, "radio", "Freq", "930000000"); }, {}, kConfigExitRefused,
         "The file %1 was not loaded. In the group \"Radio\" the row \"Freq\" holds 930000000: a whole number from 0 "
         "to 927500000.",
         {}, false},
        {"a format version that is no number",
         [](QString t) { return t.replace("\"formatVersion\": 1", "\"formatVersion\": \"x\""); }, {},
         kConfigExitRefused,
         "The file %1 was not loaded: its format version \"x\" is not 1; it was written by another version of the "
         "program.",
         {}, false},
        {"a file larger than any configuration", [](QString t) { return t + QString(2 * 1024 * 1024, u' '); }, {},
         kConfigExitRefused,
         "The file %1 was not loaded: it is larger than any configuration (%2 bytes; at most 1048576).", {},
         false},
        {"values finer than the detector keeps",
         [](QString t) { return withRow(withRow(t, "alarms", "O2(L1)", "19.55"), "gasRange", "CH4(zero)", "0.055"); },
         {}, kConfigExitOk, "Alarms, O2(L1): 19.55 is kept by the detector as 19.6.",
         [](State& e, const State&) {
             e.thresholds[alarms::O2Alarm1] = 196;
             e.gasRanges[ranges::CxHyMin] = 6;
         }},
        {"coefficients of another detector are left",
         [](QString t) { return t.replace("\"serialNumber\": 1234", "\"serialNumber\": 9999"); }, {}, kConfigExitOk,
         "Not written: Coef O2, Coef CO, Coef H2S. The file was saved from detector 9999; these belong to its sensors, "
         "not to those of detector 1234.",
         [](State& e, const State& before) {
             e.coefficients.o2 = before.coefficients.o2;
             e.coefficients.co = before.coefficients.co;
             e.coefficients.h2s = before.coefficients.h2s;
         },
         true, {6, 7, 8}},
        {"coefficients of another detector, asked for",
         [](QString t) { return t.replace("\"serialNumber\": 1234", "\"serialNumber\": 9999"); },
         {"--include-coefficients"}, kConfigExitOk,
         "The sensor coefficients of detector 9999 are written into detector 1234 as asked.",
         [](State&, const State&) {}},
        {"a sensor status the detector's firmware cannot take", {}, {}, kConfigExitRefused,
         "Nothing was written from %1: it holds the group \"Sensors Status\", which the firmware of this detector "
         "(1.14) cannot take.",
         {}, true, {},
         [](CommandBench& b) {
             b.detector.state.legacyLayout = true;
             b.detector.state.sw_min = 14;
         },
         &legacyFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandBench b;
        if (c.setup)
            c.setup(b);
        QString path = c.path ? *c.path : file;
        if (c.edit) {
            path = b.path("edited.json");
            QFile e(path);
            ASSERT_TRUE(e.open(QIODevice::WriteOnly));
            e.write(c.edit(text).toUtf8());
        }
        const State before = b.detector.state;
        EXPECT_EQ(b.run(QStringList{"--import-config", path, "--verify"} + c.options), c.code);
        QString line = c.line.contains(QStringLiteral("%1")) ? c.line.arg(path) : c.line;
        if (line.contains(QStringLiteral("%2")))
            line = line.arg(QFileInfo(path).size());
        if (c.code == kConfigExitRefused) {
            ASSERT_FALSE(b.err.isEmpty());
            EXPECT_EQ(b.err.last(), line);
            EXPECT_TRUE(writesOf(b.detector).isEmpty()) << commands(b.detector).size();
        } else {
            EXPECT_TRUE(b.texts().contains(line)) << b.texts().join('\n').toStdString();
            EXPECT_TRUE(b.err.isEmpty()) << b.err.join('\n').toStdString();
            // A row that went out is never reported as not read.
            EXPECT_FALSE(b.texts().join('\n').contains(QStringLiteral("not read")));
        }
        EXPECT_EQ(!commands(b.detector).isEmpty(), c.readerOpened);
        for (int command : c.notSent)
            EXPECT_FALSE(writesOf(b.detector).contains(command)) << command;
        State expected = before;
        if (c.stored) {
            expected = written(reference);
            // Who the detector is stays its own.
            c.stored(expected, before);
        }
        EXPECT_EQ(storedOf(b.detector.state), storedOf(expected));
    }
}

TEST(ConfigCommandImport, VerifyFailsWhenTheDetectorDropsAnyGroup)
{
    CommandBench ref;
    configureReference(ref.detector.state);
    const QString file = ref.path("reference.json");
    ASSERT_EQ(ref.run({"--export-config", file}), kConfigExitOk);
    const auto reference = written(ref.detector.state);

    const struct {
        int command;
        const char* group;
    } groups[] = {{85, "Settings"},   {6, "Coef O2"},    {7, "Coef CO"},           {8, "Coef H2S"},
                  {17, "Alarms"},     {43, "Gas Range"}, {54, "Sensor Accelerator"}, {49, "Volt Range"},
                  {45, "Radio"},      {68, "Sensors Status"}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.group);
        CommandBench b;
        const auto before = b.detector.state;
        b.detector.dropNextWriteOf = g.command;
        EXPECT_EQ(b.run({"--import-config", file, "--verify"}), kConfigExitDifferences);
        const QStringList out = b.texts();
        const int at = int(out.indexOf(QRegularExpression(QStringLiteral("^Configuration differs from what was sent; "
                                                                        "rows that differ: \\d+$"))));
        ASSERT_GE(at, 0) << out.join('\n').toStdString();
        const QStringList rows = out.mid(at + 1);
        ASSERT_FALSE(rows.isEmpty());
        // Every row named is of the dropped group, the detector's own value
        // beside the one sent.
        for (const QString& row : rows)
            EXPECT_TRUE(row.startsWith(QStringLiteral("  %1, ").arg(QString::fromUtf8(g.group)))) << qPrintable(row);
        // The dropped group is as it was; every other group as sent.
        auto expected = reference;
        switch (g.command) {
        case 85: expected.settings = before.settings; break;
        case 6: expected.coefficients.o2 = before.coefficients.o2; break;
        case 7: expected.coefficients.co = before.coefficients.co; break;
        case 8: expected.coefficients.h2s = before.coefficients.h2s; break;
        case 17: expected.thresholds = before.thresholds; break;
        case 43: expected.gasRanges = before.gasRanges; break;
        case 54: expected.coefficients.accel = before.coefficients.accel; break;
        case 49: expected.voltRanges = before.voltRanges; break;
        case 45: expected.radio = before.radio; break;
        case 68: expected.sensorStatus = before.sensorStatus; break;
        default: break;
        }
        EXPECT_EQ(storedOf(b.detector.state), storedOf(expected));
    }
}

TEST(ConfigCommandImport, FilesAndFoldersAreCheckedBeforeAnyReaderIsOpened)
{
    struct Case {
        const char* what;
        QStringList args;
        const char* error;
    } cases[] = {
        {"an export into a folder that is not there", {"--export-config", "%1/none/x.json"},
         "The configuration cannot be saved to %1/none/x.json: there is no such folder."},
        {"an import of a file that is not there", {"--import-config", "%1/none.json"},
         "The file %1/none.json was not loaded: No such file or directory."},
        {"a comparison with what is no configuration", {"--compare-config", "%1/plain.txt"},
         "The file %1/plain.txt was not loaded: it is not JSON (illegal value at character 1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandBench b;
        QFile plain(b.path("plain.txt"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("hello");
        plain.close();
        QStringList args;
        for (const QString& a : c.args)
            args << (a.contains(QStringLiteral("%1")) ? a.arg(b.t.dir.path()) : a);
        EXPECT_EQ(b.run(args), kConfigExitRefused);
        EXPECT_EQ(b.err, QStringList{QString::fromUtf8(c.error).arg(b.t.dir.path())});
        // No reader was asked for anything, no window opened.
        EXPECT_TRUE(b.out.isEmpty()) << b.out.join('\n').toStdString();
        EXPECT_TRUE(commands(b.detector).isEmpty());
    }
}

} // namespace
} // namespace zt::test
