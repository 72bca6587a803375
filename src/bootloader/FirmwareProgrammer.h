#pragma once

#include "protocol/FirmwareImage.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zt {

class BootloaderSwitch;
class TMDIChild;
class Timer;

// "Program From File" on the Firmware page: replaces the detector's
// application firmware through its bootloader.
//
// The image is checked first (readable, not empty, both version markers,
// a version the end block can carry); a refused image sends nothing. Then:
// two zero words into blocks 0 and 1, the bootloader switch, the erase
// (C0D0 until acknowledged, status reads until C1D1, on Timer3), the pages
// (98 blocks each, block 0 with the B0A0 header last, then marker reads for
// B1A1; on TimerForFirmware at 1 ms), the end block with the version digits
// (1000 ms apart), the 5588 word and the field off.
//
// A stopped transfer leaves the detector in its bootloader and the button
// enabled, so the next attempt starts again from the zero words.
class FirmwareProgrammer : public QObject {
    Q_OBJECT
public:
    // Waits and limits of the transfer.
    static constexpr int kStartTickMs = 1;
    static constexpr int kEraseTickMs = 100;
    static constexpr int kPageTickMs = 1;
    static constexpr int kEndTickMs = 1000;
    static constexpr int kMarkerWaitTicks = 45; // `delay`
    static constexpr int kMaxEraseAnswers = 1000;
    static constexpr int kPageErrorsWarn = 20;
    static constexpr int kPageErrorsStop = 100;
    // A reader that stays silent this long while the transfer waits for it
    // stops the transfer.
    static constexpr int kSilenceMs = 3000;
    // The marker carries the page number as a signed 16-bit value.
    static constexpr int kMaxLastPage = 0x7FFF;

    enum class Phase { Idle, ZeroWords, Switching, Erase, Pages, EndBlock, Exit };

    // Builds "Program From File" and the progress bar into `controls`.
    FirmwareProgrammer(TMDIChild& window, QVBoxLayout& controls, QObject* parent);
    ~FirmwareProgrammer() override;

    // "Program From File".
    void Button72Click();
    void applyCaptions(bool english);

    // Steps (names as the tool has always used).
    void StartFirmware();
    void StartProgramFlash();
    void AnswerSendBeforeFirm(const QByteArray& data);
    void Timer3Timer();
    void CR95HF_ForWaitAnswerFlash(const QByteArray& data);
    void TimerForFirmwareTimer();
    void CR95HF_ForFlashRead(const QByteArray& data);

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] Timer& Timer3() { return *m_timer3; }
    [[nodiscard]] Timer& TimerForFirmware() { return *m_timerForFirmware; }

    QPushButton* programButton = nullptr;
    QProgressBar* progressBar = nullptr;

    // Transfer state.
    QString FirmwareFile;
    QString VersionFirmware;
    int SizeForFlash = 0;
    int CountBlock384 = 0;
    int CounterForFlashBlock = -1;
    int CounterForFlash = -1;
    int WaitCounterForFlash = -1;
    int WaitForAnswer = 0;
    int WaitForAnswerReadyFlash = 0;
    int countertimeoutflash = 0;
    int delay = kMarkerWaitTicks;
    int counterdoubleflash = 0;
    int CountError = 0;
    int FlagEndWriteFlash = 0;
    int CounterEndFlash = 0;
    int FlagSendCODO = 0;
    int WaitAnswerC0D0 = 0;
    int FlagWaitC1D1 = 0;
    int ConterWaitABCD = 0;
    int ConterWaitC1D1 = 0;

private:
    // The checked image goes out, from the zero words on.
    void startTransfer(const QString& path);
    void install(void (FirmwareProgrammer::*handler)(const QByteArray&));
    void writeBlock(int block, const QByteArray& four);
    void statusRead();
    void CR95HF_GetAnswerFlash();
    void CR95HF_MakeBufferForFlash();
    void CR95HF_MakeEndBuffFlash();
    void prepareNextPage(bool resend);
    void pageReport(const QByteArray& data);
    void endBlockReport(const QByteArray& data);
    void countError();
    void finish();
    void fieldOffAfterExit(const QByteArray& data);
    // The transfer ends without success: timers stop, the button is enabled.
    void stopTransfer(bool logStopped);
    void message(const QString& english, const QString& russian);
    void heard();
    void silence();

    TMDIChild& w;
    BootloaderSwitch& m_boot;
    std::unique_ptr<Timer> m_timer3;
    std::unique_ptr<Timer> m_timerForFirmware;
    std::unique_ptr<Timer> m_silence;
    Phase m_phase = Phase::Idle;
    int m_zeroWordReplies = 0;
    QByteArray m_image;
    firmware::Version m_version;
    QByteArray m_page;     // the page being sent, 98 blocks
    QByteArray m_endBlock; // two blocks
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zt
