/*
 * Builds the Log page and wires its actions: the widgets come first, since LogDecoder needs the
 * table model and chart and LogRetrieval needs the decoder and the progress bar. Buttons call page
 * handlers or go straight to the retrieval. The layout is chosen when the "Type Log" edit loses
 * focus, or before the first read or save if none is chosen yet, and each choice refills the
 * format grid from the decoder. Saving picks the chart or the table as the source; the clear
 * buttons touch only the local views, except "Clear Log", which also has the retrieval clear the
 * detector's log after a confirmation.
 */
#include "logs/LogPage.h"

#include "device/TMDIChild.h"
#include "logs/LogChart.h"
#include "logs/LogDecoder.h"
#include "logs/LogExport.h"
#include "logs/LogRetrieval.h"
#include "logs/LogTableModel.h"
#include "protocol/LogBlocks.h"
#include "platform/AppContext.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zt {
namespace {

constexpr int kGridRows = 3;

} // namespace

LogPage::LogPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    // Order matters: build() creates the table model, chart and progress bar the decoder and
    // retrieval are given.
    build();
    m_decoder = std::make_unique<LogDecoder>(w, *m_table, *m_chart);
    m_retrieval = std::make_unique<LogRetrieval>(w, *m_decoder, *progressBar);
    // The retrieval receives the read and stop buttons and the records label.
    m_retrieval->setControls(Button50, Button32, recordsLabel);
    connectActions();
}

LogPage::~LogPage() = default;

void LogPage::build()
{
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    logDirectGroup = new QGroupBox(QStringLiteral("Log Direct"));
    auto* direct = new QVBoxLayout(logDirectGroup);
    pastToNowButton = new QRadioButton(QStringLiteral("From Past To Now"));
    nowToPastButton = new QRadioButton(QStringLiteral("From Now To Past"));
    // The default direction; onFormShow sets it back each time the form is shown.
    pastToNowButton->setChecked(true);
    direct->addWidget(pastToNowButton);
    direct->addWidget(nowToPastButton);
    top->addWidget(logDirectGroup);

    auto* read = new QVBoxLayout;
    Button50 = new QPushButton(QStringLiteral("Receive Log From Device"));
    Button50->setObjectName(QStringLiteral("Button50"));
    fromBootloaderBox = new QCheckBox(QStringLiteral("FROM BOOTLOADER"));
    fromBootloaderBox->setChecked(true);
    // Checked and disabled, so the user cannot change it.
    fromBootloaderBox->setEnabled(false);
    read->addWidget(Button50);
    read->addWidget(fromBootloaderBox);
    top->addLayout(read);

    auto* stop = new QVBoxLayout;
    Button32 = new QPushButton(QStringLiteral("Stop"));
    Button32->setObjectName(QStringLiteral("Button32"));
    Button19 = new QPushButton(QStringLiteral("Clear Log"));
    Button19->setObjectName(QStringLiteral("Button19"));
    stop->addWidget(Button32);
    stop->addWidget(Button19);
    top->addLayout(stop);

    auto* format = new QVBoxLayout;
    auto* type = new QHBoxLayout;
    type->addWidget(new QLabel(QStringLiteral("Type Log")));
    typeLogEdit = new QLineEdit;
    typeLogEdit->setObjectName(QStringLiteral("TypeLog"));
    typeLogEdit->setMaximumWidth(120);
    type->addWidget(typeLogEdit);
    Button36 = new QPushButton(QStringLiteral("Save New Format"));
    Button36->setObjectName(QStringLiteral("Button36"));
    type->addWidget(Button36);
    type->addStretch();
    format->addLayout(type);
    // One row each for the field names, types and sizes; columns are added when a layout is
    // chosen.
    formatGrid = new QTableWidget(kGridRows, 0);
    formatGrid->setObjectName(QStringLiteral("FormatGrid"));
    formatGrid->horizontalHeader()->setVisible(false);
    formatGrid->verticalHeader()->setVisible(false);
    formatGrid->verticalHeader()->setDefaultSectionSize(22);
    formatGrid->horizontalHeader()->setDefaultSectionSize(90);
    // Three rows and the scroll bar under them.
    formatGrid->setFixedHeight(kGridRows * 22 + 24);
    format->addWidget(formatGrid);
    top->addLayout(format, 1);
    layout->addLayout(top);

    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("LogProgress"));
    // The bar counts blocks, up to the largest number of log blocks.
    progressBar->setRange(0, logblk::MaxBlockLog);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setFixedHeight(12);
    recordsLabel = new QLabel;
    recordsLabel->setObjectName(QStringLiteral("LogRecords"));
    auto* progress = new QHBoxLayout;
    progress->addWidget(progressBar, 1);
    progress->addWidget(recordsLabel);
    layout->addLayout(progress);

    innerTabs = new QTabWidget;
    m_table = new LogTableModel(w.decimalSeparator(), w.context().locale->shortDateFormat(), this);
    tableView = new QTableView;
    tableView->setObjectName(QStringLiteral("LogTable"));
    tableView->setModel(m_table);
    tableView->verticalHeader()->setVisible(false);
    tableView->verticalHeader()->setDefaultSectionSize(20);
    tableView->horizontalHeader()->setDefaultSectionSize(100);
    tableView->horizontalHeader()->setMinimumSectionSize(40);
    // The time column holds a whole date and time.
    connect(m_table, &QAbstractItemModel::modelReset, tableView, [this] {
        tableView->setColumnWidth(0, 60);
        tableView->setColumnWidth(1, 170);
    });
    innerTabs->addTab(tableView, QStringLiteral("Table Log"));
    m_chart = new LogChart;
    // A read fills both block after block: they redraw at a pace instead.
    m_chart->paceRedraws(*w.context().clock);
    // Uses the default interval, the same as the chart's.
    paceViewRedraws(*tableView, *w.context().clock);
    innerTabs->addTab(m_chart, QStringLiteral("Chart Log"));
    layout->addWidget(innerTabs, 1);

    auto* bottom = new QHBoxLayout;
    Button17 = new QPushButton(QStringLiteral("Clear Chart"));
    Button75 = new QPushButton(QStringLiteral("Clear Table"));
    Button25 = new QPushButton(QStringLiteral("Save (csv)"));
    Button17->setObjectName(QStringLiteral("Button17"));
    Button75->setObjectName(QStringLiteral("Button75"));
    Button25->setObjectName(QStringLiteral("Button25"));
    for (QPushButton* b : {Button17, Button75, Button25})
        bottom->addWidget(b);
    bottom->addStretch();
    layout->addLayout(bottom);

    // "Clear Log" is offered only in manufacturing mode.
    if (!w.manufacturing())
        Button19->setVisible(false);
    // They change nothing on the detector: a read or a bootloader session
    // leaves them to the user.
    for (QWidget* local : std::initializer_list<QWidget*>{Button17, Button75, Button25, Button36, typeLogEdit,
                                                          formatGrid, tableView, m_chart, innerTabs})
        TMDIChild::markLocalControl(local);
}

