#pragma once

#include "device/MainWindowLink.h"
#include "nfc/HidController.h"
#include "platform/Language.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QTableWidget;

namespace zt {

struct AppContext;
class HelpMenu;
class LanguageMenu;
namespace history {
class HistoryStore;
}
class TMDIChild;
class Timer;
class WindowMenu;

// The main window: an MDI frame with the device list. It finds the readers
// (discovery, Timer1), polls them for a detector's tag (Timer2) and opens a
// device window for a clicked row.
class TMainForm : public QMainWindow, public MainWindowLink {
    Q_OBJECT
public:
    static constexpr int kGridRows = 30;
    static constexpr int kDiscoveryIntervalMs = 100;
    static constexpr int kPollIntervalMs = 50;
    // A system information read unanswered for this long is given up, so a
    // reader that stops answering cannot stop tag polling for every reader.
    static constexpr int kPollReplyTimeoutMs = 1000;

    // Step of reader discovery, -4 … 2 (see Timer1Timer).
    static constexpr int kProbeIdle = -4;
    static constexpr int kProbeBoardBC = -3;
    static constexpr int kProbeBoardB2 = -2;
    static constexpr int kProbeBoardBD = -1;
    static constexpr int kProbeEcho = 0;
    static constexpr int kProbeEchoSent = 1;
    static constexpr int kProbeFieldOnSent = 2;

    enum class EchoResult : int { None = 0, Echoed = 1, Other = 2 };
    enum class FieldOnResult : int { None = 0, Success = 1, Failure = 2 };

    explicit TMainForm(AppContext& ctx, QWidget* parent = nullptr);
    ~TMainForm() override;

    // MainWindowLink
    HidHandle selectedReader() const override;
    QString tagUidText() const override { return m_tagUidText; }
    LanguageRules languageRules() const override { return m_rules; }
    void deviceWindowShown() override;
    int takeReader(HidHandle reader) override;
    void resumeTagPolling(HidHandle reader) override;
    void deviceWindowClosed(HidHandle reader) override;

    // HID layer events.
    void JvHidDeviceController1DeviceChange();
    // Called for every present device; always lets the enumeration go on.
    bool JvHidDeviceController1Enumerate(const HidDeviceInfo& device, int index);
    void JvHidDeviceController1Removal(HidHandle device);
    void JvHidDeviceController1DeviceCreateError(HidHandle device);
    void JvHidDeviceController1DeviceDataError(HidHandle device);

    // Input-report handlers of the readers: discovery and tag polling.
    void Find_Reader(const QByteArray& data);
    void Find_m24lr(const QByteArray& data);

    void Timer1Timer();
    void Timer2Timer();
    // A click in the device list.
    void StringGrid1SelectCell(int col, int row);

    // The history store new device windows record into and read.
    void setHistoryStore(history::HistoryStore* store) { m_history = store; }
    [[nodiscard]] history::HistoryStore* historyStore() const { return m_history; }

    // The caption every new device window starts with.
    [[nodiscard]] QString captionPrefix() const { return m_captionPrefix; }

    // Discovery state, for device windows and tests.
    [[nodiscard]] const QList<HidHandle>& readers() const { return m_readers; }
    [[nodiscard]] int readerCount() const { return m_readerCount; }
    [[nodiscard]] int probePosition() const { return m_probePosition; }
    [[nodiscard]] int probeState() const { return m_probeState; }
    [[nodiscard]] EchoResult echoResult() const { return m_echoResult; }
    [[nodiscard]] FieldOnResult fieldOnResult() const { return m_fieldOnResult; }
    [[nodiscard]] bool pollAnswered() const { return m_pollAnswered; }
    [[nodiscard]] int failedPollCount() const { return m_failedPollCount; }
    [[nodiscard]] bool resumePolling() const { return m_resumePolling; }
    [[nodiscard]] bool windowOpened() const { return m_windowOpened; }
    [[nodiscard]] int selectedRow() const { return m_selectedRow; }
    // A device window owns the reader: discovery and tag polling skip it.
    [[nodiscard]] bool ownedByWindow(HidHandle reader) const { return m_windowReaders.contains(reader); }

