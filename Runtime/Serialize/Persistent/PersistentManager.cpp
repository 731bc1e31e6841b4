// The persistent manager's tables: paths and file indexes, open files, file-id translation and the
// instance-id remapper. Loading through them is in PersistentManagerLoading.cpp.
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileCacher.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/StringFormat.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    PathNamePersistentManager* s_PersistentManager = nullptr;
    const size_t kSerializedFileBlockSize = 7168;

    bool EqualsIgnoringCase(const core::string& a, const char* b) { return StrICmp(a.c_str(), b) == 0; }

    // Changes just the bytes A to Z, so the result does not depend on the locale and the bytes of
    // multi-byte UTF-8 characters stay as they are.
    core::string ToLowerASCII(const core::string& text)
    {
        core::string lowered(text);
        for (size_t i = 0; i < lowered.size(); ++i)
        {
            char c = lowered[i];
            if (c >= 'A' && c <= 'Z')
                lowered[i] = char(c - 'A' + 'a');
        }
        return lowered;
    }

    bool IsBuiltinResourcesName(const core::string& path)
    {
        return EqualsIgnoringCase(path, kBuiltinResourcesPathName) || EqualsIgnoringCase(path, kBuiltinEditorResourcesPathName);
    }
}

// Orders by file first and by local id within a file, so the objects of one file sort next to each
// other: (file 1, id 9) comes before (file 2, id 3). It compares the same two fields as
// operator==, so two identifiers are equal exactly when neither is less than the other.
bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
{
    if (a.serializedFileIndex != b.serializedFileIndex)
        return a.serializedFileIndex < b.serializedFileIndex;
    return a.localIdentifierInFile < b.localIdentifierInFile;
}

bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
{
    return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
}

// Mixes the file index into the hash because local ids repeat from file to file; hashing the local
// id alone would put those identifiers in the same place. The multiplication is done on uint32_t,
// where overflow wraps, rather than on a signed value.
uint32_t PersistentManager::IdentifierHash::operator()(const SerializedObjectIdentifier& id) const
{
    DefaultHashFunctor<int64_t> hash;
    return hash(id.localIdentifierInFile) ^ hash_map_detail::Mix32(uint32_t(id.serializedFileIndex) * 0x9E3779B1u);
}

// Binary search over pairs sorted by key. On a miss outValue is left untouched, which
// LocalFileIDToInstanceID relies on when it presets the result.
bool PersistentManager::FileIDMap::Find(int32_t key, int32_t& outValue) const
{
    auto at = std::lower_bound(pairs.begin(), pairs.end(), key, [](const std::pair<int32_t, int32_t>& p, int32_t k) { return p.first < k; });
    if (at == pairs.end() || at->first != key)
        return false;
    outValue = at->second;
    return true;
}

// Keeps the pairs sorted and each key unique: a known key gets the new value in place, a new one
// is inserted at its sorted position. Appending instead would break the binary search in Find.
void PersistentManager::FileIDMap::Set(int32_t key, int32_t value)
{
    auto at = std::lower_bound(pairs.begin(), pairs.end(), key, [](const std::pair<int32_t, int32_t>& p, int32_t k) { return p.first < k; });
    if (at != pairs.end() && at->first == key)
        at->second = value;
    else
        pairs.insert(at, std::make_pair(key, value));
}

// Both values are thread-local: what one thread records about its reading and its locks is
// invisible to other threads, so they cannot mistake its locks for their own.
thread_local const PersistentManager* PersistentManager::s_ReadingManager = nullptr;
thread_local int PersistentManager::s_ReadingLocks = kLockFlagNone;

// ---------------------------------------------------------------------------------------------------
// Life

PersistentManager::PersistentManager(MemLabelId label)
    : m_Streams(label), m_Remapper(nullptr), m_PathRemap(kMemSerialization), m_ActiveFileIndex(-1), m_ActiveWriteFileIndex(-1),
      m_ActivationQueue(label), m_LoadReferencedObjectsImmediately(false), m_AbortLoading(false), m_Label(label),
      m_ProduceHook(nullptr), m_ProduceHookUserData(nullptr)
{
    m_Remapper = VELTO_NEW(InstanceIDRemapper, kMemSerialization, kMemSerialization);
}

// A derived class's destructor has already run by now and its path tables are gone, so nothing
// here may ask for a path name. The two mutexes are taken in the same order as in TakeLocks.
PersistentManager::~PersistentManager()
{
    Mutex::AutoLock lock(m_Mutex);
    for (StreamEntry& entry : m_Streams)
        CloseStream(entry, true);
    m_Streams.clear_dealloc();
    VELTO_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;

    // Objects that were produced but never integrated belong to nobody else.
    Mutex::AutoLock integration(m_IntegrationMutex);
    for (auto& queued : m_ActivationQueue)
        if (queued.second.object != nullptr)
            DeleteObjectNoUnregister(queued.second.object);
    m_ActivationQueue.clear();
}

// Grows the three per-file arrays together. One file index addresses all of them, so they must
// have equal lengths; an entry added to just one would leave the others short for that index.
void PersistentManager::AddStream()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Streams.push_back(StreamEntry());
    m_GlobalToLocalFileID.emplace_back();
    m_LocalToGlobalFileID.emplace_back();
}

