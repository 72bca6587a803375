/*
 * Runs one device window: a tab widget whose pages each sit in a scroll area, above a thin
 * progress bar, a one-line status label and an operation log. Requests go out through the
 * MailboxExchange, which reports back through the ExchangeAdapter; a finished answer goes from
 * onAnswerComplete to dispatchAnswer, which runs the answered command's steps through the
 * decoders, builders and step handlers registered by the pages, and then commonTail.
 * ReaderHandOver owns the reader and runs the window-start status read that picks the first page.
 * Exchange holds and running operations defer page shows, which a zero-interval timer replays once
 * the window is idle. The constructor builds the frame and then calls FormCreate; FormShow runs
 * once; FormClose runs once, from closeEvent or from the destructor.
 */
#include "device/TMDIChild.h"

#include "device/MainPage.h"
#include "device/MainWindowLink.h"
#include "device/NumberText.h"
#include "device/PageFit.h"
#include "device/ReaderHandOver.h"
#include "nfc/CR95HF.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"
#include "protocol/Bootloader.h"
#include "protocol/RequestMessage.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {
namespace {

// Design captions, in page-index order.
constexpr const char* kPageCaptions[TMDIChild::PageCount] = {
    "Main",  "Sensors",   "Alarms",     "Settings (Energy consumption)",
    "Log ",  "Event Log", "Monitoring", "Firmware",
    "MIPEX", "Radio",     "Prepeared For Production", "Work Statistics",
};

using boot::kBootloaderIdleMarker;

// Upper end of ProgressBar3's range when the frame is built; progressMaximumToPosition can lower
// it later.
constexpr int kProgressMaximum = 40;

// Calls each non-empty handler in list order; a handler appended during the run is not called
// until the next runAll.
template <typename List>
void runAll(const List& handlers)
{
    // Copy: a handler may add handlers.
    const auto copy = handlers;
    for (const auto& fn : copy)
        if (fn)
            fn();
}

} // namespace

// Connects the exchange to the window without the window taking on the
// exchange's vocabulary.
class TMDIChild::ExchangeAdapter final : public ExchangeHost {
public:
    explicit ExchangeAdapter(TMDIChild& w) : m_w(w) {}

    void ProgramLog(Colour colour, const QString& english, const QString& russian) override
    {
        m_w.ProgramLog(colour, english, russian);
    }
    // Clamps at the bar's maximum: value 38, delta 5 and maximum 40 give 40. The status line is
    // then rewritten, because its group count may have moved.
    void progressStepBy(int delta) override
    {
        QProgressBar& bar = *m_w.ProgressBar3;
        bar.setValue(std::min(bar.maximum(), bar.value() + delta));
        updateStatus();
    }
    // The max with 1 keeps the range from collapsing to 0..0 when nothing has progressed yet:
    // value 0 gives maximum 1.
    void progressMaximumToPosition() override { m_w.ProgressBar3->setMaximum(std::max(1, m_w.ProgressBar3->value())); }
    void progressPositionToMaximum() override { m_w.ProgressBar3->setValue(m_w.ProgressBar3->maximum()); }
    // The busy and normal cursors are the exchange's start and end of a hold, so they are mapped
    // to setHolds.
    void showBusyCursor() override { setHolds(true); }
    void showNormalCursor() override { setHolds(false); }
    void setSwitchPanelEnabled(bool enabled) override { m_w.setSwitchPanelEnabled(enabled); }
    void setUnitBoxesAndSwitchesEnabled(bool enabled) override { m_w.setUnitBoxesAndSwitchesEnabled(enabled); }
    int StartMon() const override { return m_w.StartMon; }
    int StopTimerForGetDataSensors() const override { return m_w.StopTimerForGetDataSensors; }
    int FlagStartGetLog() const override { return m_w.FlagStartGetLog; }
    void onAnswerComplete() override { m_w.onAnswerComplete(); }
    void onCommonTailOnly() override { m_w.commonTail(); }
    void onGiveUp() override { m_w.onGiveUp(); }
    void bootloaderFieldOn() override { m_w.bootloaderFieldOn(); }
    // Without an installed hook a field-off is not ignored.
    bool fieldOffIgnored() const override
    {
        return m_w.m_bootloaderHooks.fieldOffIgnored && m_w.m_bootloaderHooks.fieldOffIgnored();
    }
    void bootloaderFieldOff() override { m_w.bootloaderFieldOff(); }

