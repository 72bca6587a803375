#include "nfc/HidController.h"

#include "nfc/FrameTrace.h"

namespace zt {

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

void HidController::deliverInput(HidHandle device, const QByteArray& data)
{
    if (m_trace)
        m_trace->record(device, FrameTrace::Direction::In, data);
    // Hold a reference: the handler may replace itself while it runs.
    const auto handler = m_handlers.value(device);
    if (handler && *handler)
        (*handler)(data);
}

} // namespace zt
