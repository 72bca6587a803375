/*
 * Tests which language each text takes and how the setting is stored and changed. A table drives
 * LanguageRules through setting, manufacturing mode and locale position. Further tests check the
 * main window's first start, the start banner's width, and reading and writing the settings file.
 * The Language menu tests run a MainFormBench with scripted answers and a restart hook. After
 * triggering an item they inspect the recorded question, the file, restarts, quits and the check
 * mark.
 */
#include "MainFormBench.h"

#include "app/LanguageMenu.h"
#include "platform/Language.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// ---- which language a text takes -------------------------------------------------

TEST(LanguageRules, Table)
{
    // The three bools are the expected English-or-not answers for the main window, device captions
    // and log.
    struct Case {
        LanguageSetting setting;
        bool manufacturing;
        int position;
        bool mainEnglish;
        bool captionsEnglish;
        bool logEnglish;
    };
    using L = LanguageSetting;
    // With Auto, position 24 gives Russian everywhere while 9 and -1 give English; every
    // manufacturing row expects English, even when the setting is Russian.
    const Case cases[] = {
        {L::English, false, 9, true, true, true},
        {L::English, false, 24, true, true, true},
        {L::Russian, false, 9, false, false, false},
        {L::Russian, false, 24, false, false, false},
        // Auto follows the locale in every place: English unless it is Russian.
        {L::Auto, false, 9, true, true, true},
        {L::Auto, false, 24, false, false, false},
        {L::Auto, false, -1, true, true, true},
        {L::Russian, true, 24, true, true, true},
        {L::Auto, true, 24, true, true, true},
        {L::English, true, 9, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("setting %1, manufacturing %2, position %3")
                         .arg(int(c.setting))
                         .arg(c.manufacturing)
                         .arg(c.position)
                         .toStdString());
        // Aggregate order: setting, manufacturing flag, then the locale position.
        const LanguageRules r{c.setting, c.manufacturing, c.position};
        EXPECT_EQ(r.mainWindowEnglish(), c.mainEnglish);
        EXPECT_EQ(r.deviceCaptionsEnglish(), c.captionsEnglish);
        EXPECT_EQ(r.logEnglish(), c.logEnglish);
        // mainText and logText pick their first argument when the matching place is English and
        // the second otherwise; e.g. Russian without manufacturing gives "ru".
        EXPECT_EQ(r.mainText("en", "ru"), c.mainEnglish ? "en" : "ru");
        EXPECT_EQ(r.logText("en", "ru"), c.logEnglish ? "en" : "ru");
    }
}

TEST(LanguageRules, MainWindowTakesTheLocalePositionFromTheContext)
{
    // Setting 0 is Auto, so the rules can only come from the locale position, which must be set on
    // the context before create().
    MainFormBench b(0);
    b.t.locale.setSystemLanguagePosition(24);
    b.create();
    const LanguageRules r = b.form->languageRules();
    EXPECT_EQ(r.setting, LanguageSetting::Auto);
    EXPECT_EQ(r.systemLanguagePosition, 24);
    EXPECT_FALSE(r.mainWindowEnglish());
    EXPECT_FALSE(r.deviceCaptionsEnglish());
    EXPECT_FALSE(r.logEnglish());
}

