#pragma once
// What the game's online managers use of the social network and the push service: the SDK's result
// record (SocialNetworkResult, "Assembly-CSharp.dll"), the callbacks' delegate classes, and the
// stand-ins of GamePlatformServices' social and push members, which no platform provides here.
//
// The social stand-in: the SDK starts initialised, nobody is logged in, and login, share and app
// requests answer cancelled. API requests are real: a GET or a POST of the form (URL-encoded) over
// the engine's web requests to the record's socialApiBaseAddress followed by the path; a JSON
// object answer becomes the result dictionary (nested objects as dictionaries, numbers as Int64 or
// Double, true/false as Boolean, null as null), any other answer or a failed request the error
// text. An empty base address (the player) answers the error kNoApiAddress at once.
//
// The push stand-in: the start does nothing and the subscription has no user id, so the push
// scheduler's retry keeps running.
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
    class KeyedStoreObject;
    class ListObject;
}

namespace SocialNetworkTexts
{
    inline constexpr const char* kNoApiAddress = "social network: no API address";
    inline constexpr const char* kNotAnObject = "social network: the answer is not a JSON object";
    inline constexpr const char* kRequestFailed = "social network: request failed: ";
    // The API request methods.
    inline constexpr int32_t kGet = 0;
    inline constexpr int32_t kPost = 1;
}

class SocialNetworkResult : public managed::Object
{
public:
    managed::String* error;                     // empty on success
    bool cancelled;
    managed::KeyedStoreObject* resultDictionary;  // Dictionary<string, object>, null without one
    managed::String* postId;                    // share results only
    managed::String* rawResult;                 // the answer's text
};

// The classes the callbacks are made of: Action<SocialNetworkResult>, Action, Action<bool>.
managed::Class* SocialResultCallbackClass();
managed::Class* SocialActionClass();
managed::Class* SocialVisibilityCallbackClass();
managed::Class* SocialDictionaryClass();  // Dictionary<string, object>
SocialNetworkResult* SocialNetworkResult_New();
// The callback with the result; a null callback does nothing.
void SocialNetwork_Answer(managed::Delegate* callback, SocialNetworkResult* result);
// A new Action<SocialNetworkResult> calling the named method of the target's class (static when
// the target is null, then of `owner`).
managed::Delegate* SocialNetwork_Callback(managed::Object* target, managed::Class* owner, const char* method);
// The value under the key of a Dictionary<string, object>, null when it lacks it.
bool SocialNetwork_TryGet(managed::KeyedStoreObject* dictionary, const char* key, managed::Object** value);
// JSON object text to Dictionary<string, object>; null for another text, with why in problem (empty
// for JSON that is not an object) when one is given. Text nested deeper than kBoundedJSONMaxDepth
// levels is refused.
managed::KeyedStoreObject* SocialNetwork_ParseObject(const std::string& json, std::string* problem = nullptr);

struct GamePlatformServices;
// The stand-ins' members, set on the record by its filler.
void FillSocialNetworkStandIns(GamePlatformServices& services);
void FillPushStandIns(GamePlatformServices& services);

void DeclareSocialNetworkClasses(managed::Image* image);
