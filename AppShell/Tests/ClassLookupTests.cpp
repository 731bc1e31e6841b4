// The managed types and methods the engine looks up by name at start-up, in the real player: a
// headless run of the sample bundle logs no "Unable to find" line naming one of them, and the wired
// player's core class table holds each of them. Both tables below list one entry a line, so a new
// family of engine-facing members adds its own lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"

namespace
{
    // Managed names the player must find: "Namespace.Class" for a type, "Namespace.Class::Method"
    // for a method (nested classes as "Outer/Inner").
    const char* const kFoundNames[] = {
        // Render-pipeline hooks, rendering features and the small interop records.
        "VeltoEngine.Experimental.Rendering.RenderPipelineManager::CleanupRenderPipeline",
        "VeltoEngine.Experimental.Rendering.RenderPipelineManager::DoRenderLoop_Internal",
        "VeltoEngine.Experimental.Rendering.SupportedRenderingFeatures::FallbackMixedLightingModeByRef",
        "VeltoEngine.Experimental.Rendering.SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef",
        "VeltoEngine.Experimental.Rendering.SupportedRenderingFeatures::IsLightmapsModeSupportedByRef",
        "VeltoEngine.Experimental.Rendering.SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef",
        "VeltoEngine.Experimental.U2D.SpriteBone",
        "VeltoEngine.FailedToLoadScriptObject",
        // Playable handles, outputs and assets.
        "VeltoEngine.Playables.PlayableAsset::Internal_CreatePlayable",
        "VeltoEngine.Playables.PlayableAsset::Internal_GetPlayableAssetDuration",
        "VeltoEngine.Experimental.Playables.CameraPlayable",
        "VeltoEngine.Experimental.Playables.MaterialEffectPlayable",
        "VeltoEngine.Experimental.Playables.TextureMixerPlayable",
        "VeltoEngine.Experimental.Playables.TexturePlayableOutput",
        "VeltoEngine.Playables.Playable",
        "VeltoEngine.Playables.PlayableBehaviour",
        "VeltoEngine.Playables.PlayableOutput",
        "VeltoEngine.Playables.ScriptPlayableOutput",
        // Culling groups and the player loop's records.
        "VeltoEngine.CullingGroup::SendEvents",
        "VeltoEngine.Experimental.LowLevel.PlayerLoopSystemInternal",
        // Rect transforms.
        "VeltoEngine.RectTransform::SendReapplyDrivenProperties",
        // Command buffers.
        "VeltoEngine.Rendering.CommandBuffer",
        // The camera's render callbacks.
        "VeltoEngine.Camera::FireOnPreCull",
        "VeltoEngine.Camera::FireOnPreRender",
        "VeltoEngine.Camera::FireOnPostRender",
        // Mouse messages to scene objects.
        "VeltoEngine.SendMouseEvents::DoSendMouseEvents",
        "VeltoEngine.SendMouseEvents::SetMouseMoved",
        // The stack-trace utility and the marker attributes.
        "VeltoEngine.StackTraceUtility::ExtractStackTrace",
        "VeltoEngine.StackTraceUtility::PostprocessStacktrace",
        "VeltoEngine.StackTraceUtility::ExtractStringFromExceptionInternal",
        "VeltoEngine.StackTraceUtility::SetProjectFolder",
        "Velto.Collections.DeallocateOnJobCompletionAttribute",
        "Velto.Collections.NativeDisableParallelForRestrictionAttribute",
        "Velto.Collections.NativeFixedLengthAttribute",
        "Velto.Collections.NativeMatchesParallelForLengthAttribute",
        "Velto.Collections.ReadOnlyAttribute",
        "Velto.Collections.WriteOnlyAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerIsAtomicWriteOnlyAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerIsReadOnlyAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerNeedsThreadIndexAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerSupportsDeallocateOnJobCompletionAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerSupportsDeferredConvertListToArray",
        "Velto.Collections.LowLevel.Unsafe.NativeContainerSupportsMinMaxWriteRestrictionAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeDisableContainerSafetyRestrictionAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeDisableUnsafePtrRestrictionAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeSetClassTypeToNullOnScheduleAttribute",
        "Velto.Collections.LowLevel.Unsafe.NativeSetThreadIndexAttribute",
        "VeltoEngine.AssemblyIsEditorAssembly",
        "VeltoEngine.ContextMenu",
        "VeltoEngine.PreferBinarySerialization",
        "VeltoEngine.SerializePrivateVariables",
        // The boot configuration handle, the player connection's entries and the stream callbacks.
        "VeltoEngine.BootConfigData::WrapBootConfigData",
        "VeltoEngine.Networking.PlayerConnection.PlayerConnection::ConnectedCallbackInternal",
        "VeltoEngine.Networking.PlayerConnection.PlayerConnection::DisconnectedCallback",
        "VeltoEngine.Networking.PlayerConnection.PlayerConnection::MessageCallbackInternal",
        "VeltoEngine.ManagedStreamHelpers::ManagedStreamLength",
        "VeltoEngine.ManagedStreamHelpers::ManagedStreamRead",
        "VeltoEngine.ManagedStreamHelpers::ManagedStreamSeek",
        // The Java interop helpers.
        "VeltoEngine._AndroidJNIHelper",
        "VeltoEngine.AndroidJNIHelper",
    };
    // Every type under these namespaces is found too (the player loop's phases and steps).
    const char* const kFoundNamespaces[] = {"VeltoEngine.Experimental.PlayerLoop."};

