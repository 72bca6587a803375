/*
 * Holds a constant table that describes each detector command: its number, builder name, payload
 * size, answer group counts, answer decoder and the list of steps tied to the answer. Lookups by
 * command number or answer byte return pointers into this table, and has() checks whether a row's
 * step list contains a step. Free functions add the order of the "send all" chain, the test that
 * decides whether a coefficient write runs the calibration step, and the set of one-shot commands.
 */
#include "nfc/CommandCatalogue.h"
#include "nfc/CommandNumbers.h"
#include "nfc/OneShotCommands.h"

#include <algorithm>
#include <array>

namespace zt::commands {
namespace {

using enum Step;

// Step lists shared by several rows.
constexpr Step kComplete[] = {Complete};
// Rows keep spans over these arrays and do not own them, so each list must stay at namespace scope
// with static storage. A local array would leave the spans dangling.
constexpr Step kCompleteChain[] = {Complete, SendAllChain};
constexpr Step kCompleteCalibrationChain[] = {Complete, CalibrationStep, SendAllChain};
constexpr Step kCompleteDecode[] = {Complete, Decode};
constexpr Step kDecodeComplete[] = {Decode, Complete};
constexpr Step kDecodeOnly[] = {Decode};
constexpr Step kCompleteDecodeEndComm[] = {Complete, Decode, ClearEndComm};
// Rows of their own.
constexpr Step kAllCoef[] = {Decode, ClearEndCommIfAllCoefShown, Complete};
constexpr Step kLogBlock[] = {Decode, LogContinuation};
constexpr Step kPoll[] = {Decode, PollContinuation};
constexpr Step kSendLora[] = {Complete, SendAllChain, EndSendAllChain};
constexpr Step kInfDevice[] = {DeviceInformation};
constexpr Step kLastLogAddr[] = {SetBusy, Decode};
constexpr Step kSensStatus[] = {SetShowSensors, Complete, Decode, ClearEndComm};
constexpr Step kSensUnits[] = {Complete, SendAlarmSignallingIfUnitsUpdated};

// Builds a row field by field inside a constexpr context, so the whole table is fixed at compile
// time. alternativeGroups defaults to 0, and only row 18 sets it, to 5.
constexpr CommandInfo row(int number, const char* builder, int payload, int groups, Decoder decoder,
                          std::span<const Step> steps, int alternativeGroups = 0)
{
    CommandInfo c;
    c.number = number;
    c.builder = builder;
    c.payload = payload;
    c.groups = groups;
    c.alternativeGroups = alternativeGroups;
    c.decoder = decoder;
    c.steps = steps;
    return c;
}

// The short aliases keep each row on one line, and the sentinel values pass into the rows
// unchanged.
constexpr int kPrev = kPreviousGroups;
constexpr int kVar = kVariablePayload;
using D = Decoder;

// Command numbers are unique, so find returns the only row for a number. std::array deduces its
// element type and its size of 45 from the row calls.
constexpr std::array kCatalogue{
    row(3, "CR95HF_SetTime", 5, kPrev, D::None, kComplete),
    row(5, "CR95HF_GetAllCoef", 0, 9, D::AnswerOnCommandGetAllCoef, kAllCoef),
    row(6, "CR95HF_SendCoef02", 76, 1, D::None, kCompleteCalibrationChain),
    row(7, "CR95HF_SendCoefCO", 56, 1, D::None, kCompleteCalibrationChain),
    row(8, "CR95HF_SendCoefH2S", 56, 2, D::None, kCompleteCalibrationChain),
    row(9, "CR95HF_SetCommandMIPEX", kVar, kPrev, D::AnswerSendCommandMipex, kDecodeOnly),
    row(16, "CR95HF_GetAlarmSignaling", 0, 3, D::AnswerGetAlarmSignal, kCompleteDecode),
    row(17, "CR95HF_SendAlarmSignaling", 16, 2, D::None, kCompleteChain),
    // 16 groups through the bootloader, 5 otherwise.
    row(18, "CR95HF_GetLogFromDev", 4, 16, D::LogBlock, kLogBlock, 5),
    row(19, "CR95HF_ClearLog", 0, 2, D::None, kComplete),
    row(20, "CR95HF_GetDataSensors", 0, 4, D::AnswerOnPollData, kPoll),
    row(23, "CR95HF_RebootDev", 2, 2, D::None, kComplete),
    row(24, "CR95HF_SendCH4Coef", 28, 1, D::None, kComplete),
    row(34, "CR95HF_UnlockSignalling", 1, 2, D::None, kComplete),
    row(35, "CR95HF_SwitchBeep", 1, 2, D::None, kComplete),
    row(36, "CR95HF_ModeDev", 1, 2, D::None, kComplete),
    row(37, "CR95HF_SwitchVibr", 1, 2, D::None, kComplete),
    row(38, "CR95HF_TestAlarm1", 0, 2, D::None, kComplete),
    row(39, "CR95HF_Blink", 0, 2, D::None, kComplete),
    row(40, "CR95HF_TestAlarm2", 0, 2, D::None, kComplete),
    row(43, "CR95HF_SendGasRange", 16, 2, D::None, kCompleteChain),
    row(44, "CR95HF_GetGasRange", 0, 2, D::AnswerGetGasRange, kCompleteDecode),
    row(45, "CR95HF_SendLora", 24, 4, D::None, kSendLora),
    row(46, "CR95HF_GetInfDevice", 0, 3, D::AnswerGetInfDevice, kInfDevice),
    row(47, "CR95HF_OneBeep", 0, 2, D::None, kComplete),
    row(49, "CR95HF_SetSensVRange", 12, 2, D::None, kCompleteChain),
    row(50, "CR95HF_GetSensVRange", 0, 2, D::AnswerGetSensVRange, kCompleteDecode),
    row(51, "CR95HF_GetLastLogAddr", 0, 2, D::AnswerGetLastLogAddr, kLastLogAddr),
    row(52, "CR95HF_GetLora", 0, 2, D::AnswerGetLora, kCompleteDecode),
    row(54, "CR95HF_SendSensAccel", 16, 1, D::None, kCompleteChain),
    row(55, "CR95HF_GetWorkStat", 0, 7, D::AnswerGetWorkStat, kDecodeComplete),
    row(56, "CR95HF_SendNullStat", 0, 2, D::AnswerNullStat, kDecodeComplete),
    row(64, "CR95HF_SetSerialNumber", 4, kPrev, D::None, kComplete),
    row(66, "CR95HF_NFCPowerDown", 1, 2, D::None, kComplete),
    row(67, "CR95HF_SetLogTimeOut", 1, 2, D::AnswerSetLogTimeOut, kCompleteDecode),
    row(68, "CR95HF_SetSensStatus", 4, 2, D::None, kComplete),
    row(69, "CR95HF_GetSensStatus", 0, kPrev, D::AnswerGetSensStatus, kSensStatus),
    row(70, "CR95HF_ReplButt", 0, 2, D::None, kComplete),
    row(71, "CR95HF_SendLoraKey", 32, 2, D::None, kComplete),
    row(72, "CR95HF_GetLoraKey", 0, 5, D::AnswerGetLoraKey, kCompleteDecodeEndComm),
    row(80, "CR95HF_SetRegVibro", 1, 2, D::None, kComplete),
    row(81, "CR95HF_GetRegVibro", 0, 2, D::AnswerGetRegVibro, kDecodeOnly),
    row(82, "CR95HF_SendSensUnits", 1, 2, D::None, kSensUnits),
    row(85, "CR95HF_SendForSignalling", 57, 2, D::None, kCompleteChain),
    row(102, "CR95HF_GetForSignalling", 0, 5, D::AnswerOnCommand66, kCompleteDecodeEndComm),
};

} // namespace

// Tests membership only, by linear search: for row 20 has(PollContinuation) is true and
// has(Complete) is false.
bool CommandInfo::has(Step s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }

std::span<const CommandInfo> all() { return kCatalogue; }

// Uses a linear search and returns a pointer into the static table that stays valid for the
// program's life, or nullptr for an unlisted number such as 4.
const CommandInfo* find(int number)
{
    const auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                 [number](const CommandInfo& c) { return c.number == number; });
    return it == kCatalogue.end() ? nullptr : &*it;
}

