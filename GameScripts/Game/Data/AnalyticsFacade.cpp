/*
 * Feeds game events to the platform's analytics service through optional callbacks, and writes
 * each event to the game log first. Awake settles which copy is registered before the frame rate
 * is set, and Start then hands the service its key and the player's random id. That id comes from
 * player preferences and is drawn and stored on first need. The event methods turn managed strings
 * into native text before calling the service, and a float value becomes text and takes the same
 * route as a text value. Each callback is tested for null before its call, so a platform may
 * supply some and leave out others.
 */
#include "GameScripts/Game/Data/AnalyticsFacade.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataText.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/RepeatableRun.h"

namespace ve = VeltoEngine;

namespace
{
    void AnalyticsFacadeCtor(AnalyticsFacade* self) { self->analyticsKey = managed::StringNew(GameData::kAnalyticsKey); }

    // 32 random hexadecimal digits.
    std::string AnalyticsNewId()
    {
        // Each id its own stream, so that a repeatable run's ids repeat too.
        static uint64_t s_Stream = 0;
        // The counter moves on with each call, so the first id seeds from 0xA17A000000000000 and
        // the second from 0xA17A000000000001.
        std::mt19937_64 generator(RunGeneratorSeed(0xA17A000000000000ull + s_Stream++));
        // Two 64-bit draws of 16 digits each, plus the terminating zero.
        char text[33];
        // The zero padding keeps the length fixed: a draw of 0x1f is written as 000000000000001f.
        std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(generator()),
                      static_cast<unsigned long long>(generator()));
        return text;
    }
}

void AnalyticsFacade_ctor(AnalyticsFacade* self) { AnalyticsFacadeCtor(self); }

void AnalyticsFacade_Awake(AnalyticsFacade* self)
{
    AnalyticsFacade* registered = AnalyticsFacade::GetInstance();
    // The comparison with self keeps an already registered copy from destroying itself if Awake
    // meets its own registration.
    if (ve::Object_op_Implicit(registered) && registered != self)
    {
        // A later scene's copy goes with its whole object.
        ve::Object_Destroy(ve::Component_get_gameObject(self));
        // Leaves before registration, so the first copy stays the instance and the frame rate is
        // not set again.
        return;
    }
    SingletonBehaviour_Awake<AnalyticsFacade>(self);
    ve::Application_set_targetFrameRate(GameData::kAnalyticsFrameRate);
}

std::string AnalyticsFacade_UserId()
{
    managed::String* key = managed::StringNew(GameData::kAnalyticsIdPreference);
    std::string kept = GameData::TextOf(ve::PlayerPrefs_GetString(key, managed::StringNew("")));
    // An empty stored text counts as no id, and a new one is drawn below.
    if (!kept.empty())
        return kept;
    kept = AnalyticsNewId();
    try
    {
        ve::PlayerPrefs_SetString(key, GameData::NewText(kept));
        // Written out at once rather than left for a later save of the preferences.
        ve::PlayerPrefs_Save();
    }
    catch (const managed::Raised&)
    {
        // An id that could not be kept still serves this run.
    }
    return kept;
}

void AnalyticsFacade_Start(AnalyticsFacade* self)
{
    const GamePlatformServices& platform = GetGamePlatformServices();
    // Without a start callback the id is neither read nor created.
    if (platform.analyticsStart == nullptr)
        return;
    platform.analyticsStart(GameData::TextOf(self->analyticsKey));
    // The id is the kept random one: the device's name is often its owner's and never leaves it.
    if (platform.analyticsSetUserId != nullptr)
        platform.analyticsSetUserId(AnalyticsFacade_UserId());
}

void AnalyticsFacade_LogSimpleEvent(AnalyticsFacade*, managed::String* name)
{
    LogTool_Log(std::string(GameData::kAnalyticsEventPrefix) + GameData::TextOf(name), 1, 12);
    const GamePlatformServices& platform = GetGamePlatformServices();
    if (platform.analyticsLogEvent != nullptr)
        platform.analyticsLogEvent(GameData::TextOf(name));
}

void AnalyticsFacade_LogEvent(AnalyticsFacade*, managed::String* name, managed::String* key, managed::String* value)
{
    const std::string nameText = GameData::TextOf(name);
    const std::string keyText = GameData::TextOf(key);
    const std::string valueText = GameData::TextOf(value);
    // For the name "level", key "stars" and value "3" the log reads "Analytics event: level |
    // stars = 3".
    LogTool_Log(std::string(GameData::kAnalyticsEventPrefix) + nameText + GameData::kAnalyticsKeyText + keyText + GameData::kAnalyticsValueText +
                    valueText,
                1, 12);
    const std::map<std::string, std::string> parameters{{keyText, valueText}};
    const GamePlatformServices& platform = GetGamePlatformServices();
    if (platform.analyticsLogEventParameters != nullptr)
        platform.analyticsLogEventParameters(nameText, parameters);
}

std::string AnalyticsFacade_FloatText(float value)
{
    // The shortest text that reads back as the same float ("2.5", "0.1", "3").
    char text[32];
    // to_chars ignores the locale, so the decimal point stays a point, and it writes no
    // terminator, so the end must come from result.ptr. The shortest form may be scientific (1e10f
    // gives "1e+10"), and 32 characters hold the text of any float.
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

void AnalyticsFacade_LogEventValue(AnalyticsFacade* self, managed::String* name, managed::String* key, float value)
{
    AnalyticsFacade_LogEvent(self, name, key, GameData::NewText(AnalyticsFacade_FloatText(value)));
}

void DeclareAnalyticsFacadeClasses(managed::Image* image)
{
    using namespace managed;
    auto facade = DeclareClass<AnalyticsFacade>(image, "", "AnalyticsFacade", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(facade, false);
    facade.Field("analyticsKey", &AnalyticsFacade::analyticsKey);
    facade.InstanceMethod<&AnalyticsFacade_ctor>(".ctor");
    facade.InstanceMethod<&AnalyticsFacade_Awake>("Awake", kMethodPrivate);
    facade.InstanceMethod<&AnalyticsFacade_Start>("Start", kMethodPrivate);
    facade.InstanceMethod<&AnalyticsFacade_LogSimpleEvent>("LogSimpleEvent");
    facade.InstanceMethod<&AnalyticsFacade_LogEvent>("LogEvent");
    facade.InstanceMethod<&AnalyticsFacade_LogEventValue>("LogEventValue");
}
