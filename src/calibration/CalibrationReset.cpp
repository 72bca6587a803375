#include "calibration/CalibrationReset.h"

#include "calibration/CalibrationGroups.h"
#include "calibration/GasCalibration.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "mipex/MipexPage.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "protocol/Coefficients.h"

#include <QCheckBox>
#include <QPushButton>

namespace zt {
namespace {

void setEntry(QStringList& list, int entry, const QString& text)
{
    while (list.size() <= entry)
        list.append(QString());
    list[entry] = text;
}

} // namespace

CalibrationReset::CalibrationReset(TMDIChild& window, CalibrationGroups& groups)
    : w(window), m_groups(groups), m_timer(window.context().clock->createTimer())
{
    m_timer->setSingleShot(true);
    m_timer->onTimeout = [this] { CalbResetTimerTimer(); };
    QObject::connect(groups.setFactory, &QPushButton::clicked, &groups, [this] { btnSensorsFactorySetClick(); });
    w.addGiveUpHandler([this] { onGiveUp(); });
    w.addFormCloseHandler([this] { m_timer->stop(); });
}

CalibrationReset::~CalibrationReset() = default;

std::int64_t CalibrationReset::nowMs() const { return std::int64_t(w.context().clock->elapsedMs()); }

void CalibrationReset::btnSensorsFactorySetClick()
{
    m_groups.setFactory->setEnabled(false);
    m_groups.switchCalbGrp(CalibrationGroups::BitReset);
    resetInitCoefFlag = 0;
    m_running = true;
    m_stopped = false;
    m_waitSince = nowMs();
    w.exchange().comCompleteFlag = 1;
    m_timer->start(kStepMs);
}

void CalibrationReset::CalbResetTimerTimer()
{
    if (!m_running)
        return;
    MailboxExchange& ex = w.exchange();
    if (m_stopped || (ex.comCompleteFlag != 1 && nowMs() - m_waitSince > kStepTimeoutMs)) {
        endStopped();
        return;
    }
    m_timer->start(kStepMs);
    if (ex.comCompleteFlag != 1)
        return;
    ex.comCompleteFlag = 0;
    m_waitSince = nowMs();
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
            resetGas(step - 1);
            break;
        case 4:
            if (m_groups.resetChecks[calb::GasCxHy]->isChecked()) {
                w.FlagCalb = 1;
                m_groups.calibration().GasCalbActionCH4Zero = true;
                MipexPage::of(w).CR95HF_SetCommandMIPEX();
            } else {
                ex.comCompleteFlag = 1;
            }
            break;
        default:
            finish();
            break;
        }
    } catch (const ConversionError& e) {
        endStopped();
        w.context().prompts->message(e.message(!w.logEnglish()), QString(), Prompts::Icon::Error);
    }
}

void CalibrationReset::resetGas(int gas)
{
    if (!m_groups.resetChecks[std::size_t(gas)]->isChecked()) {
        w.exchange().comCompleteFlag = 1;
        return;
    }
    QStringList& t = gas == calb::GasO2 ? w.RemCoefO2 : gas == calb::GasCO ? w.RemCoefCO : w.RemCoefH2S;
    if (w.manufacturing()) {
        setEntry(t, coef::kInitOfs, QStringLiteral("0"));
        setEntry(t, coef::kInitAmp, QStringLiteral("1"));
    }
    setEntry(t, coef::kTarOfs, QStringLiteral("0"));
    setEntry(t, coef::kTarAmp, QStringLiteral("1"));
    w.FlagCalb = 1;
    switch (gas) {
    case calb::GasO2: w.sendByBuilder(cmd::kSendCoefO2); break;
    case calb::GasCO: w.sendByBuilder(cmd::kSendCoefCO); break;
    default: w.sendByBuilder(cmd::kSendCoefH2S); break;
    }
}

void CalibrationReset::finish()
{
    w.exchange().comCompleteFlag = 1;
    end(LogColour::Black, QStringLiteral("Sensors factory reset complete."),
        QStringLiteral("Калибровки датчиков сброшены к заводским."));
}

void CalibrationReset::onGiveUp()
{
    if (m_running && w.exchange().comCompleteFlag != 1) {
        m_stopped = true;
        m_timer->start(0);
    }
}

void CalibrationReset::endStopped()
{
    end(LogColour::Red, QStringLiteral("Sensors factory reset stopped: the device did not answer."),
        QStringLiteral("Сброс калибровок датчиков остановлен: прибор не ответил."));
}

void CalibrationReset::end(LogColour colour, const QString& english, const QString& russian)
{
    m_timer->stop();
    m_running = false;
    m_stopped = false;
    w.FlagCalb = 0;
    resetInitCoefFlag = 0;
    m_groups.switchCalbGrp(CalibrationGroups::AllGroups);
    m_groups.setFactory->setEnabled(true);
    w.ProgramLog(colour, english, russian);
}

} // namespace zt
