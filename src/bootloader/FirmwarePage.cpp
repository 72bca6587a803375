#include "bootloader/FirmwarePage.h"

#include "bootloader/BootloaderSwitch.h"
#include "bootloader/FirmwareProgrammer.h"
#include "device/TMDIChild.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

FirmwarePage::FirmwarePage(TMDIChild& window, QWidget* parent)
    : QWidget(parent), w(window), m_boot(BootloaderSwitch::of(window))
{
    auto* layout = new QHBoxLayout(this);
    m_controls = new QVBoxLayout;
    runFirmwareButton = new QPushButton(QStringLiteral("Run Firmware"));
    runFirmwareButton->setObjectName(QStringLiteral("RunFirmware"));
    runFirmwareButton->setMinimumWidth(180);
    m_controls->addWidget(runFirmwareButton);
    m_controls->addStretch();
    m_programmer = new FirmwareProgrammer(w, *m_controls, this);
    layout->addLayout(m_controls);
    layout->addStretch();

    connect(runFirmwareButton, &QPushButton::clicked, this, [this] { runFirmware(); });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
}

void FirmwarePage::runFirmware()
{
    // A stopped log read holds the detector in its bootloader session: the
    // exit ends that session, so it runs inside it, not as one of its own.
    if (w.runningOperation() == OperationKind::BootloaderSession && !m_programmer->running()) {
        w.asOperation([this] { w.claimReader([this] { m_boot.exitBootloader(); }); });
        return;
    }
    w.guarded([this] { m_programmer->runFirmware(); });
}

void FirmwarePage::applyCaptions(bool english)
{
    runFirmwareButton->setText(english ? QStringLiteral("Run Firmware") : QStringLiteral("Запустить прошивку"));
}

} // namespace zt
