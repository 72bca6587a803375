#include "config/RangeGroups.h"

#include "config/ProductionSheetLink.h"
#include "config/RangeRules.h"
#include "config/ThresholdRules.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Prompts.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zt {
namespace {

using namespace zt::cmd;

constexpr int kVoltGridRows = 4;
constexpr int kVoltGridColumns = 3;
constexpr int kVoltValueColumnWidth = 135;

const QString kLeader = QStringLiteral(".......");

using Grid = ProductionSheetLink::Grid;

// Grid position of a voltage-range table index: min in column 1, max in
// column 2, the sensors in rows 1 to 3.
int voltRowOf(int index) { return index / 2 + 1; }
int voltColumnOf(int index) { return index % 2 + 1; }

QLineEdit* fixedBox()
{
    auto* box = new QLineEdit;
    box->setReadOnly(true);
    return box;
}

// A column heading of one or two lines, centred over its dotted leader.
QWidget* heading(const QString& top, const QString& bottom = {})
{
    auto* widget = new QWidget;
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (const QString& text : {top, bottom}) {
        if (text.isNull())
            continue;
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignHCenter);
        lines->addWidget(label);
    }
    return widget;
}

QLabel* richLabel(const QString& html)
{
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    return label;
}

QTableWidgetItem* fixedItem()
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QColor(240, 240, 240));
    return item;
}

} // namespace

RangeGroups::RangeGroups(TMDIChild& window, QObject* parent) : QObject(parent), w(window)
{
    buildGasRangeGroup();
    buildVoltRangeGroup();
    connectActions();

    w.setDecoder(commands::Decoder::AnswerGetGasRange, [this] { AnswerGetGasRange(); });
    w.setDecoder(commands::Decoder::AnswerGetSensVRange, [this] { AnswerGetSensVRange(); });
    // Chains reach the builders by number; a text that is not a number stops
    // the chain with its message.
    auto guardedBuilder = [this](void (RangeGroups::*send)()) {
        return [this, send] { w.guarded([this, send] { (this->*send)(); }); };
    };
    w.setBuilder(kSendGasRange, guardedBuilder(&RangeGroups::CR95HF_SendGasRange));
    w.setBuilder(kGetGasRange, guardedBuilder(&RangeGroups::CR95HF_GetGasRange));
    w.setBuilder(kSetSensVRange, guardedBuilder(&RangeGroups::CR95HF_SetSensVRange));
    w.setBuilder(kGetSensVRange, guardedBuilder(&RangeGroups::CR95HF_GetSensVRange));
    w.addPageShowHandler(TMDIChild::PageSensors, [this] { onShow(); });
}

