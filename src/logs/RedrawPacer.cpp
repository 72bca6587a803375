#include "logs/RedrawPacer.h"

#include "platform/Clock.h"

namespace zt {

RedrawPacer::RedrawPacer(Clock& clock, int intervalMs, std::function<void()> redraw, std::function<void(bool)> hold)
    : m_timer(clock.createTimer()), m_redraw(std::move(redraw)), m_hold(std::move(hold))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(intervalMs);
    m_timer->onTimeout = [this] { intervalEnded(); };
}

RedrawPacer::~RedrawPacer() = default;

void RedrawPacer::changed()
{
    if (!m_timer->isActive()) {
        draw();
        return;
    }
    if (!m_holding) {
        m_holding = true;
        if (m_hold)
            m_hold(true);
    }
}

void RedrawPacer::intervalEnded()
{
    // Nothing held: the next change is drawn at once again.
    if (!m_holding)
        return;
    m_holding = false;
    if (m_hold)
        m_hold(false);
    draw();
}

void RedrawPacer::draw()
{
    ++m_redraws;
    m_redraw();
    m_timer->start();
}

} // namespace zt