    // The same members in the core class table.
    struct TableMember
    {
        // The label printed when the entry turns out null. It is not used to look anything up, so
        // it leaves out the namespace, and nothing compares it with the entries of kFoundNames.
        const char* name;
        // Reads one field of the table and hands it back as an untyped pointer, so that fields of
        // different pointer types fit one signature and a single loop can test them all against
        // null.
        std::function<const void*(const CoreScriptingClasses&)> read;
    };
    // The list overlaps kFoundNames but does not mirror it: HelpURLAttribute stands only here,
    // CullingGroup::SendEvents only there. Nothing ties the two together, so a member that both
    // tests should cover needs a line in each.
    const std::vector<TableMember>& FoundTableMembers()
    {
        // Built on the first call and kept until the process ends, which is why a reference to it
        // can be returned.
        static const std::vector<TableMember> members = {
            {"RenderPipelineManager::CleanupRenderPipeline", [](const CoreScriptingClasses& c) -> const void* { return c.renderPipelineManager_CleanupRenderPipeline; }},
            {"RenderPipelineManager::DoRenderLoop_Internal", [](const CoreScriptingClasses& c) -> const void* { return c.renderPipelineManager_DoRenderLoop_Internal; }},
            {"SupportedRenderingFeatures::FallbackMixedLightingModeByRef",
             [](const CoreScriptingClasses& c) -> const void* { return c.supportedRenderingFeatures_FallbackMixedLightingModeByRef; }},
            {"SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef",
             [](const CoreScriptingClasses& c) -> const void* { return c.supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef; }},
            {"SupportedRenderingFeatures::IsLightmapsModeSupportedByRef",
             [](const CoreScriptingClasses& c) -> const void* { return c.supportedRenderingFeatures_IsLightmapsModeSupportedByRef; }},
            {"SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef",
             [](const CoreScriptingClasses& c) -> const void* { return c.supportedRenderingFeatures_IsMixedLightingModeSupportedByRef; }},
            {"SpriteBone", [](const CoreScriptingClasses& c) -> const void* { return c.spriteBone; }},
            {"FailedToLoadScriptObject", [](const CoreScriptingClasses& c) -> const void* { return c.failedToLoadScriptObject; }},
            // The marker attributes of image effects and the inspector.
            {"HelpURLAttribute", [](const CoreScriptingClasses& c) -> const void* { return c.helpURLAttribute; }},
            {"HideInInspector", [](const CoreScriptingClasses& c) -> const void* { return c.hideInInspector; }},
            {"ImageEffectAfterScale", [](const CoreScriptingClasses& c) -> const void* { return c.imageEffectAfterScale; }},
            {"ImageEffectOpaque", [](const CoreScriptingClasses& c) -> const void* { return c.imageEffectOpaque; }},
            {"ImageEffectTransformsToLDR", [](const CoreScriptingClasses& c) -> const void* { return c.imageEffectTransformsToLDR; }},
            {"Camera::FireOnPreCull", [](const CoreScriptingClasses& c) -> const void* { return c.camera_FireOnPreCull; }},
            {"Camera::FireOnPreRender", [](const CoreScriptingClasses& c) -> const void* { return c.camera_FireOnPreRender; }},
            {"Camera::FireOnPostRender", [](const CoreScriptingClasses& c) -> const void* { return c.camera_FireOnPostRender; }},
            {"SendMouseEvents::DoSendMouseEvents", [](const CoreScriptingClasses& c) -> const void* { return c.sendMouseEvents_DoSendMouseEvents; }},
            {"SendMouseEvents::SetMouseMoved", [](const CoreScriptingClasses& c) -> const void* { return c.sendMouseEvents_SetMouseMoved; }},
            {"BootConfigData::WrapBootConfigData", [](const CoreScriptingClasses& c) -> const void* { return c.bootConfigData_WrapBootConfigData; }},
            {"PlayerConnection::ConnectedCallbackInternal", [](const CoreScriptingClasses& c) -> const void* { return c.playerConnection_ConnectedCallbackInternal; }},
            {"PlayerConnection::DisconnectedCallback", [](const CoreScriptingClasses& c) -> const void* { return c.playerConnection_DisconnectedCallback; }},
            {"PlayerConnection::MessageCallbackInternal", [](const CoreScriptingClasses& c) -> const void* { return c.playerConnection_MessageCallbackInternal; }},
            {"ManagedStreamHelpers::ManagedStreamLength", [](const CoreScriptingClasses& c) -> const void* { return c.managedStreamHelpers_ManagedStreamLength; }},
            {"ManagedStreamHelpers::ManagedStreamRead", [](const CoreScriptingClasses& c) -> const void* { return c.managedStreamHelpers_ManagedStreamRead; }},
            {"ManagedStreamHelpers::ManagedStreamSeek", [](const CoreScriptingClasses& c) -> const void* { return c.managedStreamHelpers_ManagedStreamSeek; }},
            {"_AndroidJNIHelper", [](const CoreScriptingClasses& c) -> const void* { return c._androidJNIHelper; }},
            {"AndroidJNIHelper", [](const CoreScriptingClasses& c) -> const void* { return c.androidJNIHelper; }},
        };
        return members;
    }

