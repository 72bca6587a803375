// The certificate and the test-gas register as the user reaches them: the
// History page's button, the "Test gas" dialog and --certificate.

#include "HistoryEvents.h"

#include "app/CertificateCommandLine.h"
#include "app/HistoryMenu.h"
#include "app/TMainForm.h"
#include "assembly/DeviceWindowAssembly.h"
#include "history/Certificate.h"
#include "history/HistoryStore.h"
#include "historyview/CylinderDialog.h"
#include "historyview/HistoryPage.h"
#include "support/DeviceBench.h"

#include <QAction>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zt {
namespace {

using namespace history;

const QString kSerial = QStringLiteral("1234");

// Runs the external pdftotext tool with "-" as the output, so the text arrives on standard output,
// and waits up to 30 seconds. On a timeout or a nonzero exit it returns a marker that holds no
// certificate number, so any content check fails instead of passing. simplified() joins line
// breaks and repeated spaces, so a phrase the PDF wraps across lines still matches contains().
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Builds a device bench whose window is not opened yet and attaches a HistoryStore to its history
// page. Tests can then record events first and open the window afterwards.
struct Bench {
    Bench() : b(test::DeviceBench::Options{.open = false})
    {
        // Default history settings. The store runs on the bench's clock and keeps its database
        // file in the bench's own directory.
        store = std::make_unique<HistoryStore>(b.t.clock, HistorySettings{}, b.t.dir.filePath(QStringLiteral("h.sqlite")));
        historyPageOf(*b.window).setStore(store.get());
    }
    HistoryPage& page() { return historyPageOf(*b.window); }
    // Selects the row of the page's shown list whose uuid matches the event; the row number is the
    // event's position in shownEvents(). If the event is not shown, no row is selected and the
    // previous selection stays.
    void choose(const Event& e)
    {
        const auto& shown = page().shownEvents();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i].header.uuid == e.header.uuid)
                page().eventList()->selectRow(int(i));
    }

    test::DeviceBench b;
    std::unique_ptr<HistoryStore> store;
};

// One page, three events: a firmware event disables the button. A cancelled calibration enables it
// with a reason in the tooltip, and a click is refused with one log line. A passed calibration
// clears the tooltip and writes a PDF.
TEST(HistoryPageCertificate, MadeForAPassedCalibrationRefusedWithTheReasonOtherwise)
{
    Bench h;
    // All three events are placed in the past in UTC: passed at -3 days, cancelled at -2 and
    // firmware at -1.
    const QDateTime now = h.b.t.clock.now().toUTC();
    const Event passed = test::calibrationEvent(kSerial, now.addDays(-3));
    const Event cancelled = test::calibrationEvent(kSerial, now.addDays(-2), Result::Cancelled);
    const Event firmware = test::firmwareEvent(kSerial, now.addDays(-1));
    for (const Event& e : {passed, cancelled, firmware})
        ASSERT_TRUE(h.store->record(e));
    // The window is opened only after the three events are in the store.
    h.b.open();
    QPushButton* button = h.page().certificateButton();

    h.choose(firmware);
    EXPECT_FALSE(button->isEnabled());

    h.choose(cancelled);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("cancelled"))) << button->toolTip().toStdString();
    // The log length and the prompt count are taken before the click, so only what this click adds
    // is compared.
    const qsizetype before = h.b.logTexts().size();
    const qsizetype asked = h.b.t.prompts.asked.size();
    button->click();
    const QStringList refused = h.b.logTexts().mid(before);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("cancelled calibration has no certificate"))) << refused[0].toStdString();
    // No file prompt was asked, so the refusal comes before any save dialog.
    EXPECT_EQ(h.b.t.prompts.asked.size(), asked);

    h.choose(passed);
    EXPECT_TRUE(button->toolTip().isEmpty());
    const QString pdf = h.b.t.dir.filePath(QStringLiteral("cert.pdf"));
    // Queues the answer to the next file prompt; the click writes the certificate to this path.
    h.b.t.prompts.fileNames = {pdf};
    button->click();
    // The suggested file name is the certificate number followed by ".pdf".
    EXPECT_TRUE(h.b.t.prompts.lastSuggestedPath.endsWith(Certificate::numberOf(passed) + QStringLiteral(".pdf")));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(Certificate::numberOf(passed))) << text.toStdString();
    // LOT-4471 is the cylinder lot that test::calibrationEvent sets, so the PDF carries the
    // calibration's cylinder.
    EXPECT_TRUE(text.contains(QStringLiteral("LOT-4471")));
    EXPECT_TRUE(h.b.logTexts().last().contains(QStringLiteral("written to"))) << h.b.logTexts().last().toStdString();
}

