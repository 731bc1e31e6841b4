#pragma once
// A default-resources file holding only the game skin (local id 11000) at the path the built-in
// resource manager asks for: the persistence the built-in resource lookups of tests run against.
#include <cstdint>
#include <string>

#include "Runtime/Objects/Core/ObjectPersistence.h"

class GameSkinPersistence : public ObjectPersistenceInterface
{
public:
    Object* ReadObject(int32_t) override { return nullptr; }
    Object* LoadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindObjectReadButNotIntegrated(int32_t) override { return nullptr; }
    bool IsInstanceIDLoadable(int32_t) override { return false; }
    bool InstanceIDToFileAndPathID(int32_t, SerializedObjectIdentifier&) override { return false; }
    int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier&) override { return 0; }
    void MakeObjectUnpersistent(int32_t, int) override {}
    int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override
    {
        return std::string(path) == "Library/velto default resources" && localID == 11000 ? skinID : 0;
    }
    bool LoadPreloadedObjectsAndFile(Object*, const char*) override { return false; }

    int32_t skinID = 0;  // the skin's instance id
};
