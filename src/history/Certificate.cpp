/*
 * Turns one stored calibration event into a certificate in English or Russian.
 * readCertificateSettings and writeCertificateSettings keep the issuer details and the tolerances
 * in one INI group. Certificate first checks the event with refusal, then judges each recorded
 * sensor in verdicts(). conforms(), nextDue() and html() each compute verdicts() afresh rather
 * than keeping a result. writePdf lays the HTML out on numbered A4 pages, writing to a side file
 * that is renamed over the target only after it is complete, and tr() and num() follow the
 * language chosen at construction.
 */
#include "history/Certificate.h"

#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonDocument>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zt::history {
namespace {

// Reading and writing both enter this one group, so every key below lives under it in the INI
// file.
const QString kGroup = QStringLiteral("Certificate");

// Every text taken from the event or the settings passes through here before it enters the HTML,
// so a name holding < or & shows as text and is not read as markup.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// Cells go in exactly as given, so callers escape them first. Header cells become th, which the
// stylesheet in writePdf shades grey.
QString row(const QStringList& cells, bool header = false)
{
    const char* tag = header ? "th" : "td";
    QString html = QStringLiteral("<tr>");
    for (const QString& c : cells)
        html += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), c);
    return html + QStringLiteral("</tr>");
}

// A full-width bordered table: the header row first, then each row in order. An empty rows list
// gives a table with only its header.
QString table(const QStringList& header, const QList<QStringList>& rows)
{
    QString html = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    html += row(header, true);
    for (const QStringList& r : rows)
        html += row(r);
    return html + QStringLiteral("</table>");
}

} // namespace

// A tolerance that is missing, not a number, or zero or below keeps the value a default
// CertificateSettings starts with. ShowNextDue counts as true when the key is absent.
CertificateSettings readCertificateSettings(const QString& iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    CertificateSettings s;
    s.issuerName = ini.value(QStringLiteral("IssuerName")).toString().trimmed();
    s.issuerAddress = ini.value(QStringLiteral("IssuerAddress")).toString().trimmed();
    bool ok = false;
    const double pct = ini.value(QStringLiteral("TolerancePercent")).toDouble(&ok);
    if (ok && pct > 0)
        s.tolerancePercent = pct;
    const double zero = ini.value(QStringLiteral("ZeroTolerance")).toDouble(&ok);
    if (ok && zero > 0)
        s.zeroTolerance = zero;
    s.showNextDue = ini.value(QStringLiteral("ShowNextDue"), true).toBool();
    return s;
}

// All five keys are written, so settings read back later match s exactly; QSettings stores them
// when ini is destroyed.
void writeCertificateSettings(const QString& iniPath, const CertificateSettings& s)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    ini.setValue(QStringLiteral("IssuerName"), s.issuerName);
    ini.setValue(QStringLiteral("IssuerAddress"), s.issuerAddress);
    ini.setValue(QStringLiteral("TolerancePercent"), s.tolerancePercent);
    ini.setValue(QStringLiteral("ZeroTolerance"), s.zeroTolerance);
    ini.setValue(QStringLiteral("ShowNextDue"), s.showNextDue);
}

Certificate::Certificate(Event event, HistorySettings history, CertificateSettings settings, bool english,
                         QDate issueDate)
    : m_event(std::move(event))
    , m_history(std::move(history))
    , m_settings(std::move(settings))
    , m_english(english)
    , m_issueDate(issueDate)
{
}

