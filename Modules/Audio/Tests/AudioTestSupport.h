#pragma once
// The audio tests' world: the object model with the audio manager's class, the pumped output of the
// sound kit with drivers a test names, a recorder of the log, and recording doubles of the objects
// that play through the manager.
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Objects/GameObject.h"

// Everything the log printed while it lives.
class AudioLogRecorder
{
public:
    AudioLogRecorder();
    ~AudioLogRecorder();
    size_t Count(const std::string& text) const;
    const std::string& Text() const;
    void Clear();
};

// The pumped output, chosen by output 0, with the given drivers (one stereo 48000 Hz driver by
// default); restored to none on destruction.
class PumpedOutputScope
{
public:
    PumpedOutputScope();
    explicit PumpedOutputScope(const FMOD_PUMPED_OUTPUT_CONFIG& config);
    ~PumpedOutputScope();
    static FMOD_PUMPED_OUTPUT_CONFIG Default();
    static FMOD_PUMPED_DRIVER Driver(const char* name, int rate = 48000, int speakerMode = FMOD_SPEAKERMODE_STEREO);
    void Change(const FMOD_PUMPED_OUTPUT_CONFIG& config);
};

// The engine's file system while it lives (the kit opens files through it).
class AudioFileSystemScope
{
public:
    AudioFileSystemScope();
    ~AudioFileSystemScope();

private:
    bool m_Created;
};

// A manager made as loading makes one: reset, then deleted with the fixture.
AudioManager* MakeAudioManager();
void DeleteAudioManager(AudioManager* manager);
// Mixes frames of the manager's output on this thread; the samples (frames x channels).
std::vector<float> PumpAudio(AudioManager& manager, unsigned int frames);
// Writes the manager and reads it back into a new one, as the player loads its managers.
[[nodiscard]] bool WriteAndReadBackAudioManager(AudioManager& written, AudioManager& target);
// A file with the bytes, removed with the returned path's owner.
std::string WriteTemporaryFile(const std::vector<uint8_t>& bytes, const char* suffix);

// The order in which the manager reached the doubles.
std::vector<std::string>& AudioEvents();

class RecordingSource : public AudioSourceClient
{
public:
    explicit RecordingSource(std::string name) : m_Name(std::move(name)) {}
    void Update() override { AudioEvents().push_back(m_Name + " update"); }
    void FixedUpdate() override { AudioEvents().push_back(m_Name + " fixed update"); }
    void UpdatePauseState() override { AudioEvents().push_back(m_Name + " pause state"); }
    SoundChannel GetMainChannel() override { return channel; }
    void SetStartDelayInPlace() override { startDelayInPlace = true; }
    void ReleaseChannelGroups() override { AudioEvents().push_back(m_Name + " release groups"); }
    void AwakeAfterLoad(int) override { AudioEvents().push_back(m_Name + " awake"); }
    SoundChannel channel;
    bool startDelayInPlace = false;

private:
    std::string m_Name;
};

class RecordingListener : public AudioListenerClient
{
public:
    void Update() override { AudioEvents().push_back("listener update"); }
    void FixedUpdate() override { AudioEvents().push_back("listener fixed update"); }
    void ApplyFilters() override { AudioEvents().push_back("listener apply filters"); }
    void ReleaseFilterUnits() override { AudioEvents().push_back("listener release filters"); }
};

class RecordingClip : public AudioClipClient
{
public:
    void ReleaseSound() override { AudioEvents().push_back("clip release sound"); }
    bool IsPersistent() const override { return true; }
    void ReloadFromDisk() override { AudioEvents().push_back("clip reload"); }
    SoundClipLink* GetClipLink() override { return nullptr; }
};

class RecordingMixer : public AudioMixerClient
{
public:
    void Update(float) override { AudioEvents().push_back("mixer update"); }
    bool UsesUnscaledTime() const override { return false; }
    void ReleaseRuntime() override { AudioEvents().push_back("mixer release"); }
};

// A stand-in of the physics module's rigid body (class 54) and the physics module's interface
// answering its velocity.
class FakeRigidbody : public Component
{
public:
    FakeRigidbody(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Rigidbody); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Rigidbody); }
    float velocity[3] = {0, 0, 0};
};
// Installs the physics double in the interface slot while it lives.
class PhysicsDoubleScope
{
public:
    PhysicsDoubleScope();
    ~PhysicsDoubleScope();
};
