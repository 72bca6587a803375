// The History page, the due-date line and the Fleet window on the simulated
// detector, with events recorded through the store's API.

#include "HistoryEvents.h"

#include "app/FleetWindow.h"
#include "app/HistoryCommandLine.h"
#include "app/HistoryMenu.h"
#include "app/TMainForm.h"
#include "assembly/DeviceWindowAssembly.h"
#include "history/HistoryStore.h"
#include "historyview/HistoryPage.h"
#include "support/DeviceBench.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace history;
using test::calibrationEvent;
using test::configurationEvent;
using test::DeviceBench;
using test::firmwareEvent;

// The simulated detector's serial number.
const QString kSerial = QStringLiteral("1234");

// With ZANDREL_SCREENSHOT_DIR set, a look at the widget is saved there.
void saveLook(QWidget& w, const char* name)
{
    // Without the variable nothing is written, so a normal run leaves no pictures behind.
    const QString dir = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
}

// The device window starts closed by default so events can be recorded before the detector is
// opened; the store uses default settings and a file in the bench's folder, and is attached to the
// History page at once.
struct HistoryBench {
    explicit HistoryBench(DeviceBench::Options o = {.open = false}) : b(o)
    {
        store = std::make_unique<HistoryStore>(b.t.clock, HistorySettings{}, b.t.dir.filePath(QStringLiteral("h.sqlite")));
        historyPageOf(*b.window).setStore(store.get());
    }
    // Events are placed relative to the bench's virtual clock, which keeps the expected date texts
    // fixed.
    [[nodiscard]] QDateTime nowUtc() { return b.t.clock.now().toUTC(); }
    HistoryPage& page() { return historyPageOf(*b.window); }
    [[nodiscard]] QString cell(int row, int col) { return page().eventList()->item(row, col)->text(); }
    // Looks up a detail row by its field name in column 0; a missing field yields a marker text,
    // so the failure message shows what was absent.
    [[nodiscard]] QString detail(const QString& field)
    {
        QTableWidget* d = page().detailList();
        for (int r = 0; r < d->rowCount(); ++r)
            if (d->item(r, 0)->text() == field)
                return d->item(r, 1)->text();
        return QStringLiteral("<no %1>").arg(field);
    }

    DeviceBench b;
    std::unique_ptr<HistoryStore> store;
};

TEST(HistoryPage, ListsTheDetectorsEventsNewestFirstWithTheChosenOnesDetails)
{
    HistoryBench h;
    const QDateTime now = h.nowUtc();
    const Event calibration = calibrationEvent(kSerial, now.addDays(-30));
    const Event firmware = firmwareEvent(kSerial, now.addDays(-20));
    // An event for another detector, which the page must leave out.
    const Event other = firmwareEvent(QStringLiteral("999"), now.addDays(-10));
    for (const Event& e : {calibration, firmware, other})
        ASSERT_TRUE(h.store->record(e));
    h.b.open();

    EXPECT_EQ(h.page().serial(), kSerial);
    // Only this detector's two events are listed, the newest first.
    ASSERT_EQ(h.page().eventList()->rowCount(), 2);
    EXPECT_EQ(h.cell(0, 1), QStringLiteral("Firmware update"));
    EXPECT_EQ(h.cell(1, 1), QStringLiteral("Gas calibration"));
    // With nothing chosen yet, the details are those of the top, newest event.
    EXPECT_EQ(h.detail(QStringLiteral("New version")), QStringLiteral("1.85"));

    // Choosing the older row switches the details to the calibration.
    h.page().eventList()->selectRow(1);
    EXPECT_EQ(h.detail(QStringLiteral("Event ID")), calibration.header.uuid.toString(QUuid::WithoutBraces));
    // The simulated station uses ',' as its decimal separator.
    EXPECT_EQ(h.detail(QStringLiteral("CO as found")), QStringLiteral("93,5"));
    EXPECT_EQ(h.detail(QStringLiteral("CO as left")), QStringLiteral("100,2"));
    EXPECT_EQ(h.detail(QStringLiteral("H2S reference")), QStringLiteral("25 ppm"));
    // Coefficients keep '.' and are joined with "; ", unlike the measured values above.
    EXPECT_EQ(h.detail(QStringLiteral("CO coefficients after")), QStringLiteral("0.1; 1.62"));
    EXPECT_EQ(h.detail(QStringLiteral("Test gas lot")), QStringLiteral("LOT-4471"));

    // An event recorded while the window is open shows at once, on top.
    ASSERT_TRUE(h.store->record(configurationEvent(kSerial, now)));
    ASSERT_EQ(h.page().eventList()->rowCount(), 3);
    EXPECT_EQ(h.cell(0, 1), QStringLiteral("Configuration write"));
    EXPECT_EQ(h.detail(QStringLiteral("CO low alarm")), QStringLiteral("20 → 25"));
    // Size and active page are set so the saved picture shows the History page.
    h.b.window->resize(1100, 760);
    h.b.window->setActivePage(h.b.window->pageControl()->indexOf(&h.page()));
    saveLook(*h.b.window, "history-page.png");
}

