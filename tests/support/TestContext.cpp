#include "support/TestContext.h"

#include <QSettings>

namespace zt::test {

TestContext::TestContext()
{
    // Tests check the frames each reader was sent.
    hid.recordReceived(true);
    ctx.clock = &clock;
    ctx.hid = &hid;
    ctx.prompts = &prompts;
    ctx.locale = &locale;
    ctx.appDir = dir.path();
    ctx.userDocumentsDir = dir.path() + QStringLiteral("/documents");
    ctx.settingsPath = dir.path() + QStringLiteral("/ZandrelTool.ini");
    ctx.startNewInstanceDelayed = [this](const QStringList& args) { restarts.append(args); };
    ctx.quit = [this] { ++quits; };
}

void TestContext::writeLanguage(int value)
{
    QSettings s(ctx.settingsPath, QSettings::IniFormat);
    s.setValue(QStringLiteral("Language/Val"), value);
    s.sync();
}

} // namespace zt::test
