/*
 * Shows one detector's recorded history on a page of its window, turns any event into field/value
 * rows, builds an event header from a window's device information, and writes calibration
 * certificates. Decoded device information sets the serial, loads that serial's events through the
 * store into m_shown and the upper table, and logs the calibration due date once. Choosing a row
 * fills the lower table from eventDetailRows and decides the certificate button. The store's
 * recorded signal re-reads the page when an event for the shown serial is stored. The window's
 * caption handler redoes captions and contents when its log language changes. Row numbers of the
 * upper table index m_shown.
 */
#include "historyview/HistoryPage.h"

#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "history/Certificate.h"
#include "history/HistoryStore.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "protocol/DeviceInfo.h"

#include <QHeaderView>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zt {
namespace {

using namespace history;

// Picks one of two UTF-8 literals by the flag; no translation lookup is involved.
QString tr2(bool english, const char* en, const char* ru) { return QString::fromUtf8(english ? en : ru); }

// An absent value shows as an em dash; the separator comes from the window, so numbers match its
// decimal mark.
QString number(const std::optional<double>& v, QChar separator)
{
    return v ? floatToStr(*v, separator) : QStringLiteral("—");
}

QString yesNo(bool v, bool english) { return v ? tr2(english, "yes", "да") : tr2(english, "no", "нет"); }

// Visitor for std::visit over an event's details, with one operator per kind of details. It
// appends to the caller's list through a reference, so it must not outlive that list.
struct DetailRows {
    bool english;
    QChar sep;
    QList<QPair<QString, QString>>& rows;

    void add(const char* en, const char* ru, const QString& value) { rows.append({tr2(english, en, ru), value}); }

    // Lot and expiry rows appear only when set. Each sensor's rows are prefixed with its gas, e.g.
    // "CO as found". A sensor with a droppedReason gets only its "left out" row and no readings.
    void operator()(const CalibrationDetails& d)
    {
        if (!d.cylinderLot.isEmpty())
            add("Test gas lot", "Партия поверочного газа", d.cylinderLot);
        if (d.cylinderExpiry)
            add("Test gas expiry", "Срок годности газа", d.cylinderExpiry->toString(Qt::ISODate));
        for (const SensorCalibration& s : d.sensors) {
            const QString gas = s.gas + QLatin1Char(' ');
            auto sensorRow = [&](const char* en, const char* ru, const QString& value) {
                rows.append({gas + tr2(english, en, ru), value});
            };
            if (!s.droppedReason.isEmpty()) {
                sensorRow("left out", "исключён", s.droppedReason);
                continue;
            }
            // Only the reference carries units; the readings and the deviation are shown as bare
            // numbers.
            sensorRow("reference", "эталон", number(s.reference, sep) + QLatin1Char(' ') + s.units);
            sensorRow("as found", "до калибровки", number(s.asFound, sep));
            sensorRow("as left", "после калибровки", number(s.asLeft, sep));
            sensorRow("deviation", "отклонение", number(s.deviation, sep));
            sensorRow("coefficients before", "коэффициенты до", s.coefficientsBefore.join(QStringLiteral("; ")));
            sensorRow("coefficients after", "коэффициенты после", s.coefficientsAfter.join(QStringLiteral("; ")));
            sensorRow("read back matched", "проверка чтением", yesNo(s.readBackMatched, english));
        }
    }
    void operator()(const FirmwareDetails& d)
    {
        add("Old version", "Прежняя версия", d.oldVersion);
        add("New version", "Новая версия", d.newVersion);
        add("Image file", "Файл прошивки", d.imageFileName);
        add("Image SHA-256", "SHA-256 прошивки", d.imageSha256);
        add("Pages", "Страниц", QString::number(d.pages));
        add("Version read afterwards", "Версия после перезапуска",
            d.confirmedVersion.isEmpty() ? QStringLiteral("—") : d.confirmedVersion);
    }
    void operator()(const ConfigurationWriteDetails& d)
    {
        // Any source other than Sheet or File is captioned as the command line. A file name, when
        // set, follows the caption after a space.
        const char* en = d.source == ConfigurationWriteDetails::Source::Sheet       ? "production sheet"
                         : d.source == ConfigurationWriteDetails::Source::File      ? "configuration file"
                                                                                    : "command line";
        const char* ru = d.source == ConfigurationWriteDetails::Source::Sheet       ? "производственный лист"
                         : d.source == ConfigurationWriteDetails::Source::File      ? "файл конфигурации"
                                                                                    : "командная строка";
        add("Source", "Источник",
            d.fileName.isEmpty() ? tr2(english, en, ru) : tr2(english, en, ru) + QStringLiteral(" ") + d.fileName);
        add("Verified", "Проверено", yesNo(d.verified, english));
        // Configuration value names are shown raw and untranslated, as "before → after".
        for (const ConfigValue& v : d.values)
            rows.append({v.name, v.before + QStringLiteral(" → ") + v.after});
    }
    void operator()(const DataLogReadDetails& d)
    {
        add("Blocks read", "Прочитано блоков", QString::number(d.blocks));
        add("Records read", "Прочитано записей", QString::number(d.records));
        // Record times are turned from UTC into this computer's local time and printed in ISO
        // form.
        add("First record", "Первая запись", d.firstRecordUtc.toLocalTime().toString(Qt::ISODate));
        add("Last record", "Последняя запись", d.lastRecordUtc.toLocalTime().toString(Qt::ISODate));
    }
};

} // namespace

