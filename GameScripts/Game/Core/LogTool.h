#pragma once
// The game's one logging utility. Each line is decorated with a colour and a size in the engine's
// rich-text markup ("<color=#rrggbb><size=N>message</size></color>") and printed through the engine's
// debug log only while the switch is on.
//
// The switch: VELTO_GAME_LOG=1 in the environment starts it on and LogTool's Awake leaves it on;
// without it the switch starts off and Awake switches it off again, so the game prints none of its
// lines. Awake then logs the switch's value (default colour, size 30) and registers the manager.
//
// Colour indexes the callers follow: 5 a missing object or a failed step, 4 a warning, 3 a flow
// milestone (size 18 at scene and run level), 6 results and rewards, 1 data and analytics traces,
// 2 HUD traces; size 12 for routine lines. 0, negative and values above 6 give the default colour.
#include <cstdint>
#include <string>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace GameLog
{
    // The colours of indexes 1 to 6, and the default colour.
    inline constexpr const char* kColours[6] = {"#00c0ff", "#ff60ff", "#40ff40", "#ffd000", "#ff4040", "#ffa040"};
    inline constexpr const char* kDefaultColour = "#ffffff";
    // The environment variable that starts the switch on (value "1").
    inline constexpr const char* kSwitchVariable = "VELTO_GAME_LOG";
    // What LogTool's Awake logs after setting the switch.
    inline constexpr const char* kAwakeOnText = "LogTool awake: game logging on";
    inline constexpr const char* kAwakeOffText = "LogTool awake: game logging off";
    inline constexpr int32_t kAwakeSize = 30;

    // The colour value of an index.
    const char* ColourOf(int32_t colourIndex);
    // The decorated line.
    std::string Decorate(const std::string& message, int32_t colourIndex, int32_t size);
    // Whether the environment asks for the game's lines.
    bool SwitchFromEnvironment();
}

class LogTool : public SingletonBehaviour<LogTool>
{
public:
    // The switch; starts as the environment says when the class is declared.
    inline static bool enabled = false;
};

void LogTool_Log(managed::String* message, int32_t colourIndex, int32_t size);
void LogTool_Log(managed::String* message, int32_t size);  // the default colour
void LogTool_LogPlain(managed::String* message);
// The same for the game's C++ callers (the text is only made into a managed string when it prints).
void LogTool_Log(const std::string& message, int32_t colourIndex, int32_t size);
void LogTool_Log(const std::string& message, int32_t size);
void LogTool_LogPlain(const std::string& message);
void LogTool_Awake(LogTool* self);

void DeclareLogToolClasses(managed::Image* image);
