/*
 * Reprograms the detector from a .bin image over the NFC reader, and on its own sends the
 * leave-bootloader word for "Run Firmware". A transfer walks the Phase values in order: ZeroWords
 * clears mailbox blocks 0 and 1, Switching puts the detector into its bootloader, Erase, Pages
 * writes each page and reads its marker, EndBlock writes the end block built from the file's
 * version, Exit leaves the bootloader, and Verify compares the reported version with the file's.
 * One frame is awaited at a time: send() sets m_await and arms m_replyTimer. Each fitting HID
 * report or reply timeout goes through reply() to the current phase's handler, with a null pointer
 * standing for a failed frame. m_timer3, m_timerForFirmware and m_step pace the phases, m_deadline
 * bounds each step, and stopTransfer() and endOperation() stop all five timers and return to Idle.
 */
#include "bootloader/FirmwareProgrammer.h"

#include "device/MainPage.h"
#include "device/TMDIChild.h"
#include "nfc/CR95HF.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {
namespace {

// Bytes in one tag block: every block write carries this many, and statusBlock0() keeps this many
// bytes of a read.
constexpr int kBlock = 4;
constexpr int kHeaderBlockIndex = firmware::kPageBlocks - 1; // CounterForFlash of block 0

// Block 0 of a status read answer; empty for any other reply.
QByteArray statusBlock0(const QByteArray* data)
{
    return data && cr95hf::isReadOk(*data) ? cr95hf::readData(*data).left(kBlock) : QByteArray();
}

// A null reply, which stands for a timed-out frame, is never an acknowledgement.
bool isWriteAck(const QByteArray* data) { return data && cr95hf::isBlockWriteOk(*data); }

} // namespace

// Puts the button and progress bar at the top of the shared controls layout and wires the five
// timers. m_timerForFirmware serves both Pages and EndBlock, and m_step's single shot means
// something different in each phase, so both dispatch on m_phase when they fire.
FirmwareProgrammer::FirmwareProgrammer(TMDIChild& window, QVBoxLayout& controls, QObject* parent)
    : QObject(parent), w(window), m_timer3(window.context().clock->createTimer()),
      m_timerForFirmware(window.context().clock->createTimer()), m_replyTimer(window.context().clock->createTimer()),
      m_step(window.context().clock->createTimer()), m_deadline(window.context().clock->createTimer())
{
    programButton = new QPushButton(QStringLiteral("Program From File"));
    programButton->setObjectName(QStringLiteral("ProgramFromFile"));
    programButton->setMinimumWidth(180);
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("FirmwareProgress"));
    progressBar->setMinimumWidth(420);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    controls.insertWidget(0, programButton);
    controls.insertWidget(1, progressBar);

    m_timer3->setInterval(kPageTickMs);
    m_timer3->onTimeout = [this] { Timer3Timer(); };
    m_timerForFirmware->setInterval(kPageTickMs);
    m_timerForFirmware->onTimeout = [this] {
        if (m_phase == Phase::EndBlock)
            endBlockTick();
        else
            TimerForFirmwareTimer();
    };
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setInterval(kReplyTimeoutMs);
    m_replyTimer->onTimeout = [this] { replyTimedOut(); };
    m_step->setSingleShot(true);
    // In Verify the same single shot first asks for the version. Once versionRead() has set
    // m_versionDone, it ends the operation. In Switching it resumes the step held in m_switchStep.
    m_step->onTimeout = [this] {
        if (m_phase == Phase::ZeroWords)
            fieldOn();
        else if (m_phase == Phase::Switching)
            switchStep();
        else if (m_phase == Phase::Exit || (m_phase == Phase::Verify && !m_versionDone))
            askVersion();
        else if (m_phase == Phase::Verify)
            endOperation();
    };
    m_deadline->setSingleShot(true);
    m_deadline->onTimeout = [this] { phaseDeadline(); };

    connect(programButton, &QPushButton::clicked, this, [this] { w.guarded([this] { Button72Click(); }); });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    // Acts only while the version answer is still owed and no re-ask is already scheduled.
    // askVersion() counts every ask, and after kMaxVersionAsks the version is reported as not
    // read.
    w.addGiveUpHandler([this] {
        if (m_phase != Phase::Verify || m_versionDone || m_step->isActive())
            return;
        // The application may still be starting, or a frame was lost: ask again.
        if (m_versionAsks < kMaxVersionAsks)
            m_step->start(kApplicationStartMs);
        else
            versionNotRead();
    });
    // Closing the form drops every pending timer and the version connection and parks the state
    // machine in Idle. The claimReader callbacks, which check the phase, then start nothing.
    w.addFormCloseHandler([this] {
        for (Timer* t : {m_timer3.get(), m_timerForFirmware.get(), m_replyTimer.get(), m_step.get(), m_deadline.get()})
            t->stop();
        disconnect(m_versionConnection);
        m_phase = Phase::Idle;
        m_await = Await::None;
    });
}

FirmwareProgrammer::~FirmwareProgrammer() = default;

void FirmwareProgrammer::applyCaptions(bool english)
{
    programButton->setText(english ? QStringLiteral("Program From File") : QStringLiteral("Прошить из файла"));
}

void FirmwareProgrammer::message(const QString& english, const QString& russian)
{
    // Shows a warning box in the language the log uses; every caller passes both texts.
    w.context().prompts->message(w.logEnglish() ? english : russian, QString(), Prompts::Icon::Warning);
}

// Start.