    // While an exchange holds the window: busy cursor, the pages' controls
    // wait, a tab chosen meanwhile is shown once it ends, and the status
    // line says what the window does.
    void setHolds(bool holds);
    void updateStatus();
    void runHeldShow();
    void noteStep(const QString& english, const QString& russian);
    // True only while the idle check is armed and the active tab's show is held; TMDIChild::busy
    // counts this as pending work.
    [[nodiscard]] bool showPending() const
    {
        const int current = m_w.activePage();
        return idleCheck->isActive() && current >= 0 && m_w.m_showHeld[std::size_t(current)];
    }

    // Set between showBusyCursor and showNormalCursor; onPageChanged reads it to decide whether to
    // hold a show.
    bool holds = false;
    // Set by buildFrame; until then updateStatus does nothing.
    QLabel* status = nullptr;
    // Single-shot timer with interval 0, armed when a hold or an operation ends, so that
    // runHeldShow runs only after the events already queued.
    std::unique_ptr<Timer> idleCheck;

private:
    TMDIChild& m_w;
    // The last step written to the log: what the window is doing.
    QString m_stepEnglish;
    QString m_stepRussian;
};

namespace {

// Ignores indices outside the pages, such as the -1 that activePage gives while there is no
// current tab, and empty page slots.
void fitPageAt(const TMDIChild& w, int index)
{
    if (index >= 0 && index < TMDIChild::PageCount)
        if (QWidget* page = w.page(index))
            fitTexts(page);
}

} // namespace

void TMDIChild::ExchangeAdapter::setHolds(bool on)
{
    holds = on;
    if (on) {
        idleCheck->stop();
        m_w.setCursor(Qt::WaitCursor);
        // The tab bar stays usable; the pages' controls wait. A running
        // operation keeps its stop control; its lock holds the rest.
        if (!m_w.operationRunning()) {
            // While an operation runs, lockControls decides what is enabled, so the scroll areas
            // stay enabled to keep its stop controls usable.
            for (QScrollArea* scroll : m_w.m_scrolls)
                scroll->setEnabled(false);
        }
    } else {
        m_w.unsetCursor();
        for (QScrollArea* scroll : m_w.m_scrolls)
            scroll->setEnabled(true);
        // A decoder may send the next request of a chain: a held show waits
        // until the events of this answer are through.
        if (!m_w.m_closed)
            idleCheck->start();
    }
    updateStatus();
}

void TMDIChild::ExchangeAdapter::runHeldShow()
{
    // A new hold or a running operation returns without clearing anything; the next
    // setHolds(false) or endOperation arms the timer again.
    if (m_w.m_closed || holds || m_w.m_operation)
        return;
    const int current = m_w.activePage();
    const bool held = current >= 0 && m_w.m_showHeld[std::size_t(current)];
    // Cleared before onPageChanged, so a show that gets held again inside it keeps its new flag.
    // Held flags of inactive tabs are dropped; those pages are read when they are chosen.
    m_w.m_showHeld.fill(false);
    // Fitted even when no show was held, because the finished answer may have changed texts on the
    // page.
    fitPageAt(m_w, current);
    if (held)
        m_w.onPageChanged(current);
}

void TMDIChild::ExchangeAdapter::noteStep(const QString& english, const QString& russian)
{
    m_stepEnglish = english;
    m_stepRussian = russian;
    updateStatus();
}

// Empty when no hold is active. Example: English log, step "Reading settings.", FlagStateOnOff 4,
// CountBlockRead 3 and CounterBuffGet 0 give "Reading settings… 1 of 3".
void TMDIChild::ExchangeAdapter::updateStatus()
{
    if (!status)
        return;
    if (!holds) {
        status->clear();
        return;
    }
    const bool english = m_w.m_rules.logEnglish();
    QString step = english ? m_stepEnglish : m_stepRussian;
    // Trailing dots are cut so the appended ellipsis does not follow a full stop.
    while (step.endsWith(QLatin1Char('.')))
        step.chop(1);
    if (step.isEmpty())
        step = english ? QStringLiteral("Exchange with the detector") : QStringLiteral("Обмен с прибором");
    QString text = step + QStringLiteral("…");
    const MailboxExchange& x = *m_w.m_exchange;
    if (x.FlagStateOnOff == 4 && x.CountBlockRead > 0) {
        // Reading the answer, one 32-byte group after another.
        const int group = std::clamp(x.CounterBuffGet + 1, 1, x.CountBlockRead);
        text += (english ? QStringLiteral(" %1 of %2") : QStringLiteral(" %1 из %2")).arg(group).arg(x.CountBlockRead);
    }
    const int current = m_w.activePage();
    // A held show of the active tab adds a sentence naming its trimmed tab text.
    if (current >= 0 && m_w.m_showHeld[std::size_t(current)]) {
        const QString tab = m_w.PageControl1->tabText(current).trimmed();
        text += english ? QStringLiteral(" Then the page \"%1\" is refreshed.").arg(tab)
                        : QStringLiteral(" Затем будет обновлена страница «%1».").arg(tab);
    }
    status->setText(text);
}

