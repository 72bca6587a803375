/*
 * Builds the production tab, with one read-only two-column table per group, and runs the window's
 * "get all" and "send all" chains over those tables. A read puts each value into a cell through
 * setValue, or into the installed read target when there is one. A send takes its values from the
 * cells, or from m_sendTexts during a partial send started by sendGroups. A chain ends when an
 * answer leaves the window idle or an exchange gives up, and endChains then clears the window's
 * chain flags and reports the end of whichever chain was running. Before a full send,
 * sendAllRefusal checks every cell that will go out, group by group in kSendOrder.
 */
#include "production/ProductionPage.h"

#include "config/CoefficientText.h"
#include "config/GridCells.h"
#include "config/RangeRules.h"
#include "config/ThresholdRules.h"
#include "device/MainPage.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/CommandNumbers.h"
#include "platform/AppContext.h"
#include "platform/Prompts.h"
#include "protocol/Alarms.h"
#include "protocol/SettingsTable.h"
#include "radio/RadioPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace zt {
namespace {

using namespace zt::cmd;
using Grid = ProductionSheetLink::Grid;

// Pixel sizes. The name column starts at kNameColumnWidth and widens to fit its longest name plus
// kNamePadding.
constexpr int kNameColumnWidth = 75;
constexpr int kValueColumnWidth = 110;
constexpr int kRowHeight = 18;
constexpr int kNamePadding = 10;

// The order the send-all writes its groups in.
constexpr Grid kSendOrder[] = {Grid::Settings,  Grid::CoefO2,   Grid::CoefCO,    Grid::CoefH2S,
                               Grid::Alarms,    Grid::GasRange, Grid::Accelerator, Grid::VoltRange,
                               Grid::Radio,     Grid::SensorStatus};

} // namespace

QStringList ProductionPage::rowNames(int index) { return sheetrows::rowNames(index); }

QString ProductionPage::label(int index) { return sheetrows::label(index); }

namespace {

// The flags leave out Qt::ItemIsEditable, so users cannot type into a cell. Values change only
// through setValue and the chains.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

ProductionPage::ProductionPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    // build must run before the handlers below, because they index m_grids and m_labels.
    build();

    // The pages that own each group read into and write from these grids
    // (linked by the window's assembly).

    w.addPageShowHandler(TMDIChild::PageProduction, [this] { TabSheet10Show(); });
    // The read's last group: who the detector is.
    w.mainPage().setCurrentValuesSink([this](const QStringList& values) {
        // While a read target is installed with a device-information callback, the detector's
        // identity goes to that callback and the sheet's device-information grid keeps its values.
        if (m_deviceInfoTarget) {
            m_deviceInfoTarget(values);
            return;
        }
        // A read target without a callback simply drops the values.
        if (m_readTarget)
            return;
        // Row r takes values[r]. QStringList::value gives an empty text for rows past the end of
        // the list.
        QTableWidget* table = m_grids[kDeviceInfoGrid];
        for (int r = 0; r < table->rowCount(); ++r)
            table->item(r, 1)->setText(values.value(r));
    });
    // A chain whose step sent nothing further, or whose exchange gave up,
    // is over: a later send of one group must not continue it.
    w.addCommonTailHandler([this] { endChainsThatStopped(); });
    // An exchange that gave up ends whichever chain was running, reporting gaveUp as true.
    w.addGiveUpHandler([this] { endChains(true); });
}