void RangeGroups::buildGasRangeGroup()
{
    using namespace ranges;
    gasRangeGroup = new QGroupBox(QStringLiteral("Gas Range"));
    auto* grid = new QGridLayout(gasRangeGroup);
    // Columns: caption, then four boxes with a dotted leader between each
    // two; the headings name the bands between the boxes.
    auto placeRow = [&](int gridRow, QWidget* caption, QLineEdit* low, QLineEdit* min, QLineEdit* max,
                        QLineEdit* high) {
        grid->addWidget(caption, gridRow, 0);
        QLineEdit* boxes[] = {low, min, max, high};
        for (int i = 0; i < 4; ++i) {
            grid->addWidget(boxes[i], gridRow, 1 + 2 * i);
            if (i < 3)
                grid->addWidget(new QLabel(kLeader), gridRow, 2 + 2 * i);
        }
    };
    for (auto& box : gasRangeBoxes)
        box = new QLineEdit;
    for (int r = 0; r < RowCount; ++r) {
        lowEndBoxes[std::size_t(r)] = fixedBox();
        highEndBoxes[std::size_t(r)] = fixedBox();
    }

    grid->addWidget(heading(QStringLiteral("Zero On Display")), 0, 2);
    grid->addWidget(heading(QStringLiteral("Actual Value "), QStringLiteral("On Display")), 0, 4);
    grid->addWidget(heading(QStringLiteral("Max Value"), QStringLiteral(" On Display")), 0, 6);
    placeRow(1, richLabel(QStringLiteral("CH<sub>4</sub>:")), lowEndBoxes[RowCH4], gasRangeBoxes[CxHyMin],
             gasRangeBoxes[CxHyMax], highEndBoxes[RowCH4]);
    placeRow(2, new QLabel(QStringLiteral("CO :")), lowEndBoxes[RowCO], gasRangeBoxes[COMin], gasRangeBoxes[COMax],
             highEndBoxes[RowCO]);
    placeRow(3, richLabel(QStringLiteral("H<sub>2</sub>S :")), lowEndBoxes[RowH2S], gasRangeBoxes[H2SMin],
             gasRangeBoxes[H2SMax], highEndBoxes[RowH2S]);
    // The CO range has no upper end shown.
    highEndBoxes[RowCO]->hide();

    grid->addWidget(heading(QStringLiteral("Actual Value")), 4, 2);
    grid->addWidget(heading(QStringLiteral("20,9 (O2)"), QStringLiteral(" On Display")), 4, 4);
    grid->addWidget(heading(QStringLiteral("Actual Value")), 4, 6);
    placeRow(5, heading(QStringLiteral("O2:"), QStringLiteral("E-Chem")), lowEndBoxes[RowO2],
             gasRangeBoxes[O2Lower], gasRangeBoxes[O2Upper], highEndBoxes[RowO2]);
    highEndBoxes[RowO2]->hide();

    putGasRangeButton = new QPushButton(QStringLiteral("Put To Device"));
    getGasRangeButton = new QPushButton(QStringLiteral("Get From Device"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(putGasRangeButton);
    buttons->addWidget(getGasRangeButton);
    buttons->addStretch();
    grid->addLayout(buttons, 6, 0, 1, 8);
}

void RangeGroups::buildVoltRangeGroup()
{
    voltRangeGroup = new QGroupBox(QStringLiteral("Sensor Volt Range (ADC)"));
    auto* layout = new QVBoxLayout(voltRangeGroup);
    voltRangeGrid = new QTableWidget(kVoltGridRows, kVoltGridColumns);
    voltRangeGrid->horizontalHeader()->hide();
    voltRangeGrid->verticalHeader()->hide();
    for (int r = 0; r < kVoltGridRows; ++r)
        for (int c = 0; c < kVoltGridColumns; ++c)
            voltRangeGrid->setItem(r, c, r == 0 || c == 0 ? fixedItem() : new QTableWidgetItem);
    // The wheel over the grid does nothing: it must not scroll a value out
    // of sight while the page is being scrolled.
    voltRangeGrid->viewport()->installEventFilter(this);
    voltRangeGrid->installEventFilter(this);
    layout->addWidget(voltRangeGrid);

    putVoltRangeButton = new QPushButton(QStringLiteral("Put To Device"));
    getVoltRangeButton = new QPushButton(QStringLiteral("Get From Device"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(putVoltRangeButton);
    buttons->addWidget(getVoltRangeButton);
    buttons->addStretch();
    layout->addLayout(buttons);
}

bool RangeGroups::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == voltRangeGrid || watched == voltRangeGrid->viewport()))
        return true;
    return QObject::eventFilter(watched, event);
}

void RangeGroups::connectActions()
{
    connect(putGasRangeButton, &QPushButton::clicked, this, [this] { w.guarded([this] { putGasRanges(); }); });
    connect(getGasRangeButton, &QPushButton::clicked, this, [this] {
        // This read alone: no voltage-range read follows it.
        FlagShowSensVoltRange = 1;
        CR95HF_GetGasRange();
    });
    connect(putVoltRangeButton, &QPushButton::clicked, this, [this] { w.guarded([this] { putVoltRanges(); }); });
    connect(getVoltRangeButton, &QPushButton::clicked, this, [this] {
        // This read alone: no sensor status read follows it.
        FlagShowSensStatus = 1;
        CR95HF_GetSensVRange();
    });
}

void RangeGroups::onShow()
{
    for (QLineEdit* box : lowEndBoxes)
        box->setText(QStringLiteral("0"));
    highEndBoxes[RowCH4]->setText(QStringLiteral("600"));
    highEndBoxes[RowCO]->setText(QStringLiteral("600"));
    highEndBoxes[RowH2S]->setText(QStringLiteral("600"));
    highEndBoxes[RowO2]->setText(QStringLiteral("30"));

    voltRangeGrid->item(0, 1)->setText(QStringLiteral("ADC Range Min"));
    voltRangeGrid->item(0, 2)->setText(QStringLiteral("ADC Range Max"));
    // The O of the first heading and both letters of the second are Cyrillic.
    voltRangeGrid->item(1, 0)->setText(QStringLiteral("\u041E2/Chem"));
    voltRangeGrid->item(2, 0)->setText(QStringLiteral("\u0421\u041E"));
    voltRangeGrid->item(3, 0)->setText(QStringLiteral("H2S"));
    voltRangeGrid->setColumnWidth(1, kVoltValueColumnWidth);
    voltRangeGrid->setColumnWidth(2, kVoltValueColumnWidth);
}

QString RangeGroups::voltCellText(int index) const
{
    return voltRangeGrid->item(voltRowOf(index), voltColumnOf(index))->text();
}

void RangeGroups::setVoltCellText(int index, const QString& text)
{
    voltRangeGrid->item(voltRowOf(index), voltColumnOf(index))->setText(text);
}

QString RangeGroups::sheetValue(int grid, int row) const
{
    return m_sheet ? m_sheet->value(Grid(grid), row) : QString();
}

void RangeGroups::putGasRanges()
{
    using namespace ranges;
    const QChar sep = w.decimalSeparator();
    auto value = [&](int index) { return rangeValue(gasRangeBoxes[std::size_t(index)]->text(), sep); };
    GasRangeCheckValues checked;
    checked.cxhyMin = value(CxHyMin);
    checked.coMin = value(COMin);
    checked.h2sMin = value(H2SMin);
    checked.cxhyMax = value(CxHyMax);
    checked.h2sMax = value(H2SMax);
    const QStringList failures = gasRangeCheckFailures(checked);
    if (!failures.isEmpty()) {
        w.context().prompts->message(thresholdCheckMessage(failures));
        logRangeRefusal();
        return;
    }
    CR95HF_SendGasRange();
}

void RangeGroups::putVoltRanges()
{
    w.ProgramLog(LogColour::Black, QStringLiteral("Send to device volt ranges.."),
                 QStringLiteral("Отправка значений диапазона работы датчиков.."));
    CR95HF_SetSensVRange();
}

// --- Request builders -----------------------------------------------------

void RangeGroups::CR95HF_SendGasRange()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send to device gas ranges.."),
                 QStringLiteral("Отправка настроек диапазона чувствительности.."));
    const QChar sep = w.decimalSeparator();
    const bool sendingAll = w.FlagSendAllSettings == 1;
    ranges::GasRangeTable table{};
    QStringList unstorable;
    for (int i = 0; i < ranges::kGasRangeCount; ++i) {
        const QString text = sendingAll ? sheetValue(int(Grid::GasRange), gasRangeSheetRow(i))
                                        : gasRangeBoxes[std::size_t(i)]->text();
        const auto stored = storedRange(rangeValue(text, sep), ranges::gasRangeScale(i), sep, sendingAll);
        if (stored)
            table[std::size_t(i)] = *stored;
        else
            unstorable << unstorableGasRange(i, sep, w.logEnglish());
    }
    if (!unstorable.isEmpty()) {
        w.context().prompts->message(thresholdCheckMessage(unstorable));
        logRangeRefusal();
        return;
    }
    w.sendRequest(kSendGasRange, ranges::encodeGasRanges(table));
}

