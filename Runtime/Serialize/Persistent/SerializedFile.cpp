/*
 * Opens serialized object files, turns their metadata into tables and fills objects from the
 * stored bytes. InitializeRead drives the opening: ReadHeader locates and loads the metadata
 * block, ParseMetadata builds the type, object, script and external tables for the file's format
 * version, and RetypeRetiredClasses then points objects of retired classes at new type entries.
 * Objects refer to their type entry by index into m_Types, and lookups rely on m_Objects being
 * sorted by local id. ReadObject picks between a plain streamed read and a slower read through the
 * stored type tree, caching that choice in the type entry. The map of retired class ids is shared
 * by all instances and must be registered before a file is opened to have an effect on it.
 */
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileCacher.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/SerializeServices.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/StringFormat.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/hash_map.h"

const char* const kSerializedFileEngineVersion = "2018.1.4f1";
const char* const kBuiltinResourcesPathName = "library/velto default resources";
const char* const kBuiltinEditorResourcesPathName = "library/velto editor resources";
// The two attribute kinds are told apart by the address of these constants, not by their values,
// so a type's attribute has to point at these very objects to be recognised in
// RegisterDeprecatedClassIDs.
const int kFormerClassIDAttributeKind = 1;
const int kFormerClassIDsAttributeKind = 2;

namespace
{
    enum : int32_t
    {
        kMonoBehaviourClassID = 114,
        kMissingBuiltinScriptClassID = 218,
        kBuiltinScriptLocalID = 12000,
    };
    // The largest value a 32-bit offset can hold. Object positions are kept as uint32_t, so
    // InitializeRead refuses a file of 4294967296 bytes or more.
    const uint64_t kMaximumSerializedFileSize = 4294967295ull;

    typedef hash_map<int32_t, int32_t> ClassIDMap;
    // Null until RegisterDeprecatedClassIDs runs and again after ClearDeprecatedClassIDs; while it
    // is null, RemapDeprecatedClassID returns every id unchanged.
    ClassIDMap* s_DeprecatedClassIDs = nullptr;

    // Builds the value byte by byte, so the result does not depend on the byte order of the
    // machine or on alignment: 00 00 01 00 gives 256.
    uint32_t ReadBigEndian32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }

    // An entry without a type record yields -1, which RemapDeprecatedClassID passes through as it
    // is.
    int32_t ClassIDOf(const SerializedType& type) { return type.m_Type != nullptr ? type.m_Type->persistentTypeID : -1; }

    bool IsAllZero(const uint8_t* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }

    // A cursor over the metadata in memory, in the file's byte order. Align counts from the first byte
    // of the metadata proper. Every read fails, without moving, when it would pass the end.
    class MetadataReader
    {
    public:
        MetadataReader(const uint8_t* data, size_t size, bool swap) : m_Begin(data), m_Position(data), m_End(data + size), m_Swap(swap) {}

        template<class T>
        bool Read(T& value)
        {
            return ReadAll(value);
        }
        // Several values in a row, with one check that all of them are there; nothing is read
        // when they are not.
        template<class... T>
        bool ReadAll(T&... values)
        {
            // The size is compared with the bytes left rather than added to m_Position, so a huge
            // size cannot wrap past the check. Four 32-bit fields need 16 bytes here; with 15
            // left, none of them is touched.
            if (size_t(m_End - m_Position) < (sizeof(T) + ...))
                return false;
            (ReadUnchecked(values), ...);
            // Swapping works on the copies in the caller's variables; the metadata block itself
            // stays as loaded.
            if (m_Swap)
                (SwapEndianBytes(values), ...);
            return true;
        }
        bool ReadBytes(void* destination, size_t size)
        {
            if (size_t(m_End - m_Position) < size)
                return false;
            memcpy(destination, m_Position, size);
            m_Position += size;
            return true;
        }
        bool Skip(size_t size)
        {
            if (size_t(m_End - m_Position) < size)
                return false;
            m_Position += size;
            return true;
        }
        // Up to the terminator, or to the end of the block when there is none.
        void ReadString(core::string& out)
        {
            // This read cannot fail. An unterminated string swallows the rest of the block, and it
            // is the next fixed-size read that then reports the damage.
            const uint8_t* start = m_Position;
            while (m_Position < m_End && *m_Position != 0)
                ++m_Position;
            out.assign(reinterpret_cast<const char*>(start), size_t(m_Position - start));
            if (m_Position < m_End)
                ++m_Position;
        }
        // Rounds the offset up to a multiple of four: 25 becomes 28, and 28 stays 28. It fails
        // when the padding itself would run past the end.
        bool Align()
        {
            size_t offset = size_t(m_Position - m_Begin);
            size_t aligned = (offset + 3) & ~size_t(3);
            if (aligned > size_t(m_End - m_Begin))
                return false;
            m_Position = m_Begin + aligned;
            return true;
        }
        size_t Remaining() const { return size_t(m_End - m_Position); }
        bool AtEnd() const { return m_Position == m_End; }
        // Hands out the cursor by reference so that ReadSerializedType can move it past the entry
        // it parses; the next read here continues from there.
        const uint8_t*& Position() { return m_Position; }
        const uint8_t* End() const { return m_End; }

    private:
        template<class T>
        void ReadUnchecked(T& value)
        {
            // Fields are packed without regard to their alignment, so they are copied out instead
            // of being read through a cast pointer.
            memcpy(&value, m_Position, sizeof(T));
            m_Position += sizeof(T);
        }

        const uint8_t* m_Begin;
        const uint8_t* m_Position;
        const uint8_t* m_End;
        bool m_Swap;
    };
}


