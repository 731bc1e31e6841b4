#pragma once
// Persistent pointers: a reference to an engine object by instance id, resolved on use (loading the
// target through the persistent manager when it is not loaded); in files a (file id, path id) pair.
#include <cstdint>

#include "Runtime/Objects/Core/BaseObject.h"

// Dereference: null for id 0, for an object that is gone or cannot be loaded, and for an object
// whose class is not the expected type or derived from it.
Object* PPtrResolveInstanceID(int32_t instanceID, const TypeRecord* expectedType);
// The resolution of an object-pointer field read from a file; on the loading thread the persistent
// manager's threaded load is used.
Object* PPtrResolve(int32_t instanceID, bool loadingThread, const TypeRecord* expectedType);

// The file form of a pointer. In persistent-file mode the instance id is turned into the file's
// (file index, local id); otherwise "m_FileID" carries the instance id and "m_PathID" is 0.
struct PPtrFileForm
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};
PPtrFileForm PPtrToFileForm(int32_t instanceID, bool persistentFile);
// The instance id a stored pair names (0 for null: "m_PathID" 0 in persistent-file mode).
int32_t PPtrFromFileForm(const PPtrFileForm& stored, bool persistentFile);

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object ? object->GetInstanceID() : 0;
        return *this;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

    T* Resolve() const { return static_cast<T*>(PPtrResolveInstanceID(m_InstanceID, T::GetClassTypeRecord())); }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }
    bool IsNull() const { return Resolve() == nullptr; }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

    static const char* GetTypeString() { return T::GetClassTypeRecord()->className; }

private:
    int32_t m_InstanceID;
};
