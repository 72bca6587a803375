/*
 * Drives the Sensors page's gas range boxes and voltage range grid through DeviceBench, a window
 * wired to a simulated detector. A put button checks the typed texts, scales and converts them,
 * and sends command 43 (gas) or 49 (voltage). The get buttons send 44 and 50 and fill the page
 * back in. Page refreshes, production sheet reads and the send-all chain pass through the same
 * builders, and flags set along the way decide where each chain stops. requestsOf collects the
 * requests an action sends, linesSince gives the log lines written after a mark, and
 * CountingBuilder cuts a chain at a chosen command so a test can see whether the chain reached it.
 */
#include "assembly/DeviceWindowAssembly.h"
#include "config/RangeGroups.h"
#include "config/SensorsPage.h"
#include "config/SheetStub.h"
#include "support/DeviceBench.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

using Grid = ProductionSheetLink::Grid;
using namespace ranges;

// The range groups live on the window's sensors page, so every test reaches them through the
// bench's window.
RangeGroups& rangesOf(DeviceBench& b) { return sensorsPageOf(*b.window).ranges(); }

// Box texts in table order: O2 lower / upper, CO min / max, H2S min / max,
// CxHy min / max.
using GasTexts = std::array<const char*, kGasRangeCount>;

// Sets the boxes in gasRangeBoxes order, so texts must follow the GasTexts order given above.
void typeGasRanges(RangeGroups& g, const GasTexts& texts)
{
    for (int i = 0; i < kGasRangeCount; ++i)
        g.gasRangeBoxes[std::size_t(i)]->setText(QString::fromUtf8(texts[std::size_t(i)]));
}

// Reads every box back in gasRangeBoxes order, for comparison with typed or expected lists.
QStringList gasBoxTexts(const RangeGroups& g)
{
    QStringList out;
    for (QLineEdit* box : g.gasRangeBoxes)
        out << box->text();
    return out;
}

// Reads the kVoltRangeCount grid values in index order through voltCellText, skipping the heading
// row and column.
QStringList voltCellTexts(const RangeGroups& g)
{
    QStringList out;
    for (int i = 0; i < kVoltRangeCount; ++i)
        out << g.voltCellText(i);
    return out;
}

// Values that pass every check: O2 19,5 / 23,5, CO 0 / 2000, H2S 0 / 600,
// CxHy 0,05 / 600.
constexpr GasTexts kValid{"19,5", "23,5", "0", "2000", "0", "600", "0,05", "600"};
// The exact request payload expected for kValid. The test with either decimal mark expects these
// same bytes.
const QByteArray kValidPayload = QByteArray::fromHex("C300EB000000204E00007017050060EA");

// The log line the window writes when a value is outside the storable range. The tests look for it
// to tell range refusals from conversion errors.
const QString kRefused = QStringLiteral("Not sent: a value is outside the range the detector can store.");

// A builder that only counts: the chain ends where it would have been sent.
struct CountingBuilder {
    // setBuilder swaps the command's builder for one that only counts. Nothing is sent for that
    // command, and nothing after it in a chain runs. This lets a test see whether a chain reached
    // that step.
    CountingBuilder(DeviceBench& b, int command) { b.window->setBuilder(command, [this] { ++calls; }); }
    int calls = 0;
};

// --- Gas ranges: "Put To Device" -------------------------------------------

