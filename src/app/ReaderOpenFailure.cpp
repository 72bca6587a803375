#include "app/ReaderOpenFailure.h"

#include "platform/DeviceAccess.h"

namespace zt {

QString readerOpenFailureText(const HidOpenFailure& failure, bool english)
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
    const QString head = english ? QStringLiteral("%1 found but cannot be opened: %2. %3")
                                 : QStringLiteral("%1 найден, но не открывается: %2. %3");
    return head.arg(vendorProductText(failure.device), openErrorText(failure, english), advice);
}

} // namespace zt