void ProductionPage::build()
{
    auto* outer = new QVBoxLayout(this);
    // The buttons first: the grids are taller than a bench laptop's window.
    auto* buttons = new QHBoxLayout;
    m_buttonRow = buttons;
    getAllButton = new QPushButton(QStringLiteral("Get All Settings From Device"));
    sendAllButton = new QPushButton(QStringLiteral("Send All Settings To Device"));
    goSleepButton = new QPushButton(QStringLiteral("Go Sleep"));
    for (QPushButton* b : {getAllButton, sendAllButton, goSleepButton})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addLayout(buttons);
    // An empty layout placed between the button row and the grids.
    m_panelArea = new QVBoxLayout;
    outer->addLayout(m_panelArea);

    // Each inner vector lists the tables of one page column, top to bottom. kDeviceInfoGrid is an
    // index past the Grid values, sharing the same arrays.
    auto* grids = new QGridLayout;
    // Columns of the page, top to bottom.
    const std::vector<std::vector<int>> columns = {
        {int(Grid::Settings)},
        {int(Grid::CoefO2), int(Grid::Accelerator)},
        {int(Grid::CoefCO), int(Grid::GasRange)},
        {int(Grid::CoefH2S), int(Grid::VoltRange)},
        {int(Grid::Alarms), int(Grid::Radio), int(Grid::SensorStatus), kDeviceInfoGrid},
    };
    for (std::size_t c = 0; c < columns.size(); ++c) {
        auto* column = new QVBoxLayout;
        for (int index : columns[c]) {
            auto* label = new QLabel(ProductionPage::label(index));
            // Settings is sized by the row count of the current layout. Every other table gets one
            // row per name from rowNames.
            const int rows = index == int(Grid::Settings) ? settings::rowCount(settings::Layout::Current)
                                                          : int(rowNames(index).size());
            auto* table = plainGrid(rows, 2, kRowHeight);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Names stay readable: a column that holds a longer one widens.
            int nameWidth = kNameColumnWidth;
            // For example, a name measuring 90 px gives 90 + 10 = 100, which replaces the default
            // of 75.
            for (const QString& name : rowNames(index))
                nameWidth = std::max(nameWidth, table->fontMetrics().horizontalAdvance(name) + kNamePadding);
            table->setColumnWidth(0, nameWidth);
            // A coefficient's 15 significant digits, whole.
            const int valueWidth = std::max(kValueColumnWidth,
                                            table->fontMetrics().horizontalAdvance(QStringLiteral("-7,79999993418442E-7")) +
                                                kNamePadding);
            table->setColumnWidth(1, valueWidth);
            // The fixed size is exactly the two columns, the rows and the frame, so a table never
            // needs to scroll and both scrollbars stay off.
            table->setFixedSize(nameWidth + valueWidth + 2 * table->frameWidth(),
                                rows * kRowHeight + 2 * table->frameWidth());
            // Every cell gets an item. setValue, writeRowNames and CheckBox19Click call
            // item(...)->setText without a null check and rely on this.
            for (int r = 0; r < rows; ++r) {
                table->setItem(r, 0, cell(QString()));
                table->setItem(r, 1, cell(QString()));
            }
            m_grids[std::size_t(index)] = table;
            m_labels[std::size_t(index)] = label;
            // Only Settings gets a checkbox in its heading. The box decides whether that group
            // takes part in the chains.
            if (index == int(Grid::Settings)) {
                auto* head = new QHBoxLayout;
                settingsBox = new QCheckBox;
                head->addWidget(settingsBox);
                head->addWidget(label);
                head->addStretch();
                column->addLayout(head);
            } else {
                column->addWidget(label);
            }
            column->addWidget(table);
        }
        column->addStretch();
        grids->addLayout(column, 0, int(c));
    }
    // The stretch goes in the column after the last table column, so the tables stay packed to the
    // left.
    grids->setColumnStretch(int(columns.size()), 1);
    // The sensor status appears for detectors that keep one; the device
    // information is only carried along.
    for (int index : {int(Grid::SensorStatus), kDeviceInfoGrid}) {
        m_grids[std::size_t(index)]->hide();
        m_labels[std::size_t(index)]->hide();
    }
    outer->addLayout(grids);
    outer->addStretch();

    connect(settingsBox, &QCheckBox::clicked, this, &ProductionPage::CheckBox19Click);
    connect(getAllButton, &QPushButton::clicked, this, &ProductionPage::getAllSettings);
    connect(sendAllButton, &QPushButton::clicked, this, &ProductionPage::sendAllSettings);
    connect(goSleepButton, &QPushButton::clicked, this, &ProductionPage::goSleep);
}

QString ProductionPage::cellText(int index, int row) const
{
    const QTableWidget* table = m_grids[std::size_t(index)];
    // A row outside the table yields an empty text instead of a null item.
    const QTableWidgetItem* item = row >= 0 && row < table->rowCount() ? table->item(row, 1) : nullptr;
    return item ? item->text() : QString();
}