// The checks run in a fixed order (not a calibration, a reset, the result, no sensors) and the
// first one that fails gives the bilingual message. nullopt means a certificate may be issued;
// writePdf asks this before it touches any file.
std::optional<Problem> Certificate::refusal(const Event& event)
{
    const auto* d = std::get_if<CalibrationDetails>(&event.details);
    if (!d)
        return Problem{QStringLiteral("This event is not a calibration: only a calibration has a certificate."),
                       QStringLiteral("Это событие не калибровка: сертификат выдаётся только на калибровку.")};
    if (d->type == CalibrationDetails::Type::Reset)
        return Problem{QStringLiteral("A calibration reset applies no test gas: it has no certificate."),
                       QStringLiteral("Сброс калибровки проводится без поверочного газа: сертификат на него не выдаётся.")};
    switch (event.header.result) {
    case Result::Passed:
        break;
    case Result::Cancelled:
        return Problem{QStringLiteral("The calibration was cancelled: a cancelled calibration has no certificate."),
                       QStringLiteral("Калибровка была прервана: на прерванную калибровку сертификат не выдаётся.")};
    case Result::Failed:
        return Problem{QStringLiteral("The calibration failed: a failed calibration has no certificate."),
                       QStringLiteral("Калибровка не удалась: на неудачную калибровку сертификат не выдаётся.")};
    case Result::WrittenNotVerified:
        return Problem{QStringLiteral("The calibration was written but not verified: it has no certificate."),
                       QStringLiteral("Калибровка записана, но не проверена: сертификат на неё не выдаётся.")};
    }
    if (d->sensors.empty())
        return Problem{QStringLiteral("The calibration recorded no sensor: it has no certificate."),
                       QStringLiteral("В калибровке не записано ни одного сенсора: сертификат не выдаётся.")};
    return std::nullopt;
}

// The number is "ZT-", then the UTC end date as yyyyMMdd, then the first 12 of the 32 hex digits
// of the UUID in upper case. The same event therefore always gets the same number, on the title,
// in the body and in every page footer.
QString Certificate::numberOf(const Event& event)
{
    // The event's UUID makes it unique; the date makes it readable.
    const QString id = event.header.uuid.toString(QUuid::Id128).left(12).toUpper();
    return QStringLiteral("ZT-%1-%2").arg(event.header.endUtc.toUTC().date().toString(QStringLiteral("yyyyMMdd")), id);
}

// Hashes the compact JSON form of the whole event. Anyone holding the stored record can rebuild
// that JSON and compare hashes, and a change to any field gives a different value.
QString Certificate::recordSha256(const Event& event)
{
    const QByteArray record = QJsonDocument(eventToJson(event)).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex());
}

// Both literals are UTF-8 source text; m_english picks which one is decoded.
QString Certificate::tr(const char* english, const char* russian) const
{
    return QString::fromUtf8(m_english ? english : russian);
}

QString Certificate::num(double v) const
{
    QLocale locale(m_english ? QLocale::English : QLocale::Russian);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'g', 8);
}

// The calendar day where the calibration took place: the UTC end time shifted by the offset stored
// with the event. A calibration ending at 22:30 UTC with an offset of +10800 seconds therefore
// falls on the next day.
QDate Certificate::calibrationDay() const
{
    return m_event.header.endUtc.toUTC().addSecs(m_event.header.utcOffsetSeconds).date();
}

// An event that is not a calibration gives an empty list. Each sensor gives exactly one verdict,
// in recorded order, including dropped sensors.
std::vector<SensorVerdict> Certificate::verdicts() const
{
    std::vector<SensorVerdict> out;
    const auto* d = std::get_if<CalibrationDetails>(&m_event.details);
    if (!d)
        return out;
    for (const SensorCalibration& s : d->sensors) {
        SensorVerdict v;
        v.sensor = s;
        // A sensor with no recorded reference counts as having 0 applied, which means the zero
        // tolerance applies to it.
        v.applied = s.reference.value_or(0);
        // The tolerance is a percentage of the applied value, or an absolute band when nothing was
        // applied. For example, 50 applied at 5 % gives ±2.5, while 0 applied gives
        // ±zeroTolerance.
        v.tolerance = v.applied != 0 ? std::abs(v.applied) * m_settings.tolerancePercent / 100 : m_settings.zeroTolerance;
        // A sensor passes only when it was not dropped, its coefficients were read back matching,
        // an as-left reading exists and that reading lies within the band, with the edge included.
        // A dropped sensor therefore always fails.
        v.passed = s.droppedReason.isEmpty() && s.readBackMatched && s.asLeft
                   && std::abs(*s.asLeft - v.applied) <= v.tolerance;
        out.push_back(v);
    }
    return out;
}