TEST(GasRangePut, BoxesGoOutScaledAsWholeNumbers)
{
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    typeGasRanges(g, kValid);
    // Marks the current end of the log, so linesSince returns only the lines this click writes.
    const int from = int(b.log().size());
    // requestsOf returns only the requests sent while the lambda runs.
    const auto r = requestsOf(b, [&] { g.putGasRangeButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 43);
    // O2 195 / 235 at 0 and 2, CO max 20000, CxHy min 5, CxHy max 60000.
    EXPECT_EQ(r[0].payload, kValidPayload);
    EXPECT_EQ(linesSince(b, from), (QStringList{"Send to device gas ranges..", "Complete."}));
    // The simulated detector holds the scaled codes: O2 19,5 × 10 = 195, CO 2000 × 10 = 20000, H2S
    // 600 × 10 = 6000, CxHy 0,05 × 100 = 5 and 600 × 100 = 60000.
    EXPECT_EQ(b.detector.state.gasRanges, (GasRangeTable{195, 235, 0, 20000, 0, 6000, 5, 60000}));
    // A valid put raises no prompt.
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    // A write does not read the page again.
    EXPECT_EQ(gasBoxTexts(g)[COMax], "2000");
}

// The system mark is set through the bench's locale. Boxes typed with either mark, with spaces
// around a value, still give kValidPayload.
TEST(GasRangePut, EitherDecimalMarkOnEitherSystem)
{
    struct Case {
        QChar separator;
        GasTexts texts;
    } cases[] = {
        {u',', {"19.5", "23,5", "0", "2000", "0", "600", "0.05", "600"}},
        {u'.', {"19,5", "23.5", "0", "2000", "0", "600", " 0,05 ", "600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separator.toLatin1());
        DeviceBench b;
        b.t.locale.setDecimalSeparator(c.separator);
        typeGasRanges(rangesOf(b), c.texts);
        const auto r = requestsOf(b, [&] { rangesOf(b).putGasRangeButton->click(); });
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].payload, kValidPayload);
    }
}

// The range checks convert and check the typed texts before any send. All failures share one
// prompt, each preceded by "\n\r", with lower-bound checks listed before upper-bound ones whatever
// order the boxes were changed in.
TEST(GasRangePut, FailedChecksShareOneBoxAndNothingIsSent)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> changes;
        const char* message;
    } cases[] = {
        {"CxHy min -1 and H2S max 601",
         {{CxHyMin, "-1"}, {H2SMax, "601"}},
         "\n\rCxHy: Range min must be > or = 0\n\rH2S: Range max must be < or = 600"},
        {"all five",
         {{H2SMax, "600,1"}, {CxHyMax, "1000"}, {H2SMin, "-0,1"}, {COMin, "-5"}, {CxHyMin, "-0,01"}},
         "\n\rCxHy: Range min must be > or = 0\n\rCO: Range min must be > or = 0\n\rH2S: Range min must be > or = 0"
         "\n\rCxHy: Range max must be < or = 600\n\rH2S: Range max must be < or = 600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        RangeGroups& g = rangesOf(b);
        typeGasRanges(g, kValid);
        // Each change overwrites one box of the valid set by its index.
        for (const auto& [index, text] : c.changes)
            g.gasRangeBoxes[std::size_t(index)]->setText(QString::fromUtf8(text));
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { g.putGasRangeButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        // Checked before the send starts: no progress line, the outcome in red.
        EXPECT_EQ(linesSince(b, from), QStringList{kRefused});
        EXPECT_EQ(b.window->operationLog().colours().last(), LogColour::Red);
        // The refusal leaves the window idle, so another action can start.
        EXPECT_FALSE(b.window->busy());
    }
}

TEST(GasRangePut, UncheckedFieldsHaveNoRangeOfTheirOwn)
{
    // The O2 bounds and the CO max pass whatever they hold, as long as the
    // detector can store them.
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    // O2 lower 30 above upper 5 still passes. 6553,5 is the largest CO max that fits, since 6553,5
    // × 10 = 65535.
    typeGasRanges(g, {"30", "5", "0", "6553,5", "0", "600", "0", "600"});
    const auto r = requestsOf(b, [&] { g.putGasRangeButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].payload.left(8), QByteArray::fromHex("2C0132000000FFFF"));
}

// There are two stages. Boxes with range rules are converted while the checks run, so a bad text
// there fails before the progress line. Other boxes are converted, and every storable range
// checked, only after the progress line. A non-whole product gives an integer error naming the
// product, for example 20,95 × 10 = 209,5. A non-number gives a float error naming the text. A
// value outside 16 bits gives a range message followed by kRefused.
TEST(GasRangePut, WhatCannotBeSentStopsAfterTheProgressLine)
{
    struct Case {
        const char* name;
        int index;
        const char* text;
        const char* message;
        bool progressLine;
        bool refused; // the range refusal's outcome line follows
    } cases[] = {
        // 0,056 × 100 is 5,6: not a whole number of hundredths.
        {"hundredths", CxHyMin, "0,056", "'5,6' is not a valid integer value", true, false},
        {"tenths", O2Lower, "20,95", "'209,5' is not a valid integer value", true, false},
        {"unchecked box not a number", O2Upper, "abc", "'abc' is not a valid floating point value", true, false},
        {"empty unchecked box", COMax, "", "'' is not a valid floating point value", true, false},
        // A checked box is converted by the checks, before the send.
        {"checked box not a number", H2SMin, "12a", "'12a' is not a valid floating point value", false, false},
        // Beyond what the 16-bit field holds.
        {"negative O2 bound", O2Lower, "-1", "\n\rO2/E-Chem: Lower bound must be from 0 to 6553,5", true, true},
        {"CO max too large", COMax, "7000", "\n\rCO: Range max must be from 0 to 6553,5", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench b;
        RangeGroups& g = rangesOf(b);
        typeGasRanges(g, kValid);
        // Only one box differs from kValid, so the single prompt belongs to that box.
        g.gasRangeBoxes[std::size_t(c.index)]->setText(QString::fromUtf8(c.text));
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { g.putGasRangeButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        QStringList expected;
        if (c.progressLine)
            expected << "Send to device gas ranges..";
        if (c.refused)
            expected << kRefused;
        EXPECT_EQ(linesSince(b, from), expected);
        EXPECT_FALSE(b.window->busy());
        // The detector keeps what it had.
        EXPECT_EQ(b.detector.state.gasRanges, sim::SimDetectorFirmware::State{}.gasRanges);
    }
}

// All storability failures go in one prompt, in table order: O2 lower before CO max.
TEST(GasRangePut, EveryUnstorableValueInOneBox)
{
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    typeGasRanges(g, {"-1", "23,5", "0", "7000", "0", "600", "0", "600"});
    EXPECT_TRUE(requestsOf(b, [&] { g.putGasRangeButton->click(); }).isEmpty());
    EXPECT_EQ(b.t.prompts.messages(),
              QStringList{"\n\rO2/E-Chem: Lower bound must be from 0 to 6553,5"
                          "\n\rCO: Range max must be from 0 to 6553,5"});
}

// --- Voltage ranges: "Put To Device" ---------------------------------------

TEST(VoltRangePut, GridCellsGoOutAsRawCodes)
{
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    // Voltage cells are raw codes with no scale. A cell must read as a whole number, so " 1,0 "
    // with spaces and a decimal mark is sent as 1.
    const char* cells[] = {"1234", "4095", "0", "65535", "256", " 1,0 "};
    for (int i = 0; i < kVoltRangeCount; ++i)
        g.setVoltCellText(i, QString::fromUtf8(cells[i]));
    // Cell (1, 1) is the O2 / Chem min, (2, 3) the H2S max.
    EXPECT_EQ(g.voltRangeGrid->item(1, 1)->text(), "1234");
    // Index i sits at row i / 2 + 1, column i % 2 + 1, because row 0 and column 0 hold headings.
    // Index 5 is therefore item(3, 2).
    EXPECT_EQ(g.voltRangeGrid->item(3, 2)->text(), " 1,0 ");
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { g.putVoltRangeButton->click(); });
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].command, 49);
    EXPECT_EQ(r[0].payload, QByteArray::fromHex("D204FF0F0000FFFF00010100"));
    // A voltage put logs two progress lines before it finishes.
    EXPECT_EQ(linesSince(b, from), (QStringList{"Send to device volt ranges..", "Send to device volt (ADC) ranges..",
                                                "Complete."}));
    EXPECT_EQ(b.detector.state.voltRanges, (VoltRangeTable{1234, 4095, 0, 65535, 256, 1}));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

// Each code must be whole and from 0 to 65535. "12,5" gives an integer error naming the text
// itself, since no scaling happens. Unlike gas boxes, both progress lines are logged before any
// check fails.
TEST(VoltRangePut, OnlyWholeCodesTheDetectorCanHold)
{
    struct Case {
        int index;
        const char* text;
        const char* message;
        bool refused;
    } cases[] = {
        {COAdcMin, "12,5", "'12,5' is not a valid integer value", false},
        {H2SAdcMax, "x", "'x' is not a valid floating point value", false},
        {O2ChemAdcMin, "-1", "\n\r\u041E2/Chem: ADC Range Min must be from 0 to 65535", true},
        {COAdcMax, "65536", "\n\r\u0421\u041E: ADC Range Max must be from 0 to 65535", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceBench b;
        RangeGroups& g = rangesOf(b);
        for (int i = 0; i < kVoltRangeCount; ++i)
            g.setVoltCellText(i, QStringLiteral("100"));
        g.setVoltCellText(c.index, QString::fromUtf8(c.text));
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { g.putVoltRangeButton->click(); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        QStringList expected{"Send to device volt ranges..", "Send to device volt (ADC) ranges.."};
        if (c.refused)
            expected << kRefused;
        EXPECT_EQ(linesSince(b, from), expected);
        EXPECT_FALSE(b.window->busy());
    }
}

// --- Reads -----------------------------------------------------------------

TEST(GasRangeGet, ButtonReadsTheGasRangesAlone)
{
    // A read divides each stored code by its scale and shows it with the system mark. For example,
    // CxHy max 65535 / 100 shows "655,35", and O2 209 / 10 shows "20,9" or "20.9".
    struct Case {
        QChar separator;
        QStringList shown;
    } cases[] = {
        {u',', {"20,9", "23,5", "1", "2000", "0,5", "600", "0,05", "655,35"}},
        {u'.', {"20.9", "23.5", "1", "2000", "0.5", "600", "0.05", "655.35"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separator.toLatin1());
        DeviceBench b;
        b.t.locale.setDecimalSeparator(c.separator);
        b.detector.state.gasRanges = {209, 235, 10, 20000, 5, 6000, 5, 65535};
        RangeGroups& g = rangesOf(b);
        const int from = int(b.log().size());
        const auto r = requestsOf(b, [&] { g.getGasRangeButton->click(); });
        // Only 44 goes out. The voltage read that a page refresh would chain is not reached.
        EXPECT_EQ(commandsOf(r), QList<int>{44});
        EXPECT_EQ(gasBoxTexts(g), c.shown);
        EXPECT_EQ(linesSince(b, from), (QStringList{"Get from device gas ranges..", "Complete."}));
        // The read sets FlagShowSensVoltRange to 1. RangeChain below shows that while it holds,
        // later chains stop after the gas ranges.
        EXPECT_EQ(sensorsPageOf(*b.window).ranges().FlagShowSensVoltRange, 1);
    }
}

TEST(VoltRangeGet, ButtonReadsTheVoltageRangesAlone)
{
    DeviceBench b;
    // The status builder (69) is cut here, so the count shows whether the voltage read chains on
    // to it.
    CountingBuilder status(b, 69);
    b.detector.state.voltRanges = {0, 4095, 17, 65535, 300, 3000};
    RangeGroups& g = rangesOf(b);
    const int from = int(b.log().size());
    const auto r = requestsOf(b, [&] { g.getVoltRangeButton->click(); });
    EXPECT_EQ(commandsOf(r), QList<int>{50});
    EXPECT_EQ(status.calls, 0);
    EXPECT_EQ(voltCellTexts(g), (QStringList{"0", "4095", "17", "65535", "300", "3000"}));
    EXPECT_EQ(linesSince(b, from), (QStringList{"Get from device volt ranges..", "Complete."}));
    // The voltage read sets FlagShowSensStatus to 1, and the status builder is not reached.
    EXPECT_EQ(sensorsPageOf(*b.window).ranges().FlagShowSensStatus, 1);
}

// Showing the page reads coefficients (5), gas ranges (44) and voltage ranges (50). It reaches the
// status read only with sw_min 15, not 14.
TEST(RangeChain, PageRefreshReadsGasThenVoltageThenStatusWhenKept)
{
    struct Case {
        int swMin;
        int statusReads;
    } cases[] = {{14, 0}, {15, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swMin);
        // Built closed so the detector's sw_min can be set before open() runs.
        DeviceBench b({.open = false});
        b.detector.state.sw_min = std::uint8_t(c.swMin);
        b.detector.state.voltRanges = {1, 2, 3, 4, 5, 6};
        b.open();
        CountingBuilder status(b, 69);
        const int from = int(b.log().size());
        const auto r = requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageSensors); });
        EXPECT_EQ(commandsOf(r), (QList<int>{5, 44, 50}));
        EXPECT_EQ(status.calls, c.statusReads);
        EXPECT_EQ(linesSince(b, from),
                  (QStringList{"Read all coefficients (it will take up to 5 seconds)..", "Complete.",
                               "Get from device gas ranges..", "Complete.", "Complete.",
                               "Get from device volt ranges..", "Complete."}));
        // The default gas ranges show "20,5" as the O2 lower bound.
        EXPECT_EQ(gasBoxTexts(rangesOf(b))[O2Lower], "20,5");
        EXPECT_EQ(voltCellTexts(rangesOf(b)), (QStringList{"1", "2", "3", "4", "5", "6"}));
    }
}

// The flags from the two get buttons shorten later chains until the next page show clears them.
TEST(RangeChain, TheGetButtonsFlagsHoldUntilThePageIsShownAgain)
{
    DeviceBench b;
    SheetStub sheet;
    sensorsPageOf(*b.window).setSheetLink(&sheet);
    CountingBuilder status(b, 69);
    CountingBuilder thresholds(b, 16);
    RangeGroups& g = rangesOf(b);
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { g.getGasRangeButton->click(); })), QList<int>{44});
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { g.getVoltRangeButton->click(); })), QList<int>{50});

    // A production sheet read ends at the gas ranges too while the flag holds.
    b.window->FlagCurrentValue = 1;
    // With FlagCurrentValue set, 44 fills the production sheet. The held flag then stops the
    // chain, so the threshold read (16) is never reached.
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendByBuilder(44); })), QList<int>{44});
    EXPECT_EQ(sheet.value(Grid::GasRange, 0), "0,05");
    EXPECT_EQ(thresholds.calls, 0);
    b.window->FlagCurrentValue = 0;
    // So does a refresh by "Get From Device (all coef.)".
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { sensorsPageOf(*b.window).getAllButton->click(); })), (QList<int>{5, 44}));

    // Showing the page clears both flags: the refresh runs to the status.
    const auto r = requestsOf(b, [&] { b.window->setActivePage(TMDIChild::PageSensors); });
    EXPECT_EQ(commandsOf(r), (QList<int>{5, 44, 50}));
    EXPECT_EQ(status.calls, 1);
    // "Get From Device (all coef.)" leaves the flags as the show set them.
    EXPECT_EQ(commandsOf(requestsOf(b, [&] { sensorsPageOf(*b.window).getAllButton->click(); })),
              (QList<int>{5, 44, 50}));
    EXPECT_EQ(status.calls, 2);
}

