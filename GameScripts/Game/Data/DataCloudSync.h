#pragma once
// DataCloudSync ("Assembly-CSharp.dll", global namespace): at start-up signs in to the cloud
// platform, checks the published definitions' version (downloading newer ones), writes the progress
// document to the cloud database and then lets the launcher load the first scene, waiting at most
// `timeLeft` (5 s) of scaled time. The data store asks it again for uploads and checks.
//
// The platform's continuations may run on any thread: they only set the done flags (atomics) and
// post the rest (transfers, routines, reading the save, storing the date) to the main thread,
// where Update runs what was posted before it looks at the flags.
//
// Copies are written below `databasePath` at "progress/<identity>/save", the identity (the save's
// `deviceId` for the device copy, `socialUserId` for the social copy) as one path element with
// everything but letters, digits, "-" and "_" percent-encoded.
//
// An upload while the data store's new save waits for the cloud copy (no stored copy could be used
// at load) first reads the device copy: a readable one replaces the new save, which is then written
// as usual, and so is the new save when the cloud holds none. A read that fails otherwise writes
// nothing, so a good cloud copy is never replaced by a new save; the next upload asks again.
#include <atomic>
#include <string>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace GameData
{
    inline constexpr float kCloudWaitSeconds = 5.0f;
    inline constexpr const char* kCloudDatabasePath = "velto";
    inline constexpr const char* kCloudPathPrefix = "progress/";
    inline constexpr const char* kCloudPathSuffix = "/save";
    // The identity as one path element.
    std::string EscapePathElement(const std::string& identity);
    // The child path of a copy.
    std::string CloudChildPath(const std::string& identity);
}

class DataCloudSync : public SingletonBehaviour<DataCloudSync>
{
public:
    managed::String* versionUrl;       // [""] (the shipped bundle has no server)
    managed::String* definitionsUrl;   // [""]
    managed::String* databasePath;     // [GameData::kCloudDatabasePath]
    bool definitionsDone;
    bool uploadDone;
    bool waiting;
    float timeLeft;                    // [5]
};
void DataCloudSync_ctor(DataCloudSync* self);
void DataCloudSync_Update(DataCloudSync* self);
void DataCloudSync_Connect(DataCloudSync* self);
void DataCloudSync_SignIn(DataCloudSync* self);
void DataCloudSync_CheckDefinitions(DataCloudSync* self);
void DataCloudSync_DownloadDefinitions(DataCloudSync* self);
void DataCloudSync_Upload(DataCloudSync* self);

void DeclareDataCloudSyncClasses(managed::Image* image);
