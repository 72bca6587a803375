/*
 * Builds and drives the Radio page of a detector window. It has three channel rows (frequency,
 * spreading factor, transmit power and a hidden life label), the shared LoRa settings, and a group
 * for the two session keys. The constructor registers request builders and answer decoders with
 * the TMDIChild window. Buttons and builders encode the controls and send them with w.sendRequest,
 * and the decoders write the detector's answer back into the controls. FlagGetLora stays 0 until a
 * settings answer arrives and gates the user-driven life estimates. FlagShowLora, set when the
 * page is shown, makes that answer also request the keys. ReadingSpinBox keeps an out-of-range
 * value read from the detector visible in red, and such a value blocks "Put To Device" until it is
 * changed.
 */
#include "radio/RadioPage.h"

#include "config/ProductionSheetLink.h"
#include "device/MainPage.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Prompts.h"
#include "radio/LifeEstimate.h"
#include "radio/RadioRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace zt {
namespace {

using namespace zt::cmd;
using Grid = ProductionSheetLink::Grid;

// A bandwidth's list index is its wire byte: pageSettings sends currentIndex, and AnswerGetLora
// selects the index equal to the byte.
const QStringList& kBandwidths = radiorows::bandwidths();
// Listed from 12 down to 7, so index 0, which TabSheet8Show selects, is factor 12.
const QStringList kSpreadingFactors{QStringLiteral("12"), QStringLiteral("11"), QStringLiteral("10"),
                                    QStringLiteral("9"),  QStringLiteral("8"),  QStringLiteral("7")};
const QStringList& kCodingRates = radiorows::codingRates();

constexpr int kFrequencyMin = 863000000;
using radiorows::kFrequencyMax;
using radiorows::kPowerMax;
constexpr int kFrequencyStep = 100000;
// The per-channel defaults used by "Default"; onChannelClicked also restores a channel's default
// frequency when it is checked again.
constexpr std::array<int, RadioPage::kChannels> kDefaultFrequency{867700000, 868500000, 868300000};
constexpr std::array<int, RadioPage::kChannels> kDefaultPower{6, 4, 2};
// These are kept as text because they are applied with setCurrentText on the editable factor
// boxes.
constexpr std::array<const char*, RadioPage::kChannels> kDefaultSF{"9", "11", "11"};
// Bandwidth byte for a sheet text the list does not hold.
constexpr int kSheetBandwidthFallback = 1;
// The keys are read after the settings only from this minor version on.
constexpr int kKeysMinSwMin = 20;

using radiorows::fieldValue;
using radiorows::listIndex;

// Reads the address field as hexadecimal. A negative result or one above 32 bits, such as
// "1FFFFFFFF", throws ConversionError carrying the untrimmed text, so nothing is sent.
std::uint32_t hexFieldValue(const QString& text)
{
    const std::int64_t v = hexaToInt(text.trimmed());
    if (v < 0 || v > 0xFFFFFFFFLL)
        throw ConversionError(ConversionError::Kind::Integer, text);
    return std::uint32_t(v);
}

} // namespace

// Two connections keep the out-of-range state honest. Any real value change ends it, and so does
// typing into the line edit.
ReadingSpinBox::ReadingSpinBox(int min, int max, int step)
{
    setRange(min, max);
    setSingleStep(step);
    // Any value the user or the page sets is one the box can hold.
    connect(this, &QSpinBox::valueChanged, this, [this] { clearOutside(); });
    // Typing only drops the state and the red style, and leaves the text alone. clearOutside would
    // rewrite the text and overwrite what the user is typing.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_outside)
            return;
        m_outside.reset();
        setStyleSheet(QString());
    });
}

// An in-range value is simply set. A value outside the range is clamped to the nearest bound, the
// raw number is remembered, and it is shown in red. For example, a frequency above kFrequencyMax
// sets the box to kFrequencyMax but displays the number read.
void ReadingSpinBox::setReadValue(qint64 value)
{
    if (value >= minimum() && value <= maximum()) {
        setValue(int(value));
        clearOutside();
        return;
    }
    // The clamp must come before m_outside is stored: the valueChanged it may emit runs
    // clearOutside, which would erase a state stored earlier.
    setValue(value < minimum() ? minimum() : maximum());
    m_outside = value;
    setStyleSheet(QStringLiteral("QSpinBox { color: red; }"));
    // setValue rendered the clamped number while m_outside was still empty; rewriting now shows
    // the raw reading instead.
    lineEdit()->setText(textFromValue(this->value()));
}

