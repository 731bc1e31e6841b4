#pragma once
// The seam between the object model and the persistent manager, which ties instance ids to
// serialized files. The object service record reaches the current persistent manager
// (GetObjectPersistence()); while there is none, every positive id is treated as not loadable and
// no file address is known.
#include <cstdint>

class Object;

// The persistent address of an object: (global file index, local id within the file).
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

class ObjectPersistenceInterface
{
public:
    virtual ~ObjectPersistenceInterface() = default;

    // Loads the object of a positive instance id from its file (main thread); null when it cannot.
    virtual Object* ReadObject(int32_t instanceID) = 0;
    // The loading thread's load: the object when loaded or already read by the loading thread, else
    // reads it.
    virtual Object* LoadObjectThreaded(int32_t instanceID) = 0;
    // An object the loading thread has read but the main thread has not integrated yet; never loads.
    virtual Object* FindObjectReadButNotIntegrated(int32_t instanceID) = 0;
    // Whether the object of the id could be loaded from its file.
    virtual bool IsInstanceIDLoadable(int32_t instanceID) = 0;
    [[nodiscard]] virtual bool InstanceIDToFileAndPathID(int32_t instanceID, SerializedObjectIdentifier& out) = 0;
    virtual int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) = 0;
    // Forgets the file address of the object (mode 1: the object is being deleted).
    virtual void MakeObjectUnpersistent(int32_t instanceID, int mode) = 0;

    // The instance id of the object with the local id in the file of that path (0 when none).
    virtual int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) = 0;
    // Loads the objects that a preload-data object lists, then every object of the file.
    [[nodiscard]] virtual bool LoadPreloadedObjectsAndFile(Object* preloadData, const char* path) = 0;
};
