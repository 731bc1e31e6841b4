// Script filters: scripts with OnAudioFilterRead on a clip-less source, mixed through the pumped
// output on a thread of the test's own. The first script's filter is the source's signal, later ones
// filter it in the source's wet group; a disabled script is skipped, a throwing one is logged and
// leaves silence, a script added later joins the filters, and a filter cleaned up while a block is
// being mixed passes nothing. Clips made by scripts read their managed reader (on the kit's stream
// thread when streamed), and the sample provider raises its managed events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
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

    // The reader of a script-fed clip: writes 0.5 into every sample, recording its thread and the
    // largest array it was handed; and its set-position hook.
    std::atomic<int> g_ReaderCalls{0};
    std::atomic<size_t> g_ReaderLargest{0};
    std::atomic<int> g_ReaderPositions{0};
    std::atomic<bool> g_ReaderOnMain{false};
    std::thread::id g_MainThread;
    void ClipRead(managed::Array* data)
    {
        float* samples = Samples(data);
        for (size_t i = 0; i < managed::ArrayGetLength(data); ++i)
            samples[i] = 0.5f;
        g_ReaderLargest = std::max<size_t>(g_ReaderLargest.load(), managed::ArrayGetLength(data));
        if (std::this_thread::get_id() == g_MainThread)
            g_ReaderOnMain = true;
        ++g_ReaderCalls;
    }
    void ClipSetPosition(int32_t position) { g_ReaderPositions += position == 0 ? 1 : 1000; }

    // A handler of the sample provider's events: (provider, frames) per call, and whether each came
    // on the producer's thread.
    struct ProviderEvent
    {
        managed::Object* provider;
        uint32_t frames;
        bool onProducer;
    };
    std::vector<ProviderEvent> g_ProviderEvents;
    std::thread::id g_ProducerThread;
    void ProviderFrames(managed::Object* provider, uint32_t frames)
    {
        g_ProviderEvents.push_back({provider, frames, std::this_thread::get_id() == g_ProducerThread});
    }

    struct FeederMethods
    {
        managed::Method *read = nullptr, *setPosition = nullptr, *frames = nullptr;
    } g_Feeder;

    void DeclareFilterScripts(managed::Image* image)
    {
        using namespace managed;
        auto feeder = DeclareDerivedClass(image, "AudioTests", "Feeder", GetCoreClass("System", "Object"));
        feeder.Method<&ClipRead>("OnRead").Param(0, ArrayOf(ClassFromName(GetCoreImage(), "System", "Single")));
        feeder.Method<&ClipSetPosition>("OnSetPosition");
        Class* provider = ClassFromName(ImageFromName("VeltoEngine.AudioModule.dll"), "VeltoEngine.Experimental.Audio", "AudioSampleProvider");
        feeder.Method<&ProviderFrames>("OnFrames").Param(0, provider);
        g_Feeder.read = ClassGetMethodFromName(feeder.Get(), "OnRead", 1);
        g_Feeder.setPosition = ClassGetMethodFromName(feeder.Get(), "OnSetPosition", 1);
        g_Feeder.frames = ClassGetMethodFromName(feeder.Get(), "OnFrames", 2);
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

// AudioClip.Create with a reader: a streamed clip reads it on the kit's stream thread in pieces of up
// to 0.4 s (here its whole 0.2 s, 19200 floats: the reader's array grows past 4096) and rewinds it to
// 0 when played; one that is not streamed reads it whole as it opens. Either way the mix carries the
// reader's 0.5 for the clip's length in both channels, then stops (the source does not loop).
TEST_F(AudioScriptFilterTest, AClipMadeByAScriptPlaysWhatItsReaderWrites)
{
    struct Case
    {
        bool stream;
        size_t array;
        bool onMain;
    };
    for (const Case c : {Case{true, 2u * 9600u, false}, Case{false, 2u * 9600u, true}})
    {
        SCOPED_TRACE(c.stream ? "streamed" : "read whole");
        g_MainThread = std::this_thread::get_id();
        g_ReaderCalls = 0;
        g_ReaderLargest = 0;
        g_ReaderPositions = 0;
        g_ReaderOnMain = false;
        managed::Delegate* reader = managed::DelegateNew(VeltoEngine::PCMReaderCallbackClass(), nullptr, g_Feeder.read);
        managed::Delegate* setPosition = managed::DelegateNew(VeltoEngine::PCMSetPositionCallbackClass(), nullptr, g_Feeder.setPosition);
        VeltoEngine::AudioClip* managedClip = VeltoEngine::AudioClip_Create(managed::StringNew("Generated"), 9600, 2, 48000, c.stream, reader, setPosition);
        AudioClip* clip = ScriptingObjectGetCachedPtr<AudioClip>(reinterpret_cast<ScriptingObjectPtr>(managedClip));
        ASSERT_NE(nullptr, clip);
        EXPECT_STREQ("Generated", clip->GetName());
        EXPECT_FLOAT_EQ(0.2f, clip->GetLength());
        AudioSource& source = MakeSpeaker({});
        source.SetAudioClip(clip);
        source.Play();
        manager->Update();
        ASSERT_TRUE(source.IsPlaying());
        size_t sounding = 0, other = 0;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); sounding < 9600 && std::chrono::steady_clock::now() < deadline;)
        {
            const std::vector<float> mixed = MixOnAnotherThread(480);
            for (size_t i = 0; i + 1 < mixed.size(); i += 2)
                if (mixed[i] == 0.5f && mixed[i + 1] == 0.5f)
                    ++sounding;
                else if (mixed[i] != 0.0f || mixed[i + 1] != 0.0f)
                    ++other;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<float> after = MixOnAnotherThread(4800);
        EXPECT_EQ(9600u, sounding);
        EXPECT_EQ(0u, other);
        EXPECT_EQ(0.0f, Peak(after));
        EXPECT_EQ(c.array, g_ReaderLargest.load());
        EXPECT_EQ(c.onMain, g_ReaderOnMain.load());
        if (c.stream)
        {
            // Rewound to 0 as the play began (and at each end of the source it read ahead).
            EXPECT_GE(g_ReaderPositions.load(), 1);
            EXPECT_LT(g_ReaderPositions.load(), 1000);
        }
        source.Stop(true);
        DeleteEngineObject(clip);
        for (AudioSource* made : sources)
            DeleteEngineObject(made);
        sources.clear();
    }
}

