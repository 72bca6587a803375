#pragma once

#include "protocol/Radio.h"

#include <QSpinBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zt {

class ProductionSheetLink;
class TMDIChild;

// A spin box that can show a value read from the detector beyond its range,
// as read and marked, until the user sets one of its own.
class ReadingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    ReadingSpinBox(int min, int max, int step);
    // Sets the value; one outside the range is shown as it is and kept.
    void setReadValue(qint64 value);
    // The value shown that lies outside the range, if any.
    [[nodiscard]] std::optional<qint64> outsideValue() const { return m_outside; }

protected:
    [[nodiscard]] QString textFromValue(int value) const override;
    void stepBy(int steps) override;

private:
    void clearOutside();
    std::optional<qint64> m_outside;
};

// The "Radio" page: the detector's LoRa channels, bandwidth, coding rate,
// address and send period (read with 52, written with 45), its two LoRaWAN
// session keys (72 / 71), and a battery-life estimate for the settings
// shown. The read also runs in the user mode, where the send period decides
// whether the page is offered at all, and for the production sheet.
class RadioPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChannels = 3;
    // The send-all reads and writes these rows of the sheet's "Radio" grid.
    enum SheetRow { RowFreq, RowPower, RowBandwidth, RowSF, RowCR, RowAddr, RowPeriod, SheetRowCount };

    explicit RadioPage(TMDIChild& window, QWidget* parent = nullptr);

    // Request builders. CR95HF_SendLora and CR95HF_SendLoraKey throw
    // ConversionError for a text that is not a number (or a key character
    // that is not hexadecimal), before anything is sent.
    void CR95HF_SendLora();
    void CR95HF_GetLora();
    void CR95HF_SendLoraKey();
    void CR95HF_GetLoraKey();

    void AnswerGetLora();
    void AnswerGetLoraKey();

    // Page show.
    void TabSheet8Show();
    // "Default": the factory channels; nothing is sent.
    void setDefaults();
    // "Put To Device" of the keys: the length check, then the write.
    void putKeys();

    // The settings the page's controls give (throws ConversionError).
    [[nodiscard]] radio::RadioSettings pageSettings() const;
    // The settings the production sheet's "Radio" rows give (throws
    // ConversionError); channels 2 and 3 off.
    [[nodiscard]] radio::RadioSettings sheetSettings() const;
    // One "Radio" row of the sheet as the write sends it: numbers in
    // decimal, the bandwidth and coding rate as list texts. Throws
    // ConversionError.
    [[nodiscard]] static std::uint32_t sheetRowValue(int row, const QString& text);
    // What a "Radio" row may hold, as sheetRowValue() takes it: the page's
    // own box ranges ("Freq: a whole number from 0 to 927500000").
    [[nodiscard]] static QString sheetRowRule(int row, bool english);
    // The values read from the detector that the page's boxes cannot hold:
    // each shown as read and marked; "Put To Device" refuses while any is
    // left unchanged. Empty when there is none.
    [[nodiscard]] QStringList valuesOutsideBoxes(bool english) const;
    // The key the settings file names for both key edits: "[Radio]
    // DefaultKey", 32 hexadecimal characters; empty when absent or malformed.
    [[nodiscard]] QString defaultKey() const;

    void setSheetLink(ProductionSheetLink* sheet) { m_sheet = sheet; }

    // 1 once radio settings were read in this window.
    std::uint8_t FlagGetLora = 0;
    // 1 from a page show to the next settings answer: the keys are read then.
    std::uint8_t FlagShowLora = 0;

    std::array<QCheckBox*, kChannels> channelBoxes{};
    std::array<ReadingSpinBox*, kChannels> frequencyBoxes{};
    std::array<QComboBox*, kChannels> sfBoxes{};
    std::array<ReadingSpinBox*, kChannels> powerBoxes{};
    std::array<QLabel*, kChannels> lifeLabels{}; // not shown
    QComboBox* bandwidthBox = nullptr;
    QComboBox* codingRateBox = nullptr;
    QLineEdit* addressEdit = nullptr;
    QLineEdit* periodEdit = nullptr;
    QLabel* averageValue = nullptr;
    QPushButton* putButton = nullptr;
    QPushButton* getButton = nullptr;
    QPushButton* defaultButton = nullptr;
    QLineEdit* nwkSKeyEdit = nullptr;
    QLineEdit* appSKeyEdit = nullptr;
    QPushButton* putKeysButton = nullptr;
    QPushButton* getKeysButton = nullptr;

private:
    void build();
    void connectActions();
    void applyCaptions(bool english);
    void onChannelClicked(int channel);
    void onPowerOrSFChanged(int channel);
    void onBandwidthChosen();
    void setChannelControlsEnabled(int channel, bool enabled);
    // The channel's life text from its controls: the estimate, or the reset
    // text while its frequency is "0" or its spreading factor empty.
    void updateLife(int channel);
    void updateAverage();
    void fillSheet(const radio::RadioSettings& s);
    [[nodiscard]] QString sheetValue(int row) const;

    TMDIChild& w;
    ProductionSheetLink* m_sheet = nullptr;
    QGroupBox* m_rfGroup = nullptr;
    QGroupBox* m_keysGroup = nullptr;
    std::array<QLabel*, 3> m_columnLabels{};
    QLabel* m_bandwidthLabel = nullptr;
    QLabel* m_codingRateLabel = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_periodLabel = nullptr;
    QLabel* m_averageLabel = nullptr;
    QLabel* m_nwkLabel = nullptr;
    QLabel* m_appLabel = nullptr;
};

} // namespace zt
