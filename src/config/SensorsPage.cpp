/*
 * Builds the sensor coefficient page and ties it into the device window's command chains. The
 * constructor lays out the widgets, wires the buttons, then registers one decoder and six builders
 * with the window, so a chain or a button reaches the same send methods, each run inside
 * w.guarded. Each send reads its values from the boxes, the remembered texts or the production
 * sheet, as window flags select, encodes them and calls sendRequest. The read-all answer is
 * decoded once and spread to the sheet, the boxes and the window's RemCoef lists, and the chain
 * then goes on with a further builder. The shared state lives on the window: FlagCalb,
 * FlagSendAllSettings, VerControl, FlagCurrentValue, ShowSensors and FlagShowAllCoef.
 */
#include "config/SensorsPage.h"

#include "config/CoefficientText.h"
#include "config/ProductionSheetLink.h"
#include "config/RangeGroups.h"
#include "device/MainPage.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {
namespace {

using namespace zt::cmd;

using Grid = ProductionSheetLink::Grid;

// Default texts, by coefficient index, written exactly so (decimal comma).
const std::array<const char*, coef::kO2Count> kO2Defaults{
    "0", "1,0147", "0", "1", "0", "-1,3", "0,0129", "-7,8E-7", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
};
// The array type fixes the count at coef::kGasCount, the same as the CO boxes, so setTexts takes
// one text per box; the H2S texts below share that size.
const std::array<const char*, coef::kGasCount> kCODefaults{
    "-3", "1,036", "0", "1", "0", "-180", "0,358", "0", "0", "0", "0", "0", "0", "0",
};
const std::array<const char*, coef::kGasCount> kH2SDefaults{
    "0", "0,92", "0", "1", "0", "-85,1", "0,1674", "0", "0", "0", "0", "0", "0", "0",
};
const std::array<const char*, coef::kCH4KCount> kCH4KDefaults{"1", "0", "0", "0", "0", "0"};

// Subscript i labels accelerator box i, and CR95HF_SendSensAccel sends box i as value i, so each
// label names the slot its value is encoded in.
const std::array<const char*, coef::kAccelCount> kAccelSubscripts{"O2/Chem", "CO", "H2S", "MIPEX"};

// Overwrites every box with its text as given; nothing is parsed or checked until a send reads the
// box.
template <std::size_t N>
void setTexts(const std::array<QLineEdit*, N>& boxes, const std::array<const char*, N>& texts)
{
    for (std::size_t i = 0; i < N; ++i)
        boxes[i]->setText(QString::fromUtf8(texts[i]));
}

// Formats each value with the window's separator, so a later send can parse the box back with the
// same separator.
template <std::size_t N>
void showValues(const std::array<QLineEdit*, N>& boxes, const std::array<float, N>& values, QChar sep)
{
    for (std::size_t i = 0; i < N; ++i)
        boxes[i]->setText(singleToText(values[i], sep));
}

template <std::size_t N>
QStringList texts(const std::array<float, N>& values, QChar sep)
{
    QStringList out;
    for (float v : values)
        out << singleToText(v, sep);
    return out;
}

// A group of labelled boxes, laid out top to bottom in `order`.
template <std::size_t N, std::size_t M>
QGroupBox* coefficientGroup(const QString& title, std::array<QLineEdit*, N>& boxes, std::array<QLabel*, N>& labels,
                            const std::array<int, M>& order, QPushButton* put, QPushButton* defaults)
{
    // Labels and boxes are created for every index first, because the rows below follow `order`,
    // not the index: the first entry of `order` takes row 0, whatever its index. Every entry of
    // `order` must lie in 0 to N - 1, since it indexes the arrays unchecked.
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < N; ++i) {
        labels[i] = new QLabel;
        boxes[i] = new QLineEdit;
    }
    int row = 0;
    for (int index : order) {
        grid->addWidget(labels[std::size_t(index)], row, 0);
        grid->addWidget(boxes[std::size_t(index)], row, 1);
        ++row;
    }
    // Boxes left out of the order are hidden but belong to the set.
    for (std::size_t i = 0; i < N; ++i) {
        if (std::find(order.begin(), order.end(), int(i)) != order.end())
            continue;
        // These widgets never enter the layout, so they get the group as parent to be owned and
        // deleted with it; the sends still read hidden boxes, as gasSetValues walks all N.
        labels[i]->setParent(group);
        boxes[i]->setParent(group);
        labels[i]->hide();
        boxes[i]->hide();
    }
    // The button row goes under the last ordered row and spans both columns; the stretch after it
    // keeps the rows packed at the top.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(put);
    buttons->addWidget(defaults);
    grid->addLayout(buttons, row, 0, 1, 2);
    grid->setRowStretch(row + 1, 1);
    return group;
}

