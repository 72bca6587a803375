#pragma once

#include "device/LongOperation.h"
#include "device/OperationLog.h"
#include "nfc/CommandCatalogue.h"
#include "nfc/ExchangeHost.h"
#include "nfc/HidController.h"
#include "platform/Language.h"
#include "protocol/Defines.h"
#include "protocol/SensorUnits.h"
#include "protocol/SettingsTable.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QProgressBar;
class QScrollArea;
class QTabWidget;

namespace zt {

struct AppContext;
class MailboxExchange;
class MainPage;
class MainWindowLink;
class ReaderHandOver;
class Timer;

// One device window: works with one detector through one reader. It owns
// the mailbox exchange and the answer dispatch, and the state that several
// pages share. Each page is a class of its own, put in by the assembly
// (assembly/DeviceWindowAssembly); a page that must follow another page's
// news subscribes to the window's events below and changes only its own
// widgets.
class TMDIChild : public QWidget {
    Q_OBJECT
public:
    enum Page {
        PageMain = 0,
        PageSensors = 1,
        PageAlarms = 2,
        PageSettings = 3,
        PageLog = 4,
        PageEventLog = 5,
        PageMonitoring = 6,
        PageFirmware = 7,
        PageMipex = 8,
        PageRadio = 9,
        PageProduction = 10,
        PageWorkStatistics = 11,
        PageCount = 12
    };

    TMDIChild(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent = nullptr);
    ~TMDIChild() override;

    // The reader's device-instance identifier.
    [[nodiscard]] HidHandle tagValue() const { return m_tagValue; }
    void setTagValue(HidHandle v) { m_tagValue = v; }
    [[nodiscard]] HidHandle reader() const { return HID; }
    // Every path that writes to the reader starts here: a reader given back
    // to tag polling after a failure is taken back first. A path whose first
    // frame goes out at once passes `then`, which runs once replies still
    // owed to tag polling have passed.
    void claimReader(std::function<void()> then = {});
    [[nodiscard]] bool readerGivenBack() const;

    void FormCreate();
    void FormShow();
    void FormClose();

    // Operation log and language.
    void ProgramLog(LogColour colour, const QString& english, const QString& russian);
    void ComComplete();
    void EnglishLang();
    void RussianLang();
    [[nodiscard]] bool logEnglish() const { return m_rules.logEnglish(); }
    [[nodiscard]] const LanguageRules& languageRules() const { return m_rules; }
    [[nodiscard]] bool manufacturing() const;
    [[nodiscard]] AppContext& context() { return m_ctx; }
    [[nodiscard]] QChar decimalSeparator() const;

    // Sends one request through the mailbox exchange: the answer length comes
    // from the command catalogue unless the command keeps the previous one.
    bool sendRequest(int command, const QByteArray& payload = {});
    // Pauses live polling and lets the next request replace a running exchange.
    void StopGetData();
    // Runs a user action; a text that is not a number stops it with a message.
    void guarded(const std::function<void()>& action);
    [[nodiscard]] bool busy() const;

    // One long operation at a time. beginOperation refuses, with a red line
    // naming the running one, while another runs. While one runs: every
    // control of the pages is locked except its stop controls and those
    // marked local (they send nothing); a page shown sends nothing until it
    // ends; and sendRequest refuses a request that the operation did not
    // send (its answers, give-ups and asOperation calls count as its own).
    bool beginOperation(OperationKind kind, const std::vector<QWidget*>& stopControls = {});
    void endOperation(OperationKind kind);
    [[nodiscard]] std::optional<OperationKind> runningOperation() const { return m_operation; }
    [[nodiscard]] bool operationRunning() const { return m_operation.has_value(); }
    // A path that would send to the detector asks first: true (and a red
    // line) when an operation runs and the path must not start.
    bool refuseWhileOperation();
    // A user action that sends: refused while an operation runs, else guarded.
    void userAction(const std::function<void()>& action);
    // Runs `fn` on behalf of the running operation (its timers' steps).
    void asOperation(const std::function<void()>& fn);
    // A control that changes nothing on the detector (export, chart legend):
    // never locked by an operation.
    static void markLocalControl(QWidget* control);

    // Pages and frame.
    [[nodiscard]] QTabWidget* pageControl() const { return PageControl1; }
    [[nodiscard]] QWidget* page(int index) const { return m_pages[std::size_t(index)]; }
    [[nodiscard]] bool pageVisible(int index) const;
    void setPageVisible(int index, bool visible);
    [[nodiscard]] int activePage() const;
    void setActivePage(int index);
    [[nodiscard]] MainPage& mainPage() const { return *m_mainPage; }
    [[nodiscard]] OperationLog& operationLog() const { return *RichEdit1; }
    [[nodiscard]] QProgressBar& progressBar() const { return *ProgressBar3; }
    [[nodiscard]] MailboxExchange& exchange() const { return *m_exchange; }
    [[nodiscard]] const QString& captionPrefix() const { return m_captionPrefix; }
    [[nodiscard]] QString tagUidText() const;

