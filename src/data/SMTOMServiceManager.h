/*
 * Declares the constants, the enumeration and the data contracts of one SOAP service, plus the
 * single function that registers them. Fields sit in the base types; the plain-named types are
 * final, inherit every field and add none, so a new field belongs in the base. ObjectFileMTOM2 and
 * ObjectFileSOAP2 join the others into messages, and they point to the plain-named types, not to
 * the bases.
 */
#pragma once

#include "platform/soap/DataContract.h"
#include "platform/soap/XmlNames.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// The contract IMTOMServiceManager of the suite's document-storage service and its data contracts.
// The module registers it but calls no operation of it. Each contract exists as a base type with a
// trailing "2" and a derived type with the plain name, both of the XML type with the plain name; a
// message object owns its member objects. T_FILE_DATABASE keeps its file in FILE_, written "FILE".
namespace SMTOMServiceManager {

using quenza::soap::Member;

inline const QString serviceNamespace = QStringLiteral("Brastovane.MTOM.Documentation");
// Computed by a function call during static initialisation. A global defined below this include in
// the same source file can rely on it; one in a source file without this header has no such
// guarantee.
inline const QString dataContractNamespace = quenza::soap::ns::dataContract(QStringLiteral("MTOMServiceManager"));
inline const QString interfaceName = QStringLiteral("IMTOMServiceManager");
inline const QString interfaceIdentifier = QStringLiteral("{2E7578E5-D34D-D431-3269-6611298C3921}");

// No enumerator has an explicit value, so they run from 0 to 6 in this order. Inserting one above
// SaveToFile would move it from 4 to 5.
enum class T_OPTIONS {
    SaveAll,
    SaveToData,
    SaveToDataFile,
    SaveToDataService,
    SaveToFile,
    SaveToFileService,
    SaveToService
};
// The argument's type selects the overload. Standing in the same namespace as T_OPTIONS lets
// argument-dependent lookup find it from generic code elsewhere.
QStringList soapEnumNames(T_OPTIONS);

class T_SALIDA2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_SALIDA2)
public:
    Member<qint32> CODIGO_SALIDA;
    Member<QString> DESCRIPCION_SALIDA;
};

class T_SALIDA final : public T_SALIDA2 {
    QUENZA_DATA_CONTRACT(T_SALIDA)
};

class T_INFO_FILE2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_INFO_FILE2)
public:
    Member<qint32> CODIGO_EMPRESA;
    Member<QString> CODIGO_MODULO;
    Member<QString> CODIGO_PROGRAMA;
    Member<QString> EXTENSION;
    // Both FECHA_ fields are plain text, so the type neither parses a date nor enforces a format.
    Member<QString> FECHA_DIGITALIZACION;
    Member<QString> FECHA_PRODUCCION;
    // This is 64 bits wide, while CODIGO_EMPLEADO in T_KEY_FILE2 has 32; copying a value from here
    // to there could cut it.
    Member<qint64> IDENTIFICACION_EMPLEADO;
    Member<QString> IP;
    Member<QString> MAQUINA;
    Member<QString> NOMBRE_ARCHIVO;
    Member<QString> NOMBRE_PRESENTACION;
    Member<qint32> NUMERO_FOLIOS;
    Member<qint32> REGISTRO;
    Member<qint32> TIPO_DOCUMENTO;
    Member<QString> USUARIO;
};

class T_INFO_FILE final : public T_INFO_FILE2 {
    QUENZA_DATA_CONTRACT(T_INFO_FILE)
};

class T_FILE_DATABASE2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_FILE_DATABASE2)
public:
    Member<qint32> EMPRESA;
    Member<QString> FILE_;
    Member<QString> GUID;
    Member<QString> LLAVE;
    Member<QString> PROGRAMA;
    Member<QString> TABLA;
    Member<qint32> Tipo;
};

class T_FILE_DATABASE final : public T_FILE_DATABASE2 {
    QUENZA_DATA_CONTRACT(T_FILE_DATABASE)
};

class T_KEY_DETAIL_ATACHMENT2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_KEY_DETAIL_ATACHMENT2)
public:
    Member<qint32> DETAIL;
    Member<qint32> EMPRESA;
    Member<qint32> HEADER;
};

class T_KEY_DETAIL_ATACHMENT final : public T_KEY_DETAIL_ATACHMENT2 {
    QUENZA_DATA_CONTRACT(T_KEY_DETAIL_ATACHMENT)
};

class T_KEY_HEADER_ATACHMENT2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_KEY_HEADER_ATACHMENT2)
public:
    Member<qint32> EMPRESA;
    Member<QString> GUID;
};

class T_KEY_HEADER_ATACHMENT final : public T_KEY_HEADER_ATACHMENT2 {
    QUENZA_DATA_CONTRACT(T_KEY_HEADER_ATACHMENT)
};

class T_KEY_FILE2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(T_KEY_FILE2)
public:
    Member<qint32> CODIGO_EMPLEADO;
    Member<qint32> CODIGO_EMPRESA;
    Member<QString> CODIGO_PROGRAMA;
    Member<qint32> IDFLUJO;
    Member<qint32> REGISTRO;
};

class T_KEY_FILE final : public T_KEY_FILE2 {
    QUENZA_DATA_CONTRACT(T_KEY_FILE)
};

class ObjectFileMTOM2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(ObjectFileMTOM2)
public:
    // The pointee types are defined above because unique_ptr needs a complete type wherever it
    // deletes its object.
    Member<std::unique_ptr<T_FILE_DATABASE>> InfoFile;
    Member<std::unique_ptr<T_SALIDA>> InfoMessage;
    Member<QByteArray> ObjectFile;
};

class ObjectFileMTOM final : public ObjectFileMTOM2 {
    QUENZA_DATA_CONTRACT(ObjectFileMTOM)
};

class ObjectFileSOAP2 : public quenza::soap::DataContract {
    QUENZA_DATA_CONTRACT(ObjectFileSOAP2)
public:
    // InfoFile is a T_INFO_FILE here but a T_FILE_DATABASE in ObjectFileMTOM2, so code for one
    // message does not fit the other despite the equal name.
    Member<std::unique_ptr<T_INFO_FILE>> InfoFile;
    Member<std::unique_ptr<T_SALIDA>> InfoMessage;
    Member<QByteArray> ObjectFile;
    Member<T_OPTIONS> OptionsFile;
};

class ObjectFileSOAP final : public ObjectFileSOAP2 {
    QUENZA_DATA_CONTRACT(ObjectFileSOAP)
};

// Registers the interface, its operations and types; repeating it has no effect.
void registerMTOMServiceManager();

} // namespace SMTOMServiceManager
