// The per-unit history of a large fleet: 100,000 events of 2,000 detectors,
// on SQLite alone (Arg 0) and with a PostgreSQL server (Arg 1: needs
// ZANDREL_TEST_PG=host:port of a server where "postgres" may create
// databases, as scripts/test-postgres prints).
//
// Reported:
// - BM_RecordOneEvent/<backend>: one event through the store, into the
//   local database and, with a server, on to it (goal: under 5 ms);
// - BM_OpenFleetWindow/<backend>: the Fleet window built and filled, one row
//   per detector (goal: under 200 ms);
// - BM_DetectorHistoryPage/<backend>: one detector's History page filled
//   (goal: under 50 ms).

#include "support/RealTimeBench.h"

#include "app/FleetWindow.h"
#include "assembly/DeviceWindowAssembly.h"
#include "history/HistoryStore.h"
#include "historyview/HistoryPage.h"
#include "platform/VirtualClock.h"
#include "sim/SimController.h"

#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace {

using namespace zt;
using namespace zt::history;
using namespace zt::benchsupport;

// With 50 events for each of 2,000 detectors, the fleet holds 100,000 events, inserted as 50
// batches of 2,000.
constexpr int kDetectors = 2000;
constexpr int kEventsPerDetector = 50;

// Serials are six digits and distinct per detector: detector 0 is "100000" and detector 1999 is
// "101999".
QString serialOf(int detector) { return QString::number(100000 + detector); }

// Each event spans two minutes ending at `end`. Every n divisible by 17 fails, so n = 0 fails, and
// n = 0 is what BM_RecordOneEvent always passes. The station cycles over four names by detector.
Event eventFor(int detector, int n, const QDateTime& end)
{
    Event e;
    e.header = makeHeader(serialOf(detector), end.addSecs(-120), end, n % 17 == 0 ? Result::Failed : Result::Passed);
    e.header.model = QStringLiteral("HW 1.02");
    e.header.firmware = QStringLiteral("1.85");
    e.header.station = QStringLiteral("Bench %1").arg(detector % 4);
    e.header.operatorName = QStringLiteral("operator");
    e.header.toolVersion = QStringLiteral("1.3.939");
    // Details follow n % 5: 0 gives calibration of two sensors, 1 firmware, 2 a configuration
    // write, and 3 and 4 a data-log read. Of the 50 events per detector, 20 are therefore log
    // reads.
    switch (n % 5) {
    case 0: {
        CalibrationDetails d;
        for (const char* gas : {"CO", "H2S"}) {
            SensorCalibration s;
            s.gas = QString::fromLatin1(gas);
            s.units = QStringLiteral("ppm");
            s.reference = 100;
            s.asFound = 97.5;
            s.asLeft = 100.1;
            s.deviation = -2.5;
            s.coefficientsBefore = {QStringLiteral("0.1"), QStringLiteral("1.2")};
            s.coefficientsAfter = {QStringLiteral("0.11"), QStringLiteral("1.25")};
            s.readBackMatched = true;
            d.sensors.push_back(s);
        }
        e.details = d;
        break;
    }
    case 1: {
        FirmwareDetails d;
        d.oldVersion = QStringLiteral("1.84");
        d.newVersion = d.confirmedVersion = QStringLiteral("1.85");
        d.imageFileName = QStringLiteral("zandrel-1.85.hex");
        d.pages = 212;
        e.details = d;
        break;
    }
    case 2: {
        ConfigurationWriteDetails d;
        d.values = {{QStringLiteral("CO low alarm"), QStringLiteral("20"), QStringLiteral("25")}};
        d.verified = true;
        e.details = d;
        break;
    }
    default: {
        DataLogReadDetails d;
        d.blocks = 48;
        d.records = 1536;
        d.firstRecordUtc = end.addDays(-10);
        d.lastRecordUtc = end;
        e.details = d;
        break;
    }
    }
    return e;
}

// Runs the psql client as "postgres" on the "postgres" database and waits up to a minute. It
// returns an empty string when psql exits with 0, and psql's error output otherwise.
QString psql(const ServerSettings& s, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port),
                                     QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"),
                                     QStringLiteral("postgres"), QStringLiteral("-c"), sql});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
}

// One filled fleet per backend, made once per run.
struct Fleet {
    VirtualClock clock;
    sim::SimController hid{clock};
    QTemporaryDir dir;
    HistorySettings settings;
    std::unique_ptr<HistoryStore> store;
    QString error;
    int recorded = 0;

