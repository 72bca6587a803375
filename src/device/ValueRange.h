#pragma once

#include <algorithm>
#include <cmath>

namespace zt {

// The smallest and largest of the values a chart has seen, for its axes.
// Values that are not finite are left out.
struct ValueRange {
    double min = 0;
    double max = 0;
    bool empty = true;

    void add(double v)
    {
        if (!std::isfinite(v))
            return;
        if (empty) {
            min = max = v;
            empty = false;
            return;
        }
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

} // namespace zt
