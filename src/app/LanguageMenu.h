#pragma once

#include "platform/Language.h"

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace zt {

struct AppContext;

// The "Language" menu: radio items Russian / English / Auto. A confirmed
// choice is written to the settings file and the program restarts in it.
class LanguageMenu : public QObject {
    Q_OBJECT
public:
    LanguageMenu(AppContext& ctx, LanguageSetting setting, QWidget* parent);

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] QAction* russianItem() const { return m_russian; }
    [[nodiscard]] QAction* englishItem() const { return m_english; }
    [[nodiscard]] QAction* autoItem() const { return m_auto; }
    [[nodiscard]] LanguageSetting setting() const { return m_setting; }

    void Russian1Click();
    void English1Click();
    void Auto1Click();
    // Writes [Language] Val.
    void CheckLang(LanguageSetting value);
    // Starts a new instance about two seconds from now and ends this one.
    void RestartZandrel();

    // Checks "English" or "Russian" by the main window's language and
    // unchecks "Auto" (done whenever a device is found or a row is chosen).
    void checkByMainWindowLanguage(bool english);
    void setTexts(bool english);

private:
    // Asks; on Yes writes the setting, moves the check and restarts.
    void choose(LanguageSetting value, const QString& question, const QString& caption);
    void check(QAction* item);
    void restoreCheck();

    AppContext& m_ctx;
    LanguageSetting m_setting;
    QMenu* m_menu;
    QActionGroup* m_group;
    QAction* m_russian;
    QAction* m_english;
    QAction* m_auto;
    QAction* m_checked = nullptr;
};

} // namespace zt
