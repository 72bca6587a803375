#include "platform/LocaleInfo.h"

#include <QLocale>

namespace zt {

QChar SystemLocaleInfo::decimalSeparator() const
{
    const QString s = QLocale::system().decimalPoint();
    return s.isEmpty() ? QChar('.') : s.front();
}

QString SystemLocaleInfo::shortDateFormat() const { return QLocale::system().dateFormat(QLocale::ShortFormat); }

int SystemLocaleInfo::systemLanguagePosition() const
{
    // Only the Russian position matters to the language rule; any other
    // language maps to the position of US English in the same list.
    constexpr int kEnglishPosition = 9;
    return QLocale::system().language() == QLocale::Russian ? kRussianPosition : kEnglishPosition;
}

} // namespace zt
