#include "nfc/HidController.h"

#include "nfc/FrameTrace.h"

namespace zt {

QString openErrorText(const HidOpenFailure& failure, bool english)
{
    switch (failure.error) {
    case HidOpenError::PermissionDenied:
        return english ? QStringLiteral("permission denied") : QStringLiteral("нет доступа");
    case HidOpenError::Busy:
        return english ? QStringLiteral("busy") : QStringLiteral("устройство занято");
    case HidOpenError::Gone:
        return english ? QStringLiteral("device gone") : QStringLiteral("устройство отключено");
    case HidOpenError::Other:
        break;
    }
    if (failure.systemError == 0)
        return english ? QStringLiteral("unknown error") : QStringLiteral("неизвестная ошибка");
    const QString system = platform::systemErrorText(failure.systemError);
    return (english ? QStringLiteral("error %1 (%2)") : QStringLiteral("ошибка %1 (%2)"))
        .arg(failure.systemError)
        .arg(system);
}

QString vendorProductText(const HidDeviceInfo& device)
{
    return QStringLiteral("%1:%2")
        .arg(QString::number(device.vendorId, 16).rightJustified(4, QLatin1Char('0')).toUpper(),
             QString::number(device.productId, 16).rightJustified(4, QLatin1Char('0')).toUpper());
}

HidController::HidController(QObject* parent) : QObject(parent) {}

HidController::~HidController() = default;

bool HidController::writeReport(HidHandle device, const QByteArray& report)
{
    if (m_trace)
        m_trace->record(device, FrameTrace::Direction::Out, report);
    return doWrite(device, report);
}

void HidController::setInputHandler(HidHandle device, InputReportHandler handler)
{
    m_handlers.insert(device, std::make_shared<InputReportHandler>(std::move(handler)));
}

void HidController::clearInputHandler(HidHandle device) { m_handlers.remove(device); }

bool HidController::hasInputHandler(HidHandle device) const { return m_handlers.contains(device); }

HidOpenFailure HidController::openFailure(HidHandle device) const { return m_openFailures.value(device); }

void HidController::deliverInput(HidHandle device, const QByteArray& data)
{
    if (m_trace)
        m_trace->record(device, FrameTrace::Direction::In, data);
    // Hold a reference: the handler may replace itself while it runs.
    const auto handler = m_handlers.value(device);
    if (handler && *handler)
        (*handler)(data);
}

void HidController::reportOpenFailure(HidHandle device, const HidOpenFailure& failure)
{
    m_openFailures.insert(device, failure);
    if (m_trace)
        m_trace->note(device, vendorProductText(failure.device) + QStringLiteral(" cannot be opened: ") +
                                  openErrorText(failure, true));
    emit deviceCreateError(device);
}

void HidController::reportReadError(HidHandle device)
{
    clearInputHandler(device);
    if (m_trace)
        m_trace->note(device, QStringLiteral("read error: closed, reported as removed"));
    emit deviceDataError(device);
    emit deviceRemoval(device);
    emit deviceChange();
}

} // namespace zt
