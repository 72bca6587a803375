#pragma once

// Every command number the program sends, with its builder, payload length,
// answer length and what the answer dispatch does with its answer. Data only:
// the device window maps each Decoder and Step onto its pages.


#include <cstdint>
#include <optional>
#include <span>

namespace zt::commands {

// Value of the payload length of a command whose payload varies (MIPEX text).
constexpr int kVariablePayload = -1;
// Value of the answer length of a builder that keeps the previous exchange's.
constexpr int kPreviousGroups = -1;

// The decoder the dispatch calls for an answer.
enum class Decoder {
    None,
    AnswerOnCommandGetAllCoef,
    AnswerSendCommandMipex,
    AnswerGetAlarmSignal,
    LogBlock, // the data-log block decoder
    AnswerOnPollData,
    AnswerGetGasRange,
    AnswerGetInfDevice,
    AnswerGetSensVRange,
    AnswerGetLastLogAddr,
    AnswerGetLora,
    AnswerGetWorkStat,
    AnswerNullStat,
    AnswerSetLogTimeOut,
    AnswerGetSensStatus,
    AnswerGetLoraKey,
    AnswerGetRegVibro,
    AnswerOnCommand66,
};

// One action of the dispatch, in the order a row lists them.
enum class Step {
    Complete,              // ComComplete: "Complete." / "Завершено." in black
    Decode,                // the row's decoder
    CalibrationStep,       // GasCalbIncOfs, when runsCalibrationStep() holds
    SendAllChain,          // next command of the send-all chain, while FlagSendAllSettings = 1
    EndSendAllChain,       // FlagSendAllSettings := 0
    ClearEndComm,          // EndComm := 0
    SetShowSensors,        // ShowSensors := 1
    SetBusy,               // the exchange-in-progress mark is set again
    ClearEndCommIfAllCoefShown, // EndComm := 0 when ShowAlarms, EndComm and FlagShowAllCoef are all 1
    SendAlarmSignallingIfUnitsUpdated, // send 16 when SensUnitUpdatedFlag = 1
    // Conditional rows, each a small rule of the window:
    DeviceInformation, // 46: decode (and log Complete unless FlagCurrentValue) only when FlagGetInfEcho, clear it; refresh button tag := 0
    PollContinuation,  // 20: live-data timer re-armed and "Complete." logged unless StopTimerForGetDataSensors
    LogContinuation,   // 18: log read continues; may end the read and skip the common tail
};

struct CommandInfo {
    int number = 0;
    const char* builder = "";
    int payload = 0;           // bytes, or kVariablePayload
    int groups = 0;            // CountBlockRead, or kPreviousGroups
    int alternativeGroups = 0; // 18 only: the other answer length (0: none)
    Decoder decoder = Decoder::None;
    std::span<const Step> steps;

    [[nodiscard]] bool keepsPreviousGroups() const { return groups == kPreviousGroups; }
    [[nodiscard]] bool hasVariablePayload() const { return payload == kVariablePayload; }
    [[nodiscard]] bool has(Step s) const;
};

// All rows, in ascending command number.
[[nodiscard]] std::span<const CommandInfo> all();

// The row of a command number; null for a number the program never sends.
[[nodiscard]] const CommandInfo* find(int number);
// The row the dispatch selects by the answer's command byte (tag byte 17)
// read as a signed byte: values of 128 and more are negative and select
// nothing.
[[nodiscard]] const CommandInfo* findByAnswerByte(std::int8_t NumberCommand1byte);

// The send-all-settings chain: the command that the completion of `current`
// sends next while FlagSendAllSettings is 1, or none. 85 → 6 → 7 → 8 → 17 →
// 43 → 54 → 49 → 45 (Radio page visible) → 68 (sw_min ≥ 15); after 49 with
// the Radio page hidden, 68 directly under the same version condition.
[[nodiscard]] std::optional<int> nextSendAllCommand(int current, bool radioVisible, int swMin);

// Whether the answer to `command` runs GasCalbIncOfs before the chain goes on.
[[nodiscard]] bool runsCalibrationStep(int command, int GasCalbPhase);

// The minor software version from which the sensor status (68) is sent.
constexpr int kSensStatusMinSwMin = 15;

} // namespace zt::commands
