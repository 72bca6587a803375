#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace zt {

class BootloaderSwitch;
class FirmwareProgrammer;
class TMDIChild;

// The Firmware page: leaving the bootloader ("Run Firmware"). Firmware
// programming adds its controls to `controls()` and drives the bootloader
// through BootloaderSwitch::of(window).
class FirmwarePage : public QWidget {
    Q_OBJECT
public:
    explicit FirmwarePage(TMDIChild& window, QWidget* parent = nullptr);

    // "Run Firmware": the 5588 word through the field-on step, no log line
    // when it is taken; refused while another operation runs.
    void runFirmware();
    void applyCaptions(bool english);

    [[nodiscard]] QVBoxLayout* controls() const { return m_controls; }

    QPushButton* runFirmwareButton = nullptr;

private:
    TMDIChild& w;
    BootloaderSwitch& m_boot;
    QVBoxLayout* m_controls = nullptr;
    FirmwareProgrammer* m_programmer = nullptr;
};

} // namespace zt
