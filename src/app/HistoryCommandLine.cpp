#include "app/HistoryCommandLine.h"

#include "app/FleetWindow.h"
#include "device/CsvFile.h"
#include "history/HistoryStore.h"

#include <QDir>

namespace zt {

HistoryExportCommand parseHistoryExport(const QStringList& arguments)
{
    HistoryExportCommand c;
    const QStringList args = arguments.mid(1);
    const int at = int(args.indexOf(QStringLiteral("--history-export")));
    if (at < 0) {
        if (args.contains(QStringLiteral("--serial"))) {
            c.errorEnglish = QStringLiteral("--serial goes with --history-export FILE.csv.");
            c.errorRussian = QStringLiteral("--serial указывается вместе с --history-export ФАЙЛ.csv.");
        }
        return c;
    }
    if (at + 1 >= args.size() || args[at + 1].startsWith(QLatin1String("--"))) {
        c.errorEnglish = QStringLiteral("--history-export needs the name of the CSV file to write.");
        c.errorRussian = QStringLiteral("Для --history-export нужно имя CSV-файла.");
        return c;
    }
    c.file = args[at + 1];
    const int serialAt = int(args.indexOf(QStringLiteral("--serial")));
    if (serialAt >= 0) {
        bool ok = false;
        const QString serial = serialAt + 1 < args.size() ? args[serialAt + 1] : QString();
        (void)serial.toULongLong(&ok);
        if (!ok) {
            c.errorEnglish = QStringLiteral("--serial needs a detector's serial number, not \"%1\".").arg(serial);
            c.errorRussian = QStringLiteral("Для --serial нужен заводской номер прибора, а не «%1».").arg(serial);
            c.file.clear();
            return c;
        }
        c.serial = serial;
    }
    return c;
}

int runHistoryExport(const HistoryExportCommand& command, history::HistoryStore& store, bool english,
                     const std::function<void(const QString&)>& out, const std::function<void(const QString&)>& err)
{
    if (!command.errorEnglish.isEmpty()) {
        err(english ? command.errorEnglish : command.errorRussian);
        return kHistoryExportRefused;
    }
    if (!store.localOpen() && !store.serverOpen()) {
        err(store.statusText(english));
        return kHistoryExportFailed;
    }
    const auto events = store.allEvents(command.serial);
    QString error;
    if (!csvfile::writeWhole(command.file, historyCsv(events), error)) {
        err((english ? QStringLiteral("The file %1 cannot be written: %2") : QStringLiteral("Нельзя записать файл %1: %2"))
                .arg(QDir::toNativeSeparators(command.file), error));
        return kHistoryExportFailed;
    }
    out((english ? QStringLiteral("%1 event(s) written to %2.") : QStringLiteral("Событий записано в %2: %1."))
            .arg(events.size())
            .arg(QDir::toNativeSeparators(command.file)));
    if (const QString status = store.statusText(english); !status.isEmpty())
        err(status);
    return kHistoryExportDone;
}

} // namespace zt