TEST(HistoryPage, TheDueDateLineFollowsTheLastPassedCalibration)
{
    struct Case {
        const char* what;
        // Event makers take the bench's current time, so every event is dated relative to it.
        std::vector<std::function<Event(const QDateTime&)>> events;
        LogColour colour;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"never calibrated", {[](const QDateTime& n) { return firmwareEvent(kSerial, n.addDays(-3)); }},
         LogColour::Red, "Detector 1234: no calibration is recorded; calibration is due."},
        {"calibrated 30 days ago", {[](const QDateTime& n) { return calibrationEvent(kSerial, n.addDays(-30)); }},
         LogColour::Black, "Detector 1234: last calibrated on 16.12.2025; next calibration (CO) is due on 14.06.2026."},
        {"a later failed calibration does not move it",
         {[](const QDateTime& n) { return calibrationEvent(kSerial, n.addDays(-30)); },
          [](const QDateTime& n) { return calibrationEvent(kSerial, n.addDays(-1), Result::Failed); },
          [](const QDateTime& n) { return calibrationEvent(kSerial, n.addDays(-1), Result::Cancelled); }},
         LogColour::Black, "Detector 1234: last calibrated on 16.12.2025; next calibration (CO) is due on 14.06.2026."},
        {"overdue", {[](const QDateTime& n) { return calibrationEvent(kSerial, n.addDays(-200)); }}, LogColour::Red,
         "Detector 1234: last calibrated on 29.06.2025; calibration (CO) was due on 26.12.2025 and is overdue."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryBench h;
        for (const auto& make : c.events)
            ASSERT_TRUE(h.store->record(make(h.nowUtc())));
        h.b.open();
        const QStringList lines = h.b.logTexts();
        const auto colours = h.b.window->operationLog().colours();
        // Finds the exact expected line; the colours list runs parallel to the lines, so the same
        // index gives its colour.
        const int at = int(lines.indexOf(QString::fromUtf8(c.text)));
        // On failure the whole log is printed.
        ASSERT_GE(at, 0) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(colours[at], c.colour);
        // Once per window, though the Main page reads the device information again.
        EXPECT_EQ(lines.filter(QStringLiteral("Detector 1234:")).size(), 1);
    }
}

TEST(HistoryPage, IsThereInEveryModeAndStaysUsableDuringAnOperation)
{
    for (const bool manufacturing : {true, false}) {
        SCOPED_TRACE(manufacturing ? "manufacturing" : "user");
        // Only the mode changes between passes; the window is opened after the event is recorded.
        HistoryBench h({.manufacturing = manufacturing, .open = false});
        ASSERT_TRUE(h.store->record(calibrationEvent(kSerial, h.nowUtc().addDays(-1))));
        h.b.open();
        QTabWidget* tabs = h.b.window->pageControl();
        const int tab = tabs->indexOf(&h.page());
        ASSERT_GE(tab, 0);
        EXPECT_TRUE(tabs->isTabVisible(tab));
        EXPECT_EQ(tabs->tabText(tab), QStringLiteral("History"));
        // A calibration is under way while the History page is shown, and the page must still list
        // and accept input.
        ASSERT_TRUE(h.b.window->beginOperation(OperationKind::Calibration));
        tabs->setCurrentIndex(tab);
        EXPECT_TRUE(h.page().eventList()->isEnabled());
        EXPECT_EQ(h.page().eventList()->rowCount(), 1);
        // Showing it is not a page the operation holds back.
        EXPECT_FALSE(h.b.logTexts().last().contains(QStringLiteral("this page is read from the detector")));
        // Ends the operation begun above, so each begin has its end.
        h.b.window->endOperation(OperationKind::Calibration);
    }
}