QString ReadingSpinBox::textFromValue(int value) const
{
    // While a reading is outside the range, every rendering shows the raw number instead of the
    // clamped value the box holds.
    return m_outside ? QString::number(*m_outside) : QSpinBox::textFromValue(value);
}

// The state is cleared before stepping. A step pushed against the bound leaves the value unchanged
// and emits no valueChanged, so the red reading would otherwise stay.
void ReadingSpinBox::stepBy(int steps)
{
    clearOutside();
    QSpinBox::stepBy(steps);
}

// Restores the normal style and text, showing the clamped value the box really holds; does nothing
// when no reading is outside.
void ReadingSpinBox::clearOutside()
{
    if (!m_outside)
        return;
    m_outside.reset();
    setStyleSheet(QString());
    lineEdit()->setText(textFromValue(value()));
}

namespace {

ReadingSpinBox* spin(int min, int max, int step) { return new ReadingSpinBox(min, max, step); }

} // namespace

// build must run before connectActions, which connects the widgets build creates. The kSendLora
// builder goes through w.guarded just like the "Put To Device" button.
RadioPage::RadioPage(TMDIChild& window, QWidget* parent) : QWidget(parent), w(window)
{
    build();
    connectActions();

    w.setDecoder(commands::Decoder::AnswerGetLora, [this] { AnswerGetLora(); });
    w.setDecoder(commands::Decoder::AnswerGetLoraKey, [this] { AnswerGetLoraKey(); });
    w.setBuilder(kGetLora, [this] { CR95HF_GetLora(); });
    w.setBuilder(kSendLora, [this] { w.guarded([this] { CR95HF_SendLora(); }); });
    w.setBuilder(kGetLoraKey, [this] { CR95HF_GetLoraKey(); });
    w.addPageShowHandler(TMDIChild::PageRadio, [this] { TabSheet8Show(); });
    w.addFormShowHandler([this] {
        // A newly shown form starts with no answer read, so life estimates stay at the reset text
        // until the next settings answer.
        FlagShowLora = 0;
        FlagGetLora = 0;
    });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
}