// ---------------------------------------------------------------------------------------------------
// Locks

int PersistentManager::TakeLocks(int wanted, int held)
{
    // Takes just the bits the caller does not hold yet and returns them, so that the matching
    // release leaves the caller's own locks alone. With both locks wanted and kMutexLock held,
    // only the integration mutex is locked and returned.
    const int take = wanted & ~held;
    // The main mutex comes before the integration mutex. A thread taking them the other way round
    // could deadlock with one that is in here.
    if (take & kMutexLock)
        m_Mutex.Lock();
    if (take & kIntegrationMutexLock)
        m_IntegrationMutex.Lock();
    return take;
}

// Expects the mask TakeLocks returned, not the one that was asked for; passing the wanted bits
// would unlock a mutex that the caller still counts on.
void PersistentManager::ReleaseLocks(int taken)
{
    if (taken & kIntegrationMutexLock)
        m_IntegrationMutex.Unlock();
    if (taken & kMutexLock)
        m_Mutex.Unlock();
}

// The mask of locks really taken is dropped here, so the caller has to work it out: Unlock must
// get the requested bits without those passed as held.
void PersistentManager::Lock(int bits, int held) { TakeLocks(bits, held); }
void PersistentManager::Unlock(int bits) { ReleaseLocks(bits); }
bool PersistentManager::TryLockIntegration() { return m_IntegrationMutex.TryLock(); }

// ---------------------------------------------------------------------------------------------------
// Paths

void PersistentManager::SetPathRemap(const core::string& path, const core::string& replacement)
{
    Mutex::AutoLock lock(m_Mutex);
    // The list is kept sorted without regard to case, and RemapPathName searches it with this same
    // comparison. Both have to change together, or lookups will miss entries.
    auto less = [](const std::pair<core::string, core::string>& p, const core::string& key) { return StrICmp(p.first.c_str(), key.c_str()) < 0; };
    auto at = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, less);
    const bool exists = at != m_PathRemap.end() && StrICmp(at->first.c_str(), path.c_str()) == 0;
    // An empty replacement means removal; if there is no remap for the path, nothing happens.
    if (replacement.empty())
    {
        if (exists)
            m_PathRemap.erase(at, at + 1);
        return;
    }
    if (!exists)
        m_PathRemap.insert(at, std::make_pair(path, replacement));
}

bool PersistentManager::HasPathRemap(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    for (const auto& pair : m_PathRemap)
        if (StrICmp(pair.first.c_str(), path.c_str()) == 0)
            return true;
    return false;
}

// Gives the path to open on disk: the replacement if a remap matches without case, else the
// absolute form of the path. GetStream calls this with m_Mutex already held, so the mutex must let
// its owner lock it again.
core::string PersistentManager::RemapPathName(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto less = [](const std::pair<core::string, core::string>& p, const core::string& key) { return StrICmp(p.first.c_str(), key.c_str()) < 0; };
    auto at = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, less);
    if (at != m_PathRemap.end() && StrICmp(at->first.c_str(), path.c_str()) == 0)
        return at->second;
    return PathToAbsolutePath(path);
}

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label) : PersistentManager(label), m_PathToIndex(label) {}

PathNamePersistentManager::~PathNamePersistentManager()
{
    m_PathToIndex.clear();
    m_PathNames.clear();
}

// Makes the key under which InsertPathName finds a path. The key depends on the remaps present at
// the time of the call, so a remap has to be set before its path gets an index: "Data/A" is keyed
// as written without a remap but as "data/a" with one, and would then be given a second index.
core::string PathNamePersistentManager::PathKey(const core::string& path)
{
    // Names inside the player data match without case; paths of real files match exactly.
    if (IsBuiltinResourcesName(path) || HasPathRemap(path))
        return ToLowerASCII(path);
    return path;
}

// Returns the index of a path, or -1 if it is unknown and create is false. The index is the path's
// position in m_PathNames and entries are not removed when a file closes, so it stays valid across
// unloading and reopening.
int32_t PathNamePersistentManager::InsertPathName(const core::string& path, bool create)
{
    const core::string key = PathKey(path);
    auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int32_t index = int32_t(m_PathNames.size());
    m_PathToIndex.insert(key, index);
    // The spelling of the first caller is stored, not the key, because this name is later used to
    // open the file, and lowering its case could miss it on a case-sensitive file system.
    m_PathNames.push_back(path);
    // Must follow each new path name, so that the new stream entry lands at the same index as the
    // name.
    AddStream();
    return index;
}

int32_t PathNamePersistentManager::InsertFileIdentifier(const FileIdentifier& identifier, bool create)
{
    return InsertPathName(identifier.pathName, create);
}

// An index out of range gives an empty string instead of failing; GetStream takes an empty name to
// mean that there is nothing to open.
core::string PathNamePersistentManager::PathIndexToPathName(int32_t index)
{
    if (index < 0 || size_t(index) >= m_PathNames.size())
        return core::string();
    return m_PathNames[size_t(index)];
}

FileIdentifier PathNamePersistentManager::PathIndexToFileIdentifier(int32_t index)
{
    FileIdentifier identifier;
    identifier.pathName = PathIndexToPathName(index);
    return identifier;
}

// ---------------------------------------------------------------------------------------------------
// Files

