/*
 * Shows one row per detector from the history store's fleet summary, with calibration due dates
 * and an overdue flag. It exports either the whole history or the rows on screen as
 * semicolon-separated CSV. A QStandardItemModel sits behind a QSortFilterProxyModel. fill rebuilds
 * the model from HistoryStore::fleet and stores a sort key and the overdue flag in custom roles on
 * every item; the proxy sorts by that key and filters on any column. reload runs at construction,
 * from the Refresh button, and whenever the store records while the window is visible. shownCsv
 * reads back through the proxy, so an export matches the current filter and order.
 */
#include "app/FleetWindow.h"

#include "device/CsvFile.h"
#include "history/HistoryStore.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace zt {
namespace {

using namespace history;

// Holds a text key that sorts correctly as a string: zero-padded serials and ISO dates.
constexpr int kSortRole = Qt::UserRole + 1;
// Holds the row's overdue flag on every cell.
constexpr int kOverdueRole = Qt::UserRole + 2;

// Both literals are UTF-8, so the Russian one survives the conversion.
QString tr2(bool english, const char* en, const char* ru) { return QString::fromUtf8(english ? en : ru); }

// An invalid time gives an empty key, which sorts before any date.
QString isoDay(const QDateTime& t) { return t.isValid() ? t.toLocalTime().toString(Qt::ISODate) : QString(); }

} // namespace