// Pads with empty texts so the indexed writes in gasSetValues stay in range; a longer list is left
// as it is.
void ensureSize(QStringList& list, int n)
{
    while (list.size() < n)
        list.append(QString());
}

} // namespace

// build must run before connectActions, which connects to the buttons build creates. RangeGroups
// and SensorStatusGroup go through addGroup, so they appear in the order added: gas range, voltage
// range, then sensor status.
SensorsPage::SensorsPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    build();
    connectActions();
    m_ranges = new RangeGroups(w, this);
    addGroup(m_ranges->gasRangeGroup);
    addGroup(m_ranges->voltRangeGroup);

    w.setDecoder(commands::Decoder::AnswerOnCommandGetAllCoef, [this] { AnswerOnCommandGetAllCoef(); });
    // Chains reach the sends by number; a text that is not a number stops
    // the chain with its message.
    auto guardedBuilder = [this](void (SensorsPage::*send)()) {
        return [this, send] { w.guarded([this, send] { (this->*send)(); }); };
    };
    w.setBuilder(kGetAllCoef, guardedBuilder(&SensorsPage::CR95HF_GetAllCoef));
    w.setBuilder(kSendCoefO2, guardedBuilder(&SensorsPage::CR95HF_SendCoef02));
    w.setBuilder(kSendCoefCO, guardedBuilder(&SensorsPage::CR95HF_SendCoefCO));
    w.setBuilder(kSendCoefH2S, guardedBuilder(&SensorsPage::CR95HF_SendCoefH2S));
    w.setBuilder(kSendCH4Coef, guardedBuilder(&SensorsPage::CR95HF_SendCH4Coef));
    w.setBuilder(kSendSensAccel, guardedBuilder(&SensorsPage::CR95HF_SendSensAccel));
    w.addFormShowHandler([this] { onFormShow(); });
    w.addPageShowHandler(TMDIChild::PageSensors, [this] { onShow(); });
    // The CH4 group's visibility follows each decoded device information, after onFormShow has
    // hidden it.
    connect(&w, &TMDIChild::deviceInformationDecoded, this, &SensorsPage::showCH4GroupByVersion);
    sensorStatusGroup = new SensorStatusGroup(w);
    addGroup(sensorStatusGroup);
}

