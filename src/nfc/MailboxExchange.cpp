#include "nfc/MailboxExchange.h"

#include "nfc/OneShotCommands.h"
#include "nfc/CommandNumbers.h"
#include "platform/Clock.h"
#include "protocol/LogBlocks.h"
#include "protocol/RequestMessage.h"

namespace zt {
namespace {

using Colour = ExchangeHost::Colour;

} // namespace

MailboxExchange::MailboxExchange(Clock& clock, HidController& hid, ExchangeHost& host)
    : m_clock(clock), m_hid(hid), m_host(host), m_timer(clock.createTimer()), m_replyWatch(clock.createTimer())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kTickMs);
    m_timer->onTimeout = [this] { Timer4Timer(); };
    m_replyWatch->setSingleShot(true);
    m_replyWatch->setInterval(kReplyTimeoutMs);
    m_replyWatch->onTimeout = [this] {
        // Bootloader work (state 0) has taken the reader over; its replies
        // are not the exchange's to wait for.
        if (FlagStateOnOff != 0)
            giveUp(GiveUp::Read);
    };
}

MailboxExchange::~MailboxExchange() = default;

bool MailboxExchange::CR95HF_MakeRequest(std::uint16_t command, std::uint32_t packet, const QByteArray& payload, int n)
{
    if (WaitFinishComnd != 0) {
        // Only the live-data poll gets here. It is dropped and leaves the
        // running exchange exactly as it was: its timer keeps running and it
        // stays busy, so it completes and its completion resumes polling.
        return false;
    }
    if (m_host.StartMon() == 1)
        m_host.showBusyCursor();
    m_timer->stop();
    if (!request::payloadFits(n)) {
        m_host.showNormalCursor();
        return false;
    }
    BuffForCom = request::buildMessage(command, packet, payload, n);
    m_requestLength = int(BuffForCom.size());
    m_lastPiece = request::lastPiece(m_requestLength);
    m_command = command;
    CountByteToWrite = request::messageLengthField(n);
    m_oneShot = commands::isOneShot(command) || (requestsAreOneShot && requestsAreOneShot());

    begin(0);
    if (m_host.StartMon() == 1)
        m_host.setUnitBoxesAndSwitchesEnabled(false);
    return true;
}

void MailboxExchange::startBootLogRequest(const QByteArray& frame)
{
    m_timer->stop();
    BuffForCom = frame.leftJustified(8, '\0', true);
    BuffForSetLog = request::piece(BuffForCom, 0);
    m_requestLength = int(BuffForCom.size());
    // Piece 1 only; block 0 follows as BuffForSetLog.
    m_lastPiece = 1;
    m_command = cmd::kGetLogFromDev;
    m_oneShot = false;
    FlagGetLogBoot = 1;
    CounterSendReqLog = 0;
    begin(1);
}

void MailboxExchange::begin(int firstPiece)
{
    CounterBuffSend = firstPiece;
    m_lastFailureCode = 0;
    CounterBuffGet = 0;
    CounterErrSend = 0;
    CounterErrGet = 0;
    ReRead = 0;
    m_logRewrites = 0;
    m_handedOver = false;
    m_writesSuspect = false;
    m_fieldOffAgain = false;
    m_readsSuspect = false;
    m_checking = false;
    m_writeChecks = 0;
    FlagStateOnOff = 1;
    WaitFinishComnd = 1;
    // A reply still on its way belongs to the exchange this one replaces.
    if (m_awaited != Awaited::None) {
        m_replyOwed = true;
        m_quietUntil = m_sentAtMs + kReplyTimeoutMs;
    }
    discardReplies();
    // The first step comes one tick from now, whatever wait the replaced
    // exchange had left on the timer; with a reply owed, one tick after it
    // has come or once the reader had time to send it.
    std::int64_t wait = tickInterval();
    const auto quiet = std::int64_t(m_quietUntil - m_clock.elapsedMs());
    m_startDeferred = m_replyOwed && quiet > wait;
    if (m_startDeferred)
        wait = quiet;
    else
        m_replyOwed = false;
    m_timer->start(int(wait));
}

void MailboxExchange::stopTimer()
{
    m_timer->stop();
    m_replyWatch->stop();
}

