// A data packet as a client dataset receives it from the application server: decoded, loaded
// into a dataset and read through every field accessor.

#include "FuzzInput.h"

#include "platform/Errors.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacket.h"

using namespace quenza;

namespace {

// Reads the row the cursor is on, so the caller must move the cursor between calls.
void readEveryValue(const dataset::ClientDataSet &dataSet) {
    for (int index = 0; index < dataSet.fieldCount(); ++index) {
        const dataset::Field &field = dataSet.field(index);
        // The unary plus turns each lambda into a plain function pointer; without it the five
        // would have different types and could not share one braced list.
        for (const auto &read :
             {+[](const dataset::Field &f) { f.asString(); }, +[](const dataset::Field &f) { f.asInteger(); },
              +[](const dataset::Field &f) { f.asFloat(); }, +[](const dataset::Field &f) { f.asDateTime(); },
              +[](const dataset::Field &f) { f.asBoolean(); }}) {
            // Caught per accessor, so a field that refuses one conversion is still read through
            // the others.
            try {
                read(field);
            } catch (const Error &) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    dataset::DataPacket packet;
    try {
        // Input that does not decode is an ordinary outcome; only Error counts as a refusal, and
        // any other exception escapes to the fuzzer.
        packet = dataset::DataPacket::fromBytes(fuzz::bytes(data, size));
    } catch (const Error &) {
        return 0;
    }
    // From here an Error is a finding, because the packet has already been decoded once.
    try {
        dataset::DataPacket::fromBytes(packet.toBytes());
    } catch (const Error &) {
        fuzz::require(false, "a decoded data packet encodes into one that decodes");
    }
    try {
        dataset::ClientDataSet dataSet;
        dataSet.loadFromPacket(packet);
        for (dataSet.first(); !dataSet.eof(); dataSet.next())
            readEveryValue(dataSet);
        dataSet.toPacket();
    } catch (const Error &) {
    }
    return 0;
}
