#include "app/TMainForm.h"

#include "platform/DeviceAccess.h"

#include "app/HelpMenu.h"
#include "app/LanguageMenu.h"
#include "app/ReaderOpenFailure.h"
#include "app/WindowMenu.h"
#include "assembly/DeviceWindowAssembly.h"
#include "device/TMDIChild.h"
#include "nfc/CR95HF.h"
#include "nfc/HidapiController.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/LocaleInfo.h"
#include "platform/Prompts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace zt {
namespace {

constexpr std::uint16_t kReaderVendorId = 0x0483;
constexpr std::uint16_t kReaderProductId = 0xD0D0;
constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kGridWidth = 313;
constexpr int kNumberColumnWidth = 30;
constexpr int kHintBoxWidth = 457;
// A row text longer than this means a detector lies on the reader.
constexpr int kDeviceFoundMinLength = 21;

const QString kVersionCaption = QStringLiteral("1.3.939 Zandrel");
const QString kDesignHint = QStringLiteral("            Press button on device before start communication.");

} // namespace

TMainForm::TMainForm(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx)
{
    m_rules.setting = readLanguageSetting(ctx.settingsPath);
    m_rules.manufacturing = ctx.manufacturing;
    m_rules.systemLanguagePosition = ctx.locale ? ctx.locale->systemLanguagePosition() : -1;

    setWindowTitle(kVersionCaption);
    resize(1349, 747);
    buildWidgets();

    Timer1 = ctx.clock->createTimer();
    Timer1->setInterval(kDiscoveryIntervalMs);
    Timer1->onTimeout = [this] { Timer1Timer(); };
    Timer2 = ctx.clock->createTimer();
    Timer2->setInterval(kPollIntervalMs);
    Timer2->onTimeout = [this] { Timer2Timer(); };

    if (ctx.hid) {
        connect(ctx.hid, &HidController::deviceChange, this, &TMainForm::JvHidDeviceController1DeviceChange);
        connect(ctx.hid, &HidController::deviceRemoval, this, &TMainForm::JvHidDeviceController1Removal);
        connect(ctx.hid, &HidController::deviceCreateError, this, &TMainForm::JvHidDeviceController1DeviceCreateError);
        connect(ctx.hid, &HidController::deviceDataError, this, &TMainForm::JvHidDeviceController1DeviceDataError);
    }
}

TMainForm::~TMainForm()
{
    Timer1->stop();
    Timer2->stop();
    // Device windows go first, while this window's state still exists.
    for (TMDIChild* child : m_mdiArea->findChildren<TMDIChild*>())
        disconnect(child, nullptr, this, nullptr);
    delete m_mdiArea;
    m_mdiArea = nullptr;
    // The readers' handlers refer to this window.
    if (m_ctx.hid) {
        for (HidHandle h : m_readers)
            m_ctx.hid->clearInputHandler(h);
    }
}