TEST(HistoryPage, AWindowWithoutAStoreSaysSoAndWorks)
{
    // A bench with no store attached to the page.
    DeviceBench b;
    HistoryPage& page = historyPageOf(*b.window);
    EXPECT_EQ(page.note()->text(), QStringLiteral("The history is not available."));
    EXPECT_EQ(page.eventList()->rowCount(), 0);
    // The detector is still read, so a page without a store does not stop the window.
    EXPECT_EQ(b.window->GetInfDeviceS.sn, 1234u);
}

TEST(HistoryPage, AnOperationsEventReachesThePageThroughTheWindow)
{
    HistoryBench hb({.open = true});
    DeviceBench& b = hb.b;
    const QDateTime start = b.t.clock.now();
    // eventHeaderFor fills serial, firmware and model from what the window read from the detector.
    const EventHeader h = eventHeaderFor(*b.window, start, start.addSecs(60), Result::WrittenNotVerified);
    // recordHistory goes through the window to the store that HistoryBench attached to its page.
    ASSERT_TRUE(recordHistory(*b.window, Event{h, ConfigurationWriteDetails{}}));
    ASSERT_EQ(hb.page().eventList()->rowCount(), 1);
    // Column 2 shows the result in words.
    EXPECT_EQ(hb.cell(0, 2), QStringLiteral("Written, not verified"));
    EXPECT_EQ(h.serial, kSerial);
    EXPECT_EQ(h.firmware, QStringLiteral("1.85"));
    EXPECT_EQ(h.model, b.window->hw_ver);
    EXPECT_FALSE(h.model.isEmpty());
    // The end time given in local form comes back in UTC.
    EXPECT_EQ(h.endUtc, start.addSecs(60).toUTC());
    EXPECT_EQ(h.result, Result::WrittenNotVerified);
}

struct FleetBench {
    FleetBench()
    {
        store = std::make_unique<HistoryStore>(t.clock, HistorySettings{}, t.dir.filePath(QStringLiteral("h.sqlite")));
        const QDateTime now = t.clock.now().toUTC();
        // 100 calibrated recently, 9 overdue, 10 never calibrated.
        EXPECT_TRUE(store->record(calibrationEvent(QStringLiteral("100"), now.addDays(-10))));
        // Detector 9's only calibration is 400 days old, well past 180 days; the later firmware
        // event becomes its last event but does not reset the due date.
        EXPECT_TRUE(store->record(calibrationEvent(QStringLiteral("9"), now.addDays(-400))));
        EXPECT_TRUE(store->record(firmwareEvent(QStringLiteral("9"), now.addDays(-5))));
        // Detector 10 has events but no calibration.
        EXPECT_TRUE(store->record(firmwareEvent(QStringLiteral("10"), now.addDays(-2))));
    }
    // Supplies the clock, folder, window context and the scripted answers to file prompts.
    test::TestContext t;
    std::unique_ptr<HistoryStore> store;
};

