/*
 * Parses the production-line configuration options and runs one export, import or compare against
 * a detector, through a hidden main window and device window. parseConfigCommand checks the
 * combination of arguments. ConfigCommandRunner::start checks the file or target folder before
 * anything else, then builds the form and a timer. Each tick moves through three phases: find a
 * detector row and open its window; wait until the window has identified the device and stayed
 * idle for kSettledMs; then start the work on the production page and wait for its finished signal
 * or the work limit. The window's log lines are echoed to out as they fill, and finish sets the
 * exit code once.
 */
#include "app/ConfigCommandLine.h"

#include "app/TMainForm.h"
#include "assembly/DeviceWindowAssembly.h"
#include "device/OperationLog.h"
#include "device/TMDIChild.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "production/ConfigFile.h"
#include "production/ConfigFileActions.h"
#include "production/ProductionPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zt {
namespace {

const QString kExport = QStringLiteral("--export-config");
const QString kImport = QStringLiteral("--import-config");
const QString kCompare = QStringLiteral("--compare-config");
const QString kVerify = QStringLiteral("--verify");
const QString kReader = QStringLiteral("--reader");
const QString kIncludeCoefficients = QStringLiteral("--include-coefficients");
// Options that main() answers before anything else.
const QStringList kInfoOptions{QStringLiteral("--help"), QStringLiteral("--version")};

// Takes the command by value and returns it with the errors set. Fields parsed so far stay as they
// were.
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
    // The program name is dropped so only real arguments are scanned.
    const QStringList args = arguments.mid(1);
    bool readerGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool action = a == kExport || a == kImport || a == kCompare;
        if (!action && a != kReader && a != kVerify && a != kIncludeCoefficients) {
            // Unknown "--" options are errors. --help and --version are let through because main
            // answers them itself.
            if (a.startsWith(QLatin1String("--")) && !kInfoOptions.contains(a)) {
                c = usageError(c, QStringLiteral("Unknown option %1.").arg(a),
                               QStringLiteral("Неизвестный параметр %1.").arg(a));
                c.showUsage = true;
                return c;
            }
            // Plain words and single-dash or "/" arguments are skipped.
            continue;
        }
        if (a == kVerify) {
            c.verify = true;
            continue;
        }
        if (a == kIncludeCoefficients) {
            c.includeCoefficients = true;
            continue;
        }
        // The three actions and --reader all take a value, so one of them as the last argument is
        // an error.
        if (i + 1 >= args.size())
            return usageError(c, QStringLiteral("%1 needs a value after it.").arg(a),
                              QStringLiteral("После %1 нужно значение.").arg(a));
        // The next argument is taken as the value whatever it looks like. In "--import-config
        // --verify", the file is "--verify".
        const QString value = args[++i];
        if (a == kReader) {
            bool ok = false;
            c.reader = value.toInt(&ok);
            // Text that is not a number fails toInt; "0" and "-1" fail the lower bound.
            if (!ok || c.reader < 1)
                return usageError(c, QStringLiteral("--reader takes a reader number from 1, not \"%1\".").arg(value),
                                  QStringLiteral("--reader требует номер считывателя от 1, а не \"%1\".").arg(value));
            readerGiven = true;
            continue;
        }
        // A second action is an error even when it repeats the first.
        if (c.action != ConfigCommand::Action::None)
            return usageError(c, QStringLiteral("Give one of --export-config, --import-config, --compare-config."),
                              QStringLiteral("Укажите только одно из --export-config, --import-config, "
                                             "--compare-config."));
        c.action = a == kExport   ? ConfigCommand::Action::Export
                   : a == kImport ? ConfigCommand::Action::Import
                                  : ConfigCommand::Action::Compare;
        c.file = value;
    }
    // These checks run after the loop, so the order of the options does not matter.
    if (c.action == ConfigCommand::Action::None && (c.verify || readerGiven))
        return usageError(c, QStringLiteral("--verify and --reader go with a configuration command."),
                          QStringLiteral("--verify и --reader указываются вместе с командой конфигурации."));
    if (c.verify && c.action != ConfigCommand::Action::Import)
        return usageError(c, QStringLiteral("--verify goes with --import-config."),
                          QStringLiteral("--verify указывается вместе с --import-config."));
    if (c.includeCoefficients && c.action != ConfigCommand::Action::Import)
        return usageError(c, QStringLiteral("--include-coefficients goes with --import-config."),
                          QStringLiteral("--include-coefficients указывается вместе с --import-config."));
    return c;
}

// The caption and icon have no place in console output.
void ConsolePrompts::message(const QString& text, const QString&, Icon) { m_print(text); }

bool ConsolePrompts::question(const QString& text, const QString&)
{
    m_print(text);
    // Every question is answered No, so no step that asks can go ahead unattended.
    return false;
}

ConfigCommandRunner::ConfigCommandRunner(AppContext& ctx, ConfigCommand command,
                                         std::function<void(const QString&)> out,
                                         std::function<void(const QString&)> err)
    : m_ctx(ctx), m_command(std::move(command)), m_out(std::move(out)), m_err(std::move(err))
{
    // Set before start builds the form, so the production sheet is created in manufacturing mode.
    m_ctx.manufacturing = true;
}

