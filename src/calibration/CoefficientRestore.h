#pragma once

#include "calibration/CalibrationMath.h"
#include "calibration/CalibrationOutcome.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zt {

class TMDIChild;
class Timer;

namespace calb {

// The coefficient sets of O2 (E-Chem), CO and H2S as texts, entries 0 … 3
// being InitOfs, InitAmp, TarOfs, TarAmp.
using CoefTexts = std::array<QStringList, kChemGases>;
using GasFlags = std::array<bool, kChemGases>;

// The window's copy of the sets, as the last coefficient read left it.
[[nodiscard]] CoefTexts windowTexts(const TMDIChild& w);
// The write request of one gas's set (its command and payload). Throws
// ConversionError for a text that is not a number.
[[nodiscard]] int writeCommand(int gas);
[[nodiscard]] QByteArray encodeSet(int gas, const QStringList& texts, QChar separator);
// Sends one gas's set from `texts`, with the coefficient writes' log line.
// False if the request did not go out.
bool sendSet(TMDIChild& w, int gas, const QStringList& texts);
// The four changed entries of a set as numbers (NaN where missing).
[[nodiscard]] CalibrationOutcome::Coefs firstFour(const QStringList& texts, QChar separator);
// "CO: InitOfs=-3; InitAmp=1,036; TarOfs=0; TarAmp=1", for a person who
// must write them by hand.
[[nodiscard]] QString handList(const CoefTexts& texts, const GasFlags& gases, bool eChem);
[[nodiscard]] QString gasName(int gas, bool eChem);

} // namespace calb

// Puts back the coefficient sets an operation read before it changed them:
// writes each changed set, reads all coefficients back and compares. Every
// wait has a deadline; the end says what happened: "… coefficients
// restored." or, in red, what is left to restore by hand and the values.
class CoefficientRestore {
public:
    static constexpr int kTickMs = 100;
    static constexpr int kStepTimeoutMs = 60000;

    explicit CoefficientRestore(TMDIChild& window);
    ~CoefficientRestore();
    CoefficientRestore(const CoefficientRestore&) = delete;
    CoefficientRestore& operator=(const CoefficientRestore&) = delete;

    // `done(restored)` runs once, at the end, on behalf of the running
    // operation.
    void start(const calb::CoefTexts& original, const calb::GasFlags& gases, std::function<void(bool)> done);
    [[nodiscard]] bool running() const { return m_step >= 0; }
    void stop();

private:
    void tick();
    void next();
    void finish(bool restored, const QString& whyEnglish, const QString& whyRussian);

    TMDIChild& w;
    std::unique_ptr<Timer> m_timer;
    calb::CoefTexts m_original;
    calb::GasFlags m_gases{};
    std::function<void(bool)> m_done;
    int m_step = -1; // 0 … 2 writes, 3 the read, 4 the comparison
    bool m_gaveUp = false;
    std::int64_t m_waitSince = 0;
};

} // namespace zt