void RangeGroups::logRangeRefusal()
{
    // The progress line is already written; say how it ended.
    w.ProgramLog(LogColour::Red, QStringLiteral("Not sent: a value is outside the range the detector can store."),
                 QStringLiteral("Не отправлено: значение вне диапазона, который может хранить прибор."));
}

void RangeGroups::CR95HF_GetGasRange()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Get from device gas ranges.."),
                 QStringLiteral("Получение настроек диапазона чувствительности.."));
    w.sendRequest(kGetGasRange);
}

void RangeGroups::CR95HF_SetSensVRange()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send to device volt (ADC) ranges.."),
                 QStringLiteral("Отправка настроек диапазона работы датчиков.."));
    const QChar sep = w.decimalSeparator();
    const bool sendingAll = w.FlagSendAllSettings == 1;
    ranges::VoltRangeTable table{};
    QStringList unstorable;
    for (int i = 0; i < ranges::kVoltRangeCount; ++i) {
        const QString text = sendingAll ? sheetValue(int(Grid::VoltRange), i) : voltCellText(i);
        // Raw ADC codes: whole numbers without a scale.
        const auto stored = storedRange(rangeValue(text, sep), 1, sep, sendingAll);
        if (stored)
            table[std::size_t(i)] = *stored;
        else
            unstorable << unstorableVoltRange(i, w.logEnglish());
    }
    if (!unstorable.isEmpty()) {
        w.context().prompts->message(thresholdCheckMessage(unstorable));
        logRangeRefusal();
        return;
    }
    w.sendRequest(kSetSensVRange, ranges::encodeVoltRanges(table));
}