// The RF grid puts the checkbox in column 0, then frequency, factor, power and life label in
// columns 1–4. Channel rows come first, and the shared settings and buttons follow below them.
void RadioPage::build()
{
    auto* outer = new QVBoxLayout(this);
    m_rfGroup = new QGroupBox(QStringLiteral("RF Settings"));
    auto* grid = new QGridLayout(m_rfGroup);
    m_columnLabels = {new QLabel(QStringLiteral("Frequency")), new QLabel(QStringLiteral("Spreading Factor")),
                      new QLabel(QStringLiteral("Transmit Power"))};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(m_columnLabels[std::size_t(c)], 0, c + 1);
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto i = std::size_t(ch);
        channelBoxes[i] = new QCheckBox(QStringLiteral("Channel %1").arg(ch + 1));
        channelBoxes[i]->setChecked(true);
        // The range starts at 0 rather than kFrequencyMin: 0 marks a channel as off for
        // updateLife, updateAverage and the answer decoder.
        frequencyBoxes[i] = spin(0, kFrequencyMax, kFrequencyStep);
        frequencyBoxes[i]->setValue(kDefaultFrequency[i]);
        sfBoxes[i] = new QComboBox;
        // A detector may report a factor the list does not hold.
        sfBoxes[i]->setEditable(true);
        sfBoxes[i]->addItems(kSpreadingFactors);
        powerBoxes[i] = spin(0, kPowerMax, 1);
        powerBoxes[i]->setValue(2);
        // The labels stay hidden but their text is what updateAverage averages, so they must
        // always hold a life text or the reset text.
        lifeLabels[i] = new QLabel(radio::kLifeResetText);
        lifeLabels[i]->hide();
        grid->addWidget(channelBoxes[i], ch + 1, 0);
        grid->addWidget(frequencyBoxes[i], ch + 1, 1);
        grid->addWidget(sfBoxes[i], ch + 1, 2);
        grid->addWidget(powerBoxes[i], ch + 1, 3);
        grid->addWidget(lifeLabels[i], ch + 1, 4);
    }
    int row = kChannels + 1;
    m_bandwidthLabel = new QLabel(QStringLiteral("Bandwidth"));
    bandwidthBox = new QComboBox;
    bandwidthBox->addItems(kBandwidths);
    grid->addWidget(m_bandwidthLabel, row, 0);
    grid->addWidget(bandwidthBox, row++, 1);
    m_codingRateLabel = new QLabel(QStringLiteral("Coding Rate"));
    codingRateBox = new QComboBox;
    codingRateBox->addItems(kCodingRates);
    grid->addWidget(m_codingRateLabel, row, 0);
    grid->addWidget(codingRateBox, row++, 1);
    m_addressLabel = new QLabel(QStringLiteral("Lora Addres"));
    addressEdit = new QLineEdit;
    grid->addWidget(m_addressLabel, row, 0);
    grid->addWidget(addressEdit, row++, 1);
    m_periodLabel = new QLabel(QStringLiteral("Data Send Period, s"));
    periodEdit = new QLineEdit;
    grid->addWidget(m_periodLabel, row, 0);
    grid->addWidget(periodEdit, row++, 1);
    m_averageLabel = new QLabel(QStringLiteral("Average Life Time"));
    averageValue = new QLabel(QStringLiteral("0"));
    QFont bold = averageValue->font();
    bold.setBold(true);
    averageValue->setFont(bold);
    grid->addWidget(m_averageLabel, row, 0);
    // The average value spans columns 1 to 3 of its row.
    grid->addWidget(averageValue, row++, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    putButton = new QPushButton(QStringLiteral("Put To Device"));
    getButton = new QPushButton(QStringLiteral("Get From Device"));
    defaultButton = new QPushButton(QStringLiteral("Default"));
    for (QPushButton* b : {putButton, getButton, defaultButton})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, row, 0, 1, 4);

    m_keysGroup = new QGroupBox(QStringLiteral("Keys"));
    auto* keys = new QGridLayout(m_keysGroup);
    m_nwkLabel = new QLabel(QStringLiteral("LoRaWAN NwkSKey, network session key"));
    m_appLabel = new QLabel(QStringLiteral("LoRaWAN AppSKey, application session key"));
    nwkSKeyEdit = new QLineEdit;
    appSKeyEdit = new QLineEdit;
    for (QLineEdit* e : {nwkSKeyEdit, appSKeyEdit}) {
        e->setMaxLength(radio::kKeyTextLength);
        // Wide enough for a full key plus two characters, measured with the wide glyph 'W'.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(radio::kKeyTextLength + 2, u'W')));
    }
    keys->addWidget(m_nwkLabel, 0, 0);
    keys->addWidget(nwkSKeyEdit, 0, 1);
    keys->addWidget(m_appLabel, 1, 0);
    keys->addWidget(appSKeyEdit, 1, 1);
    auto* keyButtons = new QHBoxLayout;
    putKeysButton = new QPushButton(QStringLiteral("Put To Device"));
    getKeysButton = new QPushButton(QStringLiteral("Get From Device"));
    keyButtons->addWidget(putKeysButton);
    keyButtons->addWidget(getKeysButton);
    keyButtons->addStretch();
    keys->addLayout(keyButtons, 2, 0, 1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(m_rfGroup);
    top->addStretch();
    outer->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_keysGroup);
    bottom->addStretch();
    outer->addLayout(bottom);
    outer->addStretch();
}

void RadioPage::connectActions()
{
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto i = std::size_t(ch);
        // clicked fires only on user clicks, so the decoder's setChecked(false) does not run
        // onChannelClicked or reset a frequency.
        connect(channelBoxes[i], &QCheckBox::clicked, this, [this, ch] { onChannelClicked(ch); });
        // Power and factor changes re-estimate the channel's life; the page blocks these signals
        // whenever it sets the boxes itself.
        connect(powerBoxes[i], &QSpinBox::valueChanged, this, [this, ch] { onPowerOrSFChanged(ch); });
        connect(sfBoxes[i], &QComboBox::currentTextChanged, this, [this, ch] { onPowerOrSFChanged(ch); });
    }
    // Only a choice the user makes is checked; the page's own settings are not.
    connect(bandwidthBox, &QComboBox::activated, this, &RadioPage::onBandwidthChosen);
    // Only the sending actions go through w.guarded, because building their payload can throw
    // ConversionError; reading sends no field values.
    connect(putButton, &QPushButton::clicked, this, [this] { w.guarded([this] { CR95HF_SendLora(); }); });
    connect(getButton, &QPushButton::clicked, this, &RadioPage::CR95HF_GetLora);
    connect(defaultButton, &QPushButton::clicked, this, &RadioPage::setDefaults);
    connect(putKeysButton, &QPushButton::clicked, this, [this] { w.guarded([this] { putKeys(); }); });
    connect(getKeysButton, &QPushButton::clicked, this, &RadioPage::CR95HF_GetLoraKey);
}

