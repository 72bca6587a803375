#pragma once

#include <QObject>

#include <array>

class QAction;
class QDoubleSpinBox;
class QMainWindow;
class QMenu;

namespace zt {

class SimulatedBench;

// The "Simulator" menu of the main window under "/simulate": what gas the
// simulated detector is exposed to (clean air, zero gas, span gas of chosen
// concentrations) and the faults a trainer shows (tag lifted off, reader
// unplugged, detector silent, a write it drops).
class SimulatorMenu : public QObject {
    Q_OBJECT
public:
    SimulatorMenu(SimulatedBench& bench, QMainWindow& window, bool english);

    [[nodiscard]] QMenu* menu() const { return m_menu; }

    QAction* cleanAir = nullptr;
    QAction* zeroGas = nullptr;
    QAction* spanGas = nullptr;
    // Span gas concentrations: O2 vol%, CO ppm, H2S ppm, CH4 vol%.
    std::array<QDoubleSpinBox*, 4> spanValues{};
    QAction* tagLifted = nullptr;
    QAction* readerUnplugged = nullptr;
    QAction* detectorSilent = nullptr;
    QAction* dropAlarmsWrite = nullptr;

private:
    void applyExposure();
    void applySpanValues();

    SimulatedBench& m_bench;
    QMenu* m_menu = nullptr;
};

} // namespace zt
