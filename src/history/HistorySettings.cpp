/*
 * Reads and writes the "History" group of an INI settings file as a HistorySettings value, and
 * resolves the local database path and each gas's calibration interval. readHistorySettings trims
 * every text value and falls back to the host name for the station and to the login name for the
 * operator. It keeps only a valid port and positive day counts, so the struct's defaults stand
 * otherwise. writeHistorySettings stores the same keys back.
 */
#include "history/HistorySettings.h"

#include <QDir>
#include <QSysInfo>
#include <QSettings>

namespace zt::history {
namespace {
const QString kGroup = QStringLiteral("History");
// Interval keys are read only for these four gases; a CalibrationIntervalDays entry for any other
// gas in the file is ignored on reading.
const char* const kGases[] = {"O2", "CO", "H2S", "CH4"};

// Tries USER, then USERNAME, then LOGNAME, taking the first that is set; returns an empty string
// when none is.
QString loginName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    return name;
}
} // namespace

// For example, host "db1", port 5432 and database "hist" give "db1:5432/hist".
QString ServerSettings::label() const { return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database); }

// The gas is upper-cased before the lookup, so "co" finds the "CO" entry; a missing or
// non-positive value gives kDefaultIntervalDays (180).
int HistorySettings::intervalFor(const QString& gas) const
{
    const auto it = intervalDays.find(gas.toUpper());
    return it != intervalDays.end() && it->second > 0 ? it->second : kDefaultIntervalDays;
}

HistorySettings readHistorySettings(const QString& iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    HistorySettings s;
    s.station = ini.value(QStringLiteral("Station")).toString().trimmed();
    if (s.station.isEmpty())
        s.station = QSysInfo::machineHostName();
    s.operatorName = ini.value(QStringLiteral("Operator")).toString().trimmed();
    if (s.operatorName.isEmpty())
        s.operatorName = loginName();
    s.databasePath = ini.value(QStringLiteral("DatabasePath")).toString().trimmed();
    s.server.host = ini.value(QStringLiteral("ServerHost")).toString().trimmed();
    bool ok = false;
    const int port = ini.value(QStringLiteral("ServerPort")).toInt(&ok);
    // A port that is missing, not a number, or outside 1..65535 leaves the struct's default of
    // 5432.
    if (ok && port > 0 && port < 65536)
        s.server.port = port;
    s.server.database = ini.value(QStringLiteral("ServerDatabase")).toString().trimmed();
    s.server.user = ini.value(QStringLiteral("ServerUser")).toString().trimmed();
    for (const char* gas : kGases) {
        const int days = ini.value(QStringLiteral("CalibrationIntervalDays%1").arg(QLatin1String(gas))).toInt(&ok);
        // Zero, negative or unreadable day counts leave the gas out of the map, so intervalFor
        // falls back to the default for it.
        if (ok && days > 0)
            s.intervalDays[QString::fromLatin1(gas)] = days;
    }
    return s;
}

void writeHistorySettings(const QString& iniPath, const HistorySettings& s)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    ini.setValue(QStringLiteral("Station"), s.station);
    ini.setValue(QStringLiteral("Operator"), s.operatorName);
    ini.setValue(QStringLiteral("DatabasePath"), s.databasePath);
    ini.setValue(QStringLiteral("ServerHost"), s.server.host);
    ini.setValue(QStringLiteral("ServerPort"), s.server.port);
    ini.setValue(QStringLiteral("ServerDatabase"), s.server.database);
    ini.setValue(QStringLiteral("ServerUser"), s.server.user);
    // Only gases present in the map are written; a key already in the file for a gas absent from
    // the map stays as it was.
    for (const auto& [gas, days] : s.intervalDays)
        ini.setValue(QStringLiteral("CalibrationIntervalDays%1").arg(gas), days);
}

// A configured path is returned unchanged; otherwise the result is "history.sqlite" inside
// dataDir.
QString localDatabasePath(const HistorySettings& s, const QString& dataDir)
{
    if (!s.databasePath.isEmpty())
        return s.databasePath;
    return QDir(dataDir).filePath(QStringLiteral("history.sqlite"));
}

} // namespace zt::history