ConfigCommandRunner::~ConfigCommandRunner()
{
    // The window is deleted before the form that opened it. Through QPointer, a window already
    // destroyed reads as null, and deleting null does nothing.
    delete m_window.data();
    m_form.reset();
}

// Until the form exists, for example for a refusal in start, messages are English.
bool ConfigCommandRunner::english() const { return !m_form || m_form->languageRules().mainWindowEnglish(); }

QStringList ConfigCommandRunner::refusalBeforeReader(const ConfigCommand& command)
{
    // The path with forward slashes is used for file access; the native form is only shown in
    // messages.
    const QString path = QDir::fromNativeSeparators(command.file);
    const QString shown = QDir::toNativeSeparators(command.file);
    if (command.action == ConfigCommand::Action::Export) {
        // Written only once the detector is read: whether it can be is
        // known now.
        const QFileInfo file(path);
        const QFileInfo folder(file.absolutePath());
        // An existing target must be a writable regular file; a new one needs a writable folder.
        // Exporting into a folder that does not exist reports "there is no such folder".
        const bool writable = file.exists() ? file.isFile() && file.isWritable() : folder.isDir() && folder.isWritable();
        if (writable)
            return {};
        return {QStringLiteral("The configuration cannot be saved to %1: %2.")
                    .arg(shown, file.exists() || folder.isDir() ? QStringLiteral("it is not writable")
                                                                 : QStringLiteral("there is no such folder")),
                QStringLiteral("Конфигурацию нельзя сохранить в %1: %2.")
                    .arg(shown, file.exists() || folder.isDir() ? QStringLiteral("запись запрещена")
                                                                 : QStringLiteral("такой папки нет"))};
    }
    // An action of None has no file to check.
    if (command.action != ConfigCommand::Action::Import && command.action != ConfigCommand::Action::Compare)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("The file %1 was not loaded: %2.").arg(shown, file.errorString()),
                QStringLiteral("Файл %1 не загружен: %2.").arg(shown, file.errorString())};
    // Not even read when it is larger than any configuration could be.
    if (file.size() > configfile::kMaxFileBytes)
        return {QStringLiteral("The file %1 was not loaded: it is larger than any configuration (%2 bytes; at most "
                               "%3).")
                    .arg(shown)
                    .arg(file.size())
                    .arg(configfile::kMaxFileBytes),
                QStringLiteral("Файл %1 не загружен: он больше любой конфигурации (%2 байт; допустимо до %3).")
                    .arg(shown)
                    .arg(file.size())
                    .arg(configfile::kMaxFileBytes)};
    // Reads at most one byte past the limit, so the read stays bounded even if the file grew after
    // the size check.
    const configfile::ReadResult result = configfile::read(file.read(configfile::kMaxFileBytes + 1));
    if (!result.config)
        return {QStringLiteral("The file %1 was not loaded: %2.").arg(shown, result.errorEnglish),
                QStringLiteral("Файл %1 не загружен: %2.").arg(shown, result.errorRussian)};
    // A file that parses can still hold values the pages refuse. Every result is returned as
    // {English, Russian}.
    if (const configfile::Refusal r = configfile::valueRefusal(*result.config); !r.isEmpty())
        return {QStringLiteral("The file %1 was not loaded. ").arg(shown) + r.english,
                QStringLiteral("Файл %1 не загружен. ").arg(shown) + r.russian};
    return {};
}

void ConfigCommandRunner::start()
{
    // Index 0 is the English text, index 1 the Russian.
    if (const QStringList refusal = refusalBeforeReader(m_command); !refusal.isEmpty()) {
        finish(kConfigExitRefused, refusal[0], refusal[1]);
        return;
    }
    // Never shown: its discovery and tag polling find the detector.
    m_form = std::make_unique<TMainForm>(m_ctx);
    // The timer comes from the context's clock, so time advances only through ticks of kTickMs.
    m_timer = m_ctx.clock->createTimer();
    m_timer->setInterval(kTickMs);
    m_timer->onTimeout = [this] { tick(); };
    m_timer->start();
}