void MailboxExchange::Timer4Timer()
{
    m_timer->setInterval(tickInterval());
    m_timer->stop();
    m_startDeferred = false;
    m_replyOwed = false;
    const int q = m_lastPiece;
    switch (FlagStateOnOff) {
    case 1:
    case 3:
        installAnswerSwitchOn();
        SwitchOn();
        armReplyWatch();
        break;
    case 2:
        if (m_fieldOffAgain) {
            m_fieldOffAgain = false;
            installAnswerSwitchOff();
            SwitchOff();
            armReplyWatch();
        } else if (CounterBuffSend <= q) {
            install(&MailboxExchange::AnswerBuffSend);
            CR95HF_SendBuff(CounterBuffSend);
            armReplyWatch();
            m_host.progressStepBy(CounterBuffSend);
        } else if (CounterBuffSend == q + 1) {
            install(&MailboxExchange::AnswerBuffSend);
            if (logVariant()) {
                sendBlock(request::kCapabilityBlock, BuffForSetLog);
                armReplyWatch();
            } else {
                CR95HF_SendCountByte();
                armReplyWatch();
                m_host.progressStepBy(1);
            }
        } else if (CounterBuffSend == q + 2 && !logVariant()) {
            // In the log variant the field is already going off here: block 0
            // holds the bootloader frame and must not be overwritten.
            // A write acknowledgement names no block: after a retry or a stray
            // reply the blocks are read back before the detector may take them.
            if (m_writesSuspect && !m_checking)
                startWriteCheck();
            if (m_checking) {
                sendWriteCheck();
                break;
            }
            install(&MailboxExchange::AnswerBuffSend);
            CR95HF_SendE140FF01();
            armReplyWatch();
            m_host.progressStepBy(1);
        }
        break;
    case 4:
        install(&MailboxExchange::AnswerBuffGet);
        CR95HF_GetAnswer(CounterBuffGet);
        armReplyWatch();
        m_host.progressStepBy(CounterBuffGet);
        break;
    default:
        break;
    }
}

void MailboxExchange::AnswerSwitchOn(const QByteArray&)
{
    replyArrived();
    if (FlagStateOnOff == 0) {
        m_host.bootloaderFieldOn();
        return;
    }
    if (FlagStateOnOff == 1) {
        CounterSendReqLog = 0;
        FlagStateOnOff = 2;
        m_timer->start();
    } else if (FlagStateOnOff == 3) {
        m_timer->setInterval(firstReadWait());
        FlagStateOnOff = 4;
        m_timer->start();
    }
}

int MailboxExchange::firstReadWait() const
{
    if (m_host.StopTimerForGetDataSensors() == 0)
        return kLivePollWaitMs;
    if (m_host.FlagStartGetLog() == 1)
        return CounterSendReqLog != 0 ? kLogReReadWaitMs : kLogWaitMs;
    if (m_command == cmd::kClearLog)
        return kClearLogWaitMs;
    return kDefaultWaitMs;
}

void MailboxExchange::AnswerBuffSend(const QByteArray& data)
{
    replyArrived();
    if (cr95hf::isBlockWriteOk(data)) {
        ++CounterBuffSend;
        m_timer->start();
        const int q = m_lastPiece;
        if ((CounterBuffSend == q + 2 && logVariant()) || CounterBuffSend == q + 3) {
            m_handedOver = true;
            installAnswerSwitchOff();
            SwitchOff();
            armReplyWatch();
        }
    } else {
        writeFailed(data);
    }
}

void MailboxExchange::writeFailed(const QByteArray& data)
{
    // The write may or may not have reached the tag.
    m_writesSuspect = true;
    retryWrite(data);
}

void MailboxExchange::fieldOffFailed(const QByteArray& data)
{
    // The field may still be on: then the detector has not taken the
    // request, and a read would find the request itself, which looks like a
    // ready answer to it. The field goes off again before anything is read.
    m_fieldOffAgain = true;
    retryWrite(data);
}

void MailboxExchange::retryWrite(const QByteArray& data)
{
    if (CounterErrSend < kMaxWriteRetries) {
        logRetry(data);
        ++CounterErrSend;
        m_timer->start(kRetryMs);
    } else {
        giveUp(GiveUp::Write);
    }
}

