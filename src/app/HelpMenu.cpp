#include "app/HelpMenu.h"

#include "app/Opts.h"
#include "platform/AppContext.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>
#include <QWidget>

#include <hidapi/hidapi.h>

#ifndef ZANDREL_SOURCE_URL
#define ZANDREL_SOURCE_URL ""
#endif

namespace zt {

QString aboutText(const AboutFacts& facts, bool english)
{
    const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString licence = esc(licenceText(english));
    licence.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QString source;
    if (!facts.sourceUrl.isEmpty()) {
        source = (english ? QStringLiteral("Source code: %1") : QStringLiteral("Исходный код: %1"))
                     .arg(QStringLiteral("<a href=\"%1\">%1</a>").arg(esc(facts.sourceUrl)));
    } else {
        // The licence still entitles every user to the source.
        source = english ? QStringLiteral("Source code: ask the supplier of this copy for the complete "
                                          "corresponding source (GPL section 6).")
                         : QStringLiteral("Исходный код: полный соответствующий исходный код можно получить "
                                          "у поставщика этой копии (раздел 6 GPL).");
    }
    QString readme;
    if (!facts.readmePath.isEmpty()) {
        readme = (english ? QStringLiteral("Manual and troubleshooting: %1")
                          : QStringLiteral("Руководство и устранение неполадок: %1"))
                     .arg(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(esc(QUrl::fromLocalFile(facts.readmePath).toString()), esc(facts.readmePath)));
    } else {
        readme = english ? QStringLiteral("Manual and troubleshooting: README.md of the source tree.")
                         : QStringLiteral("Руководство и устранение неполадок: README.md в исходных текстах.");
    }
    const QString libraries = QStringLiteral("Qt %1, hidapi %2").arg(esc(facts.qtVersion), esc(facts.hidapiVersion));
    const QString what = english ? QStringLiteral("Service and production tool for the Zandrel gas detector.")
                                 : QStringLiteral("Сервисная и производственная программа для газоанализатора Zandrel.");
    return QStringLiteral("<p><b>Zandrel Tool %1</b></p><p>%2</p><p>%3</p><p>%4</p><p>%5</p><p>%6</p>")
        .arg(esc(facts.version), what, licence, source, libraries, readme);
}

QString installedReadme(const QString& appDir)
{
    if (appDir.isEmpty())
        return {};
    const QString path =
        QDir::cleanPath(QDir(appDir).filePath(QStringLiteral("../share/doc/zandrel-tool/README.md")));
    return QFileInfo(path).isFile() ? path : QString();
}

AboutFacts programFacts(const QString& appDir)
{
    AboutFacts f;
    f.version = programVersion();
    f.qtVersion = QString::fromLatin1(qVersion());
    f.hidapiVersion = QString::fromLatin1(hid_version_str());
    f.sourceUrl = QStringLiteral(ZANDREL_SOURCE_URL);
    f.readmePath = installedReadme(appDir);
    return f;
}

HelpMenu::HelpMenu(AppContext& ctx, QWidget* parent) : QObject(parent), m_ctx(ctx)
{
    m_menu = new QMenu(parent);
    m_menu->setObjectName(QStringLiteral("HelpMenu"));
    m_about = m_menu->addAction(QString());
    m_about->setObjectName(QStringLiteral("About"));
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, &HelpMenu::about);
    setTexts(true);
}

void HelpMenu::setTexts(bool english)
{
    m_english = english;
    m_menu->setTitle(english ? QStringLiteral("Help") : QStringLiteral("Справка"));
    m_about->setText(english ? QStringLiteral("About Zandrel Tool") : QStringLiteral("О программе Zandrel Tool"));
}

void HelpMenu::about()
{
    if (!m_ctx.prompts)
        return;
    m_ctx.prompts->message(aboutText(programFacts(m_ctx.appDir), m_english),
                           m_english ? QStringLiteral("About Zandrel Tool") : QStringLiteral("О программе Zandrel Tool"),
                           Prompts::Icon::Information);
}

} // namespace zt
