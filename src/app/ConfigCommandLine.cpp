#include "app/ConfigCommandLine.h"

#include "app/TMainForm.h"
#include "assembly/DeviceWindowAssembly.h"
#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "production/ConfigFileActions.h"
#include "production/ProductionPage.h"

#include <QDir>

#include <algorithm>

namespace zt {
namespace {

const QString kExport = QStringLiteral("--export-config");
const QString kImport = QStringLiteral("--import-config");
const QString kCompare = QStringLiteral("--compare-config");
const QString kVerify = QStringLiteral("--verify");
const QString kReader = QStringLiteral("--reader");

ConfigCommand usageError(ConfigCommand c, const QString& english, const QString& russian)
{
    c.errorEnglish = english;
    c.errorRussian = russian;
    return c;
}

} // namespace

ConfigCommand parseConfigCommand(const QStringList& arguments)
{
    ConfigCommand c;
    const QStringList args = arguments.mid(1);
    bool readerGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool action = a == kExport || a == kImport || a == kCompare;
        if (!action && a != kReader && a != kVerify)
            continue;
        if (a == kVerify) {
            c.verify = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(c, QStringLiteral("%1 needs a value after it.").arg(a),
                              QStringLiteral("После %1 нужно значение.").arg(a));
        const QString value = args[++i];
        if (a == kReader) {
            bool ok = false;
            c.reader = value.toInt(&ok);
            if (!ok || c.reader < 1)
                return usageError(c, QStringLiteral("--reader takes a reader number from 1, not \"%1\".").arg(value),
                                  QStringLiteral("--reader требует номер считывателя от 1, а не \"%1\".").arg(value));
            readerGiven = true;
            continue;
        }
        if (c.action != ConfigCommand::Action::None)
            return usageError(c, QStringLiteral("Give one of --export-config, --import-config, --compare-config."),
                              QStringLiteral("Укажите только одно из --export-config, --import-config, "
                                             "--compare-config."));
        c.action = a == kExport   ? ConfigCommand::Action::Export
                   : a == kImport ? ConfigCommand::Action::Import
                                  : ConfigCommand::Action::Compare;
        c.file = value;
    }
    if (c.action == ConfigCommand::Action::None && (c.verify || readerGiven))
        return usageError(c, QStringLiteral("--verify and --reader go with a configuration command."),
                          QStringLiteral("--verify и --reader указываются вместе с командой конфигурации."));
    if (c.verify && c.action != ConfigCommand::Action::Import)
        return usageError(c, QStringLiteral("--verify goes with --import-config."),
                          QStringLiteral("--verify указывается вместе с --import-config."));
    return c;
}

void ConsolePrompts::message(const QString& text, const QString&, Icon) { m_print(text); }

bool ConsolePrompts::question(const QString& text, const QString&)
{
    m_print(text);
    return false;
}

ConfigCommandRunner::ConfigCommandRunner(AppContext& ctx, ConfigCommand command,
                                         std::function<void(const QString&)> out,
                                         std::function<void(const QString&)> err)
    : m_ctx(ctx), m_command(std::move(command)), m_out(std::move(out)), m_err(std::move(err))
{
    m_ctx.manufacturing = true;
}

ConfigCommandRunner::~ConfigCommandRunner()
{
    delete m_window.data();
    m_form.reset();
}

bool ConfigCommandRunner::english() const { return !m_form || m_form->languageRules().mainWindowEnglish(); }

void ConfigCommandRunner::start()
{
    // Never shown: its discovery and tag polling find the detector.
    m_form = std::make_unique<TMainForm>(m_ctx);
    m_timer = m_ctx.clock->createTimer();
    m_timer->setInterval(kTickMs);
    m_timer->onTimeout = [this] { tick(); };
    m_timer->start();
}

void ConfigCommandRunner::tick()
{
    if (finished())
        return;
    m_phaseMs += kTickMs;
    switch (m_phase) {
    case Phase::FindDetector:
        tryOpenWindow();
        if (m_window) {
            m_phase = Phase::OpenWindow;
            m_phaseMs = 0;
        } else if (m_phaseMs >= kFindDetectorMs) {
            if (m_command.reader > 0)
                finish(kConfigExitNoDetector, QStringLiteral("No detector found on reader %1.").arg(m_command.reader),
                       QStringLiteral("На считывателе %1 прибор не найден.").arg(m_command.reader));
            else
                finish(kConfigExitNoDetector, QStringLiteral("No detector found."),
                       QStringLiteral("Прибор не найден."));
        }
        return;
    case Phase::OpenWindow:
        printNewLogLines();
        if (!m_window || m_window->readerGivenBack()) {
            finish(kConfigExitFailed, QStringLiteral("The detector does not answer."),
                   QStringLiteral("Прибор не отвечает."));
            return;
        }
        if (m_window->activePage() == TMDIChild::PageFirmware) {
            finish(kConfigExitFailed, QStringLiteral("The detector is in its bootloader."),
                   QStringLiteral("Прибор в режиме бутлоадера."));
            return;
        }
        m_idleMs = m_window->busy() ? 0 : m_idleMs + kTickMs;
        if (m_identified && m_idleMs >= kSettledMs) {
            m_phase = Phase::Work;
            m_phaseMs = 0;
            startWork();
        } else if (m_phaseMs >= kOpenWindowMs) {
            finish(kConfigExitFailed, QStringLiteral("The detector did not identify itself."),
                   QStringLiteral("Прибор не сообщил данные о себе."));
        }
        return;
    case Phase::Work:
        printNewLogLines();
        if (!m_window)
            finish(kConfigExitFailed);
        else if (m_phaseMs >= kWorkLimitMs)
            finish(kConfigExitFailed, QStringLiteral("The work did not end in time."),
                   QStringLiteral("Работа не завершилась вовремя."));
        return;
    }
}

void ConfigCommandRunner::tryOpenWindow()
{
    for (int row = 1; row < TMainForm::kGridRows; ++row) {
        if (m_command.reader > 0 && row != m_command.reader)
            continue;
        if (m_form->rowReader(row) == 0)
            continue;
        // Opens a window only where the row shows a detector.
        m_form->StringGrid1SelectCell(1, row);
        const QList<TMDIChild*> windows = m_form->deviceWindows();
        if (windows.isEmpty())
            continue;
        m_window = windows.first();
        connect(m_window, &TMDIChild::deviceInformationDecoded, this, [this] { m_identified = true; });
        connect(&m_window->operationLog(), &OperationLog::textChanged, this, [this] { printNewLogLines(); });
        m_out(english() ? QStringLiteral("Detector found on reader %1.").arg(row)
                        : QStringLiteral("Прибор найден на считывателе %1.").arg(row));
        return;
    }
}

void ConfigCommandRunner::printNewLogLines()
{
    if (!m_window)
        return;
    const QStringList lines = m_window->operationLog().lines();
    // A line is begun as an empty block, then filled.
    int end = int(lines.size());
    if (end > 0 && lines.last().isEmpty())
        --end;
    for (int i = m_printed; i < end; ++i)
        m_out(lines[i]);
    m_printed = std::max(m_printed, end);
}

void ConfigCommandRunner::startWork()
{
    TMDIChild& w = *m_window;
    w.setActivePage(TMDIChild::PageProduction);
    ProductionPage& page = productionPageOf(w);
    ConfigFileActions& files = configFileActionsOf(w);
    const QString path = QDir::fromNativeSeparators(m_command.file);
    switch (m_command.action) {
    case ConfigCommand::Action::Export:
        connect(&files, &ConfigFileActions::readFinished, this, [this, &files, path](bool complete) {
            if (!complete)
                finish(kConfigExitFailed, QStringLiteral("The detector was not read to the end."),
                       QStringLiteral("Прибор прочитан не до конца."));
            else
                finish(files.saveTo(path) ? kConfigExitOk : kConfigExitRefused);
        });
        // The whole configuration, the settings table too.
        page.includeSettings(true);
        page.getAllSettings();
        return;
    case ConfigCommand::Action::Import:
        if (!files.loadFrom(path)) {
            finish(kConfigExitRefused);
            return;
        }
        files.setVerifyAfterSend(m_command.verify);
        connect(&files, &ConfigFileActions::sendFinished, this, [this](bool written, int differences) {
            if (!written)
                finish(kConfigExitFailed);
            else if (!m_command.verify)
                finish(kConfigExitOk);
            else if (differences < 0)
                finish(kConfigExitFailed);
            else
                finish(differences == 0 ? kConfigExitOk : kConfigExitDifferences);
        });
        page.sendAllSettings();
        // A sheet value that cannot be sent stops it before anything goes out.
        if (!finished() && !w.busy())
            finish(kConfigExitRefused);
        return;
    case ConfigCommand::Action::Compare:
        if (!files.loadFrom(path)) {
            finish(kConfigExitRefused);
            return;
        }
        connect(&files, &ConfigFileActions::compareFinished, this, [this](int differences) {
            if (differences < 0)
                finish(kConfigExitFailed);
            else
                finish(differences == 0 ? kConfigExitOk : kConfigExitDifferences);
        });
        files.compareWithDevice();
        return;
    case ConfigCommand::Action::None:
        finish(kConfigExitRefused);
        return;
    }
}

void ConfigCommandRunner::finish(int code, const QString& english, const QString& russian)
{
    if (finished())
        return;
    printNewLogLines();
    if (!english.isEmpty())
        m_err(this->english() ? english : russian);
    else if (code == kConfigExitFailed)
        m_err(this->english() ? QStringLiteral("The detector did not complete the work.")
                              : QStringLiteral("Прибор не завершил работу."));
    m_exit = code;
    m_timer->stop();
    if (onFinished)
        onFinished(code);
}

} // namespace zt
