/*
 * Gives the audio tests their surroundings: scopes that put a log hook, an output configuration, a
 * file system or a physics interface into a process-wide slot, and helpers that make, pump and
 * serialize a manager. The hook, output and physics scopes set their slot to none on destruction
 * instead of restoring what was there, so two of a kind must not overlap. The recorded log text
 * and the event list are static and outlive the test that filled them.
 */
#include "Modules/Audio/Tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Tests/NullPhysicsTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    std::string s_Printed;
    bool RecordPrint(int, const char* format, va_list args)
    {
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Printed += buffer;
        return false;
    }
}

AudioLogRecorder::AudioLogRecorder()
{
    // All recorders share one buffer, so making a second one while the first lives erases the
    // first one's text.
    s_Printed.clear();
    SetLogPrintHook(RecordPrint);
}
AudioLogRecorder::~AudioLogRecorder() { SetLogPrintHook(nullptr); }
size_t AudioLogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    // The search resumes one character after a hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = s_Printed.find(text); at != std::string::npos; at = s_Printed.find(text, at + 1))
        ++count;
    return count;
}
const std::string& AudioLogRecorder::Text() const { return s_Printed; }
void AudioLogRecorder::Clear() { s_Printed.clear(); }

FMOD_PUMPED_DRIVER PumpedOutputScope::Driver(const char* name, int rate, int speakerMode)
{
    FMOD_PUMPED_DRIVER driver;
    driver.name = name;
    // Derived from the name alone, so a driver described twice under one name keeps its guid, as a
    // device list that changes needs.
    driver.guid = FMOD_GUID{uint32_t(std::hash<std::string>()(name)), 1, 2, {3, 4, 5, 6, 7, 8, 9, uint8_t(name[0])}};
    driver.rate = rate;
    driver.speakerMode = speakerMode;
    return driver;
}

FMOD_PUMPED_OUTPUT_CONFIG PumpedOutputScope::Default()
{
    FMOD_PUMPED_OUTPUT_CONFIG config;
    config.chosenByAutodetect = true;
    config.drivers.push_back(Driver("Speakers"));
    config.defaultBufferLength = 1024;
    return config;
}

PumpedOutputScope::PumpedOutputScope() : PumpedOutputScope(Default()) {}
PumpedOutputScope::PumpedOutputScope(const FMOD_PUMPED_OUTPUT_CONFIG& config) { FMOD_SetPumpedOutputConfig(&config); }
PumpedOutputScope::~PumpedOutputScope() { FMOD_SetPumpedOutputConfig(nullptr); }
void PumpedOutputScope::Change(const FMOD_PUMPED_OUTPUT_CONFIG& config) { FMOD_SetPumpedOutputConfig(&config); }

AudioManager* MakeAudioManager()
{
    AudioManager* manager = CreateObjectOfType<AudioManager>();
    manager->Reset();
    return manager;
}

void DeleteAudioManager(AudioManager* manager)
{
    if (manager != nullptr)
        DeleteEngineObject(manager);
}

std::vector<float> PumpAudio(AudioManager& manager, unsigned int frames)
{
    // 16 stereo frames make 32 floats. They start at zero, and a failed pump is reported without
    // ending the caller's test.
    std::vector<float> out(size_t(frames) * size_t(manager.GetSpeakerModeChannelCount()));
    EXPECT_EQ(FMOD_OK, manager.GetFMODSystem()->pumpOutput(frames, out.data()));
    return out;
}

bool WriteAndReadBackAudioManager(AudioManager& written, AudioManager& target)
{
    serializedwriter::SerializedFileWriter writer;
    writer.options.typeTrees = true;
    writer.AddObject(written, 1);
    // Declared before the read manager is created and destroyed after it is gone, so the file
    // system outlives the reads.
    AudioFileSystemScope files;
    CreateAsyncReadManager();
    const bool read = serializedwriter::WriteAndReadBack(writer, 1, target);
    DestroyAsyncReadManager();
    return read;
}

std::string WriteTemporaryFile(const std::vector<uint8_t>& bytes, const char* suffix)
{
    // The process id keeps test executables running side by side apart. An empty string is
    // returned when the file can't be opened.
    std::string path = std::string("/tmp/velto-audio-") + std::to_string(getpid()) + "-" + std::to_string(std::rand()) + suffix;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return std::string();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

std::vector<std::string>& AudioEvents()
{
    static std::vector<std::string> events;
    return events;
}

// Only the scope that found no file system owns one; a nested scope leaves the outer one's in
// place.
AudioFileSystemScope::AudioFileSystemScope() : m_Created(GetFileSystem() == nullptr)
{
    if (m_Created)
        CreateFileSystem();
}
AudioFileSystemScope::~AudioFileSystemScope()
{
    if (m_Created)
        DestroyFileSystem();
}

namespace
{
    class PhysicsDouble final : public NullPhysics
    {
    public:
        bool GetRigidbodyVelocity(Object& body, float velocity[3]) override
        {
            // Guards the cast below; for another type the velocity is left untouched.
            if (!body.Is(TYPEOF(Rigidbody)))
                return false;
            for (int i = 0; i < 3; ++i)
                velocity[i] = static_cast<FakeRigidbody&>(body).velocity[i];
            return true;
        }
    } s_PhysicsDouble;
}

PhysicsDoubleScope::PhysicsDoubleScope() { SetIPhysics(&s_PhysicsDouble); }
PhysicsDoubleScope::~PhysicsDoubleScope() { SetIPhysics(nullptr); }
