#include "sim/SimDetector.h"

#include "protocol/LittleEndian.h"

namespace zt::sim {
namespace {
constexpr int kCommandByte = 17;
constexpr int kReadyByte = 18;
constexpr int kAnswerPayload = 24;
} // namespace

SimDetector::SimDetector() = default;

void SimDetector::clearRecords()
{
    m_requests.clear();
    m_block0Words.clear();
    m_fieldOffs = 0;
    m_fieldOns = 0;
}

void SimDetector::fieldOn(SimTag&) { ++m_fieldOns; }

void SimDetector::fieldOff(SimTag& tag)
{
    ++m_fieldOffs;
    if (faults.ignoreRequests || !acceptsRequests())
        return;
    Request req;
    // A request is complete once the capability container is back in block 0.
    // A set byte 18 is the ready flag of an answer already given (every
    // request carries 0 there): the field-off after the answer reads.
    if (tag.byte(0) != 0xE1 || tag.byte(kReadyByte) != 0 || !parseRequest(tag, req))
        return;
    m_requests.append(req);
    execute(tag, req);
}

void SimDetector::beforeRead(SimTag& tag, int firstBlock)
{
    if (firstBlock != 0 || !m_answerPending)
        return;
    if (faults.neverReady)
        return;
    if (m_notReadyLeft > 0) {
        --m_notReadyLeft;
        return;
    }
    tag.setByte(kReadyByte, 1);
    m_answerPending = false;
}

void SimDetector::blockWritten(SimTag&, int block, const QByteArray& data)
{
    if (block == 0)
        m_block0Words.append(data);
}

bool SimDetector::parseRequest(const SimTag& tag, Request& out)
{
    if (tag.byte(4) != 0x03 || tag.byte(6) != 0xD1 || tag.byte(9) != 0x54)
        return false;
    const int payloadLength = int(tag.byte(8)) - 13;
    if (payloadLength < 0 || 23 + payloadLength > SimTag::kBlocks * SimTag::kBlockSize)
        return false;
    const QByteArray header = tag.bytes(0, 23);
    out.command = le::u16(header, 17);
    out.packet = le::u32(header, 19);
    out.payload = tag.bytes(23, payloadLength);
    return true;
}

void SimDetector::execute(SimTag& tag, const Request& req)
{
    const auto it = m_handlers.find(req.command);
    // An unknown command is taken but never answered.
    if (it == m_handlers.end())
        return;
    const QByteArray answer = it->second(req.payload);
    tag.setBytes(kAnswerPayload, answer);
    tag.setByte(kCommandByte,
                static_cast<std::uint8_t>(faults.answerCommand >= 0 ? faults.answerCommand : req.command));
    tag.setByte(kReadyByte, 0);
    m_answerPending = true;
    m_notReadyLeft = faults.notReadyReads;
}

} // namespace zt::sim