TEST(FleetWindow, OneRowPerDetectorOverdueMarkedSortableFilterable)
{
    FleetBench f;
    FleetWindow w(f.t.ctx, *f.store, true);
    // One row per detector: four events for three serials.
    ASSERT_EQ(w.shown()->rowCount(), 3);

    w.table()->sortByColumn(FleetWindow::ColSerial, Qt::AscendingOrder);
    const QStringList bySerial = {w.shownText(0, FleetWindow::ColSerial), w.shownText(1, FleetWindow::ColSerial),
                                  w.shownText(2, FleetWindow::ColSerial)};
    // Serials sort by number, not as text, which would put "9" last.
    EXPECT_EQ(bySerial, (QStringList{"9", "10", "100"}));
    // 9 is overdue by age and 10 because it was never calibrated.
    EXPECT_TRUE(w.shownOverdue(0));
    EXPECT_TRUE(w.shownOverdue(1));
    EXPECT_FALSE(w.shownOverdue(2));
    // The last event is the firmware update five days ago, not the older calibration.
    EXPECT_EQ(w.shownText(0, FleetWindow::ColLastEvent), QStringLiteral("10.01.2026 Firmware update (Passed)"));
    EXPECT_EQ(w.shownText(0, FleetWindow::ColLastCalibration), QStringLiteral("11.12.2024"));
    EXPECT_EQ(w.shownText(1, FleetWindow::ColDue), QStringLiteral("now (never calibrated)"));
    // 180 days after detector 100's calibration ten days ago, so due in 170 days.
    EXPECT_EQ(w.shownText(2, FleetWindow::ColDue), QStringLiteral("04.07.2026"));
    EXPECT_EQ(w.shownText(0, FleetWindow::ColOverdue), QStringLiteral("overdue"));

    w.table()->sortByColumn(FleetWindow::ColDue, Qt::DescendingOrder);
    // Detector 100 has the only due date in the future, so it leads in descending order.
    EXPECT_EQ(w.shownText(0, FleetWindow::ColSerial), QStringLiteral("100"));

    saveLook(w, "fleet-window.png");
    // The filter matches the overdue column's text, keeping 9 and 10.
    w.filter()->setText(QStringLiteral("overdue"));
    EXPECT_EQ(w.shown()->rowCount(), 2);
    EXPECT_EQ(w.summary()->text(), QStringLiteral("2 of 3 detector(s) shown, 2 overdue."));
    // Filtering on "100" leaves just that detector.
    w.filter()->setText(QStringLiteral("100"));
    ASSERT_EQ(w.shown()->rowCount(), 1);
    EXPECT_EQ(w.shownText(0, FleetWindow::ColSerial), QStringLiteral("100"));

    // What is shown goes to the file.
    const QString path = f.t.dir.filePath(QStringLiteral("fleet.csv"));
    // The scripted prompt answers the save dialog with this path.
    f.t.prompts.fileNames = {path};
    w.exportButton()->click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the row still shown is written; fields are split by ';', lines end in CRLF, the date
    // columns use year-month-day, and the last-event column keeps its displayed form.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Serial;Model;Firmware;Last calibration;Calibration due;Overdue;Last event\r\n"
                             "100;HW 2.01;1.85;2026-01-05;2026-07-04;no;05.01.2026 Gas calibration (Passed)\r\n"));
}

TEST(FleetWindow, FollowsNewEventsWhileOpen)
{
    FleetBench f;
    FleetWindow w(f.t.ctx, *f.store, true);
    w.show();
    // Detector 10 gets its first calibration now, while the window is open.
    ASSERT_TRUE(f.store->record(calibrationEvent(QStringLiteral("10"), f.t.clock.now().toUTC())));
    w.table()->sortByColumn(FleetWindow::ColSerial, Qt::AscendingOrder);
    // After the serial sort row 1 is detector 10, no longer overdue, with the new calibration as
    // its last event.
    EXPECT_FALSE(w.shownOverdue(1));
    EXPECT_EQ(w.shownText(1, FleetWindow::ColLastEvent), QStringLiteral("15.01.2026 Gas calibration (Passed)"));
}

