/*
 * Checks the registry where plugins look up interfaces, the device and render events sent to them,
 * and the claims made by shader compiler extensions. The callbacks are free functions that append
 * to s_Log, so a test reads both the calls and their order from one list. SetUp replaces the
 * registry and empties the log, and TearDown removes the extension plugins. The renderer ID and
 * the keyword map fall outside that, so the tests that change them restore them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    std::vector<std::string> s_Log;

    class PluginInterfaceTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fresh registry, event-id counter and configuration.
            DestroyPluginInterfaceRegistry();
            CreatePluginInterfaceRegistry();
            s_Log.clear();
        }
        void TearDown() override { ClearExtensionPlugins(); }
    };

    // Makes a pointer that is only compared, never dereferenced, so registry tests need no real
    // interface.
    IPluginInterface* Interface(uintptr_t value) { return reinterpret_cast<IPluginInterface*>(value); }

    // Dereferences the lookup without a check, so it needs the registry made in SetUp, which
    // already holds this interface.
    const PluginGraphicsInterface& Graphics()
    {
        return *reinterpret_cast<const PluginGraphicsInterface*>(GetPluginInterfaces()->FindInterface(&kGraphicsInterfaceGUID));
    }

    void Listener(int eventType) { s_Log.push_back("event " + std::to_string(eventType)); }

    class PluginRenderDevice : public TestGfxDevice
    {
    public:
        PluginRenderDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        void BeforePluginRender() override { s_Log.push_back("before"); }
        void AfterPluginRender() override { s_Log.push_back("after"); }
    };

    bool AnswerTrue(int, void*)
    {
        s_Log.push_back("true");
        return true;
    }
    bool AnswerFalse(int, void*)
    {
        s_Log.push_back("false");
        return false;
    }
    void OnEvent(int id, void*) { s_Log.push_back("render event " + std::to_string(id)); }
}

TEST_F(PluginInterfaceTest, TheRegistryKeepsTheFirstInterfaceOfAGuidAndFindsItByWords)
{
    const PluginInterfaces* interfaces = GetPluginInterfaces();
    ASSERT_NE(nullptr, interfaces);
    const PluginInterfaceGUID guid = {0x1122334455667788ull, 0x99AABBCCDDEEFF00ull};
    EXPECT_EQ(nullptr, interfaces->FindInterface(&guid));
    interfaces->AddInterface(&guid, Interface(0x100));
    // A second add under the same GUID is ignored and does not replace 0x100.
    interfaces->AddInterface(&guid, Interface(0x200));
    EXPECT_EQ(Interface(0x100), interfaces->FindInterface(&guid));
    EXPECT_EQ(Interface(0x100), interfaces->FindInterfaceByWords(guid.high, guid.low));
    EXPECT_EQ(nullptr, interfaces->FindInterfaceByWords(guid.high, guid.low + 1));
    // Swapping the words makes a different GUID, which shows that the order of high and low
    // counts.
    interfaces->AddInterfaceByWords(guid.low, guid.high, Interface(0x300));
    const PluginInterfaceGUID swapped = {guid.low, guid.high};
    EXPECT_EQ(Interface(0x300), interfaces->FindInterface(&swapped));
    EXPECT_NE(nullptr, interfaces->FindInterfaceByWords(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
}

TEST_F(PluginInterfaceTest, TheGraphicsInterfaceReservesEventIdsAndAnswersTheCreatedRenderer)
{
    const PluginGraphicsInterface& graphics = Graphics();
    // The result is the counter after the request is added: 19, then 19 + 5 = 24. These exact
    // numbers need the fresh counter from SetUp.
    EXPECT_EQ(19, graphics.AllocateEventIds(10));
    EXPECT_EQ(24, graphics.AllocateEventIds(5));

    const int before = QueryRendererId();
    NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES3x, 1);  // not an initialise event
    EXPECT_EQ(before, graphics.QueryRendererId());
    NotifyGfxDeviceCreated(nullptr, kGfxRendererOpenGLES3x, 0);
    EXPECT_EQ(11, graphics.QueryRendererId());
    NotifyGfxDeviceCreated(nullptr, before, 0);
}

TEST_F(PluginInterfaceTest, DeviceEventsReachListenersEachBetweenThePluginRenderCalls)
{
    const PluginGraphicsInterface& graphics = Graphics();
    graphics.AddDeviceEventListener(&Listener);
    PluginRenderDevice device;
    device.SendDeviceEvent(3);
    // This path reaches the listener without the before and after hooks that SendDeviceEvent puts
    // around it.
    NotifyGfxDeviceCreated(nullptr, QueryRendererId(), 2);
    graphics.RemoveDeviceEventListener(&Listener);
    // With no listener left the hooks are not called either, so event 4 leaves no trace in the
    // log.
    device.SendDeviceEvent(4);
    EXPECT_EQ((std::vector<std::string>{"before", "event 3", "after", "event 2"}), s_Log);
}

TEST_F(PluginInterfaceTest, RenderEventPluginsAnswerQueriesByMode)
{
    EXPECT_FALSE(AskRenderEventPlugins(8, 1));
    EXPECT_FALSE(AskRenderEventPlugins(8, 0));  // an empty list answers false in every mode
    DispatchRenderEvent(5, nullptr);
    EXPECT_TRUE(s_Log.empty());

    struct Case
    {
        std::vector<bool (*)(int, void*)> answers;
        int mode;
        bool expected;
    };
    // Mode 1 is true if some plugin answers true, and mode 0 if none does. Modes 2 and 3 give
    // false even when the answers are true, but mode 2 still asks both plugins, so a first true
    // does not end the round.
    const Case cases[] = {
        {{&AnswerFalse, &AnswerTrue}, 1, true},  {{&AnswerFalse, &AnswerFalse}, 1, false}, {{&AnswerFalse, &AnswerFalse}, 0, true},
        {{&AnswerTrue, &AnswerFalse}, 0, false}, {{&AnswerTrue, &AnswerTrue}, 2, false},   {{&AnswerTrue}, 3, false},
    };
    for (const Case& c : cases)
    {
        ClearExtensionPlugins();
        s_Log.clear();
        for (bool (*answer)(int, void*) : c.answers)
            AddRenderEventPlugin({nullptr, &OnEvent, answer});
        EXPECT_EQ(c.expected, AskRenderEventPlugins(8, c.mode)) << c.mode;
        if (c.mode == 2)
            EXPECT_EQ((std::vector<std::string>{"true", "true"}), s_Log);
    }
    s_Log.clear();
    // The plugin of the last case is still registered, so the one log entry comes from its OnEvent
    // and the null callback added here is skipped.
    AddRenderEventPlugin({nullptr, nullptr, nullptr});
    DispatchRenderEvent(5, nullptr);
    EXPECT_EQ((std::vector<std::string>{"render event 5"}), s_Log);
}

TEST_F(PluginInterfaceTest, CompilerExtensionsReserveKeywordsAndClaimProgramTypesAndKinds)
{
    // Remembers whether the keyword map was empty, so that the test cleans up only a map it filled
    // itself.
    const bool startedRegistry = ShaderKeywordMap::GetCount() == 0;
    RegisterBuiltinShaderKeywords();
    ShaderKeywordSet set;
    // The keyword is enabled before it is claimed. The set turns reserved once B is claimed, and
    // not for a null name or the unrelated A.
    set.Enable(ShaderKeywordMap::Create("PLUGIN_TEST_KEYWORD_B"));
    EXPECT_FALSE(KeywordSetHasReservedKeywords(set));
    VeltoShaderCompilerExtPluginConfigure* configure = GetShaderCompilerExtPluginConfigure();
    ASSERT_NE(nullptr, configure);
    configure->ClaimKeyword(nullptr);
    configure->ClaimKeyword("PLUGIN_TEST_KEYWORD_A");
    EXPECT_FALSE(KeywordSetHasReservedKeywords(set));
    configure->ClaimKeyword("PLUGIN_TEST_KEYWORD_B");
    EXPECT_TRUE(KeywordSetHasReservedKeywords(set));
    configure->OrMaskA(1);
    configure->OrMaskA(4);
    configure->OrMaskB(8);
    EXPECT_EQ(5u, configure->GetMaskA());
    EXPECT_EQ(8u, configure->GetMaskB());

    EXPECT_FALSE(AnyPluginHandlesGpuProgramType(23));
    AddShaderCompilerExtPlugin({nullptr, nullptr, 1u << 23, 1u << 2});
    EXPECT_TRUE(AnyPluginHandlesGpuProgramType(23));
    EXPECT_FALSE(AnyPluginHandlesGpuProgramType(24));
    EXPECT_TRUE(AnyPluginHandlesProgramKind(2));
    EXPECT_FALSE(AnyPluginHandlesProgramKind(1));
    // 40 lies beyond the bits of a 32-bit mask, where a plain shift would be undefined, so the
    // query has to answer false.
    EXPECT_FALSE(AnyPluginHandlesProgramKind(40));
    if (startedRegistry)
        CleanupShaderKeywordMap();
}