void PersistentManager::CloseStream(StreamEntry& entry, bool freeDestroyedList)
{
    // Clears the pointer after the release, because a null file is what makes GetStream open the
    // file again on the next request. Load error, highest local id and namedByFile stay in the
    // entry.
    if (entry.file != nullptr)
    {
        entry.file->Release();
        entry.file = nullptr;
    }
    // Without this the list of destroyed objects outlives the file, and a later reopening still
    // hides them.
    if (freeDestroyedList)
    {
        VELTO_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
    }
}

// A linear search, run for each object when a file is listed, so its cost grows with the number of
// objects destroyed in that file.
bool PersistentManager::IsDestroyed(const StreamEntry& entry, int64_t localID) const
{
    if (entry.destroyedLocalIDs == nullptr)
        return false;
    for (int64_t destroyed : *entry.destroyedLocalIDs)
        if (destroyed == localID)
            return true;
    return false;
}

// Finds the entry of a file and opens the file on first use. Null means only that the index is out
// of range; when opening fails, the entry is returned with a null file, so callers must check
// both. The caller holds m_Mutex. The pointer is good only until m_Streams grows, which opening
// another file can cause.
PersistentManager::StreamEntry* PersistentManager::GetStream(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Streams.size())
        return nullptr;
    if (m_Streams[size_t(index)].file != nullptr)
        return &m_Streams[size_t(index)];

    const core::string pathName = PathIndexToPathName(index);
    if (pathName.empty())
        return &m_Streams[size_t(index)];
    const core::string absolutePath = RemapPathName(pathName);
    if (!IsFileCreated(absolutePath))
    {
        // The entry stays as it is; but a file that another file of the data names is part of the
        // data, and its absence loses every object referred to in it.
        const int32_t namedBy = m_Streams[size_t(index)].namedByFile;
        // A negative value means that no opened file has listed this one as an external. Its
        // absence is then no sign of damage, as a caller may simply have asked for a path that
        // does not exist.
        if (namedBy >= 0)
        {
            const core::string problem = Format("The file is not in the player data, though '%s' refers to it", PathIndexToPathName(namedBy).c_str());
            NoteDamagedDataFile(PathToAbsolutePath(absolutePath).c_str(), problem.c_str());
        }
        return &m_Streams[size_t(index)];
    }

    const uint32_t options = IsBuiltinResourcesName(pathName) ? uint32_t(kSerializedFileIsBuiltinResources) : 0u;
    SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    // The entry is addressed by index here and below rather than through a reference, since the
    // array may move before the function ends.
    m_Streams[size_t(index)].file = file;

    ResourceImageGroup images;
    static const char* const kResourceExtensions[2] = { "resG", "res" };
    for (int i = 0; i < 2; ++i)
    {
        core::string imagePath = absolutePath;
        imagePath += ".";
        imagePath += kResourceExtensions[i];
        if (IsFileCreated(imagePath))
            images.resourceImages[i] = VELTO_NEW(ResourceImage, kMemResource, imagePath);
    }

    const int32_t result = file->InitializeRead(absolutePath, images, kSerializedFileBlockSize, false, options, 0, -1);
    for (ResourceImage* image : images.resourceImages)
        VELTO_DELETE(image, kMemResource);
    // Stored on success too, so a good read replaces an earlier error. A missing file returns
    // before this point and leaves the previous value, which GetLoadError then reports.
    m_Streams[size_t(index)].loadError = result;
    if (result != kSerializedFileLoadOK)
    {
        // A file that is there but does not read is damaged data: its objects will all be missing.
        NoteDamagedDataFile(absolutePath.c_str(), result == kSerializedFileLoadTooNew     ? "The file's format is newer than this player reads"
                                                  : result == kSerializedFileLoadTooLarge ? "The file is larger than the player reads"
                                                                                          : "Header is invalid!");
        file->Release();
        m_Streams[size_t(index)].file = nullptr;
        return &m_Streams[size_t(index)];
    }

    // Registering the externals may add indexes (and move the stream entries).
    RegisterExternals(index);
    StreamEntry& entry = m_Streams[size_t(index)];
    // Only ever raised: reopening a file whose highest id is lower does not bring the entry's
    // value down.
    if (file->GetHighestLocalID() > entry.highestLocalID)
        entry.highestLocalID = file->GetHighestLocalID();
    return &entry;
}

// Fills both translation maps of a file that was just opened. Local file number 0 is the file
// itself and external number d - 1 in the list has local number d, so the first external is 1.
// Unloading clears these maps, and the next opening rebuilds them here.
void PersistentManager::RegisterExternals(int32_t fileIndex)
{
    SerializedFile* file = m_Streams[size_t(fileIndex)].file;
    const size_t count = file->GetExternalCount();
    for (size_t d = 1; d <= count; ++d)
    {
        // May append to m_Streams and to both map arrays, so no reference into them can be kept
        // across this call.
        const int32_t global = InsertFileIdentifier(file->GetExternal(d - 1), true);
        if (global < 0)
            continue;
        // The first file to name an external is remembered, and a file naming itself does not
        // count. GetStream uses this to say who refers to a missing file.
        if (m_Streams[size_t(global)].namedByFile < 0 && global != fileIndex)
            m_Streams[size_t(global)].namedByFile = fileIndex;
        m_GlobalToLocalFileID[size_t(fileIndex)].Set(global, int32_t(d));
        m_LocalToGlobalFileID[size_t(fileIndex)].Set(int32_t(d), global);
    }
    // Set after the loop so that it wins if the file lists itself as an external: its own global
    // index then still translates to 0.
    m_GlobalToLocalFileID[size_t(fileIndex)].Set(fileIndex, 0);
    m_LocalToGlobalFileID[size_t(fileIndex)].Set(0, fileIndex);
}

