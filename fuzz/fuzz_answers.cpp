// The MIPEX, radio and work-statistics answers: whatever the payload, the
// decoders stay inside it, and what they decode encodes back to its bytes.

#include "FuzzInput.h"
#include "mipex/MipexCommand.h"
#include "protocol/Radio.h"
#include "protocol/WorkStatistics.h"

using namespace zt;

// Hands the same payload to every decoder here: whole as a MIPEX reply source and as radio
// settings, keys and work-statistics answers, its first 60 bytes as Latin-1 command and key text,
// and its first byte, signed and times 131, to spanCommand. Each fuzz::require aborts the run when
// a property fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);

    // MIPEX: the count at offset 0 never reaches past the payload.
    const QByteArray reply = mipex::replyBytes(payload);
    // The max with 0 keeps an empty payload from allowing a negative size: empty gives 0, and a
    // 5-byte payload allows a reply of at most 4 bytes.
    fuzz::require(reply.size() <= std::max<qsizetype>(0, payload.size() - 1), "the reply lies inside the payload");
    if (!reply.isEmpty())
        fuzz::require(payload.mid(1, reply.size()) == reply, "the reply is the payload's bytes");
    const QString hex = mipex::replyText(reply, mipex::kBinaryDataCommand);
    // For the binary-data command the text is three characters per reply byte, so 4 bytes give 12
    // characters.
    fuzz::require(hex.size() == 3 * reply.size(), "one blank and two digits per byte");
    (void)mipex::replyText(reply, QStringLiteral("INFO"));
    const QString text = QString::fromLatin1(payload.left(60));
    const QByteArray request = mipex::encodeCommand(text);
    // Any text, empty included, still yields a non-empty request ending in a carriage return.
    fuzz::require(!request.isEmpty() && request.endsWith('\r'), "a command ends with CR");
    (void)mipex::spanCommand(payload.isEmpty() ? 0 : int(std::int8_t(payload[0])) * 131);

    // Radio settings and keys.
    if (const auto settings = radio::decodeSettings(payload)) {
        const QByteArray again = radio::encodeSettings(*settings);
        // The optionals are compared as a whole, so re-decoding must succeed and give equal
        // settings.
        fuzz::require(radio::decodeSettings(again) == settings, "radio settings round trip");
    }
    if (const auto keys = radio::decodeKeys(payload)) {
        const QByteArray again = radio::encodeKeys(*keys);
        // Only the leading bytes that encodeKeys produces are compared; whatever follows them in
        // the payload is not checked.
        fuzz::require(payload.left(again.size()) == again, "radio keys round trip");
        for (const auto& key : {keys->appSKey, keys->nwkSKey}) {
            // Each session key's text form must parse back to the same key.
            const auto parsed = radio::keyFromText(radio::keyText(key));
            fuzz::require(parsed && *parsed == key, "key text round trip");
        }
    }
    (void)radio::keyFromText(text);

    // Work statistics.
    const auto counters = workstat::decodeCounters(payload);
    // Decoding succeeds exactly when the payload holds at least kAnswerSize bytes, and the round
    // trip covers only that prefix.
    fuzz::require(counters.has_value() == (payload.size() >= workstat::kAnswerSize), "statistics need 64 bytes");
    if (counters)
        fuzz::require(payload.left(workstat::kAnswerSize) == workstat::encodeCounters(*counters),
                      "statistics round trip");
    return 0;
}
