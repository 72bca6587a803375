// The calibration certificate: what its PDF says (read back with poppler's
// pdftotext and pdffonts), when it is refused, and the record's hash.

#include "HistoryEvents.h"

#include "history/Certificate.h"
#include "history/HistoryStore.h"
#include "support/TestContext.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace zt {
namespace {

using namespace history;

// A fixed end time in UTC is shared by every event built here, so the due dates and the stored
// records come out the same on every run.
const QDateTime kEnd(QDate(2026, 11, 4), QTime(9, 40), Qt::UTC);

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // If the program fails to start, runs past 30 s or exits non-zero, the result is a marker text
    // with its standard error in place of its output, so the contains checks fail and show why.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text with ligatures undone and white space made single spaces.
QString pdfText(const QString& pdf, int page = 0)
{
    QStringList args;
    // Page 0 means the whole document; any other page sets both -f and -l to that page so only it
    // is extracted.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    QString text = run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    // Each ligature character is replaced by its separate letters before the white space is
    // collapsed, so expected phrases match however the PDF writer joined the letters.
    const std::pair<const char*, const char*> ligatures[] = {
        {"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}};
    for (const auto& [lig, plain] : ligatures)
        text.replace(QString::fromUtf8(lig), QLatin1String(plain));
    return text.simplified();
}

int pdfPages(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    // Returns -1 when pdfinfo fails or prints no Pages line, which makes the pages > 1 assertion
    // fail.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

Event calibration(Result result = Result::Passed)
{
    // Sensors are built as gas, reference, as found, as left, so CO has reference 100, was found
    // at 93.57 and was left at 100.21. The event also gets a two-gas cylinder and one alarm set
    // point.
    Event e = test::calibrationEvent(QStringLiteral("7301446"), kEnd, result);
    auto& d = std::get<CalibrationDetails>(e.details);
    d.sensors = {test::sensor(QStringLiteral("CO"), 100, 93.57, 100.21), test::sensor(QStringLiteral("H2S"), 25, 26.13, 25.02)};
    Cylinder c;
    c.id = 3;
    c.partNumber = QStringLiteral("PN-CO100-H2S25");
    c.lot = QStringLiteral("LOT-8842-B");
    c.components = {{QStringLiteral("CO"), 100, QStringLiteral("ppm")}, {QStringLiteral("H2S"), 25, QStringLiteral("ppm")}};
    c.balanceGas = QStringLiteral("N2");
    c.uncertaintyPercent = 2;
    c.expiry = QDate(2027, 6, 30);
    // The lot and expiry are also copied into the details' own fields, so the cylinder and those
    // fields agree.
    d.cylinder = c;
    d.cylinderLot = c.lot;
    d.cylinderExpiry = c.expiry;
    d.alarmSetPoints = {{QStringLiteral("CO"), QStringLiteral("Low"), 35, QStringLiteral("ppm")}};
    return e;
}

CertificateSettings issuer()
{
    CertificateSettings s;
    s.issuerName = QStringLiteral("Gas Service Ltd");
    s.issuerAddress = QStringLiteral("12 Harbour Road, Tallinn");
    return s;
}

// Each test gets a TestContext, whose clock and directory back the history store and the PDFs it
// writes.
struct CertificateFixture : ::testing::Test {
    // The certificate is made from the record as the store gives it back.
    Event stored(const Event& e)
    {
        // Records the event in h.sqlite in the test directory and reads it back by uuid. If either
        // step fails, the expectation fails and a default Event is returned.
        HistoryStore store(t.clock, HistorySettings{}, t.dir.filePath(QStringLiteral("h.sqlite")));
        EXPECT_TRUE(store.record(e));
        const auto back = store.event(e.header.uuid);
        EXPECT_TRUE(back.has_value());
        return back.value_or(Event{});
    }
    QString write(const Certificate& c, const QString& name = QStringLiteral("c.pdf"))
    {
        const QString path = t.dir.filePath(name);
        Problem problem;
        // The problem's English text is printed only when writing fails.
        EXPECT_TRUE(c.writePdf(path, &problem)) << problem.english.toStdString();
        return path;
    }

    test::TestContext t;
};

TEST_F(CertificateFixture, CarriesTheStoredCalibrationInEnglishAndRussian)
{
    const Event e = stored(calibration());
    struct Case {
        bool english;
        std::vector<QString> expected;
    };
    // The expected hash is taken from the event as read back from the store, which is the same
    // event the certificate is built from.
    const QString hash = Certificate::recordSha256(e);
    // The Russian case expects a comma as the decimal mark, so 93,57 where English shows 93.57.
    const Case cases[] = {
        {true,
         {QStringLiteral("Calibration certificate"), QStringLiteral("7301446"), QStringLiteral("93.57"),
          QStringLiteral("100.21"), QStringLiteral("26.13"), QStringLiteral("25.02"), QStringLiteral("LOT-8842-B"),
          QStringLiteral("PN-CO100-H2S25"), QStringLiteral("Gas Service Ltd"), QStringLiteral("12 Harbour Road, Tallinn"),
          QStringLiteral("Bench 1"), QStringLiteral("ivanova"), QStringLiteral("2027-06-30"),
          QStringLiteral("The results relate only to the item calibrated."),
          QStringLiteral("This certificate shall not be reproduced except in full."),
          QStringLiteral("The instrument conforms"), e.header.uuid.toString(QUuid::WithoutBraces),
          QStringLiteral("Page 1 of 1")}},
        {false,
         {QStringLiteral("Сертификат калибровки"), QStringLiteral("7301446"), QStringLiteral("93,57"),
          QStringLiteral("100,21"), QStringLiteral("26,13"), QStringLiteral("25,02"), QStringLiteral("LOT-8842-B"),
          QStringLiteral("Поверочный газ"), QStringLiteral("Прибор соответствует требованиям"),
          QStringLiteral("Результаты относятся только к откалиброванному прибору."),
          QStringLiteral("Страница 1 из 1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Russian");
        const Certificate certificate(e, HistorySettings{}, issuer(), c.english, QDate(2026, 11, 5));
        const QString pdf = write(certificate);
        // With ZANDREL_SCREENSHOT_DIR set, the certificate is kept there for a look.
        if (const QString dir = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR"); !dir.isEmpty())
            QFile::copy(pdf, dir + (c.english ? QStringLiteral("/certificate-en.pdf") : QStringLiteral("/certificate-ru.pdf")));
        const QString text = pdfText(pdf);
        for (const QString& want : c.expected)
            EXPECT_TRUE(text.contains(want)) << want.toStdString() << " not in: " << text.toStdString();
        EXPECT_TRUE(text.contains(Certificate::numberOf(e))) << text.toStdString();
        // The hash may be broken over lines; it is checked without white space.
        EXPECT_TRUE(QString(text).remove(QLatin1Char(' ')).contains(hash)) << text.toStdString();
    }
}

TEST_F(CertificateFixture, EveryFontIsEmbedded)
{
    for (bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Russian");
        const QString pdf = write(Certificate(calibration(), HistorySettings{}, issuer(), english, QDate(2026, 11, 5)));
        // pdffonts prints a heading line, a dashed rule, and then one line per font.
        const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GT(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(lines[1].startsWith(QStringLiteral("----")));
        for (qsizetype i = 2; i < lines.size(); ++i) {
            // name type... encoding emb sub uni object-number generation
            const QStringList cols = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_GE(cols.size(), 7) << lines[i].toStdString();
            // Columns are counted from the end because a font's type can span several words. The
            // emb column is fifth from last, ahead of sub, uni, object number and generation.
            EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << lines[i].toStdString();
        }
    }
}

TEST_F(CertificateFixture, EveryPageSaysWhichOfHowMany)
{
    Event e = calibration();
    auto& d = std::get<CalibrationDetails>(e.details);
    // Forty more CO sensors are added, found at 90, 90.25 and so on up to 99.75 for i = 39, which
    // pushes the table onto more than one page.
    for (int i = 0; i < 40; ++i)
        d.sensors.push_back(test::sensor(QStringLiteral("CO"), 100, 90 + i * 0.25, 100));
    const QString pdf = write(Certificate(e, HistorySettings{}, issuer(), true, QDate(2026, 11, 5)));
    const int pages = pdfPages(pdf);
    ASSERT_GT(pages, 1);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(pdfText(pdf, p).contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << p;
    // Nothing is lost between pages: the last sensor and the closing lines are there.
    const QString all = pdfText(pdf);
    EXPECT_TRUE(all.contains(QStringLiteral("99.75")));
    EXPECT_TRUE(all.contains(QStringLiteral("This certificate shall not be reproduced except in full.")));
}

TEST_F(CertificateFixture, AnUnfinishedOrFailedCalibrationGetsNoCertificate)
{
    const struct {
        const char* name;
        Event event;
        const char* reason;
    } cases[] = {
        {"cancelled", calibration(Result::Cancelled), "cancelled"},
        {"failed", calibration(Result::Failed), "failed"},
        {"not verified", calibration(Result::WrittenNotVerified), "not verified"},
        {"reset", test::calibrationEvent(QStringLiteral("1"), kEnd, Result::Passed, CalibrationDetails::Type::Reset),
         "reset"},
        {"firmware", test::firmwareEvent(QStringLiteral("1"), kEnd), "not a calibration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // refusal gives the reason in both languages, and writePdf must report the same English
        // text as its problem.
        const auto refusal = Certificate::refusal(c.event);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->english.contains(QLatin1String(c.reason))) << refusal->english.toStdString();
        EXPECT_FALSE(refusal->russian.isEmpty());
        const QString path = t.dir.filePath(QStringLiteral("refused.pdf"));
        Problem problem;
        EXPECT_FALSE(Certificate(c.event, HistorySettings{}, issuer(), true, QDate(2026, 11, 5)).writePdf(path, &problem));
        EXPECT_EQ(problem.english, refusal->english);
        // Neither the target file nor a file with .part appended to its name may be left behind
        // after a refused write.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    }
    // The full passed calibration gets no refusal, so each refusal above comes from the changed
    // result or type.
    EXPECT_FALSE(Certificate::refusal(calibration()).has_value());
}

TEST_F(CertificateFixture, EachSensorIsJudgedByTheToleranceRule)
{
    CertificateSettings s = issuer();
    // With 5 % around reference 100 the band runs from 95 to 105, so 104.9 passes while 105.1 and
    // 94.9 fail. With reference 0 the absolute tolerance of 2 is used instead, so 1.9 passes and
    // -2.1 fails.
    s.tolerancePercent = 5;
    s.zeroTolerance = 2;
    const struct {
        const char* name;
        std::function<void(SensorCalibration&)> change;
        bool passed;
    } cases[] = {
        {"inside the band", [](SensorCalibration& x) { x.asLeft = 104.9; }, true},
        {"above the band", [](SensorCalibration& x) { x.asLeft = 105.1; }, false},
        {"below the band", [](SensorCalibration& x) { x.asLeft = 94.9; }, false},
        {"never read after", [](SensorCalibration& x) { x.asLeft.reset(); }, false},
        {"read back differs", [](SensorCalibration& x) { x.readBackMatched = false; }, false},
        {"left out", [](SensorCalibration& x) { x.droppedReason = QStringLiteral("no answer"); }, false},
        {"zero within the absolute band", [](SensorCalibration& x) { x.reference = 0; x.asLeft = 1.9; }, true},
        {"zero outside the absolute band", [](SensorCalibration& x) { x.reference = 0; x.asLeft = -2.1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event e = calibration();
        // Only sensors[0], CO, is changed. H2S keeps reference 25 and as left 25.02, which is
        // within 5 % and must still pass.
        c.change(std::get<CalibrationDetails>(e.details).sensors[0]);
        const Certificate certificate(e, HistorySettings{}, s, true, QDate(2026, 11, 5));
        const auto verdicts = certificate.verdicts();
        ASSERT_EQ(verdicts.size(), 2u);
        EXPECT_EQ(verdicts[0].passed, c.passed);
        EXPECT_TRUE(verdicts[1].passed);
        EXPECT_EQ(certificate.conforms(), c.passed);
        const QString text = pdfText(write(certificate));
        EXPECT_EQ(text.contains(QStringLiteral("The instrument does not conform")), !c.passed) << text.toStdString();
        // The tolerance in use is printed on the certificate as "5 %".
        EXPECT_TRUE(text.contains(QStringLiteral("5 %")));
    }
}

TEST_F(CertificateFixture, NextDueDateFollowsTheShortestIntervalAndCanBeLeftOff)
{
    HistorySettings history;
    history.intervalDays[QStringLiteral("CO")] = 90;
    history.intervalDays[QStringLiteral("H2S")] = 120;
    CertificateSettings s = issuer();
    const Event e = calibration();
    // The due date counts from the local calendar day of the end time, using the event's UTC
    // offset. CO's 90-day interval is shorter than H2S's 120 days, so it sets the date.
    const QDate day = kEnd.addSecs(e.header.utcOffsetSeconds).date();
    const QString due = day.addDays(90).toString(Qt::ISODate);

    const QString shown = pdfText(write(Certificate(e, history, s, true, QDate(2026, 11, 5)), QStringLiteral("a.pdf")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Next calibration due: ") + due)) << shown.toStdString();

    s.showNextDue = false;
    const QString hidden = pdfText(write(Certificate(e, history, s, true, QDate(2026, 11, 5)), QStringLiteral("b.pdf")));
    EXPECT_FALSE(hidden.contains(QStringLiteral("Next calibration due"))) << hidden.toStdString();
    // The date itself must also be gone, not only its label.
    EXPECT_FALSE(hidden.contains(due));
}

TEST_F(CertificateFixture, TheRecordHashChangesWithAnyRecordedValue)
{
    const Event original = calibration();
    const QString hash = Certificate::recordSha256(original);
    // A SHA-256 digest written in hex has 64 characters.
    ASSERT_EQ(hash.size(), 64);
    // The stored record gives the hash it had when it was recorded.
    EXPECT_EQ(Certificate::recordSha256(stored(original)), hash);
    // ...and the same number each time.
    EXPECT_EQ(Certificate::numberOf(stored(original)), Certificate::numberOf(original));

    using Change = std::function<void(Event&)>;
    // These helpers reach into the event's calibration details; each change below edits a single
    // recorded value.
    auto sensors = [](Event& e) -> std::vector<SensorCalibration>& { return std::get<CalibrationDetails>(e.details).sensors; };
    auto details = [](Event& e) -> CalibrationDetails& { return std::get<CalibrationDetails>(e.details); };
    const std::pair<const char*, Change> changes[] = {
        {"serial", [](Event& e) { e.header.serial = QStringLiteral("7301447"); }},
        {"model", [](Event& e) { e.header.model += QLatin1Char('x'); }},
        {"firmware", [](Event& e) { e.header.firmware = QStringLiteral("1.86"); }},
        {"operator", [](Event& e) { e.header.operatorName = QStringLiteral("petrov"); }},
        {"station", [](Event& e) { e.header.station = QStringLiteral("Bench 2"); }},
        {"end time", [](Event& e) { e.header.endUtc = e.header.endUtc.addSecs(1); }},
        {"notes", [](Event& e) { e.header.notes = QStringLiteral("re-done"); }},
        {"as found", [&](Event& e) { sensors(e)[1].asFound = 26.14; }},
        {"as left", [&](Event& e) { sensors(e)[0].asLeft = 100.22; }},
        {"reference", [&](Event& e) { sensors(e)[0].reference = 101; }},
        {"coefficient", [&](Event& e) { sensors(e)[0].coefficientsAfter[1] = QStringLiteral("1.63"); }},
        {"read back", [&](Event& e) { sensors(e)[1].readBackMatched = false; }},
        {"cylinder lot", [&](Event& e) { details(e).cylinder->lot = QStringLiteral("LOT-8842-C"); }},
        {"cylinder expiry", [&](Event& e) { details(e).cylinder->expiry = QDate(2027, 7, 1); }},
        {"uncertainty", [&](Event& e) { details(e).cylinder->uncertaintyPercent = 2.5; }},
        {"certified concentration", [&](Event& e) { details(e).cylinder->components[0].concentration = 99; }},
        {"expired reason", [&](Event& e) { details(e).expiredCylinderReason = QStringLiteral("none other"); }},
        {"alarm set point", [&](Event& e) { details(e).alarmSetPoints[0].value = 36; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Every change starts from a new copy of the original, so only one value differs at a
        // time.
        Event e = original;
        change(e);
        EXPECT_NE(Certificate::recordSha256(e), hash);
        // Stored and read back, the changed value survives in the hashed record.
        e.header.uuid = QUuid::createUuid();
        Event back = stored(e);
        back.header.uuid = original.header.uuid;
        EXPECT_NE(Certificate::recordSha256(back), hash);
    }
}

} // namespace
} // namespace zt
