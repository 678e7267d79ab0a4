#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quenza::dataset {

class ClientDataSet;
class Field;

// Writes a dataset in the classic XML data-packet format: DATAPACKET Version="2.0" with METADATA
// (one FIELD per field: attrname, fieldtype, WIDTH for text, SUBTYPE for memo, fixed text and
// binary, required) and ROWDATA (one ROW per record, one attribute per non-null value). Only the
// fields the filter accepts are written; without a filter, every data field.
using FieldFilter = std::function<bool(const Field &)>;

QByteArray toXmlDataPacket(const ClientDataSet &dataSet, const FieldFilter &accept = {});
// Writes the packet to a file; raises quenza::OSError naming the file when it cannot be written.
void saveToXmlFile(const ClientDataSet &dataSet, const QString &fileName, const FieldFilter &accept = {});

} // namespace quenza::dataset