void RadioPage::applyCaptions(bool english)
{
    // Picks the English or the Russian UTF-8 literal for each caption.
    auto tr = [english](const char* en, const char* ru) {
        return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
    };
    m_rfGroup->setTitle(tr("RF Settings", "Настройки радиомодуля"));
    for (int ch = 0; ch < kChannels; ++ch)
        channelBoxes[std::size_t(ch)]->setText((english ? QStringLiteral("Channel %1") : QStringLiteral("Канал %1"))
                                                   .arg(ch + 1));
    m_columnLabels[0]->setText(tr("Frequency", "Частота"));
    m_columnLabels[1]->setText(tr("Spreading Factor", "Коэффициент расширения"));
    m_columnLabels[2]->setText(tr("Transmit Power", "Мощность передачи"));
    m_bandwidthLabel->setText(tr("Bandwidth", "Полоса пропускания"));
    m_codingRateLabel->setText(tr("Coding Rate", "Скорость кодирования"));
    m_addressLabel->setText(tr("Lora Addres", "Адрес Lora"));
    m_periodLabel->setText(tr("Data Send Period, s", "Период отправки данных, с"));
    m_averageLabel->setText(tr("Average Life Time", "Среднее время работы"));
    putButton->setText(tr("Put To Device", "Установить в прибор"));
    getButton->setText(tr("Get From Device", "Считать с прибора"));
    defaultButton->setText(tr("Default", "По умолчанию"));
    m_keysGroup->setTitle(tr("Keys", "Ключи"));
    m_nwkLabel->setText(tr("LoRaWAN NwkSKey, network session key", "LoRaWAN NwkSKey, сетевой сеансовый ключ"));
    m_appLabel->setText(tr("LoRaWAN AppSKey, application session key", "LoRaWAN AppSKey, ключ приложения"));
    putKeysButton->setText(tr("Put To Device", "Установить в прибор"));
    getKeysButton->setText(tr("Get From Device", "Считать с прибора"));
}

// Reads Radio/DefaultKey from the INI file at the context's settings path. The key is returned
// upper-cased only when keyFromText accepts it, and otherwise the result is empty, which clears
// the key edits.
QString RadioPage::defaultKey() const
{
    QSettings s(w.context().settingsPath, QSettings::IniFormat);
    const QString key = s.value(QStringLiteral("Radio/DefaultKey")).toString().trimmed();
    return radio::keyFromText(key) ? key.toUpper() : QString();
}

// --- Page show and controls -------------------------------------------------

void RadioPage::TabSheet8Show()
{
    // Each show overwrites both key edits with the default key, or blanks them, before any read.
    const QString key = defaultKey();
    nwkSKeyEdit->setText(key);
    appSKeyEdit->setText(key);
    {
        // The page's own settings are no change of the user's.
        const QSignalBlocker block(powerBoxes[0]);
        powerBoxes[0]->setValue(0);
        // setCurrentIndex does not emit activated, so onBandwidthChosen does not log here.
        bandwidthBox->setCurrentIndex(0);
        // Each factor box is blocked on its own; otherwise currentTextChanged would re-estimate
        // its channel.
        for (QComboBox* sf : sfBoxes) {
            const QSignalBlocker blockSF(sf);
            sf->setCurrentIndex(0);
        }
        codingRateBox->setCurrentIndex(0);
    }
    // The settings are read on show only when auto refresh is on or the page's tag is 1.
    // FlagShowLora then makes that answer also fetch the keys.
    if (w.mainPage().autoRefreshTag() == 1 || w.pageTag[TMDIChild::PageRadio] == 1)
        CR95HF_GetLora();
    FlagShowLora = 1;
    w.flagStopGetData = 1;
}

// Nothing is blocked here, so each power and factor change runs onPowerOrSFChanged and
// re-estimates when an answer has been read. The channel checkboxes are left as they are.
void RadioPage::setDefaults()
{
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto i = std::size_t(ch);
        frequencyBoxes[i]->setValue(kDefaultFrequency[i]);
        powerBoxes[i]->setValue(kDefaultPower[i]);
        sfBoxes[i]->setCurrentText(QString::fromLatin1(kDefaultSF[i]));
    }
    bandwidthBox->setCurrentText(kBandwidths[0]);
    codingRateBox->setCurrentText(kCodingRates[0]);
}