void ConfigCommandRunner::tick()
{
    // Once an exit code is set, ticks do nothing.
    if (finished())
        return;
    // Phase time counts ticks, so kFindDetectorMs of 10000 is 200 ticks of 50 ms.
    m_phaseMs += kTickMs;
    switch (m_phase) {
    case Phase::FindDetector:
        tryOpenWindow();
        if (m_window) {
            m_phase = Phase::OpenWindow;
            m_phaseMs = 0;
        } else if (m_phaseMs >= kFindDetectorMs) {
            int readers = 0;
            for (int row = 1; row < TMainForm::kGridRows; ++row)
                readers += m_form->rowReader(row) != 0 ? 1 : 0;
            const int n = m_command.reader;
            if (readers == 0)
                finish(kConfigExitNoDetector, QStringLiteral("No reader found."), QStringLiteral("Считыватель не найден."));
            else if (n > 0 && (n >= TMainForm::kGridRows || m_form->rowReader(n) == 0))
                finish(kConfigExitNoDetector,
                       QStringLiteral("There is no reader %1: readers found: %2.").arg(n).arg(readers),
                       QStringLiteral("Считывателя %1 нет: найдено считывателей: %2.").arg(n).arg(readers));
            else if (n > 0)
                finish(kConfigExitNoDetector, QStringLiteral("No detector on reader %1.").arg(n),
                       QStringLiteral("На считывателе %1 нет прибора.").arg(n));
            else
                finish(kConfigExitNoDetector, QStringLiteral("No detector found on any reader."),
                       QStringLiteral("Прибор не найден ни на одном считывателе."));
        }
        return;
    case Phase::OpenWindow:
        printNewLogLines();
        // A window that was destroyed, or gave its reader back, ends with exit 4.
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
        // Any busy tick resets the idle time. Six quiet ticks in a row reach kSettledMs (300 ms).
        m_idleMs = m_window->busy() ? 0 : m_idleMs + kTickMs;
        // The work starts only after both identification and settling; otherwise the limit is
        // kOpenWindowMs.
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
        // Losing the window during the work gives the generic failure text from finish. Normal
        // ends come from the signals connected in startWork.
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
        // A reader of 0 lets any row match; a given reader limits the search to that row.
        if (m_command.reader > 0 && row != m_command.reader)
            continue;
        if (m_form->rowReader(row) == 0)
            continue;
        // Opens a window only where the row shows a detector.
        m_form->StringGrid1SelectCell(1, row);
        const QList<TMDIChild*> windows = m_form->deviceWindows();
        // Selecting the row opened no window, so the next row is tried.
        if (windows.isEmpty())
            continue;
        m_window = windows.first();
        // Both connections are bound to this runner, so they end with it. The log is echoed as
        // soon as it changes, not only on ticks.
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
    // m_printed is the index of the next line not yet printed. With five lines, the last one
    // empty, and three printed, only index 3 is printed now.
    for (int i = m_printed; i < end; ++i)
        m_out(lines[i]);
    // If the log got shorter, end is below m_printed and the max keeps already printed lines from
    // being repeated.
    m_printed = std::max(m_printed, end);
}

void ConfigCommandRunner::startWork()
{
    TMDIChild& w = *m_window;
    // The production page is made active before its sheet and file actions are used.
    w.setActivePage(TMDIChild::PageProduction);
    ProductionPage& page = productionPageOf(w);
    ConfigFileActions& files = configFileActionsOf(w);
    const QString path = QDir::fromNativeSeparators(m_command.file);
    switch (m_command.action) {
    case ConfigCommand::Action::Export:
        // The read reports its result through readFinished. If the read completes but the file
        // cannot be saved, the exit is a refusal (2).
        connect(&files, &ConfigFileActions::readFinished, this, [this, &files, path](bool complete) {
            if (!complete)
                finish(kConfigExitFailed, QStringLiteral("The detector was not read to the end."),
                       QStringLiteral("Прибор прочитан не до конца."));
            else
                finish(files.saveTo(path) ? kConfigExitOk : kConfigExitRefused);
        });
        // The whole configuration, the settings table too.
        page.includeSettings(true);
        // Only starts the read; the result arrives through the signal connected above.
        files.getAll();
        return;
    case ConfigCommand::Action::Import:
        // A file the sheet will not load is a refusal, and nothing is sent.
        if (!files.loadFrom(path)) {
            finish(kConfigExitRefused);
            return;
        }
        files.setVerifyAfterSend(m_command.verify);
        files.setWriteSource(ConfigWriteOutcome::Source::CommandLine);
        // Nobody to ask: the option decides.
        files.setCoefficientsFromOtherDetector(m_command.includeCoefficients);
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
        connect(&files, &ConfigFileActions::writeRefused, this, [this] { finish(kConfigExitRefused); });
        // If a signal has already finished the runner while sendAll ran, the check below keeps
        // that exit code.
        files.sendAll();
        // A file the detector cannot take stops it before anything goes out.
        if (!finished() && !w.operationRunning())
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
        // None has no work to do and ends as a refusal.
        finish(kConfigExitRefused);
        return;
    }
}

void ConfigCommandRunner::finish(int code, const QString& english, const QString& russian)
{
    // Only the first call counts, so onFinished runs once and the first exit code stands.
    if (finished())
        return;
    // Pending log lines are printed first, so an error comes after the progress that led to it.
    printNewLogLines();
    // An explicit text wins. A failure without one gets a generic line. Other codes without text
    // print nothing to err.
    if (!english.isEmpty())
        m_err(this->english() ? english : russian);
    else if (code == kConfigExitFailed)
        m_err(this->english() ? QStringLiteral("The detector did not complete the work.")
                              : QStringLiteral("Прибор не завершил работу."));
    // Any non-negative m_exit marks the runner finished.
    m_exit = code;
    if (m_timer)
        m_timer->stop();
    if (onFinished)
        onFinished(code);
}

} // namespace zt