void SensorsPage::build()
{
    // Columns from left to right: O2, CO, H2S, a side column with the read-all button and the
    // accelerator and CH4 groups, then the column that addGroup fills.
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("100 LEL = 4,4% VOL CH4 (GOST R 52136-2003)")));
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    putO2Button = new QPushButton(QStringLiteral("Put Coef. O2/E-Chem"));
    defaultO2Button = new QPushButton(QStringLiteral("Default coef."));
    o2Group = coefficientGroup(QStringLiteral("Coefficients O2/E-Chem"), o2Boxes, o2Labels, coef::kO2BoxOrder,
                               putO2Button, defaultO2Button);
    columns->addWidget(o2Group);

    putCOButton = new QPushButton(QStringLiteral("Put Coef. CO"));
    defaultCOButton = new QPushButton(QStringLiteral("Default coef."));
    coGroup = coefficientGroup(QStringLiteral("Coefficients CO"), coBoxes, coLabels, coef::kGasBoxOrder, putCOButton,
                               defaultCOButton);
    columns->addWidget(coGroup);

    putH2SButton = new QPushButton(QStringLiteral("Put Coef. H2S"));
    defaultH2SButton = new QPushButton(QStringLiteral("Default coef."));
    h2sGroup = coefficientGroup(QStringLiteral("Coefficients H2S"), h2sBoxes, h2sLabels, coef::kGasBoxOrder,
                                putH2SButton, defaultH2SButton);
    columns->addWidget(h2sGroup);

    auto* side = new QVBoxLayout;
    getAllButton = new QPushButton(QStringLiteral("Get From Device (all coef.)"));
    side->addWidget(getAllButton);

    accelGroup = new QGroupBox(QStringLiteral("Sensor Accelerator"));
    auto* accel = new QGridLayout(accelGroup);
    for (std::size_t i = 0; i < accelBoxes.size(); ++i) {
        auto* label = new QLabel(QStringLiteral("K<sub>%1</sub>").arg(QString::fromUtf8(kAccelSubscripts[i])));
        label->setTextFormat(Qt::RichText);
        accelBoxes[i] = new QLineEdit;
        accel->addWidget(label, int(i), 0);
        accel->addWidget(accelBoxes[i], int(i), 1);
    }
    putAccelButton = new QPushButton(QStringLiteral("Put Coef. Ac."));
    accel->addWidget(putAccelButton, int(accelBoxes.size()), 0, 1, 2);
    side->addWidget(accelGroup);

    ch4Group = new QGroupBox(QStringLiteral("Coef CH4"));
    auto* ch4 = new QGridLayout(ch4Group);
    ch4ThresholdBox = new QLineEdit;
    ch4->addWidget(new QLabel(QStringLiteral("Thresold, Pa:")), 0, 0);
    ch4->addWidget(ch4ThresholdBox, 0, 1);
    // Row 0 holds the threshold, so K box i sits on row i + 1 and is labelled from 1: box 0 reads
    // dPrs K1.
    for (std::size_t i = 0; i < ch4KBoxes.size(); ++i) {
        ch4KBoxes[i] = new QLineEdit;
        ch4->addWidget(new QLabel(QStringLiteral("dPrs K%1:").arg(i + 1)), int(i) + 1, 0);
        ch4->addWidget(ch4KBoxes[i], int(i) + 1, 1);
    }
    putCH4Button = new QPushButton(QStringLiteral("Put CH4 Coef"));
    defaultCH4Button = new QPushButton(QStringLiteral("Default Coef."));
    auto* ch4Buttons = new QHBoxLayout;
    ch4Buttons->addWidget(putCH4Button);
    ch4Buttons->addWidget(defaultCH4Button);
    ch4->addLayout(ch4Buttons, int(ch4KBoxes.size()) + 1, 0, 1, 2);
    side->addWidget(ch4Group);
    side->addStretch();
    columns->addLayout(side);

    m_otherGroups = new QVBoxLayout;
    m_otherGroups->addStretch();
    columns->addLayout(m_otherGroups);
}

// Forwards the sheet to the range and status groups so all of them read one sheet; m_ranges and
// sensorStatusGroup exist from the constructor on.
void SensorsPage::setSheetLink(ProductionSheetLink* sheet)
{
    m_sheet = sheet;
    m_ranges->setSheetLink(sheet);
    sensorStatusGroup->setSheetLink(sheet);
}

// Inserts at count() - 1, just before the trailing stretch: with the stretch and two groups in
// place, count() is 3 and the next group goes to index 2, below the others.
void SensorsPage::addGroup(QWidget* group) { m_otherGroups->insertWidget(m_otherGroups->count() - 1, group); }