void LogPage::connectActions()
{
    connect(Button50, &QPushButton::clicked, this, [this] { Button50Click(); });
    // Stop goes straight to the retrieval, with no page handler.
    connect(Button32, &QPushButton::clicked, this, [this] { m_retrieval->Button32Click(); });
    connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });
    connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
    connect(Button75, &QPushButton::clicked, this, [this] { Button75Click(); });
    connect(Button25, &QPushButton::clicked, this, [this] { Button25Click(); });
    connect(Button36, &QPushButton::clicked, this, [this] { Button36Click(); });
    // The filter catches the edit's focus loss, which chooses the layout.
    typeLogEdit->installEventFilter(this);
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    w.addFormShowHandler([this] { onFormShow(); });
}

bool LogPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == typeLogEdit && event->type() == QEvent::FocusOut)
        SelectLogFormatFromDB();
    // The event is passed on so the edit still handles its focus loss.
    return QWidget::eventFilter(watched, event);
}

void LogPage::Button50Click()
{
    w.guarded([this] {
        // The layout is chosen on the first read of the window.
        if (!m_decoder->layoutSelected())
            SelectLogFormatFromDB();
        // The direction goes as a flag: true reads from past to now.
        m_retrieval->Button50Click(pastToNowButton->isChecked());
    });
}

void LogPage::onFormShow() { pastToNowButton->setChecked(true); }

void LogPage::SelectLogFormatFromDB()
{
    // The decoder keeps the records read when the layout is the same; the grid is rewritten every
    // time.
    m_decoder->selectLayout();
    const auto& fields = m_decoder->LogFormat();
    // One grid column per field; earlier items are replaced.
    formatGrid->setColumnCount(int(fields.size()));
    for (int c = 0; c < int(fields.size()); ++c) {
        const TLogFormat_struct& f = fields[std::size_t(c)];
        formatGrid->setItem(0, c, new QTableWidgetItem(f.name_s));
        formatGrid->setItem(1, c, new QTableWidgetItem(f.type_s));
        formatGrid->setItem(2, c, new QTableWidgetItem(QString::number(f.size_s)));
    }
}