void MailboxExchange::startWriteCheck()
{
    m_writesSuspect = false;
    m_checking = true;
    m_checkGroup = 0;
    ++m_writeChecks;
}

void MailboxExchange::sendWriteCheck()
{
    if (m_writeChecks > kMaxWriteChecks) {
        giveUp(GiveUp::Write);
        return;
    }
    install(&MailboxExchange::AnswerWriteCheck);
    CR95HF_GetAnswer(m_checkGroup);
    armReplyWatch();
}

QByteArray MailboxExchange::writtenImage() const
{
    QByteArray image;
    for (int k = 0; k <= m_lastPiece; ++k) {
        const cr95hf::Block b =
            k == request::kCountBlock ? request::countWrite(CountByteToWrite) : request::piece(BuffForCom, k);
        image.append(reinterpret_cast<const char*>(b.data()), int(b.size()));
    }
    return image;
}

void MailboxExchange::AnswerWriteCheck(const QByteArray& data)
{
    replyArrived();
    if (!cr95hf::isReadOk(data)) {
        writeFailed(data);
        return;
    }
    const QByteArray image = writtenImage();
    const int from = m_checkGroup * cr95hf::kGroupSize;
    const QByteArray expected = image.mid(from, cr95hf::kGroupSize);
    if (cr95hf::readData(data).left(int(expected.size())) != expected) {
        m_host.ProgramLog(Colour::Red, QStringLiteral("Request written with errors. Rewrite."),
                          QStringLiteral("Запрос записан с ошибками. Повторная запись."));
        m_checking = false;
        m_writesSuspect = false;
        CounterBuffSend = 0;
        m_timer->start(tickInterval());
        return;
    }
    ++m_checkGroup;
    if (m_checkGroup * cr95hf::kGroupSize >= image.size())
        m_checking = false; // the closing write next, unless a stray reply asks for another check
    m_timer->start(tickInterval());
}

void MailboxExchange::AnswerSwitchOff(const QByteArray& data)
{
    replyArrived();
    if (m_host.fieldOffIgnored())
        return;
    if (FlagStateOnOff == 0) {
        m_host.bootloaderFieldOff();
        return;
    }
    if (FlagStateOnOff == 2) {
        if (!cr95hf::isFieldOffOk(data)) {
            fieldOffFailed(data);
            return;
        }
        m_timer->setInterval(kAfterFieldOffMs);
        FlagStateOnOff = 3;
        m_readsSuspect = false;
        m_timer->start();
    } else if (FlagStateOnOff == 4) {
        // A stray reply while reading may have taken a group's place.
        if (m_readsSuspect) {
            if (readAgain()) {
                FlagStateOnOff = 3;
                m_timer->start(kAfterFieldOffMs);
            }
            return;
        }
        complete();
    } else {
        m_host.onCommonTailOnly();
    }
}

void MailboxExchange::complete()
{
    m_host.progressPositionToMaximum();
    WaitFinishComnd = 0;
    m_host.setSwitchPanelEnabled(true);
    FlagStateOnOff = 1;
    m_timer->stop();
    if (logVariant())
        NumberCommand1byte = cmd::kGetLogFromDev;
    m_host.showNormalCursor();
    comCompleteFlag = 1;
    if (answerStored)
        answerStored();
    const std::weak_ptr<int> alive = m_alive;
    m_host.onAnswerComplete();
    if (alive.lock())
        releaseIdleBusy();
}

void MailboxExchange::releaseIdleBusy()
{
    // The dispatch may mark the window busy for work its decoder starts; if
    // the decoder started nothing, busy would never be cleared.
    if (WaitFinishComnd != 0 && !running()) {
        WaitFinishComnd = 0;
        m_host.setSwitchPanelEnabled(true);
    }
}

bool MailboxExchange::readAgain()
{
    m_readsSuspect = false;
    CounterBuffGet = 0;
    if (CounterErrGet >= kMaxReadRetries) {
        giveUp(GiveUp::Read);
        return false;
    }
    ++CounterErrGet;
    return true;
}

