#pragma once
// A persistence that knows no file: nothing loads, no id maps to a file or back. Test doubles derive
// from it and answer only the questions their tests ask. UsePersistenceDouble puts a double into an
// object service record.
#include <cstdint>

#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"

class NullPersistence : public ObjectPersistenceInterface
{
public:
    Object* ReadObject(int32_t) override { return nullptr; }
    Object* LoadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindObjectReadButNotIntegrated(int32_t) override { return nullptr; }
    bool IsInstanceIDLoadable(int32_t) override { return false; }
    bool InstanceIDToFileAndPathID(int32_t, SerializedObjectIdentifier&) override { return false; }
    int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier&) override { return 0; }
    void MakeObjectUnpersistent(int32_t, int) override {}
    int32_t GetInstanceIDFromPathAndLocalID(const char*, int64_t) override { return 0; }
    bool LoadPreloadedObjectsAndFile(Object*, const char*) override { return false; }
};

namespace persistence_double
{
    inline ObjectPersistenceInterface* g_Current = nullptr;
    inline ObjectPersistenceInterface* Current() { return g_Current; }
}

// Makes the record answer `persistence` as the current persistent manager once installed. There is
// one double at a time: a later call answers its own double in every record that uses one.
inline void UsePersistenceDouble(ObjectServices& services, ObjectPersistenceInterface* persistence)
{
    persistence_double::g_Current = persistence;
    services.getObjectPersistence = &persistence_double::Current;
}
