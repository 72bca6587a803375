#include "nfc/CommandCatalogue.h"

#include <QString>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zt::commands {
namespace {

using enum Step;

std::vector<Step> stepsOf(int number)
{
    const CommandInfo* c = find(number);
    if (!c)
        return {};
    return {c->steps.begin(), c->steps.end()};
}

TEST(CommandCatalogue, EveryCommandOnceAscendingBelow128WithItsBuilder)
{
    const std::set<int> expected{3,  5,  6,  7,  8,  9,  16, 17, 18, 19, 20, 23, 24, 34, 35, 36, 37, 38, 39, 40, 43, 44,
                                 45, 46, 47, 49, 50, 51, 52, 54, 55, 56, 64, 66, 67, 68, 69, 70, 71, 72, 80, 81, 82, 85, 102};
    std::set<int> seen;
    int last = 0;
    for (const auto& c : all()) {
        SCOPED_TRACE(c.number);
        EXPECT_GT(c.number, last);
        last = c.number;
        EXPECT_LT(c.number, 128);
        EXPECT_TRUE(QString::fromLatin1(c.builder).startsWith(QStringLiteral("CR95HF_")));
        EXPECT_FALSE(c.steps.empty());
        // A decoder is named exactly when a step runs it.
        const bool decodes = c.has(Decode) || c.has(DeviceInformation);
        EXPECT_EQ(decodes, c.decoder != Decoder::None);
        seen.insert(c.number);
    }
    EXPECT_EQ(seen, expected);
}

TEST(CommandCatalogue, RowsCarryPayloadAndAnswerLength)
{
    struct Case {
        int number;
        const char* builder;
        int payload;
        int groups;
    } cases[] = {
        {3, "CR95HF_SetTime", 5, kPreviousGroups},
        {5, "CR95HF_GetAllCoef", 0, 9},
        {6, "CR95HF_SendCoef02", 76, 1},
        {8, "CR95HF_SendCoefH2S", 56, 2},
        {9, "CR95HF_SetCommandMIPEX", kVariablePayload, kPreviousGroups},
        {18, "CR95HF_GetLogFromDev", 4, 16},
        {20, "CR95HF_GetDataSensors", 0, 4},
        {24, "CR95HF_SendCH4Coef", 28, 1},
        {45, "CR95HF_SendLora", 24, 4},
        {46, "CR95HF_GetInfDevice", 0, 3},
        {51, "CR95HF_GetLastLogAddr", 0, 2},
        {55, "CR95HF_GetWorkStat", 0, 7},
        {64, "CR95HF_SetSerialNumber", 4, kPreviousGroups},
        {69, "CR95HF_GetSensStatus", 0, kPreviousGroups},
        {71, "CR95HF_SendLoraKey", 32, 2},
        {72, "CR95HF_GetLoraKey", 0, 5},
        {85, "CR95HF_SendForSignalling", 57, 2},
        {102, "CR95HF_GetForSignalling", 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const CommandInfo* info = find(c.number);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->builder, c.builder);
        EXPECT_EQ(info->payload, c.payload);
        EXPECT_EQ(info->groups, c.groups);
    }
    EXPECT_TRUE(find(9)->hasVariablePayload());
    EXPECT_TRUE(find(69)->keepsPreviousGroups());
    EXPECT_FALSE(find(46)->keepsPreviousGroups());
    EXPECT_EQ(find(18)->alternativeGroups, 5);
    // Every fixed payload fits the request message, and every answer fits the reads.
    for (const auto& c : all()) {
        EXPECT_LE(c.payload, 76) << c.number;
        EXPECT_LE(c.groups, 17) << c.number;
    }
}

TEST(CommandCatalogue, StepOrderOfLogLineAndDecoder)
{
    struct Case {
        int number;
        std::vector<Step> steps;
        Decoder decoder;
    } cases[] = {
        {3, {Complete}, Decoder::None},
        {5, {Decode, ClearEndCommIfAllCoefShown, Complete}, Decoder::AnswerOnCommandGetAllCoef},
        {6, {Complete, CalibrationStep, SendAllChain}, Decoder::None},
        {9, {Decode}, Decoder::AnswerSendCommandMipex},
        {16, {Complete, Decode}, Decoder::AnswerGetAlarmSignal},
        {17, {Complete, SendAllChain}, Decoder::None},
        {18, {Decode, LogContinuation}, Decoder::LogBlock},
        {20, {Decode, PollContinuation}, Decoder::AnswerOnPollData},
        {45, {Complete, SendAllChain, EndSendAllChain}, Decoder::None},
        {46, {DeviceInformation}, Decoder::AnswerGetInfDevice},
        {51, {SetBusy, Decode}, Decoder::AnswerGetLastLogAddr},
        {55, {Decode, Complete}, Decoder::AnswerGetWorkStat},
        {56, {Decode, Complete}, Decoder::AnswerNullStat},
        {69, {SetShowSensors, Complete, Decode, ClearEndComm}, Decoder::AnswerGetSensStatus},
        {72, {Complete, Decode, ClearEndComm}, Decoder::AnswerGetLoraKey},
        {81, {Decode}, Decoder::AnswerGetRegVibro},
        {82, {Complete, SendAlarmSignallingIfUnitsUpdated}, Decoder::None},
        {102, {Complete, Decode, ClearEndComm}, Decoder::AnswerOnCommand66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(stepsOf(c.number), c.steps);
        EXPECT_EQ(find(c.number)->decoder, c.decoder);
    }
    // The register read is the one plain read without a "Complete." line.
    EXPECT_FALSE(find(81)->has(Complete));
}

TEST(CommandCatalogue, AnswerByteIsReadSigned)
{
    ASSERT_NE(findByAnswerByte(46), nullptr);
    EXPECT_EQ(findByAnswerByte(46)->number, 46);
    EXPECT_EQ(findByAnswerByte(102)->number, 102);
    // A command the program never sends selects nothing.
    EXPECT_EQ(findByAnswerByte(2), nullptr);
    EXPECT_EQ(findByAnswerByte(0), nullptr);
    // 0x85 is 133 unsigned but -123 signed: no row, although 85 has one.
    EXPECT_EQ(findByAnswerByte(static_cast<std::int8_t>(0x85)), nullptr);
    EXPECT_EQ(findByAnswerByte(static_cast<std::int8_t>(0xE6)), nullptr);
    EXPECT_EQ(findByAnswerByte(static_cast<std::int8_t>(0x80)), nullptr);
    EXPECT_EQ(find(-1), nullptr);
}

TEST(SendAllChain, FollowsTheSettingsOrder)
{
    struct Case {
        const char* name;
        bool radioVisible;
        int swMin;
        std::vector<int> commands; // starting at 85
    } cases[] = {
        {"radio shown, new firmware", true, 15, {85, 6, 7, 8, 17, 43, 54, 49, 45, 68}},
        {"radio shown, old firmware", true, 14, {85, 6, 7, 8, 17, 43, 54, 49, 45}},
        {"radio hidden, new firmware", false, 20, {85, 6, 7, 8, 17, 43, 54, 49, 68}},
        {"radio hidden, old firmware: stops after 49", false, 14, {85, 6, 7, 8, 17, 43, 54, 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> walked{85};
        for (auto next = nextSendAllCommand(85, c.radioVisible, c.swMin); next && walked.size() < 20;
             next = nextSendAllCommand(*next, c.radioVisible, c.swMin))
            walked.push_back(*next);
        EXPECT_EQ(walked, c.commands);
    }
}

TEST(SendAllChain, CommandsOutsideTheChainSendNothing)
{
    for (int n : {3, 5, 16, 20, 46, 68, 69, 102, -1, 0})
        EXPECT_FALSE(nextSendAllCommand(n, true, 99).has_value()) << n;
    // Only rows that carry the chain step lead anywhere.
    for (const auto& c : all())
        EXPECT_EQ(c.has(SendAllChain), nextSendAllCommand(c.number, true, 99).has_value()) << c.number;
}

TEST(CalibrationStep, OnlyCoefficientWritesInPhase2Or22)
{
    for (int cmd : {6, 7, 8}) {
        EXPECT_TRUE(runsCalibrationStep(cmd, 2)) << cmd;
        EXPECT_TRUE(runsCalibrationStep(cmd, 22)) << cmd;
        for (int phase : {0, 1, 3, 21, 23, 12})
            EXPECT_FALSE(runsCalibrationStep(cmd, phase)) << cmd << " " << phase;
    }
    for (int cmd : {5, 17, 24, 85})
        EXPECT_FALSE(runsCalibrationStep(cmd, 2)) << cmd;
    for (const auto& c : all())
        EXPECT_EQ(c.has(CalibrationStep), runsCalibrationStep(c.number, 2)) << c.number;
}

} // namespace
} // namespace zt::commands
