#pragma once
// The effects library's test world: script components with real transforms, audio sources mixed
// through the sound kit's pumped output, line renderers with a material, projectors, and the
// game's and effects library's scripts. Every frame runs with a set engine delta; after the
// frame's scripts the audio manager updates and the output is pumped for that much time, so a
// test hears each frame (a play or a stop shows as non-zero or zero samples).
#include <memory>
#include <string>
#include <vector>

#include "GameScripts/Effects/Sound/PooledSound.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"

class AudioManager;
class AudioSource;

namespace effects_tests
{
    inline constexpr int kRate = 48000;
    // The level of the tone clips (every sample), and the silence clips' 0.
    inline constexpr float kToneLevel = 0.5f;

    // The test image filters ("EffectsTests.PlainFilter", "OpaqueFilter", "AfterScaleFilter",
    // "LdrFilter"): their OnRenderImage calls, the last receiver and pair of textures.
    struct FilterCallRecord
    {
        int count = 0;
        managed::Object* self = nullptr;
        managed::Object* source = nullptr;
        managed::Object* destination = nullptr;
        std::vector<std::string> order;  // "Start" and "OnRenderImage" as they ran
    };
    FilterCallRecord& FilterCalls();
}

class TagManager;

class EffectsWorldTest : public ScriptComponentTest
{
protected:
    EffectsWorldTest();
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T* Wrap(::Object* object)
    {
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
    }
    VeltoEngine::Transform* TransformOf(GameObject* gameObject);
    // A child game object under the parent (local pose kept).
    GameObject* NewChild(const char* name, GameObject* parent);

    // One frame of the delta: the scripts, the audio manager's update, then delta seconds of mixed
    // output; answers the loudest sample of that output.
    float Step(float delta = 0.05f);
    // Frames of the delta until the time passed (at least one).
    float StepFor(float seconds, float delta = 0.05f);
    float Delta() const;

    // A clip of constant samples (the tone level, or 0), mono at the world's rate.
    VeltoEngine::AudioClip* ToneClip(float seconds, const char* name = "Tone");
    VeltoEngine::AudioClip* SilenceClip(float seconds, const char* name = "Silence");
    // A 2D source on a new game object (inactive when asked), not playing on awake.
    VeltoEngine::AudioSource* NewSource(const char* name, GameObject* parent = nullptr, bool active = true);
    ::AudioSource* Native(VeltoEngine::AudioSource* source);

    template <class T>
    T* AddGameScript(const char* className, GameObject* object)
    {
        managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
        EXPECT_NE(nullptr, klass) << className;
        return static_cast<T*>(AddScript(object, klass)->GetInstance());
    }

    // An inactive prefab object with a source and, when asked, a PooledSound on it.
    VeltoEngine::Transform* NewSoundPrefab(const char* name, bool withSound = true);
    // A board on an inactive object "Board" with "Music" and "Effects" children; its pools and music
    // lists are the test's to fill before Activate().
    SoundBoard* NewBoard();
    void AddPool(SoundBoard* board, const char* name, int32_t key, VeltoEngine::Transform* prefab, int32_t count);
    void AddMusicList(SoundBoard* board, const char* name, std::initializer_list<VeltoEngine::AudioClip*> clips);
    // Activates the board's object and runs its first frame (Awake, Start: the pools fill).
    void Activate(SoundBoard* board);

    // The board's lists as seen from C++.
    static int32_t IdleCount(SoundBoard* board, int32_t poolIndex);
    static int32_t BusyCount(SoundBoard* board, int32_t key);  // -1 without an entry
    static int32_t BusyEntries(SoundBoard* board);
    static bool InQueue(managed::ListObject* queue, PooledSound* sound);
    static bool IsActive(VeltoEngine::Component* component);
    static VeltoEngine::Vector3 PositionOf(VeltoEngine::Component* component);
    static managed::ListObject* ClipList(std::initializer_list<VeltoEngine::AudioClip*> clips);
    static managed::String* Text(const char* text);

    AudioManager* audioManager = nullptr;
    TagManager* tags = nullptr;
};
