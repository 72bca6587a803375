/*
 * Shows the detector's settings as a two-column table, one row per field of the window's current
 * layout with row 0 left blank, and reads and writes them through the device window. A send takes
 * its texts through a CellSource, either this table or the production sheet's settings grid,
 * encodes them with settings::encodeRequest and calls sendRequest. The answer is decoded into the
 * window's SettingsRecordS and copied into the value column, after which continueRefresh picks the
 * next command from the window's flags. prepareTable must run before values are written, since
 * setValueText ignores rows the table lacks.
 */
#include "config/SettingsPage.h"

#include "config/GridCells.h"
#include "config/ProductionSheetLink.h"
#include "device/MainPage.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace zt {
namespace {

using namespace zt::cmd;

constexpr int kColumnWidth = 154;
constexpr int kRowHeight = 18;

const char* const kSequence = "LEDR_PWM -> BEEP_ON/VIBRO_ON -> LED_ALARM_TIME -> LEDR_PWM -> LED_ALARM_TIME -> "
                              "ALARM_OFF -> BEEP_OFF_TIMEOUT -> ALARM_TIMEOUT";

} // namespace

SettingsPage::SettingsPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    build();
    connectActions();

    w.setDecoder(commands::Decoder::AnswerOnCommand66, [this] { AnswerOnCommand66(); });
    w.setBuilder(kGetForSignalling, [this] { CR95HF_GetForSignalling(); });
    // The send-all chain writes the production sheet's values.
    w.setBuilder(kSendForSignalling, [this] {
        // Send-all takes the sheet's values and any other chain step the table's, with the send
        // run inside w.guarded as the Put button does.
        w.guarded([this] { CR95HF_SendForSignalling(w.FlagSendAllSettings == 1 ? sheetCells() : pageCells()); });
    });
    w.addPageShowHandler(TMDIChild::PageSettings, [this] { onShow(); });
}

void SettingsPage::build()
{
    auto* outer = new QVBoxLayout(this);
    sequenceCaption = new QLabel(QString::fromUtf8(kSequence));
    outer->addWidget(sequenceCaption);

    auto* row = new QHBoxLayout;
    // Starts with one row; row 0 keeps these empty cells, since prepareTable names and fills rows
    // from 1 on.
    table = plainGrid(1, 2, kRowHeight);
    table->setColumnWidth(0, kColumnWidth);
    table->setColumnWidth(1, kColumnWidth);
    table->setItem(0, 0, fixedItem(QString()));
    table->setItem(0, 1, fixedItem(QString()));
    // The fixed width fits both columns, the two frame edges and a vertical scroll bar, e.g. 308 +
    // 2 + 17 = 327 pixels with a frame of 1 and a 17-pixel bar.
    table->setFixedWidth(2 * kColumnWidth + 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width());
    row->addWidget(table);

    auto* buttons = new QVBoxLayout;
    putButton = new QPushButton(QStringLiteral("Put To Device"));
    getButton = new QPushButton(QStringLiteral("Get From Device"));
    testAlarm1Button = new QPushButton(QStringLiteral("Test Alarm (Level1)"));
    testAlarm2Button = new QPushButton(QStringLiteral("Test Alarm (Level2)"));
    for (QPushButton* b : {putButton, getButton, testAlarm1Button, testAlarm2Button})
        buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    row->addStretch();
    outer->addLayout(row, 1);
}

void SettingsPage::connectActions()
{
    connect(putButton, &QPushButton::clicked, this,
            [this] { w.guarded([this] { CR95HF_SendForSignalling(pageCells()); }); });
    // A read parses no text, so the get button is not guarded; the alarm tests go through the
    // window's builders.
    connect(getButton, &QPushButton::clicked, this, &SettingsPage::CR95HF_GetForSignalling);
    connect(testAlarm1Button, &QPushButton::clicked, this, [this] { w.sendByBuilder(kTestAlarm1); });
    connect(testAlarm2Button, &QPushButton::clicked, this, [this] { w.sendByBuilder(kTestAlarm2); });
}

const settings::SettingsRecord& SettingsPage::settingsRecord() const { return w.SettingsRecordS; }

bool SettingsPage::eChemMode() const { return w.eChemMode(); }

settings::Layout SettingsPage::layout() const { return w.settingsLayout(); }

QString SettingsPage::valueText(int row) const
{
    const QTableWidgetItem* item = row < table->rowCount() ? table->item(row, 1) : nullptr;
    return item ? item->text() : QString();
}

void SettingsPage::setValueText(int row, const QString& text)
{
    // Row 0 and rows past the end are ignored, so values only land once prepareTable has sized the
    // table; a cell without an item gets a new one.
    if (row < 1 || row >= table->rowCount())
        return;
    if (QTableWidgetItem* item = table->item(row, 1))
        item->setText(text);
    else
        table->setItem(row, 1, new QTableWidgetItem(text));
}

