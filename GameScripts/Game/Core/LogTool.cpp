/*
 * Puts the game's log calls through to the engine's debug log, gated by one shared switch. Managed
 * and native callers share the same path: the coloured forms build their markup in Decorate and
 * print through LogToolPrint, the plain forms skip the markup, and a call without a colour index
 * passes 0. The switch is read from the environment when the class is declared and again in Awake,
 * so a value set between the two is lost.
 */
#include "GameScripts/Game/Core/LogTool.h"

#include <cstdlib>
#include <cstring>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // A null message becomes an empty string, so Log still prints a line with empty content. The
    // text is copied before the UTF-8 buffer is freed, because the result must outlive that
    // buffer.
    std::string LogToolText(managed::String* text)
    {
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    void LogToolPrint(const std::string& line) { VeltoEngine::Debug_Log(managed::StringNew(line.c_str())); }

    // LogTool_Log is overloaded, so its bare name can't serve as the template argument of Method;
    // each thunk gives one overload a name of its own.
    void LogToolLogThunk(managed::String* message, int32_t colourIndex, int32_t size) { LogTool_Log(message, colourIndex, size); }
    void LogToolLogSizeThunk(managed::String* message, int32_t size) { LogTool_Log(message, size); }
    void LogToolLogPlainThunk(managed::String* message) { LogTool_LogPlain(message); }
}

const char* GameLog::ColourOf(int32_t colourIndex)
{
    // Index 1 reads kColours[0] and 6 reads kColours[5]; the range test comes first, so no other
    // index reaches the array.
    return colourIndex >= 1 && colourIndex <= 6 ? kColours[colourIndex - 1] : kDefaultColour;
}

std::string GameLog::Decorate(const std::string& message, int32_t colourIndex, int32_t size)
{
    std::string line = std::string("<color=") + ColourOf(colourIndex) + ">" + "<size=" + std::to_string(size) + ">";
    line += message;
    line += "</size>";
    line += "</color>";
    return line;
}

bool GameLog::SwitchFromEnvironment()
{
    const char* value = std::getenv(kSwitchVariable);
    // Only the exact text "1" counts: an unset variable, "true" or "01" leaves the switch off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void LogTool_Log(managed::String* message, int32_t colourIndex, int32_t size)
{
    // Tested before any conversion, so a muted call builds no strings.
    if (!LogTool::enabled)
        return;
    LogToolPrint(GameLog::Decorate(LogToolText(message), colourIndex, size));
}
void LogTool_Log(managed::String* message, int32_t size) { LogTool_Log(message, 0, size); }
void LogTool_LogPlain(managed::String* message)
{
    if (!LogTool::enabled)
        return;
    // The managed string goes on as it came, so a null stays null here instead of turning into
    // empty text.
    VeltoEngine::Debug_Log(message);
}

void LogTool_Log(const std::string& message, int32_t colourIndex, int32_t size)
{
    if (!LogTool::enabled)
        return;
    LogToolPrint(GameLog::Decorate(message, colourIndex, size));
}
void LogTool_Log(const std::string& message, int32_t size) { LogTool_Log(message, 0, size); }
void LogTool_LogPlain(const std::string& message)
{
    if (!LogTool::enabled)
        return;
    LogToolPrint(message);
}

void LogTool_Awake(LogTool* self)
{
    // Off unless the environment asked for the game's lines; the line below then prints nothing.
    LogTool::enabled = GameLog::SwitchFromEnvironment();
    LogTool_Log(std::string(LogTool::enabled ? GameLog::kAwakeOnText : GameLog::kAwakeOffText), 0, GameLog::kAwakeSize);
    SingletonBehaviour_Awake<LogTool>(self);
}

void DeclareLogToolClasses(managed::Image* image)
{
    using namespace managed;
    // Read here as well as in Awake, so lines logged before Awake runs already follow the
    // environment.
    LogTool::enabled = GameLog::SwitchFromEnvironment();
    Class* stringClass = GetCoreClass("System", "String");
    auto tool = DeclareClass<LogTool>(image, "", "LogTool", ClassOf<VeltoEngine::MonoBehaviour>());
    tool.StaticField("enabled", &LogTool::enabled, kFieldPublic | kFieldNotSerialized);
    DeclareSingletonMembers(tool, false);
    tool.Method<&LogToolLogThunk>("Log").Param(0, stringClass);
    tool.Method<&LogToolLogSizeThunk>("Log").Param(0, stringClass);
    tool.Method<&LogToolLogPlainThunk>("LogPlain").Param(0, stringClass);
    tool.InstanceMethod<&LogTool_Awake>("Awake", kMethodPrivate);
}