void RadioPage::setChannelControlsEnabled(int channel, bool enabled)
{
    const auto i = std::size_t(channel);
    frequencyBoxes[i]->setEnabled(enabled);
    powerBoxes[i]->setEnabled(enabled);
    sfBoxes[i]->setEnabled(enabled);
}

void RadioPage::onChannelClicked(int channel)
{
    const auto i = std::size_t(channel);
    const bool on = channelBoxes[i]->isChecked();
    setChannelControlsEnabled(channel, on);
    // A checked channel gets its default frequency, for example 868500000 for channel 2. An
    // unchecked one gets 0, which updateLife shows as reset and updateAverage leaves out of the
    // count.
    frequencyBoxes[i]->setValue(on ? kDefaultFrequency[i] : 0);
    try {
        if (FlagGetLora == 0)
            lifeLabels[i]->setText(radio::kLifeResetText);
        else
            updateLife(channel);
    } catch (const ConversionError&) {
        lifeLabels[i]->setText(radio::kLifeResetText);
    }
    updateAverage();
}

void RadioPage::onPowerOrSFChanged(int channel)
{
    const auto i = std::size_t(channel);
    // Estimates run only after a settings answer and only with both texts non-empty. The average
    // is refreshed in every case.
    if (FlagGetLora > 0 && !powerBoxes[i]->text().isEmpty() && !sfBoxes[i]->currentText().isEmpty()) {
        try {
            updateLife(channel);
        } catch (const ConversionError&) {
            // A half-typed factor; "Put To Device" reports it.
        }
    }
    updateAverage();
}

void RadioPage::onBandwidthChosen()
{
    const QString text = bandwidthBox->currentText();
    // Only logs; the chosen entry stays selected. Before the first settings answer every choice
    // logs this, because FlagGetLora is still 0.
    if (!(FlagGetLora > 0 && !text.isEmpty() && text != QStringLiteral("0")))
        w.ProgramLog(LogColour::Red, QStringLiteral("Bandwith must not be zero!"),
                     QStringLiteral("Bandwith must not be zero!"));
}

// An empty factor or a zero frequency shows the reset text. An empty or "0" period is passed as 0,
// which lifeYears turns into 0 years. Other texts go through strToInt, which may throw
// ConversionError to the caller.
void RadioPage::updateLife(int channel)
{
    const auto i = std::size_t(channel);
    const QString sf = sfBoxes[i]->currentText();
    if (sf.isEmpty() || frequencyBoxes[i]->value() == 0) {
        lifeLabels[i]->setText(radio::kLifeResetText);
        return;
    }
    const QString periodText = periodEdit->text();
    const int period = periodText.isEmpty() || periodText == QStringLiteral("0") ? 0 : strToInt(periodText);
    const float years = radio::lifeYears(strToInt(sf), powerBoxes[i]->value(), period);
    lifeLabels[i]->setText(radio::lifeText(years, w.decimalSeparator()));
}

void RadioPage::updateAverage()
{
    QStringList texts;
    int inUse = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
        // Every channel's label is collected, but only channels with a non-zero frequency count
        // toward the divisor.
        texts << lifeLabels[std::size_t(ch)]->text();
        if (frequencyBoxes[std::size_t(ch)]->value() != 0)
            ++inUse;
    }
    averageValue->setText(radio::averageText(texts, inUse, w.decimalSeparator()));
}

// --- Values -----------------------------------------------------------------

radio::RadioSettings RadioPage::pageSettings() const
{
    // Turns the controls into the wire settings, throwing ConversionError on any field it cannot
    // convert; callers run it before sending, so nothing goes out on failure.
    radio::RadioSettings s;
    std::array<std::uint32_t, kChannels> freq{};
    std::array<std::uint8_t, kChannels> sf{};
    std::array<std::uint8_t, kChannels> power{};
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto i = std::size_t(ch);
        // A cleared channel is off, whatever its frequency box shows.
        freq[i] = channelBoxes[i]->isChecked() ? std::uint32_t(frequencyBoxes[i]->value()) : 0;
        // The factor text is converted with bound 0xFF for channel 1 and 0x0F for channels 2 and
        // 3.
        sf[i] = std::uint8_t(fieldValue(sfBoxes[i]->currentText(), ch == 0 ? 0xFF : 0x0F));
        power[i] = std::uint8_t(powerBoxes[i]->value());
    }
    // After an answer with an unknown byte the boxes show no entry (index −1), and sending is
    // refused until the user picks one.
    if (bandwidthBox->currentIndex() < 0)
        throw ConversionError(ConversionError::Kind::Integer, bandwidthBox->currentText());
    if (codingRateBox->currentIndex() < 0)
        throw ConversionError(ConversionError::Kind::Integer, codingRateBox->currentText());
    s.freq1 = freq[0];
    s.power1 = power[0];
    s.bandwidth = std::uint8_t(bandwidthBox->currentIndex());
    s.sf1 = sf[0];
    // The coding-rate byte is the index plus one, while the bandwidth byte is the index itself;
    // AnswerGetLora and fillSheet invert the same two mappings.
    s.codingRate = std::uint8_t(codingRateBox->currentIndex() + 1);
    s.address = hexFieldValue(addressEdit->text());
    s.period = std::uint16_t(fieldValue(periodEdit->text(), 0xFFFF));
    s.sf2 = sf[1];
    s.sf3 = sf[2];
    s.power2 = power[1];
    s.power3 = power[2];
    s.freq2 = freq[1];
    s.freq3 = freq[2];
    return s;
}