    // Widgets and timers.
    [[nodiscard]] QTableWidget* deviceList() const { return StringGrid1; }
    [[nodiscard]] QLineEdit* hintBox() const { return m_hintBox; }
    // The status bar's note on a reader that cannot be opened.
    [[nodiscard]] QLabel* readerAccessNote() const { return m_readerAccess; }
    [[nodiscard]] QMdiArea* mdiArea() const { return m_mdiArea; }
    [[nodiscard]] LanguageMenu* languageMenu() const { return m_languageMenu; }
    [[nodiscard]] WindowMenu* windowMenu() const { return m_windowMenu; }
    [[nodiscard]] HelpMenu* helpMenu() const { return m_helpMenu; }
    [[nodiscard]] Timer& discoveryTimer() const { return *Timer1; }
    [[nodiscard]] Timer& pollTimer() const { return *Timer2; }

    // Text of a device-list cell; the reader attached to a row (0 when none).
    [[nodiscard]] QString cellText(int col, int row) const;
    [[nodiscard]] HidHandle rowReader(int row) const;
    // Open device windows, in the MDI area's order.
    [[nodiscard]] QList<TMDIChild*> deviceWindows() const;
    [[nodiscard]] TMDIChild* findDeviceWindow(const QString& name) const;

    // Another instance was started and refused: this window comes to the
    // front, out of the task bar if it was minimized.
    void bringToFront();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void applyLanguageTexts();
    void fitHintBox();
    void setCellText(int col, int row, const QString& text);
    void attachReader(int row, HidHandle device);
    void setStatus(int row, const QString& english, const QString& russian);
    void sendToProbedReader(const QByteArray& frame);
    void writeFrame(HidHandle device, const QByteArray& frame);
    // A reply of `device` answers a frame the main window sent it (and
    // still owns it); anything else belongs to a previous owner.
    [[nodiscard]] bool takesReply(HidHandle device);
    [[nodiscard]] HidHandle probedReader() const;
    [[nodiscard]] HidHandle readerAt(int position) const;
    // Moves the probe position past readers that device windows own.
    void skipOwnedReaders();
    // Every free reader has been probed: tag polling takes over.
    void finishDiscovery();
    // Position of the next reader no window owns, from `from` on and
    // wrapping once round the list; 0 when there is none.
    [[nodiscard]] int nextFreePosition(int from) const;
    void startTagPolling();
    void pollFieldOnAnswered(HidHandle device, const QByteArray& data);
    [[nodiscard]] bool rowShowsDevice(HidHandle reader) const;
    [[nodiscard]] int reportLength(HidHandle device) const;
    void openDeviceWindow(const QString& name, HidHandle device);
    [[nodiscard]] QMdiSubWindow* subWindowOf(const QString& name) const;
    void installFindReader(HidHandle device);
    void installFindM24lr(HidHandle device);
    // The main window's handler of the current phase (discovery or tag polling).
    void installMainHandler(HidHandle device);
    // Readers that lost their handler with a closed device window get the
    // main window's handler of the current phase.
    void adoptIdleReaders();

    AppContext& m_ctx;
    LanguageRules m_rules;

    QTableWidget* StringGrid1 = nullptr;
    QLineEdit* m_hintBox = nullptr;
    QLabel* m_readerAccess = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    LanguageMenu* m_languageMenu = nullptr;
    WindowMenu* m_windowMenu = nullptr;
    HelpMenu* m_helpMenu = nullptr;
    std::unique_ptr<Timer> Timer1;
    std::unique_ptr<Timer> Timer2;

    QList<HidHandle> m_readers;
    int m_readerCount = 0;
    int m_probePosition = 1;
    int m_probeState = kProbeIdle;
    EchoResult m_echoResult = EchoResult::None;
    FieldOnResult m_fieldOnResult = FieldOnResult::None;
    bool m_pollAnswered = false;
    int m_failedPollCount = 0;
    bool m_resumePolling = false;
    bool m_windowOpened = false;
    QString m_tagUidText;
    int m_selectedRow = 0;
    QString m_captionPrefix;

    // Readers that device windows own.
    QSet<HidHandle> m_windowReaders;
    // Readers of this enumeration that could not be opened: listed under
    // the others, without a handle, so a click opens nothing.
    QList<HidHandle> m_unopenable;
    // Frames the main window sent to a reader that are not answered yet. A
    // reader comes to the main window with none: until the main window has
    // sent it a frame, its replies are a previous owner's.
    QHash<HidHandle, int> m_unanswered;
    // The reader the outstanding system information read went to.
    HidHandle m_polledReader = 0;
    int m_pollWaitMs = 0;
    // Readers a closed device window left with the field off: tag polling
    // switches it on before it asks them for a tag.
    QSet<HidHandle> m_needsFieldOn;
    // The outstanding tag-polling frame is that field-on.
    bool m_pollIsFieldOn = false;

    bool m_shownOnce = false;
    history::HistoryStore* m_history = nullptr;
};

} // namespace zt
