#pragma once
// What the module's sources share and nothing outside it uses: the log line and its index
// messages, and the pieces of the image's declaration that need the platform's private state.
#include <cstdint>
#include <string>

#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace VeltoEngine::SocialPlatforms
{
    // The format with {0} replaced by the index and {1} by the length.
    std::string SocialFormatIndexMessage(const char* format, int64_t index, int64_t length);
    // One line of the engine log (Debug.Log).
    void SocialLog(const std::string& message);

    void DeclareActivePlatformField(managed::ClassBuilder<void>& active, managed::Class* service);
}

namespace VeltoEngine::SocialPlatforms::GameCenter
{
    extern managed::Class* g_GcActionBoolText;  // Action<bool, string>, set by the declaration
    void DeclareGameCenterStaticFields(managed::ClassBuilder<GameCenterPlatform>& platform, managed::Class* authenticateCallback,
                                       managed::Class* resetCallback);
    // The nested class of the one-argument sign-in's adapter and its Invoke (success, error).
    void DeclareGcAdapter(managed::Image* image, managed::Class* platform, managed::Class* callbackClass);
    void GcLeaderboardFinalize(GcLeaderboard* self);
}