// Fills in the dialog, then tries components that cannot be read. It adds a valid cylinder, is
// refused on adding the same one twice, and finally saves a change and removes the cylinder.
TEST(TestGasDialog, RegistersCylindersAndKeepsWhatWasTypedWhenRefused)
{
    test::TestContext t;
    HistoryStore store(t.clock, HistorySettings{}, t.dir.filePath(QStringLiteral("h.sqlite")));
    TMainForm main(t.ctx);
    auto* menu = new HistoryMenu(t.ctx, store, main, true);
    // Triggering the menu item opens the dialog; testGasDialog() only returns it after that.
    menu->testGasItem()->trigger();
    CylinderDialog* d = menu->testGasDialog();
    ASSERT_NE(d, nullptr);

    d->partNumber()->setText(QStringLiteral("PN-77"));
    d->lot()->setText(QStringLiteral("L-2031"));
    d->balanceGas()->setText(QStringLiteral("N2"));
    d->uncertainty()->setValue(2);
    d->expiry()->setDate(QDate(2027, 5, 31));

    // Components that do not read are refused; nothing is stored, nothing typed is lost.
    for (const char* bad : {"", "CO", "CO abc ppm", "CO -5 ppm", "CO 100 ppm; H2S"}) {
        // Tags each failure with the component text that caused it. The texts are: empty, a gas
        // without an amount, a non-numeric amount, a negative amount, and a second component
        // without an amount.
        SCOPED_TRACE(bad);
        d->components()->setText(QString::fromUtf8(bad));
        d->addButton()->click();
        EXPECT_FALSE(d->error()->text().isEmpty());
        EXPECT_TRUE(store.cylinders().empty());
        // After a refusal, the text that was typed is still in the fields.
        EXPECT_EQ(d->components()->text(), QString::fromUtf8(bad));
        EXPECT_EQ(d->lot()->text(), QStringLiteral("L-2031"));
    }

    // Components are separated by semicolons, and each is gas, amount and unit. The decimal comma
    // in "2,2" reads as 2.2, as the stored components below show.
    d->components()->setText(QStringLiteral("CO 100 ppm; CH4 2,2 %vol"));
    d->addButton()->click();
    EXPECT_TRUE(d->error()->text().isEmpty()) << d->error()->text().toStdString();
    ASSERT_EQ(store.cylinders().size(), 1u);
    const Cylinder c = store.cylinders()[0];
    EXPECT_EQ(c.partNumber, QStringLiteral("PN-77"));
    EXPECT_EQ(c.lot, QStringLiteral("L-2031"));
    EXPECT_EQ(c.components, (std::vector<CylinderComponent>{{QStringLiteral("CO"), 100, QStringLiteral("ppm")},
                                                          {QStringLiteral("CH4"), 2.2, QStringLiteral("%vol")}}));
    EXPECT_EQ(c.balanceGas, QStringLiteral("N2"));
    EXPECT_EQ(c.uncertaintyPercent, 2);
    EXPECT_EQ(c.expiry, QDate(2027, 5, 31));
    EXPECT_EQ(d->list()->rowCount(), 1);

    // The same part number and lot again is refused with a reason.
    d->addButton()->click();
    EXPECT_TRUE(d->error()->text().contains(QStringLiteral("registered already"))) << d->error()->text().toStdString();
    EXPECT_EQ(store.cylinders().size(), 1u);

    // Chosen, changed and saved; then removed.
    d->list()->selectRow(0);
    // Row 0 is selected, so the save changes that cylinder instead of adding one; the count stays
    // at 1 and the uncertainty becomes 3.
    d->uncertainty()->setValue(3);
    d->saveButton()->click();
    ASSERT_EQ(store.cylinders().size(), 1u);
    EXPECT_EQ(store.cylinders()[0].uncertaintyPercent, 3);
    d->list()->selectRow(0);
    d->removeButton()->click();
    EXPECT_TRUE(store.cylinders().empty());
    EXPECT_EQ(d->list()->rowCount(), 0);
}