TMDIChild::TMDIChild(AppContext& ctx, MainWindowLink& mainWindow, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_main(mainWindow), m_rules(mainWindow.languageRules())
{
    // Qt deletes the widget after it is closed; closeEvent has already run FormClose, so the
    // destructor skips it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1391, 813);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Order matters: the exchange keeps a reference to the adapter, idleCheck lives in the
    // adapter, buildFrame stores the status label in it, and FormCreate needs the main page and
    // the exchange.
    m_host = std::make_unique<ExchangeAdapter>(*this);
    m_exchange = std::make_unique<MailboxExchange>(*ctx.clock, *ctx.hid, *m_host);
    // A calibration's steps must not be carried out twice.
    m_exchange->requestsAreOneShot = [this] {
        return m_operation == OperationKind::Calibration || m_operation == OperationKind::CalibrationReset;
    };
    m_handOver = std::make_unique<ReaderHandOver>(*ctx.clock, *ctx.hid, mainWindow);
    m_host->idleCheck = ctx.clock->createTimer();
    m_host->idleCheck->setSingleShot(true);
    m_host->idleCheck->setInterval(0);
    m_host->idleCheck->onTimeout = [this] { m_host->runHeldShow(); };
    buildFrame();
    FormCreate();
}

// m_closed ensures that FormClose runs once, whether the window was closed or only deleted.
TMDIChild::~TMDIChild()
{
    if (!m_closed)
        FormClose();
}

bool TMDIChild::manufacturing() const { return m_ctx.manufacturing; }

QChar TMDIChild::decimalSeparator() const { return m_ctx.locale->decimalSeparator(); }

QString TMDIChild::tagUidText() const { return m_main.tagUidText(); }

void TMDIChild::buildFrame()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    m_mainPage = new MainPage(*this);
    for (int i = 0; i < PageCount; ++i) {
        // Only the Main slot gets a real page here; the others are empty widgets until setPage
        // replaces them.
        QWidget* page = i == PageMain ? m_mainPage : new QWidget;
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        m_pages[std::size_t(i)] = page;
        // A bench laptop's screen is smaller than the pages' design size;
        // what does not fit scrolls instead of being cut off.
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the page; with widgetResizable the page follows the
        // area's size.
        scroll->setWidget(page);
        m_scrolls[std::size_t(i)] = scroll;
        PageControl1->addTab(scroll, QString::fromUtf8(kPageCaptions[i]));
        // Every page starts visible; FormShow hides some in user mode.
        m_pageVisible[std::size_t(i)] = true;
    }
    // The subsystems' pages replace the placeholders (the assembly).
    layout->addWidget(PageControl1, 1);

    ProgressBar3 = new QProgressBar(this);
    ProgressBar3->setObjectName(QStringLiteral("ProgressBar3"));
    ProgressBar3->setFixedHeight(3);
    ProgressBar3->setTextVisible(false);
    ProgressBar3->setRange(0, kProgressMaximum);
    ProgressBar3->setValue(0);
    layout->addWidget(ProgressBar3);

    auto* status = new QLabel(this);
    status->setObjectName(QStringLiteral("BusyStatus"));
    status->setContentsMargins(4, 1, 4, 1);
    // Room for one line whether or not it says something: the pages must
    // not jump with every exchange.
    status->setFixedHeight(status->fontMetrics().height() + 4);
    layout->addWidget(status);
    m_host->status = status;

    // Fixed-height log below the pages; ProgramLog appends to it.
    RichEdit1 = new OperationLog(*m_ctx.clock, this);
    RichEdit1->setFixedHeight(189);
    layout->addWidget(RichEdit1);

    // Connected after all tabs exist, so the currentChanged that addTab emits for the first tab
    // never reaches onPageChanged during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TMDIChild::onPageChanged);
}

// Sets the defaults before the window is shown. A first-show tag of 1 marks Sensors, Alarms,
// Settings and Radio; onPageChanged clears each tag after that page's first show.
void TMDIChild::FormCreate()
{
    m_mainPage->prepareOnCreate();
    m_exchange->WaitFinishComnd = 0;
    ShowMain = ShowSensors = ShowAlarms = 0;
    pageTag.fill(0);
    pageTag[PageSensors] = 1;
    pageTag[PageAlarms] = 1;
    pageTag[PageSettings] = 1;
    pageTag[PageRadio] = 1;
    TS4 = 1;
    NFCPowerDown = 0;
}