void MailboxExchange::AnswerBuffGet(const QByteArray& data)
{
    replyArrived();
    if (CounterBuffGet >= CountBlockRead) {
        // The extra read after the last group: its data is not used.
        if (m_readsSuspect) {
            if (readAgain())
                m_timer->start(tickInterval());
            return;
        }
        CounterBuffGet = 0;
        installAnswerSwitchOff();
        SwitchOff();
        armReplyWatch();
        return;
    }
    if (cr95hf::isReadOk(data)) {
        const QByteArray bytes = cr95hf::readData(data);
        if (CounterBuffGet == 0) {
            NumberCommand1byte = static_cast<std::int8_t>(bytes[request::kCommandByte]);
            NumberCommand2byte = static_cast<std::uint8_t>(bytes[request::kReadyByte]);
            if (logVariant())
                logGroupZero(bytes);
            else
                groupZero(bytes);
            return;
        }
        storeGroup(CounterBuffGet, bytes);
        ++CounterBuffGet;
        m_timer->start();
        if (CounterBuffGet == CountBlockRead)
            m_host.progressMaximumToPosition();
        return;
    }
    noteFailedReply(data);
    if (CounterErrGet >= kMaxReadRetries) {
        giveUp(GiveUp::Read);
        return;
    }
    if (CounterBuffGet > 2 && !logVariant())
        logRetry(data);
    m_timer->setInterval(kRetryMs);
    ++CounterErrGet;
    m_timer->start();
}

void MailboxExchange::acceptGroupZero(const QByteArray& bytes)
{
    m_timer->setInterval(tickInterval());
    storeGroup(0, bytes);
    CounterBuffGet = 1;
    m_timer->start();
}

void MailboxExchange::groupZero(const QByteArray& bytes)
{
    // The detector echoes the command: another command's answer is stale
    // and waited out like one not ready yet.
    const bool ours = std::uint8_t(NumberCommand1byte) == std::uint8_t(m_command);
    if (NumberCommand2byte == 1 && ours) {
        acceptGroupZero(bytes);
        return;
    }
    ++ReRead;
    if (m_oneShot && ReRead < kReReadGiveUp) {
        // Written again it could be carried out twice: the rewrite's turn
        // is one more read, and the count goes on as after a rewrite.
        if (ReRead >= kReReadRewrite)
            m_host.ProgramLog(Colour::Red, QStringLiteral("Device did not respond to the command. Retry."),
                              QStringLiteral("Прибор не ответил на команду. Повторная попытка."));
        if (ReRead == kReReadRewrite)
            ReRead = kReReadRewrite + 1;
        m_host.showNormalCursor();
        m_timer->start(kRetryMs);
        return;
    }
    if (ReRead == kReReadRewrite) {
        m_host.ProgramLog(Colour::Red, QStringLiteral("Device did not respond to the command. Retry."),
                          QStringLiteral("Прибор не ответил на команду. Повторная попытка."));
        m_host.showNormalCursor();
        // Write the whole request again; ReRead keeps counting.
        CounterBuffSend = 0;
        CounterErrSend = 0;
        CounterErrGet = 0;
        CounterBuffGet = 0;
        WaitFinishComnd = 1;
        FlagStateOnOff = 1;
        m_timer->start(kRewriteMs);
        ReRead = kReReadRewrite + 1;
    } else if (ReRead >= kReReadGiveUp) {
        giveUp(GiveUp::NotReady);
    } else {
        if (ReRead > kReReadRewrite) {
            m_host.ProgramLog(Colour::Red, QStringLiteral("Device did not respond to the command. Retry."),
                              QStringLiteral("Прибор не ответил на команду. Повторная попытка."));
            m_host.showNormalCursor();
        }
        m_timer->start(kRetryMs);
    }
}

void MailboxExchange::logGroupZero(const QByteArray& bytes)
{
    if (logblk::hasAnswerMarker(reinterpret_cast<const std::uint8_t*>(bytes.constData()))) {
        acceptGroupZero(bytes);
        return;
    }
    ++CounterSendReqLog;
    CounterBuffGet = 0;
    if (CounterSendReqLog >= kLogMarkerRereads && m_logRewrites >= kMaxLogRewrites) {
        // The bootloader never answered this block: stop instead of looping.
        giveUp(GiveUp::NotReady);
        return;
    }
    FlagStateOnOff = 3;
    m_timer->start(kLogMarkerRetryMs);
    if (CounterSendReqLog >= kLogMarkerRereads) {
        // Write the request again from piece 1.
        ++m_logRewrites;
        installAnswerSwitchOn();
        SwitchOn();
        armReplyWatch();
        FlagStateOnOff = 1;
        CounterBuffSend = 1;
    }
}