    // A page's decoder for the dispatch.
    void setDecoder(commands::Decoder decoder, std::function<void()> fn) { m_decoders[decoder] = std::move(fn); }
    // Pages of the subsystems hook themselves in here when they are built.
    // Replaces the page at `index` (the window takes ownership).
    void setPage(int index, QWidget* page);
    // Runs when page `index` becomes the active page, after the window's own
    // show handling (flagStopGetData, EndComm, page tag).
    void addPageShowHandler(int index, std::function<void()> fn) { m_pageShow[std::size_t(index)].push_back(std::move(fn)); }
    // Runs at the end of FormShow, before the window-start check.
    void addFormShowHandler(std::function<void()> fn) { m_formShow.push_back(std::move(fn)); }
    // Runs when the window closes.
    void addFormCloseHandler(std::function<void()> fn) { m_formClose.push_back(std::move(fn)); }
    // Runs inside StopGetData (live polling pauses).
    void addStopGetDataHandler(std::function<void()> fn) { m_stopGetData.push_back(std::move(fn)); }
    // Runs at the end of the dispatch's common tail, after every answer (the
    // re-arm of live polling). News of one answer goes out as an event.
    void addCommonTailHandler(std::function<void()> fn) { m_commonTail.push_back(std::move(fn)); }
    // Runs when the window applies its language captions (true: English).
    void addCaptionHandler(std::function<void(bool english)> fn) { m_captions.push_back(std::move(fn)); }
    // Runs on a give-up, after the window's own handling.
    void addGiveUpHandler(std::function<void()> fn) { m_giveUp.push_back(std::move(fn)); }

    // A page's request builder, for the chains that send by command number.
    void setBuilder(int command, std::function<void()> fn) { m_builders[command] = std::move(fn); }
    void sendByBuilder(int command);
    // The commands the running send-all chain leaves out (groups it has
    // nothing to write for); unset: none.
    std::function<bool(int)> sendAllSkips;
    // A page's rule for one of the dispatch steps it owns (calibration step,
    // poll and log continuations, the threshold read after a unit change).
    void setStepHandler(commands::Step step, std::function<void(const commands::CommandInfo&)> fn)
    {
        m_stepHandlers[step] = std::move(fn);
    }
    // The dispatch of a completed answer (also reachable for tests).
    void dispatchAnswer();

    // Bootloader work answers the field confirmations while no mailbox
    // exchange runs (FlagStateOnOff = 0); its owner hooks in here.
    struct BootloaderHooks {
        std::function<void()> fieldOn;
        std::function<void()> fieldOff;
        std::function<bool()> fieldOffIgnored;
    };
    void setBootloaderHooks(BootloaderHooks hooks) { m_bootloaderHooks = std::move(hooks); }
    // Hands the reader back to the main window's tag polling, as a give-up
    // of the exchange does (for work that gives up outside the exchange).
    void handReaderBack() { onGiveUp(); }

    // Window-start check: a status read that tells a detector in its
    // bootloader from one running its application.
    void CR95HF_ReadOneFromNFC();
    void CR95HF_ForCheckSwitchBootloader(const QByteArray& data);

    // Shared window state (names as the detector tool has always used).
    std::uint16_t ShowMain = 0;
    std::uint16_t ShowSensors = 0;
    std::uint16_t ShowAlarms = 0;
    std::uint16_t EndComm = 0;
    std::uint16_t StartMon = 1;
    std::uint16_t flagStopGetData = 1;
    std::uint16_t FlagMonitoring = 1;
    std::uint16_t StopTimerForGetDataSensors = 1;
    std::uint16_t NotSendSettings = 0;
    std::uint16_t VerControl = 0;
    std::uint16_t SWVer = 0;
    QString SW_Dev;
    QString hw_ver;
    bool FlagGetInfEcho = false;
    TGetInfDeviceS_struct GetInfDeviceS;
    int FlagGetSettings = 0;
    int FlagShowInfDevice = 0;
    int FlagSendGet = 0;
    int FlagFirstRun = 0;
    int FlagCurrentValue = 0;
    std::uint16_t FlagSendAllSettings = 0;
    int FlagBVA = 0;
    int FlagStartGetLog = 0;
    int FlagCalb = 0;
    int GasCalbPhase = 0;
    int FlagShowAllCoef = 0;
    int NFCPowerDown = 0;
    int TS4 = 1;
    // Page tags: 1 until the page was shown once (pages 1, 2, 3, 9).
    std::array<int, PageCount> pageTag{};
    // The Alarms page asks the settings read of its refresh to go on.
    int FlagAlarmPageUpd = 0;
    // The detector's gas coefficients as texts, entries 0 … 3 being InitOfs,
    // InitAmp, TarOfs and TarAmp; empty until the first coefficient read.
    QStringList RemCoefO2;
    QStringList RemCoefCO;
    QStringList RemCoefH2S;
    // The last decoded live data (command 20) and its O2 value / 10: the
    // Monitoring page fills them, the calibration reads them.
    TGetDataSensorsS_struct GetDataSensorsS;
    float O2_Calc_InitAmp = 0;
    // The last decoded settings table of this window's detector: its E-Chem
    // flag steers the alarms, the units and the calibration. One window's
    // answer never changes another window's.
    settings::SettingsRecord SettingsRecordS;
    [[nodiscard]] bool eChemMode() const { return SettingsRecordS.O2Chem != 0; }
    // The settings-table layout this window's detector uses.
    [[nodiscard]] settings::Layout settingsLayout() const
    {
        return VerControl == 1 ? settings::Layout::Legacy : settings::Layout::Current;
    }