// The sample provider's managed events reach the script's handlers on the producer's thread: the
// available event when a write takes the free frames down to the threshold (100: 150 -> 100 raises
// it, 100 -> 60 does not), the overflow event with the frames discarded.
TEST_F(AudioScriptFilterTest, TheSampleProviderRaisesItsManagedEventsOnTheProducersThread)
{
    using namespace VeltoEngine::Experimental::Audio;
    g_ProviderEvents.clear();
    const ::AudioSampleProvider::ProviderId id = ::AudioSampleProvider::Create(2, 1000);  // 1024 frames
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.AudioModule.dll"), "VeltoEngine.Experimental.Audio",
                                                   "AudioSampleProvider");
    ASSERT_NE(nullptr, klass);
    auto* managedProvider = static_cast<VeltoEngine::Experimental::Audio::AudioSampleProvider*>(managed::ObjectNew(klass));
    managedProvider->m_Id = id;
    AudioSampleProvider_InternalSetScriptingPtr(id, managedProvider);
    AudioSampleProvider_add_sampleFramesAvailable(managedProvider, managed::DelegateNew(SampleFramesHandlerClass(), nullptr, g_Feeder.frames));
    AudioSampleProvider_add_sampleFramesOverflow(managedProvider, managed::DelegateNew(SampleFramesHandlerClass(), nullptr, g_Feeder.frames));
    ::AudioSampleProvider* provider = nullptr;
    ASSERT_TRUE(::AudioSampleProvider::Acquire(id, &provider));
    provider->SetFreeFrameThreshold(100);
    provider->SetAvailableEventEnabled(true);
    AudioLogRecorder log;
    std::thread producer([&] {
        g_ProducerThread = std::this_thread::get_id();
        const std::vector<float> frames(2 * 1024, 0.25f);
        EXPECT_EQ(874u, provider->QueueSampleFrames(frames.data(), 874));  // 150 free
        EXPECT_EQ(50u, provider->QueueSampleFrames(frames.data(), 50));    // 100 free: available
        EXPECT_EQ(40u, provider->QueueSampleFrames(frames.data(), 40));    // 60 free: nothing
        EXPECT_EQ(60u, provider->QueueSampleFrames(frames.data(), 200));   // 140 discarded
    });
    producer.join();
    ASSERT_EQ(2u, g_ProviderEvents.size());
    EXPECT_EQ(managedProvider, g_ProviderEvents[0].provider);
    EXPECT_EQ(924u, g_ProviderEvents[0].frames);
    EXPECT_EQ(140u, g_ProviderEvents[1].frames);
    EXPECT_TRUE(g_ProviderEvents[0].onProducer && g_ProviderEvents[1].onProducer);
    EXPECT_EQ(1u, log.Count("AudioSampleProvider buffer overflow. 140 sample frames discarded."));
    // Removed handlers hear nothing more.
    AudioSampleProvider_remove_sampleFramesOverflow(managedProvider, managed::DelegateNew(SampleFramesHandlerClass(), nullptr, g_Feeder.frames));
    const std::vector<float> more(2 * 10, 0.25f);
    EXPECT_EQ(0u, provider->QueueSampleFrames(more.data(), 10));
    EXPECT_EQ(2u, g_ProviderEvents.size());
    provider->Release();
    ::AudioSampleProvider::ReleaseById(id);
}