void TMDIChild::FormShow()
{
    // m_shown makes every later call a no-op, so the reader is taken and the status read started
    // once.
    if (m_shown)
        return;
    m_shown = true;
    m_captionPrefix = windowTitle();

    VerControl = 0;
    NotSendSettings = 1;
    EndComm = 0;
    StartMon = FlagMonitoring = flagStopGetData = 1;
    FlagCalb = 0;
    FlagStartGetLog = 0;

    // User mode hides eight pages, renames the Alarms tab and then applies the captions of the
    // chosen language.
    if (!manufacturing()) {
        m_mainPage->prepareUserMode();
        for (int p : {PageSensors, PageSettings, PageEventLog, PageMonitoring, PageMipex, PageRadio, PageProduction,
                      PageWorkStatistics})
            setPageVisible(p, false);
        PageControl1->setTabText(PageAlarms, QStringLiteral("Alarms / Sensors"));
        if (m_rules.deviceCaptionsEnglish())
            EnglishLang();
        else
            RussianLang();
    }

    // The selected reader goes to the exchange and to the hand-over. With handle 0 the hand-over
    // only stores it and sends no status read, so none of the callbacks below runs.
    HID = m_main.selectedReader();
    m_exchange->setReader(HID);
    m_main.deviceWindowShown();

    m_exchange->CountBlockRead = 2;
    FlagShowInfDevice = 0;

    // The sensor board box gets the tag UID text followed by eight zero characters.
    m_mainPage->setSensorBoardId(tagUidText() + QStringLiteral("00000000"));
    m_mainPage->setDateTimeBoxes(m_ctx.clock->now());
    FlagCurrentValue = 0;
    FlagSendAllSettings = 0;
    setPageVisible(PageEventLog, false);
    m_exchange->FlagGetLogBoot = 0;
    m_exchange->CounterSendReqLog = 0;
    m_exchange->CounterErrSend = 0;
    m_exchange->CounterErrGet = 0;
    m_mainPage->nfcKeepAliveBox->setChecked(false);
    // Page handlers run after the defaults above, so they can override them; every page is then
    // fitted to its texts.
    runAll(m_formShow);
    for (int i = 0; i < PageCount; ++i)
        fitPageAt(*this, i);

    // The first thing the window asks: is the detector in its bootloader?
    const std::weak_ptr<int> alive = m_alive;
    // The three callbacks are send, answered and silent, in StatusRead's order.
    m_handOver->takeAtStart(HID, {[this, alive] {
                                      if (!alive.expired())
                                          CR95HF_ReadOneFromNFC();
                                  },
                                  [this, alive](const QByteArray& data) {
                                      if (!alive.expired())
                                          CR95HF_ForCheckSwitchBootloader(data);
                                  },
                                  [this, alive] {
                                      if (alive.expired())
                                          return;
                                      ProgramLog(LogColour::Red, QStringLiteral("NFC Chip does not respond!"),
                                                 QStringLiteral("Нет ответа от микросхемы NFC!"));
                                      // No reply in time: onGiveUp hands the reader back to tag
                                      // polling and runs the give-up handlers.
                                      onGiveUp();
                                  }});
}

void TMDIChild::FormClose()
{
    m_closed = true;
    // Stopping the idle check and setting m_closed first keep any held show from running during or
    // after the close.
    m_host->idleCheck->stop();
    unsetCursor();
    m_exchange->stopTimer();
    StopGetData();
    runAll(m_formClose);
    // Nothing may call into this window once it is gone.
    m_alive.reset();
    m_handOver->release();
}

void TMDIChild::closeEvent(QCloseEvent* event)
{
    if (!m_closed)
        FormClose();
    event->accept();
}

// Sends an eight-block read of block 0, sized to the reader's output report length; without a
// reader nothing is sent.
void TMDIChild::CR95HF_ReadOneFromNFC()
{
    if (HID == 0)
        return;
    m_ctx.hid->writeReport(HID, cr95hf::readEightBlocks(0, m_ctx.hid->outputReportLength(HID)));
}

// Bytes 3 to 6 are compared with kBootloaderIdleMarker; a reply shorter than 7 bytes never
// matches.
void TMDIChild::CR95HF_ForCheckSwitchBootloader(const QByteArray& data)
{
    // Only the block-0 bytes count: a reader error reads as a running application.
    bool marker = data.size() >= 7;
    for (int i = 0; marker && i < 4; ++i)
        marker = std::uint8_t(data[3 + i]) == kBootloaderIdleMarker[std::size_t(i)];
    // Bootloader path: shows the Firmware page, installs the switch-off answer and switches the
    // field off.
    if (marker) {
        setActivePage(PageFirmware);
        ProgramLog(LogColour::Black, QStringLiteral("Bootloader switched."),
                   QStringLiteral("Прибор переведен в режим бутлоадера."));
        m_exchange->installAnswerSwitchOff();
        m_exchange->SwitchOff();
        m_exchange->FlagStateOnOff = 0;
        return;
    }
    m_exchange->FlagStateOnOff = 0;
    // Application path: marks the Main, Sensors and Alarms shows as due.
    ShowMain = ShowSensors = ShowAlarms = 1;
    // The window opens the way the Main page's show does: device
    // information, then the settings table.
    if (activePage() != PageMain)
        setActivePage(PageMain);
    else
        onPageChanged(PageMain);
}

