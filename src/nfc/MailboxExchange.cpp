#include "nfc/MailboxExchange.h"

#include "platform/Clock.h"
#include "protocol/RequestMessage.h"

namespace zt {
namespace {

using Colour = ExchangeHost::Colour;

constexpr std::uint8_t kLogMarker0 = 0xA3;
constexpr std::uint8_t kLogMarker1 = 0xB3;

} // namespace

MailboxExchange::MailboxExchange(Clock& clock, HidController& hid, ExchangeHost& host)
    : m_hid(hid), m_host(host), m_timer(clock.createTimer()), m_replyWatch(clock.createTimer())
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
    m_command = kLogBlockCommand;
    FlagGetLogBoot = 1;
    CounterSendReqLog = 0;
    begin(1);
}

void MailboxExchange::begin(int firstPiece)
{
    CounterBuffSend = firstPiece;
    CounterBuffGet = 0;
    CounterErrSend = 0;
    CounterErrGet = 0;
    ReRead = 0;
    m_logRewrites = 0;
    FlagStateOnOff = 1;
    WaitFinishComnd = 1;
    // Replies still on their way belong to the exchange this one replaces.
    discardReplies();
    // The first step comes one tick from now, whatever wait the replaced
    // exchange had left on the timer.
    m_timer->start(tickInterval());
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
    const int q = m_lastPiece;
    switch (FlagStateOnOff) {
    case 1:
    case 3:
        installAnswerSwitchOn();
        SwitchOn();
        armReplyWatch();
        break;
    case 2:
        if (CounterBuffSend <= q) {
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
    if (m_command == kClearLogCommand)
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
            installAnswerSwitchOff();
            SwitchOff();
            armReplyWatch();
        }
    } else if (CounterErrSend < kMaxWriteRetries) {
        logRetry(data);
        ++CounterErrSend;
        m_timer->start(kRetryMs);
    } else {
        giveUp(GiveUp::Write);
    }
}

void MailboxExchange::AnswerSwitchOff(const QByteArray&)
{
    replyArrived();
    if (m_host.fieldOffIgnored())
        return;
    if (FlagStateOnOff == 0) {
        m_host.bootloaderFieldOff();
        return;
    }
    if (FlagStateOnOff == 2) {
        m_timer->setInterval(kAfterFieldOffMs);
        FlagStateOnOff = 3;
        m_timer->start();
    } else if (FlagStateOnOff == 4) {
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
        NumberCommand1byte = kLogBlockCommand;
    m_host.showNormalCursor();
    comCompleteFlag = 1;
    m_host.onAnswerComplete();
}

void MailboxExchange::AnswerBuffGet(const QByteArray& data)
{
    replyArrived();
    if (CounterBuffGet >= CountBlockRead) {
        // The extra read after the last group: its data is not used.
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
    if (NumberCommand2byte == 1) {
        acceptGroupZero(bytes);
        return;
    }
    ++ReRead;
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
    const bool marker = std::uint8_t(bytes[0]) == kLogMarker0 || std::uint8_t(bytes[1]) == kLogMarker1;
    if (marker) {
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
    WaitFinishComnd = 0;
    discardReplies();
    m_host.showNormalCursor();
    m_host.onGiveUp();
}

void MailboxExchange::logRetry(const QByteArray& data)
{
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

// Handlers and senders.

void MailboxExchange::install(Handler handler)
{
    if (m_reader == 0)
        return;
    m_hid.setInputHandler(m_reader, [this, handler, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock())
            (this->*handler)(data);
    });
}

void MailboxExchange::installAnswerSwitchOn() { install(&MailboxExchange::AnswerSwitchOn); }

void MailboxExchange::installAnswerSwitchOff() { install(&MailboxExchange::AnswerSwitchOff); }

void MailboxExchange::discardReplies()
{
    m_replyWatch->stop();
    if (m_reader != 0)
        m_hid.setInputHandler(m_reader, [](const QByteArray&) {});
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