// Empty when no production sheet is linked.
QString RadioPage::sheetValue(int row) const { return m_sheet ? m_sheet->value(Grid::Radio, row) : QString(); }

std::uint32_t RadioPage::sheetRowValue(int row, const QString& text) { return radiorows::sheetRowValue(row, text); }

QString RadioPage::sheetRowRule(int row, bool english) { return radiorows::sheetRowRule(row, english); }

// Returns one line per box in a checked channel that still holds an out-of-range reading, in the
// chosen language; an empty list means everything can be sent. Factor boxes are not checked.
QStringList RadioPage::valuesOutsideBoxes(bool english) const
{
    QStringList out;
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto i = std::size_t(ch);
        // A cleared channel goes out off, whatever its boxes hold.
        if (!channelBoxes[i]->isChecked())
            continue;
        const std::pair<const ReadingSpinBox*, const char*> boxes[] = {{frequencyBoxes[i], "frequency"},
                                                                        {powerBoxes[i], "power"}};
        for (const auto& [box, what] : boxes) {
            const auto value = box->outsideValue();
            if (!value)
                continue;
            // Used only for the Russian noun; the English text takes the name from the pair.
            const bool frequency = box == frequencyBoxes[i];
            out << (english ? QStringLiteral("Channel %1: the %2 %3 read from the detector is outside %4 … %5")
                                  .arg(ch + 1)
                                  .arg(QString::fromLatin1(what))
                                  .arg(*value)
                                  .arg(box->minimum())
                                  .arg(box->maximum())
                            : QStringLiteral("Канал %1: %2 %3, прочитанная из прибора, вне диапазона %4 … %5")
                                  .arg(ch + 1)
                                  .arg(frequency ? QStringLiteral("частота") : QStringLiteral("мощность"))
                                  .arg(*value)
                                  .arg(box->minimum())
                                  .arg(box->maximum()));
        }
    }
    return out;
}

radio::RadioSettings RadioPage::sheetSettings() const
{
    // Each sheet row's text is converted by the shared row rules, which may throw ConversionError.
    auto value = [this](int row) { return sheetRowValue(row, sheetValue(row)); };
    radio::RadioSettings s;
    s.freq1 = value(RowFreq);
    s.power1 = std::uint8_t(value(RowPower));
    s.bandwidth = std::uint8_t(value(RowBandwidth));
    s.sf1 = std::uint8_t(value(RowSF));
    s.codingRate = std::uint8_t(value(RowCR));
    s.address = value(RowAddr);
    s.period = std::uint16_t(value(RowPeriod));
    // The sheet copies channel 1 only; channels 2 and 3 go out switched off.
    return s;
}

void RadioPage::fillSheet(const radio::RadioSettings& s)
{
    if (!m_sheet)
        return;
    // Coding-rate byte 1 maps to the first list entry; a byte outside 1…list size writes an empty
    // row.
    const QString cr = s.codingRate >= 1 && s.codingRate <= kCodingRates.size() ? kCodingRates[s.codingRate - 1]
                                                                                 : QString();
    // The address goes to the sheet in decimal, while the page shows it as eight hex digits.
    const QString rows[SheetRowCount] = {
        QString::number(s.freq1),
        QString::number(s.power1),
        s.bandwidth < kBandwidths.size() ? kBandwidths[s.bandwidth] : kBandwidths[kSheetBandwidthFallback],
        QString::number(s.sf1),
        cr,
        QString::number(s.address),
        QString::number(s.period),
    };
    for (int r = 0; r < SheetRowCount; ++r)
        m_sheet->setValue(Grid::Radio, r, rows[r]);
}

