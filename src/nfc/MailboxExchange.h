#pragma once

#include "nfc/CR95HF.h"
#include "nfc/ExchangeHost.h"
#include "nfc/HidController.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zt {

class Clock;
class Timer;

// One command through the detector's tag: write the request message block by
// block, switch the field off so the detector takes it, switch it on again,
// read the answer groups back, and hand the answer to the window's dispatch.
// A state machine driven by the one-shot mailbox timer `Timer4` and by the
// reader's replies; every step installs the handler for the reply it waits
// for before it sends. One exchange at a time; a new request replaces a
// running one.
//
// The public fields are the window's exchange state under their own names;
// the window's builders set CountBlockRead, its log and bootloader work set
// FlagGetLogBoot, FlagStateOnOff and the counters.
class MailboxExchange {
public:
    static constexpr int kReceiveGroups = 32; // the whole tag: groups 0 … 31
    static constexpr int kReceiveBufferSize = kReceiveGroups * cr95hf::kGroupSize;

    // Step timer intervals and waits, in milliseconds.
    static constexpr int kTickMs = 45;
    static constexpr int kLogTickMs = 5;
    static constexpr int kAfterFieldOffMs = 500;
    static constexpr int kLivePollWaitMs = 400;
    static constexpr int kLogWaitMs = 300;
    static constexpr int kLogReReadWaitMs = 1;
    static constexpr int kClearLogWaitMs = 45000;
    static constexpr int kDefaultWaitMs = 500;
    static constexpr int kRetryMs = 1000;
    static constexpr int kRewriteMs = 2000;
    static constexpr int kLogMarkerRetryMs = 400;
    static constexpr int kAfterWriteGiveUpMs = 100;
    // A reply that has not come after this long means the reader stopped
    // answering; the exchange gives up instead of waiting for ever.
    static constexpr int kReplyTimeoutMs = 2000;
    // After giving up on a reply the reader may still send it: it is waited
    // for this long, and the next request starts once it has come or this
    // time has passed.
    static constexpr int kQuietAfterGiveUpMs = 3000;
    // Read-backs of one request's blocks (each after a write retry or a stray
    // reply) before the exchange gives up on writing it.
    static constexpr int kMaxWriteChecks = 3;

    static constexpr int kMaxWriteRetries = 3;
    static constexpr int kMaxReadRetries = 5;
    static constexpr int kReReadRewrite = 3; // not-ready reads before the rewrite
    static constexpr int kReReadGiveUp = 9;
    static constexpr int kLogMarkerRereads = 3;
    // Rewrites of a log block request whose marker never comes before the
    // exchange gives up.
    static constexpr int kMaxLogRewrites = 2;

    MailboxExchange(Clock& clock, HidController& hid, ExchangeHost& host);
    ~MailboxExchange();
    MailboxExchange(const MailboxExchange&) = delete;
    MailboxExchange& operator=(const MailboxExchange&) = delete;

    // The window's reader (`HID`); 0 sends nothing.
    void setReader(HidHandle reader) { m_reader = reader; }
    [[nodiscard]] HidHandle reader() const { return m_reader; }

    // Starts the exchange of one request: `command`, `packet` and the first n
    // bytes of `payload`. A request while busy (only the live-data poll, which
    // does not clear busy first) is dropped and changes nothing. Returns false
    // when nothing was started: dropped, or a payload too long for the
    // message (the builder must keep it within request::kMaxPayload).
    bool CR95HF_MakeRequest(std::uint16_t command, std::uint32_t packet, const QByteArray& payload, int n);

    // Starts a data-log block request through the bootloader: tag block 1
    // gets bytes 4 … 7 of `frame`, then block 0 gets bytes 0 … 3
    // (BuffForSetLog), which hands the frame to the bootloader; then the
    // answer is read with the marker check and dispatched as command 18.
    // Sets FlagGetLogBoot; CountBlockRead is the caller's.
    void startBootLogRequest(const QByteArray& frame);

    // What StopGetData does to the exchange: a running exchange may be
    // replaced by the next request.
    void clearBusy() { WaitFinishComnd = 0; }
    [[nodiscard]] bool isBusy() const { return WaitFinishComnd != 0; }

    // The mailbox timer (one-shot).
    [[nodiscard]] Timer& Timer4() { return *m_timer; }
    void stopTimer();

    // Steps and reply handlers.
    void Timer4Timer();
    void AnswerSwitchOn(const QByteArray& data);
    void AnswerBuffSend(const QByteArray& data);
    void AnswerSwitchOff(const QByteArray& data);
    void AnswerBuffGet(const QByteArray& data);
    void installAnswerSwitchOn();
    void installAnswerSwitchOff();

    // Senders to the window's reader; none waits for the reply.
    void SwitchOn();
    void SwitchOff();
    void CR95HF_SendBuff(int block); // piece `block` of BuffForCom to tag block `block`
    void CR95HF_SendCountByte();
    void CR95HF_SendE140FF01();
    void CR95HF_GetAnswer(int n);
    void sendBlock(std::uint8_t block, const cr95hf::Block& data);

    // The answer as read back, indexed by tag byte.
    [[nodiscard]] const std::array<std::uint8_t, kReceiveBufferSize>& receiveBuffer() const { return m_receive; }
    // Answer payload from offset 0 (tag byte 24) to the end of the buffer.
    [[nodiscard]] QByteArray answerPayload() const;
    [[nodiscard]] std::uint8_t answerByte(int offset) const;

