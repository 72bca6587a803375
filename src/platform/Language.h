#pragma once

#include <QString>

namespace zt {

// The program-wide language setting of "ZandrelTool.ini".
enum class LanguageSetting : int { Auto = 0, English = 1, Russian = 2 };

// Reads [Language] Val; 0 (Auto) when the file or key is missing or the
// value is out of range, so a first start follows the user's locale.
[[nodiscard]] LanguageSetting readLanguageSetting(const QString& settingsPath);
// Writes [Language] Val, creating the file or section when needed.
void writeLanguageSetting(const QString& settingsPath, LanguageSetting value);

// Which language a text takes, by place. Every place follows one rule:
// manufacturing mode and "English" are English, "Russian" is Russian, and
// "Auto" is Russian for a Russian locale and English for any other, so a
// user never meets a window of one language with a log of the other.
struct LanguageRules {
    LanguageSetting setting = LanguageSetting::Auto;
    bool manufacturing = false;
    int systemLanguagePosition = -1;

    // Main window texts (device list, menus, messages of the main window).
    [[nodiscard]] bool mainWindowEnglish() const;
    // Captions of the device window.
    [[nodiscard]] bool deviceCaptionsEnglish() const;
    // Operation log lines and most messages.
    [[nodiscard]] bool logEnglish() const;

    [[nodiscard]] bool english() const;

    [[nodiscard]] QString mainText(const QString& en, const QString& ru) const { return mainWindowEnglish() ? en : ru; }
    [[nodiscard]] QString logText(const QString& en, const QString& ru) const { return logEnglish() ? en : ru; }
};

} // namespace zt
