#pragma once
// A persistence that knows no file: nothing loads, no id maps to a file or back. Test doubles derive
// from it and answer only the questions their tests ask.
#include <cstdint>

#include "Runtime/Objects/Core/ObjectPersistence.h"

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
