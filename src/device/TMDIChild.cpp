#include "device/TMDIChild.h"

#include "device/MainWindowLink.h"
#include "platform/AppContext.h"

#include <QCloseEvent>

namespace zt {

TMDIChild::TMDIChild(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_main(mainWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1391, 813);
}

TMDIChild::~TMDIChild()
{
    if (m_ctx.hid && HID != 0)
        m_ctx.hid->clearInputHandler(HID);
}

void TMDIChild::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    HID = m_main.selectedReader();
    m_main.deviceWindowShown();
}

void TMDIChild::closeEvent(QCloseEvent* event)
{
    // The closed window must not keep receiving the reader's reports.
    if (m_ctx.hid && HID != 0)
        m_ctx.hid->clearInputHandler(HID);
    m_main.deviceWindowClosed();
    event->accept();
}

} // namespace zt