// --- Request builders -------------------------------------------------------

void RadioPage::CR95HF_SendLora()
{
    // With FlagSendAllSettings at 1 the values come from the production sheet, and the range check
    // and estimate refresh are skipped. Otherwise any out-of-range reading stops the send before
    // data polling is stopped.
    const bool fromSheet = w.FlagSendAllSettings == 1;
    radio::RadioSettings s;
    if (fromSheet) {
        s = sheetSettings();
    } else {
        if (const QStringList outside = valuesOutsideBoxes(w.logEnglish()); !outside.isEmpty()) {
            // Sent as the boxes hold it, the value would be cut to their range.
            const QString english = valuesOutsideBoxes(true).join(QStringLiteral("; "));
            const QString russian = valuesOutsideBoxes(false).join(QStringLiteral("; "));
            w.ProgramLog(LogColour::Red,
                         QStringLiteral("Radio settings not sent: %1. Change it first.").arg(english),
                         QStringLiteral("Настройки радиомодуля не отправлены: %1. Сначала измените значение.")
                             .arg(russian));
            w.context().prompts->message(outside.join(QLatin1Char('\n')), QString(), Prompts::Icon::Error);
            return;
        }
        // Estimates are refreshed before converting. Both updateLife and pageSettings may throw,
        // in which case no request is sent.
        for (int ch = 0; ch < kChannels; ++ch)
            updateLife(ch);
        updateAverage();
        s = pageSettings();
    }
    // Polling is stopped before the request goes out; FlagSendGet is 1 for every send on this page
    // and 0 for every read.
    w.StopGetData();
    w.FlagSendGet = 1;
    w.ProgramLog(LogColour::Black, QStringLiteral("Set radio.."), QStringLiteral("Отправка настроек радиомодуля.."));
    w.sendRequest(kSendLora, radio::encodeSettings(s));
}

void RadioPage::CR95HF_GetLora()
{
    w.StopGetData();
    w.FlagSendGet = 0;
    // The read is also started without the page showing, for example by its builder; the log line
    // is written only while the page is visible.
    if (w.pageVisible(TMDIChild::PageRadio))
        w.ProgramLog(LogColour::Black, QStringLiteral("Get radio.."),
                     QStringLiteral("Получение настроек радиомодуля.."));
    w.sendRequest(kGetLora);
}

void RadioPage::putKeys()
{
    // The raw, untrimmed lengths are compared; with maxLength set on both edits, only a shorter
    // text fails here.
    if (nwkSKeyEdit->text().size() != radio::kKeyTextLength || appSKeyEdit->text().size() != radio::kKeyTextLength) {
        w.context().prompts->message(w.logEnglish() ? QStringLiteral("Key lenght is wrong!!!")
                                                    : QStringLiteral("Неправильная длина ключей!!!"));
        return;
    }
    CR95HF_SendLoraKey();
}

void RadioPage::CR95HF_SendLoraKey()
{
    // Converted pair by pair: the first character that is not hexadecimal
    // stops the send, naming its pair only, never the whole key.
    auto keyOf = [](const QLineEdit* edit) {
        const QString text = edit->text().trimmed();
        if (const auto key = radio::keyFromText(text))
            return *key;
        for (int i = 0; i < radio::kKeyTextLength; i += 2) {
            const QString pair = text.mid(i, 2);
            const bool hex = pair.size() == 2 && std::all_of(pair.begin(), pair.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
            });
            if (!hex)
                throw ConversionError(ConversionError::Kind::Integer, QStringLiteral("$") + pair);
        }
        throw ConversionError(ConversionError::Kind::Integer, QStringLiteral("$"));
    };
    radio::SessionKeys keys;
    // The network key is converted first, so its error is the one reported; if either conversion
    // throws, nothing is sent.
    keys.nwkSKey = keyOf(nwkSKeyEdit);
    keys.appSKey = keyOf(appSKeyEdit);
    w.StopGetData();
    w.FlagSendGet = 1;
    w.ProgramLog(LogColour::Black, QStringLiteral("Send Lora Keys..."),
                 QStringLiteral("Отправка ключей для радиомодуля.."));
    w.sendRequest(kSendLoraKey, radio::encodeKeys(keys));
}

