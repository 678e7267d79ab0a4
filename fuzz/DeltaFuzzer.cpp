// A delta as the application server receives it from a client's apply, and the update-error list
// the client receives back.

#include "FuzzInput.h"

#include "platform/Errors.h"
#include "platform/dataset/DataPacket.h"

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    try {
        const dataset::Delta delta = dataset::Delta::fromBytes(bytes);
        try {
            dataset::Delta::fromBytes(delta.toBytes());
        } catch (const Error &) {
            fuzz::require(false, "a decoded delta encodes into one that decodes");
        }
    } catch (const Error &) {
    }
    try {
        dataset::updateErrorsToBytes(dataset::updateErrorsFromBytes(bytes));
    } catch (const Error &) {
    }
    return 0;
}