SettingsPage::CellSource SettingsPage::pageCells() const
{
    return [this](int row) { return valueText(row); };
}

SettingsPage::CellSource SettingsPage::sheetCells() const
{
    return [this](int row) {
        // Table row 1 reads sheet row 0; without a sheet every row gives an empty text, which the
        // send turns into 0.
        return m_sheet ? m_sheet->value(ProductionSheetLink::Grid::Settings, row - 1) : QString();
    };
}

// --- Page show ------------------------------------------------------------

void SettingsPage::prepareTable()
{
    // One row per field plus the blank row 0: 20 fields give 21 rows. When the count already
    // matches, typed values stay and only empty ones become 0; names are rewritten either way.
    const auto rows = settings::fields(layout());
    const int count = int(rows.size()) + 1;
    // What was read or typed stays while the layout does: a page shown again
    // without a read must not offer zeros to "Put To Device".
    const bool keepValues = table->rowCount() == count;
    table->setRowCount(count);
    for (int r = 1; r < count; ++r) {
        table->setItem(r, 0, fixedItem(QString::fromUtf8(rows[std::size_t(r - 1)].name)));
        if (!keepValues || valueText(r).isEmpty())
            setValueText(r, QStringLiteral("0"));
    }
}

void SettingsPage::onShow()
{
    // The table is sized before the read so the answer's values have rows to land in.
    prepareTable();
    if (w.mainPage().autoRefreshTag() == 1 || w.pageTag[TMDIChild::PageSettings] == 1)
        CR95HF_GetForSignalling();
    w.flagStopGetData = 1;
}

// --- Request builders -----------------------------------------------------

void SettingsPage::CR95HF_SendForSignalling(const CellSource& cells)
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send settings (energy consumption).."),
                 QStringLiteral("Отправка настроек.."));
    const settings::Layout l = layout();
    const int rows = settings::rowCount(l);
    // The vector holds the layout's row count, so cells is asked for rows 1 to that count; a row
    // with no text sends 0.
    std::vector<std::int64_t> values(std::size_t(rows), 0);
    for (int r = 1; r <= rows; ++r) {
        const QString text = cells(r);
        // Only the low bits that fit the row's field go out.
        values[std::size_t(r - 1)] = text.isEmpty() ? 0 : strToInt64(text);
    }
    w.sendRequest(kSendForSignalling, settings::encodeRequest(l, values));
}

void SettingsPage::CR95HF_GetForSignalling()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Get settings (energy consumption).."),
                 QStringLiteral("Получение настроек.."));
    w.sendRequest(kGetForSignalling);
}

// --- Decoder --------------------------------------------------------------

void SettingsPage::AnswerOnCommand66()
{
    const settings::Layout l = layout();
    // A failed decode returns before the table or the chain moves, so no next command is sent.
    if (!settings::decodeAnswer(l, w.exchange().answerPayload(), w.SettingsRecordS))
        return;

    // A current detector's table carries its display units.
    if (l == settings::Layout::Current)
        emit w.unitsChanged(TMDIChild::UnitsSource::SettingsTable);

    const auto rows = settings::fields(l);
    if (table->rowCount() != int(rows.size()) + 1)
        prepareTable();
    for (std::size_t i = 0; i < rows.size(); ++i)
        setValueText(int(i) + 1, QString::number(settings::valueOf(w.SettingsRecordS, rows[i])));

    continueRefresh();
}

void SettingsPage::continueRefresh()
{
    // The first settings answer since the window opened or the "Main" page
    // was shown goes on to the radio settings, and no further.
    if (!w.manufacturing() && w.FlagFirstRun == 0) {
        // The flag is set before sending, so the next answer takes the later branches; the flag
        // resets below are skipped on this path.
        w.FlagFirstRun = 1;
        w.sendByBuilder(kGetLora);
        return;
    }
    // Otherwise a current-value read copies the table to the sheet and reads all coefficients
    // next, and a calibration reads sensor data unless FlagGetSettings is 1. In user mode, or with
    // FlagAlarmPageUpd 1, all coefficients are read once here if no request went out above.
    bool sent = false;
    if (w.FlagCurrentValue == 1) {
        if (m_sheet)
            for (int r = 1; r <= settings::rowCount(layout()); ++r)
                m_sheet->setValue(ProductionSheetLink::Grid::Settings, r - 1, valueText(r));
        w.sendByBuilder(kGetAllCoef);
        sent = true;
    } else if (w.FlagCalb == 1 && w.FlagGetSettings != 1) {
        w.sendByBuilder(kGetDataSensors);
        sent = true;
    }
    w.FlagGetSettings = 0;
    w.FlagShowInfDevice = 0;
    const bool alarmsRefresh = !w.manufacturing() || w.FlagAlarmPageUpd == 1;
    w.FlagAlarmPageUpd = 0;
    // One request at a time: a read already sent above is the next step.
    if (alarmsRefresh && !sent)
        w.sendByBuilder(kGetAllCoef);
}

} // namespace zt