void RadioPage::CR95HF_GetLoraKey()
{
    w.StopGetData();
    w.FlagSendGet = 0;
    w.ProgramLog(LogColour::Black, QStringLiteral("Get Lora Keys.."), QStringLiteral("Получение ключей радиомодуля.."));
    w.sendRequest(kGetLoraKey);
}

// --- Decoders ---------------------------------------------------------------

void RadioPage::AnswerGetLora()
{
    const auto answer = radio::decodeSettings(w.exchange().answerPayload());
    // An answer that does not decode is ignored without changing any control.
    if (!answer)
        return;
    const radio::RadioSettings& s = *answer;

    // While the production sheet is reading values, the answer fills only the sheet. Firmware with
    // sw_min at least kSensStatusMinSwMin chains to the sensor-status read, and older firmware
    // ends the read by clearing FlagCurrentValue.
    if (w.FlagCurrentValue == 1) {
        // The production sheet reads every setting of this detector.
        fillSheet(s);
        if (w.GetInfDeviceS.sw_min >= commands::kSensStatusMinSwMin)
            w.sendByBuilder(kGetSensStatus);
        else
            w.FlagCurrentValue = 0;
        return;
    }

    const std::array<std::uint32_t, kChannels> freq{s.freq1, s.freq2, s.freq3};
    const std::array<std::uint8_t, kChannels> sf{s.sf1, s.sf2, s.sf3};
    const std::array<std::uint8_t, kChannels> power{s.power1, s.power2, s.power3};
    {
        // The answer's values are no change of the user's: the estimates
        // follow below, once every control holds what the detector said.
        std::vector<std::unique_ptr<QSignalBlocker>> blocks;
        for (int ch = 0; ch < kChannels; ++ch) {
            blocks.push_back(std::make_unique<QSignalBlocker>(powerBoxes[std::size_t(ch)]));
            blocks.push_back(std::make_unique<QSignalBlocker>(sfBoxes[std::size_t(ch)]));
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            const auto i = std::size_t(ch);
            // An out-of-range frequency stays visible in red instead of being clamped without
            // notice.
            frequencyBoxes[i]->setReadValue(freq[i]);
            if (freq[i] == 0) {
                // Never checked by an answer: only the user turns a channel on.
                channelBoxes[i]->setChecked(false);
                setChannelControlsEnabled(ch, false);
            }
            powerBoxes[i]->setReadValue(power[i]);
            // The factor boxes are editable, so a factor the list does not hold still shows as
            // text.
            sfBoxes[i]->setCurrentText(QString::number(sf[i]));
        }
        // An unknown byte selects index −1, leaving the box empty so pageSettings refuses to send
        // it unchanged.
        bandwidthBox->setCurrentIndex(s.bandwidth < kBandwidths.size() ? s.bandwidth : -1);
        codingRateBox->setCurrentIndex(s.codingRate >= 1 && s.codingRate <= kCodingRates.size() ? s.codingRate - 1
                                                                                                 : -1);
        // Shown as eight upper-case hex digits, zero-padded: address 0x1A2B becomes "00001A2B",
        // which hexFieldValue reads back.
        addressEdit->setText(QStringLiteral("%1").arg(s.address, 8, 16, QLatin1Char('0')).toUpper());
        periodEdit->setText(QString::number(s.period));
    }

    // Outside manufacturing, and only while another page is active, the Radio page is hidden when
    // the period reads "0" and shown otherwise.
    if (!w.manufacturing() && w.activePage() != TMDIChild::PageRadio)
        w.setPageVisible(TMDIChild::PageRadio, periodEdit->text() != QStringLiteral("0"));

    for (int ch = 0; ch < kChannels; ++ch)
        updateLife(ch);
    updateAverage();

    // From here on, the user's power and factor changes re-estimate the life.
    FlagGetLora = 1;
    if (FlagShowLora == 1) {
        // The keys are fetched only for the first settings answer after the page is shown, and
        // only on firmware with sw_min at least 20.
        if (w.GetInfDeviceS.sw_min >= kKeysMinSwMin)
            CR95HF_GetLoraKey();
        FlagShowLora = 0;
    }
}

void RadioPage::AnswerGetLoraKey()
{
    const auto keys = radio::decodeKeys(w.exchange().answerPayload());
    // An answer that does not decode leaves both key edits unchanged.
    if (!keys)
        return;
    nwkSKeyEdit->setText(radio::keyText(keys->nwkSKey));
    appSKeyEdit->setText(radio::keyText(keys->appSKey));
}

} // namespace zt