// ---------------------------------------------------------------------------------------------------
// Life

SerializedFile::SerializedFile(MemLabelId label)
    : m_MemLabel(label), m_SceneLabel(kMemBaseObject.identifier), m_ReadOffset(0), m_ReadEndOffset(0),
      m_Objects(label), m_FileEndianess(0), m_RetainForWrite(false), m_RetainForScene(false), m_Options(0),
      m_HasTypeTrees(false), m_TargetPlatform(-2), m_ScriptTypes(label), m_Externals(1024, label), m_ReadCacher(nullptr),
      m_RefCount(1), m_FormatVersion(0)
{
    // InitializeRead deletes whatever these slots hold before it fills them, so they must start
    // out null.
    for (ResourceImage*& image : m_ResourceImages)
        image = nullptr;
}

SerializedFile::~SerializedFile()
{
    VELTO_DELETE(m_ReadCacher, m_MemLabel);
    for (ResourceImage*& image : m_ResourceImages)
    {
        VELTO_DELETE(image, kMemResource);
        image = nullptr;
    }
}

// The constructor sets the count to 1 for the creator, so each further holder needs a count of its
// own. The call that takes the count from 1 to 0 deletes the object, which must not be touched
// afterwards; acquire-release ordering makes the other threads' earlier writes visible to the
// deleting one.
void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, m_MemLabel);
}

// ---------------------------------------------------------------------------------------------------
// Opening

int32_t SerializedFile::InitializeRead(const core::string& path, ResourceImageGroup& resourceImages, size_t blockSize,
                                       bool prefetch, uint32_t options, uint32_t offset, int64_t size)
{
    for (int i = 0; i < 3; ++i)
    {
        VELTO_DELETE(m_ResourceImages[i], kMemResource);
        m_ResourceImages[i] = resourceImages.resourceImages[i];
        // Clearing the caller's slot completes the transfer; otherwise two owners would delete the
        // same image.
        resourceImages.resourceImages[i] = nullptr;
    }

    m_Path = path;
    VELTO_DELETE(m_ReadCacher, m_MemLabel);
    m_ReadCacher = VELTO_NEW(FileCacherRead, m_MemLabel, m_MemLabel, path, blockSize, prefetch);
    const uint64_t length = m_ReadCacher->GetLength();
    if (length >= kMaximumSerializedFileSize + 1)
    {
        ErrorStringFormat("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
                          FormatBytes(int64_t(length)).c_str(), (unsigned long long)length, path.c_str(),
                          FormatBytes(int64_t(kMaximumSerializedFileSize)).c_str(), (unsigned long long)kMaximumSerializedFileSize);
        return kSerializedFileLoadTooLarge;
    }

    m_ReadOffset = offset;
    // The readable length counts from the serialized file's first byte, so an embedded file cannot
    // claim the bytes before it.
    const uint64_t available = length > offset ? length - offset : 0;
    // A negative size means everything after the offset. With a length of 1000 and an offset of
    // 200, a size of -1 gives 800, a size of 300 gives 300, and a size of 900 is cut to 800.
    m_ReadEndOffset = size < 0 ? available : std::min<uint64_t>(uint64_t(size), available);
    m_Options = options | kSerializedFileReadOption;

    int32_t result = kSerializedFileLoadInvalid;
    if (!ReadHeader(result))
        return result;
    RetypeRetiredClasses();
    return kSerializedFileLoadOK;
}