    // What an "Unable to find" line names: "Namespace.Class" for "Unable to find type [Image]Namespace.Class",
    // "Namespace.Class::Method" for "Unable to find method Method in [Image]Namespace.Class"; empty for
    // another line.
    std::string NameInLookupLine(const std::string& line)
    {
        // The opening bracket is part of the prefix, so a line that names a type without an image
        // in brackets is not taken for a lookup line.
        const std::string type = "Unable to find type [";
        // The trailing space matters: the method's name starts exactly at this string's length, 22
        // characters into the line.
        const std::string method = "Unable to find method ";
        // The first closing bracket ends the image name in both forms of the line. Everything
        // after it, up to the end of the line, is taken as the class name, so the log must print
        // nothing behind the name.
        const size_t image = line.find("]");
        // rfind with position 0 can match only at the start of the line, so this is a "starts
        // with" test. A line that merely quotes the message further in gives an empty name.
        if (line.rfind(type, 0) == 0 && image != std::string::npos)
            return line.substr(image + 1);
        if (line.rfind(method, 0) == 0 && image != std::string::npos)
        {
            // The search starts behind the prefix, at the method's name. For "Unable to find
            // method FireOnPreCull in [VeltoEngine.CoreModule.dll]VeltoEngine.Camera" it finds
            // position 35, and 35 - 22 = 13 is the length of "FireOnPreCull".
            const size_t in = line.find(" in [", method.size());
            // Without this separator the end of the method's name is unknown, so the line counts
            // as naming nothing.
            if (in == std::string::npos)
                return "";
            // The log puts the method before the class; the parts are swapped here to give the
            // spelling kFoundNames uses, such as "VeltoEngine.Camera::FireOnPreCull".
            return line.substr(image + 1) + "::" + line.substr(method.size(), in - method.size());
        }
        return "";
    }

    // A missing type also counts against every method of it in the table.
    bool Names(const std::string& lookedUp, const std::string& entry)
    {
        // The match goes one way. A missing type hits its own entry and the entries of its
        // methods, while a missing method, recognised by its "::", hits only the entry equal to
        // it. Appending "::" before comparing the start keeps a class from matching another whose
        // name merely begins with the same letters.
        return lookedUp == entry || (lookedUp.find("::") == std::string::npos && entry.rfind(lookedUp + "::", 0) == 0);
    }
}