void LogPage::Button25Click()
{
    // A read waiting for its next block stops there; it can be continued.
    m_retrieval->stopBlockTimer();
    if (!m_decoder->layoutSelected())
        SelectLogFormatFromDB();
    // The chart's points, unless the table holds more records ("Clear
    // Chart" after a read): a file never holds fewer rows than the table.
    const int version = m_decoder->version();
    const QChar separator = w.decimalSeparator();
    const QString shortDate = w.context().locale->shortDateFormat();
    // i_for_log starts at 1, so records decoded is one less: 1 gives 0, 501 gives 500.
    const int records = std::max(0, m_decoder->i_for_log - 1);
    QByteArray lines = logexport::csvText(*m_chart, version, records, separator, shortDate);
    // After "Clear Chart" with 500 records read and 500 table rows, the chart holds 0 points, so
    // the table form is written; on a tie the chart form is kept.
    if (std::min(records, logexport::tableRecords(*m_table, version)) > std::min(records, m_chart->pointCount(0)))
        lines = logexport::csvText(*m_table, version, records, separator, shortDate);
    const QString folder = w.context().userDocumentsDir;
    // The folder is created so the dialog can open in it.
    QDir().mkpath(folder);
    const QString chosen =
        w.context().prompts->saveFileName(QStringLiteral("Save (csv)"), folder, QStringLiteral("CSV (*.csv)"));
    // An empty name (the dialog cancelled) skips the write, and the save line below is logged
    // anyway.
    if (!chosen.isEmpty()) {
        const QString path = logexport::withCsvSuffix(chosen);
        QString error;
        // A failed write is logged in red with the path and the error and ends the save before the
        // black line.
        if (!logexport::writeWhole(path, lines, error)) {
            w.ProgramLog(LogColour::Red,
                         QStringLiteral("The log could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), error),
                         QStringLiteral("Не удалось сохранить лог в %1: %2").arg(QDir::toNativeSeparators(path), error));
            return;
        }
    }
    w.ProgramLog(LogColour::Black, QStringLiteral("Save Log To csv."), QStringLiteral("Сохранение в csv."));
}

void LogPage::Button36Click()
{
    const int series = m_chart->seriesCount();
    for (int j = 0; j < series; ++j) {
        // Series j takes its title from row 0 of grid column j + 2; a missing cell gives an empty
        // title.
        const QTableWidgetItem* item = formatGrid->item(0, j + 2);
        m_chart->setSeriesTitle(j, item ? item->text() : QString());
    }
}

void LogPage::Button17Click()
{
    w.FlagMonitoring = 1;
    // Only the chart's points go; the table keeps its rows, so a later save writes the table form.
    m_chart->clearPoints();
    w.ProgramLog(LogColour::Black, QStringLiteral("Clear Chart"), QStringLiteral("Очистка графика."));
}

// Only the table cells are cleared; the chart keeps its points.
void LogPage::Button75Click() { m_table->clearCells(); }

void LogPage::Button19Click()
{
    // The question is asked in the log's language; any answer but yes leaves everything as it was.
    const bool yes = w.context().prompts->question(
        w.logEnglish() ? QStringLiteral("Do you really want to clear log?") : QStringLiteral("Вы действительно хотите очистить лог?"),
        w.logEnglish() ? QStringLiteral("Glear log") : QStringLiteral("Очистка лога"));
    if (!yes)
        return;
    w.FlagMonitoring = 1;
    m_chart->clearPoints();
    // After the chart is emptied, the retrieval clears the log on the detector.
    m_retrieval->CR95HF_ClearLog();
    w.ProgramLog(LogColour::Green, QStringLiteral("Clear Log. Wait 45 seconds, please."),
                 QStringLiteral("Очистка лога. Ожидайте 45 секунд, пожалуйста."));
}

void LogPage::applyCaptions(bool english)
{
    // The captions are UTF-8 literals, decoded as such for either language.
    auto pick = [english](const char* en, const char* ru) {
        return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
    };
    logDirectGroup->setTitle(pick("Log Direct", "Направление считывания и отображения лога"));
    pastToNowButton->setText(pick("From Past To Now", "От прошлого к настоящему"));
    nowToPastButton->setText(pick("From Now To Past", "От настоящего к прошлому"));
    Button50->setText(pick("Receive Log From Device", "Начать считывание данных"));
    // Tabs are named by index: 0 is the table and 1 the chart, as build() added them.
    innerTabs->setTabText(0, pick("Table", "Таблица"));
    innerTabs->setTabText(1, pick("Chart", "Графики"));
    Button17->setText(pick("Clear Chart", "Очистить графики"));
    Button75->setText(pick("Clear Table", "Очистить таблицу"));
    Button32->setText(pick("Stop", "Остановить"));
    Button25->setText(pick("Save (csv)", "Сохранить"));
}

} // namespace zt