// Opens the file if needed and returns null if that fails. held tells which locks the calling
// thread already has; callers inside this class pass kMutexLock. The lock may end with this call,
// so only a caller that holds it itself is protected from another thread closing the file.
SerializedFile* PersistentManager::GetSerializedFileByIndex(int32_t index, int held)
{
    if (index == -1)
        return nullptr;
    ScopedLocks locks(*this, kMutexLock, held);
    StreamEntry* entry = GetStream(index);
    return entry != nullptr ? entry->file : nullptr;
}

SerializedFile* PersistentManager::GetSerializedFile(const core::string& path, int held)
{
    ScopedLocks locks(*this, kMutexLock, held);
    return GetSerializedFileByIndex(InsertPathName(path, true), held | kMutexLock);
}

// Stricter than GetSerializedFileByIndex: the file must also contain the object, and the object
// must not be on the destroyed list. It may open the file to find out.
SerializedFile* PersistentManager::GetStreamContainingObject(const SerializedObjectIdentifier& identifier, int held)
{
    if (identifier.serializedFileIndex == -1)
        return nullptr;
    ScopedLocks locks(*this, kMutexLock, held);
    StreamEntry* entry = GetStream(identifier.serializedFileIndex);
    if (entry == nullptr || entry->file == nullptr)
        return nullptr;
    if (!entry->file->HasObject(identifier.localIdentifierInFile) || IsDestroyed(*entry, identifier.localIdentifierInFile))
        return nullptr;
    return entry->file;
}

// Turns the stored result of the last read attempt into a message; it does not try to open the
// file. Asking about a path that is not known yet gives it an index.
core::string PersistentManager::GetLoadError(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t index = InsertPathName(path, true);
    const int32_t error = index < 0 ? kSerializedFileLoadInvalid : m_Streams[size_t(index)].loadError;
    if (error == kSerializedFileLoadTooNew)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of Velto supports.", path.c_str());
    if (error == kSerializedFileLoadInvalid)
        return Format("Unknown error occurred while loading '%s'.", path.c_str());
    return core::string();
}

// Appends to both arrays and keeps what they held. The types follow in the order of the new ids,
// so positions match only if both arrays had the same length at the start. The lock is held
// throughout, because the file pointer is used after the ids are listed.
void PersistentManager::ListObjectsInFile(const core::string& path, dynamic_array<int64_t>& outLocalIDs,
                                          dynamic_array<const TypeRecord*>& outTypes)
{
    Mutex::AutoLock lock(m_Mutex);
    const size_t first = outLocalIDs.size();
    const SerializedFile* file = AppendLocalIDsInFile(path, outLocalIDs);
    if (file == nullptr)
        return;
    (void)outTypes.reserve(outTypes.size() + outLocalIDs.size() - first);  // a capacity hint: appending grows the array on its own
    for (size_t i = first; i < outLocalIDs.size(); ++i)
        outTypes.push_back(file->GetTypeOfObject(outLocalIDs[i]));
}

void PersistentManager::ListLocalIDsInFile(const core::string& path, dynamic_array<int64_t>& outLocalIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    (void)AppendLocalIDsInFile(path, outLocalIDs);
}

// Shared by the two listing methods. The caller must hold m_Mutex, since the file is fetched with
// kMutexLock passed as held. Returns null and appends nothing if the file cannot be opened.
SerializedFile* PersistentManager::AppendLocalIDsInFile(const core::string& path, dynamic_array<int64_t>& outLocalIDs)
{
    const int32_t index = InsertPathName(path, true);
    SerializedFile* file = GetSerializedFileByIndex(index, kMutexLock);
    if (file == nullptr)
        return nullptr;
    const size_t first = outLocalIDs.size();
    file->ListProducibleObjects(outLocalIDs);
    // Taken only after the file is open, because opening can move the stream entries.
    const StreamEntry& entry = m_Streams[size_t(index)];
    if (entry.destroyedLocalIDs == nullptr || entry.destroyedLocalIDs->empty())
        return file;
    // Compacts in place, from the first appended id on. With first = 2, appended ids 5, 6, 7 and 6
    // destroyed, 5 stays, 7 moves to position 3 and the length becomes 4. The ids the caller
    // already had are not filtered.
    size_t kept = first;
    for (size_t i = first; i < outLocalIDs.size(); ++i)
        if (!IsDestroyed(entry, outLocalIDs[i]))
            outLocalIDs[kept++] = outLocalIDs[i];
    outLocalIDs.resize_uninitialized(kept);
    return file;
}

