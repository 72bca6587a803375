// Answers of command 102 in both layouts.

#include "FuzzInput.h"
#include "protocol/SettingsTable.h"

using namespace zt;

// Decodes one payload as a command-102 answer in each layout, reading every field and re-encoding
// a request when decoding succeeds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    for (const auto layout : {settings::Layout::Current, settings::Layout::Legacy}) {
        settings::SettingsRecord record;
        // A copy of the default record, so a refused decode that wrote some fields is caught.
        const settings::SettingsRecord before = record;
        // On refusal the record must be untouched; the other layout is still tried.
        if (!settings::decodeAnswer(layout, payload, record)) {
            fuzz::require(record == before, "a refused answer changes nothing");
            continue;
        }
        // Every field of the layout is read from the decoded record.
        for (const auto& field : settings::fields(layout))
            (void)settings::valueOf(record, field);
        (void)settings::encodeRequest(layout, record);
    }
    return 0;
}
