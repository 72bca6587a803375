/*
 * Gives each OperationKind a readable name for log lines, in English or Russian as the `english`
 * flag chooses.
 */
#include "device/LongOperation.h"

namespace zt {

QString operationName(OperationKind kind, bool english)
{
    switch (kind) {
    case OperationKind::FirmwareTransfer:
        return english ? QStringLiteral("Firmware programming") : QStringLiteral("Программирование прошивки");
    case OperationKind::BootloaderSession:
        return english ? QStringLiteral("Bootloader session") : QStringLiteral("Работа с бутлоадером");
    case OperationKind::LogRead:
        return english ? QStringLiteral("Log read") : QStringLiteral("Чтение лога");
    case OperationKind::Calibration:
        return english ? QStringLiteral("Calibration") : QStringLiteral("Калибровка");
    case OperationKind::CalibrationReset:
        return english ? QStringLiteral("Calibration reset") : QStringLiteral("Сброс калибровки");
    case OperationKind::ProductionChain:
        return english ? QStringLiteral("Production settings transfer")
                       : QStringLiteral("Передача производственных настроек");
    case OperationKind::ConfigImport:
        return english ? QStringLiteral("Configuration import") : QStringLiteral("Загрузка конфигурации");
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // the caller then gets an empty string.
    return {};
}

} // namespace zt