QString ProductionPage::value(Grid grid, int row) const
{
    // During a partial send, every value comes from m_sendTexts. A grid missing from the map, or a
    // row past the end of its list, reads as empty, so nothing from the cells leaks into the
    // write.
    if (m_sending && !m_sendTexts.empty()) {
        const auto it = m_sendTexts.find(grid);
        return it == m_sendTexts.end() ? QString() : it->second.value(row);
    }
    return cellText(int(grid), row);
}

void ProductionPage::setValue(Grid grid, int row, const QString& text)
{
    // With a read target installed, every read value goes to the target and the sheet's cells are
    // left unchanged.
    if (m_readTarget) {
        m_readTarget->setValue(grid, row, text);
        return;
    }
    QTableWidget* table = m_grids[std::size_t(grid)];
    // Rows outside the table are ignored.
    if (row < 0 || row >= table->rowCount())
        return;
    table->item(row, 1)->setText(text);
    // The status rows carry their names with their values.
    if (grid == Grid::SensorStatus)
        table->item(row, 0)->setText(rowNames(int(grid)).value(row));
}

void ProductionPage::writeRowNames(int index)
{
    const QStringList names = rowNames(index);
    QTableWidget* table = m_grids[std::size_t(index)];
    // Stops at the shorter of the table's rows and the names, so a layout with fewer names leaves
    // the extra rows as they were.
    for (int r = 0; r < table->rowCount() && r < names.size(); ++r)
        table->item(r, 0)->setText(names[r]);
}

void ProductionPage::writeAllRowNames()
{
    for (int index = 0; index < kGridCount; ++index) {
        // An unchecked Settings table was cleared by CheckBox19Click and stays blank.
        if (index == int(Grid::Settings) && !settingsBox->isChecked())
            continue;
        writeRowNames(index);
    }
}

void ProductionPage::includeSettings(bool include)
{
    // setChecked does not emit clicked, so the click handler is called directly to update
    // NotSendSettings and the table.
    settingsBox->setChecked(include);
    CheckBox19Click();
}

void ProductionPage::setReadTarget(ProductionSheetLink* target, std::function<void(const QStringList&)> deviceInfo)
{
    m_readTarget = target;
    // The device-information callback is kept only alongside a target. Passing a null target
    // clears both.
    m_deviceInfoTarget = target ? std::move(deviceInfo) : nullptr;
}

void ProductionPage::TabSheet10Show()
{
    writeAllRowNames();
    // The radio table and its label follow the visibility of the radio page. sendAllRefusal skips
    // the radio group on the same condition.
    const bool radio = w.pageVisible(TMDIChild::PageRadio);
    m_grids[std::size_t(Grid::Radio)]->setVisible(radio);
    m_labels[std::size_t(Grid::Radio)]->setVisible(radio);
    for (QTableWidget* table : m_grids)
        table->clearSelection();
    w.flagStopGetData = 1;
}

void ProductionPage::CheckBox19Click()
{
    // Checking the box sets NotSendSettings to 0 and restores the row names. getAllSettings and
    // sendAllSettings read that flag to decide whether the chain starts with the signalling
    // command or with the coefficients.
    if (settingsBox->isChecked()) {
        w.NotSendSettings = 0;
        writeRowNames(int(Grid::Settings));
        return;
    }
    // What was read before goes too: the table is left out of both chains.
    QTableWidget* table = m_grids[std::size_t(Grid::Settings)];
    for (int r = 0; r < table->rowCount(); ++r) {
        table->item(r, 0)->setText(QString());
        table->item(r, 1)->setText(QString());
    }
    w.NotSendSettings = 1;
}

// --- Chains -------------------------------------------------------------------

void ProductionPage::getAllSettings()
{
    // The window flags tell the answer handlers that a read chain is running, not a send.
    w.FlagSendAllSettings = 0;
    m_sending = false;
    w.FlagCurrentValue = 1;
    m_reading = true;
    w.sendByBuilder(w.NotSendSettings == 1 ? kGetAllCoef : kGetForSignalling);
    // A read that could not start is over at once.
    if (!w.busy() && m_reading)
        endChains(true);
}

void ProductionPage::sendAllSettings()
{
    w.FlagCurrentValue = 0;
    // The check runs before any send flag is set, so a refused send-all leaves no chain running
    // and emits nothing.
    const QString refusal = sendAllRefusal();
    if (!refusal.isEmpty()) {
        w.context().prompts->message(refusal, QString(), Prompts::Icon::Error);
        return;
    }
    w.FlagSendAllSettings = 1;
    m_reading = false;
    m_sending = true;
    w.sendByBuilder(w.NotSendSettings == 1 ? kSendCoefO2 : kSendForSignalling);
    if (!w.busy() && m_sending)
        endChains(true);
}