    // The request being exchanged: its command, L and q.
    [[nodiscard]] int command() const { return m_command; }
    [[nodiscard]] int requestLength() const { return m_requestLength; }
    [[nodiscard]] int lastPiece() const { return m_lastPiece; }
    // The request is never written again once the detector may have taken it.
    [[nodiscard]] bool oneShot() const { return m_oneShot; }
    [[nodiscard]] bool waitingForReply() const;
    // A step is pending: the mailbox timer runs or a frame awaits its reply.
    [[nodiscard]] bool running() const;

    // Called once an answer is stored and accepted, before the dispatch runs
    // (which may start the next request); for observers such as the fault soak.
    std::function<void()> answerStored;
    // Every request now is one step of a procedure (a calibration) that the
    // detector must not carry out twice.
    std::function<bool()> requestsAreOneShot;

    // Exchange state.
    QByteArray BuffForCom;
    std::uint16_t CountByteToWrite = 0;
    int CountBlockRead = 2;
    int FlagStateOnOff = 0;
    std::uint16_t WaitFinishComnd = 0;
    int CounterBuffSend = 0;
    int CounterBuffGet = 0;
    int CounterErrSend = 0;
    int CounterErrGet = 0;
    int ReRead = 0;
    std::uint16_t CounterSendReqLog = 0;
    int comCompleteFlag = 0;
    std::uint16_t FlagGetLogBoot = 0;
    cr95hf::Block BuffForSetLog{};
    std::int8_t NumberCommand1byte = 0; // tag byte 17, read signed
    std::uint8_t NumberCommand2byte = 0; // tag byte 18, the ready flag

private:
    enum class GiveUp { Write, NotReady, Read };
    // The kind of the one frame whose reply is awaited.
    enum class Awaited { None, Field, Write, Read };
    using Handler = void (MailboxExchange::*)(const QByteArray&);

    [[nodiscard]] bool logVariant() const { return FlagGetLogBoot == 1; }
    [[nodiscard]] int tickInterval() const { return logVariant() ? kLogTickMs : kTickMs; }
    [[nodiscard]] int firstReadWait() const;
    // Counters to their start, busy, and the first step one tick from now.
    void begin(int firstPiece);
    void install(Handler handler);
    // Whether a reply is the one the last frame sent waits for. A reply when
    // none is awaited, or of another kind of frame, is stray: it is dropped
    // and the step it could have spoilt is checked.
    [[nodiscard]] bool acceptReply(const QByteArray& data);
    [[nodiscard]] bool fitsAwaited(const QByteArray& data) const;
    void strayReply();
    void ignoreReply(const QByteArray&) {}
    // Read-back of the written blocks before the closing write.
    void startWriteCheck();
    void sendWriteCheck();
    void AnswerWriteCheck(const QByteArray& data);
    [[nodiscard]] QByteArray writtenImage() const;
    void writeFailed(const QByteArray& data);
    void fieldOffFailed(const QByteArray& data);
    // Another try after the retry wait, or the give-up once they are used up.
    void retryWrite(const QByteArray& data);
    // Reads the answer again from group 0 after a stray reply; false when the
    // read retries are spent and the exchange gave up.
    bool readAgain();
    // Busy with nothing running would keep the window busy for ever.
    void releaseIdleBusy();
    void discardReplies();
    void write(const QByteArray& report);
    void armReplyWatch();
    void replyArrived();
    void storeGroup(int group, const QByteArray& bytes);
    // Group 0 holds the answer's start: store it and read the next group.
    void acceptGroupZero(const QByteArray& bytes);
    void groupZero(const QByteArray& bytes);
    void logGroupZero(const QByteArray& bytes);
    void complete();
    void giveUp(GiveUp path);
    void logRetry(const QByteArray& data);
    // The result code of a reply that failed, for the advice after a give-up.
    void noteFailedReply(const QByteArray& data);

    Clock& m_clock;
    HidController& m_hid;
    ExchangeHost& m_host;
    HidHandle m_reader = 0;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<Timer> m_replyWatch;
    // Handlers installed on the reader hold a weak reference, so a reply
    // that arrives after the exchange is gone finds nothing to call.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_command = 0;
    int m_requestLength = 0;
    int m_lastPiece = 0;
    int m_logRewrites = 0;
    bool m_oneShot = false;
    bool m_handedOver = false; // the field went off after the request: the detector may have it
    // Result code of the last failed reply of this request (0: none).
    std::uint8_t m_lastFailureCode = 0;
    Awaited m_awaited = Awaited::None;
    bool m_writesSuspect = false; // a write retry or a stray reply while writing
    bool m_fieldOffAgain = false; // the field-off after the request failed: send it again
    bool m_readsSuspect = false;  // a stray reply while reading
    bool m_checking = false;
    int m_checkGroup = 0;
    int m_writeChecks = 0;
    // A reply owed by the reader to a frame of an exchange given up or
    // replaced, and until when it is waited for.
    bool m_replyOwed = false;
    double m_quietUntil = 0;
    double m_sentAtMs = 0;
    bool m_startDeferred = false;
    std::array<std::uint8_t, kReceiveBufferSize> m_receive{};
};

} // namespace zt
