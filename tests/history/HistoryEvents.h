#pragma once

#include "history/HistoryEvent.h"

#include <QDateTime>
#include <QString>

namespace zt::test {

// Synthetic events as the operations will hand them to the store.
history::Event calibrationEvent(const QString& serial, const QDateTime& endUtc,
                                history::Result result = history::Result::Passed,
                                history::CalibrationDetails::Type type = history::CalibrationDetails::Type::Span);
history::Event firmwareEvent(const QString& serial, const QDateTime& endUtc,
                             history::Result result = history::Result::Passed);
history::Event configurationEvent(const QString& serial, const QDateTime& endUtc,
                                  history::Result result = history::Result::Passed);
history::Event logReadEvent(const QString& serial, const QDateTime& endUtc);

// One sensor of a calibration.
history::SensorCalibration sensor(const QString& gas, double reference, double asFound, double asLeft);

} // namespace zt::test
