#pragma once

#include <functional>
#include <memory>

namespace zt {

class Clock;
class Timer;

// Redraws at most once an interval while changes come faster, as they do
// while a log read decodes block after block: the first change is drawn at
// once, those within the interval after it wait for its end, when one
// redraw shows them all; so the last change is drawn at most an interval
// late, and a single change at once.
class RedrawPacer {
public:
    // `redraw` draws; `hold` (optional) is told when changes start to be
    // held back (true) and when the held ones are drawn (false).
    RedrawPacer(Clock& clock, int intervalMs, std::function<void()> redraw, std::function<void(bool)> hold = {});
    ~RedrawPacer();
    RedrawPacer(const RedrawPacer&) = delete;
    RedrawPacer& operator=(const RedrawPacer&) = delete;

    // Something changed that wants drawing.
    void changed();
    // Whether a change waits for the end of the interval.
    [[nodiscard]] bool holding() const { return m_holding; }
    // Redraws done.
    [[nodiscard]] int redraws() const { return m_redraws; }

private:
    void intervalEnded();
    void draw();

    std::unique_ptr<Timer> m_timer;
    std::function<void()> m_redraw;
    std::function<void(bool)> m_hold;
    bool m_holding = false;
    int m_redraws = 0;
};

} // namespace zt