TEST(LanguageRules, FirstStartFollowsTheLocale)
{
    struct Case {
        int position;
        QString header;
        QString hint;
    };
    const Case cases[] = {
        {9, QStringLiteral("Devices"), QStringLiteral("    Press button on device before start communication!")},
        {-1, QStringLiteral("Devices"), QStringLiteral("    Press button on device before start communication!")},
        {24, QStringLiteral("Приборы"),
         QStringLiteral("    Перед началом обмена данными с прибором, нажмите на нем кнопку!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        MainFormBench b;
        // The bench wrote a language file in its constructor; removing it makes this a first
        // start, and the remove must succeed or the written English would decide the result.
        ASSERT_TRUE(QFile::remove(b.t.ctx.settingsPath)); // a fresh home
        b.t.locale.setSystemLanguagePosition(c.position);
        b.start();
        EXPECT_EQ(b.form->languageRules().setting, LanguageSetting::Auto);
        // Cell (1, 0) holds the devices header, and the hint box holds the banner text, both
        // chosen from the locale alone.
        EXPECT_EQ(b.form->cellText(1, 0), c.header);
        EXPECT_EQ(b.form->hintBox()->text(), c.hint);
        // Following the locale is not a choice to save; the start must leave no settings file
        // behind.
        EXPECT_FALSE(QFile::exists(b.t.ctx.settingsPath)) << "a start writes no settings";
    }
}

// The start banner shows its whole text, in either language and in a wider
// font than the design's.
TEST(StartBanner, FitsItsText)
{
    for (int language : {1, 2}) {
        for (int points : {10, 14}) {
            SCOPED_TRACE(QStringLiteral("language %1, %2 pt").arg(language).arg(points).toStdString());
            MainFormBench b(language);
            b.create();
            QLineEdit* box = b.form->hintBox();
            QFont font = box->font();
            // The font changes before start() so the banner's text is set and sized with the
            // larger font.
            font.setPointSize(points);
            box->setFont(font);
            b.start();
            const QString text = box->text();
            ASSERT_FALSE(text.isEmpty());
            EXPECT_GE(box->width(), 457) << "never narrower than the design";
            // Where the text fits, the caret at its end sits one text width
            // from the caret at its start; a cut text scrolls and comes short.
            const auto caret = [box] { return box->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
            // Caret centres at position 0 and at the text's end; if the text were cut and
            // scrolled, their distance would fall short of the full text advance.
            box->setCursorPosition(0);
            const int start = caret().center().x();
            box->setCursorPosition(int(text.size()));
            const int end = caret().center().x();
            // The -1 allows for rounding of the caret centres.
            EXPECT_GE(end - start, box->fontMetrics().horizontalAdvance(text) - 1);
            // The end caret must also lie inside the box, not past its right edge.
            EXPECT_LE(caret().right(), box->rect().right());
        }
    }
}

// ---- the settings file -------------------------------------------------------------

TEST(LanguageSettingFile, MissingFileKeyOrValueMeansAuto)
{
    TestContext t;
    // A bare TestContext writes no settings file, so this checks the missing-file case.
    ASSERT_FALSE(QFile::exists(t.ctx.settingsPath));
    EXPECT_EQ(readLanguageSetting(t.ctx.settingsPath), LanguageSetting::Auto);
    {
        // Scoped so QSettings writes the file when it is destroyed, before the read below.
        QSettings s(t.ctx.settingsPath, QSettings::IniFormat);
        s.setValue(QStringLiteral("Other/Key"), 1);
    }
    // A file with other keys but no Language/Val still means Auto.
    EXPECT_EQ(readLanguageSetting(t.ctx.settingsPath), LanguageSetting::Auto);
    // A file that already holds a language keeps it.
    for (int v : {1, 2, 0}) {
        // Each stored value 1, 2 and 0 reads back as itself.
        t.writeLanguage(v);
        EXPECT_EQ(int(readLanguageSetting(t.ctx.settingsPath)), v);
    }
    // Out-of-range numbers and non-numeric text all fall back to Auto rather than being clamped or
    // parsed partly.
    for (const char* bad : {"3", "-1", "ru"}) {
        QSettings s(t.ctx.settingsPath, QSettings::IniFormat);
        s.setValue(QStringLiteral("Language/Val"), QString::fromLatin1(bad));
        // sync() writes now because s stays alive during the read.
        s.sync();
        EXPECT_EQ(readLanguageSetting(t.ctx.settingsPath), LanguageSetting::Auto) << bad;
    }
}

TEST(LanguageSettingFile, WritingCreatesTheConfigurationFolder)
{
    TestContext t;
    const QString path = t.dir.filePath(QStringLiteral("config/Zandrel/ZandrelTool.ini"));
    // The config/Zandrel folders do not exist yet; writing must create them.
    writeLanguageSetting(path, LanguageSetting::English);
    EXPECT_EQ(readLanguageSetting(path), LanguageSetting::English);
    EXPECT_TRUE(QFile::exists(path));
}

// ---- the Language menu -------------------------------------------------------------

enum class Item { Russian, English, Auto };

QAction* itemOf(LanguageMenu& m, Item i)
{
    // The switch covers every enumerator; the nullptr return is reached only for a value outside
    // them.
    switch (i) {
    case Item::Russian: return m.russianItem();
    case Item::English: return m.englishItem();
    case Item::Auto: return m.autoItem();
    }
    return nullptr;
}

Item checkedItem(LanguageMenu& m)
{
    // Russian is checked first, then English; when neither is checked the result is Auto without
    // looking at the Auto item.
    if (m.russianItem()->isChecked())
        return Item::Russian;
    if (m.englishItem()->isChecked())
        return Item::English;
    return Item::Auto;
}

// setting is the stored value before the click, item is what is clicked, question and caption are
// the expected prompt, and newSetting is the value stored after Yes.
struct MenuCase {
    const char* name;
    int setting;
    Item item;
    QString question;
    QString caption;
    int newSetting;
};

const QString kToRussian = QStringLiteral(
    "After saving the changes, the program will be restarted and translated into Russian. Save changes?");
const QString kToEnglish = QStringLiteral(
    "После сохранения изменений программа будет перезапущена и переведена на английский. Сохранить изменения?");
const QString kToAutoFromEnglish = QStringLiteral("After saving the changes, will be selected automatically. Save changes?");
const QString kToAutoFromRussian = QStringLiteral(
    "После сохранения изменений, язык программы будет переключаться автоматически. Сохранить изменения?");

// Switching to Russian or English asks in the opposite language whatever the current setting, Auto
// included; switching to Auto asks in the language being left, and from Russian its caption is the
// shorter form.
const MenuCase kMenuCases[] = {
    {"Russian from English", 1, Item::Russian, kToRussian, "Switch language", 2},
    {"Russian from Auto", 0, Item::Russian, kToRussian, "Switch language", 2},
    {"English from Russian", 2, Item::English, kToEnglish, "Переключение языка программы", 1},
    {"English from Auto", 0, Item::English, kToEnglish, "Переключение языка программы", 1},
    {"Auto from English", 1, Item::Auto, kToAutoFromEnglish, "Switch language", 0},
    {"Auto from Russian", 2, Item::Auto, kToAutoFromRussian, "Переключение языка", 0},
};

// Mirrors the stored values: 0 Auto, 1 English, anything else Russian.
Item itemForSetting(int s) { return s == 0 ? Item::Auto : s == 1 ? Item::English : Item::Russian; }

TEST(LanguageMenu, YesWritesTheSettingThenRestartsWithTheSameArguments)
{
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        MainFormBench b(c.setting);
        // An argument with a space checks that the restart passes the arguments through unsplit.
        b.t.ctx.arguments = {QStringLiteral("/simulate"), QStringLiteral("/trace=/tmp/a b.log")};
        int settingAtRestart = -1;
        // The hook reads the file at restart time, proving the setting is on disk before the new
        // instance starts.
        b.t.ctx.startNewInstanceDelayed = [&](const QStringList& args) {
            settingAtRestart = int(readLanguageSetting(b.t.ctx.settingsPath));
            b.t.restarts.append(args);
        };
        // One true answers the single question; a second prompt would find no scripted answer.
        b.t.prompts.answers = {true};
        b.create();
        LanguageMenu& m = *b.form->languageMenu();
        EXPECT_EQ(checkedItem(m), itemForSetting(c.setting));

        itemOf(m, c.item)->trigger();

        ASSERT_EQ(b.t.prompts.asked.size(), 1);
        EXPECT_EQ(b.t.prompts.asked[0].kind, ScriptedPrompts::Asked::Kind::Question);
        EXPECT_EQ(b.t.prompts.asked[0].text, c.question);
        EXPECT_EQ(b.t.prompts.asked[0].caption, c.caption);
        EXPECT_EQ(b.t.prompts.asked[0].icon, Prompts::Icon::Question);
        EXPECT_EQ(int(readLanguageSetting(b.t.ctx.settingsPath)), c.newSetting);
        EXPECT_EQ(settingAtRestart, c.newSetting) << "the setting is written before the restart";
        ASSERT_EQ(b.t.restarts.size(), 1);
        // The restart gets exactly the arguments the program started with.
        EXPECT_EQ(b.t.restarts[0], b.t.ctx.arguments);
        // After scheduling the restart the program quits once.
        EXPECT_EQ(b.t.quits, 1);
        EXPECT_EQ(checkedItem(m), c.item);
        EXPECT_EQ(int(m.setting()), c.newSetting);
    }
}

TEST(LanguageMenu, NoChangesNothing)
{
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        MainFormBench b(c.setting);
        // Answering No must leave the file, the process and the check mark as they were.
        b.t.prompts.answers = {false};
        b.create();
        LanguageMenu& m = *b.form->languageMenu();

        itemOf(m, c.item)->trigger();

        // Exactly one question is asked, the same one the Yes path asks.
        ASSERT_EQ(b.t.prompts.questions(), QStringList{c.question});
        EXPECT_EQ(int(readLanguageSetting(b.t.ctx.settingsPath)), c.setting);
        EXPECT_TRUE(b.t.restarts.isEmpty());
        EXPECT_EQ(b.t.quits, 0);
        EXPECT_EQ(checkedItem(m), itemForSetting(c.setting)) << "the check mark stays where it was";
    }
}

TEST(LanguageMenu, AutoWhileAlreadyAutoNeitherAsksNorRestarts)
{
    MainFormBench b(0);
    // With every question answered Yes, any prompt would lead to a write and restart, so silence
    // here proves the menu skipped the question.
    b.t.prompts.defaultAnswer = true;
    b.create();
    LanguageMenu& m = *b.form->languageMenu();
    // Both the action and the slot are exercised, since triggering a checked action may not reach
    // the slot.
    m.autoItem()->trigger();
    m.Auto1Click();
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    EXPECT_TRUE(b.t.restarts.isEmpty());
    EXPECT_EQ(b.t.quits, 0);
    EXPECT_EQ(int(readLanguageSetting(b.t.ctx.settingsPath)), 0);
    EXPECT_TRUE(m.autoItem()->isChecked());
}

TEST(LanguageMenu, DisabledAndInertInManufacturingMode)
{
    // Russian is stored but manufacturing mode is on.
    MainFormBench b(2, true);
    b.t.prompts.defaultAnswer = true;
    b.create();
    LanguageMenu& m = *b.form->languageMenu();
    EXPECT_FALSE(m.menu()->menuAction()->isEnabled());
    // The slots are called directly because a disabled menu cannot be clicked; they must still do
    // nothing when called.
    m.English1Click();
    m.Russian1Click();
    m.Auto1Click();
    EXPECT_TRUE(b.t.prompts.asked.isEmpty());
    EXPECT_TRUE(b.t.restarts.isEmpty());
    // The stored Russian setting is untouched.
    EXPECT_EQ(int(readLanguageSetting(b.t.ctx.settingsPath)), 2);
}

TEST(LanguageMenu, CheckLangCreatesTheFileAndKeepsOtherSections)
{
    // An unrelated section written first must survive the language write.
    TestContext t;
    {
        QSettings s(t.ctx.settingsPath, QSettings::IniFormat);
        s.setValue(QStringLiteral("Other/Key"), QStringLiteral("kept"));
    }
    QWidget parent;
    // The menu is built directly on a context, with a parent widget, without a main window.
    LanguageMenu m(t.ctx, LanguageSetting::Russian, &parent);
    // CheckLang stores Auto as 0 under Language/Val.
    m.CheckLang(LanguageSetting::Auto);
    QSettings s(t.ctx.settingsPath, QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("Language/Val")).toInt(), 0);
    EXPECT_EQ(s.value(QStringLiteral("Other/Key")).toString(), QStringLiteral("kept"));

    TestContext fresh;
    // The file may or may not exist; removing it gives CheckLang nothing to start from.
    QFile::remove(fresh.ctx.settingsPath);
    LanguageMenu m2(fresh.ctx, LanguageSetting::Russian, &parent);
    m2.CheckLang(LanguageSetting::English);
    EXPECT_TRUE(QFile::exists(fresh.ctx.settingsPath));
    // The new file holds the language just written.
    EXPECT_EQ(readLanguageSetting(fresh.ctx.settingsPath), LanguageSetting::English);
}

} // namespace
} // namespace zt::test
