#pragma once

#include "sim/SimTag.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zt::sim {

class SimDetector;

// A CR95HF reader on USB HID, with an optional tag (and detector) on it.
class SimReader {
public:
    struct Faults {
        bool noReply = false;         // the reader answers nothing at all
        bool neverEcho = false;       // no reply to the echo command
        std::optional<std::uint8_t> echoReply;    // reply byte instead of 0x55
        std::optional<std::uint8_t> fieldOnReply; // result instead of 0x00
        int writeErrors = 0;          // the next n block writes fail
        int lostWriteAcks = 0;        // the next n block writes reach the tag, but their reply is an error
        int readErrors = 0;           // the next n 8-block reads fail
        std::uint8_t errorCode = 0x87; // result code of a failed frame
        int systemInfoErrors = 0;     // the next n system information reads fail
    };

    explicit SimReader(std::uint32_t instanceId);

    [[nodiscard]] std::uint32_t instanceId() const { return m_instanceId; }
    [[nodiscard]] static constexpr int outputReportLength() { return 64; }

    // Places a tag (and the detector behind it) on the reader; null takes it away.
    void setTag(SimTag* tag, SimDetector* detector = nullptr);
    [[nodiscard]] SimTag* tag() const { return m_tag; }
    [[nodiscard]] SimDetector* detector() const { return m_detector; }
    [[nodiscard]] bool fieldOn() const { return m_fieldOn; }

    // Handles one output report (byte 0 = report ID). Returns the input
    // report data (report ID stripped, 63 bytes) or nothing.
    std::optional<QByteArray> handle(const QByteArray& report);
    // The reply of a frame the reader could not carry out.
    [[nodiscard]] static QByteArray failure(std::uint8_t resultCode);

    Faults faults;
    int latencyMs = 2;  // per frame
    int writeLatencyMs = -1; // block writes; -1 = latencyMs
    int readLatencyMs = -1;  // 8-block reads; -1 = latencyMs
    // Latency of the reply to this report.
    [[nodiscard]] int latencyFor(const QByteArray& report) const;

    // What happens to one frame and its reply on the way: lost before the
    // reader sees it, its reply lost, late, cut short or sent more than once.
    struct Delivery {
        bool frameLost = false;  // the reader never sees the frame
        bool replyLost = false;  // the reader acts on it but its reply never comes
        int extraDelayMs = 0;    // added to the latency
        int copies = 1;          // the reply arrives this many times
        int copyGapMs = 1;       // between the copies
        int truncateTo = -1;     // >= 0: the reply keeps only this many bytes
        int failWith = -1;       // >= 0: the reader answers this result code without acting on the frame
    };
    // Decides the fate of each frame; empty: every frame arrives and is
    // answered once, on time.
    std::function<Delivery(const QByteArray& report)> delivery;

    // Every output report received while recording is on, for assertions.
    // Off unless asked for: a day of polling sends the reader some 650,000
    // reports, which only a test looks at.
    [[nodiscard]] const QList<QByteArray>& received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    void recordReceived(bool on) { m_recording = on; }
    [[nodiscard]] bool recordingReceived() const { return m_recording; }

private:
    std::optional<QByteArray> sendRecv(const QByteArray& iso);
    std::optional<QByteArray> protocolSelect(std::uint8_t protocol);

    std::uint32_t m_instanceId;
    SimTag* m_tag = nullptr;
    SimDetector* m_detector = nullptr;
    bool m_fieldOn = false;
    bool m_recording = false;
    QList<QByteArray> m_received;
};

} // namespace zt::sim
