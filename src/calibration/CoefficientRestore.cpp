/*
 * Puts back coefficient sets that an operation changed, and provides the calb helpers that encode,
 * send, parse and list those sets. start() stores the original texts and the flags of the gases to
 * restore, marks the exchange complete and fires the timer at once. Each tick waits for
 * comCompleteFlag, then next() moves m_step through one write per flagged gas, one read of all
 * coefficients, and a comparison of the sets read back. finish() is the single exit: it stops the
 * timer, sets m_step to -1, logs either the restored gas names or a red list for writing by hand,
 * and passes the result to done.
 */
#include "calibration/CoefficientRestore.h"

#include "config/CoefficientText.h"
#include "device/NumberText.h"
#include "device/TMDIChild.h"
#include "nfc/CommandNumbers.h"
#include "nfc/MailboxExchange.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "protocol/Coefficients.h"

namespace zt {
namespace calb {
namespace {

const QStringList& windowSet(const TMDIChild& w, int gas)
{
    // Any gas other than O2 or CO selects the H2S set, so callers pass only the three chemical gas
    // indices.
    return gas == GasO2 ? w.RemCoefO2 : gas == GasCO ? w.RemCoefCO : w.RemCoefH2S;
}

// The entry count of a full set; the read-back comparison needs at least this many texts.
int setSize(int gas) { return gas == GasO2 ? coef::kO2Count : coef::kGasCount; }

const char* const kEntryNames[4] = {"InitOfs", "InitAmp", "TarOfs", "TarAmp"};

} // namespace

CoefTexts windowTexts(const TMDIChild& w) { return {w.RemCoefO2, w.RemCoefCO, w.RemCoefH2S}; }

int writeCommand(int gas)
{
    return gas == GasO2 ? cmd::kSendCoefO2 : gas == GasCO ? cmd::kSendCoefCO : cmd::kSendCoefH2S;
}

// Missing entries come from QStringList::value like the others and go through textToSingle; a text
// it cannot convert throws before anything is sent.
QByteArray encodeSet(int gas, const QStringList& texts, QChar separator)
{
    if (gas == GasO2) {
        coef::O2Set set{};
        for (std::size_t i = 0; i < set.size(); ++i)
            set[i] = textToSingle(texts.value(int(i)), separator);
        return coef::encodeO2(set);
    }
    coef::GasSet set{};
    for (std::size_t i = 0; i < set.size(); ++i)
        set[i] = textToSingle(texts.value(int(i)), separator);
    return coef::encodeGas(set);
}

bool sendSet(TMDIChild& w, int gas, const QStringList& texts)
{
    // Encoding comes first, so a ConversionError leaves live polling running and writes no log
    // line.
    const QByteArray payload = encodeSet(gas, texts, w.decimalSeparator());
    w.StopGetData();
    switch (gas) {
    case GasO2:
        w.ProgramLog(LogColour::Black, QStringLiteral("Send Coefficients O2/E-Chem.."),
                     QStringLiteral("Отправка коэффициентов для \u041E2/E-Chem.."));
        break;
    case GasCO:
        w.ProgramLog(LogColour::Black, QStringLiteral("Send Coefficients CO.."),
                     QStringLiteral("Отправка коэффициентов для CO.."));
        break;
    default:
        w.ProgramLog(LogColour::Black, QStringLiteral("Send Coefficients H2S.."),
                     QStringLiteral("Отправка коэффициентов для H2S.."));
        break;
    }
    // The result is sendRequest's own; every caller treats false as a request that never went out.
    return w.sendRequest(writeCommand(gas), payload);
}

CalibrationOutcome::Coefs firstFour(const QStringList& texts, QChar separator)
{
    // Starting from kUnknown means an entry beyond the list, or one that fails to parse, stays
    // unknown instead of aborting the whole set.
    CalibrationOutcome::Coefs out = CalibrationOutcome::kUnknown;
    for (int i = 0; i < 4 && i < texts.size(); ++i) {
        try {
            out[std::size_t(i)] = strToFloat(ReplaceDot(texts[i], separator), separator);
        } catch (const ConversionError&) {
            // Left unknown.
        }
    }
    return out;
}

QString gasName(int gas, bool eChem)
{
    switch (gas) {
    case GasO2: return eChem ? QStringLiteral("E-Chem") : QStringLiteral("O2");
    case GasCO: return QStringLiteral("CO");
    case GasH2S: return QStringLiteral("H2S");
    // Index 3, and any value other than O2, CO and H2S, is named CxHy.
    default: return QStringLiteral("CxHy");
    }
}

// When no gas is flagged the result is a lone full stop.
QString handList(const CoefTexts& texts, const GasFlags& gases, bool eChem)
{
    QStringList sets;
    for (int g = 0; g < kChemGases; ++g) {
        if (!gases[std::size_t(g)])
            continue;
        QStringList entries;
        for (int i = 0; i < 4; ++i)
            entries << QString::fromUtf8(kEntryNames[i]) + QLatin1Char('=') + texts[std::size_t(g)].value(i);
        sets << gasName(g, eChem) + QStringLiteral(": ") + entries.join(QStringLiteral("; "));
    }
    return sets.join(QStringLiteral(". ")) + QLatin1Char('.');
}

} // namespace calb

CoefficientRestore::CoefficientRestore(TMDIChild& window) : w(window), m_timer(window.context().clock->createTimer())
{
    // Single-shot: each path that must continue restarts the timer itself, so a run ends simply by
    // not restarting it.
    m_timer->setSingleShot(true);
    m_timer->onTimeout = [this] { w.asOperation([this] { tick(); }); };
    // Giving up during a restore marks the run and fires the timer at once, so the next tick ends
    // it as unanswered instead of waiting out kStepTimeoutMs.
    w.addGiveUpHandler([this] {
        if (running()) {
            m_gaveUp = true;
            m_timer->start(0);
        }
    });
    // Closing the form only halts the timer; m_step is left as it is and done is not called.
    w.addFormCloseHandler([this] { m_timer->stop(); });
}

CoefficientRestore::~CoefficientRestore() = default;

void CoefficientRestore::start(const calb::CoefTexts& original, const calb::GasFlags& gases,
                               std::function<void(bool)> done)
{
    m_original = original;
    m_gases = gases;
    m_done = std::move(done);
    m_gaveUp = false;
    m_step = 0;
    m_waitSince = std::int64_t(w.context().clock->elapsedMs());
    // A command of the stopped run may still be on its way: it is replaced.
    w.exchange().comCompleteFlag = 1;
    // The zero delay lets the first tick run without waiting kTickMs.
    m_timer->start(0);
}

void CoefficientRestore::stop()
{
    // stop() ends a run without finish(), so no log line is written and done is never called.
    m_timer->stop();
    m_step = -1;
}

void CoefficientRestore::tick()
{
    if (!running())
        return;
    MailboxExchange& ex = w.exchange();
    const auto now = std::int64_t(w.context().clock->elapsedMs());
    // The deadline counts from the last completed step; 60000 ms without comCompleteFlag reaching
    // 1 ends the run as unanswered.
    if (m_gaveUp || (ex.comCompleteFlag != 1 && now - m_waitSince > kStepTimeoutMs)) {
        finish(false, QStringLiteral("the device did not answer"), QStringLiteral("прибор не ответил"));
        return;
    }
    if (ex.comCompleteFlag != 1) {
        m_timer->start(kTickMs);
        return;
    }
    // The flag is cleared before the next command goes out, so the following tick waits for that
    // command's own completion.
    ex.comCompleteFlag = 0;
    m_waitSince = now;
    next();
}

void CoefficientRestore::next()
{
    // This skips unflagged gases. With O2 and H2S flagged, m_step goes 0 (write O2), then 2 (write
    // H2S), then 3 (the read), then 4 (the comparison).
    while (m_step < calb::kChemGases && !m_gases[std::size_t(m_step)])
        ++m_step;
    const QChar sep = w.decimalSeparator();
    if (m_step < calb::kChemGases) {
        const int gas = m_step++;
        bool sent = false;
        // A ConversionError from encoding counts the same as a request that did not go out.
        try {
            sent = calb::sendSet(w, gas, m_original[std::size_t(gas)]);
        } catch (const ConversionError&) {
            sent = false;
        }
        if (!sent) {
            finish(false, QStringLiteral("the request was not sent"), QStringLiteral("запрос не отправлен"));
            return;
        }
        m_timer->start(kTickMs);
        return;
    }
    if (m_step == calb::kChemGases) {
        ++m_step;
        w.StopGetData();
        // The read belongs to the restore: no chained read after it.
        w.FlagCalb = 1;
        w.sendByBuilder(cmd::kGetAllCoef);
        // A busy exchange is the only sign here that the read request was sent.
        if (!w.exchange().isBusy()) {
            finish(false, QStringLiteral("the request was not sent"), QStringLiteral("запрос не отправлен"));
            return;
        }
        m_timer->start(kTickMs);
        return;
    }
    // Only flagged gases are compared, up to index setSize-1. A read-back shorter than a full set
    // counts as different.
    bool same = true;
    for (int g = 0; g < calb::kChemGases; ++g) {
        if (!m_gases[std::size_t(g)])
            continue;
        const QStringList& read = calb::windowSet(w, g);
        same = same && read.size() >= calb::setSize(g) &&
               compareStringArray(read, m_original[std::size_t(g)], calb::setSize(g) - 1, sep);
    }
    if (same)
        finish(true, {}, {});
    else
        finish(false, QStringLiteral("the coefficients read back differ"),
               QStringLiteral("прочитанные коэффициенты отличаются"));
}

void CoefficientRestore::finish(bool restored, const QString& whyEnglish, const QString& whyRussian)
{
    m_timer->stop();
    m_step = -1;
    // The exchange mark set for the read is cleared on every exit, including a failure before the
    // read was sent.
    w.FlagCalb = 0;
    const bool eChem = w.eChemMode();
    if (restored) {
        QStringList names;
        for (int g = 0; g < calb::kChemGases; ++g)
            if (m_gases[std::size_t(g)])
                names << calb::gasName(g, eChem);
        const QString list = names.join(QStringLiteral(", "));
        w.ProgramLog(LogColour::Black, list + QStringLiteral(" coefficients restored."),
                     QStringLiteral("Коэффициенты ") + list + QStringLiteral(" восстановлены."));
    } else {
        const QString values = calb::handList(m_original, m_gases, eChem);
        w.ProgramLog(LogColour::Red,
                     QStringLiteral("Coefficients not restored (") + whyEnglish +
                         QStringLiteral("). Write them back by hand: ") + values,
                     QStringLiteral("Коэффициенты не восстановлены (") + whyRussian +
                         QStringLiteral("). Запишите их вручную: ") + values);
    }
    // done is moved out before it is called, and m_step is already -1. The callback therefore sees
    // no running restore, and a start() made from inside it keeps its own done.
    if (auto done = std::move(m_done))
        done(restored);
}

} // namespace zt
