#pragma once
// AnalyticsFacade ("Assembly-CSharp.dll", global namespace): the game's one door to the analytics
// service (GamePlatformServices' analytics members). Awake registers the first copy and fixes the
// frame rate at 50; a later copy destroys its whole game object. Start starts the service with
// `analyticsKey` and gives it the player's analytics id: a random id kept in player preferences
// (the device's name, often its owner's, is never sent nor logged). Every event is also written to
// the game log, whether or not the service exists.
#include <string>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace GameData
{
    inline constexpr const char* kAnalyticsKey = "velto-runner";
    inline constexpr int32_t kAnalyticsFrameRate = 50;
    // The preference that keeps the analytics id.
    inline constexpr const char* kAnalyticsIdPreference = "analyticsId";
    inline constexpr const char* kAnalyticsEventPrefix = "Analytics event: ";
    inline constexpr const char* kAnalyticsKeyText = " | ";
    inline constexpr const char* kAnalyticsValueText = " = ";
}

class AnalyticsFacade : public SingletonBehaviour<AnalyticsFacade>
{
public:
    managed::String* analyticsKey;  // [GameData::kAnalyticsKey]
};
void AnalyticsFacade_ctor(AnalyticsFacade* self);
void AnalyticsFacade_Awake(AnalyticsFacade* self);
void AnalyticsFacade_Start(AnalyticsFacade* self);
void AnalyticsFacade_LogSimpleEvent(AnalyticsFacade* self, managed::String* name);
void AnalyticsFacade_LogEvent(AnalyticsFacade* self, managed::String* name, managed::String* key, managed::String* value);
void AnalyticsFacade_LogEventValue(AnalyticsFacade* self, managed::String* name, managed::String* key, float value);
// The float's text as the events carry it ("2.5").
std::string AnalyticsFacade_FloatText(float value);
// The analytics id: the kept one, else a new random one, kept.
std::string AnalyticsFacade_UserId();

void DeclareAnalyticsFacadeClasses(managed::Image* image);
