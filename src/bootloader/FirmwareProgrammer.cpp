#include "bootloader/FirmwareProgrammer.h"

#include "bootloader/BootloaderSwitch.h"
#include "device/TMDIChild.h"
#include "logs/LogPage.h"
#include "logs/LogRetrieval.h"
#include "nfc/CR95HF.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {
namespace {

constexpr int kBlock = 4;


// Block 0 of a status read answer; empty for any other reply.
QByteArray statusBlock0(const QByteArray& data)
{
    return cr95hf::isReadOk(data) ? cr95hf::readData(data).left(kBlock) : QByteArray();
}

} // namespace

FirmwareProgrammer::FirmwareProgrammer(TMDIChild& window, QVBoxLayout& controls, QObject* parent)
    : QObject(parent), w(window), m_boot(BootloaderSwitch::of(window)),
      m_timer3(window.context().clock->createTimer()), m_timerForFirmware(window.context().clock->createTimer()),
      m_silence(window.context().clock->createTimer())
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

    m_timer3->setInterval(kStartTickMs);
    m_timer3->onTimeout = [this] { Timer3Timer(); };
    m_timerForFirmware->setInterval(kPageTickMs);
    m_timerForFirmware->onTimeout = [this] { TimerForFirmwareTimer(); };
    m_silence->setSingleShot(true);
    m_silence->setInterval(kSilenceMs);
    m_silence->onTimeout = [this] { silence(); };

    connect(programButton, &QPushButton::clicked, this, [this] { w.guarded([this] { Button72Click(); }); });
    w.addCaptionHandler([this](bool english) { applyCaptions(english); });
    w.addFormCloseHandler([this] {
        m_timer3->stop();
        m_timerForFirmware->stop();
        m_silence->stop();
        m_phase = Phase::Idle;
    });

    m_boot.StartFirmware = [this] { StartFirmware(); };
    m_boot.StartProgramFlash = [this] { StartProgramFlash(); };
    m_boot.transferFinished = [this] { return FlagEndWriteFlash == 2; };
    auto previousGaveUp = std::move(m_boot.onGaveUp);
    m_boot.onGaveUp = [this, previousGaveUp] {
        if (previousGaveUp)
            previousGaveUp();
        // The switch gave up with its own red line; the user may try again.
        if (m_phase == Phase::Switching)
            stopTransfer(false);
    };
}

FirmwareProgrammer::~FirmwareProgrammer() = default;

void FirmwareProgrammer::applyCaptions(bool english)
{
    programButton->setText(english ? QStringLiteral("Program From File") : QStringLiteral("Прошить из файла"));
}

void FirmwareProgrammer::message(const QString& english, const QString& russian)
{
    w.context().prompts->message(w.logEnglish() ? english : russian, QString(), Prompts::Icon::Warning);
}

void FirmwareProgrammer::Button72Click()
{
    if (m_phase != Phase::Idle)
        return;
    const bool en = w.logEnglish();
    const QString path = w.context().prompts->openFileName(
        en ? QStringLiteral("Program From File") : QStringLiteral("Прошить из файла"), w.context().appDir,
        en ? QStringLiteral("Firmware (*.bin);;All files (*)") : QStringLiteral("Прошивка (*.bin);;Все файлы (*)"));
    if (path.isEmpty()) {
        message(QStringLiteral("File not selected!"), QStringLiteral("Файл не выбран!"));
        return;
    }

    // Everything about the image is checked before the first frame goes out.
    QFile file(path);
    QByteArray image;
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
    if (firmware::lastPage(image.size()) > kMaxLastPage) {
        message(QStringLiteral("The firmware file is too large (%1 bytes).").arg(image.size()),
                QStringLiteral("Файл прошивки слишком велик (%1 байт).").arg(image.size()));
        return;
    }
    // The bytes checked are the bytes sent, whatever happens to the file.
    m_image = image;
    m_version = check.version;
    VersionFirmware = m_version.text();
    programButton->setEnabled(false);
    // The zero words go out at once: a reader given back to tag polling is
    // taken back, and polling's last replies let pass, first.
    w.claimReader([this, path] { startTransfer(path); });
}

void FirmwareProgrammer::startTransfer(const QString& path)
{
    m_zeroWordReplies = 0;
    if (auto* logPage = qobject_cast<LogPage*>(w.page(TMDIChild::PageLog)))
        logPage->retrieval().StopGetLog();
    w.exchange().stopTimer();
    FirmwareFile = path;
    m_boot.FlagSwitchToBootloader = 1;
    m_boot.FlagSwitchOnFlash = 1;
    w.exchange().FlagStateOnOff = 0;
    m_boot.WaitAnswerSwitch = -1;
    w.StopGetData();
    FlagEndWriteFlash = 0;

    m_phase = Phase::ZeroWords;
    install(&FirmwareProgrammer::AnswerSendBeforeFirm);
    writeBlock(0, QByteArray(kBlock, '\0'));
    writeBlock(1, QByteArray(kBlock, '\0'));
    w.ProgramLog(LogColour::Black, QStringLiteral("Read status bootloader.."),
                 QStringLiteral("Чтение статуса бутлоадера.."));
    m_boot.flagStartFirmware = 1;
    w.ProgramLog(LogColour::Black, QStringLiteral("Start Firmware.."), QStringLiteral("Прошивка.."));
    m_silence->start();
}

