#include "app/LanguageMenu.h"

#include "platform/AppContext.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace zt {

LanguageMenu::LanguageMenu(AppContext& ctx, LanguageSetting setting, QWidget* parent)
    : QObject(parent), m_ctx(ctx), m_setting(setting), m_menu(new QMenu(QStringLiteral("Language"), parent)),
      m_group(new QActionGroup(this))
{
    m_menu->setObjectName(QStringLiteral("Language1"));
    m_russian = m_menu->addAction(QStringLiteral("Russian"));
    m_english = m_menu->addAction(QStringLiteral("English"));
    m_auto = m_menu->addAction(QStringLiteral("Auto"));
    m_russian->setObjectName(QStringLiteral("Russian1"));
    m_english->setObjectName(QStringLiteral("English1"));
    m_auto->setObjectName(QStringLiteral("Auto1"));
    for (QAction* a : {m_russian, m_english, m_auto}) {
        a->setCheckable(true);
        m_group->addAction(a);
    }
    m_group->setExclusive(true);

    switch (setting) {
    case LanguageSetting::Russian: check(m_russian); break;
    case LanguageSetting::English: check(m_english); break;
    case LanguageSetting::Auto: check(m_auto); break;
    }

    // Qt moves the check before `triggered`; the check only moves on Yes.
    connect(m_russian, &QAction::triggered, this, [this] {
        restoreCheck();
        Russian1Click();
    });
    connect(m_english, &QAction::triggered, this, [this] {
        restoreCheck();
        English1Click();
    });
    connect(m_auto, &QAction::triggered, this, [this] {
        restoreCheck();
        Auto1Click();
    });

    if (m_ctx.manufacturing)
        m_menu->menuAction()->setEnabled(false);
}

void LanguageMenu::Russian1Click()
{
    choose(LanguageSetting::Russian,
           QStringLiteral("After saving the changes, the program will be restarted and translated into Russian. "
                          "Save changes?"),
           QStringLiteral("Switch language"));
}

void LanguageMenu::English1Click()
{
    choose(LanguageSetting::English,
           QStringLiteral("После сохранения изменений программа будет перезапущена и переведена на английский. "
                          "Сохранить изменения?"),
           QStringLiteral("Переключение языка программы"));
}

void LanguageMenu::Auto1Click()
{
    switch (m_setting) {
    case LanguageSetting::Auto:
        return; // already automatic: nothing to confirm
    case LanguageSetting::English:
        choose(LanguageSetting::Auto,
               QStringLiteral("After saving the changes, will be selected automatically. Save changes?"),
               QStringLiteral("Switch language"));
        return;
    case LanguageSetting::Russian:
        choose(LanguageSetting::Auto,
               QStringLiteral("После сохранения изменений, язык программы будет переключаться автоматически. "
                              "Сохранить изменения?"),
               QStringLiteral("Переключение языка"));
        return;
    }
}

void LanguageMenu::choose(LanguageSetting value, const QString& question, const QString& caption)
{
    // The menu is disabled in manufacturing mode; a stray call changes nothing either.
    if (m_ctx.manufacturing || !m_ctx.prompts)
        return;
    if (!m_ctx.prompts->question(question, caption))
        return;
    CheckLang(value);
    switch (value) {
    case LanguageSetting::Russian: check(m_russian); break;
    case LanguageSetting::English: check(m_english); break;
    case LanguageSetting::Auto: check(m_auto); break;
    }
    RestartZandrel();
}

void LanguageMenu::CheckLang(LanguageSetting value)
{
    writeLanguageSetting(m_ctx.settingsPath, value);
    m_setting = value;
}

void LanguageMenu::RestartZandrel()
{
    if (m_ctx.startNewInstanceDelayed)
        m_ctx.startNewInstanceDelayed(m_ctx.arguments);
    if (m_ctx.quit)
        m_ctx.quit();
}

void LanguageMenu::checkByMainWindowLanguage(bool english) { check(english ? m_english : m_russian); }

void LanguageMenu::setTexts(bool english)
{
    m_menu->setTitle(english ? QStringLiteral("Language") : QStringLiteral("Язык"));
    m_russian->setText(english ? QStringLiteral("Russian") : QStringLiteral("Русский"));
    m_english->setText(english ? QStringLiteral("English") : QStringLiteral("Английский"));
    m_auto->setText(english ? QStringLiteral("Auto") : QStringLiteral("Авто"));
}

void LanguageMenu::check(QAction* item)
{
    m_checked = item;
    item->setChecked(true);
}

void LanguageMenu::restoreCheck()
{
    if (m_checked)
        m_checked->setChecked(true);
}

} // namespace zt