// With fresh flags, a production sheet read sends 44 then 50. It fills the sheet and the page,
// then reaches the threshold builder (16) once and the status builder not at all.
TEST(RangeChain, ProductionSheetReadFillsTheSheetThenReadsTheThresholds)
{
    DeviceBench b;
    SheetStub sheet;
    sensorsPageOf(*b.window).setSheetLink(&sheet);
    CountingBuilder status(b, 69);
    CountingBuilder thresholds(b, 16);
    b.detector.state.gasRanges = {195, 235, 10, 20000, 5, 6000, 5, 60000};
    b.detector.state.voltRanges = {100, 4000, 90, 3900, 80, 3800};
    b.window->FlagCurrentValue = 1;
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(44); });
    EXPECT_EQ(commandsOf(r), (QList<int>{44, 50}));
    // Minima first, then maxima: CxHy, O2, CO, H2S.
    const QStringList gasRows{"0,05", "19,5", "1", "0,5", "600", "23,5", "2000", "600"};
    // The sheet rows use a different order from the page boxes: CxHy, O2, CO, H2S for the minima,
    // then the same for the maxima.
    for (int row = 0; row < kGasRangeCount; ++row)
        EXPECT_EQ(sheet.value(Grid::GasRange, row), gasRows[row]) << row;
    const QStringList voltRows{"100", "4000", "90", "3900", "80", "3800"};
    for (int row = 0; row < kVoltRangeCount; ++row)
        EXPECT_EQ(sheet.value(Grid::VoltRange, row), voltRows[row]) << row;
    // Exactly the 8 gas and 6 voltage rows are written, and no other sheet cell.
    EXPECT_EQ(sheet.cells.size(), std::size_t(kGasRangeCount + kVoltRangeCount));
    // The page shows what was read as well.
    EXPECT_EQ(gasBoxTexts(rangesOf(b))[CxHyMin], "0,05");
    EXPECT_EQ(voltCellTexts(rangesOf(b))[0], "100");
    EXPECT_EQ(thresholds.calls, 1);
    EXPECT_EQ(status.calls, 0);
}