void TMainForm::buildWidgets()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    StringGrid1 = new QTableWidget(kGridRows, 2, central);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setFrameShape(QFrame::NoFrame);
    StringGrid1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setFixedWidth(kGridWidth);
    StringGrid1->setColumnWidth(0, kNumberColumnWidth);
    // The status column takes what the number column leaves, so the list
    // never needs a horizontal scroll bar.
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->viewport()->installEventFilter(this);
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int col) { StringGrid1SelectCell(col, row); });
    layout->addWidget(StringGrid1);

    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName(QStringLiteral("MDIClient"));
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(central);

    m_hintBox = new QLineEdit(kDesignHint, central);
    m_hintBox->setObjectName(QStringLiteral("Edit1"));
    m_hintBox->setReadOnly(true);
    m_hintBox->setFont(QFont(QStringLiteral("Tahoma"), 10));
    m_hintBox->setGeometry(330, 8, kHintBoxWidth, 25);
    fitHintBox();
    m_hintBox->raise();

    m_windowMenu = new WindowMenu(*m_mdiArea, this);
    m_languageMenu = new LanguageMenu(m_ctx, m_rules.setting, this);
    menuBar()->addMenu(m_windowMenu->menu());
    menuBar()->addMenu(m_languageMenu->menu());
    m_helpMenu = new HelpMenu(m_ctx, this);
    m_helpMenu->setTexts(m_rules.mainWindowEnglish());
    menuBar()->addMenu(m_helpMenu->menu());
    // A label rather than a status-bar message: hovering a menu item
    // replaces the message with the item's (empty) status tip.
    m_readerAccess = new QLabel(statusBar());
    m_readerAccess->setObjectName(QStringLiteral("ReaderAccess"));
    statusBar()->addWidget(m_readerAccess, 1);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_windowOpened = false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel does not scroll the device list.
    if (watched == StringGrid1->viewport() && event->type() == QEvent::Wheel) {
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- texts and cells ------------------------------------------------------

void TMainForm::applyLanguageTexts()
{
    const bool english = m_rules.mainWindowEnglish();
    setCellText(0, 0, QStringLiteral("№"));
    setCellText(1, 0, english ? QStringLiteral("Devices") : QStringLiteral("Приборы"));
    m_windowMenu->setTexts(english);
    m_languageMenu->setTexts(english);
    m_helpMenu->setTexts(english);
    m_hintBox->setText(english ? QStringLiteral("    Press button on device before start communication!")
                               : QStringLiteral("    Перед началом обмена данными с прибором, нажмите на нем кнопку!"));
    fitHintBox();
}

void TMainForm::fitHintBox()
{
    // The design width cuts the Russian text (and any text in a wider
    // font): the box grows to its text, never shrinks below the design.
    constexpr int kInnerMargin = 2; // QLineEdit's own, each side
    const QMargins text = m_hintBox->textMargins();
    const QMargins contents = m_hintBox->contentsMargins();
    const int frame = m_hintBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_hintBox);
    const int needed = m_hintBox->fontMetrics().horizontalAdvance(m_hintBox->text()) + 2 * (frame + kInnerMargin) +
                       text.left() + text.right() + contents.left() + contents.right() + 2;
    m_hintBox->resize(std::max(kHintBoxWidth, needed), m_hintBox->height());
    m_hintBox->setCursorPosition(0);
}

void TMainForm::bringToFront()
{
    // Out of the task bar if minimized, keeping maximized if it was.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

QString TMainForm::cellText(int col, int row) const
{
    const QTableWidgetItem* item = StringGrid1->item(row, col);
    return item ? item->text() : QString();
}

HidHandle TMainForm::rowReader(int row) const
{
    const QTableWidgetItem* item = StringGrid1->item(row, 1);
    return item ? item->data(kHandleRole).value<HidHandle>() : 0;
}

void TMainForm::setCellText(int col, int row, const QString& text)
{
    if (row < 0 || row >= kGridRows || col < 0 || col > 1)
        return;
    QTableWidgetItem* item = StringGrid1->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        StringGrid1->setItem(row, col, item);
    }
    item->setText(text);
}

void TMainForm::attachReader(int row, HidHandle device)
{
    setCellText(1, row, cellText(1, row));
    StringGrid1->item(row, 1)->setData(kHandleRole, QVariant::fromValue(device));
}

void TMainForm::setStatus(int row, const QString& english, const QString& russian)
{
    if (row >= 1 && row < kGridRows)
        setCellText(1, row, m_rules.mainText(english, russian));
}

// ---- HID layer events -----------------------------------------------------

void TMainForm::JvHidDeviceController1DeviceChange()
{
    m_probePosition = 1;
    m_probeState = kProbeIdle;
    m_echoResult = EchoResult::None;
    m_fieldOnResult = FieldOnResult::None;
    m_readerCount = 0;
    m_readerAccess->clear();
    m_unopenable.clear();

    // Readers that device windows own stay theirs, with their row texts;
    // every other reader of the old list is given back, and the handlers
    // that still point into this window are taken back: a reader that is
    // not taken again must not keep feeding discovery or tag polling.
    QHash<HidHandle, QString> ownedTexts;
    for (int row = 1; row < kGridRows; ++row) {
        const HidHandle h = rowReader(row);
        if (h == 0 || !m_ctx.hid)
            continue;
        if (m_windowReaders.contains(h)) {
            ownedTexts.insert(h, cellText(1, row));
            continue;
        }
        m_ctx.hid->checkIn(h);
        m_ctx.hid->clearInputHandler(h);
    }
    m_readers.clear();
    // Whatever the free readers still owe answers an old phase.
    m_unanswered.clear();
    m_polledReader = 0;
    m_needsFieldOn.clear();
    StringGrid1->clearContents();
    Timer2->stop();

    if (m_ctx.hid) {
        const QList<HidDeviceInfo> devices = m_ctx.hid->enumerate();
        for (int i = 0; i < devices.size(); ++i) {
            if (!JvHidDeviceController1Enumerate(devices[i], i))
                break;
        }
    }
    for (int row = 1; row <= m_readerCount; ++row) {
        if (const auto it = ownedTexts.constFind(rowReader(row)); it != ownedTexts.cend())
            setCellText(1, row, *it);
    }
    // The headers also stand when no HID device is present at all.
    applyLanguageTexts();
    const bool english = m_rules.mainWindowEnglish();
    int row = m_readerCount;
    for (HidHandle h : m_unopenable) {
        if (++row >= kGridRows)
            break;
        const HidOpenFailure failure = m_ctx.hid->openFailure(h);
        const QString node = platform::deviceNodeName(h);
        setCellText(1, row, readerOpenFailureRow(failure, english, node));
        StringGrid1->item(row, 1)->setToolTip(readerOpenFailureText(failure, english, node));
    }
    // An empty list would leave a new user guessing.
    if (m_readerCount == 0 && m_unopenable.isEmpty())
        m_readerAccess->setText(noReaderText(english));
    Timer1->start();
}

