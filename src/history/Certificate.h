#pragma once

#include "history/HistoryEvent.h"
#include "history/HistoryRepository.h"
#include "history/HistorySettings.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace zt::history {

// The "[Certificate]" group of the settings file: who issues certificates
// and the rule a result is judged by.
struct CertificateSettings {
    QString issuerName;
    QString issuerAddress;
    // A sensor passes when its reading after adjustment is within this share
    // of the applied concentration...
    double tolerancePercent = 10;
    // ...or, with no gas applied (zero), within this much in its own units.
    double zeroTolerance = 1;
    bool showNextDue = true;
};

[[nodiscard]] CertificateSettings readCertificateSettings(const QString& iniPath);
void writeCertificateSettings(const QString& iniPath, const CertificateSettings& settings);

// The judgement of one calibrated sensor.
struct SensorVerdict {
    SensorCalibration sensor;
    double applied = 0;
    double tolerance = 0;
    bool passed = false;
};

// A calibration certificate of one stored calibration event: an A4 PDF in
// English or Russian. It is built from the record alone, so a printed copy
// can be checked against the database through the record's hash.
class Certificate {
public:
    Certificate(Event event, HistorySettings history, CertificateSettings settings, bool english, QDate issueDate);

    // Why this event can have no certificate; nothing when it can.
    [[nodiscard]] static std::optional<Problem> refusal(const Event& event);
    // Unique per event, and the same each time the event's certificate is made.
    [[nodiscard]] static QString numberOf(const Event& event);
    // SHA-256 (hex) of the event's stored record in its JSON form.
    [[nodiscard]] static QString recordSha256(const Event& event);

    void setOwner(const QString& owner) { m_owner = owner; }

    [[nodiscard]] std::vector<SensorVerdict> verdicts() const;
    [[nodiscard]] bool conforms() const;
    // The calibration date plus the shortest interval of its gases.
    [[nodiscard]] QDate nextDue() const;
    [[nodiscard]] QString html() const;
    // Writes the PDF; false with `problem` filled when it cannot (or the
    // event has no certificate).
    bool writePdf(const QString& path, Problem* problem) const;

private:
    [[nodiscard]] QString tr(const char* english, const char* russian) const;
    [[nodiscard]] QString num(double v) const;
    [[nodiscard]] QDate calibrationDay() const;

    Event m_event;
    HistorySettings m_history;
    CertificateSettings m_settings;
    bool m_english;
    QDate m_issueDate;
    QString m_owner;
};

} // namespace zt::history