bool SerializedFile::ReadHeader(int32_t& outResult)
{
    // Set first so that every early return below reports an invalid file unless it states
    // something more precise.
    outResult = kSerializedFileLoadInvalid;
    if (m_ReadEndOffset < kSerializedFileHeaderSize)
        return false;

    // Every read is checked: bytes the file layer did not deliver are never parsed.
    uint8_t header[kSerializedFileHeaderSize] = {};
    if (!m_ReadCacher->ReadDirect(header, m_ReadOffset, kSerializedFileHeaderSize))
        return false;
    // The header's words are big-endian whatever the byte order of the metadata, which is only
    // known once the endianess byte has been read.
    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);

    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return false;
    if (version > kNewestSerializedFileVersion)
    {
        outResult = kSerializedFileLoadTooNew;
        return false;
    }
    m_FormatVersion = version;

    uint64_t metadataStart;
    uint64_t metadataLength;
    uint32_t dataEnd;
    uint8_t endianess;
    // Before version 9 the metadata sits at the end of the file behind one endianess byte. With a
    // file size of 1000 and a metadata size of 200, that byte is at 800, the metadata fills 801 to
    // 999 (199 bytes), and object data must end by 800.
    if (version < 9)
    {
        // A metadata size of zero has to be refused here, because the length below is that size
        // minus one and would wrap.
        if (metadataSize == 0 || metadataSize > fileSize || m_ReadEndOffset < fileSize)
            return false;
        const uint32_t blockStart = fileSize - metadataSize;
        if (!m_ReadCacher->ReadDirect(&endianess, m_ReadOffset + size_t(blockStart), 1))
            return false;
        // In these versions object offsets already count from the file's first byte, so nothing is
        // to be added to them.
        dataOffset = 0;
        dataEnd = blockStart;
        metadataStart = uint64_t(blockStart) + 1;
        metadataLength = metadataSize - 1;
    }
    else
    {
        // From version 9 on the metadata follows the header and the objects' data starts at
        // dataOffset. The readable range may be longer than the stated file size, but not shorter.
        if (fileSize < dataOffset || m_ReadEndOffset < fileSize || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return false;
        endianess = header[16];
        dataEnd = fileSize;
        metadataStart = kSerializedFileHeaderSize;
        metadataLength = metadataSize;
        // The metadata must lie inside the readable bytes before anything is allocated for it.
        if (metadataStart + metadataLength > m_ReadEndOffset)
            return false;
    }
    if (endianess > 1)
        return false;
    m_FileEndianess = endianess;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(size_t(metadataLength));
    // An array that did not reach the requested size is treated as a failed load, so the read
    // below cannot write past it.
    if (metadata.size() != size_t(metadataLength))
        return false;
    if (metadataLength != 0 && !m_ReadCacher->ReadDirect(metadata.data(), m_ReadOffset + size_t(metadataStart), size_t(metadataLength)))
        return false;
    if (!ParseMetadata(metadata.data(), metadata.size(), dataOffset, dataEnd))
        return false;
    outResult = kSerializedFileLoadOK;
    return true;
}

// Returns the index of a type entry with this class, stripped flag and script. onBehalfOf is the
// entry whose stored layout a new one inherits, or negative for none. When the class differs from
// that entry's, no search is made and a new entry is appended, so the inherited layout stays with
// the objects it describes. The append may move m_Types, so callers must not keep references into
// it across this call.
uint32_t SerializedFile::FindOrAddType(int32_t classID, bool stripped, int16_t scriptTypeIndex, int32_t onBehalfOf)
{
    const bool sameClass = onBehalfOf < 0 || ClassIDOf(m_Types[size_t(onBehalfOf)].stored) == classID;
    if (sameClass)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedType& t = m_Types[i].stored;
            if (ClassIDOf(t) == classID && t.m_IsStrippedType == stripped && t.m_ScriptTypeIndex == scriptTypeIndex)
                return uint32_t(i);
        }
    }

    Type added;
    added.stored.m_Type = HasTypeRegistry() ? GetTypeRegistry().FindOrCreatePlaceholderByPersistentID(classID) : nullptr;
    added.stored.m_IsStrippedType = stripped;
    added.stored.m_ScriptTypeIndex = scriptTypeIndex;
    // Keeps ReadObject from comparing layouts for this entry. As long as the result stays at -1, a
    // stored tree is used for reading, which suits data written for another class.
    added.layoutCheckAllowed = false;
    if (onBehalfOf >= 0)
    {
        const SerializedType& source = m_Types[size_t(onBehalfOf)].stored;
        // A source entry whose hash is all zero passes on neither hash nor tree; objects of the
        // new entry are then read by the streamed path.
        if (!IsAllZero(source.m_OldTypeHash, sizeof(source.m_OldTypeHash)))
        {
            memcpy(added.stored.m_OldTypeHash, source.m_OldTypeHash, sizeof(source.m_OldTypeHash));
            if (source.m_OldType != nullptr)
                added.stored.m_OldType = VELTO_NEW(TypeTree, kMemTypeTree, *source.m_OldType);
        }
    }
    m_Types.push_back(std::move(added));
    return uint32_t(m_Types.size() - 1);
}