bool TMainForm::JvHidDeviceController1Enumerate(const HidDeviceInfo& device, int /*index*/)
{
    applyLanguageTexts();
    if (device.vendorId != kReaderVendorId || device.productId != kReaderProductId)
        return true;
    // The list has rows for 29 readers; any further one is left alone.
    if (m_readerCount + 1 >= kGridRows)
        return true;
    const bool owned = m_windowReaders.contains(device.instanceId);
    // A reader that cannot be opened is skipped. One a window owns is open
    // already and keeps the window's handler.
    if (!owned && !m_ctx.hid->checkOut(device.instanceId))
        return true;
    ++m_readerCount;
    const int n = m_readerCount;
    attachReader(n, device.instanceId);
    setCellText(0, n, QString::number(n));
    if (!owned)
        installFindReader(device.instanceId);
    m_readers.append(device.instanceId);
    return true;
}

void TMainForm::JvHidDeviceController1Removal(HidHandle /*device*/)
{
    if (!m_windowOpened)
        return;
    m_windowOpened = false;
    m_mdiArea->closeAllSubWindows();
    if (m_ctx.prompts) {
        m_ctx.prompts->message(m_rules.setting == LanguageSetting::English
                                   ? QStringLiteral("Connection with reader lost!!!  ")
                                   : QStringLiteral("Произошла потеря соединения с ридером!!!  "));
    }
}

void TMainForm::JvHidDeviceController1DeviceCreateError(HidHandle device)
{
    // Discovery skips the device; it gets a row of its own under the readers
    // and the status bar says which one failed and why, so a missing udev
    // rule can be found.
    if (!m_ctx.hid)
        return;
    m_readerAccess->setText(readerOpenFailureText(m_ctx.hid->openFailure(device), m_rules.mainWindowEnglish(),
                                                  platform::deviceNodeName(device)));
    if (!m_unopenable.contains(device))
        m_unopenable.append(device);
}

void TMainForm::JvHidDeviceController1DeviceDataError(HidHandle /*device*/)
{
    // Nothing to do here: the HID layer has closed the reader and reports
    // it as removed next.
}

// ---- discovery ------------------------------------------------------------

HidHandle TMainForm::readerAt(int position) const
{
    const int i = position - 1;
    return i >= 0 && i < m_readers.size() ? m_readers[i] : 0;
}

HidHandle TMainForm::probedReader() const { return readerAt(m_probePosition); }

int TMainForm::reportLength(HidHandle device) const
{
    return m_ctx.hid ? m_ctx.hid->outputReportLength(device) : 0;
}

void TMainForm::writeFrame(HidHandle device, const QByteArray& frame)
{
    if (device == 0 || !m_ctx.hid || m_windowReaders.contains(device))
        return;
    ++m_unanswered[device];
    m_ctx.hid->writeReport(device, frame);
}

void TMainForm::sendToProbedReader(const QByteArray& frame) { writeFrame(probedReader(), frame); }

bool TMainForm::takesReply(HidHandle device)
{
    if (m_windowReaders.contains(device))
        return false;
    const auto it = m_unanswered.find(device);
    if (it == m_unanswered.end() || *it <= 0)
        return false;
    --*it;
    return true;
}

void TMainForm::skipOwnedReaders()
{
    while (m_probePosition >= 1 && m_probePosition <= m_readerCount && m_windowReaders.contains(probedReader()))
        ++m_probePosition;
}

