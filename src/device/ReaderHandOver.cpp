#include "device/ReaderHandOver.h"

#include "device/MainWindowLink.h"
#include "nfc/CR95HF.h"
#include "platform/Clock.h"

#include <utility>

namespace zt {

ReaderHandOver::ReaderHandOver(Clock& clock, HidController& hid, MainWindowLink& main)
    : m_hid(hid), m_main(main), m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    m_timer->onTimeout = [this] {
        if (m_phase == Phase::Draining) {
            // The owed replies did not come; they are not waited for longer.
            drained();
        } else if (m_phase == Phase::Waiting) {
            finish();
            if (m_read.silent)
                m_read.silent();
        }
    };
}

ReaderHandOver::~ReaderHandOver() = default;

bool ReaderHandOver::answersBlockRead(const QByteArray& data)
{
    const std::uint8_t code = cr95hf::resultCode(data);
    if (data.isEmpty())
        return false;
    if (code == cr95hf::kResultFrame)
        return cr95hf::isReadOk(data); // a system information answer is no block read
    // Field-on and echo confirmations answer other frames; any other code
    // is the reader's error for this read.
    return code != cr95hf::kResultOk && code != cr95hf::kResultEcho;
}

void ReaderHandOver::takeAtStart(HidHandle reader, StatusRead read)
{
    m_reader = reader;
    m_read = std::move(read);
    m_givenBack = false;
    if (m_reader == 0)
        return;
    m_owed = m_main.takeReader(m_reader);
    drain([this] { sendStatusRead(); });
}

void ReaderHandOver::drain(std::function<void()> next)
{
    if (m_owed <= 0) {
        next();
        return;
    }
    m_afterDrain = std::move(next);
    listen();
    m_phase = Phase::Draining;
    m_timer->start(kOwedReplyWaitMs);
}

void ReaderHandOver::drained()
{
    finish();
    if (auto next = std::exchange(m_afterDrain, {}))
        next();
}

void ReaderHandOver::listen()
{
    m_hid.setInputHandler(m_reader, [this, alive = std::weak_ptr<int>(m_alive)](const QByteArray& data) {
        if (alive.lock())
            onReply(data);
    });
}

void ReaderHandOver::sendStatusRead()
{
    listen();
    m_phase = Phase::Waiting;
    m_timer->start(kStatusReplyTimeoutMs);
    if (m_read.send)
        m_read.send();
}

void ReaderHandOver::onReply(const QByteArray& data)
{
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Draining:
        // A reply to the main window's frame.
        if (--m_owed <= 0)
            drained();
        return;
    case Phase::Waiting:
        if (!answersBlockRead(data))
            return;
        finish();
        if (m_read.answered)
            m_read.answered(data);
        return;
    }
}

void ReaderHandOver::finish()
{
    m_phase = Phase::Idle;
    m_timer->stop();
}

void ReaderHandOver::claim(std::function<void()> then)
{
    if (!m_givenBack || m_released || m_reader == 0) {
        if (then)
            then();
        return;
    }
    m_givenBack = false;
    m_owed = m_main.takeReader(m_reader);
    // Without `then`, replies still owed to tag polling arrive before the
    // exchange's first frame (one mailbox tick away) and meet its
    // discarding handler.
    if (then)
        drain(std::move(then));
}

void ReaderHandOver::giveBack()
{
    finish();
    if (m_released || m_givenBack)
        return;
    m_givenBack = true;
    m_main.resumeTagPolling(m_reader);
}

void ReaderHandOver::release()
{
    finish();
    if (m_released)
        return;
    m_released = true;
    m_afterDrain = {};
    m_alive.reset();
    if (m_reader != 0)
        m_hid.clearInputHandler(m_reader);
    m_main.deviceWindowClosed(m_reader);
}

} // namespace zt
