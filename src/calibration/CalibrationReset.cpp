/*
 * Resets the chosen sensors' calibration coefficients to factory values as a timer-driven sequence
 * of steps. Step 0 reads all coefficients. Steps 1 to 3 write offset 0 and gain 1 for each chosen
 * electrochemical gas, and in manufacturing mode the Init pair as well. Step 4 sends the CxHy
 * command through the Mipex page, kLastStep reads back, and the step after it compares. A tick
 * moves on only when the exchange's comCompleteFlag is 1, and it clears the flag. A step with
 * nothing to send sets the flag itself. Any stop restores the written gases' original texts when
 * there are some, and end always emits finished.
 */
#include "calibration/CalibrationReset.h"

#include "calibration/CalibrationGroups.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "mipex/MipexPage.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "protocol/Coefficients.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace zt {
namespace {

void setEntry(QStringList& list, int entry, const QString& text)
{
    // Pads the list with empty texts so that the entry exists before it is set.
    while (list.size() <= entry)
        list.append(QString());
    list[entry] = text;
}

} // namespace

CalibrationReset::CalibrationReset(TMDIChild& window, CalibrationGroups& groups)
    : w(window), m_groups(groups), m_timer(window.context().clock->createTimer()), m_restorer(window)
{
    qRegisterMetaType<CalibrationOutcome>();
    m_timer->setSingleShot(true);
    m_timer->onTimeout = [this] { w.asOperation([this] { CalbResetTimerTimer(); }); };
    QObject::connect(groups.setFactory, &QPushButton::clicked, this, [this] { btnSensorsFactorySetClick(); });
    w.addGiveUpHandler([this] { onGiveUp(); });
    w.addFormCloseHandler([this] {
        m_timer->stop();
        m_restorer.stop();
    });
}

CalibrationReset::~CalibrationReset() = default;

std::int64_t CalibrationReset::nowMs() const { return std::int64_t(w.context().clock->elapsedMs()); }

void CalibrationReset::btnSensorsFactorySetClick()
{
    // A second click while a reset runs, or while another operation holds the window, is ignored.
    if (m_running || !w.beginOperation(OperationKind::CalibrationReset))
        return;
    m_groups.setFactory->setEnabled(false);
    m_groups.switchCalbGrp(CalibrationGroups::BitReset);
    for (int g = 0; g < calb::GasCount; ++g)
        m_chosen[std::size_t(g)] = m_groups.resetChecks[std::size_t(g)]->isChecked();
    resetInitCoefFlag = 0;
    m_running = true;
    m_stopped = false;
    m_haveOriginal = false;
    m_written = {};
    m_matched = {};
    m_readBack = false;
    m_methaneMatched = false;
    m_waitSince = nowMs();
    // Sets the flag by hand so that the first tick can send step 0 at once.
    w.exchange().comCompleteFlag = 1;
    m_timer->start(kStepMs);
}

void CalibrationReset::CalbResetTimerTimer()
{
    // While the restorer works, ticks must not send anything of their own.
    if (!m_running || m_restorer.running())
        return;
    MailboxExchange& ex = w.exchange();
    // Fails if a give-up was requested, or if the last request stays unanswered longer than
    // kStepTimeoutMs after it was sent.
    if (m_stopped || (ex.comCompleteFlag != 1 && nowMs() - m_waitSince > kStepTimeoutMs)) {
        stop(QStringLiteral("Sensors factory reset stopped: the device did not answer."),
             QStringLiteral("Сброс калибровок датчиков остановлен: прибор не ответил."));
        return;
    }
    // The timer is restarted before any sending, so it keeps polling while the step's reply is
    // awaited.
    m_timer->start(kStepMs);
    if (ex.comCompleteFlag != 1)
        return;
    ex.comCompleteFlag = 0;
    m_waitSince = nowMs();
    // Post-increment: this tick handles `step`, and the next completed exchange moves on to step +
    // 1.
    const int step = resetInitCoefFlag++;
    try {
        switch (step) {
        case 0:
            // The read belongs to the reset (no vibration-level read after it).
            w.FlagCalb = 1;
            w.sendByBuilder(cmd::kGetAllCoef);
            break;
        case 1:
        case 2:
        case 3:
            if (!m_haveOriginal) {
                // What a reset that does not finish puts back.
                m_original = calb::windowTexts(w);
                m_haveOriginal = true;
            }
            resetGas(step - 1);
            break;
        case 4:
            if (m_chosen[calb::GasCxHy]) {
                MipexPage::of(w).sendCalibrationCommand(true, 0, [this](const QString& reply) {
                    m_methaneMatched = reply.startsWith(QStringLiteral("OK"));
                });
            } else {
                ex.comCompleteFlag = 1;
            }
            break;
        case kLastStep:
            readBack();
            break;
        default:
            check();
            break;
        }
    } catch (const ConversionError& e) {
        stop(QStringLiteral("Sensors factory reset stopped: ") + e.englishMessage(),
             QStringLiteral("Сброс калибровок датчиков остановлен: ") + e.russianMessage());
    }
}

