#pragma once

#include "protocol/FirmwareImage.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zt {

class TMDIChild;
class Timer;

// "Program From File" and "Run Firmware" on the Firmware page: the
// detector's application firmware replaced through its bootloader, and the
// bootloader left.
//
// The image is checked first (readable, not empty, both version markers, a
// version the end block can carry) and the user confirms; a refused image
// sends nothing. Then, as one long operation of the window: two zero words
// into blocks 0 and 1, the bootloader switch (status read, 6699 words until
// the idle marker ABCD shows, field off and on), the erase (C0D0 until
// acknowledged, status reads until C1D1), the pages (98 blocks each, block 0
// with the B0A0 header last, then marker reads until B1A1 names the page
// just sent), the end block with the version digits, the 5588 word and the
// field off; then the device information, whose version must be the image's.
//
// Exactly one frame is outstanding at a time and only a reply of its kind
// that arrives while it is outstanding counts; a reply at any other time is
// dropped. A write acknowledgement names no block, so a page counts only
// when the bootloader's marker names it, and the end block only when both
// halves were acknowledged with no stray reply in between. Every wait has a
// deadline: a transfer that runs out of one stops with a red line naming the
// phase and what is left, the controls come back, and the next attempt
// starts again from the zero words.
class FirmwareProgrammer : public QObject {
    Q_OBJECT
public:
    // Waits and limits of the transfer.
    static constexpr int kEraseTickMs = 100;
    static constexpr int kPageTickMs = 1;
    static constexpr int kEndTickMs = 1000;
    static constexpr int kMarkerWaitTicks = 45; // `delay`
    static constexpr int kMaxEraseAnswers = 1000;
    // Failed frames in a row that stop the erase phase.
    static constexpr int kMaxEraseFailures = 20;
    static constexpr int kPageErrorsWarn = 20;
    static constexpr int kPageErrorsStop = 100;
    // A reply that has not come after this long is taken as lost.
    static constexpr int kReplyTimeoutMs = 1000;
    // A reply later than this after its frame is taken as never coming.
    static constexpr int kLateReplyMs = 12000;
    // Frames of the mailbox clearing, the switch and the exit sent again
    // after a failed or missing reply, before the transfer stops.
    static constexpr int kMaxFrameRetries = 5;
    // The switch: first step after the zero words, then one pass (status
    // read, two 6699 words when the marker is absent) per interval.
    static constexpr int kSwitchFirstMs = 1000;
    static constexpr int kSwitchPassMs = 2000;
    static constexpr int kMaxSwitchPasses = 15;
    // Sends of one page whose marker never names it.
    static constexpr int kMaxPageSends = 5;
    // Writes of the end block, each time from its first half.
    static constexpr int kMaxEndBlockTries = 5;
    // The application's start after the 5588 word, before it is asked.
    static constexpr int kApplicationStartMs = 1000;
    // Device information requests after the exit before the check gives up.
    static constexpr int kMaxVersionAsks = 3;
    // Deadlines of the phases (a page's runs from its first send).
    static constexpr int kZeroWordsDeadlineMs = 15000;
    static constexpr int kSwitchDeadlineMs = (kMaxSwitchPasses + 3) * kSwitchPassMs;
    static constexpr int kEraseDeadlineMs = 120000;
    static constexpr int kPageDeadlineMs = 60000;
    static constexpr int kEndBlockDeadlineMs = 30000;
    static constexpr int kExitDeadlineMs = 15000;
    static constexpr int kVerifyDeadlineMs = 60000;
    // The marker carries the page number as a signed 16-bit value.
    static constexpr int kMaxLastPage = 0x7FFF;

    enum class Phase { Idle, ZeroWords, Switching, Erase, Pages, EndBlock, Exit, Verify, RunFirmware };

    // Builds "Program From File" and the progress bar into `controls`.
    FirmwareProgrammer(TMDIChild& window, QVBoxLayout& controls, QObject* parent);
    ~FirmwareProgrammer() override;

    // "Program From File".
    void Button72Click();
    // "Run Firmware": the 5588 word through a field-on, no log line when it
    // is taken. A flash this window left incomplete is not started without
    // the user's word.
    void runFirmware();
    void applyCaptions(bool english);

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool running() const { return m_phase != Phase::Idle; }
    // This window erased the detector's flash and did not finish writing it.
    [[nodiscard]] bool flashIncomplete() const { return m_flashIncomplete; }
    [[nodiscard]] Timer& Timer3() { return *m_timer3; }
    [[nodiscard]] Timer& TimerForFirmware() { return *m_timerForFirmware; }
    // Frames dropped because no frame of their kind awaited them.
    [[nodiscard]] int strayReplies() const { return m_strays; }

