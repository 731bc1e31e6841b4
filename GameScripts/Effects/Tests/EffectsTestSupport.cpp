/*
 * Builds the world the effects tests run in: an environment registers engine classes, call tables
 * and small test scripts, and the fixture gives a test its audio manager, tag manager and
 * controlled frame time. Step ties them together: it sets the delta that scripts read, runs one
 * frame, updates the audio manager and pulls the matching stretch of mixed sound, whose peak tells
 * whether anything was audible. Boards and prefabs are built inactive, so pools and music lists
 * can be filled before Activate lets the board start. Clips get their samples from managed reader
 * methods found while the test image is declared.
 */
#include "GameScripts/Effects/Tests/EffectsTestSupport.h"

#include <algorithm>
#include <cmath>

#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Actors/NamedSoundList.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Export/System/DebugCalls.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Graphics/LineRenderer/LineRenderersLayer.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace ve = VeltoEngine;

effects_tests::FilterCallRecord& effects_tests::FilterCalls()
{
    // One record shared by all filters; SetUp and TearDown leave it alone, so counts and order run
    // on from test to test unless a test resets it.
    static FilterCallRecord s_Record;
    return s_Record;
}

namespace
{
    const char kEffectsTestAssembly[] = "EffectsTestScripts.dll";

    // Written by Step and read by scripts through the doubled Time call, so scripts see the same
    // delta that the sound output is pumped for.
    float g_EffectsDelta = 0.0f;
    float EffectsDeltaTime() { return g_EffectsDelta; }
    float EffectsFixedDeltaTime() { return 0.02f; }  // the game clock reads it

    void EffectsToneRead(managed::Array* data)
    {
        float* samples = static_cast<float*>(managed::ArrayElementAddress(data, sizeof(float), 0));
        // A constant level makes the peak independent of where in the clip playback stands, so a
        // change in the peak comes from volume or mixing.
        std::fill(samples, samples + managed::ArrayGetLength(data), effects_tests::kToneLevel);
    }
    void EffectsSilenceRead(managed::Array* data)
    {
        float* samples = static_cast<float*>(managed::ArrayElementAddress(data, sizeof(float), 0));
        std::fill(samples, samples + managed::ArrayGetLength(data), 0.0f);
    }
    // Tone and silence are the same at any offset, so a seek has nothing to do.
    void EffectsSetPosition(int32_t) {}
    // The image filters' OnRenderImage counts its calls and keeps the last pair it was handed.
    void EffectsFilterRender(managed::Object* self, managed::Object* source, managed::Object* destination)
    {
        ++effects_tests::FilterCalls().count;
        effects_tests::FilterCalls().self = self;
        effects_tests::FilterCalls().source = source;
        effects_tests::FilterCalls().destination = destination;
        effects_tests::FilterCalls().order.push_back("OnRenderImage");
    }
    // Writes to the same order list as the render callback, which lets a test check that Start
    // came before the first OnRenderImage.
    void EffectsFilterStart(managed::Object*) { effects_tests::FilterCalls().order.push_back("Start"); }

    struct EffectsReaders
    {
        // Filled when the test image is declared and read by EffectsClip, so no clip can be made
        // before that image is loaded.
        managed::Method *tone = nullptr, *silence = nullptr, *position = nullptr;
    } g_EffectsReaders;

