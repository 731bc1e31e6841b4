#pragma once
// What the bridge's files share beyond GameCenterBridge.h.
#include <mutex>
#include <string>
#include <vector>

#include "Modules/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threads/CurrentThread.h"

class Texture2D;

// Attaches a completion thread to the root domain before it touches managed objects. It stays
// attached while it lives and leaves the collector when it ends: a thread that ended while still
// registered would stall every later collection.
void GcAttachThread();
void CaptureGameCenterRootDomain();
// The managed string of a text (the service's empty text is an empty string).
inline ScriptingStringPtr GcString(const std::string& text) { return ScriptingStringNewLen(text.data(), text.size()); }
inline ScriptingGCHandle GcStrongHandle(ScriptingObjectPtr object)
{
    ScriptingGCHandle handle;
    handle.AcquireStrong(object);
    return handle;
}
std::vector<std::string> GcStringsFromArray(ScriptingArrayPtr strings);
void GcSetLocalPlayerPhoto(GameKitAvailability& availability, ScriptingObjectPtr photo);
void GcFillGrey(Texture2D& texture);
// Back to the state of process start, for a newly installed platform.
void ResetGameCenterPlayers(gameservice::GameServicePlatform* platform);
void ResetGameCenterAchievements();
void ResetGameCenterLeaderboards();