// --- The send-all chain ----------------------------------------------------

struct SendAllBench : DeviceBench {
    // A bench whose send-all chain (FlagSendAllSettings = 1) reads its values from the sheet.
    // Every page box and cell holds "x", so reading any of them instead would fail the conversion.
    SendAllBench()
    {
        sensorsPageOf(*window).setSheetLink(&sheet);
        // Sheet rows: CxHy min, O2 lower, CO min, H2S min, then the maxima.
        const char* gas[] = {"0,056", "19,5", "0,25", "0,75", "600", "23,5", "2000", "600"};
        for (int row = 0; row < kGasRangeCount; ++row)
            sheet.setValue(Grid::GasRange, row, QString::fromUtf8(gas[row]));
        const char* volt[] = {"12,5", "13,5", "100", "4000", "1.4", "65535"};
        for (int row = 0; row < kVoltRangeCount; ++row)
            sheet.setValue(Grid::VoltRange, row, QString::fromUtf8(volt[row]));
        for (int row = 0; row < 4; ++row)
            sheet.setValue(Grid::Accelerator, row, QStringLiteral("1"));
        // The page's own boxes play no part.
        RangeGroups& g = sensorsPageOf(*window).ranges();
        for (QLineEdit* box : g.gasRangeBoxes)
            box->setText(QStringLiteral("x"));
        for (int i = 0; i < kVoltRangeCount; ++i)
            g.setVoltCellText(i, QStringLiteral("x"));
        window->FlagSendAllSettings = 1;
    }
    SheetStub sheet;
};

