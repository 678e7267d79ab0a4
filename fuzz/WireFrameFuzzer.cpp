// The automation frames: what the dispatch server reads from any caller, signed on or not, and
// what the remote proxy reads from the server it was pointed at.

#include "FuzzInput.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"
#include "platform/automation/WireFormat.h"

#include <QCborMap>

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    QCborMap frame;
    try {
        frame = automation::wire::parseFrame(fuzz::bytes(data, size), QStringLiteral("frame"));
    } catch (const Error &) {
        return 0;
    }
    // A call as the server reads it; the arguments go back in the answer, so whatever decodes
    // must encode again.
    frame.value(automation::wire::ClassIdField).toString();
    frame.value(automation::wire::TokenField).toString();
    frame.value(automation::wire::MethodField).toString();
    try {
        const QVariantList arguments =
            automation::wire::argumentsFromCbor(frame.value(automation::wire::ArgumentsField));
        try {
            automation::wire::argumentsToCbor(arguments);
        } catch (const Error &) {
            fuzz::require(false, "decoded arguments encode again");
        }
    } catch (const Error &) {
    }
    // An answer as the proxy reads it.
    try {
        variant::fromCbor(frame.value(automation::wire::ResultField));
        automation::wire::raiseIfError(frame);
    } catch (const Error &) {
    }
    return 0;
}