void RangeGroups::CR95HF_GetSensVRange()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Get from device volt ranges.."),
                 QStringLiteral("Получение настроек диапазона работы датчиков.."));
    w.sendRequest(kGetSensVRange);
}

// --- Decoders -------------------------------------------------------------

void RangeGroups::AnswerGetGasRange()
{
    const auto table = ranges::decodeGasRanges(w.exchange().answerPayload());
    if (!table)
        return;
    const QChar sep = w.decimalSeparator();
    for (int i = 0; i < ranges::kGasRangeCount; ++i)
        gasRangeBoxes[std::size_t(i)]->setText(
            thresholdText((*table)[std::size_t(i)], ranges::gasRangeScale(i), sep));
    if (w.FlagCurrentValue == 1 && m_sheet) {
        // The production sheet reads every setting of this detector.
        for (int row = 0; row < ranges::kGasRangeCount; ++row) {
            const int index = kGasRangeBySheetRow[std::size_t(row)];
            m_sheet->setValue(Grid::GasRange, row, gasRangeBoxes[std::size_t(index)]->text());
        }
    }
    if (FlagShowSensVoltRange == 0)
        w.sendByBuilder(kGetSensVRange);
}

void RangeGroups::AnswerGetSensVRange()
{
    const auto table = ranges::decodeVoltRanges(w.exchange().answerPayload());
    if (!table)
        return;
    for (int i = 0; i < ranges::kVoltRangeCount; ++i)
        setVoltCellText(i, QString::number((*table)[std::size_t(i)]));
    if (w.FlagCurrentValue == 1) {
        if (m_sheet)
            for (int i = 0; i < ranges::kVoltRangeCount; ++i)
                m_sheet->setValue(Grid::VoltRange, i, voltCellText(i));
        // The sheet's next read.
        w.sendByBuilder(kGetAlarmSignaling);
    } else if (w.GetInfDeviceS.sw_min >= commands::kSensStatusMinSwMin && FlagShowSensStatus == 0) {
        w.sendByBuilder(kGetSensStatus);
    }
}

} // namespace zt
