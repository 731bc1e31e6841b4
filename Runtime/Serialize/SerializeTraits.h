#pragma once
// How each field type takes part in the transfers. A class or struct serializes itself through one
// templated member `template<class TransferFunction> void Transfer(TransferFunction& transfer)` that
// visits its fields in a fixed order (`transfer.Transfer(m_Field, "m_Field")`) and names its type
// through `static const char* GetTypeString()` (engine objects use their class name). Basic values,
// engine strings and arrays are handled here; every transfer kind offers the operations the traits
// call (TransferBasicData, TransferSTLStyleArray, Align, TransferPPtr).
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

template<class T, class Enable = void>
struct SerializeTraits
{
    // A struct or class with a transfer function of its own.
    static const char* GetTypeString(const T& data)
    {
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else
            return data.GetClassName();
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Basic values: written as their bytes, one node with the value's byte size.
#define VELTO_BASIC_SERIALIZE_TRAITS(T, name)                                              \
    template<> struct SerializeTraits<T>                                                   \
    {                                                                                      \
        static const char* GetTypeString(const T&) { return name; }                        \
        static constexpr const char* kTypeString = name;                                   \
        static constexpr bool kIsBasicType = true;                                         \
        static constexpr bool kMightContainPPtr = false;                                   \
        template<class TransferFunction>                                                   \
        static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
    };
VELTO_BASIC_SERIALIZE_TRAITS(bool, "bool")
VELTO_BASIC_SERIALIZE_TRAITS(char, "char")
VELTO_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
VELTO_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
VELTO_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
VELTO_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
VELTO_BASIC_SERIALIZE_TRAITS(int32_t, "int")
VELTO_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
VELTO_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
VELTO_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
VELTO_BASIC_SERIALIZE_TRAITS(float, "float")
VELTO_BASIC_SERIALIZE_TRAITS(double, "double")
#undef VELTO_BASIC_SERIALIZE_TRAITS

// A stored bool is one byte, and any byte but 0 means true; a C++ bool may hold only 0 or 1. Reads
// that copy stored bools as a block of bytes pass them through here before any is used as a bool.
inline void StoredBytesToBools(bool* values, size_t count)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0 ? 1 : 0;
}

// Arrays: node "vector" holding "Array" (type flag 1) with "size" and one "data" element.
template<class Container>
struct SerializeTraitsArray
{
    typedef typename Container::value_type value_type;
    static const char* GetTypeString(const Container&) { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraits<value_type>::kMightContainPPtr;

    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags); }
};

template<class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>> : SerializeTraitsArray<dynamic_array<T, Align>> {};

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>, typename std::enable_if<!std::is_same<T, bool>::value>::type>
    : SerializeTraitsArray<std::vector<T, Allocator>> {};

// A list of positions or directions: the type tree marks its element node as a vector value; every
// other transfer moves it as any list.
template<class TransferFunction, class Container>
void TransferVectorValueList(TransferFunction& transfer, Container& list, const char* name)
{
    if constexpr (requires { transfer.TransferArrayWithElementFlags(list, name, uint32_t(kMetaFlagVectorValue)); })
        transfer.TransferArrayWithElementFlags(list, name, uint32_t(kMetaFlagVectorValue));
    else
        transfer.Transfer(list, name);
}

// Engine strings: node "string" holding a hidden character array, aligned after it.
template<>
struct SerializeTraits<core::string>
{
    typedef char value_type;
    static const char* GetTypeString(const core::string&) { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kMetaFlagHidden);
        transfer.Align();
    }
};

// True for the element types that arrays move as one block of bytes.
template<class T>
constexpr bool IsBasicSerializeType() { return SerializeTraits<T>::kIsBasicType; }

// True for value types whose serialized fields are all their float components in memory order
// (vectors, quaternions: they declare `static constexpr bool kSerializedAsFloats = true`); the
// streamed transfers move them as one block of floats.
template<class T>
constexpr bool IsFloatBlockSerializeType()
{
    if constexpr (requires { T::kSerializedAsFloats; })
        return T::kSerializedAsFloats && sizeof(T) % sizeof(float) == 0;
    else
        return false;
}

// Runs an object's or a struct's transfer function under the root node "Base", as every transfer
// entry point of an engine class does.
template<class TransferFunction, class T>
inline void TransferRoot(TransferFunction& transfer, T& data)
{
    transfer.Transfer(data, "Base");
}

// A shared name string (ConstantString) transferred as an engine string; a read stores the text under
// the label and a field the stored data lacks leaves the name as it was.
template<class TransferFunction>
void TransferConstantString(TransferFunction& transfer, ConstantString& name, const char* fieldName, MemLabelId label,
                            uint32_t metaFlags = kNoTransferMetaFlags)
{
    core::string text;
    if (!transfer.IsReading())
        text.assign(name.c_str());
    transfer.Transfer(text, fieldName, metaFlags);
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        name.assign(text.c_str(), label);
}

// What every transfer kind shares: its flags and the caller's user data, and the answers of the
// kinds that neither read stored versions nor change the visited object.
class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = 0, void* userData = nullptr) : m_Flags(flags), m_UserData(userData) {}

    uint32_t GetFlags() const { return m_Flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    bool ConvertEndianess() const { return (m_Flags & kTransferSwapEndianess) != 0; }
    bool IsSerializingForFile() const { return (m_Flags & kTransferReadWriteFromSerializedFile) != 0; }
    bool IsThreadedRead() const { return (m_Flags & kTransferThreadedRead) != 0; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsGeneratingTypeTree() const { return false; }
    bool IsSafeRead() const { return false; }

    void SetVersion(int) {}
    // Whether the last field asked for was found in the stored data (only the safe read can miss one).
    bool DidReadLastProperty() const { return true; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersion(int) const { return false; }
    void Align() {}

protected:
    uint32_t m_Flags;
    void* m_UserData;
};
