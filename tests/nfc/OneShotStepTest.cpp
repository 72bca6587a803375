#include "nfc/CommandNumbers.h"
#include "support/DeviceBench.h"

#include <gtest/gtest.h>

namespace zt::test {
namespace {

// The detector takes every request but answers with another command's byte:
// a calibration's coefficient write is carried out once, the same write from
// a page twice (it is harmless to repeat a setting).
TEST(OneShotSteps, CalibrationStepsAreNeverWrittenAgain)
{
    struct Case {
        std::optional<OperationKind> operation;
        int taken;
    } cases[] = {
        {OperationKind::Calibration, 1},
        {OperationKind::CalibrationReset, 1},
        {OperationKind::ConfigImport, 2},
        {std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation ? operationName(*c.operation, true).toStdString() : "no operation");
        DeviceBench b;
        b.takeRequests();
        b.detector.faults.answerCommand = cmd::kGetInfDevice;
        if (c.operation) {
            ASSERT_TRUE(b.window->beginOperation(*c.operation));
        }
        b.window->asOperation([&] { b.window->sendRequest(cmd::kSendCoefCO, QByteArray(56, '\0')); });
        ASSERT_TRUE(b.settle(120000));
        EXPECT_EQ(commandsOf(b.takeRequests()).count(cmd::kSendCoefCO), c.taken);
        EXPECT_EQ(b.logTexts().contains("Command 7 may have been executed: check the detector before sending it again."),
                  c.taken == 1);
    }
}

} // namespace
} // namespace zt::test
