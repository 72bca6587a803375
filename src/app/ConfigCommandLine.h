#pragma once

#include "platform/Prompts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zt {

struct AppContext;
class TMainForm;
class TMDIChild;
class Timer;

// The configuration commands of the production line: the production sheet
// of a device window that is never shown does the work, so what they read
// and write is exactly what the page reads and writes.
struct ConfigCommand {
    enum class Action { None, Export, Import, Compare };
    Action action = Action::None;
    QString file;
    bool verify = false; // --import-config: read back and compare
    // --import-config: write the sensor coefficients of a file saved from
    // another detector too.
    bool includeCoefficients = false;
    int reader = 0;      // 1-based row of the device list; 0: the first detector found
    // Set when the arguments ask for a command but do not make one.
    QString errorEnglish;
    QString errorRussian;
    // The error is a mistyped option: the usage text follows it.
    bool showUsage = false;

    [[nodiscard]] bool wanted() const { return action != Action::None || !errorEnglish.isEmpty(); }
};

// `arguments` starts with the program name. Options are exact and
// case-sensitive; a FILE or N follows its option as the next argument. An
// argument starting with "--" that is no option of the program is an error
// (the single-dash options of Qt and the "/" switches are not ours to judge).
[[nodiscard]] ConfigCommand parseConfigCommand(const QStringList& arguments);

// Exit codes of the commands.
enum ConfigExit : int {
    kConfigExitOk = 0,
    kConfigExitDifferences = 1, // the detector differs from the file (or from what was written)
    kConfigExitRefused = 2,     // bad arguments, or a file that cannot be read, written or used
    kConfigExitNoDetector = 3,  // no detector on the reader(s)
    kConfigExitFailed = 4,      // the detector stopped answering; the work did not end
};

// Dialogs as text: messages go to `print`, questions are answered No and
// file dialogs cancelled.
class ConsolePrompts final : public Prompts {
public:
    explicit ConsolePrompts(std::function<void(const QString&)> print) : m_print(std::move(print)) {}
    void message(const QString& text, const QString& caption, Icon icon) override;
    bool question(const QString& text, const QString& caption) override;
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }

private:
    std::function<void(const QString&)> m_print;
};

// Runs one command: finds the detector (the main window's discovery and
// tag polling, window hidden), opens its device window unseen, and drives
// its production sheet. Progress is the window's operation log, line by
// line.
class ConfigCommandRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;
    static constexpr int kFindDetectorMs = 10000;
    static constexpr int kOpenWindowMs = 30000;
    // The window's first reads are over once it has been idle this long.
    static constexpr int kSettledMs = 300;
    static constexpr int kWorkLimitMs = 600000;

    // `ctx.manufacturing` is set: the sheet exists in manufacturing mode.
    ConfigCommandRunner(AppContext& ctx, ConfigCommand command, std::function<void(const QString&)> out,
                        std::function<void(const QString&)> err);
    ~ConfigCommandRunner() override;

    // Checks what needs no detector (the file to import or compare, the
    // folder an export goes to) and, when it passes, builds the hidden main
    // window; discovery begins when the HID layer announces its devices.
    // A refusal finishes at once: nothing is opened.
    void start();
    // What stands against the command before any reader is opened: its file
    // cannot be read, is no configuration, or holds values the pages refuse;
    // the export's file cannot be written. Empty when nothing does.
    [[nodiscard]] static QStringList refusalBeforeReader(const ConfigCommand& command);
    [[nodiscard]] bool finished() const { return m_exit >= 0; }
    [[nodiscard]] int exitCode() const { return m_exit; }
    // Called once, with the exit code.
    std::function<void(int)> onFinished;

private:
    enum class Phase { FindDetector, OpenWindow, Work };

    void tick();
    void tryOpenWindow();
    void startWork();
    void printNewLogLines();
    void finish(int code, const QString& english = {}, const QString& russian = {});
    [[nodiscard]] bool english() const;

    AppContext& m_ctx;
    ConfigCommand m_command;
    std::function<void(const QString&)> m_out;
    std::function<void(const QString&)> m_err;
    std::unique_ptr<TMainForm> m_form;
    QPointer<TMDIChild> m_window;
    std::unique_ptr<Timer> m_timer;
    Phase m_phase = Phase::FindDetector;
    int m_phaseMs = 0;
    int m_idleMs = 0;
    bool m_identified = false;
    int m_printed = 0;
    int m_exit = -1;
};

} // namespace zt