    // Where the detector's display units were read from.
    enum class UnitsSource {
        SettingsTable,      // the units byte of a current detector's settings table
        LegacyCoefficients, // the CO and H2S TarAmp texts of a legacy detector
    };

signals:
    // The device information answer is decoded: GetInfDeviceS, SWVer and
    // VerControl hold this detector's. Emitted by the decoder, after its
    // switch marks.
    void deviceInformationDecoded();
    // The sensor status answer is decoded, before the decoder goes on.
    void sensorStatusDecoded(const units::SensorStatus& status);
    // The detector's display units are known anew (SettingsRecordS, or
    // RemCoefCO / RemCoefH2S of a legacy detector).
    void unitsChanged(UnitsSource source);
    // An exchange has taken the window's controls (true), or its answer has
    // been handled or it gave up (false): controls that must not change under
    // a running exchange follow this.
    void busyChanged(bool busy);
    // A long operation began (true) or ended (false).
    void operationChanged(bool running);

protected:
    void closeEvent(QCloseEvent* event) override;

    // What the exchange asks of the window.
    void setSwitchPanelEnabled(bool enabled);
    void setUnitBoxesAndSwitchesEnabled(bool enabled);

private:
    class ExchangeAdapter;
    friend class ExchangeAdapter;

    void buildFrame();
    void onAnswerComplete();
    void onGiveUp();
    void bootloaderFieldOn();
    void bootloaderFieldOff();
    void onPageChanged(int index);
    void runStep(const commands::CommandInfo& info, commands::Step step);
    void decode(commands::Decoder decoder);
    void commonTail();
    void setBusy(bool busy);
    void lockControls(const std::vector<QWidget*>& stopControls);
    void relockControls();
    void unlockControls();

    AppContext& m_ctx;
    MainWindowLink& m_main;
    LanguageRules m_rules;
    HidHandle m_tagValue = 0;
    HidHandle HID = 0;
    bool m_shown = false;
    bool m_closed = false;
    QString m_captionPrefix;

    QTabWidget* PageControl1 = nullptr;
    QProgressBar* ProgressBar3 = nullptr;
    OperationLog* RichEdit1 = nullptr;
    std::array<QWidget*, PageCount> m_pages{};
    std::array<QScrollArea*, PageCount> m_scrolls{};
    std::array<bool, PageCount> m_pageVisible{};
    MainPage* m_mainPage = nullptr;
    std::unique_ptr<ExchangeAdapter> m_host;
    std::unique_ptr<ReaderHandOver> m_handOver;
    std::unique_ptr<MailboxExchange> m_exchange;
    std::map<commands::Decoder, std::function<void()>> m_decoders;
    std::map<int, std::function<void()>> m_builders;
    std::array<std::vector<std::function<void()>>, PageCount> m_pageShow;
    std::vector<std::function<void()>> m_formShow;
    std::vector<std::function<void()>> m_formClose;
    std::vector<std::function<void()>> m_stopGetData;
    std::vector<std::function<void()>> m_commonTail;
    std::vector<std::function<void(bool)>> m_captions;
    std::vector<std::function<void()>> m_giveUp;
    std::map<commands::Step, std::function<void(const commands::CommandInfo&)>> m_stepHandlers;
    BootloaderHooks m_bootloaderHooks;
    std::optional<OperationKind> m_operation;
    int m_operationDepth = 0;
    std::vector<QPointer<QWidget>> m_locked;
    // Pages whose show handlers an operation held back.
    std::array<bool, PageCount> m_showHeld{};
    // Replies to a closed window's requests must find nothing alive.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zt