// Closes the open files that nobody retains. Their indexes and path names stay, so instance ids
// remain valid and GetStream reopens a file when one of its objects is wanted.
void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_Mutex);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamEntry& entry = m_Streams[i];
        if (entry.file == nullptr)
            continue;
        // Closing frees the destroyed list, and a reopened file would then offer those objects
        // again; a file with such a list is therefore kept open.
        const bool hasDestroyed = entry.destroyedLocalIDs != nullptr && !entry.destroyedLocalIDs->empty();
        if (entry.file->IsRetained() || hasDestroyed)
        {
            ++kept;
            continue;
        }
        CloseStream(entry, true);
        m_GlobalToLocalFileID[i].Clear();
        m_LocalToGlobalFileID[i].Clear();
        ++closed;
    }
    LogPrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, kept);
}

// Closes one file whether or not it is retained. Nothing happens for a path that is unknown or not
// open; create is false so that asking does not register the path. Pass false for
// freeDestroyedList to keep destroyed objects hidden after a reopening.
void PersistentManager::UnloadStream(const core::string& path, bool freeDestroyedList)
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t index = InsertPathName(path, false);
    if (index < 0 || m_Streams[size_t(index)].file == nullptr)
        return;
    CloseStream(m_Streams[size_t(index)], freeDestroyedList);
    m_GlobalToLocalFileID[size_t(index)].Clear();
    m_LocalToGlobalFileID[size_t(index)].Clear();
    // Taken while m_Mutex is held. Code that needs both must use this order, or two threads could
    // block each other.
    Mutex::AutoLock keptOpen(m_KeptOpenPathsMutex);
    m_KeptOpenPaths.erase(path);
}

bool PersistentManager::IsPathKeptOpen(const core::string& path)
{
    Mutex::AutoLock lock(m_KeptOpenPathsMutex);
    return m_KeptOpenPaths.find(path) != m_KeptOpenPaths.end();
}

// ---------------------------------------------------------------------------------------------------
// Instance ids

const SerializedObjectIdentifier* PersistentManager::InstanceIDRemapper::Find(int32_t instanceID) const
{
    // Ids from this table are positive and even; zero, negative and odd ids have no place in it.
    // Id 2 is entry 0, id 4 is entry 1 and id 10 is entry 4. A file index of -1 marks an entry
    // without an identifier.
    if (instanceID <= 0 || (instanceID & 1) != 0)
        return nullptr;
    const size_t index = size_t(instanceID / 2 - 1);
    if (index >= instanceIDToIdentifier.size() || instanceIDToIdentifier[index].serializedFileIndex == -1)
        return nullptr;
    return &instanceIDToIdentifier[index];
}

// Writes only the direction from instance id to identifier. FindOrAdd and Erase look after the
// other direction, so a caller changing a mapping has to update both.
void PersistentManager::InstanceIDRemapper::Set(int32_t instanceID, const SerializedObjectIdentifier& identifier)
{
    if (instanceID <= 0 || (instanceID & 1) != 0)
        return;
    const size_t index = size_t(instanceID / 2 - 1);
    if (index == instanceIDToIdentifier.size())
    {
        instanceIDToIdentifier.push_back(identifier);  // the usual case: ids are handed out in order
        return;
    }
    // Ids can skip ahead, for instance past a preallocated block. The gap is filled with empty
    // entries, so that Find reports those ids as unknown.
    if (index > instanceIDToIdentifier.size())
    {
        SerializedObjectIdentifier none;
        none.serializedFileIndex = -1;
        none.localIdentifierInFile = 0;
        instanceIDToIdentifier.resize_initialized(index + 1, none, true);
        if (index >= instanceIDToIdentifier.size())
            return;  // no memory for the table: the id stays without an identifier
    }
    instanceIDToIdentifier[index] = identifier;
}

namespace
{
    // A file's table covers local ids below this bound, or below four times the number of ids it
    // holds (so a sparse file does not get a large, mostly empty table); other ids use the hash map.
    const int64_t kLocalIDTableMinimumBound = 16384;
    // File indexes beyond this (never given out in practice) use the hash map.
    const int32_t kLocalIDTableFileLimit = 65536;

    // At least doubles a capacity it raises, so that many small files loaded one after another do not
    // copy the tables once each.
    template<class Array>
    void ReserveGrowing(Array& array, size_t needed)
    {
        // A capacity of 100 with 101 needed becomes 200, not 101.
        if (array.capacity() < needed)
            (void)array.reserve(std::max(needed, 2 * array.capacity()));  // a capacity hint
    }
}

// Prepares the tables for mapping count more ids of one file. It changes no mapping, and FindOrAdd
// grows the tables itself where this was not called or did not reserve.
void PersistentManager::InstanceIDRemapper::ReserveForFile(int32_t file, int64_t highestLocalID, size_t count)
{
    // Ids are handed out as 2, 4, 6 ...: the next count ids end at entry highestInstanceID / 2 + count - 1.
    ReserveGrowing(instanceIDToIdentifier, size_t(highestInstanceID / 2) + count);
    if (file < 0 || file >= kLocalIDTableFileLimit || highestLocalID <= 0)
        return;
    if (size_t(file) >= byFile.size())
        byFile.resize(size_t(file) + 1);
    LocalIDTable& table = byFile[size_t(file)];
    // Only as far as the table would reach once every id is in it (the bound of FindOrAdd). The
    // entries are made at once, empty (0), so that mapping the file's ids one by one does not extend
    // the table once per id (a table that grows at least doubles, as above).
    if (highestLocalID < std::max(kLocalIDTableMinimumBound, 4 * int64_t(table.used + count)) &&
        table.ids.size() < size_t(highestLocalID) + 1)
        table.ids.resize_initialized(size_t(highestLocalID) + 1, 0, true);
}