// Walks the block strictly front to back; the format version decides which fields exist, so one
// field wrongly read or skipped shifts everything after it. A failure leaves the tables as far as
// they were filled, so the object is of no use for lookups then.
bool SerializedFile::ParseMetadata(const uint8_t* data, size_t size, uint32_t dataOffset, uint32_t dataEnd)
{
    const uint32_t version = m_FormatVersion;
    const bool swap = m_FileEndianess == 1;
    MetadataReader reader(data, size, swap);

    if (version >= 7)
        reader.ReadString(m_EngineVersion);

    if (version >= 8)
    {
        if (!reader.Read(m_TargetPlatform))
            return false;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ErrorStringFormat("The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                              m_TargetPlatform);
            return false;
        }
    }

    // Files before version 13 have no flag for this and are taken to carry type trees.
    m_HasTypeTrees = true;
    if (version >= 13)
    {
        uint8_t present;
        if (!reader.Read(present))
            return false;
        m_HasTypeTrees = present != 0;
    }

    int32_t typeCount;
    if (!reader.Read(typeCount))
        return false;
    // Up to version 15 at least one entry is required, since an object whose type key is not found
    // falls back to entry 0 below.
    if (version <= 15 && typeCount <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    // Every entry takes at least its class id: a count past the metadata is damage.
    if (typeCount < 0 || size_t(typeCount) > reader.Remaining() / 4)
        return false;

    // Before version 16 objects name their type entry by the stored class id.
    hash_map<int32_t, uint32_t> keyToIndex(kMemTempAlloc);
    m_Types.reserve(size_t(typeCount));
    for (int32_t i = 0; i < typeCount; ++i)
    {
        Type entry;
        int32_t storedClassID = -1;
        if (!ReadSerializedType(entry.stored, int(version), m_HasTypeTrees, reader.Position(), reader.End(), &storedClassID, swap))
            return false;
        if (version < 16)
            keyToIndex.insert(storedClassID, uint32_t(i));
        m_Types.push_back(std::move(entry));
    }
    // FindOrAddType may append entries while the objects are read, so the stored count is fixed
    // here: it bounds the type indices in the file and sizes the seen array.
    const size_t storedTypeCount = m_Types.size();

    if (version >= 7 && version <= 13 && !reader.Skip(4))
        return false;

    int32_t objectCount;
    if (!reader.Read(objectCount))
        return false;
    // Four 32-bit fields, 16 bytes, are the least any version stores for an object. With 160 bytes
    // left, a count of 11 is refused before memory is reserved for it.
    if (objectCount < 0 || size_t(objectCount) > reader.Remaining() / 16)
        return false;

    dynamic_array<uint8_t> seen(storedTypeCount, uint8_t(0), kMemTempAlloc);
    (void)m_Objects.reserve(size_t(objectCount));  // a capacity hint: appending grows the array on its own
    for (int32_t i = 0; i < objectCount; ++i)
    {
        int64_t localID;
        uint32_t byteStart, byteSize;
        int32_t typeField;
        // Local ids are 32 bits wide before version 14. Later they take 64 bits and each record
        // starts on a multiple of four: a version 15 record has 20 bytes here, then 2 for the
        // class id, 2 for the script index and 1 for the stripped flag, so the 25 bytes are padded
        // to 28.
        if (version < 14)
        {
            int32_t small;
            if (!reader.ReadAll(small, byteStart, byteSize, typeField))
                return false;
            localID = small;
        }
        else if (!reader.Align() || !reader.ReadAll(localID, byteStart, byteSize, typeField))
            return false;
        int16_t classID = -1;
        if (version < 16 && !reader.Read(classID))
            return false;
        if (version < 11 && !reader.Skip(2))
            return false;
        int16_t scriptTypeIndex = -1;
        if (version >= 11 && version <= 16 && !reader.Read(scriptTypeIndex))
            return false;
        uint8_t strippedByte = 0;
        if ((version == 15 || version == 16) && !reader.Read(strippedByte))
            return false;
        const bool stripped = strippedByte != 0;

        // The object's data must lie inside the data area.
        const uint64_t start = uint64_t(byteStart) + dataOffset;
        const uint64_t end = start + byteSize;
        if (end > 0xFFFFFFFFull || end > dataEnd)
        {
            ErrorStringFormat("Invalid serialized file. File: \"%s\"", m_Path.c_str());
            return false;
        }

        uint32_t typeIndex;
        if (version >= 16)
        {
            // From version 16 on the field is a direct index into the stored entries; entries
            // appended during this loop cannot be named by the file.
            if (typeField < 0 || size_t(typeField) >= storedTypeCount)
                return false;
            typeIndex = uint32_t(typeField);
        }
        else
        {
            auto found = keyToIndex.find(typeField);
            typeIndex = found != keyToIndex.end() ? found->second : 0;
            SerializedType& entry = m_Types[typeIndex].stored;
            // The entry's own id led to no type record, so the class id stored with the object
            // supplies one. Later objects that use the entry then see this type.
            if (entry.m_Type == nullptr)
            {
                entry.m_Type = HasTypeRegistry() ? GetTypeRegistry().FindOrCreatePlaceholderByPersistentID(classID) : nullptr;
                m_Types[typeIndex].layoutCheckAllowed = false;
            }
            else if (ClassIDOf(entry) != classID)
                typeIndex = FindOrAddType(classID, stripped, scriptTypeIndex, int32_t(typeIndex));
        }

        if (version <= 10 && ClassIDOf(m_Types[typeIndex].stored) == kMonoBehaviourClassID)
        {
            // Old files keep a script behaviour's script only in its data.
            const TypeTree* tree = m_Types[typeIndex].stored.m_OldType;
            int32_t fileID = 0, pathID = 0;
            bool found = false;
            if (tree != nullptr)
            {
                CachedReader cached;
                // The reader is confined to this object's bytes. The cacher addresses the whole
                // underlying file, hence the added m_ReadOffset.
                cached.InitRead(*m_ReadCacher, size_t(m_ReadOffset + start), byteSize);
                CachedTransferStreamReader stream(cached);
                found = !cached.IsOutOfBounds() &&
                        FindScriptReference(tree->Root(), int64_t(m_ReadOffset + start), stream, swap, fileID, pathID);
                cached.End();
            }
            // A script behaviour without a stored tree, or without a script reference in its data,
            // makes the whole file fail to load.
            if (!found)
            {
                ErrorString("Script extraction failure");
                return false;
            }
            // Versions up to 10 have no script table, so it is built here with each pair of file
            // and path id stored once; the position found becomes the script index. From version
            // 11 on the table is read further down instead.
            size_t script = 0;
            while (script < m_ScriptTypes.size() &&
                   !(m_ScriptTypes[script].localSerializedFileIndex == fileID && m_ScriptTypes[script].localIdentifierInFile == pathID))
                ++script;
            if (script == m_ScriptTypes.size())
            {
                LocalSerializedObjectIdentifier pointer;
                pointer.localSerializedFileIndex = fileID;
                pointer.localIdentifierInFile = pathID;
                m_ScriptTypes.push_back(pointer);
            }
            scriptTypeIndex = int16_t(script);
        }

        // Up to version 16 the stripped flag and script index are taken from each object, while
        // later code expects them on the type entry. The first object of a stored entry sets them.
        // If it has script 0 and a later one has script 3, the later object moves to an entry for
        // script 3; a differing stripped flag is refused as damage.
        if (version <= 16)
        {
            if (typeIndex < seen.size() && !seen[typeIndex])
            {
                seen[typeIndex] = 1;
                m_Types[typeIndex].stored.m_IsStrippedType = stripped;
                m_Types[typeIndex].stored.m_ScriptTypeIndex = scriptTypeIndex;
            }
            else
            {
                const SerializedType& entry = m_Types[typeIndex].stored;
                if (entry.m_IsStrippedType != stripped)
                {
                    ErrorStringFormat("Invalid serialized file. File: \"%s\"", m_Path.c_str());
                    return false;
                }
                if (entry.m_ScriptTypeIndex != scriptTypeIndex)
                    typeIndex = FindOrAddType(ClassIDOf(entry), stripped, scriptTypeIndex, int32_t(typeIndex));
            }
        }

        ObjectInfo info;
        info.localID = localID;
        // The data offset is already included, so ReadObject only adds m_ReadOffset. The range
        // check above makes the narrowing to 32 bits lossless.
        info.byteStart = uint32_t(start);
        info.byteSize = byteSize;
        info.typeIndex = typeIndex;
        m_Objects.push_back(info);
    }

    // The object table is searched by local id; a local id stored twice keeps its first entry. Files
    // are usually written in local-id order already.
    auto byLocalID = [](const ObjectInfo& a, const ObjectInfo& b) { return a.localID < b.localID; };
    // The sort must be stable: std::unique keeps the first of equal neighbours, and only a stable
    // sort leaves that one the first in file order.
    if (!std::is_sorted(m_Objects.begin(), m_Objects.end(), byLocalID))
        std::stable_sort(m_Objects.begin(), m_Objects.end(), byLocalID);
    ObjectInfo* last = std::unique(m_Objects.begin(), m_Objects.end(), [](const ObjectInfo& a, const ObjectInfo& b) { return a.localID == b.localID; });
    m_Objects.resize_uninitialized(size_t(last - m_Objects.begin()));

    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Options & kSerializedFileIsBuiltinResources) == 0)
    {
        // Without stored layouts only files written by this very engine version can be read.
        const char* text = m_EngineVersion.c_str();
        const char* lineFeed = strchr(text, '\n');
        // With a line feed in the version text, only what follows it counts and must be exactly
        // "2"; the part before it is not compared. Without one, the whole text must equal
        // kSerializedFileEngineVersion.
        const bool matches = lineFeed != nullptr ? strcmp(lineFeed + 1, "2") == 0 : strcmp(text, kSerializedFileEngineVersion) == 0;
        if (!matches)
        {
            ErrorStringFormat("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                              m_Path.c_str(), kSerializedFileEngineVersion, text);
            return false;
        }
    }

    if (version >= 11)
    {
        int32_t scriptCount;
        // The smallest script record is two 32-bit values, so a count above an eighth of the
        // remaining bytes cannot be genuine.
        if (!reader.Read(scriptCount) || scriptCount < 0 || size_t(scriptCount) > reader.Remaining() / 8)
            return false;
        (void)m_ScriptTypes.reserve(size_t(scriptCount));  // a capacity hint: appending grows the array on its own
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            LocalSerializedObjectIdentifier pointer;
            if (!reader.Read(pointer.localSerializedFileIndex))
                return false;
            if (version <= 13)
            {
                int32_t small;
                if (!reader.Read(small))
                    return false;
                pointer.localIdentifierInFile = small;
            }
            else if (!reader.Align() || !reader.Read(pointer.localIdentifierInFile))
                return false;
            m_ScriptTypes.push_back(pointer);
        }
    }

    int32_t externalCount;
    // Even the shortest entry, an empty path, takes its terminator, so there cannot be more
    // entries than bytes left.
    if (!reader.Read(externalCount) || externalCount < 0 || size_t(externalCount) > reader.Remaining())
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier identifier;
        if (version >= 6)
        {
            core::string unused;
            // Read only to move past it; the fields that follow start right after its terminator.
            reader.ReadString(unused);
        }
        if (version >= 5)
        {
            for (uint32_t& word : identifier.guid.data)
                if (!reader.Read(word))
                    return false;
            if (!reader.Read(identifier.type))
                return false;
        }
        reader.ReadString(identifier.pathName);
        m_Externals.push_back(std::move(identifier));
    }

    if (version >= 5)
    {
        core::string userInformation;
        reader.ReadString(userInformation);
    }
    // The block must be used up exactly. Bytes left over mean that some field was read with the
    // wrong layout, so they fail the load too.
    return reader.AtEnd();
}

