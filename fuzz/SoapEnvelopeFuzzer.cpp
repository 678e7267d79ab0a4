// SOAP envelopes as the two sides read them: the requests the file-transfer service reads from
// any caller, and the answers the module's clients read from the services. The messages cover
// every kind of member: texts, numbers, dates, base64, enumerations, nested contracts, anyType
// values and arrays.

#include "FuzzInput.h"

#include "data/SFTPServiceManager.h"
#include "data/SMTOMServiceManager.h"
#include "data/SZWsPxWCFService.h"
#include "platform/Errors.h"
#include "platform/soap/Envelope.h"

#include <memory>
#include <vector>

using namespace quenza;

namespace {

template <typename Message> std::unique_ptr<soap::DataContract> make() {
    return std::make_unique<Message>();
}

using MessageFactory = std::unique_ptr<soap::DataContract> (*)();

const std::vector<MessageFactory> &messages() {
    static const std::vector<MessageFactory> all{
        &make<SFTPServiceManager::GetDirectoryRemoteFtpHost>,
        &make<SFTPServiceManager::DownloadFileFromFtpHost>,
        &make<SFTPServiceManager::IsServiceOnline>,
        &make<SFTPServiceManager::GetDirectoryRemoteFtpHostResponse>,
        &make<SFTPServiceManager::DownloadFileFromFtpHostResponse>,
        &make<SFTPServiceManager::IsServiceOnlineResponse>,
        &make<SZWsPxWCFService::AS_ApplyUpdates>,
        &make<SZWsPxWCFService::AS_GetRecords>,
        &make<SZWsPxWCFService::AS_GetRecordsResponse>,
        &make<SZWsPxWCFService::AS_ExecuteResponse>,
        &make<SZWsPxWCFService::ProgramLoginResponse>,
        &make<SZWsPxWCFService::GenericResponse>,
        &make<SZWsPxWCFService::BuscarFechaServidorResponse>,
        &make<SMTOMServiceManager::ObjectFileSOAP>,
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray envelope = fuzz::bytes(data, size);
    try {
        soap::peekBody(envelope);
    } catch (const Error &) {
        return 0;
    }
    for (const MessageFactory makeMessage : messages()) {
        const std::unique_ptr<soap::DataContract> message = makeMessage();
        try {
            soap::readEnvelope(envelope, *message);
        } catch (const Error &) {
        }
    }
    return 0;
}
