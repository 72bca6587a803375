#pragma once

#include "protocol/Defines.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace zt {

class TMDIChild;

// The "Main" page: who the detector is, its clock, serial number, log
// interval, device mode, NFC power saving and the simple actions.
class MainPage : public QWidget {
    Q_OBJECT
public:
    explicit MainPage(TMDIChild& window, QWidget* parent = nullptr);

    // Request builders.
    void CR95HF_GetInfDevice();
    void CR95HF_SetTime(std::uint32_t t);
    void CR95HF_SetSerialNumber(std::uint32_t sn);
    void CR95HF_RebootDev();
    void CR95HF_OneBeep();
    void CR95HF_Blink();
    void CR95HF_ModeDev(const QString& text);
    void CR95HF_ReplButt();
    void CR95HF_NFCPowerDown(std::uint8_t b);
    void CR95HF_SetLogTimeOut();
    // Signalling switches: lock 0 enables, 1 disables.
    void CR95HF_SwitchBeep(std::uint8_t lock);
    void CR95HF_SwitchVibr(std::uint8_t lock);
    void CR95HF_UnlockSignalling(std::uint8_t lock);

    // Decoders.
    void AnswerGetInfDevice();
    void AnswerSetLogTimeOut();

    // Page show handler.
    void onShow();
    // Design state the window sets in FormCreate / FormShow.
    void prepareOnCreate();
    void prepareUserMode();
    void applyCaptions(bool english);
    void setDateTimeBoxes(const QDateTime& t);
    void setSensorBoardId(const QString& text);
    void setSwitchPanelEnabled(bool enabled);
    void setSwitchesEnabled(bool enabled);

    // Where a device-information answer read for the production sheet goes:
    // the sheet's current-values column, rows 0 … 8 (see currentValueTexts).
    void setCurrentValuesSink(std::function<void(const QStringList&)> sink) { m_currentValuesSink = std::move(sink); }
    // Beep, Vibro and Alarm ("On"/"Off" by their marks), the version text,
    // the sensor board and CPU IDs, the date and time boxes (system short
    // date, a blank, the time) and the two sensor serial numbers.
    [[nodiscard]] QStringList currentValueTexts() const;

    // Auto refresh ("Auto Refresh Off", manufacturing mode): tag 1 = on.
    [[nodiscard]] int autoRefreshTag() const { return m_autoRefreshTag; }
    // A data-log read keeps page refresh off while it runs (caption unchanged).
    void setAutoRefreshTag(int tag) { m_autoRefreshTag = tag; }
    // The "Refresh Device Information" button's tag.
    int refreshButtonTag = 0;

    // Widgets a user and a test act on.
    QLabel* versionValue = nullptr;
    QLabel* sensorBoardValue = nullptr;
    QLabel* cpuIdValue = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* blinkButton = nullptr;
    QPushButton* beepButton = nullptr;
    QPushButton* rebootButton = nullptr;
    QPushButton* batteryReplacedButton = nullptr;
    QTimeEdit* timeBox = nullptr;
    QDateEdit* dateBox = nullptr;
    QCheckBox* daylightSavingBox = nullptr;
    QPushButton* setTimeButton = nullptr;
    QPushButton* setComputerTimeButton = nullptr;
    QLineEdit* serialBox = nullptr;
    QPushButton* setSerialButton = nullptr;
    QSpinBox* logTimeoutBox = nullptr;
    QPushButton* setLogTimeoutButton = nullptr;
    QGroupBox* switchPanel = nullptr;
    QCheckBox* beepSwitch = nullptr;
    QCheckBox* vibroSwitch = nullptr;
    QCheckBox* alarmSwitch = nullptr;
    QPushButton* autoRefreshButton = nullptr;
    QGroupBox* sensorSerialsGroup = nullptr;
    QLineEdit* sensorSerial1Box = nullptr;
    QLineEdit* sensorSerial2Box = nullptr;
    QPushButton* nfcPowerSaveOffButton = nullptr;
    QPushButton* nfcPowerSaveOnButton = nullptr;
    QComboBox* deviceModeBox = nullptr;
    QLabel* deviceModeLabel = nullptr;
    QPushButton* setDeviceModeButton = nullptr;
    QGroupBox* nfcPowerDownGroup = nullptr;
    QPushButton* nfcPowerDownEnable = nullptr;
    QPushButton* nfcPowerDownDisable = nullptr;
    QCheckBox* nfcKeepAliveBox = nullptr;

private:
    void build();
    void connectActions();
    void onSwitchToggled(QCheckBox* box);
    void setSwitchMark(QCheckBox* box, bool checked);
    void refuseClockValue();

    TMDIChild& w;
    int m_autoRefreshTag = 1;
    std::function<void(const QStringList&)> m_currentValuesSink;
    // Labels whose text changes with the language.
    QGroupBox* m_deviceInfoGroup = nullptr;
    QGroupBox* m_dateTimeGroup = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_sensorBoardLabel = nullptr;
    QLabel* m_cpuIdLabel = nullptr;
    QLabel* m_dateTimeOfLabel = nullptr;
    QLabel* m_deviceLabel = nullptr;
    QLabel* m_serialLabel = nullptr;
    QLabel* m_logTimeoutLabel = nullptr;
};

} // namespace zt