// Returns the instance id of an identifier and hands out a new one the first time it is seen. The
// file's table is tried first, then the hash map. In a table 0 means no id, so 0 can never be a
// real instance id.
int32_t PersistentManager::InstanceIDRemapper::FindOrAdd(const SerializedObjectIdentifier& identifier)
{
    const int32_t file = identifier.serializedFileIndex;
    const int64_t local = identifier.localIdentifierInFile;
    const bool tableKey = file >= 0 && file < kLocalIDTableFileLimit && local > 0;
    if (tableKey && size_t(file) < byFile.size())
    {
        const LocalIDTable& table = byFile[size_t(file)];
        if (uint64_t(local) < table.ids.size() && table.ids[size_t(local)] != 0)
            return table.ids[size_t(local)];
    }
    // An identifier that did not fit its file's table when it was mapped is in the hash map.
    if (!identifierToInstanceID.empty())
    {
        auto found = identifierToInstanceID.find(identifier);
        if (found != identifierToInstanceID.end())
            return found->second;
    }

    // Each new id is two above the last, which keeps ids even, as Find and Set require. An erased
    // identifier that comes back gets a new id; its old one is not used again.
    const int32_t id = highestInstanceID + 2;
    highestInstanceID = id;
    bool inTable = false;
    if (tableKey)
    {
        if (size_t(file) >= byFile.size())
            byFile.resize(size_t(file) + 1);
        LocalIDTable& table = byFile[size_t(file)];
        // The bound grows with the number of ids in the table. With 10 ids in it the bound is
        // 16384, so local id 30000 goes to the hash map; with 9999 ids it is 4 * 10000 = 40000,
        // and 30000 goes into the table.
        if (local < std::max(kLocalIDTableMinimumBound, 4 * int64_t(table.used + 1)))
        {
            if (uint64_t(local) >= table.ids.size())
                table.ids.resize_initialized(size_t(local) + 1, 0, true);
            table.ids[size_t(local)] = id;
            ++table.used;
            inTable = true;
        }
    }
    if (!inTable)
        identifierToInstanceID.insert(identifier, id);
    // Completes the reverse direction, so that the new id can be turned back into its file and
    // local id.
    Set(id, identifier);
    return id;
}

// Removes the mapping from identifier to id, from whichever of the two stores holds it. The entry
// under the instance id remains, and MakeObjectUnpersistent clears it separately.
void PersistentManager::InstanceIDRemapper::Erase(const SerializedObjectIdentifier& identifier)
{
    const int32_t file = identifier.serializedFileIndex;
    const int64_t local = identifier.localIdentifierInFile;
    if (file >= 0 && size_t(file) < byFile.size() && local > 0)
    {
        LocalIDTable& table = byFile[size_t(file)];
        if (uint64_t(local) < table.ids.size() && table.ids[size_t(local)] != 0)
        {
            table.ids[size_t(local)] = 0;
            // The count sets the bound for later ids in FindOrAdd, so it has to follow each
            // removal.
            --table.used;
            return;
        }
    }
    identifierToInstanceID.erase(identifier);
}

// Takes a global file index, not a local file number. An identifier without a file gives 0; any
// other gets an id, even if the file or object does not exist. The caller holds m_Mutex, as the
// remapper has no lock of its own.
int32_t PersistentManager::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    InstanceIDRemapper& remapper = *m_Remapper;
    if (remapper.preallocatedFileIndex != -1 && remapper.preallocatedFileIndex == identifier.serializedFileIndex)
    {
        // Only local ids inside the block: any other id would collide with ids handed out later.
        const int64_t local = identifier.localIdentifierInFile;
        // The id is computed, not stored: with a block from 102 to 108, local id 3 gives 108.
        // Local id 4 would give 110, which is past the end, so it gets an ordinary id instead.
        if (local >= 0 && remapper.preallocatedStart + 2 * local <= int64_t(remapper.preallocatedEnd))
            return int32_t(remapper.preallocatedStart + 2 * local);
    }
    return remapper.FindOrAdd(identifier);
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& outIdentifier)
{
    const InstanceIDRemapper& remapper = *m_Remapper;
    // The reverse of the computation above: in a block starting at 102, id 106 is local id (106 -
    // 102) / 2 = 2. It is checked first because these ids are not entered in the table when they
    // are computed.
    if (remapper.preallocatedFileIndex != -1 && instanceID >= remapper.preallocatedStart && instanceID <= remapper.preallocatedEnd)
    {
        outIdentifier.serializedFileIndex = remapper.preallocatedFileIndex;
        outIdentifier.localIdentifierInFile = (instanceID - remapper.preallocatedStart) / 2;
        return true;
    }
    if (const SerializedObjectIdentifier* found = remapper.Find(instanceID))
    {
        outIdentifier = *found;
        return true;
    }
    outIdentifier.serializedFileIndex = -1;
    outIdentifier.localIdentifierInFile = 0;
    return false;
}

