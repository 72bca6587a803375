#pragma once

#include "monitor/LiveData.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zt {

class MonitoringChart;
class TMDIChild;
class Timer;

// The "Monitoring" page: polls the detector's live snapshot (command 20)
// while the user watches, plots it into the 18-series chart, shows moving
// averages of the electrochemical ADC codes, and writes the samples to a CSV
// file on demand and every autosave interval.
//
// The live-data record lives here, one per device window: a calibration in
// one window must never read the gas of another window's detector.
class MonitoringPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultAutosaveMs = 60000;
    static constexpr int kEmptyAutosaveMs = 10000;
    static constexpr int kMinPollFreq = 2;
    static constexpr int kDefaultAverageCount = 5;

    // The "Sensors Status" boxes, in page order.
    enum Gas { GasO2, GasCO, GasH2S, GasC3H8, GasCH4, GasCount };

    explicit MonitoringPage(TMDIChild& window, QWidget* parent = nullptr);
    ~MonitoringPage() override;

    // Request builder (also called by the gas calibration) and decoder.
    void CR95HF_GetDataSensors();
    void AnswerOnPollData();
    // The poll timer's tick.
    void TimerForGetDataSensorsTimer();
    // The export: autosave writes without asking, otherwise a save dialog.
    void SaveChartData();

    // Ticks the "Sensors Status" boxes from the sensor-status answer
    // (statuses of the O2/E-Chem, CO, H2S and methane channels).
    void setSensorsStatus(int o2, int co, int h2s, int ch4);

    [[nodiscard]] MonitoringChart& chart() const { return *m_chart; }
    [[nodiscard]] Timer& TimerForGetDataSensors() const { return *m_pollTimer; }
    [[nodiscard]] Timer& AutosaveMonitoring() const { return *m_autosaveTimer; }
    [[nodiscard]] const live::AveragingWindow& averaging() const { return m_averaging; }
    [[nodiscard]] const live::BatteryValues& battery() const { return m_battery; }
    [[nodiscard]] bool timeMode() const;

    // Live data of this window (names as the detector tool has always used).
    // The record and the O2 value live in the window: the calibration reads
    // them too.
    TGetDataSensorsS_struct& GetDataSensorsS;
    float& O2_Calc_InitAmp; // last O2 reading / 10
    QDateTime TimePollData;    // start of the seconds-after-start time base
    double timedouble = 0;     // X of the last sample, seconds after start
    int i_for_mon = 0;         // samples plotted since the last Clear
    int PollFreq = 5;          // seconds between polls
    std::uint16_t StopMon = 1; // 0 while "Poll Data" runs
    QString MonitoringAutoSaveFileName;

    // Widgets a user and a test act on.
    std::array<QCheckBox*, GasCount> sensorBoxes{};
    std::array<QLineEdit*, GasCount> concentrationEdits{};
    QPushButton* pollButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* Button48 = nullptr; // "Clear"
    QPushButton* Button46 = nullptr; // "Save (csv)"
    QLineEdit* autosaveEdit = nullptr;
    QRadioButton* RadioButton2 = nullptr; // "Time"
    QRadioButton* RadioButton1 = nullptr; // "Seconds After Start"
    QLineEdit* pollFrequencyEdit = nullptr;
    QLabel* averageLabel = nullptr;
    QLabel* sensorTempLabel = nullptr;
    QLabel* pressureLabel = nullptr;
    QLabel* ch4VolValue = nullptr;
    QLabel* voltBattValue = nullptr;
    QLineEdit* averagePointsEdit = nullptr;

private:
    void build();
    void connectActions();
    void hookIntoWindow();

    // Handlers.
    void onFormShow();
    void onPageShow();
    void onSensorsPageShown();
    void pollData();
    void stop();
    void clearChart();
    void saveCsv();
    void chooseSecondsAfterStart();
    void chooseTime();
    void startNewTimeBase();
    void pollFrequencyChanged();
    void autosaveChanged();
    void pollContinuation();
    void rearm();
    void pauseTimers();

    void startAutosave();
    void resetAverageLabels();
    [[nodiscard]] int averageCount();
    [[nodiscard]] QString newExportPath();
    // Writes the export to `path`; an autosave whose folder fails moves to the
    // per-user folder once. False (and reported) when nothing was written.
    bool writeExport(const QByteArray& lines, const QString& path, bool autosave);
    void logFolderFallback(const QString& folder);
    void reportWriteFailure(const QString& path, const QString& error, bool autosave);

    TMDIChild& w;
    MonitoringChart* m_chart = nullptr;
    std::unique_ptr<Timer> m_pollTimer;
    std::unique_ptr<Timer> m_autosaveTimer;
    int m_autosaveMs = kDefaultAutosaveMs;
    int m_averageCount = kDefaultAverageCount;
    live::AveragingWindow m_averaging;
    live::BatteryValues m_battery;
};

} // namespace zt