// The log gets the text in the language that m_rules chooses. Black lines other than "Complete."
// become the status step; red lines never change it.
void TMDIChild::ProgramLog(LogColour colour, const QString& english, const QString& russian)
{
    RichEdit1->append(colour, m_rules.logText(english, russian));
    // A step names what the window does next; "Complete." names nothing.
    if (colour == LogColour::Black && english != QLatin1String("Complete."))
        m_host->noteStep(english, russian);
}

void TMDIChild::ComComplete() { ProgramLog(LogColour::Black, QStringLiteral("Complete."), QStringLiteral("Завершено.")); }

// Renames only five tabs; the other tabs keep their current texts. The registered caption handlers
// then run with true, and every page is refitted.
void TMDIChild::EnglishLang()
{
    PageControl1->setTabText(PageMain, QStringLiteral("Main"));
    PageControl1->setTabText(PageAlarms, QStringLiteral("Alarms"));
    PageControl1->setTabText(PageLog, QStringLiteral("Log"));
    PageControl1->setTabText(PageFirmware, QStringLiteral("Firmware"));
    PageControl1->setTabText(PageRadio, QStringLiteral("Radio"));
    m_mainPage->applyCaptions(true);
    for (const auto& fn : m_captions)
        fn(true);
    for (int i = 0; i < PageCount; ++i)
        fitPageAt(*this, i);
}

// Same as EnglishLang with the Russian texts, and caption handlers run with false.
void TMDIChild::RussianLang()
{
    PageControl1->setTabText(PageMain, QStringLiteral("Главная"));
    PageControl1->setTabText(PageAlarms, QStringLiteral("Пороги / Корректировка датчиков"));
    PageControl1->setTabText(PageLog, QStringLiteral("Лог"));
    PageControl1->setTabText(PageFirmware, QStringLiteral("Обновление прошивки"));
    PageControl1->setTabText(PageRadio, QStringLiteral("Радиопередача"));
    m_mainPage->applyCaptions(false);
    for (const auto& fn : m_captions)
        fn(false);
    for (int i = 0; i < PageCount; ++i)
        fitPageAt(*this, i);
}

// A page show held back for a running exchange is work the window still has.
bool TMDIChild::busy() const { return m_exchange->isBusy() || m_host->showPending(); }

void TMDIChild::claimReader(std::function<void()> then) { m_handOver->claim(std::move(then)); }

bool TMDIChild::readerGivenBack() const { return m_handOver->givenBack(); }

// Refusals are checked in order: payload too long, an operation running outside asOperation, an
// exchange already busy. Each returns false; otherwise the result is that of CR95HF_MakeRequest.
bool TMDIChild::sendRequest(int command, const QByteArray& payload)
{
    if (!request::payloadFits(int(payload.size()))) {
        const QString n = QString::number(payload.size());
        ProgramLog(LogColour::Red,
                   QStringLiteral("Command ") + QString::number(command) + QStringLiteral(" not sent: its data (") + n +
                       QStringLiteral(" bytes) do not fit into one request."),
                   QStringLiteral("Команда ") + QString::number(command) + QStringLiteral(" не отправлена: её данные (") +
                       n + QStringLiteral(" байт) не помещаются в один запрос."));
        return false;
    }
    // A depth above 0 means the call comes from within asOperation, i.e. the operation's own
    // answer handling, so its requests pass.
    if (m_operation && m_operationDepth == 0) {
        const QString n = QString::number(command);
        ProgramLog(LogColour::Red,
                   QStringLiteral("Command ") + n + QStringLiteral(" not sent: ") + operationName(*m_operation, true) +
                       QStringLiteral(" is running."),
                   QStringLiteral("Команда ") + n + QStringLiteral(" не отправлена: выполняется операция «") +
                       operationName(*m_operation, false) + QStringLiteral("»."));
        return false;
    }
    // A request that finds an exchange running is dropped; the running one
    // keeps its answer length.
    if (m_exchange->isBusy())
        return false;
    // Without a continuation the reader is only taken back when it was given back, and replies
    // still owed pass during the exchange's first wait.
    claimReader();
    // The command table sets the answer's group count; an unknown command, or one that keeps the
    // previous groups, leaves CountBlockRead as it is.
    if (const auto* info = commands::find(command); info && !info->keepsPreviousGroups())
        m_exchange->CountBlockRead = info->groups;
    return m_exchange->CR95HF_MakeRequest(std::uint16_t(command), 1, payload, int(payload.size()));
}