// The chain goes 43, 54, 49 with sw_min 14 and the radio page hidden. Sheet values are scaled and
// rounded, ties to even: CxHy min 0,056 × 100 = 5,6 → 6, CO min 0,25 × 10 = 2,5 → 2, H2S min 0,75
// × 10 = 7,5 → 8.
TEST(RangeSendAll, SheetValuesRoundedAndTheChainGoesOn)
{
    SendAllBench b;
    // The radio settings follow; the chain is not theirs to check here.
    b.window->setPageVisible(TMDIChild::PageRadio, false);
    b.window->GetInfDeviceS.sw_min = 14;
    const auto r = requestsOf(b, [&] { b.window->sendByBuilder(43); });
    ASSERT_EQ(commandsOf(r), (QList<int>{43, 54, 49}));
    // 0,056 → 6; 0,25 → 2 and 0,75 → 8 (ties to even).
    EXPECT_EQ(r[0].payload, encodeGasRanges({195, 235, 2, 20000, 8, 6000, 6, 60000}));
    // 12,5 → 12, 13,5 → 14; a dot in the sheet is read all the same.
    EXPECT_EQ(r[2].payload, encodeVoltRanges({12, 14, 100, 4000, 1, 65535}));
    // Rounding raises no prompt: sheet values are never refused for being non-whole.
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

// With the radio page hidden, the chain after 49 reaches the status write (68) only with sw_min
// 15, not 14.
TEST(RangeSendAll, AfterTheVoltageRangesTheStatusWhenTheRadioPageIsHidden)
{
    struct Case {
        int swMin;
        int statusWrites;
    } cases[] = {{14, 0}, {15, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swMin);
        SendAllBench b;
        b.window->GetInfDeviceS.sw_min = std::uint8_t(c.swMin);
        b.window->setPageVisible(TMDIChild::PageRadio, false);
        CountingBuilder status(b, 68);
        EXPECT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendByBuilder(49); })), QList<int>{49});
        EXPECT_EQ(status.calls, c.statusWrites);
    }
}

