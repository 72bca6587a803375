#pragma once

#include <QString>

#include <map>

namespace zt::history {

// A PostgreSQL server shared by several stations. The password is never
// kept here: libpq reads it from ~/.pgpass or the file PGPASSFILE names.
struct ServerSettings {
    QString host;
    int port = 5432;
    QString database;
    QString user;

    [[nodiscard]] bool configured() const { return !host.isEmpty() && !database.isEmpty(); }
    // "host:port/database" for messages.
    [[nodiscard]] QString label() const;
    bool operator==(const ServerSettings&) const = default;
};

// The "[History]" group of the settings file.
struct HistorySettings {
    static constexpr int kDefaultIntervalDays = 180;

    QString station;
    QString operatorName;
    // Empty: "history.sqlite" in the user's data folder.
    QString databasePath;
    ServerSettings server;
    // Calibration interval per gas ("O2", "CO", "H2S", "CH4"), in days.
    std::map<QString, int> intervalDays;

    [[nodiscard]] int intervalFor(const QString& gas) const;
};

// Reads the group; the operator defaults to the login name and the station
// to the host name.
[[nodiscard]] HistorySettings readHistorySettings(const QString& iniPath);
void writeHistorySettings(const QString& iniPath, const HistorySettings& settings);

// The embedded database's path for these settings.
[[nodiscard]] QString localDatabasePath(const HistorySettings& settings, const QString& dataDir);

} // namespace zt::history