// Runs once the tables are complete. A retyped object gets the new class together with the old
// entry's stored layout, which lets ReadObject match the old data to the new class. The loop runs
// over objects, so entries appended to m_Types on the way do not disturb it.
void SerializedFile::RetypeRetiredClasses()
{
    for (ObjectInfo& object : m_Objects)
    {
        const uint32_t entryIndex = object.typeIndex;
        const SerializedType& entry = m_Types[entryIndex].stored;
        const int32_t classID = ClassIDOf(entry);
        int32_t newClassID = classID;
        if (classID == kMonoBehaviourClassID)
        {
            // Script behaviours of the retired built-in scripts.
            const int16_t scriptIndex = entry.m_ScriptTypeIndex;
            if (scriptIndex >= 0 && size_t(scriptIndex) < m_ScriptTypes.size())
            {
                const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(scriptIndex)];
                const int32_t fileID = script.localSerializedFileIndex;
                // File ids of externals count from one: 1 means m_Externals[0]. An id of 0 or
                // below names no external and leaves the class as it is.
                if (fileID >= 1 && size_t(fileID) <= m_Externals.size() && script.localIdentifierInFile == kBuiltinScriptLocalID)
                {
                    const FileIdentifier& external = m_Externals[size_t(fileID - 1)];
                    const GUID& g = external.guid;
                    if (StrICmp(external.pathName.c_str(), kBuiltinResourcesPathName) == 0 ||
                        (g.data[0] == 0 && g.data[1] == 0 && g.data[2] == 14 && g.data[3] == 0))
                        newClassID = kMissingBuiltinScriptClassID;
                }
            }
        }
        else
            newClassID = RemapDeprecatedClassID(classID);

        if (newClassID != classID)
            object.typeIndex = FindOrAddType(newClassID, entry.m_IsStrippedType, -1, int32_t(entryIndex));
    }
}

