#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zt::sim {

// The MIPEX infrared methane module inside the simulated detector. It
// understands text commands ending with a carriage return and keeps its own
// zero and span calibration: "ZERO2" makes the methane it sees now read 0,
// "CALB nnnn" makes it read nnnn hundredths of a vol%.
class SimMipex {
public:
    // Methane reading in hundredths of a vol% (never below 0) for the true
    // level `vol` (vol%), with `noise` hundredths added before rounding.
    [[nodiscard]] int reading(double vol, double noise = 0) const;

    // One command as the detector passes it on (without its carriage
    // return); returns the module's reply bytes.
    QByteArray command(const QString& text, double vol);

    // Answer payload of command 9 to a request payload (n + 1, the
    // characters, carriage return): the reply's length byte and the reply.
    QByteArray answer(const QByteArray& request, double vol);

    // The module's own calibration: reading = gain × vol + offset.
    double gain = 0.94;
    double offset = 0.04; // vol%
    // Every command received, for assertions.
    QStringList received;
};

} // namespace zt::sim
