/*
 * Tests the Help menu's About box and the helpers that build it. The first test runs in each of
 * two languages. It starts the form on a temporary install prefix and triggers the About item. It
 * then checks the one box the scripted prompts recorded: its caption, its tag-free text (program
 * version, licence, source label, Qt and hidapi versions, manual label) and a file link to the
 * README. The second test calls installedReadme and aboutText directly. It shows that the README
 * is linked only when it sits under PREFIX/share/doc beside PREFIX/bin, and that a source URL is
 * shown as text and escaped inside its href.
 */
#include "MainFormBench.h"

#include "app/HelpMenu.h"
#include "app/Opts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QUrl>

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// The About box as a reader sees it: the rich text without its tags.
QString plain(const QString& html)
{
    QTextDocument d;
    // Parsing as HTML and reading back plain text turns entities such as &amp; back into
    // characters, so checks compare what a reader of the box would see.
    d.setHtml(html);
    return d.toPlainText();
}

// A prefix laid out as the package installs it: PREFIX/bin and the README
// in PREFIX/share/doc/zandrel-tool.
QString installedPrefix(const QTemporaryDir& dir)
{
    // The prefix lives inside the temporary directory, so each test gets its own tree and it goes
    // away with the directory.
    const QString prefix = dir.filePath(QStringLiteral("usr"));
    QDir().mkpath(prefix + QStringLiteral("/bin"));
    QDir().mkpath(prefix + QStringLiteral("/share/doc/zandrel-tool"));
    QFile readme(prefix + QStringLiteral("/share/doc/zandrel-tool/README.md"));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; a failed open still fails the test.
    EXPECT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("# Zandrel Tool\n");
    return prefix;
}

TEST(HelpMenu, AboutBoxNamesVersionLicenceSourceLibrariesAndTheInstalledReadme)
{
    // Language 1 is English and 2 is Russian, the same setting values the Language menu tests use;
    // each row lists the texts that language must show.
    const struct {
        int language;
        const char* menu;
        const char* item;
        const char* licence;
        const char* source;
        const char* manual;
    } cases[] = {
        {1, "Help", "About Zandrel Tool", "License GPL-3.0-or-later", "Source code:", "Manual and troubleshooting:"},
        {2, "Справка", "О программе Zandrel Tool", "Лицензия GPL-3.0-or-later", "Исходный код:",
         "Руководство и устранение неполадок:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        MainFormBench b(c.language);
        const QString prefix = installedPrefix(b.t.dir);
        // Set before start(), which creates the form, so the form sees the installed bin folder
        // with the README beside it under share/doc.
        b.t.ctx.appDir = prefix + QStringLiteral("/bin");
        b.start();

        HelpMenu* help = b.form->helpMenu();
        ASSERT_NE(help, nullptr);
        // The menu's action must sit on the form's menu bar itself, not merely exist.
        EXPECT_TRUE(b.form->menuBar()->actions().contains(help->menu()->menuAction()));
        EXPECT_EQ(help->menu()->title(), QString::fromUtf8(c.menu));
        EXPECT_EQ(help->aboutItem()->text(), QString::fromUtf8(c.item));

        help->aboutItem()->trigger();
        // Triggering the item records the box in the scripted prompts instead of showing a modal
        // dialog; exactly one record means one box.
        ASSERT_EQ(b.t.prompts.asked.size(), 1);
        const auto& box = b.t.prompts.asked.front();
        EXPECT_EQ(box.caption, QString::fromUtf8(c.item));
        const QString text = plain(box.text);
        for (const QString& part :
             {QStringLiteral("Zandrel Tool ") + programVersion(), QString::fromUtf8(c.licence),
              QString::fromUtf8(c.source), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
              QStringLiteral("hidapi ") + QString::fromLatin1(hid_version_str()), QString::fromUtf8(c.manual)})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " not in: " << text.toStdString();
        // The README is a link a click opens.
        const QString readme = prefix + QStringLiteral("/share/doc/zandrel-tool/README.md");
        // Checked in the raw HTML because plain() drops attributes; QUrl::fromLocalFile gives the
        // file URL form of the README path.
        EXPECT_TRUE(box.text.contains(QStringLiteral("href=\"") + QUrl::fromLocalFile(readme).toString()))
            << box.text.toStdString();
    }
}

TEST(HelpMenu, ReadmeIsLinkedOnlyWhereItIsInstalled)
{
    QTemporaryDir dir;
    const QString prefix = installedPrefix(dir);
    // The expected path goes through QDir::cleanPath, so it matches a cleaned result of walking
    // from bin to share/doc.
    EXPECT_EQ(installedReadme(prefix + QStringLiteral("/bin")),
              QDir::cleanPath(prefix + QStringLiteral("/share/doc/zandrel-tool/README.md")));
    // A build tree, or no folder at all: no link, the text says where the README is.
    EXPECT_TRUE(installedReadme(dir.filePath(QStringLiteral("build/src"))).isEmpty());
    // An empty application folder gives no README at all, rather than one looked up relative to
    // the current directory.
    EXPECT_TRUE(installedReadme(QString()).isEmpty());

    // Fixed version strings keep the HTML independent of the build; the trailing fields, sourceUrl
    // among them, stay empty, and true yields the English text the checks below expect.
    AboutFacts facts{QStringLiteral("9.9.9"), QStringLiteral("6.4.2"), QStringLiteral("0.13.1"), {}, {}};
    const QString html = aboutText(facts, true);
    // With neither a README nor a source URL there is nothing to link, so the HTML carries no href
    // at all.
    EXPECT_FALSE(html.contains(QStringLiteral("href=")));
    EXPECT_TRUE(plain(html).contains(QStringLiteral("README.md of the source tree")));
    EXPECT_TRUE(plain(html).contains(QStringLiteral("ask the supplier"))) << "without a source location the box says how to get it";

    // A distributor's source location is named and linked; markup in the facts stays text.
    facts.sourceUrl = QStringLiteral("https://example.org/src?a=1&b=<2>");
    const QString linked = aboutText(facts, true);
    EXPECT_TRUE(plain(linked).contains(QStringLiteral("Source code: https://example.org/src?a=1&b=<2>")));
    // In the HTML the URL's & and < > become &amp; &lt; &gt;, so characters in the facts cannot
    // open tags or entities, while the plain text above still reads literally.
    EXPECT_TRUE(linked.contains(QStringLiteral("href=\"https://example.org/src?a=1&amp;b=&lt;2&gt;\"")));
    EXPECT_FALSE(plain(linked).contains(QStringLiteral("ask the supplier")));
}

} // namespace
} // namespace zt::test
