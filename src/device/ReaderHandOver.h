#pragma once

#include "nfc/HidController.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace zt {

class Clock;
class MainWindowLink;
class Timer;

// The device window's side of reader ownership. The window takes its
// reader from the main window when it is shown, gives it back to tag
// polling when an exchange fails, and takes it back with its next command.
//
// It also runs the window-start status read (one 8-block read of tag
// block 0): replies that the main window's last frames still owe are
// dropped first, a reply that does not answer an 8-block read is not taken
// for the status, and a reader that stays silent is reported and given back.
class ReaderHandOver {
public:
    // How long the status read waits for replies the main window's frames
    // still owe before it sends anyway.
    static constexpr int kOwedReplyWaitMs = 250;
    // The status read's reply time-out, as the exchange's silence rule.
    static constexpr int kStatusReplyTimeoutMs = 2000;

    struct StatusRead {
        std::function<void()> send;                       // writes the read
        std::function<void(const QByteArray&)> answered;  // the reply
        std::function<void()> silent;                     // no reply in time
    };

    ReaderHandOver(Clock& clock, HidController& hid, MainWindowLink& main);
    ~ReaderHandOver();
    ReaderHandOver(const ReaderHandOver&) = delete;
    ReaderHandOver& operator=(const ReaderHandOver&) = delete;

    // Takes `reader` from the main window and starts the status read.
    void takeAtStart(HidHandle reader, StatusRead read);
    // Before the window writes to its reader: takes it back when it was
    // given back. Cheap when the window owns it. `then`, if given, runs once
    // the replies tag polling's frames still owe have passed (at once when
    // none are owed); without it the caller's own first wait lets them pass.
    void claim(std::function<void()> then = {});
    // Gives the reader back to tag polling after a failure.
    void giveBack();
    // The window closes: the reader goes back to the main window.
    void release();

    [[nodiscard]] HidHandle reader() const { return m_reader; }
    [[nodiscard]] bool givenBack() const { return m_givenBack; }
    [[nodiscard]] bool statusReadPending() const { return m_phase != Phase::Idle; }

    // A reply that can answer an 8-block read: its data, or a reader error.
    [[nodiscard]] static bool answersBlockRead(const QByteArray& data);

private:
    enum class Phase { Idle, Draining, Waiting };

    // Drops the replies the main window's frames still owe, then `next`.
    void drain(std::function<void()> next);
    void drained();
    // The reader's replies come to onReply.
    void listen();
    void sendStatusRead();
    void onReply(const QByteArray& data);
    void finish();

    HidController& m_hid;
    MainWindowLink& m_main;
    std::unique_ptr<Timer> m_timer;
    HidHandle m_reader = 0;
    bool m_givenBack = false;
    bool m_released = false;
    Phase m_phase = Phase::Idle;
    int m_owed = 0;
    StatusRead m_read;
    std::function<void()> m_afterDrain;
    // Handlers installed on the reader hold a weak reference.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zt