// ---------------------------------------------------------------------------------------------------
// Questions about objects

const SerializedFile::ObjectInfo* SerializedFile::FindObject(int64_t localID) const
{
    // Local ids are usually numbered densely from the first: try the entry where it would lie.
    if (!m_Objects.empty())
    {
        // Ids 1, 2, 3, 4 put id 3 at index 2, found without a search. With 1, 2, 3, 9, looking up
        // 9 guesses 8, which is out of range, and the binary search takes over. An id below the
        // first wraps to a huge unsigned value and fails the same range test.
        const uint64_t guess = uint64_t(localID) - uint64_t(m_Objects[0].localID);
        if (guess < m_Objects.size() && m_Objects[size_t(guess)].localID == localID)
            return &m_Objects[size_t(guess)];
    }
    const ObjectInfo* found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                                               [](const ObjectInfo& info, int64_t id) { return info.localID < id; });
    return found != m_Objects.end() && found->localID == localID ? found : nullptr;
}

const TypeRecord* SerializedFile::GetTypeOfObject(int64_t localID) const
{
    const ObjectInfo* info = FindObject(localID);
    // Null has two meanings here: the id is not in the file, or its entry has no type record.
    return info != nullptr ? m_Types[info->typeIndex].stored.m_Type : nullptr;
}

