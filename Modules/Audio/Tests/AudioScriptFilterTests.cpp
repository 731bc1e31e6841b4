// Script filters: scripts with OnAudioFilterRead on a clip-less source, mixed through the pumped
// output on a thread of the test's own. The first script's filter is the source's signal, later ones
// filter it in the source's wet group; a disabled script is skipped, a throwing one is logged and
// leaves silence, a script added later joins the filters, and a filter cleaned up while a block is
// being mixed passes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/EngineMessages.h"

namespace
{
    const char kFilterScriptsAssembly[] = "AudioFilterScripts.dll";

    struct FilterClasses
    {
        managed::Class *signal = nullptr, *halver = nullptr, *thrower = nullptr, *gate = nullptr;
    } g_Filters;

    std::atomic<int> g_HalverCalls{0};
    std::atomic<int> g_HalverChannels{0};
    std::atomic<size_t> g_HalverSamples{0};
    std::thread::id g_HalverThread;
    // The gate holds its first block once armed, until opened.
    std::atomic<bool> g_GateArmed{false}, g_GateEntered{false}, g_GateOpen{false};

    float* Samples(managed::Array* data) { return static_cast<float*>(managed::ArrayElementAddress(data, sizeof(float), 0)); }

    void SignalRead(VeltoEngine::MonoBehaviour*, managed::Array* data, int32_t)
    {
        float* samples = Samples(data);
        for (size_t i = 0; i < managed::ArrayGetLength(data); ++i)
            samples[i] = 0.25f;
    }

    void HalverRead(VeltoEngine::MonoBehaviour*, managed::Array* data, int32_t channels)
    {
        float* samples = Samples(data);
        for (size_t i = 0; i < managed::ArrayGetLength(data); ++i)
            samples[i] *= 0.5f;
        g_HalverChannels = channels;
        g_HalverSamples = managed::ArrayGetLength(data);
        g_HalverThread = std::this_thread::get_id();
        ++g_HalverCalls;
    }

    std::atomic<int> g_ThrowerCalls{0};
    void ThrowerRead(VeltoEngine::MonoBehaviour*, managed::Array*, int32_t)
    {
        ++g_ThrowerCalls;
        managed::RaiseByName("System", "InvalidOperationException", "filter failed");
    }

    void GateRead(VeltoEngine::MonoBehaviour* self, managed::Array* data, int32_t channels)
    {
        if (g_GateArmed.exchange(false))
        {
            g_GateEntered = true;
            while (!g_GateOpen)
                std::this_thread::yield();
        }
        SignalRead(self, data, channels);
    }

    template<auto Read>
    managed::Class* DeclareFilter(managed::Image* image, const char* name)
    {
        using namespace managed;
        auto klass = DeclareDerivedClass(image, "AudioTests", name, ClassOf<VeltoEngine::MonoBehaviour>());
        klass.InstanceMethod<Read>("OnAudioFilterRead", kMethodPrivate).Param(0, ArrayOf(ClassFromName(GetCoreImage(), "System", "Single")));
        return klass.Get();
    }

    void DeclareFilterScripts(managed::Image* image)
    {
        g_Filters.signal = DeclareFilter<&SignalRead>(image, "Signal");
        g_Filters.halver = DeclareFilter<&HalverRead>(image, "Halver");
        g_Filters.thrower = DeclareFilter<&ThrowerRead>(image, "Thrower");
        g_Filters.gate = DeclareFilter<&GateRead>(image, "Gate");
    }