// Header rows come first in a fixed order; Notes and Corrects appear only when set. The
// kind-specific rows from DetailRows follow.
QList<QPair<QString, QString>> eventDetailRows(const Event& e, bool english, QChar separator)
{
    QList<QPair<QString, QString>> rows;
    DetailRows add{english, separator, rows};
    const EventHeader& h = e.header;
    add.add("Event", "Событие", kindCaption(kindName(e), english));
    add.add("Result", "Результат", resultCaption(h.result, english));
    add.add("Started (UTC)", "Начало (UTC)", utcText(h.startUtc));
    add.add("Ended (UTC)", "Конец (UTC)", utcText(h.endUtc));
    // The signed offset in seconds becomes ±HH:MM. For example, -12600 gives 3 hours and 1800 s,
    // that is 30 minutes, so "-03:30"; zero gives "+00:00".
    add.add("Local offset", "Смещение местного времени",
            QStringLiteral("%1%2:%3")
                .arg(h.utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(std::abs(h.utcOffsetSeconds) / 3600, 2, 10, QLatin1Char('0'))
                .arg(std::abs(h.utcOffsetSeconds) % 3600 / 60, 2, 10, QLatin1Char('0')));
    add.add("Serial number", "Заводской номер", h.serial);
    add.add("Model", "Модель", h.model);
    add.add("Firmware", "Прошивка", h.firmware);
    add.add("Station", "Рабочее место", h.station);
    add.add("Operator", "Оператор", h.operatorName);
    add.add("Tool version", "Версия программы", h.toolVersion);
    if (!h.notes.isEmpty())
        add.add("Notes", "Примечания", h.notes);
    if (!h.correctsUuid.isNull())
        add.add("Corrects event", "Исправляет событие", h.correctsUuid.toString(QUuid::WithoutBraces));
    add.add("Event ID", "Идентификатор", h.uuid.toString(QUuid::WithoutBraces));
    // Every alternative of the details variant needs a matching operator() in DetailRows, or this
    // call does not compile.
    std::visit(add, e.details);
    return rows;
}

// The serial is the decimal text of the device's sn, the same form onDeviceInformation uses for
// m_serial. A recorded event therefore matches the shown page and refreshes it. Model and firmware
// come from the window; the other fields are whatever makeHeader sets.
EventHeader eventHeaderFor(const TMDIChild& w, const QDateTime& localStart, const QDateTime& localEnd, Result result)
{
    EventHeader h = makeHeader(QString::number(w.GetInfDeviceS.sn), localStart, localEnd, result);
    h.model = w.hw_ver;
    h.firmware = devinfo::versionText(w.GetInfDeviceS.sw_maj, w.GetInfDeviceS.sw_min);
    return h;
}

// The store is set last through setStore because setStore goes on to captions and a refresh, which
// need every widget built.
HistoryPage::HistoryPage(TMDIChild& w, HistoryStore* store) : QWidget(nullptr), m_w(w), m_store(nullptr)
{
    setObjectName(QStringLiteral("HistoryPage"));
    auto* layout = new QVBoxLayout(this);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("HistoryNote"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_events = new QTableWidget(0, 6, split);
    m_events->setObjectName(QStringLiteral("HistoryEvents"));
    m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_events->setSelectionMode(QAbstractItemView::SingleSelection);
    m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_events->verticalHeader()->hide();
    m_events->horizontalHeader()->setStretchLastSection(true);
    m_details = new QTableWidget(0, 2, split);
    m_details->setObjectName(QStringLiteral("HistoryDetails"));
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->verticalHeader()->hide();
    m_details->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(split, 1);
    auto* buttons = new QHBoxLayout;
    m_certificate = new QPushButton(this);
    m_certificate->setObjectName(QStringLiteral("HistoryCertificate"));
    m_certificate->setEnabled(false);
    buttons->addWidget(m_certificate);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Reading the history sends nothing: a running operation leaves it usable.
    TMDIChild::markLocalControl(m_events);
    TMDIChild::markLocalControl(m_details);
    TMDIChild::markLocalControl(m_certificate);
    connect(m_certificate, &QPushButton::clicked, this, &HistoryPage::makeCertificate);

    connect(m_events, &QTableWidget::itemSelectionChanged, this, &HistoryPage::showDetails);
    connect(&w, &TMDIChild::deviceInformationDecoded, this, &HistoryPage::onDeviceInformation);
    // The handler runs applyCaptions, which also re-reads the events, so a language change
    // re-captions the rows too.
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    setStore(store);
}

void HistoryPage::setStore(HistoryStore* store)
{
    // Drops the connection to any previous store. Forgetting m_dueLogged lets the due date be
    // logged again on the next device information read through the new store.
    disconnect(m_recorded);
    m_store = store;
    m_dueLogged.clear();
    if (m_store)
        m_recorded = connect(m_store, &HistoryStore::recorded, this, [this](const QString& serial) {
            // Events recorded for other detectors leave this page as it is.
            if (serial == m_serial)
                refresh();
        });
    applyCaptions(english());
}

bool HistoryPage::english() const { return m_w.logEnglish(); }

void HistoryPage::applyCaptions(bool english)
{
    m_events->setHorizontalHeaderLabels({tr2(english, "Date", "Дата"), tr2(english, "Event", "Событие"),
                                         tr2(english, "Result", "Результат"), tr2(english, "Firmware", "Прошивка"),
                                         tr2(english, "Station", "Рабочее место"),
                                         tr2(english, "Operator", "Оператор")});
    m_details->setHorizontalHeaderLabels({tr2(english, "Field", "Поле"), tr2(english, "Value", "Значение")});
    m_certificate->setText(tr2(english, "Certificate (PDF)…", "Сертификат (PDF)…"));
    // The page sits inside a tab's scroll widget, so the tab to rename is the one whose widget
    // contains this page.
    if (QTabWidget* tabs = m_w.pageControl()) {
        for (int i = 0; i < tabs->count(); ++i) {
            auto* scroll = tabs->widget(i);
            if (scroll && scroll->isAncestorOf(this))
                tabs->setTabText(i, tr2(english, "History", "История"));
        }
    }
    refresh();
}

void HistoryPage::onDeviceInformation()
{
    const QString serial = QString::number(m_w.GetInfDeviceS.sn);
    // Device information comes with every Main page refresh, so the events are re-read only when
    // the serial changes.
    if (serial != m_serial)
        showSerial(serial);
    logDueDate();
}

void HistoryPage::logDueDate()
{
    // Once per detector and window: the device information is read again on
    // every Main page refresh.
    if (!m_store || m_serial.isEmpty() || m_dueLogged == m_serial)
        return;
    m_dueLogged = m_serial;
    // Uses the context's clock rather than system time, turned to UTC for dueOf.
    const QDateTime now = m_w.context().clock->now().toUTC();
    const DueStatus due = m_store->dueOf(m_serial, now);
    const QString format = m_w.context().locale->shortDateFormat();
    auto day = [&](const QDateTime& t) { return t.toLocalTime().date().toString(format); };
    // Three outcomes: no calibration recorded and overdue are logged in red, and a coming due date
    // in black. Dates print as local dates in the locale's short format.
    if (!due.lastCalibrationUtc.isValid()) {
        m_w.ProgramLog(LogColour::Red,
                       QStringLiteral("Detector %1: no calibration is recorded; calibration is due.").arg(m_serial),
                       QStringLiteral("Прибор %1: калибровка не записана; требуется калибровка.").arg(m_serial));
        return;
    }
    if (due.overdue) {
        m_w.ProgramLog(LogColour::Red,
                       QStringLiteral("Detector %1: last calibrated on %2; calibration (%3) was due on %4 and is "
                                      "overdue.")
                           .arg(m_serial, day(due.lastCalibrationUtc), due.dueGas, day(due.dueUtc)),
                       QStringLiteral("Прибор %1: последняя калибровка %2; срок калибровки (%3) истёк %4.")
                           .arg(m_serial, day(due.lastCalibrationUtc), due.dueGas, day(due.dueUtc)));
        return;
    }
    m_w.ProgramLog(LogColour::Black,
                   QStringLiteral("Detector %1: last calibrated on %2; next calibration (%3) is due on %4.")
                       .arg(m_serial, day(due.lastCalibrationUtc), due.dueGas, day(due.dueUtc)),
                   QStringLiteral("Прибор %1: последняя калибровка %2; следующая калибровка (%3) до %4.")
                       .arg(m_serial, day(due.lastCalibrationUtc), due.dueGas, day(due.dueUtc)));
}

void HistoryPage::showSerial(const QString& serial)
{
    m_serial = serial;
    refresh();
}

void HistoryPage::refresh()
{
    const bool en = english();
    // Emptied first so that with no store or no serial both tables end up empty.
    m_shown.clear();
    if (!m_store) {
        m_note->setText(tr2(en, "The history is not available.", "История недоступна."));
    } else if (m_serial.isEmpty()) {
        m_note->setText(tr2(en, "The detector's serial number is not read yet.", "Заводской номер прибора ещё не прочитан."));
    } else {
        m_shown = m_store->eventsOf(m_serial);
        QString note = (en ? QStringLiteral("Detector %1: %2 event(s).") : QStringLiteral("Прибор %1: событий %2."))
                           .arg(m_serial)
                           .arg(m_shown.size());
        // The store's status, such as events waiting unsaved, is appended to the count; it is
        // empty when all is well.
        if (const QString status = m_store->statusText(en); !status.isEmpty())
            note += QLatin1Char(' ') + status;
        m_note->setText(note);
    }
    // The date column shows each event's end time in local time, in the locale's short date format
    // followed by HH:mm.
    const QString format = m_w.context().locale->shortDateFormat() + QStringLiteral(" HH:mm");
    m_events->setRowCount(int(m_shown.size()));
    for (int row = 0; row < int(m_shown.size()); ++row) {
        const EventHeader& h = m_shown[std::size_t(row)].header;
        const QStringList cells = {h.endUtc.toLocalTime().toString(format),
                                   kindCaption(kindName(m_shown[std::size_t(row)]), en), resultCaption(h.result, en),
                                   h.firmware, h.station, h.operatorName};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            // Whole rows of failed events are drawn in red.
            if (h.result == Result::Failed)
                item->setForeground(Qt::red);
            m_events->setItem(row, col, item);
        }
    }
    // Selects the first row in the order eventsOf returns.
    if (!m_shown.empty())
        m_events->selectRow(0);
    // Called directly because selectRow emits no change when the list is empty or row 0 was
    // already selected, and the details must still match.
    showDetails();
}

void HistoryPage::showDetails()
{
    const int row = m_events->currentRow();
    if (row < 0 || row >= int(m_shown.size())) {
        m_details->setRowCount(0);
        m_certificate->setEnabled(false);
        m_certificate->setToolTip({});
        return;
    }
    // Any event can be chosen for it; one that has no certificate says why.
    const auto refusal = Certificate::refusal(m_shown[std::size_t(row)]);
    // The button is enabled for every calibration event, even one Certificate refuses; the tooltip
    // shows the refusal for any event, and makeCertificate checks again.
    m_certificate->setEnabled(std::holds_alternative<CalibrationDetails>(m_shown[std::size_t(row)].details));
    m_certificate->setToolTip(refusal ? (english() ? refusal->english : refusal->russian) : QString());
    const auto rows = eventDetailRows(m_shown[std::size_t(row)], english(), m_w.decimalSeparator());
    m_details->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_details->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        m_details->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
}

void HistoryPage::makeCertificate()
{
    const int row = m_events->currentRow();
    if (!m_store || row < 0 || row >= int(m_shown.size()))
        return;
    const Event& event = m_shown[std::size_t(row)];
    // A refused event is logged in red and no file dialog opens.
    if (const auto refusal = Certificate::refusal(event)) {
        m_w.ProgramLog(LogColour::Red, QStringLiteral("No certificate: ") + refusal->english,
                       QStringLiteral("Сертификат не выдан: ") + refusal->russian);
        return;
    }
    const bool en = english();
    const QString number = Certificate::numberOf(event);
    const AppContext& ctx = m_w.context();
    // Proposes "<certificate number>.pdf" in the user's documents folder, or the home folder when
    // none is set. An empty path means the dialog was cancelled and nothing is written.
    const QString folder = ctx.userDocumentsDir.isEmpty() ? QDir::homePath() : ctx.userDocumentsDir;
    const QString path = ctx.prompts->saveFileName(tr2(en, "Calibration certificate", "Сертификат калибровки"),
                                                   QDir(folder).filePath(number + QStringLiteral(".pdf")),
                                                   QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Certificate settings are read from the settings file on each call. The issue date is today's
    // date from the context clock.
    const Certificate certificate(event, m_store->settings(), readCertificateSettings(ctx.settingsPath), en,
                                  ctx.clock->now().date());
    Problem problem;
    // A failed write logs the Problem filled in by writePdf; success logs the number and the path
    // in native form.
    if (!certificate.writePdf(path, &problem)) {
        m_w.ProgramLog(LogColour::Red, problem.english, problem.russian);
        return;
    }
    m_w.ProgramLog(LogColour::Green,
                   QStringLiteral("Certificate %1 written to %2.").arg(number, QDir::toNativeSeparators(path)),
                   QStringLiteral("Сертификат %1 записан в %2.").arg(number, QDir::toNativeSeparators(path)));
}

} // namespace zt
