#pragma once
// What the social platform's tests share: the managed runtime started with the module's image, a
// counting double of the game-service bridge's internal calls that answers as a scripted service
// would (signed in or not, the player's values, leaderboard handles), stand-ins for the texture
// calls and the engine log, and probe callbacks that record what they are called with.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace gamecentertests
{
    namespace sp = VeltoEngine::SocialPlatforms;
    namespace gc = VeltoEngine::SocialPlatforms::GameCenter;

    // The scripted service behind the bridge's calls.
    struct BridgeDouble
    {
        std::map<std::string, int> calls;  // by the call's short name
        std::vector<std::string> arguments;  // one line per call that takes arguments
        bool signedIn = false;
        std::string userName = "Robin";
        std::string userId = "G:1234";
        bool underage = true;
        VeltoEngine::Texture2D* userImage = nullptr;
        intptr_t nextHandle = 100;
        std::map<intptr_t, bool> loading;  // GcLeaderboard_Loading by handle
        int CallCount() const;             // every call counted
    };
    extern BridgeDouble g_Bridge;
    // The engine log, one message a line.
    extern std::vector<std::string> g_Log;
    // What the probe callbacks heard, one line a call: "bool true", "text false <error>",
    // "array 3" (and the array in g_LastArray); "bool" lines end with " as <local user id>".
    extern std::vector<std::string> g_Heard;
    extern managed::Array* g_LastArray;
    // The sizes the texture stand-in made, by texture.
    std::pair<int32_t, int32_t> TextureSize(VeltoEngine::Texture2D* texture);

    // Binds the doubles of every bridge call (or, with false, leaves every bridge call missing).
    void BindBridge(bool bound);

    std::string Text(managed::String* text);
    managed::String* Str(const char* text);
    // "Namespace.Class: message" of the managed exception the call raised; "" when none.
    std::string RaisedBy(const std::function<void()>& call);

    managed::Class* ModuleClass(const char* nameSpace, const char* name);
    managed::Class* PlatformClass();
    // The probes: Action<bool>, Action<bool, string>, and Action<T[]> of the module's interface T.
    managed::Delegate* BoolProbe();
    managed::Delegate* TextProbe();
    managed::Delegate* ArrayProbe(const char* interfaceName);
    // Calls a static method of the platform by name, as the bridge does (arguments as RuntimeInvoke takes them).
    void CallPlatform(const char* method, std::vector<void*> args);
    // Calls a method of a leaderboard wrapper by name.
    void CallWrapper(gc::GcLeaderboard* wrapper, const char* method, std::vector<void*> args);
    VeltoEngine::Texture2D* NewTexture(int32_t width, int32_t height);

    // Every test starts with the platform as its static initialisation left it, the doubles bound
    // and signed out, and nothing heard or logged.
    class GameCenterTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;
    };
}