void SensorsPage::connectActions()
{
    // Put buttons run their send inside w.guarded just as the chain builders do, so a value that
    // is not a number ends there and does not leave the slot. The default buttons only fill boxes
    // and are connected directly.
    auto guardedClick = [this](QPushButton* button, void (SensorsPage::*send)()) {
        connect(button, &QPushButton::clicked, this, [this, send] { w.guarded([this, send] { (this->*send)(); }); });
    };
    guardedClick(putO2Button, &SensorsPage::CR95HF_SendCoef02);
    guardedClick(putCOButton, &SensorsPage::CR95HF_SendCoefCO);
    guardedClick(putH2SButton, &SensorsPage::CR95HF_SendCoefH2S);
    guardedClick(putAccelButton, &SensorsPage::CR95HF_SendSensAccel);
    guardedClick(putCH4Button, &SensorsPage::CR95HF_SendCH4Coef);
    connect(defaultO2Button, &QPushButton::clicked, this, &SensorsPage::setDefaultsO2);
    connect(defaultCOButton, &QPushButton::clicked, this, &SensorsPage::setDefaultsCO);
    connect(defaultH2SButton, &QPushButton::clicked, this, &SensorsPage::setDefaultsH2S);
    connect(defaultCH4Button, &QPushButton::clicked, this, &SensorsPage::setDefaultsCH4);
    connect(getAllButton, &QPushButton::clicked, this, [this] {
        // The same chain as a page show, whatever the auto-refresh switch
        // says; the range buttons' flags stay as they are.
        w.FlagShowAllCoef = 0;
        w.ShowSensors = 1;
        CR95HF_GetAllCoef();
    });
}

void SensorsPage::onFormShow()
{
    w.FlagShowAllCoef = 0;
    m_ranges->FlagShowSensVoltRange = 0;
    m_ranges->FlagShowSensStatus = 0;
    // Shown again by the device information's version.
    ch4Group->hide();
}

// Labels are set on every show. A read starts only when ShowSensors is 1 and either auto-refresh
// is on or the page tag is 1: with ShowSensors 1, auto-refresh 0 and tag 2, no read goes out and
// the boxes keep their last texts.
void SensorsPage::onShow()
{
    setCoefficientLabels();
    w.FlagShowAllCoef = 0;
    m_ranges->FlagShowSensVoltRange = 0;
    m_ranges->FlagShowSensStatus = 0;
    w.flagStopGetData = 1;
    const bool firstShow = w.pageTag[TMDIChild::PageSensors] == 1;
    if (w.ShowSensors == 1 && (w.mainPage().autoRefreshTag() == 1 || firstShow))
        CR95HF_GetAllCoef();
}

void SensorsPage::setCoefficientLabels()
{
    // Hidden labels are named too; CO and H2S share kGasNames and the CO count, as both label
    // arrays have kGasCount entries.
    for (std::size_t i = 0; i < o2Labels.size(); ++i)
        o2Labels[i]->setText(QString::fromUtf8(coef::kO2Names[i]));
    for (std::size_t i = 0; i < coLabels.size(); ++i) {
        coLabels[i]->setText(QString::fromUtf8(coef::kGasNames[i]));
        h2sLabels[i]->setText(QString::fromUtf8(coef::kGasNames[i]));
    }
}

void SensorsPage::showCH4GroupByVersion() { ch4Group->setVisible(coef::hasCH4Part(w.SWVer)); }

void SensorsPage::setDefaultsO2() { setTexts(o2Boxes, kO2Defaults); }
void SensorsPage::setDefaultsCO() { setTexts(coBoxes, kCODefaults); }
void SensorsPage::setDefaultsH2S() { setTexts(h2sBoxes, kH2SDefaults); }

void SensorsPage::setDefaultsCH4()
{
    ch4ThresholdBox->setText(QStringLiteral("0"));
    setTexts(ch4KBoxes, kCH4KDefaults);
}

// Without a sheet this gives an empty text, which the caller hands to textToSingle as it stands.
QString SensorsPage::sheetValue(int grid, int row) const
{
    return m_sheet ? m_sheet->value(Grid(grid), row) : QString();
}

// --- Request builders -----------------------------------------------------