// Sets aside one id for each local id from 0 to maxLocalID and returns the first. With
// highestInstanceID at 100 and maxLocalID 3 the block is 102 to 108. There is one block at a time:
// a second call replaces the record of the first.
int32_t PersistentManager::PreallocateInstanceIDBlock(int32_t fileIndex, int64_t maxLocalID)
{
    Mutex::AutoLock lock(m_Mutex);
    InstanceIDRemapper& remapper = *m_Remapper;
    const int64_t m = maxLocalID > 0 ? maxLocalID : 0;
    const int32_t start = remapper.highestInstanceID + 2;
    remapper.preallocatedStart = start;
    remapper.preallocatedEnd = int32_t(start + 2 * m);
    remapper.preallocatedFileIndex = fileIndex;
    // Moves the counter past the block, so that FindOrAdd continues after it (at 110 in the
    // example) and never hands out an id inside it.
    remapper.highestInstanceID = remapper.preallocatedEnd;
    return start;
}

// Ends the computed mapping in both directions. The counter is not moved back, so the ids of the
// block are not given out a second time.
void PersistentManager::ReleaseInstanceIDBlock()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper->preallocatedStart = 0;
    m_Remapper->preallocatedEnd = 0;
    m_Remapper->preallocatedFileIndex = -1;
}

int32_t PersistentManager::GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = InsertPathName(path, true);
    identifier.localIdentifierInFile = localID;
    return SerializedObjectIdentifierToInstanceID(identifier);
}

int32_t PersistentManager::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID)
{
    return GetInstanceIDFromPathAndLocalID(core::string(path != nullptr ? path : ""), localID);
}

// Reads the type from the file's own records, without loading the object, but may open the file to
// do so. Null means that the id is unknown, or the file cannot be opened, or no type was found.
const TypeRecord* PersistentManager::GetTypeOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetSerializedFileByIndex(identifier.serializedFileIndex, kMutexLock);
    return file != nullptr ? file->GetTypeOfObject(identifier.localIdentifierInFile) : nullptr;
}

// Tells whether the object could be loaded, not whether it is loaded. Its file must open and
// contain it, it must not have been destroyed, and its type must not be abstract, since no
// instance of such a type can be made.
bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    SerializedFile* file = GetStreamContainingObject(identifier, kMutexLock);
    if (file == nullptr)
        return false;
    const TypeRecord* type = file->GetTypeOfObject(identifier.localIdentifierInFile);
    return type != nullptr && !type->isAbstract;
}

// Translates a pointer stored in the file being read at the moment. Local id 0 is the null pointer
// and is answered without locking.
void PersistentManager::LocalFileIDToInstanceID(int32_t localFileID, int64_t localID, int32_t& outInstanceID, int held)
{
    if (localID == 0)
    {
        outInstanceID = 0;
        return;
    }
    ScopedLocks locks(*this, kMutexLock, held);
    // Copied under the lock and then passed by value. The other overload locks for itself, and it
    // may load an object, which should not happen while this scope still holds the mutex.
    const int32_t fileIndex = m_ActiveFileIndex;
    locks.Release();
    LocalFileIDToInstanceID(fileIndex, localFileID, localID, outInstanceID, held);
}

void PersistentManager::LocalFileIDToInstanceID(int32_t fileIndex, int32_t localFileID, int64_t localID, int32_t& outInstanceID, int held)
{
    outInstanceID = 0;
    if (localID == 0)
        return;
    ScopedLocks locks(*this, kMutexLock, held);
    if (fileIndex < 0 || size_t(fileIndex) >= m_LocalToGlobalFileID.size())
        return;
    // Preset for local file number 0, the file itself, which needs no lookup. Any other number
    // must be in the file's map; an unknown one leaves the result at 0, a null pointer.
    int32_t globalIndex = fileIndex;
    if (localFileID != 0 && !m_LocalToGlobalFileID[size_t(fileIndex)].Find(localFileID, globalIndex))
        return;
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = globalIndex;
    identifier.localIdentifierInFile = localID;
    outInstanceID = SerializedObjectIdentifierToInstanceID(identifier);
    if (outInstanceID != 0 && m_LoadReferencedObjectsImmediately)
    {
        // The lock taken here is given up before loading, and held goes on unchanged, so the
        // loader is told of exactly the locks the caller has.
        locks.Release();
        LoadObjectThreaded(outInstanceID, held);
    }
}

