#pragma once

#include "sim/SimTag.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <map>

namespace zt::sim {

// The detector firmware behind the tag. It sees every RF field change and
// every read the reader makes, and works in tag memory like the real one:
// at field-off it takes the request message; its answer (command byte 17,
// ready flag 18, payload from byte 24) is in place for the next read.
class SimDetector {
public:
    // A command handler gets the request payload and returns the answer
    // payload (written from tag byte 24).
    using CommandHandler = std::function<QByteArray(const QByteArray& payload)>;

    struct Request {
        int command = 0;
        std::uint32_t packet = 0;
        QByteArray payload;
    };

    struct Faults {
        bool neverReady = false;    // the ready flag is never set
        int notReadyReads = 0;      // this many group-0 reads still find it clear
        bool ignoreRequests = false; // takes nothing from the mailbox
        int answerCommand = -1;     // >= 0: this byte goes into tag byte 17 instead
    };

    SimDetector();
    virtual ~SimDetector() = default;

    // Events from the reader.
    virtual void fieldOn(SimTag& tag);
    virtual void fieldOff(SimTag& tag);
    virtual void beforeRead(SimTag& tag, int firstBlock);
    virtual void blockWritten(SimTag& tag, int block, const QByteArray& data);

    void setHandler(int command, CommandHandler handler) { m_handlers[command] = std::move(handler); }
    [[nodiscard]] bool hasHandler(int command) const { return m_handlers.count(command) != 0; }

    Faults faults;

    // Everything received, for assertions.
    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    [[nodiscard]] const QList<QByteArray>& block0Words() const { return m_block0Words; }
    [[nodiscard]] int fieldOffCount() const { return m_fieldOffs; }
    [[nodiscard]] int fieldOnCount() const { return m_fieldOns; }
    void clearRecords();

    // Parses a request message as it lies in tag memory; false if there is
    // none (no NDEF text record at byte 4).
    static bool parseRequest(const SimTag& tag, Request& out);

protected:
    // Runs the handler of a request and places the answer in tag memory.
    virtual void execute(SimTag& tag, const Request& req);
    // False while the firmware does not look at the mailbox (a bootloader).
    [[nodiscard]] virtual bool acceptsRequests() const { return true; }

private:
    std::map<int, CommandHandler> m_handlers;
    QList<Request> m_requests;
    QList<QByteArray> m_block0Words;
    int m_fieldOffs = 0;
    int m_fieldOns = 0;
    bool m_answerPending = false;
    int m_notReadyLeft = 0;
};

} // namespace zt::sim
