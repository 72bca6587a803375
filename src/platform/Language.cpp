#include "platform/Language.h"

#include "platform/LocaleInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace zt {
namespace {
const QString kKey = QStringLiteral("Language/Val");
}

LanguageSetting readLanguageSetting(const QString& settingsPath)
{
    QSettings s(settingsPath, QSettings::IniFormat);
    bool ok = false;
    const int v = s.value(kKey, 0).toInt(&ok);
    if (!ok || v < 0 || v > 2)
        return LanguageSetting::Auto;
    return static_cast<LanguageSetting>(v);
}

void writeLanguageSetting(const QString& settingsPath, LanguageSetting value)
{
    // The user's configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(kKey, static_cast<int>(value));
    s.sync();
}

bool LanguageRules::english() const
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

bool LanguageRules::mainWindowEnglish() const { return english(); }

bool LanguageRules::deviceCaptionsEnglish() const { return english(); }

bool LanguageRules::logEnglish() const { return english(); }

} // namespace zt