TEST(CertificateCommandLine, ParsesRefusesAndWrites)
{
    test::TestContext t;
    HistoryStore store(t.clock, HistorySettings{}, t.dir.filePath(QStringLiteral("h.sqlite")));
    const Event passed = test::calibrationEvent(kSerial, t.clock.now().toUTC());
    const Event failed = test::calibrationEvent(kSerial, t.clock.now().toUTC(), Result::Failed);
    ASSERT_TRUE(store.record(passed));
    ASSERT_TRUE(store.record(failed));
    const QString pdf = t.dir.filePath(QStringLiteral("out.pdf"));
    // The uuid text without braces, as it is written on the command line.
    auto id = [](const Event& e) { return e.header.uuid.toString(QUuid::WithoutBraces); };

    // Each case gives the arguments, the expected exit code and a piece of text the run must
    // print. A braced uuid from toString() is still read as an identifier and reaches "There is no
    // event". A path in missing directories gives kCertificateFailed, not a refusal. "/simulate"
    // before "--certificate" still parses.
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"Zandrel", "--certificate"}, kCertificateRefused, "needs an event identifier"},
        {{"Zandrel", "--certificate", id(passed)}, kCertificateRefused, "needs an event identifier"},
        {{"Zandrel", "--certificate", "nonsense", pdf}, kCertificateRefused, "not \"nonsense\""},
        {{"Zandrel", "--certificate", QUuid::createUuid().toString(), pdf}, kCertificateRefused, "There is no event"},
        {{"Zandrel", "--certificate", id(failed), pdf}, kCertificateRefused, "failed calibration has no certificate"},
        {{"Zandrel", "--certificate", id(passed), t.dir.filePath(QStringLiteral("no/such/dir/x.pdf"))},
         kCertificateFailed, "Cannot write"},
        {{"Zandrel", "/simulate", "--certificate", id(passed), pdf}, kCertificateDone, "written to"},
    };
    // The PDF must exist exactly when the code is kCertificateDone. The only successful case is
    // last, so every earlier case also proves that no file was left behind. Moving it up would
    // break the checks of the later cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CertificateCommand cmd = parseCertificateCommand(c.args);
        EXPECT_TRUE(cmd.wanted());
        QStringList out;
        QStringList err;
        // The store, default certificate settings and a fixed date are passed in. Output lines and
        // error lines go to two lists that are collected here.
        const int code = runCertificateCommand(
            cmd, store, CertificateSettings{}, true, QDate(2026, 12, 1), [&](const QString& l) { out << l; },
            [&](const QString& l) { err << l; });
        EXPECT_EQ(code, c.code);
        // A message may come on either stream, so both streams are joined before the search.
        const QString said = (out + err).join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
        EXPECT_EQ(QFile::exists(pdf), code == kCertificateDone);
    }
    // The file checked here is the one the last case wrote.
    EXPECT_TRUE(pdfText(pdf).contains(Certificate::numberOf(passed)));
    // "/simulate" alone, without "--certificate", is not a certificate command.
    EXPECT_FALSE(parseCertificateCommand({QStringLiteral("Zandrel"), QStringLiteral("/simulate")}).wanted());
}

} // namespace
} // namespace zt
