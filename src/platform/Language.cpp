#include "platform/Language.h"

#include "platform/LocaleInfo.h"

#include <QSettings>

namespace zt {
namespace {
const QString kKey = QStringLiteral("Language/Val");
}

LanguageSetting readLanguageSetting(const QString& settingsPath)
{
    QSettings s(settingsPath, QSettings::IniFormat);
    bool ok = false;
    const int v = s.value(kKey, 2).toInt(&ok);
    if (!ok || v < 0 || v > 2)
        return LanguageSetting::Russian;
    return static_cast<LanguageSetting>(v);
}

void writeLanguageSetting(const QString& settingsPath, LanguageSetting value)
{
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(kKey, static_cast<int>(value));
    s.sync();
}

bool LanguageRules::mainWindowEnglish() const { return manufacturing || setting != LanguageSetting::Russian; }

bool LanguageRules::deviceCaptionsEnglish() const
{
    if (manufacturing)
        return true;
    switch (setting) {
    case LanguageSetting::English: return true;
    case LanguageSetting::Russian: return false;
    case LanguageSetting::Auto: return systemLanguagePosition != LocaleInfo::kRussianPosition;
    }
    return true;
}

bool LanguageRules::logEnglish() const { return manufacturing || setting == LanguageSetting::English; }

} // namespace zt