    QPushButton* programButton = nullptr;
    QProgressBar* progressBar = nullptr;

    // Transfer state (names as the tool has always used).
    QString FirmwareFile;
    QString VersionFirmware;
    int SizeForFlash = 0;
    int CountBlock384 = 0;
    int CounterForFlashBlock = -1;
    int CounterForFlash = -1;
    int WaitForAnswerReadyFlash = 0;
    int countertimeoutflash = 0;
    int delay = kMarkerWaitTicks;
    int counterdoubleflash = 0;
    int CountError = 0;
    int FlagEndWriteFlash = 0;
    int CounterEndFlash = 0;
    int FlagSendCODO = 0;
    int WaitAnswerC0D0 = 0;
    int ConterWaitABCD = 0;
    int ConterWaitC1D1 = 0;

private:
    // The kind of the one frame whose reply is awaited.
    enum class Await { None, Field, Write, Read };
    // What the switch waits for.
    enum class SwitchStep { FieldOnFirst, StatusRead, SwitchWord1, SwitchWord2, Pause, FieldOff, FieldOn };
    enum class ExitStep { Word, FieldOff, Pause, Asked };
    enum class RunStep { FieldOn, Word };

    void startTransfer();
    void enter(Phase phase, int deadlineMs);

    // Frames and replies.
    void install();
    void onReport(const QByteArray& data);
    [[nodiscard]] bool fits(const QByteArray& data) const;
    void send(Await kind, const QByteArray& report);
    void writeBlock(int block, const QByteArray& four);
    void statusRead();
    void fieldOn();
    void fieldOff();
    void replyTimedOut();
    void reply(const QByteArray* data); // null: no reply in time

    // Phases.
    void zeroWordsReply(const QByteArray* data);
    void switchStep();
    void switchReply(const QByteArray* data);
    void StartProgramFlash();
    void Timer3Timer();
    void eraseReply(const QByteArray* data);
    void startPages();
    void TimerForFirmwareTimer();
    void pageReply(const QByteArray* data);
    void prepareNextPage(bool resend);
    void CR95HF_MakeBufferForFlash();
    void CR95HF_GetAnswerFlash();
    void countError();
    void startEndBlock();
    void endBlockTick();
    void endBlockReply(const QByteArray* data);
    void startExit();
    void exitReply(const QByteArray* data);
    void askVersion();
    void versionRead();
    void versionNotRead();
    void runReply(const QByteArray* data);

    // A frame failed: again, or the phase stops once its retries are spent.
    bool retryFrame(int& retries);
    void phaseDeadline();
    // Ends the operation without success, with the line naming the phase.
    void stopTransfer(const QString& english, const QString& russian);
    void endOperation();
    [[nodiscard]] QString phaseText(bool english) const;
    void message(const QString& english, const QString& russian);

    TMDIChild& w;
    std::unique_ptr<Timer> m_timer3;
    std::unique_ptr<Timer> m_timerForFirmware;
    std::unique_ptr<Timer> m_replyTimer;
    std::unique_ptr<Timer> m_step;     // pauses of the switch, the end block and the exit
    std::unique_ptr<Timer> m_deadline; // of the phase
    Phase m_phase = Phase::Idle;
    Await m_await = Await::None;
    bool m_operation = false;
    bool m_flashIncomplete = false;
    int m_strays = 0;
    int m_retries = 0;
    int m_silentFrames = 0; // replies missed in a row
    double m_lastTimeoutMs = -1;
    int m_zeroWord = 0;
    SwitchStep m_switchStep = SwitchStep::FieldOnFirst;
    int m_switchPasses = 0;
    bool m_headerOut = false;   // the page's block 0 went out and was acknowledged
    int m_pageSends = 0;
    bool m_endBlockSuspect = false;
    int m_endBlockTries = 0;
    ExitStep m_exitStep = ExitStep::Word;
    RunStep m_runStep = RunStep::FieldOn;
    int m_versionAsks = 0;
    bool m_versionDone = false;
    QMetaObject::Connection m_versionConnection;
    QByteArray m_image;
    firmware::Version m_version;
    QByteArray m_page;     // the page being sent, 98 blocks
    QByteArray m_endBlock; // two blocks
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zt