void FirmwareProgrammer::AnswerSendBeforeFirm(const QByteArray&)
{
    if (m_phase != Phase::ZeroWords)
        return;
    heard();
    // Replies of any kind count: the mailbox is as clear as it gets.
    if (++m_zeroWordReplies < 2)
        return;
    m_zeroWordReplies = 0;
    m_phase = Phase::Switching;
    m_silence->stop();
    m_boot.startForFirmware();
}

void FirmwareProgrammer::StartFirmware()
{
    if (m_boot.FlagSwitchToBootloader != 1) {
        message(QStringLiteral("Switch to bootloader!"), QStringLiteral("Переведите прибор в режим бутлоадера!"));
        return;
    }
    w.exchange().installAnswerSwitchOn();
    m_boot.FlagSwitchOnFlash = 2;
    w.exchange().SwitchOn();
    m_boot.FlagSwitchToBootloader = 0;
}

void FirmwareProgrammer::StartProgramFlash()
{
    delay = kMarkerWaitTicks;
    WaitAnswerC0D0 = 0;
    FlagWaitC1D1 = 1;
    ConterWaitC1D1 = 0;
    FlagSendCODO = 0;
    ConterWaitABCD = 0;
    FlagEndWriteFlash = 0;
    CounterEndFlash = 0;
    m_phase = Phase::Erase;
    install(&FirmwareProgrammer::CR95HF_ForWaitAnswerFlash);
    m_timer3->start();
    CountError = 0;
    SizeForFlash = int(m_image.size());
    CountBlock384 = firmware::lastPage(m_image.size());
    CounterForFlash = -1;
    WaitCounterForFlash = -1;
    CounterForFlashBlock = -1;
    counterdoubleflash = 0;
    WaitForAnswer = 0;
    WaitForAnswerReadyFlash = 0;
    progressBar->setRange(0, CountBlock384 + 1);
    progressBar->setValue(0);
    m_silence->start();
}

void FirmwareProgrammer::Timer3Timer()
{
    if (FlagSendCODO == 0) {
        m_timer3->setInterval(kEraseTickMs);
        if (ConterWaitABCD >= kMaxEraseAnswers) {
            m_timer3->stop();
            message(QStringLiteral("Error"), QStringLiteral("Ошибка"));
            stopTransfer(true);
            return;
        }
        statusRead();
        return;
    }
    FlagWaitC1D1 = 1;
    // An erase that never ends is bounded as well as a word never acknowledged.
    if (ConterWaitC1D1 >= kMaxEraseAnswers) {
        m_timer3->stop();
        message(QStringLiteral("Error"), QStringLiteral("Ошибка"));
        stopTransfer(true);
        return;
    }
    if (WaitAnswerC0D0 == 0) {
        w.ProgramLog(LogColour::Black, QStringLiteral("Erase flash.."), QStringLiteral("Очистка памяти.."));
        progressBar->setValue(1);
        writeBlock(0, boot::bytes(firmware::kEraseWord));
    } else {
        statusRead();
    }
}

void FirmwareProgrammer::CR95HF_ForWaitAnswerFlash(const QByteArray& data)
{
    if (m_phase != Phase::Erase)
        return;
    heard();
    const QByteArray block0 = statusBlock0(data);
    if (block0 == boot::bytes(boot::kBootloaderIdleMarker)) {
        FlagSendCODO = 1;
        ConterWaitABCD = 0;
        return;
    }
    ++ConterWaitABCD;
    if (FlagWaitC1D1 != 1)
        return;
    ++ConterWaitC1D1;
    if (firmware::isEraseDone(block0)) {
        w.ProgramLog(LogColour::Black, QStringLiteral("Erase completed"), QStringLiteral("Очистка завершена!"));
        ConterWaitC1D1 = 0;
        m_timer3->stop();
        m_phase = Phase::Pages;
        install(&FirmwareProgrammer::CR95HF_ForFlashRead);
        m_timerForFirmware->start(kPageTickMs);
        WaitAnswerC0D0 = 0;
        FlagWaitC1D1 = 0;
    } else if (cr95hf::isBlockWriteOk(data)) {
        WaitAnswerC0D0 = 1;
    }
}