int TMainForm::nextFreePosition(int from) const
{
    for (int i = 0; i < m_readerCount; ++i) {
        const int pos = (from - 1 + i) % m_readerCount + 1;
        if (!m_windowReaders.contains(readerAt(pos)))
            return pos;
    }
    return 0;
}

void TMainForm::Timer1Timer()
{
    if (m_probePosition < 1)
        return;
    skipOwnedReaders();
    if (m_probePosition > m_readerCount) {
        // Nothing (more) to probe: the readers left are the windows'.
        finishDiscovery();
        return;
    }
    const int len = reportLength(probedReader());
    using namespace cr95hf;
    switch (m_probeState) {
    case kProbeIdle:
        m_probeState = kProbeBoardBC;
        break;
    case kProbeBoardBC:
        sendToProbedReader(boardCommand(kBoardCommands[0], len, kPadDiscovery));
        m_probeState = kProbeBoardB2;
        break;
    case kProbeBoardB2:
        sendToProbedReader(boardCommand(kBoardCommands[1], len, kPadDiscovery));
        m_probeState = kProbeBoardBD;
        break;
    case kProbeBoardBD:
        sendToProbedReader(boardCommand(kBoardCommands[2], len, kPadDiscovery));
        m_probeState = kProbeEcho;
        break;
    case kProbeEcho:
        sendToProbedReader(echo(len, kPadDiscovery));
        m_probeState = kProbeEchoSent;
        break;
    case kProbeEchoSent:
        switch (m_echoResult) {
        case EchoResult::Echoed:
            sendToProbedReader(fieldOn(len, kPadDiscovery));
            m_probeState = kProbeFieldOnSent;
            break;
        case EchoResult::Other:
            // Something answered: wake the board again.
            m_probeState = kProbeBoardBC;
            break;
        case EchoResult::None:
            // Silence: start over from the first reader.
            m_probePosition = 1;
            m_probeState = kProbeIdle;
            break;
        }
        break;
    case kProbeFieldOnSent:
        switch (m_fieldOnResult) {
        case FieldOnResult::Failure:
            m_probeState = kProbeIdle;
            break;
        case FieldOnResult::Success:
            break; // the answer handler has already moved on
        case FieldOnResult::None:
            m_probePosition = 1;
            m_probeState = kProbeBoardBC;
            break;
        }
        break;
    default:
        m_probeState = kProbeIdle;
        break;
    }
}

void TMainForm::Find_Reader(const QByteArray& data)
{
    if (m_probeState == kProbeEchoSent)
        m_echoResult = cr95hf::isEchoReply(data) ? EchoResult::Echoed : EchoResult::Other;

    if (m_probeState == kProbeFieldOnSent) {
        if (!cr95hf::isFieldOnOk(data)) {
            m_fieldOnResult = FieldOnResult::Failure;
            return;
        }
        m_probeState = kProbeBoardBC;
        m_echoResult = EchoResult::None;
        m_fieldOnResult = FieldOnResult::None;
        setStatus(m_probePosition, QStringLiteral("Reader connected"), QStringLiteral("Док-станция подключена"));
        ++m_probePosition;
        skipOwnedReaders();
    }

    if (m_probePosition > m_readerCount)
        finishDiscovery();
}

void TMainForm::finishDiscovery()
{
    // Every free reader answered: poll them for a tag.
    for (HidHandle h : m_readers) {
        if (!m_windowReaders.contains(h))
            installFindM24lr(h);
    }
    Timer1->stop();
    m_probePosition = 1;
    m_pollAnswered = true;
    m_polledReader = 0;
    m_pollWaitMs = 0;
    m_pollIsFieldOn = false;
    Timer2->start();
}

// ---- tag polling ----------------------------------------------------------

void TMainForm::Timer2Timer()
{
    // One outstanding request at a time.
    if (!m_pollAnswered) {
        m_pollWaitMs += kPollIntervalMs;
        if (m_pollWaitMs < kPollReplyTimeoutMs)
            return;
        // The reader never answered: go on with the next one.
        m_pollAnswered = true;
        m_polledReader = 0;
        m_pollIsFieldOn = false;
        ++m_probePosition;
        return;
    }
    if (m_probePosition == m_readerCount + 1 || m_probePosition < 1)
        m_probePosition = 1;
    if (m_probePosition > m_readerCount)
        return;
    // Readers that device windows own are not asked.
    const int pos = nextFreePosition(m_probePosition);
    if (pos == 0)
        return;
    m_probePosition = pos;
    const HidHandle h = probedReader();
    m_pollIsFieldOn = m_needsFieldOn.contains(h);
    if (m_pollIsFieldOn)
        writeFrame(h, cr95hf::fieldOn(reportLength(h), cr95hf::kPadDiscovery));
    else
        writeFrame(h, cr95hf::systemInformation(reportLength(h), cr95hf::kPadDiscovery));
    m_pollAnswered = false;
    m_polledReader = h;
    m_pollWaitMs = 0;
}

