#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <type_traits>
#include <utility>

// Data contracts: plain classes whose members are `Member<T>` fields, each with the "assigned" flag
// its setter raises, described once by a member table (`ContractType`). One generic writer and one
// reader (ContractWriter, ContractReader) turn any contract into XML and back by walking its table,
// so a contract is a declaration:
//
//     class T_KEY (header)                        // in the .cpp
//       : public quenza::soap::DataContract {     const ContractType &T_KEY::staticContractType() {
//         QUENZA_DATA_CONTRACT(T_KEY)                 static const ContractType type{u"Ns::T_KEY"_s, {
//     public:                                             member<&T_KEY::EMPRESA>(u"EMPRESA"_s),
//         Member<qint32> EMPRESA;                         member<&T_KEY::GUID>(u"GUID"_s, {.nillable = true}),
//         Member<QString> GUID;                       }};
//     };                                              return type; }
//
// Member values: QString (xs:string), qint32 (xs:int), qint64 (xs:long), QDateTime (xs:dateTime),
// QVariant (xs:anyType), QVariantList (ArrayOfanyType), QByteArray (xs:base64Binary), an enumeration
// with a `soapEnumNames(E)` overload, or std::unique_ptr<C> for a nested contract C (owned; null is
// written as nil). The XML name and namespace of a contract come from the TypeRegistry under the
// contract's class name.
namespace quenza::soap {

class DataContract;
struct ContractType;
struct MemberInfo;

// The namespace a member element is written in.
enum class ElementForm {
    Owner,       // the namespace of the type that declares the member (the WCF rule)
    Unqualified, // no namespace
    MemberType,  // the namespace of the member's own contract type
};

// Writes the element of one member (its name, namespace and value); ContractWriter implements it.
class MemberWriter {
public:
    virtual ~MemberWriter() = default;
    virtual void writeText(const MemberInfo &member, const QString &value) = 0;
    virtual void writeInt(const MemberInfo &member, qint32 value) = 0;
    virtual void writeLong(const MemberInfo &member, qint64 value) = 0;
    virtual void writeDateTime(const MemberInfo &member, const QDateTime &value) = 0;
    virtual void writeAny(const MemberInfo &member, const QVariant &value) = 0;
    virtual void writeArray(const MemberInfo &member, const QVariantList &value) = 0;
    virtual void writeBytes(const MemberInfo &member, const QByteArray &value) = 0;
    virtual void writeEnum(const MemberInfo &member, const QString &name) = 0;
    virtual void writeContract(const MemberInfo &member, const DataContract *value) = 0;
};

// Reads the content of one member element, the reader standing on its start element; ContractReader
// implements it. Each raises quenza::Error on content that is not of the member's type.
class MemberReader {
public:
    virtual ~MemberReader() = default;
    virtual QString readText(const MemberInfo &member) = 0;
    virtual qint32 readInt(const MemberInfo &member) = 0;
    virtual qint64 readLong(const MemberInfo &member) = 0;
    virtual QDateTime readDateTime(const MemberInfo &member) = 0;
    virtual QVariant readAny(const MemberInfo &member) = 0;
    virtual QVariantList readArray(const MemberInfo &member) = 0;
    virtual QByteArray readBytes(const MemberInfo &member) = 0;
    virtual QString readEnum(const MemberInfo &member) = 0;
    // Fills `target`; false when the element is nil.
    virtual bool readContract(const MemberInfo &member, DataContract &target) = 0;
};

// How values of one C++ type travel; specialised below for every supported member type.
template <typename T, typename = void> struct MemberCodec;

class MemberBase {
public:
    virtual ~MemberBase() = default;
    bool isAssigned() const { return m_assigned; }
    virtual void writeTo(MemberWriter &writer, const MemberInfo &info) const = 0;
    virtual void readFrom(MemberReader &reader, const MemberInfo &info) = 0;

protected:
    bool m_assigned = false;
};

// One member of a contract: its value and the "assigned" flag that set() raises. Only assigned
// members are written.
template <typename T> class Member final : public MemberBase {
public:
    const T &get() const { return m_value; }
    void set(T value) {
        m_value = std::move(value);
        m_assigned = true;
    }
    void writeTo(MemberWriter &writer, const MemberInfo &info) const override {
        MemberCodec<T>::write(writer, info, m_value);
    }
    void readFrom(MemberReader &reader, const MemberInfo &info) override { set(MemberCodec<T>::read(reader, info)); }

private:
    T m_value{};
};

// A row of a member table.
struct MemberInfo {
    QString element; // element name on the wire
    bool nillable = false;
    ElementForm form = ElementForm::Owner;
    QString arrayItemName;                           // element name of the items of an array member
    const ContractType *(*memberType)() = nullptr;   // the type of a nested contract member
    MemberBase &(*access)(DataContract &) = nullptr; // the member inside an object of the declaring type