TEST(MainWindow, StartsWithAnUnusableDatabaseAndSaysWhy)
{
    test::TestContext t;
    const QString path = t.dir.filePath(QStringLiteral("history.sqlite"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text, so the file exists but is not a database.
        f.write(QByteArray("this is no database\n").repeated(64));
    }
    HistoryStore store(t.clock, HistorySettings{}, path);
    TMainForm main(t.ctx);
    main.setHistoryStore(&store);
    auto* menu = new HistoryMenu(t.ctx, store, main, true);
    // The status line gives the cause from the start.
    EXPECT_TRUE(menu->statusLine()->text().contains(QStringLiteral("is not a history database")))
        << menu->statusLine()->text().toStdString();
    // The Fleet window still opens with an unusable database, just empty.
    menu->fleetItem()->trigger();
    ASSERT_NE(menu->fleetWindow(), nullptr);
    EXPECT_EQ(menu->fleetWindow()->shown()->rowCount(), 0);
    // An event recorded now waits, and the line says so.
    EXPECT_FALSE(store.record(firmwareEvent(kSerial, t.clock.now().toUTC())));
    EXPECT_TRUE(menu->statusLine()->text().contains(QStringLiteral("1 event(s) are held in memory")))
        << menu->statusLine()->text().toStdString();
}

TEST(HistoryExport, CommandLineIsCheckedBeforeAnythingRuns)
{
    struct Case {
        // args are parsed whole; file and serial are what the command must keep, error a fragment
        // its English message must contain, empty when the line is valid.
        QStringList args;
        const char* file;
        const char* serial;
        const char* error;
    };
    const Case cases[] = {
        {{"Zandrel"}, "", "", ""},
        {{"Zandrel", "--history-export", "all.csv"}, "all.csv", "", ""},
        {{"Zandrel", "/simulate", "--serial", "1234", "--history-export", "one.csv"}, "one.csv", "1234", ""},
        {{"Zandrel", "--history-export"}, "", "", "needs the name of the CSV file"},
        {{"Zandrel", "--history-export", "--serial", "1"}, "", "", "needs the name of the CSV file"},
        {{"Zandrel", "--history-export", "a.csv", "--serial"}, "", "", "--serial needs a detector's serial number"},
        {{"Zandrel", "--history-export", "a.csv", "--serial", "12a"}, "", "", "not \"12a\""},
        {{"Zandrel", "--serial", "5"}, "", "", "--serial goes with --history-export"},
    };
    for (const Case& c : cases) {
        const HistoryExportCommand cmd = parseHistoryExport(c.args);
        EXPECT_EQ(cmd.file, QString::fromUtf8(c.file)) << c.args.join(' ').toStdString();
        EXPECT_EQ(cmd.serial, QString::fromUtf8(c.serial)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(cmd.errorEnglish.contains(QString::fromUtf8(c.error))) << cmd.errorEnglish.toStdString();
        // An error comes in both languages or in neither.
        EXPECT_EQ(cmd.errorRussian.isEmpty(), cmd.errorEnglish.isEmpty());
    }
}

TEST(HistoryExport, WritesEveryEventOrOneDetectorsAsCsv)
{
    FleetBench f;
    Event noted = configurationEvent(QStringLiteral("9"), f.t.clock.now().toUTC());
    // The note holds a ';', a line break and quotes, each of which needs CSV quoting.
    noted.header.notes = QStringLiteral("line one;\n\"two\"");
    ASSERT_TRUE(f.store->record(noted));
    QStringList out, err;
    // Each sink appends the lines it is given to the list it captured by reference.
    auto to = [](QStringList& list) { return [&list](const QString& line) { list << line; }; };

    const QString all = f.t.dir.filePath(QStringLiteral("all.csv"));
    EXPECT_EQ(runHistoryExport(parseHistoryExport({"Zandrel", "--history-export", all}), *f.store, true, to(out), to(err)),
              kHistoryExportDone);
    EXPECT_EQ(out.last(), QStringLiteral("5 event(s) written to %1.").arg(all));
    const QString one = f.t.dir.filePath(QStringLiteral("one.csv"));
    EXPECT_EQ(runHistoryExport(parseHistoryExport({"Zandrel", "--history-export", one, "--serial", "9"}), *f.store,
                               true, to(out), to(err)),
              kHistoryExportDone);
    QFile file(one);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Records end in CRLF while the note holds a bare LF, so splitting on CRLF keeps the note
    // inside one record.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A header and detector 9's three events.
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Event ID;Serial;Model;Firmware;Event;Result")));
    // Events come oldest first and use machine names for type and result, not the window's labels.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(";9;HW 2.01;1.85;calibration-span;passed;")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral(";firmware-update;")));
    // Quoted, with the quotes doubled; the line break stays inside the field.
    EXPECT_TRUE(lines[3].contains(QStringLiteral(";\"line one;\n\"\"two\"\"\";"))) << lines[3].toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.join('|').toStdString();

    // A file cannot go under a file.
    EXPECT_EQ(runHistoryExport(parseHistoryExport({"Zandrel", "--history-export", f.t.dir.filePath("all.csv/x.csv")}),
                               *f.store, true, to(out), to(err)),
              kHistoryExportFailed);
    EXPECT_TRUE(err.last().contains(QStringLiteral("cannot be written"))) << err.last().toStdString();
}

} // namespace
} // namespace zt