// Translates an instance id into the numbering of the file being written. The result stays 0, 0, a
// null pointer, if the id is 0 or unknown or no file is being written.
void PersistentManager::InstanceIDToLocalFileAndPathID(int32_t instanceID, LocalSerializedObjectIdentifier& outPointer)
{
    Mutex::AutoLock lock(m_Mutex);
    outPointer.localSerializedFileIndex = 0;
    outPointer.localIdentifierInFile = 0;
    SerializedObjectIdentifier identifier;
    const int32_t writing = m_ActiveWriteFileIndex;
    if (instanceID == 0 || writing < 0 || size_t(writing) >= m_Streams.size() ||
        !InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;

    int32_t localFileID = 0;
    if (!m_GlobalToLocalFileID[size_t(writing)].Find(identifier.serializedFileIndex, localFileID))
    {
        // A file the written file did not point into yet becomes its next external.
        SerializedFile* file = m_Streams[size_t(writing)].file;
        if (file == nullptr)
            return;
        file->AddExternalRef(PathIndexToFileIdentifier(identifier.serializedFileIndex));
        // The count after adding is the number of the new external, since numbers start at 1: with
        // two externals present, the added one becomes 3. Both maps are updated, so the next
        // pointer into that file reuses the number.
        localFileID = int32_t(file->GetExternalCount());
        m_GlobalToLocalFileID[size_t(writing)].Set(identifier.serializedFileIndex, localFileID);
        m_LocalToGlobalFileID[size_t(writing)].Set(localFileID, identifier.serializedFileIndex);
    }
    outPointer.localSerializedFileIndex = localFileID;
    outPointer.localIdentifierInFile = identifier.localIdentifierInFile;
}

// An index other than -1 switches InstanceIDToFileAndPathID to the numbering of that file, so it
// has to be set back to -1 when writing ends.
void PersistentManager::SetActiveWriteFileIndex(int32_t index)
{
    Mutex::AutoLock lock(m_Mutex);
    m_ActiveWriteFileIndex = index;
}

Object* PersistentManager::FindLiveObject(int32_t instanceID)
{
    // Only the object table: an id that is not registered is not looked for anywhere else.
    return FindRegisteredObject(instanceID);
}

// Cuts the link between an object and its place in a file. Mode 1 also records the object as
// destroyed, so that the file no longer lists or offers it. A live object that is not persistent
// is left alone; an id without a live object is still processed.
void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int mode)
{
    Mutex::AutoLock lock(m_Mutex);
    Object* live = FindLiveObject(instanceID);
    if (live != nullptr && !live->IsPersistent())
        return;

    SerializedObjectIdentifier identifier;
    // Has to come before the remapper is cleared below, because the identifier can no longer be
    // looked up after that. An object whose file is not open is not recorded.
    if (mode == 1 && InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
    {
        const int32_t index = identifier.serializedFileIndex;
        if (index >= 0 && size_t(index) < m_Streams.size() && m_Streams[size_t(index)].file != nullptr)
        {
            StreamEntry& entry = m_Streams[size_t(index)];
            if (entry.destroyedLocalIDs == nullptr)
                entry.destroyedLocalIDs = VELTO_NEW(dynamic_array<int64_t>, kMemSerialization, kMemSerialization);
            entry.destroyedLocalIDs->push_back(identifier.localIdentifierInFile);
        }
    }

    // Both directions are cleared. If the identifier kept its id, loading the file again would
    // give this id to a new object while the old one may still be alive under it.
    if (const SerializedObjectIdentifier* found = m_Remapper->Find(instanceID))
    {
        m_Remapper->Erase(*found);
        SerializedObjectIdentifier none;
        none.serializedFileIndex = -1;
        none.localIdentifierInFile = 0;
        m_Remapper->Set(instanceID, none);
    }

    if (live != nullptr)
        Object::SetPersistentFlag(live, false);
}

// The meaning of the file index in the result depends on the state: while a file is being written
// it is a local file number of that file, otherwise a global index. During writing, false stands
// for a null pointer.
bool PersistentManager::InstanceIDToFileAndPathID(int32_t instanceID, SerializedObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_ActiveWriteFileIndex != -1)
    {
        LocalSerializedObjectIdentifier pointer;
        InstanceIDToLocalFileAndPathID(instanceID, pointer);
        out.serializedFileIndex = pointer.localSerializedFileIndex;
        out.localIdentifierInFile = pointer.localIdentifierInFile;
        return pointer.localIdentifierInFile != 0;
    }
    return InstanceIDToSerializedObjectIdentifier(instanceID, out);
}

int32_t PersistentManager::FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier)
{
    // Every pointer a read meets comes here: the reading thread already holds the main lock.
    ScopedLocks lock(*this, kMutexLock, LocksHeldByThisThread());
    // While a file is being read, the identifier comes from its data, so its file index is a local
    // file number and is translated through that file's map. Otherwise it is already a global
    // index.
    if (m_ActiveFileIndex != -1)
    {
        int32_t instanceID = 0;
        LocalFileIDToInstanceID(m_ActiveFileIndex, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, kMutexLock);
        return instanceID;
    }
    return SerializedObjectIdentifierToInstanceID(identifier);
}

// ---------------------------------------------------------------------------------------------------
// The one instance

PathNamePersistentManager* CreatePersistentManager()
{
    // A repeated call returns the existing manager, so the type conversions are not registered
    // again with it.
    if (s_PersistentManager != nullptr)
        return s_PersistentManager;
    s_PersistentManager = VELTO_NEW(PathNamePersistentManager, kMemManager, kMemManager);
    SerializedFile::RegisterTypeConversions();
    return s_PersistentManager;
}

PersistentManager* GetPersistentManager() { return s_PersistentManager; }

// Does nothing if there is no manager. The pointer is cleared afterwards, so GetPersistentManager
// returns null and a new manager can be created.
void DestroyPersistentManager()
{
    if (s_PersistentManager == nullptr)
        return;
    VELTO_DELETE(s_PersistentManager, kMemManager);
    s_PersistentManager = nullptr;
}