int64_t SerializedFile::GetHighestLocalID() const
{
    // The array is sorted by local id, so the last entry holds the highest; an empty file gives 0.
    return m_Objects.empty() ? 0 : m_Objects.back().localID;
}

void SerializedFile::ListProducibleObjects(dynamic_array<int64_t>& outLocalIDs) const
{
    (void)outLocalIDs.reserve(outLocalIDs.size() + m_Objects.size());  // a capacity hint: appending grows the array on its own
    for (const ObjectInfo& info : m_Objects)
    {
        const TypeRecord* type = m_Types[info.typeIndex].stored.m_Type;
        // Types without a factory, and entries without a type record, are left out. Ids are added
        // in ascending order behind whatever the array already holds.
        if (type != nullptr && type->factory != nullptr)
            outLocalIDs.push_back(info.localID);
    }
}

// Returns false and leaves the outputs alone when the id is unknown. On success outType may still
// be null, and a file index of -1 in outScript means that the object has no script.
bool SerializedFile::GetProduceData(int64_t localID, const TypeRecord*& outType, LocalSerializedObjectIdentifier& outScript,
                                    MemLabelId& outLabel) const
{
    const ObjectInfo* info = FindObject(localID);
    if (info == nullptr)
        return false;
    const SerializedType& entry = m_Types[info->typeIndex].stored;
    outType = entry.m_Type;
    outScript.localSerializedFileIndex = -1;
    outScript.localIdentifierInFile = 0;
    if (entry.m_ScriptTypeIndex >= 0 && size_t(entry.m_ScriptTypeIndex) < m_ScriptTypes.size())
        outScript = m_ScriptTypes[size_t(entry.m_ScriptTypeIndex)];
    outLabel = m_MemLabel;
    return true;
}

void SerializedFile::AddExternalRef(const FileIdentifier& identifier)
{
    // Appended without looking for an equal entry, so existing file ids keep their meaning; the
    // new reference's one-based id is the array's new size.
    m_Externals.push_back(identifier);
}

// ---------------------------------------------------------------------------------------------------
// Reading objects

void SerializedFile::GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    // Script objects supply their managed data through the type-tree generator's script hook.
    ::GenerateTypeTree(object, tree, flags);
}

// An unknown id returns at once, with the object and both outputs untouched. Otherwise the object
// is filled from its stored bytes, and a wrong length is reported but not returned to the caller.
void SerializedFile::ReadObject(int64_t localID, int mode, bool persistent, const TypeTree** outTypeTree,
                                bool* outReadThroughTypeTree, Object& object)
{
    const ObjectInfo* info = FindObject(localID);
    if (info == nullptr)
        return;
    Type& entry = m_Types[info->typeIndex];
    if (outReadThroughTypeTree != nullptr)
        *outReadThroughTypeTree = false;

    const TypeTree* stored = entry.stored.m_OldType;
    // The comparison is made at most once per entry, by the first object read from it; later
    // objects of the entry reuse the result. In layoutDiffers, -1 stands for not compared, 0 for
    // equal and 1 for different.
    if (m_HasTypeTrees && entry.layoutCheckAllowed && entry.layoutDiffers == -1 && stored != nullptr)
    {
        TypeTree current(kMemTempAlloc);
        GenerateTypeTree(object, current, m_Options | kTransferCompareLayout);
        entry.layoutDiffers = IsTypeTreeEqual(current.Root(), stored->Root()) ? 0 : 1;
    }

    Object::SetPersistentFlag(&object, persistent);

    uint32_t flags = m_Options | kTransferReadWriteFromSerializedFile;
    if (m_FileEndianess == 1)
        flags |= kTransferSwapEndianess;
    if (mode == 1)
        flags |= kTransferThreadedRead;

    const size_t start = size_t(info->byteStart) + m_ReadOffset;
    CachedReader cached;
    cached.InitRead(*m_ReadCacher, start, info->byteSize);
    // Bytes the file layer could not deliver are never handed to the object.
    if (!cached.IsOutOfBounds())
    {
        CachedTransferStreamReader stream(cached);
        // The streamed path needs either no stored tree or a layout proven equal. An entry that
        // was never compared still has -1 here and goes through the tree.
        if (stored != nullptr && entry.layoutDiffers != 0)
        {
            TypeTreeReadTransfer transfer(stream);
            transfer.Setup(stored->Root(), int64_t(start), int64_t(info->byteSize), flags);
            object.Reset();
            object.TransferSafeRead(transfer);
            const int64_t read = stream.GetPosition() - int64_t(start);
            // Reading less than the stored size is accepted on this path, while the streamed path
            // must match exactly: for a size of 100, a read of 96 is reported only there. A read
            // that ran out of bounds is not reported as a mismatch on either.
            if (!cached.IsOutOfBounds() && read > int64_t(info->byteSize))
                ReportMismatch(object, entry, read, info->byteSize);
            if (outReadThroughTypeTree != nullptr)
                *outReadThroughTypeTree = true;
        }
        else
        {
            // Either byte order: the streamed read swaps what a big-endian file stores.
            cached.resourceImages[0] = m_ResourceImages[0];
            // The images are only lent to the reader; m_ResourceImages keeps owning them until the
            // destructor or the next InitializeRead.
            cached.resourceImages[1] = m_ResourceImages[1];
            cached.resourceImages[2] = m_ResourceImages[2];
            StreamReadTransfer transfer(stream, flags, object.GetMemoryLabel());
            object.TransferStreamedRead(transfer);
            const int64_t read = stream.GetPosition() - int64_t(start);
            if (!cached.IsOutOfBounds() && read != int64_t(info->byteSize))
                ReportMismatch(object, entry, read, info->byteSize);
        }
    }
    // Called also when nothing was read, so that every InitRead is matched by an End.
    cached.End();

    // The tree still belongs to the type entry, so the caller must not delete it; it is null when
    // the file stores none for this type.
    if (outTypeTree != nullptr)
        *outTypeTree = stored;

    if (m_Options & kSerializedFileIsBuiltinResources)
        object.Object::SetHideFlags(63);
}