void TMainForm::Find_m24lr(const QByteArray& data)
{
    m_tagUidText.clear();
    m_pollAnswered = true;
    m_polledReader = 0;

    const cr95hf::SystemInfo info = cr95hf::parseSystemInformation(data);
    const bool found = info.isStTag;
    if (found) {
        m_tagUidText = info.uidText;
        setStatus(m_probePosition, QStringLiteral("Reader connected; Device found"),
                  QStringLiteral("Док-станция подключена; плата прибор найден"));
        m_languageMenu->checkByMainWindowLanguage(m_rules.mainWindowEnglish());
    } else if (!info.received && m_failedPollCount < 2) {
        // The first two failures of the run are forgiven: ask the same reader again.
        ++m_failedPollCount;
        --m_probePosition;
    } else {
        setStatus(m_probePosition, QStringLiteral("Reader connected"), QStringLiteral("Док-станция подключена"));
    }
    ++m_probePosition;

    if (found && m_resumePolling) {
        Timer2->stop();
        m_resumePolling = false;
    }
}

void TMainForm::installFindReader(HidHandle device)
{
    m_ctx.hid->setInputHandler(device, [this, device](const QByteArray& data) {
        // Only the reader being probed is listened to.
        if (takesReply(device) && device == probedReader())
            Find_Reader(data);
    });
}

void TMainForm::installFindM24lr(HidHandle device)
{
    m_ctx.hid->setInputHandler(device, [this, device](const QByteArray& data) {
        // Only the answer to the outstanding read counts.
        if (!takesReply(device) || m_pollAnswered || device != m_polledReader)
            return;
        if (m_pollIsFieldOn)
            pollFieldOnAnswered(device, data);
        else
            Find_m24lr(data);
    });
}

void TMainForm::pollFieldOnAnswered(HidHandle device, const QByteArray& data)
{
    m_pollAnswered = true;
    m_polledReader = 0;
    m_pollIsFieldOn = false;
    // With the field on, the next tick asks the same reader for its tag;
    // a reader that refuses gets its turn again after the others.
    if (cr95hf::isFieldOnOk(data))
        m_needsFieldOn.remove(device);
    else
        ++m_probePosition;
}

void TMainForm::installMainHandler(HidHandle device)
{
    if (Timer1->isActive())
        installFindReader(device);
    else
        installFindM24lr(device);
}

// ---- device windows -------------------------------------------------------

HidHandle TMainForm::selectedReader() const { return rowReader(m_selectedRow); }

QList<TMDIChild*> TMainForm::deviceWindows() const
{
    QList<TMDIChild*> out;
    if (!m_mdiArea)
        return out;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        // A closed window may wait for its deletion a little longer.
        if (sub->isHidden())
            continue;
        if (auto* child = qobject_cast<TMDIChild*>(sub->widget()))
            out.append(child);
    }
    return out;
}

QMdiSubWindow* TMainForm::subWindowOf(const QString& name) const
{
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        if (!sub->isHidden() && sub->widget() && sub->widget()->objectName() == name)
            return sub;
    }
    return nullptr;
}

TMDIChild* TMainForm::findDeviceWindow(const QString& name) const
{
    QMdiSubWindow* sub = subWindowOf(name);
    return sub ? qobject_cast<TMDIChild*>(sub->widget()) : nullptr;
}