int ProductionPage::sendCommand(Grid grid)
{
    // Maps each group to the command that writes it. -1 is returned only for a value outside the
    // enumeration.
    switch (grid) {
    case Grid::Settings:
        return kSendForSignalling;
    case Grid::CoefO2:
        return kSendCoefO2;
    case Grid::CoefCO:
        return kSendCoefCO;
    case Grid::CoefH2S:
        return kSendCoefH2S;
    case Grid::Accelerator:
        return kSendSensAccel;
    case Grid::GasRange:
        return kSendGasRange;
    case Grid::VoltRange:
        return kSetSensVRange;
    case Grid::Alarms:
        return kSendAlarmSignaling;
    case Grid::Radio:
        return kSendLora;
    case Grid::SensorStatus:
        return kSetSensStatus;
    }
    return -1;
}

bool ProductionPage::sendGroups(const std::map<Grid, QStringList>& texts)
{
    // With no groups there is nothing to send and no chain starts.
    if (texts.empty())
        return false;
    std::set<int> commandsToSend;
    for (const auto& [grid, rows] : texts)
        commandsToSend.insert(sendCommand(grid));
    const bool radio = w.pageVisible(TMDIChild::PageRadio);
    const int swMin = w.GetInfDeviceS.sw_min;
    // Walks the send-all sequence for this radio setting and sw_min, starting at the signalling
    // command, up to the first command whose group was asked for. For example, a request for Radio
    // and Alarms starts at whichever of kSendAlarmSignaling and kSendLora comes first in that
    // sequence.
    std::optional<int> first = kSendForSignalling;
    while (first && !commandsToSend.count(*first))
        first = commands::nextSendAllCommand(*first, radio, swMin);
    // None of the requested commands occurs in the sequence, so nothing is sent.
    if (!first)
        return false;
    w.FlagCurrentValue = 0;
    w.FlagSendAllSettings = 1;
    m_reading = false;
    m_sending = true;
    m_sendTexts = texts;
    // From here on the chain skips every command outside the requested set. endChains removes this
    // filter again.
    w.sendAllSkips = [commandsToSend](int command) { return commandsToSend.count(command) == 0; };
    w.sendByBuilder(*first);
    if (!w.busy() && m_sending)
        endChains(true);
    return true;
}

void ProductionPage::goSleep() { w.mainPage().CR95HF_ModeDev(QStringLiteral("2")); }

void ProductionPage::endChainsThatStopped()
{
    // An answer may have brought the device information, so the status table can appear here.
    showStatusGrid();
    // Every step of a chain is sent by the answer before it; an answer that
    // left the window idle was the chain's last.
    if (!w.busy())
        endChains(false);
}

void ProductionPage::endChains(bool gaveUp)
{
    w.FlagCurrentValue = 0;
    w.FlagSendAllSettings = 0;
    // The window's flags, skip filter and partial-send texts are reset before the signals go out,
    // so a chain started from a handler of those signals is not reset afterwards.
    w.sendAllSkips = nullptr;
    m_sendTexts.clear();
    // std::exchange makes each signal fire only for a chain that was running. A second call emits
    // nothing.
    if (std::exchange(m_reading, false))
        emit readEnded(gaveUp);
    if (std::exchange(m_sending, false))
        emit sendEnded(gaveUp);
}

void ProductionPage::showStatusGrid()
{
    // Shown once the device information names a detector that keeps a
    // sensor status; never hidden again.
    if (w.GetInfDeviceS.sw_min >= commands::kSensStatusMinSwMin) {
        m_grids[std::size_t(Grid::SensorStatus)]->show();
        m_labels[std::size_t(Grid::SensorStatus)]->show();
    }
}

// --- The check before a send-all ------------------------------------------------