void MailboxExchange::storeGroup(int group, const QByteArray& bytes)
{
    if (group < 0 || group >= kReceiveGroups)
        return;
    const int base = group * cr95hf::kGroupSize;
    for (int i = 0; i < cr95hf::kGroupSize && i < bytes.size(); ++i)
        m_receive[static_cast<std::size_t>(base + i)] = static_cast<std::uint8_t>(bytes[i]);
}

void MailboxExchange::giveUp(GiveUp path)
{
    if (m_awaited != Awaited::None) {
        m_replyOwed = true;
        m_quietUntil = m_clock.elapsedMs() + kQuietAfterGiveUpMs;
    }
    m_checking = false;
    m_timer->stop();
    m_replyWatch->stop();
    switch (path) {
    case GiveUp::Write:
    case GiveUp::NotReady:
        m_host.ProgramLog(Colour::Red, QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
        m_host.ProgramLog(Colour::Red, QStringLiteral("Stop read."), QStringLiteral("Чтение остановлено."));
        if (path == GiveUp::Write) {
            m_timer->setInterval(kAfterWriteGiveUpMs);
            CounterBuffSend = 0;
        }
        break;
    case GiveUp::Read:
        m_host.ProgramLog(Colour::Red, QStringLiteral("NFC Chip does not respond!"),
                          QStringLiteral("Нет ответа от микросхемы NFC!"));
        m_timer->setInterval(kTickMs);
        CounterBuffGet = 0;
        break;
    }
    if (m_oneShot && m_handedOver) {
        const QString n = QString::number(m_command);
        m_host.ProgramLog(Colour::Red,
                          QStringLiteral("Command ") + n +
                              QStringLiteral(" may have been executed: check the detector before sending it again."),
                          QStringLiteral("Команда ") + n +
                              QStringLiteral(" могла быть выполнена: проверьте прибор, прежде чем отправить её снова."));
    }
    // 87 and 8E: no tag answered in the field, the detector is not on the reader.
    if (m_lastFailureCode == 0x87 || m_lastFailureCode == 0x8E) {
        m_host.ProgramLog(Colour::Red,
                          QStringLiteral("The detector is not in the reader's field: lay it on the reader (and press "
                                         "its button), then repeat the command."),
                          QStringLiteral("Прибор вне поля ридера: положите его на ридер (и нажмите на нём кнопку), "
                                         "затем повторите команду."));
    }
    m_lastFailureCode = 0;
    WaitFinishComnd = 0;
    discardReplies();
    m_host.showNormalCursor();
    m_host.onGiveUp();
}

void MailboxExchange::noteFailedReply(const QByteArray& data)
{
    if (!data.isEmpty())
        m_lastFailureCode = cr95hf::resultCode(data);
}

void MailboxExchange::logRetry(const QByteArray& data)
{
    noteFailedReply(data);
    const QString code = cr95hf::resultCodeText(data);
    m_host.ProgramLog(Colour::Red, QStringLiteral("NFC Chip does not respond! Error Code: ") + code + QStringLiteral(" Retry."),
                      QStringLiteral("Нет ответа от микросхемы NFC! Код ошибки: ") + code +
                          QStringLiteral(" Повторная попытка."));
}

QByteArray MailboxExchange::answerPayload() const
{
    return QByteArray(reinterpret_cast<const char*>(m_receive.data()) + request::kAnswerPayloadByte,
                      kReceiveBufferSize - request::kAnswerPayloadByte);
}

std::uint8_t MailboxExchange::answerByte(int offset) const
{
    const int at = request::kAnswerPayloadByte + offset;
    return at >= 0 && at < kReceiveBufferSize ? m_receive[static_cast<std::size_t>(at)] : 0;
}

bool MailboxExchange::waitingForReply() const { return m_replyWatch->isActive(); }

bool MailboxExchange::running() const
{
    return m_timer->isActive() || m_replyWatch->isActive() || m_awaited != Awaited::None;
}

// Handlers and senders.

void MailboxExchange::install(Handler handler)
{
    if (m_reader == 0)
        return;
    m_hid.setInputHandler(m_reader, [this, handler, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock() && acceptReply(data))
            (this->*handler)(data);
    });
}