void CalibrationReset::resetGas(int gas)
{
    if (!m_chosen[std::size_t(gas)]) {
        w.exchange().comCompleteFlag = 1;
        return;
    }
    // Works on a copy, so m_original stays as it was for a restore.
    QStringList t = m_original[std::size_t(gas)];
    if (w.manufacturing()) {
        setEntry(t, coef::kInitOfs, QStringLiteral("0"));
        setEntry(t, coef::kInitAmp, QStringLiteral("1"));
    }
    setEntry(t, coef::kTarOfs, QStringLiteral("0"));
    setEntry(t, coef::kTarAmp, QStringLiteral("1"));
    m_target[std::size_t(gas)] = t;
    // The write may reach the detector even if its answer never comes.
    m_written[std::size_t(gas)] = true;
    if (!calb::sendSet(w, gas, t))
        stop(QStringLiteral("Sensors factory reset stopped: a request was not sent."),
             QStringLiteral("Сброс калибровок датчиков остановлен: запрос не отправлен."));
}

void CalibrationReset::readBack()
{
    // With nothing written, check() compares no gas and the reset passes without another read.
    if (!(m_written[calb::GasO2] || m_written[calb::GasCO] || m_written[calb::GasH2S])) {
        check();
        return;
    }
    // What was written is claimed only once the detector shows it.
    w.FlagCalb = 1;
    w.sendByBuilder(cmd::kGetAllCoef);
}

void CalibrationReset::check()
{
    const QChar sep = w.decimalSeparator();
    const calb::CoefTexts read = calb::windowTexts(w);
    bool same = true;
    for (int g = 0; g < calb::kChemGases; ++g) {
        if (!m_written[std::size_t(g)])
            continue;
        m_readBack = true;
        // O2 has a different coefficient count, so the comparison stops at a different last index
        // for it.
        const int last = (g == calb::GasO2 ? coef::kO2Count : coef::kGasCount) - 1;
        // A read that came back shorter than the last index counts as a mismatch, not as an
        // out-of-range compare.
        m_matched[std::size_t(g)] = read[std::size_t(g)].size() > last &&
                                    compareStringArray(read[std::size_t(g)], m_target[std::size_t(g)], last, sep);
        same = same && m_matched[std::size_t(g)];
    }
    if (!same) {
        stop(QStringLiteral("Sensors factory reset failed: the coefficients read back differ."),
             QStringLiteral("Сброс калибровок датчиков не выполнен: прочитанные коэффициенты отличаются."));
        return;
    }
    w.exchange().comCompleteFlag = 1;
    end(true, LogColour::Green, QStringLiteral("Sensors factory reset complete."),
        QStringLiteral("Калибровки датчиков сброшены к заводским."));
}

void CalibrationReset::onGiveUp()
{
    // A give-up counts only while a reply is outstanding. start(0) lets the next tick see
    // m_stopped and stop.
    if (m_running && !m_restorer.running() && w.exchange().comCompleteFlag != 1) {
        m_stopped = true;
        m_timer->start(0);
    }
}

void CalibrationReset::stop(const QString& english, const QString& russian)
{
    m_timer->stop();
    w.ProgramLog(LogColour::Red, english, russian);
    const bool anyWritten = m_written[calb::GasO2] || m_written[calb::GasCO] || m_written[calb::GasH2S];
    // Without a write, or without the originals, there is nothing to put back, so the reset ends
    // at once.
    if (!anyWritten || !m_haveOriginal) {
        end(false, LogColour::Red, {}, {});
        return;
    }
    m_restorer.start(m_original, m_written, [this](bool restored) {
        if (restored)
            m_readBack = true;
        end(false, LogColour::Red, {}, {});
    });
}

void CalibrationReset::end(bool passed, LogColour colour, const QString& english, const QString& russian)
{
    m_timer->stop();
    m_running = false;
    m_stopped = false;
    w.FlagCalb = 0;
    resetInitCoefFlag = 0;
    // Re-enables every group that btnSensorsFactorySetClick narrowed down to the reset group.
    m_groups.switchCalbGrp(CalibrationGroups::AllGroups);
    w.endOperation(OperationKind::CalibrationReset);
    m_groups.setFactory->setEnabled(true);
    if (!english.isEmpty())
        w.ProgramLog(colour, english, russian);

    CalibrationOutcome out;
    out.kind = CalibrationOutcome::Kind::Reset;
    out.result = passed ? CalibrationOutcome::Result::Passed : CalibrationOutcome::Result::Failed;
    const QChar sep = w.decimalSeparator();
    const calb::CoefTexts read = calb::windowTexts(w);
    for (int g = 0; g < calb::GasCount; ++g) {
        if (!m_chosen[std::size_t(g)])
            continue;
        CalibrationOutcome::Sensor sensor;
        sensor.gas = calb::gasName(g, w.eChemMode());
        sensor.units = m_groups.spanUnits[std::size_t(g)]->text();
        // Electrochemical gases report coefficients; for CxHy, only whether the Mipex reply began
        // with OK.
        if (g < calb::kChemGases) {
            if (m_haveOriginal)
                sensor.before = calb::firstFour(m_original[std::size_t(g)], sep);
            if (m_readBack)
                sensor.after = calb::firstFour(read[std::size_t(g)], sep);
            // A failed run never marks a sensor as matched, even if its own comparison succeeded.
            sensor.readBackMatched = passed && m_matched[std::size_t(g)];
        } else {
            sensor.readBackMatched = m_methaneMatched;
        }
        out.sensors.push_back(sensor);
    }
    emit finished(out);
}

} // namespace zt
