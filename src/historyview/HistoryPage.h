#pragma once

#include "history/HistoryEvent.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zt {

class TMDIChild;

namespace history {
class HistoryStore;
}

// The rows of an event's details: caption and value, in the window's language.
[[nodiscard]] QList<QPair<QString, QString>> eventDetailRows(const history::Event& event, bool english,
                                                             QChar separator);

// A header for an event of the window's detector: serial number, model
// (hardware version) and firmware as the window last read them.
[[nodiscard]] history::EventHeader eventHeaderFor(const TMDIChild& w, const QDateTime& localStart,
                                                  const QDateTime& localEnd, history::Result result);

// The "History" page of a device window: this detector's events, newest
// first, and the details of the one chosen. It reads the history store and
// sends nothing to the detector. When the window learns the serial number
// the operation log says when the detector was last calibrated and when it
// is due.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // `store` may be null: the page then says the history is not available.
    HistoryPage(TMDIChild& w, history::HistoryStore* store);

    [[nodiscard]] history::HistoryStore* store() const { return m_store; }
    // Changes the store the page reads (a window built before its store).
    void setStore(history::HistoryStore* store);
    [[nodiscard]] const QString& serial() const { return m_serial; }
    [[nodiscard]] QTableWidget* eventList() const { return m_events; }
    [[nodiscard]] QTableWidget* detailList() const { return m_details; }
    [[nodiscard]] QLabel* note() const { return m_note; }
    [[nodiscard]] QPushButton* certificateButton() const { return m_certificate; }
    [[nodiscard]] const std::vector<history::Event>& shownEvents() const { return m_shown; }

    // Shows the events of this serial number (the window's detector).
    void showSerial(const QString& serial);
    void refresh();
    // The chosen calibration's certificate, as a PDF file the user names.
    void makeCertificate();
    // Names its tab (once it is in the window's tabs).
    void applyCaptionsNow() { applyCaptions(english()); }

private:
    void onDeviceInformation();
    void logDueDate();
    void showDetails();
    void applyCaptions(bool english);
    [[nodiscard]] bool english() const;

    TMDIChild& m_w;
    history::HistoryStore* m_store;
    QString m_serial;
    QString m_dueLogged;
    std::vector<history::Event> m_shown;
    QMetaObject::Connection m_recorded;
    QLabel* m_note = nullptr;
    QTableWidget* m_events = nullptr;
    QTableWidget* m_details = nullptr;
    QPushButton* m_certificate = nullptr;
};

} // namespace zt