void SensorsPage::CR95HF_GetAllCoef()
{
    // Stops the periodic data first, then logs, then sends; the answer comes back through
    // AnswerOnCommandGetAllCoef.
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Read all coefficients (it will take up to 5 seconds).."),
                 QStringLiteral("Получение всех коэффициентов датчиков.."));
    w.sendRequest(kGetAllCoef);
}

// The source is chosen in a fixed order: calibration, then send-all, then legacy, then the boxes.
// With FlagCalb 1 and FlagSendAllSettings 1 the remembered texts win and the sheet is not read.
// Legacy applies only when legacyTakesRemembered is true, which CO and H2S pass and O2 does not.
// remembered.value(i) gives an empty text past the end of the list.
template <std::size_t N>
std::array<float, N> SensorsPage::gasSetValues(QStringList& remembered, const std::array<QLineEdit*, N>& boxes,
                                               int sheetGrid, bool legacyTakesRemembered)
{
    const QChar sep = w.decimalSeparator();
    std::array<float, N> values{};
    const bool calibrating = w.FlagCalb != 0 || w.GasCalbPhase != 0;
    const bool sendingAll = w.FlagSendAllSettings == 1;
    // A legacy detector keeps its CO and H2S display units in these texts.
    const bool legacy = legacyTakesRemembered && w.VerControl == 1;
    if (calibrating) {
        // A calibration works on the remembered texts.
        for (std::size_t i = 0; i < N; ++i)
            values[i] = textToSingle(remembered.value(int(i)), sep);
    } else if (sendingAll) {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = textToSingle(sheetValue(sheetGrid, int(i)), sep);
    } else if (legacy) {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = textToSingle(remembered.value(int(i)), sep);
    } else {
        // What is sent is what is remembered, box by box.
        ensureSize(remembered, int(N));
        // Only this branch reads the boxes and rewrites the remembered list with each parsed
        // value's formatted text; a box that fails to convert leaves the entries before it already
        // rewritten.
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = textToSingle(boxes[i]->text(), sep);
            remembered[int(i)] = singleToText(values[i], sep);
        }
    }
    return values;
}

void SensorsPage::CR95HF_SendCoef02()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Coefficients O2/E-Chem.."),
                 QStringLiteral("Отправка коэффициентов для \u041E2/E-Chem.."));
    // O2 passes false, so outside calibration and send-all it always takes the boxes.
    const coef::O2Set values = gasSetValues(w.RemCoefO2, o2Boxes, int(Grid::CoefO2), false);
    w.sendRequest(kSendCoefO2, coef::encodeO2(values));
}

void SensorsPage::CR95HF_SendCoefCO()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Coefficients CO.."),
                 QStringLiteral("Отправка коэффициентов для CO.."));
    const coef::GasSet values = gasSetValues(w.RemCoefCO, coBoxes, int(Grid::CoefCO), true);
    w.sendRequest(kSendCoefCO, coef::encodeGas(values));
}

void SensorsPage::CR95HF_SendCoefH2S()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Coefficients H2S.."),
                 QStringLiteral("Отправка коэффициентов для H2S.."));
    const coef::GasSet values = gasSetValues(w.RemCoefH2S, h2sBoxes, int(Grid::CoefH2S), true);
    w.sendRequest(kSendCoefH2S, coef::encodeGas(values));
}

void SensorsPage::CR95HF_SendSensAccel()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Sensor Accelerator.."),
                 QStringLiteral("Отправка коэффициентов ускорения датчиков.."));
    // The accelerator has two sources only, the sheet in send-all and the boxes otherwise;
    // calibration and legacy state play no part and nothing is remembered.
    const QChar sep = w.decimalSeparator();
    coef::AccelSet values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QString text =
            w.FlagSendAllSettings == 1 ? sheetValue(int(Grid::Accelerator), int(i)) : accelBoxes[i]->text();
        values[i] = textToSingle(text, sep);
    }
    w.sendRequest(kSendSensAccel, coef::encodeAccel(values));
}