void SerializedFile::ReportMismatch(Object& object, const Type& entry, int64_t read, uint32_t expected)
{
    // The object's data does not fit the class that reads it: it did not load as stored.
    NoteDamagedDataFile(m_Path.c_str(), "An object's read did not end at its stored size");
    const TypeRecord* type = entry.stored.m_Type;
    if (type != nullptr && type->persistentTypeID == kMonoBehaviourClassID)
    {
        core::string scriptName("script unknown or not yet loaded");
        core::string className;
        // The hook is optional. When it is missing or finds no name, the message keeps the text
        // for an unknown script.
        if (GetSerializeServices().scriptClassName != nullptr && GetSerializeServices().scriptClassName(object, className))
            scriptName = Format("probably %s?", className.c_str());
        ErrorStringFormat("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef VELTO_EDITOR a section of your serialized properties in any of your scripts?",
                          scriptName.c_str(), int(read), int(expected));
    }
    else if (type == nullptr)
        ErrorStringFormat("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", int(read), int(expected));
    else if (type->factory != nullptr)
        ErrorStringFormat("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                          type->className, int(read), int(expected));
    else
        ErrorStringFormat("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
                          type->persistentTypeID, int(read), int(expected));
}

// ---------------------------------------------------------------------------------------------------
// Retired class ids and conversions

void SerializedFile::RegisterDeprecatedClassIDs()
{
    // Dropping the old map first makes a repeated call rebuild the table instead of leaking or
    // mixing entries. The new map exists even without a type registry; it is just empty then.
    ClearDeprecatedClassIDs();
    s_DeprecatedClassIDs = VELTO_NEW(ClassIDMap, kMemSerialization, kMemSerialization);
    if (!HasTypeRegistry())
        return;
    const RuntimeTypeArray& types = GetTypeRegistry().GetRuntimeTypes();
    for (int32_t i = 0; i < types.count; ++i)
    {
        const TypeRecord* type = types.types[i];
        if (type == nullptr)
            continue;
        for (uint64_t a = 0; a < type->attributeCount; ++a)
        {
            const TypeAttribute& attribute = type->attributes[a];
            // If the type with id 200 lists 100 as a former id, the map gets 100 to 200, and
            // objects stored as class 100 are read as class 200.
            if (attribute.kind == &kFormerClassIDAttributeKind && attribute.value != nullptr)
                s_DeprecatedClassIDs->insert(*static_cast<const int32_t*>(attribute.value), type->persistentTypeID);
            else if (attribute.kind == &kFormerClassIDsAttributeKind && attribute.value != nullptr)
            {
                const FormerClassIDs* list = static_cast<const FormerClassIDs*>(attribute.value);
                for (int32_t k = 0; k < list->count; ++k)
                    s_DeprecatedClassIDs->insert(list->ids[k], type->persistentTypeID);
            }
        }
    }
}

void SerializedFile::ClearDeprecatedClassIDs()
{
    VELTO_DELETE(s_DeprecatedClassIDs, kMemSerialization);
    s_DeprecatedClassIDs = nullptr;
}

int32_t SerializedFile::RemapDeprecatedClassID(int32_t classID)
{
    // Only one step is taken: the result is not looked up again, so a former id has to be
    // registered on the type that is current now.
    if (classID < 0 || s_DeprecatedClassIDs == nullptr)
        return classID;
    auto found = s_DeprecatedClassIDs->find(classID);
    return found != s_DeprecatedClassIDs->end() ? found->second : classID;
}

void SerializedFile::RegisterTypeConversions()
{
    // The conversion table guards against being filled twice.
    RegisterAllConversions();
}
