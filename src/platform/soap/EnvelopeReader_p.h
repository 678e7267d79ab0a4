#pragma once

#include "platform/soap/ContractReader.h"

class QXmlStreamReader;
class QXmlStreamWriter;

// Envelope steps shared by the whole-message and the streamed readers and writers.
namespace quenza::soap {

// Writes the envelope and body start elements.
void startEnvelope(QXmlStreamWriter &xml);
// Moves from the document start to the body's first element; raises quenza::Error on no envelope.
void enterBody(ContractReader &reader, QXmlStreamReader &xml);
bool atFault(const QXmlStreamReader &xml);
// Reads the fault the reader stands on and raises it as SoapFault.
[[noreturn]] void raiseFault(ContractReader &reader, QXmlStreamReader &xml);

} // namespace quenza::soap
