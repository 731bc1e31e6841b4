#pragma once
// The safe read: reads an object whose stored type tree differs from its class's own layout. The
// class's transfer function asks for its fields by name and type; the transfer finds each one in the
// stored tree, reads it at its stored position, converts basic values whose stored type differs,
// accepts fields stored under a registered old name and skips stored data nobody asks for. Fields
// that are not found keep their values.
#include <cstdint>
#include <type_traits>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/dynamic_array.h"

class TypeTreeReadTransfer;
class AllowedNameConversions;

// Reads the stored value of the current field with the stored type's width, swaps it when the flags
// say so, converts it and writes it with the expected type's width. Answers true.
typedef bool (*ConversionFunction)(void* data, TypeTreeReadTransfer& transfer);

// BeginTransfer's answers.
enum SafeReadMatch : int32_t
{
    kSafeReadNeedsConversion = -1,   // found, the stored type name differs
    kSafeReadNotFound = 0,           // no stored field of that name (nor an allowed old name)
    kSafeReadMatchesType = 1,        // found: variable size or alignment, read field by field
    kSafeReadFastPathMatchesType = 2 // found: fixed size, no alignment, readable in one piece
};

enum SafeReadFlags : uint32_t
{
    kSafeReadIgnoreTypeName = 1,
};

class TypeTreeReadTransfer : public TransferBase
{
public:
    struct Entry
    {
        TypeTreeIterator type;
        const char* expectedTypeName;
        int64_t position;
        int32_t version;
        int64_t cachedChildPosition;
        TypeTreeIterator cachedChild;
    };
    struct ArrayCursor
    {
        int32_t index;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    explicit TypeTreeReadTransfer(TransferStreamReader& reader);

    // The stored root, where the object's data starts in the stream and how long it is.
    void Setup(const TypeTreeIterator& storedRoot, int64_t basePosition, int64_t objectSize, uint32_t flags, void* userData = nullptr);
    // Old names consulted before the global ones (none by default).
    void SetNameConversions(const AllowedNameConversions* conversions) { m_NameConversions = conversions; }

    bool IsReading() const { return true; }
    bool IsSafeRead() const { return true; }
    TransferStreamReader& GetStream() { return m_Reader; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t = kNoTransferMetaFlags)
    {
        ConversionFunction conversion = nullptr;
        int32_t match = BeginTransfer(name, typeName, &conversion, 0);
        if (match == kSafeReadNotFound)
            return;
        if (match > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (conversion != nullptr)
            conversion(&data, *this);
        EndTransfer();
    }

    // A stored bool is true for any byte but 0.
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t stored = 0;
            ReadStoredBytes(&stored, 1);
            data = stored != 0;
        }
        else
            ReadStoredBytes(&data, sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t)
    {
        typedef typename Container::value_type Element;
        int32_t count = int32_t(data.size());
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        if (!CheckArrayCount(count))
        {
            data.resize(0);
            EndArrayTransfer();
            return;
        }
        data.resize(size_t(count));
        if (data.size() == size_t(count))
        {
            bool done = false;
            if constexpr (IsBasicSerializeType<Element>())
            {
                done = ReadArrayAsBlock(data.data(), SerializeTraits<Element>::kTypeString, sizeof(Element), data.size());
                if constexpr (std::is_same_v<Element, bool>)
                    if (done)
                        StoredBytesToBools(data.data(), data.size());
            }
            if (!done)
            {
                for (Element& element : data)
                    Transfer(element, "data");
            }
        }
        EndArrayTransfer();
    }

    // "m_FileID" and "m_PathID", each only when stored (a missing one reads as 0).
    void TransferPPtr(int32_t& instanceID, uint32_t fieldMetaFlags);

    // Finds an array of type "TypelessData" and yields its element count (0 when absent).
    void TransferTypelessDataHeader(const char* name, uint32_t& size, uint32_t metaFlags = kNoTransferMetaFlags);
    // Reads that many bytes, which follow the count found by the header.
    void TransferTypelessData(uint32_t size, void* destination);
    // The node is found by name without the type check; "offset" and "size" convert when stored
    // with another type.
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