void TMainForm::StringGrid1SelectCell(int /*col*/, int row)
{
    if (row < 0 || row >= kGridRows)
        return;
    const HidHandle device = rowReader(row);
    if (device == 0)
        return;
    const bool english = m_rules.mainWindowEnglish();
    const QString name = (english ? QStringLiteral("Device") : QStringLiteral("Прибор")) + QString::number(device);
    m_languageMenu->checkByMainWindowLanguage(english);
    m_selectedRow = row;

    if (QMdiSubWindow* sub = subWindowOf(name)) {
        if (sub->isMinimized())
            sub->showNormal();
        m_mdiArea->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    if (cellText(1, row).size() >= kDeviceFoundMinLength)
        openDeviceWindow(name, device);
}

void TMainForm::openDeviceWindow(const QString& name, HidHandle device)
{
    m_hintBox->hide();
    auto* child = createDeviceWindow(m_ctx, *this, nullptr, m_history);
    m_captionPrefix = m_rules.mainText(QStringLiteral("Device №: "), QStringLiteral("Прибор №: "));
    child->setWindowTitle(m_captionPrefix);
    child->setObjectName(name);
    child->setTagValue(device);
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The window's reader may be left without a handler once it is gone.
    connect(child, &QObject::destroyed, this, [this] { adoptIdleReaders(); });
    sub->showMaximized();
    child->FormShow();
}

void TMainForm::deviceWindowShown()
{
    // Discovery still under way goes on over the free readers, so that it
    // always ends in tag polling.
    Timer2->stop();
    m_windowOpened = true;
    m_hintBox->hide();
}

bool TMainForm::rowShowsDevice(HidHandle reader) const
{
    const int row = int(m_readers.indexOf(reader)) + 1;
    return row >= 1 && cellText(1, row).size() >= kDeviceFoundMinLength;
}

void TMainForm::startTagPolling()
{
    if (!Timer2->isActive()) {
        // Whatever was asked before polling stopped is no longer awaited.
        m_pollAnswered = true;
        m_polledReader = 0;
        m_pollIsFieldOn = false;
        m_pollWaitMs = 0;
    }
    Timer2->start();
}

int TMainForm::takeReader(HidHandle reader)
{
    if (reader == 0)
        return 0;
    m_windowReaders.insert(reader);
    m_needsFieldOn.remove(reader);
    const int owed = m_unanswered.value(reader);
    m_unanswered.remove(reader);
    if (!m_pollAnswered && reader == m_polledReader) {
        // The read will not be answered to tag polling: ask the next reader.
        m_pollAnswered = true;
        m_polledReader = 0;
        m_pollIsFieldOn = false;
        ++m_probePosition;
    }
    if (Timer1->isActive() && reader == probedReader()) {
        // Discovery goes on with the next reader.
        ++m_probePosition;
        m_probeState = kProbeBoardBC;
        m_echoResult = EchoResult::None;
        m_fieldOnResult = FieldOnResult::None;
        skipOwnedReaders();
        if (m_probePosition > m_readerCount)
            finishDiscovery();
    }
    return owed;
}

void TMainForm::resumeTagPolling(HidHandle reader)
{
    // The row of the reader given back: with several device windows open the
    // last-clicked row may belong to another one.
    const int row = int(m_readers.indexOf(reader)) + 1;
    if (row >= 1 && row < kGridRows) {
        setCellText(1, row,
                    m_rules.setting == LanguageSetting::English ? QStringLiteral("Reader connected")
                                                                : QStringLiteral("Ридер подключен"));
    }
    m_windowReaders.remove(reader);
    m_unanswered.remove(reader);
    m_resumePolling = true;
    if (reader != 0 && m_readers.contains(reader))
        installMainHandler(reader);
    // Discovery, when it runs, ends in tag polling by itself.
    if (!Timer1->isActive())
        startTagPolling();
}

void TMainForm::deviceWindowClosed(HidHandle reader)
{
    if (!Timer1->isActive())
        m_probePosition = 1;
    m_resumePolling = false;
    m_windowReaders.remove(reader);
    m_unanswered.remove(reader);
    if (reader != 0 && m_readers.contains(reader) && m_ctx.hid && m_ctx.hid->isCheckedOut(reader)) {
        installMainHandler(reader);
        // A reader whose row no longer shows its detector (the window gave
        // it back on the way) is polled again, so the row can be opened
        // again. The window's last exchange left the field off.
        if (!Timer1->isActive() && !rowShowsDevice(reader)) {
            m_needsFieldOn.insert(reader);
            startTagPolling();
        }
    }
    adoptIdleReaders();
}

void TMainForm::adoptIdleReaders()
{
    if (!m_ctx.hid)
        return;
    for (HidHandle h : m_readers) {
        if (m_windowReaders.contains(h) || !m_ctx.hid->isCheckedOut(h) || m_ctx.hid->hasInputHandler(h))
            continue;
        installMainHandler(h);
    }
}

} // namespace zt