std::optional<QString> ProductionPage::cellRefusal(Grid grid, int row, const QString& text) const
{
    // Converts the text the way a send would. It returns nothing when the text is accepted, or the
    // reason for refusing it, in the log's language.
    const QChar sep = w.decimalSeparator();
    const bool russian = !w.logEnglish();
    auto outOfRange = [&] {
        return russian ? QStringLiteral("'%1' не помещается в прибор").arg(text)
                       : QStringLiteral("'%1' does not fit the detector's field").arg(text);
    };
    try {
        switch (grid) {
        case Grid::Settings:
            // An empty settings cell passes. A non-empty one must convert to a 64-bit integer.
            if (!text.isEmpty())
                (void)strToInt64(text);
            break;
        case Grid::CoefO2:
        case Grid::CoefCO:
        case Grid::CoefH2S:
        case Grid::Accelerator:
            (void)textToSingle(text, sep);
            break;
        case Grid::Alarms:
        case Grid::GasRange:
        case Grid::VoltRange: {
            // A conversion error past this point would name the scaled
            // product, not the cell: the cell is quoted instead.
            const double value = thresholdCellValue(text, sep);
            // Alarm rows carry their own scale, and gas-range rows map through kGasRangeBySheetRow
            // to a range's scale. Voltage ranges are unscaled.
            const int scale = grid == Grid::Alarms      ? alarms::scaleOf(row)
                              : grid == Grid::GasRange ? ranges::gasRangeScale(kGasRangeBySheetRow[std::size_t(row)])
                                                       : 1;
            try {
                // A value the detector's field cannot hold is refused, whether storedRange returns
                // false or throws.
                if (!storedRange(value, scale, sep, true))
                    return outOfRange();
            } catch (const ConversionError&) {
                return outOfRange();
            }
            break;
        }
        case Grid::Radio:
            (void)RadioPage::sheetRowValue(row, text);
            break;
        case Grid::SensorStatus:
            if (!text.isEmpty())
                (void)strToInt(text);
            break;
        }
    } catch (const ConversionError& e) {
        return e.message(russian);
    }
    return std::nullopt;
}

QString ProductionPage::sendRefusal(const std::map<Grid, QStringList>& texts) const
{
    // std::map visits the groups in order of their Grid values. The first failing cell names the
    // refusal, with a 1-based row number when a row has no name.
    for (const auto& [grid, rows] : texts) {
        const QStringList names = rowNames(int(grid));
        for (int row = 0; row < rows.size(); ++row) {
            const auto why = cellRefusal(grid, row, rows[row]);
            if (!why)
                continue;
            const QString name = names.value(row, QString::number(row + 1));
            const QString label = ProductionPage::label(int(grid));
            return w.logEnglish()
                       ? QStringLiteral("Nothing was sent: \"%1\", row \"%2\": %3").arg(label, name, *why)
                       : QStringLiteral("Ничего не отправлено: \"%1\", строка \"%2\": %3").arg(label, name, *why);
        }
    }
    return {};
}

QString ProductionPage::sendAllRefusal() const
{
    // Checks only the groups the send-all will actually write, in its order: Settings is skipped
    // when unchecked, the radio group when its page is hidden, and sensor status on detectors
    // below kSensStatusMinSwMin.
    for (const Grid grid : kSendOrder) {
        int rows = m_grids[std::size_t(grid)]->rowCount();
        switch (grid) {
        case Grid::Settings:
            if (w.NotSendSettings == 1)
                continue;
            // The Settings row count comes from the window's current settings layout, not from the
            // table, whose size was fixed at build.
            rows = settings::rowCount(w.settingsLayout());
            break;
        case Grid::Radio:
            if (!w.pageVisible(TMDIChild::PageRadio))
                continue;
            break;
        case Grid::SensorStatus:
            if (w.GetInfDeviceS.sw_min < commands::kSensStatusMinSwMin)
                continue;
            break;
        default:
            break;
        }
        const QStringList names = rowNames(int(grid));
        for (int row = 0; row < rows; ++row) {
            // The texts come from the cells directly, not through value(), because m_sendTexts has
            // no part in a full send.
            const auto why = cellRefusal(grid, row, cellText(int(grid), row));
            if (!why)
                continue;
            const QString name = names.value(row, QString::number(row));
            const QString label = ProductionPage::label(int(grid));
            return w.logEnglish()
                       ? QStringLiteral("Nothing was sent: \"%1\", row \"%2\": %3").arg(label, name, *why)
                       : QStringLiteral("Ничего не отправлено: \"%1\", строка \"%2\": %3").arg(label, name, *why);
        }
    }
    return {};
}

} // namespace zt