// Quotes only fields that hold a separator, a quote or a line break, and doubles the quotes
// inside. a"b;c becomes "a""b;c".
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The header stays English whatever the language. Details go out as one-line JSON, and every line,
// the last one too, ends with CRLF.
QByteArray historyCsv(const std::vector<Event>& events)
{
    QStringList lines;
    lines << QStringLiteral("Event ID;Serial;Model;Firmware;Event;Result;Start (UTC);End (UTC);UTC offset (s);"
                            "Station;Operator;Tool version;Corrects;Notes;Details");
    for (const Event& e : events) {
        const EventHeader& h = e.header;
        const QStringList fields = {
            h.uuid.toString(QUuid::WithoutBraces),
            h.serial,
            h.model,
            h.firmware,
            kindName(e),
            resultName(h.result),
            utcText(h.startUtc),
            utcText(h.endUtc),
            QString::number(h.utcOffsetSeconds),
            h.station,
            h.operatorName,
            h.toolVersion,
            h.correctsUuid.isNull() ? QString() : h.correctsUuid.toString(QUuid::WithoutBraces),
            h.notes,
            QString::fromUtf8(QJsonDocument(detailsToJson(e.details)).toJson(QJsonDocument::Compact)),
        };
        QStringList cells;
        for (const QString& f : fields)
            cells << csvField(f);
        lines << cells.join(QLatin1Char(';'));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

FleetWindow::FleetWindow(AppContext& ctx, HistoryStore& store, bool english, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_store(store), m_english(english)
{
    setObjectName(QStringLiteral("FleetWindow"));
    setWindowTitle(tr2(english, "Fleet", "Парк приборов"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("FleetFilter"));
    m_filter->setPlaceholderText(tr2(english, "Filter: serial, model, firmware, date…", "Фильтр: номер, модель, прошивка, дата…"));
    m_filter->setClearButtonEnabled(true);
    bar->addWidget(m_filter, 1);
    m_reload = new QPushButton(tr2(english, "Refresh", "Обновить"), this);
    bar->addWidget(m_reload);
    m_export = new QPushButton(tr2(english, "Export to CSV…", "Экспорт в CSV…"), this);
    m_export->setObjectName(QStringLiteral("FleetExport"));
    bar->addWidget(m_export);
    layout->addLayout(bar);

    m_model = new QStandardItemModel(0, ColCount, this);
    m_model->setHorizontalHeaderLabels({tr2(english, "Serial", "Заводской номер"), tr2(english, "Model", "Модель"),
                                        tr2(english, "Firmware", "Прошивка"),
                                        tr2(english, "Last calibration", "Последняя калибровка"),
                                        tr2(english, "Calibration due", "Срок калибровки"),
                                        tr2(english, "Overdue", "Просрочено"),
                                        tr2(english, "Last event", "Последнее событие")});
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(kSortRole);
    // A column of -1 makes the filter match text in any column.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("FleetTable"));
    m_table->setModel(m_proxy);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
    m_summary = new QLabel(this);
    layout->addWidget(m_summary);

    // Filtering changes how many rows are shown, so the summary is redone.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_proxy->setFilterFixedString(text);
        updateSummary();
    });
    connect(m_export, &QPushButton::clicked, this, &FleetWindow::exportCsv);
    connect(m_reload, &QPushButton::clicked, this, &FleetWindow::reload);
    // A hidden window is not refilled; it keeps the store as of its last reload.
    connect(&m_store, &HistoryStore::recorded, this, [this] {
        if (isVisible())
            reload();
    });
    reload();
    // Rows are first sorted by due date ascending. Never-calibrated rows have an empty key and
    // come first.
    m_table->sortByColumn(ColDue, Qt::AscendingOrder);
}

// The fleet's due dates and overdue flags are worked out against the clock's current time in UTC.
void FleetWindow::reload() { fill(m_store.fleet(m_ctx.clock->now().toUTC())); }

void FleetWindow::fill(const std::vector<FleetRow>& rows)
{
    const bool en = m_english;
    const QString dayFormat = m_ctx.locale->shortDateFormat();
    auto day = [&](const QDateTime& t) { return t.isValid() ? t.toLocalTime().date().toString(dayFormat) : QString(); };
    // Dynamic sorting is off while the model is rebuilt, so the proxy does not re-sort on each
    // setItem. It is turned back on, and invalidated once, below.
    m_proxy->setDynamicSortFilter(false);
    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const FleetRow& row = rows[std::size_t(r)];
        const DetectorSummary& d = row.detector;
        // Sort keys: numbers by value, dates by time; "never" sorts first.
        bool numeric = false;
        const qulonglong serialValue = d.serial.toULongLong(&numeric);
        // A numeric serial is padded to 20 digits, so "42" sorts before "100". A serial that is
        // not a number keeps its own text and sorts as text.
        const QString serialKey = numeric ? QStringLiteral("%1").arg(serialValue, 20, 10, QLatin1Char('0')) : d.serial;
        const QString lastEvent = day(d.lastEventUtc) + QLatin1Char(' ') + kindCaption(d.lastKind, en) +
                                  QStringLiteral(" (") + resultCaption(d.lastResult, en) + QLatin1Char(')');
        // A due date that is not valid reads as "now (never calibrated)".
        const QString due = row.due.dueUtc.isValid() ? day(row.due.dueUtc) : tr2(en, "now (never calibrated)", "сейчас (нет калибровки)");
        const struct {
            QString text;
            QString key;
        } cells[ColCount] = {
            {d.serial, serialKey},
            {d.model, d.model},
            {d.firmware, d.firmware},
            {day(row.due.lastCalibrationUtc), isoDay(row.due.lastCalibrationUtc)},
            {due, isoDay(row.due.dueUtc)},
            {row.due.overdue ? tr2(en, "overdue", "просрочено") : QString(), row.due.overdue ? QStringLiteral("1") : QStringLiteral("0")},
            {lastEvent, utcText(d.lastEventUtc)},
        };
        for (int c = 0; c < ColCount; ++c) {
            auto* item = new QStandardItem(cells[c].text);
            item->setData(cells[c].key, kSortRole);
            // The flag is set on every cell, so shownOverdue can read it from the serial column
            // whatever column is sorted.
            item->setData(row.due.overdue, kOverdueRole);
            if (row.due.overdue) {
                item->setForeground(QColor(0xB0, 0x00, 0x00));
                item->setBackground(QColor(0xFF, 0xE4, 0xE4));
            }
            m_model->setItem(r, c, item);
        }
    }
    m_proxy->setDynamicSortFilter(true);
    m_proxy->invalidate();
    updateSummary();
}

void FleetWindow::updateSummary()
{
    int overdue = 0;
    // Counts only rows that pass the filter.
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        overdue += shownOverdue(r) ? 1 : 0;
    // The store's status text is added only when it is not empty.
    m_summary->setText((m_english ? QStringLiteral("%1 of %2 detector(s) shown, %3 overdue.")
                                  : QStringLiteral("Показано приборов: %1 из %2, просрочено: %3."))
                           .arg(m_proxy->rowCount())
                           .arg(m_model->rowCount())
                           .arg(overdue) +
                       (m_store.statusText(m_english).isEmpty() ? QString() : QLatin1Char(' ') + m_store.statusText(m_english)));
}

QString FleetWindow::shownText(int row, Column column) const
{
    return m_proxy->index(row, column).data(Qt::DisplayRole).toString();
}

bool FleetWindow::shownOverdue(int row) const { return m_proxy->index(row, ColSerial).data(kOverdueRole).toBool(); }

QByteArray FleetWindow::shownCsv() const
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < ColCount; ++c)
        header << csvField(m_model->horizontalHeaderItem(c)->text());
    lines << header.join(QLatin1Char(';'));
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ColCount; ++c) {
            // Dates go out as ISO text, whatever the system's format.
            const QModelIndex i = m_proxy->index(r, c);
            // Date columns use the ISO sort key, and its first ten characters are the day. A
            // never-calibrated due date exports as empty.
            const bool date = c == ColLastCalibration || c == ColDue;
            QString text = date ? i.data(kSortRole).toString() : i.data(Qt::DisplayRole).toString();
            // The overdue column exports as yes or no, whatever the display language.
            if (c == ColOverdue)
                text = shownOverdue(r) ? QStringLiteral("yes") : QStringLiteral("no");
            cells << csvField(date ? text.left(10) : text);
        }
        lines << cells.join(QLatin1Char(';'));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

void FleetWindow::exportCsv()
{
    // The suggested folder is the user's documents, or the application folder when that is not
    // known.
    const QString suggested = QDir(m_ctx.userDocumentsDir.isEmpty() ? m_ctx.appDir : m_ctx.userDocumentsDir)
                                  .filePath(QStringLiteral("fleet.csv"));
    const QString path = m_ctx.prompts->saveFileName(tr2(m_english, "Export the fleet", "Экспорт парка приборов"),
                                                     suggested, QStringLiteral("CSV (*.csv)"));
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // A failed write is reported through the prompts and the export is dropped.
    if (!csvfile::writeWhole(path, shownCsv(), error))
        m_ctx.prompts->message((m_english ? QStringLiteral("The file %1 cannot be written: %2")
                                          : QStringLiteral("Нельзя записать файл %1: %2"))
                                   .arg(QDir::toNativeSeparators(path), error),
                               QString(), Prompts::Icon::Error);
}

} // namespace zt