    // Any failure stores a message in `error` and returns early, possibly before `store` exists.
    // Every benchmark checks `error` before using the fleet.
    explicit Fleet(bool withServer)
    {
        if (withServer) {
            ServerSettings s;
            const QString where = qEnvironmentVariable("ZANDREL_TEST_PG");
            s.host = where.section(QLatin1Char(':'), 0, 0);
            s.port = where.section(QLatin1Char(':'), 1).toInt();
            s.user = QStringLiteral("postgres");
            // A fresh random name per run keeps runs from sharing a database.
            s.database = QStringLiteral("zt_bench_") + QUuid::createUuid().toString(QUuid::Id128);
            if (where.isEmpty()) {
                error = QStringLiteral("ZANDREL_TEST_PG is not set");
                return;
            }
            // `settings.server` is set only after the database is created. A failed create
            // therefore leaves nothing for the destructor to drop.
            if (error = psql(s, QStringLiteral("CREATE DATABASE %1").arg(s.database)); !error.isEmpty())
                return;
            settings.server = s;
        }
        store = std::make_unique<HistoryStore>(clock, settings, dir.filePath(QStringLiteral("history.sqlite")));
        // With a server, the bulk fill goes straight into the server repository rather than the
        // local one.
        HistoryRepository* target = withServer ? store->server() : store->local();
        if (!target || !target->isOpen()) {
            error = store->statusText(true);
            return;
        }
        // Event n of detector d ends at start + n·20 days + d·7 s; for example n = 1, d = 3 gives
        // start + 1,728,021 s. The last round ends 980 days after start, still before now.
        const QDateTime start = clock.now().toUTC().addDays(-3 * 365);
        std::vector<Event> batch;
        for (int n = 0; n < kEventsPerDetector; ++n) {
            for (int d = 0; d < kDetectors; ++d)
                batch.push_back(eventFor(d, n, start.addSecs(qint64(n) * 86400 * 20 + d * 7)));
            if (!target->insertAll(batch, false)) {
                error = target->problem().english;
                return;
            }
            batch.clear();
        }
    }
    // The store is destroyed before the drop. WITH (FORCE) makes PostgreSQL end any sessions still
    // on the database.
    ~Fleet()
    {
        store.reset();
        if (settings.server.configured())
            (void)psql(settings.server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.server.database));
    }
};

// Each backend's fleet is built on first use and then shared by all three benchmarks until the
// program exits. A fleet that failed is kept too, so every later benchmark on that backend skips
// with the same error.
Fleet& fleet(bool withServer)
{
    static std::map<bool, std::unique_ptr<Fleet>> made;
    auto& f = made[withServer];
    if (!f)
        f = std::make_unique<Fleet>(withServer);
    return *f;
}

// `f.recorded` persists across runs, so each recorded event gets a later time and the next serial.
// These events stay in the shared fleet: with 200 iterations, detectors 0 to 199 end up with one
// event more.
void BM_RecordOneEvent(benchmark::State& state)
{
    Fleet& f = fleet(state.range(0) == 1);
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    const QDateTime now = f.clock.now().toUTC();
    for (auto _ : state) {
        const Event e = eventFor(f.recorded % kDetectors, 0, now.addSecs(f.recorded));
        ++f.recorded;
        if (!f.store->record(e))
            state.SkipWithError("the event was not stored");
    }
    // An event still in the outbox after the loop fails the run.
    if (f.store->outboxCount() != 0)
        state.SkipWithError("events were left in the outbox");
}
BENCHMARK(BM_RecordOneEvent)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

// The window is built and filled inside the timed loop. Events from BM_RecordOneEvent reuse
// existing serials, so the count stays exactly one row per detector.
void BM_OpenFleetWindow(benchmark::State& state)
{
    Fleet& f = fleet(state.range(0) == 1);
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    SilentWindowContext c(f.clock, f.hid, QLatin1Char(','));
    for (auto _ : state) {
        FleetWindow w(c.ctx, *f.store, true);
        if (w.shown()->rowCount() != kDetectors)
            state.SkipWithError("not one row per detector");
    }
}
BENCHMARK(BM_OpenFleetWindow)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

// One window and page serve every iteration, and each iteration shows the next detector. The check
// uses "fewer than" because earlier recordings may have added an event to a detector.
void BM_DetectorHistoryPage(benchmark::State& state)
{
    Fleet& f = fleet(state.range(0) == 1);
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    SilentWindowContext c(f.clock, f.hid, QLatin1Char(','));
    auto window = c.createWindow();
    HistoryPage& page = historyPageOf(*window);
    page.setStore(f.store.get());
    int detector = 0;
    for (auto _ : state) {
        page.showSerial(serialOf(detector++ % kDetectors));
        if (page.eventList()->rowCount() < kEventsPerDetector)
            state.SkipWithError("the detector's events are missing");
    }
}
BENCHMARK(BM_DetectorHistoryPage)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks(argc, argv); }