void FirmwareProgrammer::Button72Click()
{
    // Refused while another operation or this one runs; nothing is asked and no file is read then.
    if (w.refuseWhileOperation() || running())
        return;
    const bool en = w.logEnglish();
    const QString caption = en ? QStringLiteral("Program From File") : QStringLiteral("Прошить из файла");
    const QString path = w.context().prompts->openFileName(
        caption, w.context().appDir,
        en ? QStringLiteral("Firmware (*.bin);;All files (*)") : QStringLiteral("Прошивка (*.bin);;Все файлы (*)"));
    if (path.isEmpty()) {
        message(QStringLiteral("File not selected!"), QStringLiteral("Файл не выбран!"));
        return;
    }

    // Everything about the image is checked before the first frame goes out.
    QFile file(path);
    QByteArray image;
    // A file that cannot be opened leaves isOpen() false, and a failed read sets error(), so both
    // routes reach the same message with Qt's error string.
    if (file.open(QIODevice::ReadOnly))
        image = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        message(QStringLiteral("The firmware file \"%1\" cannot be read: %2").arg(path, file.errorString()),
                QStringLiteral("Не удалось прочитать файл прошивки \"%1\": %2").arg(path, file.errorString()));
        return;
    }
    const firmware::ImageCheck check = firmware::checkImage(image);
    if (!check.ok()) {
        message(firmware::problemText(check, true, path), firmware::problemText(check, false, path));
        return;
    }
    // lastPage() gives the index of the image's last page, which later becomes CountBlock384 and
    // sets the progress range; it may not exceed kMaxLastPage.
    if (firmware::lastPage(image.size()) > kMaxLastPage) {
        message(QStringLiteral("The firmware file is too large (%1 bytes).").arg(image.size()),
                QStringLiteral("Файл прошивки слишком велик (%1 байт).").arg(image.size()));
        return;
    }

    // The user sees what is about to replace what.
    QString now = w.SW_Dev.isEmpty() ? (en ? QStringLiteral("unknown") : QStringLiteral("неизвестна"))
                                     : firmware::Version{w.GetInfDeviceS.sw_maj, w.GetInfDeviceS.sw_min}.text();
    if (m_flashIncomplete)
        now = en ? QStringLiteral("incomplete (an earlier transfer did not finish)")
                 : QStringLiteral("неполная (предыдущая прошивка не завершена)");
    const QString name = QFileInfo(path).fileName();
    const QString question =
        en ? QStringLiteral("Program the detector with the file \"%1\"?\n\nFirmware in the detector now: %2\n"
                            "Firmware in the file: %3")
                 .arg(name, now, check.version.text())
           : QStringLiteral("Прошить прибор файлом \"%1\"?\n\nПрошивка в приборе сейчас: %2\nПрошивка в файле: %3")
                 .arg(name, now, check.version.text());
    if (!w.context().prompts->question(question, caption))
        return;
    // beginOperation can still refuse; m_operation then stays false and no state has changed.
    if (!w.beginOperation(OperationKind::FirmwareTransfer))
        return;
    m_operation = true;
    // The bytes checked are the bytes sent, whatever happens to the file.
    m_image = image;
    m_version = check.version;
    VersionFirmware = m_version.text();
    FirmwareFile = path;
    // The phase is set before the reader is claimed so the callback can tell whether the transfer
    // was dropped meanwhile. A form close sets Idle, and the callback then starts nothing.
    m_phase = Phase::ZeroWords;
    // A reader given back to tag polling is taken back, and polling's last
    // replies let pass, first.
    const std::weak_ptr<int> alive = m_alive;
    w.claimReader([this, alive] {
        if (!alive.expired() && m_phase == Phase::ZeroWords)
            startTransfer();
    });
}

// Resets the per-transfer counters. m_zeroWord = -1 marks that the field-on reply is still owed
// before the first zero word.
void FirmwareProgrammer::startTransfer()
{
    w.exchange().stopTimer();
    w.exchange().FlagStateOnOff = 0;
    FlagEndWriteFlash = 0;
    m_strays = 0;
    m_retries = 0;
    m_silentFrames = 0;
    m_zeroWord = -1;
    progressBar->setValue(0);
    install();
    // A frame given up on may still be answered: a stale marker must not
    // pass for one of this transfer's, so its first frame waits until such
    // a reply can no longer come.
    const int wait = m_lastTimeoutMs < 0 ? 0 : int(m_lastTimeoutMs + kLateReplyMs - w.context().clock->elapsedMs());
    enter(Phase::ZeroWords, kZeroWordsDeadlineMs + std::max(wait, 0));
    w.ProgramLog(LogColour::Black, QStringLiteral("Read status bootloader.."),
                 QStringLiteral("Чтение статуса бутлоадера.."));
    w.ProgramLog(LogColour::Black, QStringLiteral("Start Firmware.."), QStringLiteral("Прошивка.."));
    if (wait > 0) {
        w.ProgramLog(LogColour::Black,
                     QStringLiteral("Waiting %1 s for the reader's late replies..").arg((wait + 999) / 1000),
                     QStringLiteral("Ожидание запоздавших ответов считывателя: %1 с..").arg((wait + 999) / 1000));
        m_step->start(wait);
        return;
    }
    // The field may be off since the last exchange: the words need it on.
    fieldOn();
}

// Every phase change and every new page restarts m_deadline and clears the frame retry count. A
// deadline therefore bounds time without progress in the current step, not the whole transfer.
void FirmwareProgrammer::enter(Phase phase, int deadlineMs)
{
    m_phase = phase;
    m_retries = 0;
    m_deadline->start(deadlineMs);
}

// Frames and replies.

void FirmwareProgrammer::install()
{
    const HidHandle reader = w.reader();
    if (reader == 0)
        return;
    // The handler holds only a weak reference to m_alive, so reports arriving after this object is
    // gone never reach onReport().
    w.context().hid->setInputHandler(reader, [this, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock())
            onReport(data);
    });
}