    void DeclareEffectsTestScripts(managed::Image* image)
    {
        using namespace managed;
        auto feeder = DeclareDerivedClass(image, "EffectsTests", "ClipFeeder", GetCoreClass("System", "Object"));
        // The native readers take a plain managed array, which says nothing of its elements; the
        // parameter type is therefore declared by hand as a float array, to match the clip's
        // reader delegate.
        const TypeRef samples = ArrayOf(ClassFromName(GetCoreImage(), "System", "Single"));
        feeder.Method<&EffectsToneRead>("ReadTone").Param(0, samples);
        feeder.Method<&EffectsSilenceRead>("ReadSilence").Param(0, samples);
        feeder.Method<&EffectsSetPosition>("SetPosition");
        g_EffectsReaders.tone = ClassGetMethodFromName(feeder.Get(), "ReadTone", 1);
        g_EffectsReaders.silence = ClassGetMethodFromName(feeder.Get(), "ReadSilence", 1);
        g_EffectsReaders.position = ClassGetMethodFromName(feeder.Get(), "SetPosition", 1);

        // Image filters whose OnRenderImage carries each stage attribute, the tone-mapping one, or none.
        Class* behaviour = ClassOf<VeltoEngine::MonoBehaviour>();
        Class* renderTexture = ClassOf<VeltoEngine::RenderTexture>();
        struct FilterRow
        {
            const char* name;
            Class* stage;
            bool toLDR;
        };
        // Each row varies one thing: the stage attributes sit on separate filters and LdrFilter
        // carries the tone-mapping mark with no stage, so a difference from PlainFilter comes down
        // to one attribute.
        const FilterRow filters[] = {{"PlainFilter", nullptr, false},
                                     {"OpaqueFilter", ClassOf<VeltoEngine::ImageEffectOpaque>(), false},
                                     {"AfterScaleFilter", ClassOf<VeltoEngine::ImageEffectAfterScale>(), false},
                                     {"LdrFilter", nullptr, true}};
        for (const FilterRow& row : filters)
        {
            auto filter = DeclareDerivedClass(image, "EffectsTests", row.name, behaviour);
            MethodBuilder method = filter.InstanceMethod<&EffectsFilterRender>("OnRenderImage", kMethodPrivate).Param(0, renderTexture).Param(1, renderTexture);
            if (row.stage != nullptr)
                method.Attribute(row.stage);
            if (row.toLDR)
                method.Attribute(ClassOf<VeltoEngine::ImageEffectTransformsToLDR>());
        }
        // A filter with a Start of its own.
        auto starting = DeclareDerivedClass(image, "EffectsTests", "StartingFilter", behaviour);
        // Only this class has a Start; the filters above go without one, so both cases can be
        // tested.
        starting.InstanceMethod<&EffectsFilterStart>("Start", kMethodPrivate);
        starting.InstanceMethod<&EffectsFilterRender>("OnRenderImage", kMethodPrivate).Param(0, renderTexture).Param(1, renderTexture);
    }

    FMOD_PUMPED_OUTPUT_CONFIG EffectsOutputConfig()
    {
        FMOD_PUMPED_DRIVER driver;
        driver.name = "Speakers";
        driver.guid = FMOD_GUID{1, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        // Clips are created and Step counts its frames at this same rate, so one second of clip
        // lasts one second of stepped time at normal pitch.
        driver.rate = effects_tests::kRate;
        driver.speakerMode = FMOD_SPEAKERMODE_STEREO;
        FMOD_PUMPED_OUTPUT_CONFIG config;
        config.chosenByAutodetect = true;
        config.drivers.push_back(driver);
        config.defaultBufferLength = 1024;
        return config;
    }

    class EffectsTestEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            // The implementations have to be provided before the engine classes are set up, hence
            // this hook; the call tables and layers follow in the later one.
            ProvideAudioManagerClassImplementation();
            ProvideShaderClassImplementation();
            ProvideMaterialsClassImplementations();
            ProvideRendererClassImplementation();
            ProvideLineRendererClassImplementations();
            ProvideProjectorClassImplementation();
            ProvideTextureClassImplementations();  // the post-processing stack's textures
            ProvideRenderTextureClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterManagedSystemCalls();
            RegisterDebugCalls();            // the game's log lines
            RegisterRandomMathCurveCalls();  // random values and rotations
            InstallMaterialsLayer();         // per-renderer material instances
            RegisterAudioModuleImage();
            RegisterUIToolkitImage();
            RegisterGameEffectsScripts();
            // The name must match the one in the fixture's image list, or the test scripts would
            // not be found there.
            managed::RegisterImageContents(kEffectsTestAssembly, &DeclareEffectsTestScripts);
            // Instantiate copies the scripts' fields (the pool's sounds keep their own source).
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
            AudioModuleInitialize();
        }
        void TearDown() override
        {
            // The audio module goes down before the base environment, the reverse of the order in
            // which they came up.
            AudioModuleCleanup();
            ExportTestEnvironment::TearDown();
        }
    };
}
VELTO_TEST_ENVIRONMENT(EffectsTestEnvironment);

