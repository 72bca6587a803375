#pragma once

#include "protocol/Alarms.h"
#include "protocol/Coefficients.h"
#include "protocol/Ranges.h"
#include "protocol/SensorUnits.h"
#include "protocol/SettingsTable.h"
#include "protocol/Bootloader.h"
#include "sim/SimBootloader.h"
#include "sim/SimDataLog.h"
#include "sim/SimDetector.h"
#include "sim/SimGasSensors.h"
#include "sim/SimLiveReadings.h"
#include "sim/SimRadio.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace zt {
class Clock;
} // namespace zt

namespace zt::sim {

// The coefficients a detector leaves the factory with.
[[nodiscard]] coef::CoefficientImage factoryCoefficients();
// The settings table a detector leaves the factory with (O2 sensor, all
// units ppm and vol%).
[[nodiscard]] settings::SettingsRecord factorySettings();

// A current detector's firmware: it keeps its own identity, clock and
// settings and answers the mailbox commands of the Main page, and it has a
// bootloader driven by block-0 words. Tests change `state` directly to model
// other detectors (legacy layout, old firmware, locked signalling).
class SimDetectorFirmware : public SimDetector {
public:
    struct State {
        std::array<std::uint8_t, 12> cpuId{0x35, 0x00, 0x2E, 0x00, 0x0C, 0x51, 0x34, 0x37, 0x33, 0x38, 0x39, 0x31};
        std::uint32_t serial = 1234;
        std::uint8_t sw_min = 85;
        std::uint8_t sw_maj = 1;
        std::uint8_t hw_min = 2;
        std::uint8_t hw_maj = 1;
        std::uint8_t InfBeep = 0;  // 1 = beep switched off
        std::uint8_t InfVibr = 0;  // 1 = vibration switched off
        std::uint8_t InfAlarm = 0; // 1 = alarm signalling switched off
        std::uint32_t LastSetTime = 0;
        std::uint8_t DSTFlag = 0;
        std::uint8_t LogTimeOut = 15;
        std::uint8_t deviceMode = 1;      // 1 stop mode, 2 transport mode
        std::uint8_t nfcPowerSaveOff = 0; // as last sent with 66
        // Sensor configuration: coefficients (5 reads, 6, 7, 8, 24, 54
        // write), thresholds (16 / 17) and vibration level (81 / 80).
        coef::CoefficientImage coefficients = factoryCoefficients();
        alarms::ThresholdTable thresholds{1000, 195, 200, 100, 2000, 235, 400, 200};
        std::uint8_t vibrationLevel = 1;
        // Gas ranges (44 reads, 43 writes) and sensor voltage ranges (50
        // reads, 49 writes).
        ranges::GasRangeTable gasRanges{205, 213, 20, 5000, 10, 2000, 5, 10000};
        ranges::VoltRangeTable voltRanges{120, 3900, 80, 3800, 60, 3700};
        // An older detector answers 46 without the layout marker and reports
        // its battery value in its place.
        bool legacyLayout = false;
        std::int32_t battery = 10;
        std::array<bool, 4> sensorsActive{true, true, true, true}; // O2/E-Chem, CO, H2S, CH4
        // Radio settings and keys (52 / 45, 72 / 71), work statistics
        // (55 reads, 56 zeroes).
        SimRadioState radio;
        SimWorkStatistics statistics;
        // Settings table (102 reads, 85 writes), the units byte inside it
        // (82 writes it alone). A detector up to firmware 1.26 answers and
        // takes the legacy layout, without units or E-Chem flag.
        settings::SettingsRecord settings = factorySettings();
        // Sensor status (69 reads, 68 writes): O2/E-Chem, CO (0 none,
        // 1 combined CO-H2S, 2 CO only), H2S, CH4.
        units::SensorStatus sensorStatus{1, 1, 1, 1};
        // What command 20 reports. While `liveMoves` is set the answer drifts
        // and jitters around these values over time and the gas readings
        // come from `gas`; cleared, the answer is exactly `live`.
        LiveReadings live;
        bool liveMoves = true;
    };

    // Actions that leave no state of their own.
    struct Counters {
        int beeps = 0;
        int blinks = 0;
        int reboots = 0;
        int rejectedReboots = 0; // 23 without the right guard
        int batteryReplacements = 0;
        int malformedRequests = 0; // a payload too short for its command
        int alarmTests1 = 0;
        int alarmTests2 = 0;
    };

    // Block-0 words and the bootloader's idle marker.
    static constexpr auto kEnterBootloaderWord = boot::kEnterBootloaderWord;
    static constexpr auto kLeaveBootloaderWord = boot::kLeaveBootloaderWord;
    static constexpr auto kBootloaderIdleMarker = boot::kBootloaderIdleMarker;

    explicit SimDetectorFirmware(Clock& clock);

    State state;
    // >= 0: the next request with this command number is answered as
    // usual but changes nothing (a write the detector acknowledges and
    // does not keep); then back to -1.
    int dropNextWriteOf = -1;
    // The gas sensors and the methane module (command 9), and the gas they
    // are exposed to.
    SimGasSensors gas;
    [[nodiscard]] const Counters& counters() const { return m_counters; }

    // The detector's clock runs with the computer's, `clockOffset` seconds
    // ahead of it (negative: behind).
    [[nodiscard]] std::uint32_t deviceTime() const;
    void setClockOffset(std::int64_t seconds) { m_clockOffset = seconds; }
    [[nodiscard]] std::int64_t clockOffset() const { return m_clockOffset; }

    // In bootloader mode the detector ignores the mailbox and shows the
    // idle marker in block 0 while its bootloader waits.
    [[nodiscard]] bool bootloaderMode() const { return m_bootloader.running(); }
    void setBootloaderMode(bool on) { m_bootloader.setRunning(on); }
    [[nodiscard]] SimBootloader& bootloader() { return m_bootloader; }

    // The flash with the data-log ring, filled on first use in the layout of
    // the firmware version (a full ring unless a test shaped its own).
    [[nodiscard]] SimDataLog& dataLog();
    // Erasing the data log (19) takes this long; the answer waits for it.
    static constexpr int kEraseMs = 30000;
    // Seconds between two data-log records.
    static constexpr int kLogIntervalSeconds = 60;

    void beforeRead(SimTag& tag, int firstBlock) override;
    void blockWritten(SimTag& tag, int block, const QByteArray& data) override;

    // Firmware 1.26 and older keeps the legacy settings layout.
    [[nodiscard]] bool legacySettings() const;

    // The answer payload to 46 as the detector builds it now.
    [[nodiscard]] QByteArray deviceInfoAnswer() const;
    // The answer payload to 20 for this instant; remembers what it reported.
    [[nodiscard]] QByteArray liveDataAnswer();
    [[nodiscard]] const LiveReadings& lastLiveAnswer() const { return m_lastLive; }

protected:
    [[nodiscard]] bool acceptsRequests() const override { return !m_bootloader.running(); }
    void execute(SimTag& tag, const Request& req) override;
    void fieldOff(SimTag& tag) override;

private:
    void installHandlers();
    void installConfigHandlers();
    void installSettingsHandlers();
    void installLogHandlers();
    // Empty answer; counts a payload shorter than `needed`.
    [[nodiscard]] bool payloadHas(const QByteArray& payload, int needed);

    Clock& m_clock;
    Counters m_counters;
    std::int64_t m_clockOffset = 0;
    SimDataLog m_dataLog;
    SimBootloader m_bootloader;
    double m_eraseDoneAtMs = 0;
    LiveReadings m_lastLive;
};

} // namespace zt::sim