TEST(RangeSendAll, AValueTheSheetCannotSendStopsTheChain)
{
    struct Case {
        Grid grid;
        int row;
        const char* text;
        int command;
        const char* message;
    } cases[] = {
        {Grid::GasRange, 1, "-1", 43, "\n\rO2/E-Chem: Lower bound must be from 0 to 6553,5"},
        {Grid::GasRange, 6, "", 43, "'' is not a valid floating point value"},
        {Grid::VoltRange, 3, "70000", 49, "\n\r\u0421\u041E: ADC Range Max must be from 0 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SendAllBench b;
        b.sheet.setValue(c.grid, c.row, QString::fromUtf8(c.text));
        const int from = int(b.log().size());
        EXPECT_TRUE(requestsOf(b, [&] { b.window->sendByBuilder(c.command); }).isEmpty());
        EXPECT_EQ(b.t.prompts.messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(linesSince(b, from).contains(kRefused), c.text[0] != '\0');
        EXPECT_FALSE(b.window->busy());
    }
}

// --- The page --------------------------------------------------------------

TEST(RangeGroupsPage, ShowWritesTheFixedBoxesAndTheGridHeadings)
{
    // Showing the page writes the fixed read-only boxes. Every low end is 0, the high ends are
    // 600, 600, 600 and 30, and the CO and O2 high ends are hidden. The gas range boxes stay
    // editable.
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    b.window->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(g.gasRangeGroup->title(), "Gas Range");
    EXPECT_EQ(g.voltRangeGroup->title(), "Sensor Volt Range (ADC)");
    for (int row = 0; row < RangeGroups::RowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(g.lowEndBoxes[std::size_t(row)]->text(), "0");
        EXPECT_TRUE(g.lowEndBoxes[std::size_t(row)]->isReadOnly());
        EXPECT_TRUE(g.highEndBoxes[std::size_t(row)]->isReadOnly());
        EXPECT_TRUE(g.lowEndBoxes[std::size_t(row)]->isVisible());
    }
    EXPECT_EQ(g.highEndBoxes[RangeGroups::RowCH4]->text(), "600");
    EXPECT_EQ(g.highEndBoxes[RangeGroups::RowCO]->text(), "600");
    EXPECT_EQ(g.highEndBoxes[RangeGroups::RowH2S]->text(), "600");
    EXPECT_EQ(g.highEndBoxes[RangeGroups::RowO2]->text(), "30");
    EXPECT_TRUE(g.highEndBoxes[RangeGroups::RowCH4]->isVisible());
    EXPECT_TRUE(g.highEndBoxes[RangeGroups::RowH2S]->isVisible());
    EXPECT_TRUE(g.highEndBoxes[RangeGroups::RowCO]->isHidden());
    EXPECT_TRUE(g.highEndBoxes[RangeGroups::RowO2]->isHidden());
    for (QLineEdit* box : g.gasRangeBoxes)
        EXPECT_FALSE(box->isReadOnly());

    // The grid is 4 × 3 with a heading row and a heading column. Heading cells are not editable,
    // value cells are, and both value columns are 135 wide.
    QTableWidget* grid = g.voltRangeGrid;
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->item(0, 1)->text(), "ADC Range Min");
    EXPECT_EQ(grid->item(0, 2)->text(), "ADC Range Max");
    EXPECT_EQ(grid->item(1, 0)->text(), "\u041E2/Chem");
    EXPECT_EQ(grid->item(2, 0)->text(), "\u0421\u041E");
    EXPECT_EQ(grid->item(3, 0)->text(), "H2S");
    EXPECT_EQ(grid->columnWidth(1), 135);
    EXPECT_EQ(grid->columnWidth(2), 135);
    EXPECT_FALSE(grid->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->item(2, 1)->flags() & Qt::ItemIsEditable);

    // A later show writes the fixed texts again.
    g.highEndBoxes[RangeGroups::RowCH4]->setText(QStringLiteral("x"));
    b.window->setActivePage(TMDIChild::PageLog);
    b.window->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(g.highEndBoxes[RangeGroups::RowCH4]->text(), "600");
}

// RangeGroups is installed as an event filter on the grid's viewport and swallows wheel events.
// Removing the filter shows that the same event would otherwise scroll.
TEST(RangeGroupsPage, TheWheelOverTheVoltageGridDoesNothing)
{
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    b.window->setActivePage(TMDIChild::PageSensors);
    ASSERT_TRUE(b.settle());
    QTableWidget* grid = g.voltRangeGrid;
    // Small enough to scroll.
    grid->setFixedHeight(grid->rowHeight(0) * 2);
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowHeight(r, 40);
    QApplication::processEvents();
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto turnTheWheel = [&] {
        const QPointF at(10, 10);
        // An angle delta of (0, -120) is one wheel notch downward.
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
    };
    turnTheWheel();
    EXPECT_EQ(bar->value(), 0);
    // The same turn scrolls a grid that does not hold it back.
    grid->viewport()->removeEventFilter(&g);
    turnTheWheel();
    EXPECT_GT(bar->value(), 0);
}

// Writes then reads both tables after clearing the page. Each typed text comes back unchanged
// because the scaled codes divide back exactly: CxHy max 120,5 × 100 = 12050 → "120,5" and CO max
// 999,9 × 10 = 9999 → "999,9".
TEST(RangeRoundTrip, WrittenRangesReadBackTheSame)
{
    DeviceBench b;
    RangeGroups& g = rangesOf(b);
    const GasTexts typed{"19,6", "23,4", "1,5", "999,9", "0,3", "250", "0,07", "120,5"};
    typeGasRanges(g, typed);
    const char* cells[] = {"11", "4001", "22", "3999", "33", "3000"};
    for (int i = 0; i < kVoltRangeCount; ++i)
        g.setVoltCellText(i, QString::fromUtf8(cells[i]));
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { g.putGasRangeButton->click(); })), QList<int>{43});
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { g.putVoltRangeButton->click(); })), QList<int>{49});
    for (QLineEdit* box : g.gasRangeBoxes)
        box->clear();
    for (int i = 0; i < kVoltRangeCount; ++i)
        g.setVoltCellText(i, QString());

    ASSERT_EQ(commandsOf(requestsOf(b, [&] { g.getGasRangeButton->click(); })), QList<int>{44});
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { g.getVoltRangeButton->click(); })), QList<int>{50});
    QStringList expectedGas;
    for (const char* t : typed)
        expectedGas << QString::fromUtf8(t);
    EXPECT_EQ(gasBoxTexts(g), expectedGas);
    EXPECT_EQ(voltCellTexts(g), (QStringList{"11", "4001", "22", "3999", "33", "3000"}));
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
}

// Each payload is one byte shorter than a full table (15 bytes against 16, 11 against 12). The
// simulated detector still receives both requests, keeps both tables and counts two malformed
// requests.
TEST(RangeSimulatedDetector, AShortWriteChangesNothingAndIsCounted)
{
    DeviceBench b;
    const auto gas = b.detector.state.gasRanges;
    const auto volt = b.detector.state.voltRanges;
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendRequest(43, QByteArray(15, '\x01')); })), QList<int>{43});
    ASSERT_EQ(commandsOf(requestsOf(b, [&] { b.window->sendRequest(49, QByteArray(11, '\x01')); })), QList<int>{49});
    EXPECT_EQ(b.detector.state.gasRanges, gas);
    EXPECT_EQ(b.detector.state.voltRanges, volt);
    EXPECT_EQ(b.detector.counters().malformedRequests, 2);
}

} // namespace
} // namespace zt::test