    const MemberBase &of(const DataContract &object) const { return access(const_cast<DataContract &>(object)); }
    MemberBase &of(DataContract &object) const { return access(object); }
};

// The options of a member declaration, for designated initialisers: {.nillable = true}.
struct MemberOptions {
    bool nillable = false;
    ElementForm form = ElementForm::Owner;
    QString arrayItemName = QStringLiteral("anyType");
};

// The member table of a contract class, in wire order.
struct ContractType {
    QString className; // the key of the type in the TypeRegistry ("SFTPServiceManager::T_SALIDA")
    QList<MemberInfo> members;
};

class DataContract {
public:
    DataContract() = default;
    DataContract(const DataContract &) = delete;
    DataContract &operator=(const DataContract &) = delete;
    virtual ~DataContract() = default;

    virtual const ContractType &contractType() const = 0;
};

// Declares the type accessors of a contract class; the .cpp defines staticContractType().
#define QUENZA_DATA_CONTRACT(Class)                                                                                    \
public:                                                                                                                \
    static const ::quenza::soap::ContractType &staticContractType();                                                   \
    const ::quenza::soap::ContractType &contractType() const override {                                                \
        return staticContractType();                                                                                   \
    }                                                                                                                  \
                                                                                                                       \
private:

namespace detail {
template <typename> struct MemberPointer;
template <typename Class, typename Value> struct MemberPointer<Member<Value> Class::*> {
    using Owner = Class;
    using Type = Value;
};
template <typename> struct NestedContract { static constexpr bool value = false; };
template <typename C> struct NestedContract<std::unique_ptr<C>> {
    static constexpr bool value = true;
    static const ContractType *type() { return &C::staticContractType(); }
};
} // namespace detail

// A member table row for the member `Pointer` (&Class::Name).
template <auto Pointer> MemberInfo member(QString element, MemberOptions options = {}) {
    using Traits = detail::MemberPointer<decltype(Pointer)>;
    MemberInfo info;
    info.element = std::move(element);
    info.nillable = options.nillable;
    info.form = options.form;
    info.arrayItemName = std::move(options.arrayItemName);
    if constexpr (detail::NestedContract<typename Traits::Type>::value)
        info.memberType = &detail::NestedContract<typename Traits::Type>::type;
    info.access = [](DataContract &object) -> MemberBase & {
        return static_cast<typename Traits::Owner &>(object).*Pointer;
    };
    return info;
}

// The table of a derived contract class that adds no members: the base's rows under its own name.
template <typename Base> ContractType derivedContractType(QString className) {
    return ContractType{std::move(className), Base::staticContractType().members};
}

template <> struct MemberCodec<QString> {
    static void write(MemberWriter &w, const MemberInfo &m, const QString &v) { w.writeText(m, v); }
    static QString read(MemberReader &r, const MemberInfo &m) { return r.readText(m); }
};
template <> struct MemberCodec<qint32> {
    static void write(MemberWriter &w, const MemberInfo &m, qint32 v) { w.writeInt(m, v); }
    static qint32 read(MemberReader &r, const MemberInfo &m) { return r.readInt(m); }
};
template <> struct MemberCodec<qint64> {
    static void write(MemberWriter &w, const MemberInfo &m, qint64 v) { w.writeLong(m, v); }
    static qint64 read(MemberReader &r, const MemberInfo &m) { return r.readLong(m); }
};
template <> struct MemberCodec<QDateTime> {
    static void write(MemberWriter &w, const MemberInfo &m, const QDateTime &v) { w.writeDateTime(m, v); }
    static QDateTime read(MemberReader &r, const MemberInfo &m) { return r.readDateTime(m); }
};
template <> struct MemberCodec<QVariant> {
    static void write(MemberWriter &w, const MemberInfo &m, const QVariant &v) { w.writeAny(m, v); }
    static QVariant read(MemberReader &r, const MemberInfo &m) { return r.readAny(m); }
};
template <> struct MemberCodec<QVariantList> {
    static void write(MemberWriter &w, const MemberInfo &m, const QVariantList &v) { w.writeArray(m, v); }
    static QVariantList read(MemberReader &r, const MemberInfo &m) { return r.readArray(m); }
};
template <> struct MemberCodec<QByteArray> {
    static void write(MemberWriter &w, const MemberInfo &m, const QByteArray &v) { w.writeBytes(m, v); }
    static QByteArray read(MemberReader &r, const MemberInfo &m) { return r.readBytes(m); }
};
template <typename C> struct MemberCodec<std::unique_ptr<C>> {
    static void write(MemberWriter &w, const MemberInfo &m, const std::unique_ptr<C> &v) {
        w.writeContract(m, v.get());
    }
    static std::unique_ptr<C> read(MemberReader &r, const MemberInfo &m) {
        auto object = std::make_unique<C>();
        if (!r.readContract(m, *object))
            object.reset();
        return object;
    }
};

// An enumeration travels as the name of its value; `soapEnumNames(E{})` lists the names in value order.
QString enumName(const QStringList &names, int value);
int enumValue(const QStringList &names, const QString &name); // raises quenza::Error on an unknown name

template <typename E> struct MemberCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void write(MemberWriter &w, const MemberInfo &m, E v) {
        w.writeEnum(m, enumName(soapEnumNames(E{}), static_cast<int>(v)));
    }
    static E read(MemberReader &r, const MemberInfo &m) {
        return static_cast<E>(enumValue(soapEnumNames(E{}), r.readEnum(m)));
    }
};

} // namespace quenza::soap