namespace
{
    std::unique_ptr<CallDouble> g_EffectsDeltaDouble, g_EffectsFixedDouble;
}

// The play library's input classes carry UI toolkit fields, so the game's assembly needs its images.
EffectsWorldTest::EffectsWorldTest()
    : ScriptComponentTest({"VeltoEngine.TextRenderingModule.dll", "VeltoEngine.UIModule.dll", "VeltoEngine.IMGUIModule.dll", kUIToolkitImageName,
                           "VeltoEngine.AudioModule.dll", kEffectsTestAssembly})
{
}

void EffectsWorldTest::SetUp()
{
    ScriptComponentTest::SetUp();
    tags = CreateObjectOfType<TagManager>();
    tags->Reset();
    SetManagerInSlot(kTagManagerSlot, tags);
    // Static because only its address is handed over: the config has to outlive SetUp, until
    // TearDown passes null.
    static const FMOD_PUMPED_OUTPUT_CONFIG config = EffectsOutputConfig();
    FMOD_SetPumpedOutputConfig(&config);
    g_EffectsDelta = 0.0f;
    g_EffectsDeltaDouble = std::make_unique<CallDouble>("VeltoEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&EffectsDeltaTime));
    g_EffectsFixedDouble = std::make_unique<CallDouble>("VeltoEngine.Time::get_fixedDeltaTime()", reinterpret_cast<const void*>(&EffectsFixedDeltaTime));
    // The reset comes before the install, otherwise it would wipe what the effects layer has just
    // put in.
    ResetGameServices();
    InstallGameEffectsLayer();
    LogTool::enabled = true;
    // The music watchers and replay routines of the boards the test leaves are collected later.
    expectAllCoroutinesFreed = false;
    audioManager = CreateObjectOfType<AudioManager>();
    audioManager->Reset();
    // The output config must already be set here, because the sound system is expected to exist
    // once this call returns.
    audioManager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Step uses the sound system without a null check, so a failed start ends SetUp at once.
    ASSERT_NE(nullptr, audioManager->GetFMODSystem());
}

void EffectsWorldTest::TearDown()
{
    // The base goes first, so that whatever it destroys still finds the tag and audio managers
    // alive.
    ScriptComponentTest::TearDown();
    // The slot is emptied before the delete, so it never points at a freed manager.
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DeleteEngineObject(tags);
    if (audioManager != nullptr)
        DeleteEngineObject(audioManager);
    audioManager = nullptr;
    g_EffectsDeltaDouble.reset();
    g_EffectsFixedDouble.reset();
    ResetGameServices();
    // Dropped after the audio manager is gone, since the manager's sound system was started with
    // it.
    FMOD_SetPumpedOutputConfig(nullptr);
}

// Returns the largest absolute sample over all channels. A delta of 0 still runs the frame and the
// audio update but pumps nothing, so the result is 0 even while a source plays.
float EffectsWorldTest::Step(float delta)
{
    g_EffectsDelta = delta;
    RunFrame(double(delta));
    // Runs after the scripts' frame, so sources started or changed in it are up to date before the
    // output is pumped.
    audioManager->Update();
    // Rounded, not truncated: at a rate of 48000, for instance, 0.02f is slightly below 0.02 and
    // would truncate to 959 frames instead of 960.
    const unsigned int frames = unsigned(std::lround(double(delta) * effects_tests::kRate));
    // The samples are interleaved, one per channel in each frame: 960 stereo frames need 1920
    // floats.
    std::vector<float> out(size_t(frames) * size_t(audioManager->GetSpeakerModeChannelCount()));
    if (frames > 0)
        EXPECT_EQ(FMOD_OK, audioManager->GetFMODSystem()->pumpOutput(frames, out.data()));
    float peak = 0.0f;
    for (float sample : out)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// Returns the highest peak of the steps. At least one step runs, even for 0 seconds, and the last
// may overshoot: 0.3 seconds at a delta of 0.2 takes two steps and ends at 0.4. The delta must be
// above zero for the loop to advance.
float EffectsWorldTest::StepFor(float seconds, float delta)
{
    float peak = 0.0f;
    float passed = 0.0f;
    do
    {
        peak = std::max(peak, Step(delta));
        // The small tolerance keeps a rounding shortfall in the summed deltas from adding an extra
        // step.
        passed += delta;
    } while (passed + 1e-4f < seconds);
    return peak;
}

ve::Transform* EffectsWorldTest::TransformOf(GameObject* gameObject) { return Wrap<ve::Transform>(gameObject->QueryComponent<Transform>()); }

GameObject* EffectsWorldTest::NewChild(const char* name, GameObject* parent)
{
    GameObject* child = NewGameObject(name);
    // The child's local position is kept, so its place in the world shifts with the parent's.
    EXPECT_TRUE(SetParent(*child->QueryComponent<Transform>(), parent->QueryComponent<Transform>(), kLocalPositionStays));
    return child;
}

float EffectsWorldTest::Delta() const { return g_EffectsDelta; }

namespace
{
    ve::AudioClip* EffectsClip(const char* name, float seconds, managed::Method* reader)
    {
        // The reader methods are static, so the delegates have no target object.
        managed::Delegate* read = managed::DelegateNew(ve::PCMReaderCallbackClass(), nullptr, reader);
        managed::Delegate* position = managed::DelegateNew(ve::PCMSetPositionCallbackClass(), nullptr, g_EffectsReaders.position);
        // The length is given in samples: half a second is half the rate. With a single channel,
        // that is also the number of floats the reader fills in all.
        return ve::AudioClip_Create(managed::StringNew(name), int32_t(std::lround(seconds * effects_tests::kRate)), 1, effects_tests::kRate, false,
                                    read, position);
    }
}

ve::AudioClip* EffectsWorldTest::ToneClip(float seconds, const char* name) { return EffectsClip(name, seconds, g_EffectsReaders.tone); }
ve::AudioClip* EffectsWorldTest::SilenceClip(float seconds, const char* name) { return EffectsClip(name, seconds, g_EffectsReaders.silence); }

ve::AudioSource* EffectsWorldTest::NewSource(const char* name, GameObject* parent, bool active)
{
    GameObject* go = parent != nullptr ? NewChild(name, parent) : NewGameObject(name, false);
    ::AudioSource* source = CreateObjectOfType<::AudioSource>();
    source->Reset();
    // Activating the object must not start a sound by itself; what a test hears then comes from an
    // explicit play.
    source->m_PlayOnAwake = false;
    go->AddComponentInternal(source);
    source->SetEnabledFlagInternal(true);
    // The flag only ever switches on: false does not deactivate a child that NewChild returned
    // active. Activation waits until the source is attached and enabled.
    if (active && !go->IsActive())
        go->Activate();
    return Wrap<ve::AudioSource>(source);
}

::AudioSource* EffectsWorldTest::Native(ve::AudioSource* source) { return ScriptingObjectGetCachedPtr<::AudioSource>(reinterpret_cast<ScriptingObjectPtr>(source)); }

ve::Transform* EffectsWorldTest::NewSoundPrefab(const char* name, bool withSound)
{
    // The prefab is left inactive, so it does not play or run scripts itself.
    ve::AudioSource* source = NewSource(name, nullptr, false);
    GameObject* go = Native(source)->GetGameObjectPtr();
    // Without the script, the prefab lets a test reach the board's handling of a pool prefab that
    // has no PooledSound.
    if (withSound)
        AddGameScript<PooledSound>("PooledSound", go)->source = source;
    return TransformOf(go);
}

SoundBoard* EffectsWorldTest::NewBoard()
{
    // The inactive holder holds back the board's Start, which fills the pools; pools and music
    // lists belong between this call and Activate.
    GameObject* holder = NewGameObject("Board", false);
    ve::AudioSource* music = NewSource("Music", holder, false);
    ve::AudioSource* effects = NewSource("Effects", holder, false);
    auto* board = AddGameScript<SoundBoard>("SoundBoard", holder);
    board->musicSource = music;
    board->effectsSource = effects;
    return board;
}

void EffectsWorldTest::AddPool(SoundBoard* board, const char* name, int32_t key, ve::Transform* prefab, int32_t count)
{
    // The getter makes the list on first read, so a new board needs no preparation.
    managed::ListOf<SoundPool*>(SoundBoard_GetPools(board)).Add(NewSoundPool(Text(name), key, prefab, count));
}

void EffectsWorldTest::AddMusicList(SoundBoard* board, const char* name, std::initializer_list<ve::AudioClip*> clips)
{
    auto* list = static_cast<NamedSoundList*>(managed::ObjectNew(managed::ClassOf<NamedSoundList>()));
    list->name = Text(name);
    NamedSoundList_SetClips(list, ClipList(clips));
    managed::ListOf<NamedSoundList*>(SoundBoard_GetMusicLists(board)).Add(list);
}

void EffectsWorldTest::Activate(SoundBoard* board)
{
    ve::GameObject_SetActive(ve::Component_get_gameObject(board), true);
    // A frame of zero length gives Start its chance to run without advancing time or pumping
    // sound.
    Step(0.0f);
}

// Takes the pool's position in the list, not its key, and does not check the range.
int32_t EffectsWorldTest::IdleCount(SoundBoard* board, int32_t poolIndex)
{
    return managed::ListOf<PooledSound*>(SoundPool_GetQueue(managed::ListOf<SoundPool*>(SoundBoard_GetPools(board))[poolIndex])).Count();
}

int32_t EffectsWorldTest::BusyCount(SoundBoard* board, int32_t key)
{
    const int32_t index = SoundBoard_FindPoolByKey(key, board->busy);
    // A result of -1 means the key has no registry entry, while 0 means the entry exists but holds
    // no sound.
    return index < 0 ? -1 : managed::ListOf<PooledSound*>(SoundPool_GetQueue(managed::ListOf<SoundPool*>(board->busy)[index])).Count();
}

// Counts entries, not sounds: two busy sounds under one key make one entry.
int32_t EffectsWorldTest::BusyEntries(SoundBoard* board) { return managed::ListOf<SoundPool*>(board->busy).Count(); }

bool EffectsWorldTest::InQueue(managed::ListObject* queue, PooledSound* sound)
{
    managed::ListOf<PooledSound*> list(queue);
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i] == sound)
            return true;
    return false;
}

// Reads the object's own flag, so a sound under an inactive parent can still count as active.
bool EffectsWorldTest::IsActive(ve::Component* component) { return ve::GameObject_get_activeSelf(ve::Component_get_gameObject(component)); }

ve::Vector3 EffectsWorldTest::PositionOf(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }

managed::ListObject* EffectsWorldTest::ClipList(std::initializer_list<ve::AudioClip*> clips)
{
    auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(AudioClipListClass()));
    // Clips are added in the given order and null is not filtered out, so a list with a missing
    // clip can be built on purpose.
    for (ve::AudioClip* clip : clips)
        managed::ListOf<ve::AudioClip*>(list).Add(clip);
    return list;
}

managed::String* EffectsWorldTest::Text(const char* text) { return managed::StringNew(text); }
