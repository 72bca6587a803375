/*
 * Gives each test its own database on a PostgreSQL server found through environment variables, and
 * lets tests stop and start that server. fromEnvironment turns ZANDREL_TEST_PG into connection
 * settings, and both createDatabase and dropDatabase build on those settings. Each SQL statement
 * goes through admin, which opens a short-lived connection on the "postgres" database and closes
 * it again. stop and start run the command line held in ZANDREL_TEST_PG_CTL with pg_ctl arguments.
 */
#include "TestServer.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace zt::test {
namespace {

bool runControl(const QString& action)
{
    const QString ctl = qEnvironmentVariable("ZANDREL_TEST_PG_CTL");
    if (ctl.isEmpty())
        return false;
    // The command and the action are joined with a space and run through sh -c, so the variable
    // may hold a whole command line. The result is true only for exit code 0; QProcess::execute
    // returns -2 or -1 when the shell cannot start or crashes.
    return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), ctl + QLatin1Char(' ') + action}) == 0;
}

// Runs one statement on the server's maintenance database.
bool admin(const history::ServerSettings& server, const QString& sql, QString* error)
{
    // A fresh connection name on every call keeps it from replacing any connection already
    // registered under another name in QSqlDatabase's global list.
    const QString name = QStringLiteral("zandrel-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(server.user);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    // Removal comes after the inner block has destroyed db and q, so no handle to the connection
    // is left in use when Qt drops it.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

std::optional<history::ServerSettings> TestServer::fromEnvironment()
{
    const QString where = qEnvironmentVariable("ZANDREL_TEST_PG");
    const int colon = where.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    history::ServerSettings s;
    s.host = where.left(colon);
    s.port = where.mid(colon + 1).toInt();
    s.user = QStringLiteral("postgres");
    s.database = QStringLiteral("postgres");
    return s;
}

QString TestServer::missingText()
{
    return QStringLiteral("ZANDREL_TEST_PG is not set: run the tests through scripts/test, which starts a "
                          "throw-away PostgreSQL server, or set it to host:port of one");
}

std::optional<history::ServerSettings> TestServer::createDatabase(QString* error)
{
    auto server = fromEnvironment();
    if (!server) {
        if (error)
            *error = missingText();
        return std::nullopt;
    }
    // Id128 gives 32 hex digits with no braces or dashes, so the name can stand unquoted in the
    // SQL.
    const QString name = QStringLiteral("zt_") + QUuid::createUuid().toString(QUuid::Id128);
    if (!admin(*server, QStringLiteral("CREATE DATABASE %1").arg(name), error))
        return std::nullopt;
    // The result keeps the server's host, port and user and only points at the new database.
    server->database = name;
    return server;
}

void TestServer::dropDatabase(const history::ServerSettings& db)
{
    auto server = fromEnvironment();
    if (server)
        (void)admin(*server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db.database), nullptr);
}

bool TestServer::stop() { return runControl(QStringLiteral("-m fast -w stop")); }

bool TestServer::start() { return runControl(QStringLiteral("-w start")); }

} // namespace zt::test