bool MailboxExchange::acceptReply(const QByteArray& data)
{
    // The reader answers in order: the first reply after a give-up or a
    // replacement is the one owed to the exchange before.
    if (m_replyOwed) {
        m_replyOwed = false;
        if (m_clock.elapsedMs() < m_quietUntil) {
            if (m_startDeferred) {
                m_startDeferred = false;
                m_timer->start(tickInterval());
            }
            return false;
        }
    }
    // Bootloader work reads every reply itself.
    if (FlagStateOnOff == 0) {
        m_awaited = Awaited::None;
        return true;
    }
    if (m_awaited == Awaited::None || !fitsAwaited(data)) {
        strayReply();
        return false;
    }
    m_awaited = Awaited::None;
    return true;
}

bool MailboxExchange::fitsAwaited(const QByteArray& data) const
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
    switch (m_awaited) {
    case Awaited::Field:
        // The reader answers a protocol select itself; a tag frame belongs
        // to some other frame.
        return code != cr95hf::kResultFrame;
    case Awaited::Write:
        return !fieldReply && !readData;
    case Awaited::Read:
        return !fieldReply && !writeAck;
    case Awaited::None:
        break;
    }
    return false;
}

void MailboxExchange::strayReply()
{
    if (FlagStateOnOff == 1 || FlagStateOnOff == 2)
        m_writesSuspect = true;
    else if (FlagStateOnOff == 3 || FlagStateOnOff == 4)
        m_readsSuspect = true;
}

void MailboxExchange::installAnswerSwitchOn() { install(&MailboxExchange::AnswerSwitchOn); }

void MailboxExchange::installAnswerSwitchOff() { install(&MailboxExchange::AnswerSwitchOff); }

void MailboxExchange::discardReplies()
{
    m_replyWatch->stop();
    m_awaited = Awaited::None;
    install(&MailboxExchange::ignoreReply);
}

void MailboxExchange::armReplyWatch()
{
    // Armed even without a reader: nothing will answer, and the log says so.
    m_replyWatch->start();
}

void MailboxExchange::replyArrived() { m_replyWatch->stop(); }

void MailboxExchange::write(const QByteArray& report)
{
    if (m_reader == 0)
        return;
    // One frame outstanding: its reply is the only one taken.
    m_sentAtMs = m_clock.elapsedMs();
    m_awaited = Awaited::Field;
    if (report.size() > 4 && std::uint8_t(report[1]) == cr95hf::kCmdSendRecv) {
        const auto iso = std::uint8_t(report[4]);
        m_awaited = iso == cr95hf::kIsoReadMultipleBlocks ? Awaited::Read : Awaited::Write;
    }
    m_hid.writeReport(m_reader, report);
}

void MailboxExchange::SwitchOn() { write(cr95hf::fieldOn(m_hid.outputReportLength(m_reader))); }

void MailboxExchange::SwitchOff() { write(cr95hf::fieldOff(m_hid.outputReportLength(m_reader))); }

void MailboxExchange::sendBlock(std::uint8_t block, const cr95hf::Block& data)
{
    write(cr95hf::blockWrite(block, data, m_hid.outputReportLength(m_reader)));
}

void MailboxExchange::CR95HF_SendBuff(int block)
{
    sendBlock(static_cast<std::uint8_t>(block), request::piece(BuffForCom, block));
}

void MailboxExchange::CR95HF_SendCountByte() { sendBlock(request::kCountBlock, request::countWrite(CountByteToWrite)); }

void MailboxExchange::CR95HF_SendE140FF01() { sendBlock(request::kCapabilityBlock, request::capabilityContainer()); }

void MailboxExchange::CR95HF_GetAnswer(int n)
{
    write(cr95hf::readEightBlocks(cr95hf::groupFirstBlock(n), m_hid.outputReportLength(m_reader)));
}

} // namespace zt
