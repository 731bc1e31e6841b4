#pragma once
// One open serialized file: its header and metadata (the classes it contains with their stored
// layouts, the object table, the scripts and the other files it points into), a block cache over
// its bytes and its companion resource images. It answers the persistent manager's questions about
// its objects and reads one object's data into an object that was already produced, by the streamed
// read when the stored layout equals the class's own and through the stored type tree otherwise.
#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/SerializedType.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/chunked_array.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class FileCacherRead;
class ResourceImage;
struct TypeRecord;

// The newest format version this build reads, the platform code files must be built for, and the
// engine version that files without type trees must have been written by.
enum : uint32_t
{
    kNewestSerializedFileVersion = 17,
    kSerializedFileHeaderSize = 20,
};
enum : int32_t
{
    kSerializedFileTargetPlatform = 9,
};
extern const char* const kSerializedFileEngineVersion;        // "2018.1.4f1"
extern const char* const kBuiltinResourcesPathName;           // "library/velto default resources"
extern const char* const kBuiltinEditorResourcesPathName;     // "library/velto editor resources"

// InitializeRead's results (also kept by the persistent manager as a file's load error).
enum SerializedFileLoadError : int32_t
{
    kSerializedFileLoadOK = 0,
    kSerializedFileLoadInvalid = -1,
    kSerializedFileLoadTooNew = 1,
    kSerializedFileLoadTooLarge = 2,
};

// Options of InitializeRead (kept in m_Options, which also carries the transfer flags of reads).
enum : uint32_t
{
    kSerializedFileReadOption = 0x100,            // always added
    kSerializedFileIsBuiltinResources = 0x1000000, // the built-in resources file: hide flags 63
};

// One external reference: a file this file points into (local file id n is entry n - 1).
struct FileIdentifier
{
    core::string pathName;
    GUID guid = {{0, 0, 0, 0}};
    int32_t type = 0;
};

// A (local file id, local id) pair as a file stores it: local file id 0 is the file itself.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// The three companion images of a file: "resG", "res" and "resS". Owned by the file once handed to
// InitializeRead.
struct ResourceImageGroup
{
    ResourceImage* resourceImages[3] = { nullptr, nullptr, nullptr };
};

class SerializedFile
{
public:
    // One class of the file as stored, and what reading learnt about it.
    struct Type
    {
        SerializedType stored;            // record, hashes, stripped flag, script index, owned tree
        bool layoutCheckAllowed = true;   // false when the class came from an old file's object entry
        int32_t layoutDiffers = -1;       // -1 unknown, 0 the stored layout is the class's own, 1 differs
    };

    struct ObjectInfo
    {
        int64_t localID;
        uint32_t byteStart;   // relative to the serialized file's first byte (data offset added)
        uint32_t byteSize;
        uint32_t typeIndex;
    };

    explicit SerializedFile(MemLabelId label = kMemSerialization);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the file is destroyed with the last.
    void Release();

    // Opens the file: offset is the serialized file's position inside the file at path and size its
    // readable length (-1: up to the end of that file). Takes the resource images over. Returns one
    // of SerializedFileLoadError.
    [[nodiscard]] int32_t InitializeRead(const core::string& path, ResourceImageGroup& resourceImages, size_t blockSize, bool prefetch,
                                         uint32_t options, uint32_t offset = 0, int64_t size = -1);

    bool HasObject(int64_t localID) const { return FindObject(localID) != nullptr; }
    const TypeRecord* GetTypeOfObject(int64_t localID) const;
    int64_t GetHighestLocalID() const;
    // The local ids whose class can be produced, in local-id order.
    void ListProducibleObjects(dynamic_array<int64_t>& outLocalIDs) const;
    // What producing the object needs: its class, its script ((-1, 0) when it has none) and the label.
    bool GetProduceData(int64_t localID, const TypeRecord*& outType, LocalSerializedObjectIdentifier& outScript,
                        MemLabelId& outLabel) const;

    // Reads the object's stored data into the object (mode 1: on the loading thread). outTypeTree
    // receives the stored tree of the object's class (or null), outReadThroughTypeTree whether the
    // stored layout differed. An absent local id does nothing.
    void ReadObject(int64_t localID, int mode, bool persistent, const class TypeTree** outTypeTree,
                    bool* outReadThroughTypeTree, Object& object);

    void AddExternalRef(const FileIdentifier& identifier);

    // The tree of the object's current layout.
    static void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);

    // The table of retired class ids (start-up and shutdown) and the safe reader's conversions.
    static void RegisterDeprecatedClassIDs();
    static void ClearDeprecatedClassIDs();
    static int32_t RemapDeprecatedClassID(int32_t classID);
    static void RegisterTypeConversions();

    // The file's tables.
    const core::string& GetPath() const { return m_Path; }
    const std::vector<Type>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    size_t GetExternalCount() const { return m_Externals.size(); }
    const FileIdentifier& GetExternal(size_t index) const { return m_Externals[index]; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    uint8_t GetFileEndianess() const { return m_FileEndianess; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    uint32_t GetOptions() const { return m_Options; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    // Written by the scene loader before a scene's objects are read; not read here.
    int32_t GetSceneLabel() const { return m_SceneLabel; }
    void SetSceneLabel(int32_t label) { m_SceneLabel = label; }
    // The retention flags: the persistent manager keeps a file open while either is set.
    bool IsRetained() const { return m_RetainForWrite || m_RetainForScene; }
    void SetRetained(bool forWrite, bool forScene) { m_RetainForWrite = forWrite; m_RetainForScene = forScene; }

    // Use Release.
    ~SerializedFile();

private:
    const ObjectInfo* FindObject(int64_t localID) const;
    [[nodiscard]] bool ReadHeader(int32_t& outResult);
    [[nodiscard]] bool ParseMetadata(const uint8_t* data, size_t size, uint32_t dataOffset, uint32_t dataEnd);
    uint32_t FindOrAddType(int32_t classID, bool stripped, int16_t scriptTypeIndex, int32_t onBehalfOf);
    void RetypeRetiredClasses();
    void ReportMismatch(Object& object, const Type& type, int64_t read, uint32_t expected);

    std::vector<Type> m_Types;    // its entries own their trees
    MemLabelId m_MemLabel;
    int32_t m_SceneLabel;
    uint32_t m_ReadOffset;
    uint64_t m_ReadEndOffset;
    dynamic_array<ObjectInfo> m_Objects;
    uint8_t m_FileEndianess;
    bool m_RetainForWrite;
    bool m_RetainForScene;
    uint32_t m_Options;
    bool m_HasTypeTrees;
    int32_t m_TargetPlatform;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    chunked_array<FileIdentifier> m_Externals;
    FileCacherRead* m_ReadCacher;
    ResourceImage* m_ResourceImages[3];
    std::atomic<int32_t> m_RefCount;
    uint32_t m_FormatVersion;
    core::string m_Path;
    core::string m_EngineVersion;
};

// The layout-mismatch message of a script behaviour names its script class when the serialize
// service record's scriptClassName answers it.

// Classes that replaced retired ones name the old ids in their type attributes: an attribute whose
// kind is &kFormerClassIDAttributeKind carries a pointer to one int32 id; one whose kind is
// &kFormerClassIDsAttributeKind points to a FormerClassIDs list.
extern const int kFormerClassIDAttributeKind;
extern const int kFormerClassIDsAttributeKind;
struct FormerClassIDs
{
    int32_t count;
    const int32_t* ids;
};