// The answer byte is signed, and every catalogued number is at most 102, so each fits. A byte that
// reads as negative finds no row.
const CommandInfo* findByAnswerByte(std::int8_t NumberCommand1byte) { return find(NumberCommand1byte); }

std::optional<int> nextSendAllCommand(int current, bool radioVisible, int swMin)
{
    const bool sendsSensStatus = swMin >= kSensStatusMinSwMin;
    // The chain runs 85, 6, 7, 8, 17, 43, 54, 49, then 45 if the radio is visible, then 68 if
    // swMin reaches kSensStatusMinSwMin. For example, from 49 with no radio and a low swMin the
    // chain stops, and 68 or any unlisted command always returns nullopt.
    switch (current) {
    case 85: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 17;
    case 17: return 43;
    case 43: return 54;
    case 54: return 49;
    case 49:
        if (radioVisible)
            return 45;
        return sendsSensStatus ? std::optional<int>(68) : std::nullopt;
    case 45: return sendsSensStatus ? std::optional<int>(68) : std::nullopt;
    default: return std::nullopt;
    }
}

bool runsCalibrationStep(int command, int GasCalbPhase)
{
    // Only the coefficient writes 6, 7 and 8 qualify, and only in phase 2 or 22. Command 7 in
    // phase 22 gives true, in phase 1 it gives false, and command 24 gives false in any phase.
    const bool coefficientWrite = command == 6 || command == 7 || command == 8;
    return coefficientWrite && (GasCalbPhase == 2 || GasCalbPhase == 22);
}

bool isOneShot(int number)
{
    // Exactly these three commands count as one-shot, and any other number, including one missing
    // from the catalogue, gives false.
    return number == cmd::kSetCommandMIPEX || number == cmd::kClearLog || number == cmd::kSendNullStat;
}

} // namespace zt::commands