// Decides by result code and length byte whether a report can answer the awaited frame. Example:
// when a write is awaited, a kResultFrame reply of length 0x24 is a read answer and is refused.
// When a field command is awaited, any kResultFrame reply is refused. With nothing awaited,
// nothing fits.
bool FirmwareProgrammer::fits(const QByteArray& data) const
{
    // A reply cut short says too little to belong elsewhere: the awaited
    // frame failed.
    if (data.size() < 2)
        return true;
    const std::uint8_t code = cr95hf::resultCode(data);
    const auto length = std::uint8_t(data[1]);
    const bool fieldReply = code == cr95hf::kResultOk;
    const bool writeAck = code == cr95hf::kResultFrame && length == 0x04;
    const bool readData = code == cr95hf::kResultFrame && length == 0x24;
    switch (m_await) {
    case Await::Field:
        return code != cr95hf::kResultFrame;
    case Await::Write:
        return !fieldReply && !readData;
    case Await::Read:
        return !fieldReply && !writeAck;
    case Await::None:
        break;
    }
    return false;
}

void FirmwareProgrammer::onReport(const QByteArray& data)
{
    // In Verify the version arrives through deviceInformationDecoded, so reports reaching this
    // handler are not frames of the state machine.
    if (m_phase == Phase::Idle || m_phase == Phase::Verify)
        return;
    if (m_await == Await::None || !fits(data)) {
        // A copy, a late reply or one owed to a frame given up: it proves
        // nothing about the frame in flight.
        ++m_strays;
        if (m_phase == Phase::EndBlock)
            m_endBlockSuspect = true;
        return;
    }
    // m_await is cleared before the phase handler runs, so the handler can send its next frame at
    // once.
    m_await = Await::None;
    m_replyTimer->stop();
    m_silentFrames = 0;
    reply(&data);
}

