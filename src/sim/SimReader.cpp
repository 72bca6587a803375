#include "sim/SimReader.h"

#include "nfc/CR95HF.h"
#include "sim/SimDetector.h"

namespace zt::sim {
namespace {

constexpr int kInputDataLength = 63;

QByteArray reply(std::initializer_list<std::uint8_t> head, const QByteArray& body = {})
{
    QByteArray r;
    for (auto b : head)
        r.append(static_cast<char>(b));
    r += body;
    r.resize(kInputDataLength, '\0');
    return r;
}

// Result byte, length, then the tag's response followed by CRC and reader status.
QByteArray frameReply(const QByteArray& tagResponse)
{
    QByteArray body = tagResponse;
    body.append("\x5A\xA5", 2); // CRC as received; never checked
    body.append('\0');          // reader status: no collision, CRC ok
    QByteArray r;
    r.append(static_cast<char>(cr95hf::kResultFrame));
    r.append(static_cast<char>(body.size()));
    r += body;
    r.resize(kInputDataLength, '\0');
    return r;
}

} // namespace

SimReader::SimReader(std::uint32_t instanceId) : m_instanceId(instanceId) {}

QByteArray SimReader::failure(std::uint8_t resultCode) { return reply({resultCode, 0x00}); }

void SimReader::setTag(SimTag* tag, SimDetector* detector)
{
    m_tag = tag;
    m_detector = tag ? detector : nullptr;
}

int SimReader::latencyFor(const QByteArray& report) const
{
    if (report.size() >= 5 && std::uint8_t(report[0]) == cr95hf::kReportCommand &&
        std::uint8_t(report[1]) == cr95hf::kCmdSendRecv) {
        const auto iso = std::uint8_t(report[4]);
        if (iso == cr95hf::kIsoWriteSingleBlock && writeLatencyMs >= 0)
            return writeLatencyMs;
        if (iso == cr95hf::kIsoReadMultipleBlocks && readLatencyMs >= 0)
            return readLatencyMs;
    }
    return latencyMs;
}

std::optional<QByteArray> SimReader::handle(const QByteArray& report)
{
    if (m_recording)
        m_received.append(report);
    if (faults.noReply || report.size() < 2)
        return std::nullopt;
    const auto reportId = std::uint8_t(report[0]);
    const auto code = std::uint8_t(report[1]);
    if (reportId == cr95hf::kReportBoard)
        return reply({code, 0x00});
    if (reportId != cr95hf::kReportCommand)
        return std::nullopt;
    switch (code) {
    case cr95hf::kCmdEcho:
        if (faults.neverEcho)
            return std::nullopt;
        return reply({faults.echoReply.value_or(cr95hf::kResultEcho)});
    case cr95hf::kCmdProtocolSelect:
        if (report.size() < 4)
            return reply({0x82, 0x00}); // invalid command length
        return protocolSelect(std::uint8_t(report[3]));
    case cr95hf::kCmdSendRecv: {
        if (report.size() < 3)
            return reply({0x82, 0x00});
        const int len = std::uint8_t(report[2]);
        return sendRecv(report.mid(3, len));
    }
    default:
        return reply({0x8F, 0x00}); // unknown command
    }
}

std::optional<QByteArray> SimReader::protocolSelect(std::uint8_t protocol)
{
    if (faults.fieldOnReply && protocol != 0x00)
        return reply({*faults.fieldOnReply, 0x00});
    const bool on = protocol != 0x00;
    if (on != m_fieldOn) {
        m_fieldOn = on;
        if (m_tag && m_detector) {
            if (on)
                m_detector->fieldOn(*m_tag);
            else
                m_detector->fieldOff(*m_tag);
        }
    }
    return reply({cr95hf::kResultOk, 0x00});
}

std::optional<QByteArray> SimReader::sendRecv(const QByteArray& iso)
{
    auto fail = [this] { return failure(faults.errorCode); };
    // No field or no tag: the tag does not answer.
    if (!m_fieldOn || !m_tag || iso.size() < 2)
        return reply({0x87, 0x00});
    const auto cmd = std::uint8_t(iso[1]);
    switch (cmd) {
    case cr95hf::kIsoGetSystemInfo: {
        if (faults.systemInfoErrors > 0) {
            --faults.systemInfoErrors;
            return fail();
        }
        QByteArray r;
        r.append('\0');   // response flags
        r.append('\x0F'); // DSFID, AFI, memory size and IC reference follow
        for (auto b : m_tag->uid())
            r.append(static_cast<char>(b));
        r.append('\0');                  // DSFID
        r.append('\0');                  // AFI
        r.append(char(SimTag::kBlocks - 1)); // blocks - 1
        r.append(char(SimTag::kBlockSize - 1));
        r.append('\x26'); // IC reference
        return frameReply(r);
    }
    case cr95hf::kIsoWriteSingleBlock: {
        if (iso.size() < 7)
            return frameReply(QByteArray("\x01\x0F", 2));
        if (faults.writeErrors > 0) {
            --faults.writeErrors;
            return fail();
        }
        const int block = std::uint8_t(iso[2]);
        const QByteArray data = iso.mid(3, 4);
        m_tag->writeBlock(block, data);
        if (m_detector)
            m_detector->blockWritten(*m_tag, block, data);
        if (faults.lostWriteAcks > 0) {
            --faults.lostWriteAcks;
            return fail();
        }
        return frameReply(QByteArray(1, '\0'));
    }
    case cr95hf::kIsoReadMultipleBlocks: {
        if (iso.size() < 4)
            return frameReply(QByteArray("\x01\x0F", 2));
        if (faults.readErrors > 0) {
            --faults.readErrors;
            return fail();
        }
        const int first = std::uint8_t(iso[2]);
        const int count = std::uint8_t(iso[3]) + 1;
        if (first + count > SimTag::kBlocks)
            return frameReply(QByteArray("\x01\x10", 2)); // block not available
        if (m_detector)
            m_detector->beforeRead(*m_tag, first);
        return frameReply(QByteArray(1, '\0') + m_tag->bytes(first * SimTag::kBlockSize, count * SimTag::kBlockSize));
    }
    default:
        return frameReply(QByteArray("\x01\x01", 2)); // command not supported
    }
}

} // namespace zt::sim