    class AudioScriptFilterEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideAudioManagerClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterAudioModuleImage();
            RegisterExportInternalCalls();
            managed::RegisterImageContents(kFilterScriptsAssembly, &DeclareFilterScripts);
            AudioModuleInitialize();
        }
        void TearDown() override
        {
            AudioModuleCleanup();
            ScriptComponentTestEnvironment::TearDown();
        }
    };

    class AudioScriptFilterTest : public ScriptComponentTest
    {
    protected:
        AudioScriptFilterTest() : ScriptComponentTest({"VeltoEngine.AudioModule.dll", kFilterScriptsAssembly}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            g_HalverCalls = 0;
            g_HalverChannels = 0;
            g_HalverSamples = 0;
            g_GateArmed = g_GateEntered = g_GateOpen = false;
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(nullptr, manager->GetFMODSystem());
        }
        void TearDown() override
        {
            for (AudioSource* source : sources)
                DeleteEngineObject(source);
            // The script components (and with them their filters) go before the manager.
            ScriptComponentTest::TearDown();
            DeleteAudioManager(manager);
        }
        // An inactive game object with a clip-less source and the scripts, activated.
        AudioSource& MakeSpeaker(std::initializer_list<managed::Class*> scripts)
        {
            speaker = NewGameObject("Speaker", false);
            AudioSource* source = CreateObjectOfType<AudioSource>();
            source->Reset();
            source->m_PlayOnAwake = false;
            speaker->AddComponentInternal(source);
            source->SetEnabledFlagInternal(true);
            sources.push_back(source);
            for (managed::Class* klass : scripts)
                AddScript(speaker, klass);
            speaker->Activate();
            return *source;
        }
        // Mixes the frames on a thread of its own, as the kit's mixer would.
        std::vector<float> MixOnAnotherThread(unsigned int frames)
        {
            std::vector<float> mixed;
            std::thread mixer([&] { mixed = PumpAudio(*manager, frames); });
            mixer.join();
            return mixed;
        }
        static float Peak(const std::vector<float>& mixed)
        {
            float peak = 0.0f;
            for (float sample : mixed)
                peak = std::max(peak, std::fabs(sample));
            return peak;
        }
        static MonoBehaviour* Script(GameObject& go, managed::Class* klass)
        {
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
                if (MonoBehaviour::IsObjectMonoBehaviour(go.GetComponentPtrAtIndex(i)))
                {
                    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
                    if (behaviour->GetClass() == klass)
                        return behaviour;
                }
            return nullptr;
        }

        PumpedOutputScope output;
        AudioManager* manager = nullptr;
        GameObject* speaker = nullptr;
        std::vector<AudioSource*> sources;
    };
}

VELTO_TEST_ENVIRONMENT(AudioScriptFilterEnvironment);

// Without a clip the first script is the signal; a second one filters it on the mixing thread with
// (samples, channels); disabled it is no longer called and the signal passes whole.
TEST_F(AudioScriptFilterTest, FiltersRunOnTheMixingThreadAndADisabledOneIsNotCalled)
{
    AudioSource& source = MakeSpeaker({g_Filters.signal, g_Filters.halver});
    {
        ScriptLogCapture log;
        source.Play();
        EXPECT_FALSE(log.Contains("Error executing")) << ::testing::PrintToString(log.messages);  // nothing to rewind
    }
    manager->Update();
    EXPECT_NEAR(0.125f, Peak(MixOnAnotherThread(2048)), 1e-4f);
    ASSERT_GT(g_HalverCalls.load(), 0);
    EXPECT_EQ(2, g_HalverChannels.load());
    EXPECT_EQ(0u, g_HalverSamples.load() % 2);
    EXPECT_NE(std::this_thread::get_id(), g_HalverThread);

    Script(*speaker, g_Filters.halver)->SetEnabled(false);
    manager->Update();
    g_HalverCalls = 0;
    EXPECT_NEAR(0.25f, Peak(MixOnAnotherThread(2048)), 1e-4f);
    EXPECT_EQ(0, g_HalverCalls.load());

    Script(*speaker, g_Filters.halver)->SetEnabled(true);
    manager->Update();
    EXPECT_NEAR(0.125f, Peak(MixOnAnotherThread(2048)), 1e-4f);
    EXPECT_GT(g_HalverCalls.load(), 0);
}

// A filter whose script throws is logged and leaves its block silent.
TEST_F(AudioScriptFilterTest, AThrowingFilterIsLoggedAndLeavesSilence)
{
    AudioSource& source = MakeSpeaker({g_Filters.signal, g_Filters.thrower});
    source.Play();
    manager->Update();
    g_ThrowerCalls = 0;
    ScriptLogCapture log;
    EXPECT_EQ(0.0f, Peak(MixOnAnotherThread(2048)));
    // One logged exception per block the script threw in (this world has no stack trace utility
    // to give its text).
    ASSERT_GT(g_ThrowerCalls.load(), 0);
    EXPECT_EQ(size_t(g_ThrowerCalls.load()), log.messages.size()) << ::testing::PrintToString(log.messages);
}