void FirmwareProgrammer::TimerForFirmwareTimer()
{
    if (FlagEndWriteFlash == 1) {
        if (CounterEndFlash < 2)
            writeBlock(CounterEndFlash, m_endBlock.mid(CounterEndFlash * kBlock, kBlock));
        else
            finish();
        return;
    }
    if (FlagEndWriteFlash != 0)
        return;
    // 1. A block write waits for its reply.
    if (WaitCounterForFlash != -1 && WaitForAnswerReadyFlash == 0)
        return;
    // 2. A marker read runs out at the 46th tick after it.
    if (WaitForAnswerReadyFlash == 1) {
        if (countertimeoutflash <= delay && ++countertimeoutflash <= delay)
            return;
        WaitForAnswer = 1;
        ++counterdoubleflash;
    }
    // 3. Two marker reads per page.
    if (WaitForAnswer == 1 && counterdoubleflash < 2) {
        m_timerForFirmware->setInterval(kPageTickMs);
        countertimeoutflash = 0;
        CR95HF_GetAnswerFlash();
        return;
    }
    // 4. The next page, or the same page again once both marker waits ran
    // out; the last page is resent like any other.
    if (counterdoubleflash > 2)
        prepareNextPage(true);
    else if (CounterForFlash == -1 && CounterForFlashBlock < CountBlock384)
        prepareNextPage(false);
    // 5. Blocks 1 … 97, then block 0 with the page header.
    if (CounterForFlash >= 0 && CounterForFlash <= firmware::kPageBlocks - 2) {
        WaitCounterForFlash = CounterForFlash;
        writeBlock(CounterForFlash + 1, m_page.mid((CounterForFlash + 1) * kBlock, kBlock));
    } else if (CounterForFlash == firmware::kPageBlocks - 1) {
        WaitCounterForFlash = CounterForFlash;
        writeBlock(0, m_page.left(kBlock));
    } else if (CounterForFlash > firmware::kPageBlocks - 1) {
        WaitForAnswer = 1;
    }
}

void FirmwareProgrammer::prepareNextPage(bool resend)
{
    m_timerForFirmware->setInterval(kPageTickMs);
    if (resend) {
        counterdoubleflash = 0;
        WaitForAnswer = 0;
        WaitForAnswerReadyFlash = 0;
    } else {
        ++CounterForFlashBlock;
        CountError = 0;
    }
    w.ProgramLog(LogColour::Black, QStringLiteral("Send page №%1").arg(CounterForFlashBlock),
                 QStringLiteral("Отправление блока №%1").arg(CounterForFlashBlock));
    CR95HF_MakeBufferForFlash();
    CounterForFlash = 0;
}

void FirmwareProgrammer::CR95HF_MakeBufferForFlash() { m_page = firmware::pageBuffer(m_image, CounterForFlashBlock); }

void FirmwareProgrammer::CR95HF_MakeEndBuffFlash() { m_endBlock = firmware::endBlock(m_version); }

void FirmwareProgrammer::CR95HF_GetAnswerFlash()
{
    WaitForAnswerReadyFlash = 1;
    statusRead();
}

void FirmwareProgrammer::CR95HF_ForFlashRead(const QByteArray& data)
{
    if (m_phase != Phase::Pages && m_phase != Phase::EndBlock && m_phase != Phase::Exit)
        return;
    heard();
    if (FlagEndWriteFlash == 2) {
        // The 5588 word has been taken: the field goes off, and its
        // confirmation ends the finished state.
        install(&FirmwareProgrammer::fieldOffAfterExit);
        w.exchange().SwitchOff();
        return;
    }
    if (FlagEndWriteFlash == 1)
        endBlockReport(data);
    else
        pageReport(data);
}

void FirmwareProgrammer::pageReport(const QByteArray& data)
{
    if (WaitCounterForFlash == -1 && WaitForAnswer == 1) {
        if (const auto page = firmware::pageDoneNumber(statusBlock0(data))) {
            w.ProgramLog(LogColour::Black, QStringLiteral("Page №%1 recorded successfully!").arg(*page),
                         QStringLiteral("Блок №%1 успешно записан!").arg(*page));
            CounterForFlash = -1;
            WaitForAnswerReadyFlash = 0;
            WaitForAnswer = 0;
            WaitCounterForFlash = -1;
            counterdoubleflash = 0;
            if (CounterForFlashBlock == CountBlock384) {
                m_timerForFirmware->setInterval(kEndTickMs);
                FlagEndWriteFlash = 1;
                CounterEndFlash = 0;
                m_phase = Phase::EndBlock;
                CR95HF_MakeEndBuffFlash();
            }
        }
    }
    WaitCounterForFlash = -1;
    progressBar->setMaximum(CountBlock384 + 1);
    progressBar->setValue(CounterForFlashBlock + 1);
    if (cr95hf::isBlockWriteOk(data))
        ++CounterForFlash;
    else
        countError();
    // The step the next tick would take goes now, and the ticks start again
    // from it. A reply never lands exactly on a tick, so waiting for one
    // would add most of a tick to every block; a marker wait still counts
    // its ticks.
    if (m_phase == Phase::Pages && FlagEndWriteFlash == 0 && WaitForAnswerReadyFlash == 0 &&
        m_timerForFirmware->isActive()) {
        m_timerForFirmware->start();
        TimerForFirmwareTimer();
    }
}

