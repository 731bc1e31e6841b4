#pragma once
// A default-resources file holding only the game skin (local id 11000) at the path the built-in
// resource manager asks for: the persistence the built-in resource lookups of tests run against.
#include <cstdint>
#include <string>

#include "Testing/Harness/Objects/NullPersistence.h"

class GameSkinPersistence : public NullPersistence
{
public:
    int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override
    {
        return std::string(path) == "Library/velto default resources" && localID == 11000 ? skinID : 0;
    }

    int32_t skinID = 0;  // the skin's instance id
};
