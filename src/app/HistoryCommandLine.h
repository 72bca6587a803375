#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zt {

namespace history {
class HistoryStore;
}

// "--history-export FILE.csv [--serial N]": the history (of one detector)
// as CSV, without a window.
struct HistoryExportCommand {
    QString file;
    QString serial;
    QString errorEnglish;
    QString errorRussian;
    [[nodiscard]] bool wanted() const { return !file.isEmpty() || !errorEnglish.isEmpty(); }
};

// `arguments` start with the program name.
[[nodiscard]] HistoryExportCommand parseHistoryExport(const QStringList& arguments);

constexpr int kHistoryExportDone = 0;
constexpr int kHistoryExportRefused = 2;
constexpr int kHistoryExportFailed = 4;

// Writes the CSV; the exit code. `out` and `err` take one line each.
int runHistoryExport(const HistoryExportCommand& command, history::HistoryStore& store, bool english,
                     const std::function<void(const QString&)>& out, const std::function<void(const QString&)>& err);

} // namespace zt
