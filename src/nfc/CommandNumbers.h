#pragma once

// The detector's command numbers, by the name of the request that sends each.

namespace zt::cmd {

constexpr int kSetTime = 3;
constexpr int kGetAllCoef = 5;
constexpr int kSendCoefO2 = 6;
constexpr int kSendCoefCO = 7;
constexpr int kSendCoefH2S = 8;
constexpr int kSetCommandMIPEX = 9;
constexpr int kGetAlarmSignaling = 16;
constexpr int kSendAlarmSignaling = 17;
constexpr int kGetLogFromDev = 18;
constexpr int kClearLog = 19;
constexpr int kGetDataSensors = 20;
constexpr int kRebootDev = 23;
constexpr int kSendCH4Coef = 24;
constexpr int kUnlockSignalling = 34;
constexpr int kSwitchBeep = 35;
constexpr int kModeDev = 36;
constexpr int kSwitchVibr = 37;
constexpr int kTestAlarm1 = 38;
constexpr int kBlink = 39;
constexpr int kTestAlarm2 = 40;
constexpr int kSendGasRange = 43;
constexpr int kGetGasRange = 44;
constexpr int kSendLora = 45;
constexpr int kGetInfDevice = 46;
constexpr int kOneBeep = 47;
constexpr int kSetSensVRange = 49;
constexpr int kGetSensVRange = 50;
constexpr int kGetLastLogAddr = 51;
constexpr int kGetLora = 52;
constexpr int kSendSensAccel = 54;
constexpr int kGetWorkStat = 55;
constexpr int kSendNullStat = 56;
constexpr int kSetSerialNumber = 64;
constexpr int kNFCPowerDown = 66;
constexpr int kSetLogTimeOut = 67;
constexpr int kSetSensStatus = 68;
constexpr int kGetSensStatus = 69;
constexpr int kReplButt = 70;
constexpr int kSendLoraKey = 71;
constexpr int kGetLoraKey = 72;
constexpr int kSetRegVibro = 80;
constexpr int kGetRegVibro = 81;
constexpr int kSendSensUnits = 82;
constexpr int kSendForSignalling = 85;
constexpr int kGetForSignalling = 102;

} // namespace zt::cmd