// An empty verdict list does not conform, so a certificate never states conformity with no sensor
// behind it.
bool Certificate::conforms() const
{
    const auto all = verdicts();
    return !all.empty() && std::all_of(all.begin(), all.end(), [](const SensorVerdict& v) { return v.passed; });
}

// Uses the shortest interval among the sensors' gases. For example, intervals of 180 and 90 days
// make the next calibration due 90 days after calibrationDay(). With no sensors, or a result of 0,
// the default interval is used.
QDate Certificate::nextDue() const
{
    int days = 0;
    for (const SensorVerdict& v : verdicts()) {
        const int d = m_history.intervalFor(v.sensor.gas);
        days = days == 0 ? d : std::min(days, d);
    }
    return calibrationDay().addDays(days == 0 ? HistorySettings::kDefaultIntervalDays : days);
}

QString Certificate::html() const
{
    const EventHeader& h = m_event.header;
    const auto* d = std::get_if<CalibrationDetails>(&m_event.details);
    // An em dash stands for any value left empty. opt() and dash() below substitute it, and dash()
    // escapes any value that is present.
    const QString none = QStringLiteral("—");
    auto opt = [&](const std::optional<double>& v) { return v ? num(*v) : none; };
    auto dash = [&](const QString& s) { return s.isEmpty() ? none : esc(s); };

    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(tr("Calibration certificate", "Сертификат калибровки"));
    html += QStringLiteral("<p align=\"center\"><b>%1 %2</b></p>").arg(tr("No.", "№"), esc(numberOf(m_event)));

    // The end time is shown as local time with its offset spelled out. For example, an offset of
    // -16200 seconds prints as "UTC-04:30": the sign, then the hours and minutes of the absolute
    // value, each padded to two digits.
    const QString localTime = h.endUtc.toUTC().addSecs(h.utcOffsetSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString offset = QStringLiteral("UTC%1%2:%3")
                               .arg(h.utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(std::abs(h.utcOffsetSeconds) / 3600, 2, 10, QLatin1Char('0'))
                               .arg(std::abs(h.utcOffsetSeconds) % 3600 / 60, 2, 10, QLatin1Char('0'));
    QList<QStringList> general{
        {tr("Issuer", "Выдан"), dash(m_settings.issuerName)},
        {tr("Address", "Адрес"), dash(m_settings.issuerAddress)},
        {tr("Station", "Рабочее место"), dash(h.station)},
    };
    // The owner row appears only when m_owner holds text; every other general row is always
    // present.
    if (!m_owner.isEmpty())
        general.append({tr("Owner", "Владелец"), esc(m_owner)});
    general.append({tr("Instrument", "Прибор"),
                    tr("Model %1, serial number %2, firmware %3", "Модель %1, заводской номер %2, прошивка %3")
                        .arg(dash(h.model), dash(h.serial), dash(h.firmware))});
    general.append({tr("Calibration date", "Дата калибровки"), QStringLiteral("%1 (%2)").arg(localTime, offset)});
    general.append({tr("Issue date", "Дата выдачи"), m_issueDate.toString(Qt::ISODate)});
    html += table({tr("Item", "Пункт"), tr("Value", "Значение")}, general);

    html += QStringLiteral("<h3>%1</h3>").arg(tr("Sensors", "Сенсоры"));
    QList<QStringList> sensors;
    // The range column always reads "not recorded", because no sensor range is taken from the
    // event.
    for (const SensorVerdict& v : verdicts())
        sensors.append({esc(v.sensor.gas), tr("not recorded", "не записан"), esc(v.sensor.units)});
    html += table({tr("Gas", "Газ"), tr("Range", "Диапазон"), tr("Units", "Единицы")}, sensors);

    // Only a Zero calibration gets the zero-procedure text. Any other type, and an event with no
    // calibration details, gets the span text.
    html += QStringLiteral("<h3>%1</h3><p>%2</p>")
                .arg(tr("Procedure", "Методика"),
                     d && d->type == CalibrationDetails::Type::Zero
                         ? tr("Zero calibration: the instrument in clean air or zero gas; readings taken before "
                              "adjustment (as found), the zero adjusted, readings taken after adjustment (as left) "
                              "and the coefficients read back from the instrument.",
                              "Калибровка нуля: прибор в чистом воздухе или нулевом газе; показания до подстройки, "
                              "подстройка нуля, показания после подстройки и проверка коэффициентов чтением из "
                              "прибора.")
                         : tr("Span calibration with certified test gas: readings taken before adjustment (as "
                              "found), the sensitivity adjusted, readings taken after adjustment (as left) and the "
                              "coefficients read back from the instrument.",
                              "Калибровка чувствительности поверочным газом: показания до подстройки, подстройка "
                              "чувствительности, показания после подстройки и проверка коэффициентов чтением из "
                              "прибора."));

    html += QStringLiteral("<h3>%1</h3>").arg(tr("Reference gas", "Поверочный газ"));
    QList<QStringList> gas;
    // Three cases: a full cylinder record lists its components, the balance gas, the uncertainty
    // and the expiry. A lot without a cylinder lists each sensor's recorded reference as the
    // applied concentration. With neither, a single "not recorded" row is shown.
    if (d && d->cylinder) {
        const Cylinder& c = *d->cylinder;
        QStringList parts;
        for (const CylinderComponent& k : c.components)
            parts << QStringLiteral("%1 %2 %3").arg(esc(k.gas), num(k.concentration), esc(k.units));
        if (!c.balanceGas.isEmpty())
            parts << tr("balance %1", "баланс %1").arg(esc(c.balanceGas));
        gas.append({dash(c.partNumber), dash(c.lot), parts.join(QStringLiteral("<br>")),
                    QStringLiteral("± %1 %").arg(num(c.uncertaintyPercent)),
                    c.expiry.isValid() ? c.expiry.toString(Qt::ISODate) : none});
    } else if (d && !d->cylinderLot.isEmpty()) {
        QStringList applied;
        for (const SensorVerdict& v : verdicts())
            if (v.sensor.reference)
                applied << QStringLiteral("%1 %2 %3").arg(esc(v.sensor.gas), num(*v.sensor.reference), esc(v.sensor.units));
        gas.append({none, esc(d->cylinderLot), applied.join(QStringLiteral("<br>")), none,
                    d->cylinderExpiry ? d->cylinderExpiry->toString(Qt::ISODate) : none});
    } else {
        gas.append({tr("not recorded", "не записан"), none, none, none, none});
    }
    html += table({tr("Cylinder", "Баллон"), tr("Lot", "Партия"), tr("Certified concentration", "Аттестованное содержание"),
                   tr("Uncertainty", "Погрешность"), tr("Expiry", "Годен до")},
                  gas);
    // The note appears only when an expired cylinder was used and a reason for it was recorded.
    if (d && !d->expiredCylinderReason.isEmpty())
        html += QStringLiteral("<p>%1 %2</p>")
                    .arg(tr("The cylinder was past its expiry date; reason recorded:",
                            "Срок годности баллона истёк; записанная причина:"),
                         esc(d->expiredCylinderReason));

    html += QStringLiteral("<h3>%1</h3>").arg(tr("Results", "Результаты"));
    QList<QStringList> results;
    for (const SensorVerdict& v : verdicts()) {
        const SensorCalibration& s = v.sensor;
        // A dropped sensor shows its reason rather than "failed", even though its verdict has
        // passed set to false.
        const QString verdict = !s.droppedReason.isEmpty()
                                    ? tr("not calibrated: %1", "не откалиброван: %1").arg(esc(s.droppedReason))
                                : v.passed ? tr("passed", "годен")
                                           : tr("failed", "не годен");
        results.append({esc(s.gas), esc(s.units), num(v.applied), opt(s.asFound), opt(s.asLeft),
                        QStringLiteral("± %1").arg(num(v.tolerance)), verdict});
    }
    html += table({tr("Gas", "Газ"), tr("Units", "Единицы"), tr("Applied", "Подано"), tr("As found", "До"),
                   tr("As left", "После"), tr("Tolerance", "Допуск"), tr("Result", "Результат")},
                  results);

    html += QStringLiteral("<h3>%1</h3>").arg(tr("Alarm set points", "Пороги тревоги"));
    if (d && !d->alarmSetPoints.empty()) {
        QList<QStringList> alarms;
        for (const AlarmSetPoint& a : d->alarmSetPoints)
            alarms.append({esc(a.gas), esc(a.level), num(a.value), esc(a.units)});
        html += table({tr("Gas", "Газ"), tr("Alarm", "Порог"), tr("Set point", "Значение"), tr("Units", "Единицы")},
                      alarms);
    } else {
        html += QStringLiteral("<p>%1</p>").arg(tr("Not recorded with this calibration.", "С этой калибровкой не записаны."));
    }

    html += QStringLiteral("<h3>%1</h3><p>").arg(tr("Statement of conformity", "Заключение о соответствии"));
    // The statement quotes the tolerances from the settings, so it always states the same bands
    // that verdicts() used to judge the sensors.
    html += (conforms() ? tr("The instrument conforms: ", "Прибор соответствует требованиям: ")
                        : tr("The instrument does not conform: ", "Прибор не соответствует требованиям: "))
            + tr("every sensor's reading after adjustment lies within ± %1 % of the applied concentration "
                 "(± %2 in the sensor's units where no gas is applied), and the coefficients read back match.",
                 "показание каждого сенсора после подстройки отличается от поданного содержания не более чем на "
                 "± %1 % (не более ± %2 в единицах сенсора, если газ не подавался), и коэффициенты, прочитанные из "
                 "прибора, совпадают с записанными.")
                  .arg(num(m_settings.tolerancePercent), num(m_settings.zeroTolerance))
            + QStringLiteral("</p>");
    // The next due date is printed only when the settings ask for it.
    if (m_settings.showNextDue)
        html += QStringLiteral("<p><b>%1</b> %2</p>")
                    .arg(tr("Next calibration due:", "Следующая калибровка:"), nextDue().toString(Qt::ISODate));

    html += QStringLiteral("<p>%1 %2</p>").arg(tr("Operator:", "Оператор:"), dash(h.operatorName));
    html += QStringLiteral("<p>%1 ______________________________ %2 ______________</p>")
                .arg(tr("Authorised by:", "Утвердил:"), tr("Date:", "Дата:"));
    html += QStringLiteral("<p><i>%1</i><br><i>%2</i></p>")
                .arg(tr("The results relate only to the item calibrated.",
                        "Результаты относятся только к откалиброванному прибору."),
                     tr("This certificate shall not be reproduced except in full.",
                        "Сертификат не может быть воспроизведён иначе как полностью."));
    // The event UUID and the record hash let a printed certificate be matched against the stored
    // record.
    html += QStringLiteral("<p>%1 %2<br>%3<br><tt>%4</tt></p>")
                .arg(tr("Event:", "Событие:"), esc(h.uuid.toString(QUuid::WithoutBraces)),
                     tr("SHA-256 of the stored record:", "SHA-256 записи в базе:"), recordSha256(m_event));
    return html + QStringLiteral("</body></html>");
}

// On any failure this returns false and, when problem is non-null, fills it with a bilingual
// message; a null problem just gets the false.
bool Certificate::writePdf(const QString& path, Problem* problem) const
{
    auto failWith = [&](Problem p) {
        if (problem)
            *problem = std::move(p);
        return false;
    };
    // The refusal comes first, so an event that cannot have a certificate creates and removes no
    // file.
    if (auto refused = refusal(m_event))
        return failWith(*refused);

    // Written beside the target and renamed, so a failed run leaves no half file under the name.
    const QString partial = path + QStringLiteral(".part");
    {
        // The writer lives inside this block so that the file is finished and closed before its
        // size is checked below.
        QPdfWriter writer(partial);
        // At 300 dots per inch, all the layout sizes below are measured in device pixels.
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("%1 %2").arg(tr("Calibration certificate", "Сертификат калибровки"),
                                                    numberOf(m_event)));
        writer.setCreator(QStringLiteral("Zandrel Tool"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            QFile::remove(partial);
            return failWith({QStringLiteral("Cannot write %1.").arg(path), QStringLiteral("Не удаётся записать %1.").arg(path)});
        }
        QTextDocument doc;
        // Giving the document the writer's resolution makes its font sizes and layout match the
        // printed page.
        doc.documentLayout()->setPaintDevice(&writer);
        // DejaVu carries Cyrillic; the writer embeds the subset it uses.
        QFont font(QStringLiteral("DejaVu Sans"), 9);
        doc.setDefaultFont(font);
        doc.setDefaultStyleSheet(QStringLiteral("th { background-color: #e8e8e8; } h2, h3 { margin-top: 8px; }"));
        doc.setHtml(html());

        // The area inside the A4 margins, in pixels.
        const QRect body = writer.pageLayout().paintRectPixels(writer.resolution());
        QFont footerFont(font);
        footerFont.setPointSize(8);
        painter.setFont(footerFont);
        // Two footer-font lines are held back at the bottom of each page; the document lays out
        // its pages in the space that remains.
        const int footer = painter.fontMetrics().height() * 2;
        const QSizeF pageSize(body.width(), body.height() - footer);
        doc.setPageSize(pageSize);
        // The page count is taken after setPageSize, because it depends on the height just set.
        const int pages = doc.pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            // Moving up by i page heights and drawing only the matching slice puts slice i of the
            // document at the top of page i.
            painter.translate(0, -i * pageSize.height());
            doc.drawContents(&painter, QRectF(QPointF(0, i * pageSize.height()), pageSize));
            painter.restore();
            painter.setFont(footerFont);
            // The footer band sits just below the body area: the number on the left and "Page i of
            // n" on the right.
            const QRectF footerRect(0, pageSize.height(), pageSize.width(), footer);
            painter.drawText(footerRect, Qt::AlignLeft | Qt::AlignBottom, numberOf(m_event));
            painter.drawText(footerRect, Qt::AlignRight | Qt::AlignBottom,
                             tr("Page %1 of %2", "Страница %1 из %2").arg(i + 1).arg(pages));
        }
        // Errors met while drawing surface from end(), and the partial file is removed then.
        if (!painter.end()) {
            QFile::remove(partial);
            return failWith({QStringLiteral("Cannot write %1.").arg(path), QStringLiteral("Не удаётся записать %1.").arg(path)});
        }
    }
    // A file that is still empty after end() is treated as a failed write.
    if (QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        return failWith({QStringLiteral("Cannot write %1.").arg(path), QStringLiteral("Не удаётся записать %1.").arg(path)});
    }
    // The existing target is removed first, because QFile::rename does not replace an existing
    // file.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return failWith({QStringLiteral("Cannot write %1.").arg(path), QStringLiteral("Не удаётся записать %1.").arg(path)});
    }
    return true;
}

} // namespace zt::history
