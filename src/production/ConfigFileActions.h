#pragma once

#include "device/LongOperation.h"
#include "production/ConfigFile.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

class QPushButton;

namespace zt {

// How a write of a configuration into a detector ended, for whoever keeps a
// history of them.
struct ConfigWriteOutcome {
    enum class Source { Sheet, File, CommandLine };
    Source source = Source::Sheet;
    QString fileName;              // the file written from (File, CommandLine)
    std::uint32_t serialNumber = 0; // the detector written
    // The detector's values as read before the write; no groups when it was
    // not read first (a sheet read from another detector).
    configfile::Configuration before;
    // What was sent, group by group.
    configfile::Configuration sent;
    // As read back after the write; no groups when it was not read back.
    configfile::Configuration after;
    bool written = false;  // every group sent was answered
    bool verified = false; // read back and equal to what was sent
    QList<configfile::Difference> differences;
};

class ConfigCompareView;
class ProductionPage;
class TMDIChild;
class Timer;

// The production sheet's configuration files: "Save To File…", "Load From
// File…" and "Compare With Device" on the sheet, and the read-back that ends
// every "Send All Settings To Device". Comparisons read the detector through
// the sheet's own read into a second copy; the sheet keeps its values.
class ConfigFileActions : public QObject {
    Q_OBJECT
public:
    ConfigFileActions(TMDIChild& window, ProductionPage& page);
    ~ConfigFileActions() override;

    // The buttons: dialogs, then the work below.
    void saveToFile();
    void loadFromFile();
    void compareWithDevice();
    // "Get All Settings From Device" and "Send All Settings To Device", each
    // one long operation with whatever reads and read-backs it needs. A
    // sheet loaded from a file is written as an import: what the file left
    // null keeps the detector's value, read first; the file's values pass
    // the pages' checks; groups the detector cannot take refuse the write.
    void getAll();
    void sendAll();

    // Without dialogs. False when nothing was written or loaded; why is
    // shown in a message box and in the operation log.
    bool saveTo(const QString& path);
    bool loadFrom(const QString& path);

    // What the sheet holds, as a file would keep it; nothing when the sheet
    // was neither read from a detector nor loaded.
    [[nodiscard]] std::optional<configfile::Configuration> sheetConfiguration() const;

    // Whether a write is read back and compared (the page always does).
    void setVerifyAfterSend(bool verify) { m_verifyAfterSend = verify; }
    // Coefficients from a file of another detector: asked (the window), or
    // decided beforehand (the command line).
    void setCoefficientsFromOtherDetector(std::optional<bool> include) { m_otherCoefficients = include; }
    // Who asks for the writes, for their outcome.
    void setWriteSource(ConfigWriteOutcome::Source source) { m_writeSource = source; }

    // The differences the last comparison or read-back found.
    [[nodiscard]] const QList<configfile::Difference>& lastDifferences() const { return m_differences; }

    QPushButton* saveButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* compareButton = nullptr;
    [[nodiscard]] ConfigCompareView& differencesView() const { return *m_view; }

signals:
    // The sheet's read of a detector has ended (`complete`: every group).
    void readFinished(bool complete);
    // A comparison has ended: the differences found, -1 when the detector
    // could not be read to the end.
    void compareFinished(int differences);
    // A write has ended: `written` when every group went out; `differences`
    // found by the read-back, -1 when there was none or it did not end.
    void sendFinished(bool written, int differences);
    // Every write that began ends with its outcome (none for a write
    // refused before anything was sent).
    void writeEnded(const zt::ConfigWriteOutcome& outcome);
    // A write refused before anything was sent; why is in the log and a
    // message box.
    void writeRefused();

private:
    enum class Purpose { None, Compare, Verify, ReadFirst };
    class Copy;

    void onReadEnded(bool gaveUp);
    void onSendEnded(bool gaveUp);
    void startReadBack(Purpose purpose);
    void finishReadBack(bool gaveUp);
    // The import's steps: what of the file goes out, the read before, the write.
    [[nodiscard]] bool planImport();
    void writeImport();
    void begin(OperationKind kind);
    void end();
    void endWrite(bool written, int differences);
    [[nodiscard]] configfile::Configuration readCopy() const;
    void applyCaptions(bool english);
    void log(bool ok, const QString& english, const QString& russian);
    void refuse(const QString& english, const QString& russian);
    [[nodiscard]] QList<configfile::Grid> groupsReadOrSent() const;
    [[nodiscard]] configfile::Source sourceOfDetector() const;
    [[nodiscard]] configfile::Configuration fromSheet(const QList<configfile::Grid>& groups) const;
    [[nodiscard]] QString fileDirectory() const;

    TMDIChild& w;
    ProductionPage& m_page;
    ConfigCompareView* m_view = nullptr;
    std::unique_ptr<Copy> m_copy;
    std::unique_ptr<Timer> m_later;
    // Where the sheet's values came from, once read or loaded.
    std::optional<configfile::Source> m_source;
    settings::Layout m_layout = settings::Layout::Current;
    Purpose m_purpose = Purpose::None;
    // What the comparison holds against the detector.
    configfile::Configuration m_expected;
    QList<configfile::Difference> m_differences;
    bool m_verifyAfterSend = true;
    // The file the sheet was loaded from, as read; empty when the sheet was
    // read from a detector since.
    QString m_loadedFrom;
    configfile::Configuration m_file;
    // What the running import writes.
    configfile::Configuration m_plan;
    std::optional<bool> m_otherCoefficients;
    ConfigWriteOutcome::Source m_writeSource = ConfigWriteOutcome::Source::Sheet;
    std::optional<OperationKind> m_operation;
    ConfigWriteOutcome m_outcome;
    // The write commands started by the running write, in order: all but
    // the last were answered.
    bool m_writing = false;
    QList<int> m_started;
    void noteStarted();
    void logWhatIsLeft();
};

} // namespace zt
