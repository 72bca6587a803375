#pragma once

// What the history store records: one event per thing an operation did to a
// detector. Plain values; the store keeps the header in columns, the
// calibration's sensors in a table of their own and every detail as JSON.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace zt::history {

enum class Result { Passed, Failed, Cancelled, WrittenNotVerified };

// Common to every event. Times are UTC; the offset says what the station's
// wall clock read then.
struct EventHeader {
    QUuid uuid;
    QString serial;
    QString model;
    QString firmware;
    QString station;
    QString operatorName;
    QDateTime startUtc;
    QDateTime endUtc;
    int utcOffsetSeconds = 0;
    QString toolVersion;
    Result result = Result::Passed;
    QString notes;
    // The event this one corrects (events are never changed); null if none.
    QUuid correctsUuid;

    bool operator==(const EventHeader&) const = default;
};

struct SensorCalibration {
    QString gas;
    QString units;
    std::optional<double> reference;
    std::optional<double> asFound;
    std::optional<double> asLeft;
    std::optional<double> deviation;
    QStringList coefficientsBefore;
    QStringList coefficientsAfter;
    bool readBackMatched = false;
    // Why the sensor was left out of the calibration; empty when it took part.
    QString droppedReason;

    bool operator==(const SensorCalibration&) const = default;
};

// One gas of a test-gas cylinder as its certificate states it.
struct CylinderComponent {
    QString gas;
    double concentration = 0;
    QString units;

    bool operator==(const CylinderComponent&) const = default;
};

// A test-gas cylinder of the register. `id` is the register's row; 0 for one
// not (yet) stored.
struct Cylinder {
    qint64 id = 0;
    QString partNumber;
    QString lot;
    std::vector<CylinderComponent> components;
    QString balanceGas;
    // Certified relative uncertainty of every component, in percent.
    double uncertaintyPercent = 0;
    QDate expiry;

    [[nodiscard]] bool expiredOn(const QDate& day) const { return expiry.isValid() && expiry < day; }
    bool operator==(const Cylinder&) const = default;
};

// An alarm threshold as the detector held it when it was calibrated.
struct AlarmSetPoint {
    QString gas;
    QString level;
    double value = 0;
    QString units;

    bool operator==(const AlarmSetPoint&) const = default;
};

struct CalibrationDetails {
    enum class Type { Zero, Span, Reset };
    Type type = Type::Span;
    std::vector<SensorCalibration> sensors;
    // The reference gas, when the user named it.
    QString cylinderLot;
    std::optional<QDate> cylinderExpiry;
    // The register's cylinder used, as it was then.
    std::optional<Cylinder> cylinder;
    // Why a cylinder past its expiry was used anyway.
    QString expiredCylinderReason;
    std::vector<AlarmSetPoint> alarmSetPoints;

    bool operator==(const CalibrationDetails&) const = default;
};

struct FirmwareDetails {
    QString oldVersion;
    QString newVersion;
    QString imageFileName;
    QString imageSha256;
    int pages = 0;
    // The version the detector reported after its restart; empty if it never did.
    QString confirmedVersion;

    bool operator==(const FirmwareDetails&) const = default;
};

struct ConfigValue {
    QString name;
    QString before;
    QString after;

    bool operator==(const ConfigValue&) const = default;
};

struct ConfigurationWriteDetails {
    enum class Source { Sheet, File, CommandLine };
    Source source = Source::Sheet;
    QString fileName;
    std::vector<ConfigValue> values;
    bool verified = false;

    bool operator==(const ConfigurationWriteDetails&) const = default;
};

struct DataLogReadDetails {
    int blocks = 0;
    int records = 0;
    QDateTime firstRecordUtc;
    QDateTime lastRecordUtc;

    bool operator==(const DataLogReadDetails&) const = default;
};

using EventDetails = std::variant<CalibrationDetails, FirmwareDetails, ConfigurationWriteDetails, DataLogReadDetails>;

struct Event {
    EventHeader header;
    EventDetails details;

    bool operator==(const Event&) const = default;
};

// The kind's name as stored ("calibration-span", "firmware-update", ...).
[[nodiscard]] QString kindName(const Event& event);
// A calibration of this kind moves the due date (a reset does not).
[[nodiscard]] bool kindCountsForDueDate(const QString& kind);
[[nodiscard]] QString kindCaption(const QString& kind, bool english);

[[nodiscard]] QString resultName(Result result);
[[nodiscard]] std::optional<Result> resultFromName(const QString& name);
[[nodiscard]] QString resultCaption(Result result, bool english);

// UTC time text as stored: ISO 8601 with milliseconds and "Z"; it sorts as time does.
[[nodiscard]] QString utcText(const QDateTime& time);
[[nodiscard]] QDateTime utcFromText(const QString& text);

// The details in their JSON form, and back. Unknown or missing fields of a
// stored record read as their defaults; a kind that is not known is refused.
[[nodiscard]] QJsonObject detailsToJson(const EventDetails& details);
[[nodiscard]] std::optional<EventDetails> detailsFromJson(const QString& kind, const QJsonObject& json);

// The whole event as one JSON object (export, and the outbox's payload).
[[nodiscard]] QJsonObject eventToJson(const Event& event);
[[nodiscard]] std::optional<Event> eventFromJson(const QJsonObject& json, QString* error = nullptr);

// A cylinder in its JSON form (the event's and the register's), and back.
[[nodiscard]] QJsonObject cylinderToJson(const Cylinder& cylinder);
[[nodiscard]] Cylinder cylinderFromJson(const QJsonObject& json);

// A new event's header: a fresh UUID, the times and offset from the local
// start and end times.
[[nodiscard]] EventHeader makeHeader(const QString& serial, const QDateTime& localStart, const QDateTime& localEnd,
                                     Result result);

} // namespace zt::history