void FirmwareProgrammer::replyTimedOut()
{
    // A reply that arrived just before the timer fired has already cleared m_await, so this
    // timeout is ignored.
    if (m_await == Await::None)
        return;
    m_await = Await::None;
    // Recorded so the next startTransfer() can wait out a late answer to this frame.
    m_lastTimeoutMs = w.context().clock->elapsedMs();
    // A reader that answers nothing at all stops the transfer whatever the
    // phase's own budget.
    if (++m_silentFrames >= kMaxFrameRetries) {
        stopTransfer(QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
        return;
    }
    reply(nullptr);
}

// The reply timer runs even when no reader handle is open and nothing is written, so such a frame
// ends as a timeout.
void FirmwareProgrammer::send(Await kind, const QByteArray& report)
{
    m_await = kind;
    m_replyTimer->start(kReplyTimeoutMs);
    if (const HidHandle reader = w.reader(); reader != 0)
        w.context().hid->writeReport(reader, report);
}

void FirmwareProgrammer::writeBlock(int block, const QByteArray& four)
{
    // b starts zeroed, so a shorter input is padded: two bytes of data give a block ending in two
    // zero bytes.
    cr95hf::Block b{};
    for (int i = 0; i < kBlock && i < four.size(); ++i)
        b[std::size_t(i)] = std::uint8_t(four[i]);
    send(Await::Write, cr95hf::blockWrite(std::uint8_t(block), b, w.context().hid->outputReportLength(w.reader())));
}

void FirmwareProgrammer::statusRead()
{
    // Reads eight blocks from block 0; this file only uses block 0, through statusBlock0().
    send(Await::Read, cr95hf::readEightBlocks(0, w.context().hid->outputReportLength(w.reader())));
}

void FirmwareProgrammer::fieldOn() { send(Await::Field, cr95hf::fieldOn(w.context().hid->outputReportLength(w.reader()))); }

void FirmwareProgrammer::fieldOff()
{
    send(Await::Field, cr95hf::fieldOff(w.context().hid->outputReportLength(w.reader())));
}

// Hands a fitting reply, or null for a timed-out frame, to the current phase; Idle and Verify take
// no frames.
void FirmwareProgrammer::reply(const QByteArray* data)
{
    switch (m_phase) {
    case Phase::ZeroWords:
        zeroWordsReply(data);
        break;
    case Phase::Switching:
        switchReply(data);
        break;
    case Phase::Erase:
        eraseReply(data);
        break;
    case Phase::Pages:
        pageReply(data);
        break;
    case Phase::EndBlock:
        endBlockReply(data);
        break;
    case Phase::Exit:
        exitReply(data);
        break;
    case Phase::RunFirmware:
        runReply(data);
        break;
    case Phase::Idle:
    case Phase::Verify:
        break;
    }
}

// Counts one more failure of the same frame; true means send it again. A frame thus goes out at
// most kMaxFrameRetries + 1 times before the transfer stops.
bool FirmwareProgrammer::retryFrame(int& retries)
{
    if (++retries <= kMaxFrameRetries)
        return true;
    stopTransfer(QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
    return false;
}

// The mailbox is cleared: two zero words.

void FirmwareProgrammer::zeroWordsReply(const QByteArray* data)
{
    // First the field-on answer is owed: any reply will do, and only a timeout is retried.
    if (m_zeroWord < 0) {
        if (!data) {
            if (retryFrame(m_retries))
                fieldOn();
            return;
        }
        m_retries = 0;
        m_zeroWord = 0;
        writeBlock(0, QByteArray(kBlock, '\0'));
        return;
    }
    // Each zero word needs a real write acknowledgement; otherwise the same block is written
    // again.
    if (!isWriteAck(data)) {
        if (retryFrame(m_retries))
            writeBlock(m_zeroWord, QByteArray(kBlock, '\0'));
        return;
    }
    m_retries = 0;
    if (m_zeroWord == 0) {
        m_zeroWord = 1;
        writeBlock(1, QByteArray(kBlock, '\0'));
        return;
    }
    // Both words are acknowledged, so the switch begins after a kSwitchFirstMs pause, through
    // m_step and switchStep().
    enter(Phase::Switching, kSwitchDeadlineMs);
    m_switchStep = SwitchStep::FieldOnFirst;
    m_switchPasses = 0;
    m_step->start(kSwitchFirstMs);
}

// The bootloader switch.

void FirmwareProgrammer::switchStep()
{
    switch (m_switchStep) {
    case SwitchStep::FieldOnFirst:
        fieldOn();
        break;
    case SwitchStep::Pause:
        m_switchStep = SwitchStep::StatusRead;
        ++m_switchPasses;
        statusRead();
        break;
    case SwitchStep::StatusRead:
        statusRead();
        break;
    case SwitchStep::SwitchWord1:
    case SwitchStep::SwitchWord2:
    case SwitchStep::FieldOff:
    case SwitchStep::FieldOn:
        break;
    }
}

void FirmwareProgrammer::switchReply(const QByteArray* data)
{
    switch (m_switchStep) {
    case SwitchStep::FieldOnFirst:
        if (!data) {
            if (retryFrame(m_retries))
                fieldOn();
            return;
        }
        m_retries = 0;
        m_switchStep = SwitchStep::StatusRead;
        ++m_switchPasses;
        statusRead();
        return;
    case SwitchStep::StatusRead: {
        // A failed or unreadable status read is retried after kEraseTickMs, through the StatusRead
        // case of switchStep(), within the frame retry limit.
        if (!data || !cr95hf::isReadOk(*data)) {
            // Read again a moment later.
            if (retryFrame(m_retries))
                m_step->start(kEraseTickMs);
            return;
        }
        m_retries = 0;
        // The idle marker in block 0 means the bootloader already runs, and the field is then
        // cycled off and on before the erase.
        if (statusBlock0(data) == boot::bytes(boot::kBootloaderIdleMarker)) {
            if (w.activePage() != TMDIChild::PageFirmware)
                w.ProgramLog(LogColour::Black, QStringLiteral("Bootloader switched."),
                             QStringLiteral("Прибор переведен в режим бутлоадера."));
            m_switchStep = SwitchStep::FieldOff;
            fieldOff();
            return;
        }
        // A pass is each status read after a fresh field on or a pause. Example: with
        // kMaxSwitchPasses at 3, the word goes out in passes 1 and 2, and a third non-idle read
        // stops the transfer.
        if (m_switchPasses >= kMaxSwitchPasses) {
            stopTransfer(
                QStringLiteral("The detector did not switch to the bootloader (%1 attempts).").arg(m_switchPasses),
                QStringLiteral("Прибор не перешел в режим бутлоадера (попыток: %1).").arg(m_switchPasses));
            return;
        }
        w.ProgramLog(LogColour::Black, QStringLiteral("Switching bootloader..."),
                     QStringLiteral("Переход в бутлоадер.."));
        m_switchStep = SwitchStep::SwitchWord1;
        writeBlock(0, boot::bytes(boot::kEnterBootloaderWord));
        return;
    }
    case SwitchStep::SwitchWord1:
        // The word goes out twice whatever its reply: the next status read
        // tells whether it was taken.
        m_switchStep = SwitchStep::SwitchWord2;
        writeBlock(0, boot::bytes(boot::kEnterBootloaderWord));
        return;
    // The second word is answered or timed out, so the detector gets kSwitchPassMs before the
    // Pause step reads its status again.
    case SwitchStep::SwitchWord2:
        m_switchStep = SwitchStep::Pause;
        m_step->start(kSwitchPassMs);
        return;
    case SwitchStep::FieldOff:
        // Any reply confirms the field off.
        if (!data && !retryFrame(m_retries))
            return;
        // A timeout with retries left sends field off again; when none are left, retryFrame() has
        // already stopped the transfer.
        if (!data) {
            fieldOff();
            return;
        }
        m_retries = 0;
        m_switchStep = SwitchStep::FieldOn;
        fieldOn();
        return;
    case SwitchStep::FieldOn:
        if (!data) {
            if (retryFrame(m_retries))
                fieldOn();
            return;
        }
        // The field is back on, so the erase starts.
        StartProgramFlash();
        return;
    case SwitchStep::Pause:
        return;
    }
}

// The erase.

void FirmwareProgrammer::StartProgramFlash()
{
    enter(Phase::Erase, kEraseDeadlineMs);
    delay = kMarkerWaitTicks;
    WaitAnswerC0D0 = 0;
    ConterWaitC1D1 = 0;
    FlagSendCODO = 0;
    ConterWaitABCD = 0;
    FlagEndWriteFlash = 0;
    CounterEndFlash = 0;
    CountError = 0;
    SizeForFlash = int(m_image.size());
    CountBlock384 = firmware::lastPage(m_image.size());
    CounterForFlash = -1;
    CounterForFlashBlock = -1;
    counterdoubleflash = 0;
    WaitForAnswerReadyFlash = 0;
    progressBar->setRange(0, CountBlock384 + 1);
    progressBar->setValue(0);
    // The first tick comes after kPageTickMs; Timer3Timer() then sets kEraseTickMs for the rest of
    // the erase.
    m_timer3->start(kPageTickMs);
}

// Runs one erase step per tick. While FlagSendCODO is 0, status reads wait for the idle marker.
// After that, the erase word goes out while WaitAnswerC0D0 is 0, and then status reads poll for
// the erase-done marker. Both waits are bounded by replies that eraseReply() counts.
void FirmwareProgrammer::Timer3Timer()
{
    m_timer3->setInterval(kEraseTickMs);
    // One frame at a time.
    if (m_await != Await::None)
        return;
    if (FlagSendCODO == 0) {
        if (ConterWaitABCD >= kMaxEraseAnswers) {
            message(QStringLiteral("Error"), QStringLiteral("Ошибка"));
            stopTransfer(QStringLiteral("The bootloader did not show its idle marker."),
                         QStringLiteral("Бутлоадер не показал маркер готовности."));
            return;
        }
        statusRead();
        return;
    }
    if (ConterWaitC1D1 >= kMaxEraseAnswers) {
        message(QStringLiteral("Error"), QStringLiteral("Ошибка"));
        stopTransfer(QStringLiteral("The erase did not end."), QStringLiteral("Очистка памяти не завершилась."));
        return;
    }
    if (WaitAnswerC0D0 == 0) {
        w.ProgramLog(LogColour::Black, QStringLiteral("Erase flash.."), QStringLiteral("Очистка памяти.."));
        // From the first erase word on, the detector's flash may be empty.
        m_flashIncomplete = true;
        writeBlock(0, boot::bytes(firmware::kEraseWord));
    } else {
        statusRead();
    }
}

// An acknowledged write, the erase word's, and a readable status both reset m_retries. Only other
// replies and timeouts add up towards kMaxEraseFailures.
void FirmwareProgrammer::eraseReply(const QByteArray* data)
{
    const QByteArray block0 = statusBlock0(data);
    // The tag is passive while the bootloader erases: a run of failed
    // frames means the reader lost it.
    if (block0.isEmpty() && !isWriteAck(data)) {
        if (++m_retries >= kMaxEraseFailures) {
            stopTransfer(QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
            return;
        }
    } else {
        m_retries = 0;
    }
    if (block0 == boot::bytes(boot::kBootloaderIdleMarker)) {
        // Idle after an acknowledged erase word: the word was not taken.
        FlagSendCODO = 1;
        ConterWaitABCD = 0;
        WaitAnswerC0D0 = 0;
        return;
    }
    // Any other reply, failed ones included, counts towards ConterWaitABCD. Until the idle marker
    // has been seen, nothing more is done with it.
    ++ConterWaitABCD;
    if (FlagSendCODO != 1)
        return;
    ++ConterWaitC1D1;
    // C1D1 counts only once this transfer's erase word has gone out.
    if (m_flashIncomplete && firmware::isEraseDone(block0)) {
        w.ProgramLog(LogColour::Black, QStringLiteral("Erase completed"), QStringLiteral("Очистка завершена!"));
        ConterWaitC1D1 = 0;
        m_timer3->stop();
        startPages();
    } else if (isWriteAck(data)) {
        WaitAnswerC0D0 = 1;
    }
}

// The pages.

void FirmwareProgrammer::startPages()
{
    m_phase = Phase::Pages;
    WaitAnswerC0D0 = 0;
    CounterForFlashBlock = -1;
    prepareNextPage(false);
    m_timerForFirmware->start(kPageTickMs);
}

// A resend keeps the page, its error count and its deadline, and counts one more send. A new page
// advances CounterForFlashBlock, resets CountError and m_pageSends, and restarts the deadline.
// Both rebuild the buffer and restart at block 1 with no marker read pending.
void FirmwareProgrammer::prepareNextPage(bool resend)
{
    if (resend) {
        ++m_pageSends;
    } else {
        ++CounterForFlashBlock;
        CountError = 0;
        m_pageSends = 1;
        enter(Phase::Pages, kPageDeadlineMs);
    }
    counterdoubleflash = 0;
    countertimeoutflash = 0;
    WaitForAnswerReadyFlash = 0;
    m_headerOut = false;
    w.ProgramLog(LogColour::Black, QStringLiteral("Send page №%1").arg(CounterForFlashBlock),
                 QStringLiteral("Отправление блока №%1").arg(CounterForFlashBlock));
    CR95HF_MakeBufferForFlash();
    CounterForFlash = 0;
}

// m_page then supplies the page block by block, as laid out by firmware::pageBuffer().
void FirmwareProgrammer::CR95HF_MakeBufferForFlash() { m_page = firmware::pageBuffer(m_image, CounterForFlashBlock); }

// Marks a marker read as pending, which makes later ticks count towards delay, and starts that
// count from zero.
void FirmwareProgrammer::CR95HF_GetAnswerFlash()
{
    WaitForAnswerReadyFlash = 1;
    countertimeoutflash = 0;
    statusRead();
}

// Runs one page step per tick, and is also called straight after each reply. CounterForFlash walks
// the page: values below kHeaderBlockIndex write block CounterForFlash + 1, kHeaderBlockIndex
// writes block 0, and higher values ask for the marker. Example: CounterForFlash 2 writes block 3
// with page bytes 12 to 15.
void FirmwareProgrammer::TimerForFirmwareTimer()
{
    if (m_phase != Phase::Pages)
        return;
    // A marker read runs out at the 46th tick after it.
    if (WaitForAnswerReadyFlash == 1 && countertimeoutflash <= delay && ++countertimeoutflash <= delay)
        return;
    // Once the counter passes delay it stays at delay + 1, because the first test then fails
    // before the increment, and every later tick reaches this line. A frame still awaited holds
    // the step back.
    if (m_await != Await::None)
        return;
    // The marker wait ran out without pageReply() seeing this page's marker, since a match clears
    // the flag.
    if (WaitForAnswerReadyFlash == 1) {
        WaitForAnswerReadyFlash = 0;
        ++counterdoubleflash;
        // Two marker reads per send of a page; then it goes again, all 98 blocks.
        if (counterdoubleflash < 2) {
            CR95HF_GetAnswerFlash();
            return;
        }
        // A page resent kMaxPageSends times without its marker stops the transfer; otherwise it
        // restarts at block 1 in this same tick.
        if (m_pageSends >= kMaxPageSends) {
            stopTransfer(QStringLiteral("Page №%1 was not taken after %2 sends.").arg(CounterForFlashBlock).arg(m_pageSends),
                         QStringLiteral("Блок №%1 не принят после %2 отправок.").arg(CounterForFlashBlock).arg(m_pageSends));
            return;
        }
        prepareNextPage(true);
    }
    // Blocks 1 … 97, then block 0 with the page header, then the marker.
    if (CounterForFlash >= 0 && CounterForFlash < kHeaderBlockIndex) {
        writeBlock(CounterForFlash + 1, m_page.mid((CounterForFlash + 1) * kBlock, kBlock));
    } else if (CounterForFlash == kHeaderBlockIndex) {
        writeBlock(0, m_page.left(kBlock));
    } else if (CounterForFlash > kHeaderBlockIndex) {
        // Set only once block 0 with the header has been acknowledged, so no marker read before
        // that can complete the page.
        m_headerOut = true;
        CR95HF_GetAnswerFlash();
    }
}

void FirmwareProgrammer::pageReply(const QByteArray* data)
{
    if (WaitForAnswerReadyFlash == 1) {
        // A marker read: the page is in flash only when the marker names it.
        // An earlier page's marker means the header has not been taken yet.
        const auto page = firmware::pageDoneNumber(statusBlock0(data));
        if (m_headerOut && page && *page == CounterForFlashBlock) {
            w.ProgramLog(LogColour::Black, QStringLiteral("Page №%1 recorded successfully!").arg(*page),
                         QStringLiteral("Блок №%1 успешно записан!").arg(*page));
            CounterForFlash = -1;
            WaitForAnswerReadyFlash = 0;
            counterdoubleflash = 0;
            progressBar->setValue(CounterForFlashBlock + 1);
            // The last page index is CountBlock384. With lastPage 4, the page with index 4 leads
            // to the end block.
            if (CounterForFlashBlock == CountBlock384) {
                startEndBlock();
                return;
            }
            prepareNextPage(false);
            m_timerForFirmware->start(kPageTickMs);
            TimerForFirmwareTimer();
            return;
        }
        // A wrong, earlier or unreadable marker counts an error but keeps the read pending. The
        // tick counter still times it out, and a second read follows.
        countError();
        return;
    }
    // A write acknowledgement advances to the next block. Any other reply counts an error, and the
    // same block goes again on the immediate tick below.
    if (isWriteAck(data))
        ++CounterForFlash;
    else
        countError();
    // The step the next tick would take goes now, and the ticks start again
    // from it: a reply never lands exactly on a tick.
    if (m_phase == Phase::Pages) {
        m_timerForFirmware->start(kPageTickMs);
        TimerForFirmwareTimer();
    }
}

// CountError is reset only for a new page, so errors add up over every send of one page. From
// kPageErrorsWarn on, each error logs a red line, and kPageErrorsStop ends the transfer.
void FirmwareProgrammer::countError()
{
    ++CountError;
    if (CountError >= kPageErrorsWarn)
        w.ProgramLog(LogColour::Red, QStringLiteral("Page №Device not found!"), QStringLiteral("Page №Прибор не найден!"));
    if (CountError >= kPageErrorsStop)
        stopTransfer(QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
}

// The end block.

void FirmwareProgrammer::startEndBlock()
{
    m_timerForFirmware->stop();
    enter(Phase::EndBlock, kEndBlockDeadlineMs);
    FlagEndWriteFlash = 1;
    CounterEndFlash = 0;
    CountError = 0;
    m_endBlockTries = 1;
    m_endBlockSuspect = false;
    m_endBlock = firmware::endBlock(m_version);
    m_timerForFirmware->start(kEndTickMs);
}

// Sends the half CounterEndFlash names: block 0 gets end-block bytes 0 to 3 and block 1 gets bytes
// 4 to 7. Nothing goes out after both are acknowledged. A round starting at half 0 forgets earlier
// stray replies.
void FirmwareProgrammer::endBlockTick()
{
    if (m_await != Await::None || CounterEndFlash >= 2)
        return;
    if (CounterEndFlash == 0)
        m_endBlockSuspect = false;
    writeBlock(CounterEndFlash, m_endBlock.mid(CounterEndFlash * kBlock, kBlock));
}

void FirmwareProgrammer::endBlockReply(const QByteArray* data)
{
    if (!isWriteAck(data)) {
        // The half goes again at the next tick.
        if (++m_retries > kMaxFrameRetries)
            stopTransfer(QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
        return;
    }
    m_retries = 0;
    if (m_endBlockSuspect) {
        // A stray reply came while a half waited: an acknowledgement seen
        // since may be a copy of an earlier one. Both halves again.
        if (++m_endBlockTries > kMaxEndBlockTries) {
            stopTransfer(QStringLiteral("The end block was not acknowledged."),
                         QStringLiteral("Завершающие байты не подтверждены."));
            return;
        }
        CounterEndFlash = 0;
        m_endBlockSuspect = false;
        return;
    }
    // Both halves were acknowledged with no stray reply between them, so the exit follows.
    ++CounterEndFlash;
    w.ProgramLog(LogColour::Black, QStringLiteral("Send last bytes.."),
                 QStringLiteral("Отправление завершающих байтов.."));
    if (CounterEndFlash == 2)
        startExit();
}

// Leaving the bootloader, and the version the detector reports.

void FirmwareProgrammer::startExit()
{
    m_timerForFirmware->stop();
    // Every page's marker named its page and both halves of the end block
    // were acknowledged.
    m_flashIncomplete = false;
    enter(Phase::Exit, kExitDeadlineMs);
    FlagEndWriteFlash = 2;
    m_exitStep = ExitStep::Word;
    writeBlock(0, boot::bytes(boot::kLeaveBootloaderWord));
}

void FirmwareProgrammer::exitReply(const QByteArray* data)
{
    switch (m_exitStep) {
    case ExitStep::Word:
        if (!isWriteAck(data)) {
            if (retryFrame(m_retries))
                writeBlock(0, boot::bytes(boot::kLeaveBootloaderWord));
            return;
        }
        m_retries = 0;
        w.ProgramLog(LogColour::Black, QStringLiteral("Exit from bootloader."),
                     QStringLiteral("Выход из режима бутлоадера."));
        m_exitStep = ExitStep::FieldOff;
        fieldOff();
        return;
    case ExitStep::FieldOff:
        // The application is asked once it has started, field off or not.
        FlagEndWriteFlash = 0;
        m_exitStep = ExitStep::Pause;
        m_step->start(kApplicationStartMs);
        return;
    case ExitStep::Pause:
    case ExitStep::Asked:
        return;
    }
}

// Called from Exit for the first ask, which resets the ask count and m_versionDone, and from
// Verify for re-asks, which keep them. Each ask replaces the deviceInformationDecoded connection,
// so only one lives, and restarts the Verify deadline.
void FirmwareProgrammer::askVersion()
{
    if (m_phase == Phase::Exit) {
        m_versionAsks = 0;
        m_versionDone = false;
    }
    ++m_versionAsks;
    m_exitStep = ExitStep::Asked;
    enter(Phase::Verify, kVerifyDeadlineMs);
    disconnect(m_versionConnection);
    m_versionConnection = connect(&w, &TMDIChild::deviceInformationDecoded, this, [this] {
        if (m_phase == Phase::Verify)
            versionRead();
    });
    w.asOperation([this] {
        // Decoded as a refresh of the Main page: it shows the new version.
        w.FlagGetInfEcho = true;
        w.mainPage().CR95HF_GetInfDevice();
    });
}

// Compares the version decoded from the detector's answer with the file's. When they match, the
// bar is filled; otherwise it is cleared and the log asks for another transfer.
void FirmwareProgrammer::versionRead()
{
    m_versionDone = true;
    disconnect(m_versionConnection);
    m_deadline->stop();
    const firmware::Version running{w.GetInfDeviceS.sw_maj, w.GetInfDeviceS.sw_min};
    if (running == m_version) {
        progressBar->setValue(progressBar->maximum());
        w.ProgramLog(LogColour::Green, QStringLiteral("The detector runs firmware %1.").arg(running.text()),
                     QStringLiteral("Прибор работает на прошивке %1.").arg(running.text()));
        w.ProgramLog(LogColour::Green, QStringLiteral("Complete!"), QStringLiteral("Успешно завершено!"));
    } else {
        progressBar->setValue(0);
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The detector reports firmware %1, the file carries %2: the new firmware is not "
                                    "running. Program the detector again.")
                         .arg(running.text(), m_version.text()),
                     QStringLiteral("Прибор сообщает прошивку %1, в файле %2: новая прошивка не запущена. Прошейте "
                                    "прибор ещё раз.")
                         .arg(running.text(), m_version.text()));
    }
    // The answer's dispatch goes on first; the operation ends after it.
    m_step->start(0);
}

// Reached from the Verify deadline or once the give-up handler has used up kMaxVersionAsks.
// m_flashIncomplete is already false here, so only the version check is given up.
void FirmwareProgrammer::versionNotRead()
{
    m_versionDone = true;
    disconnect(m_versionConnection);
    m_deadline->stop();
    progressBar->setValue(0);
    w.ProgramLog(LogColour::Red,
                 QStringLiteral("The detector did not report its firmware version after leaving the bootloader. "
                                "Press \"Refresh Device Information\" on the Main page to check it."),
                 QStringLiteral("Прибор не сообщил версию прошивки после выхода из бутлоадера. Нажмите "
                                "«Обновить информацию о приборе» на главной странице, чтобы проверить её."));
    endOperation();
}

// "Run Firmware".

void FirmwareProgrammer::runFirmware()
{
    if (w.refuseWhileOperation() || running())
        return;
    // After an erase with no completed transfer since, the user must confirm before the word is
    // sent.
    if (m_flashIncomplete) {
        const bool en = w.logEnglish();
        if (!w.context().prompts->question(
                en ? QStringLiteral("The last firmware transfer did not finish: the detector's flash holds an "
                                    "incomplete firmware, which may not start. Run it anyway?")
                   : QStringLiteral("Последняя прошивка не завершена: в памяти прибора неполная прошивка, она может "
                                    "не запуститься. Всё равно запустить?"),
                en ? QStringLiteral("Run Firmware") : QStringLiteral("Запустить прошивку")))
            return;
    }
    if (!w.beginOperation(OperationKind::BootloaderSession))
        return;
    m_operation = true;
    m_phase = Phase::RunFirmware;
    const std::weak_ptr<int> alive = m_alive;
    // As in a transfer, the work waits for the reader to be handed over. It does nothing if the
    // object is gone or the operation was dropped meanwhile.
    w.claimReader([this, alive] {
        if (alive.expired() || m_phase != Phase::RunFirmware)
            return;
        w.exchange().stopTimer();
        w.exchange().FlagStateOnOff = 0;
        install();
        enter(Phase::RunFirmware, kExitDeadlineMs);
        m_silentFrames = 0;
        m_runStep = RunStep::FieldOn;
        fieldOn();
    });
}

void FirmwareProgrammer::runReply(const QByteArray* data)
{
    if (m_runStep == RunStep::FieldOn) {
        if (!data) {
            if (retryFrame(m_retries))
                fieldOn();
            return;
        }
        m_retries = 0;
        m_runStep = RunStep::Word;
        writeBlock(0, boot::bytes(boot::kLeaveBootloaderWord));
        return;
    }
    // The word must be acknowledged; otherwise it goes again within the retry limit, after which
    // stopTransfer() reports that the firmware did not start.
    if (!isWriteAck(data)) {
        if (retryFrame(m_retries))
            writeBlock(0, boot::bytes(boot::kLeaveBootloaderWord));
        return;
    }
    endOperation();
}

// Ends.

QString FirmwareProgrammer::phaseText(bool english) const
{
    switch (m_phase) {
    case Phase::ZeroWords:
        return english ? QStringLiteral("clearing the tag mailbox") : QStringLiteral("очистка почтового ящика метки");
    case Phase::Switching:
        return english ? QStringLiteral("switching to the bootloader") : QStringLiteral("переход в бутлоадер");
    case Phase::Erase:
        return english ? QStringLiteral("erasing the flash") : QStringLiteral("очистка памяти");
    case Phase::Pages:
        return english ? QStringLiteral("writing page №%1").arg(CounterForFlashBlock)
                       : QStringLiteral("запись блока №%1").arg(CounterForFlashBlock);
    case Phase::EndBlock:
        return english ? QStringLiteral("writing the end block") : QStringLiteral("запись завершающих байтов");
    case Phase::Exit:
        return english ? QStringLiteral("leaving the bootloader") : QStringLiteral("выход из бутлоадера");
    case Phase::Verify:
        return english ? QStringLiteral("reading the firmware version") : QStringLiteral("чтение версии прошивки");
    case Phase::RunFirmware:
        return english ? QStringLiteral("starting the firmware") : QStringLiteral("запуск прошивки");
    case Phase::Idle:
        break;
    }
    return {};
}

// In Verify the deadline only means the version was not read; in any other active phase it stops
// the transfer. The seconds shown are interval / 1000 truncated, e.g. 7 500 ms shows 7.
void FirmwareProgrammer::phaseDeadline()
{
    if (m_phase == Phase::Verify) {
        versionNotRead();
        return;
    }
    if (m_phase == Phase::Idle)
        return;
    stopTransfer(QStringLiteral("No progress in %1 s.").arg(m_deadline->interval() / 1000),
                 QStringLiteral("Нет продвижения за %1 с.").arg(m_deadline->interval() / 1000));
}

// Idle means a stop or end has already run, so a second stop logs nothing. Timers stop and m_await
// clears first, so no tick or reply moves the state machine while the messages go out.
void FirmwareProgrammer::stopTransfer(const QString& english, const QString& russian)
{
    if (m_phase == Phase::Idle)
        return;
    for (Timer* t : {m_timer3.get(), m_timerForFirmware.get(), m_replyTimer.get(), m_step.get(), m_deadline.get()})
        t->stop();
    m_await = Await::None;
    const Phase phase = m_phase;
    if (phase == Phase::RunFirmware) {
        w.ProgramLog(LogColour::Red, english, russian);
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("The firmware was not started (%1). The detector stays in its bootloader: lay it "
                                    "on the reader and press \"Run Firmware\" again.")
                         .arg(phaseText(true)),
                     QStringLiteral("Прошивка не запущена (%1). Прибор остаётся в режиме бутлоадера: положите его на "
                                    "ридер и снова нажмите «Запустить прошивку».")
                         .arg(phaseText(false)));
        endOperation();
        return;
    }
    w.ProgramLog(LogColour::Red, english, russian);
    w.ProgramLog(LogColour::Red, QStringLiteral("Firmware of the device is stopped!"),
                 QStringLiteral("Прошивка остановлена!"));
    QString leftEn;
    QString leftRu;
    // The advice follows how far the flash got. In Exit the new firmware is complete.
    // m_flashIncomplete means an erase began and no transfer has completed since. Otherwise no
    // erase word went out.
    if (phase == Phase::Exit) {
        leftEn = QStringLiteral("The new firmware is in the detector's flash, but the detector is still in its "
                                "bootloader: press \"Run Firmware\".");
        leftRu = QStringLiteral("Новая прошивка записана в память прибора, но прибор ещё в режиме бутлоадера: "
                                "нажмите «Запустить прошивку».");
    } else if (m_flashIncomplete) {
        leftEn = QStringLiteral("The detector stays in its bootloader with an incomplete firmware: lay it on the "
                                "reader and press \"Program From File\" again.");
        leftRu = QStringLiteral("Прибор остаётся в режиме бутлоадера с неполной прошивкой: положите его на ридер и "
                                "снова нажмите «Прошить из файла».");
    } else {
        leftEn = QStringLiteral("The detector's firmware was not changed; it may be in its bootloader. Lay it on the "
                                "reader and press \"Program From File\" again, or \"Run Firmware\" to start it.");
        leftRu = QStringLiteral("Прошивка прибора не изменена; прибор может быть в режиме бутлоадера. Положите его "
                                "на ридер и снова нажмите «Прошить из файла» или «Запустить прошивку».");
    }
    w.ProgramLog(LogColour::Red, QStringLiteral("Stopped while %1. ").arg(phaseText(true)) + leftEn,
                 QStringLiteral("Остановлено: %1. ").arg(phaseText(false)) + leftRu);
    progressBar->setValue(0);
    FlagEndWriteFlash = 0;
    endOperation();
}

// Every way out ends here: timers and the version connection stop and the phase returns to Idle.
// The TMDIChild operation is released once, with the kind that was begun: BootloaderSession for
// RunFirmware, FirmwareTransfer for every other phase.
void FirmwareProgrammer::endOperation()
{
    for (Timer* t : {m_timer3.get(), m_timerForFirmware.get(), m_replyTimer.get(), m_step.get(), m_deadline.get()})
        t->stop();
    disconnect(m_versionConnection);
    const Phase phase = m_phase;
    m_phase = Phase::Idle;
    m_await = Await::None;
    FlagEndWriteFlash = 0;
    if (!m_operation)
        return;
    m_operation = false;
    w.endOperation(phase == Phase::RunFirmware ? OperationKind::BootloaderSession : OperationKind::FirmwareTransfer);
}

} // namespace zt
