#include "app/ReaderOpenFailure.h"

#include "platform/DeviceAccess.h"

namespace zt {

QString readerOpenFailureText(const HidOpenFailure& failure, bool english, const QString& node)
{
    QString advice;
    switch (failure.error) {
    case HidOpenError::PermissionDenied:
        advice = platform::permissionAdvice(english);
        break;
    case HidOpenError::Busy:
        advice = english ? QStringLiteral("Close the other program that uses it; see the README.")
                         : QStringLiteral("Закройте другую программу, которая его использует; см. README.");
        break;
    case HidOpenError::Gone:
        advice = english ? QStringLiteral("Plug it in again; see the README.")
                         : QStringLiteral("Подключите его заново; см. README.");
        break;
    case HidOpenError::Other:
        advice = english ? QStringLiteral("See the README.") : QStringLiteral("См. README.");
        break;
    }
    QString device = vendorProductText(failure.device);
    if (!node.isEmpty())
        device += QStringLiteral(" (%1)").arg(node);
    const QString head = english ? QStringLiteral("%1 found but cannot be opened: %2. %3")
                                 : QStringLiteral("%1 найден, но не открывается: %2. %3");
    return head.arg(device, openErrorText(failure, english), advice);
}

QString readerOpenFailureRow(const HidOpenFailure& failure, bool english, const QString& node)
{
    const QString device = node.isEmpty() ? vendorProductText(failure.device) : node;
    return (english ? QStringLiteral("Cannot open %1: %2") : QStringLiteral("Не открывается %1: %2"))
        .arg(device, openErrorText(failure, english));
}

QString noReaderText(bool english)
{
    return english ? QStringLiteral("No reader found: plug in the reader (USB 0483:D0D0); see Troubleshooting in the README")
                   : QStringLiteral("Ридер не найден: подключите ридер (USB 0483:D0D0); см. раздел "
                                    "«Устранение неполадок» в README");
}

} // namespace zt