// Checks the two helpers on fixed lines, without a player. The run below depends on this: if the
// parser returned an empty name for every line, that test would skip them all and its name checks
// would pass without comparing anything.
TEST(ClassLookupParsing, ALookupLineNamesItsTypeOrMethod)
{
    EXPECT_EQ("VeltoEngine.Experimental.U2D.SpriteBone", NameInLookupLine("Unable to find type [VeltoEngine.CoreModule.dll]VeltoEngine.Experimental.U2D.SpriteBone"));
    EXPECT_EQ("VeltoEngine.Camera::FireOnPreCull", NameInLookupLine("Unable to find method FireOnPreCull in [VeltoEngine.CoreModule.dll]VeltoEngine.Camera"));
    // An ordinary script log line has neither prefix and must come back empty, the value the
    // caller skips on.
    EXPECT_EQ("", NameInLookupLine("Crate: landed on Ground"));
    EXPECT_TRUE(Names("VeltoEngine.Experimental.Rendering.RenderPipelineManager", "VeltoEngine.Experimental.Rendering.RenderPipelineManager::DoRenderLoop_Internal"));
    // "RenderPipeline" is a plain prefix of "RenderPipelineManager", so this would be true if the
    // "::" were left out of the comparison.
    EXPECT_FALSE(Names("VeltoEngine.Experimental.Rendering.RenderPipeline", "VeltoEngine.Experimental.Rendering.RenderPipelineManager::DoRenderLoop_Internal"));
}

// The real player, headless, on the sample bundle: none of the names is missing.
TEST(ClassLookupPlayerProcessTest, TheSampleRunFindsEveryEngineFacingName)
{
    // The process id in the name gives test processes running at the same time a home directory
    // each.
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-class-lookup-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    // The checks below need only the exit code and the output held in run, so the directory can go
    // before any of them is made.
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    std::istringstream text(run.output);
    // Counts every lookup line, whether or not it names something listed above.
    size_t lookupLines = 0;
    for (std::string line; std::getline(text, line);)
    {
        const std::string lookedUp = NameInLookupLine(line);
        // An empty name would match no entry anyway; the skip keeps ordinary output out of the
        // count.
        if (lookedUp.empty())
            continue;
        ++lookupLines;
        // One line can fail several entries: a missing type "VeltoEngine.Camera" is reported three
        // times, once for each of its FireOn methods in the list.
        for (const char* entry : kFoundNames)
            EXPECT_FALSE(Names(lookedUp, entry)) << line;
        // rfind gives 0 when the name begins with the prefix and npos otherwise, so 0 is the
        // failure. The prefix ends in a dot, which limits it to names inside the namespace:
        // "VeltoEngine.Experimental.LowLevel.PlayerLoopSystemInternal" does not fall under it.
        for (const char* prefix : kFoundNamespaces)
            EXPECT_NE(0u, lookedUp.rfind(prefix, 0)) << line;
    }
    // The loop above looks only for lines that must be absent, so an empty or cut-off output would
    // satisfy it. This line shows that the run got as far as its shutdown.
    EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
    // Stricter than the name list: any mention of this image in brackets fails, whichever type or
    // method it concerns.
    EXPECT_EQ(std::string::npos, run.output.find("[VeltoEngine.AnimationModule.dll]")) << "the animation module's table is complete";
    // Kept in the test's report as information only; names outside the lists may still be missing
    // without failing the test.
    RecordProperty("remainingLookupLines", int(lookupLines));
}

// The wired player's core class table, built at its start, holds every member.
TEST(ClassLookupWiredPlayerTest, TheCoreClassTableHoldsEveryEngineFacingMember)
{
    // An ASSERT that fails inside the lambda returns from the lambda only, skipping the rest of
    // its steps, Terminate included.
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        // Must come before the tables are fetched, since they are filled while the player starts.
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ASSERT_NE(nullptr, classes);
        // EXPECT rather than ASSERT, so one run reports every empty member by its label instead of
        // stopping at the first.
        for (const TableMember& member : FoundTableMembers())
            EXPECT_NE(nullptr, member.read(*classes)) << member.name;
        // The animation module's table: its 28 classes and the override controller's hook.
        const AnimationScriptingClasses* animation = GetAnimationScriptingClasses();
        // The loop below reads straight through this pointer, so a null table has to end the test
        // here.
        ASSERT_NE(nullptr, animation);
        // Views the struct as a plain array of pointers. This holds only while every field of
        // AnimationScriptingClasses is an ordinary pointer; a field of another kind would be read
        // as part of an entry.
        const void* const* entries = reinterpret_cast<const void* const*>(animation);
        // The count comes from the struct's size, so a newly added pointer field is checked
        // without a change here. With 28 classes and one hook at 8 bytes each, 232 / 8 gives 29
        // entries. The message counts from 1 in the order of declaration, so "entry 29" is the
        // last field.
        for (size_t i = 0; i < sizeof(AnimationScriptingClasses) / sizeof(void*); ++i)
            EXPECT_NE(nullptr, entries[i]) << "animation table entry " << i + 1;
        // Comes after the last read of either table, while the player that filled them is still
        // running.
        EXPECT_TRUE(player.Terminate());
    });
}
