// Input reports of the reader as the HID layer hands them over.

#include "FuzzInput.h"
#include "nfc/CR95HF.h"

using namespace zt;

// Passes one arbitrary report to each frame classifier and parser of the reader, then checks the
// result code's width and the lengths of group data and UID.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray report = fuzz::bytes(data, size);
    (void)cr95hf::resultCode(report);
    (void)cr95hf::isEchoReply(report);
    (void)cr95hf::isFieldOnOk(report);
    (void)cr95hf::isBlockWriteOk(report);
    const QString code = cr95hf::resultCodeText(report);
    // Any report, an empty one included, yields a two-character result code.
    fuzz::require(code.size() == 2, "result code is two digits");
    const QByteArray group = cr95hf::readData(report);
    // Group data and a good-read verdict must agree: data comes back exactly when the read is
    // good.
    fuzz::require(group.isEmpty() == !cr95hf::isReadOk(report), "group data only from a good read");
    fuzz::require(group.isEmpty() || group.size() == cr95hf::kGroupSize, "a group is 32 bytes");
    const cr95hf::SystemInfo info = cr95hf::parseSystemInformation(report);
    // Claiming an ST tag requires a received answer with a 16-character UID.
    fuzz::require(!info.isStTag || (info.received && info.uidText.size() == 16), "an ST UID has 16 digits");
    return 0;
}