void SensorsPage::CR95HF_SendCH4Coef()
{
    w.StopGetData();
    w.ProgramLog(LogColour::Black, QStringLiteral("Send CH4Coef.."), QStringLiteral("Отправка коэффициентов CH4.."));
    const QChar sep = w.decimalSeparator();
    coef::CH4Set set;
    // The threshold goes through strToInt and the K values through textToSingle; both come from
    // the boxes, even during a send-all.
    set.threshold = strToInt(ch4ThresholdBox->text());
    for (std::size_t i = 0; i < set.k.size(); ++i)
        set.k[i] = textToSingle(ch4KBoxes[i]->text(), sep);
    w.sendRequest(kSendCH4Coef, coef::encodeCH4(set));
}

// --- Decoder --------------------------------------------------------------

void SensorsPage::AnswerOnCommandGetAllCoef()
{
    // An answer that does not decode returns here with every flag untouched, FlagCalb included.
    const auto image = coef::decodeImage(w.exchange().answerPayload());
    if (!image)
        return;
    const QChar sep = w.decimalSeparator();

    // In manufacturing mode a current-value read fills the sheet and goes on to the gas range; any
    // other manufacturing read fills the boxes and goes on only for a page or button read, where
    // FlagShowAllCoef is 0 and ShowSensors is 1. User mode skips both.
    if (w.manufacturing() && w.FlagCurrentValue == 1) {
        // The production sheet reads every setting of this detector.
        if (m_sheet) {
            const QStringList o2 = texts(image->o2, sep);
            const QStringList co = texts(image->co, sep);
            const QStringList h2s = texts(image->h2s, sep);
            const QStringList accel = texts(image->accel, sep);
            for (int i = 0; i < o2.size(); ++i)
                m_sheet->setValue(Grid::CoefO2, i, o2[i]);
            for (int i = 0; i < co.size(); ++i) {
                m_sheet->setValue(Grid::CoefCO, i, co[i]);
                m_sheet->setValue(Grid::CoefH2S, i, h2s[i]);
            }
            for (int i = 0; i < accel.size(); ++i)
                m_sheet->setValue(Grid::Accelerator, i, accel[i]);
        }
        w.ComComplete();
        w.sendByBuilder(kGetGasRange);
    } else if (w.manufacturing()) {
        showValues(o2Boxes, image->o2, sep);
        showValues(coBoxes, image->co, sep);
        showValues(h2sBoxes, image->h2s, sep);
        showValues(accelBoxes, image->accel, sep);
        if (w.FlagShowAllCoef == 0 && w.ShowSensors == 1) {
            w.ComComplete();
            w.sendByBuilder(kGetGasRange);
        }
    }

    // The remembered texts are replaced on every decoded answer, after any next request has
    // already gone out above.
    w.RemCoefO2 = texts(image->o2, sep);
    w.RemCoefCO = texts(image->co, sep);
    w.RemCoefH2S = texts(image->h2s, sep);

    // A legacy detector keeps its display units in these coefficients.
    if (w.VerControl == 1)
        emit w.unitsChanged(TMDIChild::UnitsSource::LegacyCoefficients);

    // The CH4 boxes are filled in any mode when the version has a CH4 part, even while the group
    // is hidden.
    if (coef::hasCH4Part(w.SWVer)) {
        ch4ThresholdBox->setText(QString::number(image->ch4.threshold));
        showValues(ch4KBoxes, image->ch4.k, sep);
    }

    // Only a user-mode read of a detector with VerControl 0 outside calibration goes on to
    // kGetRegVibro.
    if (!w.manufacturing() && w.VerControl == 0 && w.FlagCalb == 0) {
        w.ComComplete();
        w.sendByBuilder(kGetRegVibro);
    }
    // Cleared after each decoded answer, so a later gas send takes the calibration source again
    // only if FlagCalb is set anew or GasCalbPhase is nonzero.
    w.FlagCalb = 0;
}

} // namespace zt
