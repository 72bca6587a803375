#pragma once

#include "production/ConfigFile.h"

#include <QObject>

#include <memory>
#include <optional>

class QPushButton;

namespace zt {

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

    // Without dialogs. False when nothing was written or loaded; why is
    // shown in a message box and in the operation log.
    bool saveTo(const QString& path);
    bool loadFrom(const QString& path);

    // What the sheet holds, as a file would keep it; nothing when the sheet
    // was neither read from a detector nor loaded.
    [[nodiscard]] std::optional<configfile::Configuration> sheetConfiguration() const;

    // Whether a write is read back and compared (the page always does).
    void setVerifyAfterSend(bool verify) { m_verifyAfterSend = verify; }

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

private:
    enum class Purpose { None, Compare, Verify };
    class Copy;

    void onReadEnded(bool gaveUp);
    void onSendEnded(bool gaveUp);
    void startReadBack(Purpose purpose);
    void finishReadBack(bool gaveUp);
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
};

} // namespace zt