// Flags stop first, then the exchange's busy state is cleared, then the page handlers run.
void TMDIChild::StopGetData()
{
    flagStopGetData = 1;
    StopTimerForGetDataSensors = 1;
    m_exchange->clearBusy();
    runAll(m_stopGetData);
}

// Only ConversionError is caught and shown as an error message; any other exception leaves this
// method.
void TMDIChild::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ConversionError& e) {
        m_ctx.prompts->message(e.message(!logEnglish()), QString(), Prompts::Icon::Error);
    }
}

// index must be in 0..PageCount-1; there is no bounds check.
bool TMDIChild::pageVisible(int index) const { return m_pageVisible[std::size_t(index)]; }

// The array and the tab state are kept in step; pageVisible reads the array, not the tab widget.
void TMDIChild::setPageVisible(int index, bool visible)
{
    m_pageVisible[std::size_t(index)] = visible;
    PageControl1->setTabVisible(index, visible);
}

int TMDIChild::activePage() const { return PageControl1->currentIndex(); }

void TMDIChild::setActivePage(int index) { PageControl1->setCurrentIndex(index); }

// Order of cases: an exchange hold without an operation holds the show silently; an operation
// holds it and logs; otherwise the show runs.
void TMDIChild::onPageChanged(int index)
{
    if (index < 0 || index >= PageCount)
        return;
    fitPageAt(*this, index);
    if (!m_operation && m_host->holds) {
        // A tab chosen while an exchange runs is read once it ends: its
        // request now would be refused, and the click lost.
        m_showHeld[std::size_t(index)] = true;
        // The status line gains the sentence naming the page to be refreshed.
        m_host->updateStatus();
        return;
    }
    if (m_operation) {
        // Its refresh would send to a detector that is busy with the
        // operation (or in its bootloader): it runs once the operation ends.
        if (!m_showHeld[std::size_t(index)]) {
            m_showHeld[std::size_t(index)] = true;
            ProgramLog(LogColour::Black,
                       operationName(*m_operation, true) +
                           QStringLiteral(" is running: this page is read from the detector when it ends."),
                       QStringLiteral("Выполняется операция «") + operationName(*m_operation, false) +
                           QStringLiteral("»: страница будет прочитана из прибора после её завершения."));
        }
        return;
    }
    // A page's show handler runs when it becomes the active page; the first
    // page of a new window is chosen by the window-start check instead.
    if (index != PageMonitoring && index != PageEventLog)
        flagStopGetData = 1;
    switch (index) {
    case PageMain:
        m_mainPage->onShow();
        break;
    case PageSensors:
    case PageAlarms:
        EndComm = 1;
        break;
    case PageFirmware:
        setEnabled(true);
        break;
    default:
        break;
    }
    // Handlers read pageTag during this call, so the tag is cleared only after they have run.
    runAll(m_pageShow[std::size_t(index)]);
    // The page's handlers read its first-show tag; every show clears it.
    pageTag[std::size_t(index)] = 0;
    // Its show handlers may have set texts and column widths anew.
    fitPageAt(*this, index);
}

void TMDIChild::setPage(int index, QWidget* page)
{
    // The same pointer is a no-op. Otherwise the old page widget is deleted and the new one is
    // renamed to its slot's TabSheet name.
    QWidget* old = m_pages[std::size_t(index)];
    if (old == page)
        return;
    QScrollArea* scroll = m_scrolls[std::size_t(index)];
    delete scroll->takeWidget();
    page->setObjectName(QStringLiteral("TabSheet%1").arg(index + 1));
    scroll->setWidget(page);
    m_pages[std::size_t(index)] = page;
}

void TMDIChild::setSwitchPanelEnabled(bool enabled) { m_mainPage->setSwitchPanelEnabled(enabled); }

// Disabling sets the window busy and enabling clears it; the pages react to busyChanged.
void TMDIChild::setUnitBoxesAndSwitchesEnabled(bool enabled)
{
    // The switches and the display-unit boxes must not change under a
    // running exchange; their pages follow the event.
    setBusy(!enabled);
}

void TMDIChild::setBusy(bool busy)
{
    // Emitted first so the pages enable or disable their controls; relockControls then disables
    // again whatever a running operation had locked.
    emit busyChanged(busy);
    // Pages give their controls back after each exchange; the operation's
    // lock holds over them.
    relockControls();
}

