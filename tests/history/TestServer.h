#pragma once

#include "history/HistorySettings.h"

#include <QString>

#include <optional>

namespace zt::test {

// The throw-away PostgreSQL server scripts/test starts: ZANDREL_TEST_PG is
// "host:port" (superuser "postgres", trusted), ZANDREL_TEST_PG_CTL a pg_ctl
// command line for its data folder. Each test gets a database of its own.
class TestServer {
public:
    // Nothing when ZANDREL_TEST_PG is not set.
    static std::optional<history::ServerSettings> fromEnvironment();
    static QString missingText();

    // Creates a fresh database on the server; its settings.
    static std::optional<history::ServerSettings> createDatabase(QString* error);
    static void dropDatabase(const history::ServerSettings& db);

    // Stops and starts the whole server (pg_ctl); true on success.
    static bool stop();
    static bool start();
};

} // namespace zt::test