    int32_t BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, uint32_t flags);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsVersion(int version) const;
    bool IsOldVersion(int version) const;
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // The open field's stored node and position; what conversion functions read from.
    const Entry* GetCurrentEntry() const { return m_Entries.empty() ? nullptr : &m_Entries.back(); }
    TypeTreeIterator GetActiveType() const;
    int64_t GetActivePosition() const;
    // Where the object's stored data ends in the stream.
    int64_t GetObjectEnd() const { return m_BasePosition + m_ObjectSize; }
    // Reads size bytes at the open field's position, swapped as one value when the flags ask for it.
    void ReadStoredBytes(void* destination, size_t size);

    // Advances a stream position over one stored node's data.
    int64_t SkipNode(const TypeTreeIterator& node, int64_t position);

    // True once damaged data was met; every later field is then left unread.
    bool IsCorrupted() const { return m_Corrupted; }
    size_t GetOpenEntryCount() const { return m_Entries.size(); }
    size_t GetOpenArrayCount() const { return m_ArrayCursors.size(); }

private:
    bool CheckArrayCount(int32_t count);
    [[nodiscard]] bool ReadArrayAsBlock(void* data, const char* elementType, size_t elementSize, size_t count);
    int64_t FirstElementPosition(const Entry& arrayEntry) const;
    void ReportCorrupted(int64_t position);

    TransferStreamReader& m_Reader;
    int64_t m_BasePosition;
    int64_t m_ObjectSize;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<Entry> m_Entries;
    dynamic_array<ArrayCursor> m_ArrayCursors;
    bool m_DidReadLastProperty;
    bool m_Corrupted;
    const AllowedNameConversions* m_NameConversions;
    int64_t m_TypelessDataPosition;
};

// Reads an object through the stored tree: sets the transfer up over the stream range and runs the
// class's transfer function under the root "Base".
template<class T>
void SafeReadOf(T& data, TransferStreamReader& reader, const TypeTreeIterator& storedRoot, int64_t basePosition,
                int64_t size, uint32_t flags = 0)
{
    TypeTreeReadTransfer transfer(reader);
    transfer.Setup(storedRoot, basePosition, size, flags);
    TransferRoot(transfer, data);
}

// ---------------------------------------------------------------------------------------------------
// Conversions of stored basic values

// Stored type -> expected type: the global table, filled once (RegisterAllConversions, run when the
// persistent manager is created) and emptied at player shutdown (ClearConversionTable), after which it
// is not filled again.
void RegisterConversion(const char* storedType, const char* expectedType, ConversionFunction function);
ConversionFunction FindConversion(const char* storedType, const char* expectedType);
void RegisterAllConversions();
void ClearConversionTable();
size_t GetConversionCount();

// ---------------------------------------------------------------------------------------------------
// Old field names

// (type name of the enclosing field, current field name) -> the set of old names the field was
// stored under. Names are compared with strcmp. The registered texts must stay valid unless the map
// copies the old names it is given.
class AllowedNameConversions
{
public:
    explicit AllowedNameConversions(MemLabelId label = kMemSerialization, bool copyOldNames = false);
    ~AllowedNameConversions();
    AllowedNameConversions(const AllowedNameConversions&) = delete;
    AllowedNameConversions& operator=(const AllowedNameConversions&) = delete;

    void Register(const char* typeName, const char* oldName, const char* newName);

    struct OldNames
    {
        dynamic_array<const char*> names;   // sorted by strcmp
        bool Contains(const char* name) const;
    };
    // The old names of a field, or null.
    const OldNames* Find(const char* typeName, const char* fieldName) const;

private:
    struct Key
    {
        const char* typeName;
        const char* fieldName;
        OldNames* oldNames;
    };
    MemLabelId m_Label;
    bool m_CopyOldNames;
    dynamic_array<Key> m_Keys;   // sorted by (type name, field name)
};

// The global map: created in the runtime initialisation pass (order 0) with the engine's renamed
// fields, destroyed in the cleanup pass.
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
const AllowedNameConversions::OldNames* FindAllowedNameConversions(const AllowedNameConversions* map, const char* typeName, const char* fieldName);
const AllowedNameConversions* GetAllowedNameConversions();
void CreateAllowedNameConversions();
void DestroyAllowedNameConversions();