// Wrapping in asOperation lets the decoders and chain steps send the operation's next request.
void TMDIChild::onAnswerComplete()
{
    // While an operation runs, only its own requests can be answered.
    if (m_operation)
        asOperation([this] { dispatchAnswer(); });
    else
        dispatchAnswer();
}

void TMDIChild::dispatchAnswer()
{
    // An answer byte with no table entry runs no steps, only commonTail.
    const auto* info = commands::findByAnswerByte(m_exchange->NumberCommand1byte);
    if (info) {
        for (const commands::Step step : info->steps)
            runStep(*info, step);
    }
    commonTail();
}

void TMDIChild::runStep(const commands::CommandInfo& info, commands::Step step)
{
    using commands::Step;
    switch (step) {
    case Step::Complete:
        ComComplete();
        break;
    case Step::Decode:
        decode(info.decoder);
        break;
    case Step::DeviceInformation:
        // The record is decoded only when FlagGetInfEcho is set, and the flag is then cleared;
        // refreshButtonTag is reset in either case.
        if (FlagGetInfEcho) {
            // The production sheet reads the record silently.
            if (FlagCurrentValue != 1)
                ComComplete();
            decode(commands::Decoder::AnswerGetInfDevice);
            FlagGetInfEcho = false;
        }
        m_mainPage->refreshButtonTag = 0;
        break;
    case Step::ClearEndComm:
        EndComm = 0;
        break;
    case Step::SetShowSensors:
        ShowSensors = 1;
        break;
    case Step::SetBusy:
        m_exchange->WaitFinishComnd = 1;
        break;
    case Step::EndSendAllChain:
        FlagSendAllSettings = 0;
        break;
    case Step::ClearEndCommIfAllCoefShown:
        if (ShowAlarms == 1 && EndComm == 1 && FlagShowAllCoef == 1)
            EndComm = 0;
        break;
    case Step::SendAllChain:
        // Chains only while FlagSendAllSettings is 1. Each command that sendAllSkips accepts is
        // passed over: if the next is X and X is skipped, the command after X is asked for. The
        // chain ends when no command is left.
        if (FlagSendAllSettings == 1) {
            auto next = commands::nextSendAllCommand(info.number, pageVisible(PageRadio), GetInfDeviceS.sw_min);
            while (next && sendAllSkips && sendAllSkips(*next))
                next = commands::nextSendAllCommand(*next, pageVisible(PageRadio), GetInfDeviceS.sw_min);
            if (next)
                sendByBuilder(*next);
        }
        break;
    case Step::CalibrationStep:
    case Step::SendAlarmSignallingIfUnitsUpdated:
    case Step::PollContinuation:
    case Step::LogContinuation:
        // Rules of the pages that send these commands.
        if (const auto it = m_stepHandlers.find(step); it != m_stepHandlers.end() && it->second)
            it->second(info);
        break;
    }
}

void TMDIChild::sendByBuilder(int command)
{
    // A registered builder sends the command; otherwise the chain stops with a red log line.
    if (const auto it = m_builders.find(command); it != m_builders.end() && it->second) {
        it->second();
        return;
    }
    // A chain must not end without a word.
    const QString n = QString::number(command);
    ProgramLog(LogColour::Red, QStringLiteral("Command ") + n + QStringLiteral(" cannot be sent from this window. Stop."),
               QStringLiteral("Команда ") + n + QStringLiteral(" не может быть отправлена из этого окна. Остановлено."));
}

void TMDIChild::decode(commands::Decoder decoder)
{
    // A decoder that no page registered is skipped without a word.
    const auto it = m_decoders.find(decoder);
    if (it != m_decoders.end() && it->second)
        it->second();
}

// Runs after every answer: fit, progress back to 0, then setUnitBoxesAndSwitchesEnabled(true),
// which emits busyChanged(false) and relocks, then the handlers.
void TMDIChild::commonTail()
{
    // The answer may have put longer texts into the page on show.
    fitPageAt(*this, activePage());
    ProgressBar3->setValue(0);
    setUnitBoxesAndSwitchesEnabled(true);
    runAll(m_commonTail);
}

void TMDIChild::onGiveUp()
{
    StopTimerForGetDataSensors = 1;
    // No answer will come to give the controls back.
    setBusy(false);
    m_handOver->giveBack();
    // Give-up handlers run within asOperation during an operation, so any request they send passes
    // sendRequest's check.
    if (m_operation)
        asOperation([this] { runAll(m_giveUp); });
    else
        runAll(m_giveUp);
}

