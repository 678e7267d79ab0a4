// Command parameters as they cross the server boundary (a CBOR variant array), and the
// placeholder names read from a command text.

#include "FuzzInput.h"

#include "platform/Errors.h"
#include "platform/VariantCbor.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/Params.h"

#include <QCborValue>

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    // Parameters arrive inside a frame, whose reader refuses bytes that are no CBOR before any
    // value is used (a value read from broken CBOR must not be touched).
    QCborParserError error;
    const QCborValue cbor = QCborValue::fromCbor(bytes, &error);
    try {
        if (error.error != QCborError::NoError)
            throw Error(error.errorString());
        const QVariant value = variant::fromCbor(cbor);
        const QList<dataset::Param> params = dataset::paramsFromVariant(value);
        try {
            variant::toCbor(dataset::paramsToVariant(params));
        } catch (const Error &) {
            fuzz::require(false, "decoded parameters encode again");
        }
        dataset::ParamList list;
        list.assign(params);
        for (const dataset::Param &param : params)
            list.find(param.name);
    } catch (const Error &) {
    }
    dataset::ParamList fromText;
    fromText.rebuildFrom(QString::fromUtf8(bytes));
    return 0;
}