// A script added to the playing source's game object joins its filters when the game object
// announces the new component.
TEST_F(AudioScriptFilterTest, AScriptAddedLaterJoinsTheSourcesFilters)
{
    AudioSource& source = MakeSpeaker({g_Filters.signal});
    source.Play();
    manager->Update();
    EXPECT_NEAR(0.25f, Peak(MixOnAnotherThread(2048)), 1e-4f);

    MonoBehaviour* halver = AddScript(speaker, g_Filters.halver);
    MessageData data;
    data.SetData(halver, TYPEOF(Component));
    speaker->SendEngineMessage(kOnDidAddComponentMessage, data);
    manager->Update();
    EXPECT_NEAR(0.125f, Peak(MixOnAnotherThread(2048)), 1e-4f);
    EXPECT_GT(g_HalverCalls.load(), 0);
}

// The halving filter is cleaned up while the signal's block is being mixed: when the block reaches
// it, it passes nothing and its script is not called; the kit's update then frees its record.
TEST_F(AudioScriptFilterTest, AFilterCleanedUpWhileMixingPassesNothing)
{
    AudioSource& source = MakeSpeaker({g_Filters.gate, g_Filters.halver});
    source.Play();
    manager->Update();
    EXPECT_NEAR(0.125f, Peak(MixOnAnotherThread(1024)), 1e-4f);

    g_HalverCalls = 0;
    g_GateArmed = true;
    std::vector<float> mixed;
    std::thread mixer([&] { mixed = PumpAudio(*manager, 1024); });
    while (!g_GateEntered)
        std::this_thread::yield();
    AudioCustomFilter* filter = Script(*speaker, g_Filters.halver)->GetAudioCustomFilter();
    ASSERT_NE(nullptr, filter);
    filter->Cleanup();
    EXPECT_EQ(nullptr, filter->GetUnit());
    g_GateOpen = true;
    mixer.join();
    EXPECT_EQ(0.0f, Peak(mixed));
    EXPECT_EQ(0, g_HalverCalls.load());
    manager->Update();
    EXPECT_EQ(0.0f, Peak(MixOnAnotherThread(1024)));
    EXPECT_EQ(0, g_HalverCalls.load());
}

// The source's extension-property calls of the managed API read (extension, property, value)
// entries by index, 0 outside [0, count), and clearing an extension removes only its entries.
TEST_F(AudioScriptFilterTest, TheExtensionPropertyCallsReadAndClearEntriesByIndex)
{
    AudioSource& source = MakeSpeaker({});
    source.m_ExtensionProperties = {{7, 1, 0.5f}, {8, 2, 0.25f}, {7, 3, 0.75f}};
    auto call = [](const char* name) {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        return const_cast<void*>(function);
    };
    using Count = int32_t (*)(ScriptingObjectPtr);
    using Name = void (*)(ScriptingObjectPtr, int32_t, int32_t*);
    using Value = float (*)(ScriptingObjectPtr, int32_t);
    using Clear = void (*)(ScriptingObjectPtr, const int32_t*);
    const auto count = reinterpret_cast<Count>(call("VeltoEngine.AudioSource::GetNumExtensionProperties"));
    const auto extensionName = reinterpret_cast<Name>(call("VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionName"));
    const auto propertyName = reinterpret_cast<Name>(call("VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName"));
    const auto value = reinterpret_cast<Value>(call("VeltoEngine.AudioSource::ReadExtensionPropertyValue"));
    const auto clear = reinterpret_cast<Clear>(call("VeltoEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties"));
    ASSERT_TRUE(count && extensionName && propertyName && value && clear);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&source);
    ASSERT_NE(nullptr, wrapper);

    EXPECT_EQ(3, count(wrapper));
    int32_t name = -1;
    extensionName(wrapper, 1, &name);
    EXPECT_EQ(8, name);
    propertyName(wrapper, 2, &name);
    EXPECT_EQ(3, name);
    EXPECT_EQ(0.5f, value(wrapper, 0));
    for (int32_t outside : {-1, 3})
    {
        extensionName(wrapper, outside, &name);
        EXPECT_EQ(0, name) << outside;
        propertyName(wrapper, outside, &name);
        EXPECT_EQ(0, name) << outside;
        EXPECT_EQ(0.0f, value(wrapper, outside)) << outside;
    }

    const int32_t extension = 7;
    clear(wrapper, &extension);
    ASSERT_EQ(1, count(wrapper));
    extensionName(wrapper, 0, &name);
    EXPECT_EQ(8, name);
    EXPECT_EQ(0.25f, value(wrapper, 0));
}