void FirmwareProgrammer::endBlockReport(const QByteArray& data)
{
    if (cr95hf::isBlockWriteOk(data)) {
        ++CounterEndFlash;
        w.ProgramLog(LogColour::Red, QStringLiteral("Send last bytes.."),
                     QStringLiteral("Отправление завершающих байтов.."));
    } else {
        // A half never acknowledged must not keep the transfer going for ever.
        countError();
    }
}

void FirmwareProgrammer::countError()
{
    ++CountError;
    if (CountError >= kPageErrorsWarn)
        w.ProgramLog(LogColour::Red, QStringLiteral("Page №Device not found!"), QStringLiteral("Page №Прибор не найден!"));
    if (CountError >= kPageErrorsStop) {
        m_timerForFirmware->stop();
        w.ProgramLog(LogColour::Red, QStringLiteral("Firmware of the device is stopped!"),
                     QStringLiteral("Прошивка остановлена!"));
        progressBar->setValue(0);
        stopTransfer(false);
    }
}

void FirmwareProgrammer::finish()
{
    programButton->setEnabled(true);
    m_boot.flagStartFirmware = 0;
    w.ProgramLog(LogColour::Red, QStringLiteral("Complete!"), QStringLiteral("Успешно завершено!"));
    w.ProgramLog(LogColour::Red, QStringLiteral("Exit from bootloader."), QStringLiteral("Выход из режима бутлоадера."));
    progressBar->setValue(0);
    m_timerForFirmware->setInterval(kPageTickMs);
    w.exchange().stopTimer();
    m_timerForFirmware->stop();
    FlagEndWriteFlash = 2;
    m_phase = Phase::Exit;
    m_boot.CR95HF_SendExitBootloader();
}

void FirmwareProgrammer::fieldOffAfterExit(const QByteArray&)
{
    if (m_phase != Phase::Exit)
        return;
    // Later field-off confirmations are handled normally again.
    FlagEndWriteFlash = 0;
    m_phase = Phase::Idle;
    m_silence->stop();
}

void FirmwareProgrammer::stopTransfer(bool logStopped)
{
    m_timer3->stop();
    m_timerForFirmware->stop();
    m_silence->stop();
    if (m_phase == Phase::Switching)
        m_boot.cancel();
    m_boot.flagStartFirmware = 0;
    m_boot.FlagSwitchToBootloader = 0;
    m_boot.FlagSwitchOnFlash = 0;
    FlagEndWriteFlash = 0;
    m_phase = Phase::Idle;
    if (logStopped)
        w.ProgramLog(LogColour::Red, QStringLiteral("Firmware of the device is stopped!"),
                     QStringLiteral("Прошивка остановлена!"));
    progressBar->setValue(0);
    programButton->setEnabled(true);
}

void FirmwareProgrammer::heard()
{
    if (m_phase != Phase::Idle && m_phase != Phase::Switching)
        m_silence->start();
}

void FirmwareProgrammer::silence()
{
    if (m_phase == Phase::Exit) {
        // The new firmware runs; only the field-off confirmation is missing.
        FlagEndWriteFlash = 0;
        m_phase = Phase::Idle;
        return;
    }
    if (m_phase == Phase::Idle || m_phase == Phase::Switching)
        return;
    w.ProgramLog(LogColour::Red, QStringLiteral("Device not respond!"), QStringLiteral("Прибор не отвечает"));
    stopTransfer(true);
}

void FirmwareProgrammer::install(void (FirmwareProgrammer::*handler)(const QByteArray&))
{
    const HidHandle reader = w.reader();
    if (reader == 0)
        return;
    w.context().hid->setInputHandler(reader, [this, handler, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock())
            (this->*handler)(data);
    });
}

void FirmwareProgrammer::writeBlock(int block, const QByteArray& four)
{
    cr95hf::Block b{};
    for (int i = 0; i < kBlock && i < four.size(); ++i)
        b[std::size_t(i)] = std::uint8_t(four[i]);
    w.exchange().sendBlock(std::uint8_t(block), b);
}

void FirmwareProgrammer::statusRead() { w.CR95HF_ReadOneFromNFC(); }

} // namespace zt