void TMDIChild::bootloaderFieldOn()
{
    if (m_bootloaderHooks.fieldOn)
        m_bootloaderHooks.fieldOn();
}

void TMDIChild::bootloaderFieldOff()
{
    if (m_bootloaderHooks.fieldOff)
        m_bootloaderHooks.fieldOff();
}

// Returns false and logs when another operation already runs. Otherwise held shows are cleared,
// polling stops, the scroll areas are enabled and every other control is locked.
bool TMDIChild::beginOperation(OperationKind kind, const std::vector<QWidget*>& stopControls)
{
    if (refuseWhileOperation())
        return false;
    m_operation = kind;
    m_showHeld.fill(false);
    // Live polling pauses for the operation and is re-armed as after any answer.
    StopGetData();
    // An exchange's hold on the pages gives way to the operation's lock.
    for (QScrollArea* scroll : m_scrolls)
        scroll->setEnabled(true);
    lockControls(stopControls);
    emit operationChanged(true);
    return true;
}

void TMDIChild::endOperation(OperationKind kind)
{
    // Only the running kind can end it; a call for another kind does nothing.
    if (m_operation != kind)
        return;
    m_operation.reset();
    m_operationDepth = 0;
    unlockControls();
    emit operationChanged(false);
    // The page on show was not read while the operation ran: it is read
    // once the operation's own end is through, with the controls back.
    const int current = activePage();
    // Only the active tab's held show survives; the idle timer replays it after the current
    // events, when runHeldShow finds no operation.
    const bool held = current >= 0 && current < PageCount && m_showHeld[std::size_t(current)];
    m_showHeld.fill(false);
    if (held && !m_closed) {
        m_showHeld[std::size_t(current)] = true;
        m_host->idleCheck->start();
    }
}

bool TMDIChild::refuseWhileOperation()
{
    if (!m_operation)
        return false;
    ProgramLog(LogColour::Red,
               operationName(*m_operation, true) +
                   QStringLiteral(" is running: wait for it to end or stop it, then try again."),
               QStringLiteral("Выполняется операция «") + operationName(*m_operation, false) +
                   QStringLiteral("»: дождитесь её завершения или остановите её, затем повторите."));
    return true;
}

void TMDIChild::userAction(const std::function<void()>& action)
{
    if (refuseWhileOperation())
        return;
    guarded(action);
}

// Leave decrements even when fn throws. The check above 0 keeps the depth at 0 when fn itself
// called endOperation: depth 1 becomes 0 there, and Leave leaves it at 0.
void TMDIChild::asOperation(const std::function<void()>& fn)
{
    ++m_operationDepth;
    struct Leave {
        TMDIChild& w;
        ~Leave()
        {
            if (w.m_operationDepth > 0)
                --w.m_operationDepth;
        }
    } leave{*this};
    fn();
}

// The property exempts this control and every widget below it from lockControls.
void TMDIChild::markLocalControl(QWidget* control) { control->setProperty("zandrelLocalControl", true); }

namespace {

// Buttons, line edits, spin boxes, combo boxes and plain text edits are locked; labels and other
// widgets are not.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

bool exempt(const QWidget* w, const std::vector<QWidget*>& stopControls)
{
    // Walks from the widget up through its parents, so marking a container or a stop control
    // exempts everything inside it.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->property("zandrelLocalControl").toBool())
            return true;
        if (std::find(stopControls.begin(), stopControls.end(), p) != stopControls.end())
            return true;
    }
    return false;
}

} // namespace

void TMDIChild::lockControls(const std::vector<QWidget*>& stopControls)
{
    // Any earlier lock is undone first, so m_locked never holds controls from two locks.
    unlockControls();
    for (QWidget* page : m_pages) {
        if (!page)
            continue;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            // Controls already disabled explicitly are skipped, so unlockControls does not enable
            // something that a page turned off itself.
            if (!isControl(child) || exempt(child, stopControls) || child->testAttribute(Qt::WA_ForceDisabled))
                continue;
            child->setEnabled(false);
            m_locked.emplace_back(child);
        }
    }
    // Stop controls are enabled even if they were disabled before.
    for (QWidget* stop : stopControls)
        if (stop)
            stop->setEnabled(true);
}

void TMDIChild::relockControls()
{
    // Without an operation the controls stay as the pages left them.
    if (!m_operation)
        return;
    for (const auto& control : m_locked)
        if (control && control->isEnabled())
            control->setEnabled(false);
}

void TMDIChild::unlockControls()
{
    // The list is emptied before the loop, so a nested lock during re-enabling starts from an
    // empty list.
    const auto locked = std::exchange(m_locked, {});
    for (const auto& control : locked)
        if (control)
            control->setEnabled(true);
}

} // namespace zt
