// The audio extension manager over doubles of the engine's audio calls: definitions matched by the
// plug-in names attach script-side extensions to playing sources, hand them the properties scripts
// set beforehand, keep them in the update list and drop them when their source goes quiet.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;

namespace
{
    // What the doubles answer for one source.
    struct SourceState
    {
        // A source reached through g_Sources[...] before any test sets it up gets these defaults:
        // spatialized, playing and with no pending properties.
        bool spatialize = true;
        bool playing = true;
        // One property a script set before an extension was attached. The two names are
        // PropertyName ids, so a test must fill them with NameId for them to match what the
        // manager looks up.
        struct Pending
        {
            int32_t extension;
            int32_t property;
            float value;
        };
        std::vector<Pending> pending;
    };
    std::map<managed::Object*, SourceState> g_Sources;
    managed::Object* g_Listener = nullptr;
    int g_IsPlayingCalls = 0;
    std::string g_SpatializerPlugin = "TestSpatializer";
    int32_t g_NativeObject = 0;  // the address every live test object points at

    // Maps empty text to 0 and other text to 1 through 0x40000000: the mask keeps 30 bits and the
    // added 1 keeps a hash of 0 apart from the empty name. The tests and the PropertyName double
    // share this function, so ids agree within a run; no test may rely on a literal id, because
    // std::hash differs between libraries.
    int32_t NameId(const std::string& text) { return text.empty() ? 0 : int32_t(std::hash<std::string>{}(text) & 0x3fffffff) + 1; }
    std::string Utf8(managed::String* text)
    {
        // The runtime hands out a buffer that must go back through FreeText, so the text is copied
        // into the result first.
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8);
        managed::FreeText(utf8);
        return result;
    }

    // Stands in for the engine's name table. A null name gets id 0, the same as empty text, and
    // never reaches Utf8.
    void PropertyNameFromString(managed::String* name, int32_t* id) { *id = name == nullptr ? 0 : NameId(Utf8(name)); }
    managed::Object* SpatializerPluginName() { return managed::StringNew(g_SpatializerPlugin.c_str()); }
    managed::Object* DecoderPluginName() { return managed::StringNew("TestDecoder"); }
    std::map<managed::Object*, bool> g_AmbisonicClips;
    int g_OneShots = 0;
    // Looking up a clip no test registered inserts it as false, so unknown clips count as plain
    // ones.
    bool Ambisonic(managed::Object* clip) { return g_AmbisonicClips[clip]; }
    void PlayOneShotHelper(managed::Object*, managed::Object*, float) { ++g_OneShots; }
    bool Spatialize(managed::Object* source) { return g_Sources[source].spatialize; }
    bool IsPlaying(managed::Object* source)
    {
        // Counting the queries is how the tests measure the number of extensions a stop check
        // examined, since each examined one asks its source once.
        ++g_IsPlayingCalls;
        return g_Sources[source].playing;
    }
    int32_t Enabled(managed::Object*) { return 1; }
    // No source has a clip of its own here, so the play hook finds nothing ambisonic; the one-shot
    // test passes its clip as an argument instead.
    managed::Object* NoClip(managed::Object*) { return nullptr; }
    int32_t PendingCount(managed::Object* source) { return int32_t(g_Sources[source].pending.size()); }
    // at() turns an index past the pending list into an exception, where operator[] would read out
    // of bounds unnoticed.
    float PendingValue(managed::Object* source, int32_t i) { return g_Sources[source].pending.at(size_t(i)).value; }
    void PendingExtension(managed::Object* source, int32_t i, int32_t* name) { *name = g_Sources[source].pending.at(size_t(i)).extension; }
    void PendingProperty(managed::Object* source, int32_t i, int32_t* name) { *name = g_Sources[source].pending.at(size_t(i)).property; }
    void ClearPending(managed::Object* source, const int32_t* name)
    {
        // Drops all entries of one extension name and keeps the order of the rest. The remaining
        // entries shift down, so indices read before a clear no longer hold after it.
        std::erase_if(g_Sources[source].pending, [&](const SourceState::Pending& p) { return p.extension == *name; });
    }
    managed::Object* GetListener() { return g_Listener; }
    // Plays the engine's part in creating a scriptable object: it maps the System.Type back to its
    // class, allocates and runs the constructor. An exception from the constructor is not passed
    // on; the caller sees just the returned object, which may be null.
    managed::Object* CreateScriptableObject(managed::Object* type)
    {
        managed::Object* exception = nullptr;
        auto* created = static_cast<Object*>(managed::ObjectNewAndConstruct(managed::ClassFromSystemType(type), &exception));
        // The native pointer is set here because no engine object stands behind the instance;
        // g_NativeObject supplies an address, and its value is never read in these tests.
        if (created != nullptr)
            created->m_CachedPtr = &g_NativeObject;
        return created;
    }

    // The test extension records what the manager does to it.
    struct Record
    {
        std::vector<std::pair<int32_t, float>> written;
        int started = 0;
        int stopped = 0;
        int updated = 0;
    };
    // Keyed by the extension object, so each instance has its own counts. A std::map keeps
    // references to its entries valid while others are inserted, which lets a test hold a Record
    // across further calls.
    std::map<managed::Object*, Record> g_Records;
    void WriteProperty(SourceExtension* self, PropertyName name, float value) { g_Records[self].written.emplace_back(name.id, value); }
    void StartPlayback(SourceExtension* self) { ++g_Records[self].started; }
    void StopPlayback(SourceExtension* self) { ++g_Records[self].stopped; }
    void UpdateExtension(SourceExtension* self) { ++g_Records[self].updated; }

    managed::Image* AudioImage() { return managed::ImageFromName("VeltoEngine.AudioModule.dll"); }
    // Declares the class once per process, on first use, through the static initializer; later
    // calls return the same class. It goes into the audio module's own image under the AudioTests
    // namespace, which is where the definitions in these tests point.
    managed::Class* TestExtensionClass()
    {
        static managed::Class* klass = [] {
            auto test = managed::DeclareDerivedClass(AudioImage(), "AudioTests", "TestSpatializerExtension", managed::ClassOf<SourceExtension>());
            // The four methods are virtual and carry the names of the base's operations, so calls
            // the manager makes on a SourceExtension land in the recorders above. ReadProperty is
            // not declared and keeps the base's behaviour.
            test.InstanceMethod<&WriteProperty>("WriteProperty", managed::kMethodPublic | managed::kMethodVirtual).Param(0, managed::ClassOf<PropertyName>());
            test.InstanceMethod<&StartPlayback>("StartPlayback", managed::kMethodPublic | managed::kMethodVirtual);
            test.InstanceMethod<&StopPlayback>("StopPlayback", managed::kMethodPublic | managed::kMethodVirtual);
            test.InstanceMethod<&UpdateExtension>("UpdateExtension", managed::kMethodPublic | managed::kMethodVirtual);
            return test.Get();
        }();
        return klass;
    }

    class AudioExtensionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Internal calls are bound by full name to a bare address, so the compiler checks
            // neither the spelling nor the signature. A double must be changed together with the
            // internal call it replaces.
            const std::pair<const char*, const void*> doubles[] = {
                {"VeltoEngine.PropertyNameUtils::PropertyNameFromString_Injected", reinterpret_cast<const void*>(&PropertyNameFromString)},
                {"VeltoEngine.AudioSettings::GetSpatializerPluginName", reinterpret_cast<const void*>(&SpatializerPluginName)},
                {"VeltoEngine.AudioSettings::GetAmbisonicDecoderPluginName", reinterpret_cast<const void*>(&DecoderPluginName)},
                {"VeltoEngine.AudioSource::get_spatializeInternal", reinterpret_cast<const void*>(&Spatialize)},
                {"VeltoEngine.AudioSource::get_isPlaying", reinterpret_cast<const void*>(&IsPlaying)},
                {"VeltoEngine.AudioSource::get_clip", reinterpret_cast<const void*>(&NoClip)},
                {"VeltoEngine.AudioClip::get_ambisonic", reinterpret_cast<const void*>(&Ambisonic)},
                {"VeltoEngine.AudioSource::PlayOneShotHelper", reinterpret_cast<const void*>(&PlayOneShotHelper)},
                {"VeltoEngine.Behaviour::get_enabled", reinterpret_cast<const void*>(&Enabled)},
                {"VeltoEngine.AudioSource::GetNumExtensionProperties", reinterpret_cast<const void*>(&PendingCount)},
                {"VeltoEngine.AudioSource::ReadExtensionPropertyValue", reinterpret_cast<const void*>(&PendingValue)},
                {"VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", reinterpret_cast<const void*>(&PendingExtension)},
                {"VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", reinterpret_cast<const void*>(&PendingProperty)},
                {"VeltoEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", reinterpret_cast<const void*>(&ClearPending)},
                {"VeltoEngine.AudioExtensionManager::GetAudioListener", reinterpret_cast<const void*>(&GetListener)},
                {"VeltoEngine.ScriptableObject::CreateScriptableObjectInstanceFromType", reinterpret_cast<const void*>(&CreateScriptableObject)},
            };
            for (const auto& [name, function] : doubles)
                managed::AddInternalCall(name, function);
            // The manager's definitions, update list and plug-in names outlive a single test, so
            // they are cleared along with the doubles' state; otherwise a definition added by one
            // test would attach extensions in the next.
            AudioExtensionManager_Reset();
            g_Sources.clear();
            g_Records.clear();
            g_IsPlayingCalls = 0;
            g_Listener = nullptr;
            g_AmbisonicClips.clear();
            g_OneShots = 0;
        }
        // Leaves no definitions or tracked extensions behind for other tests in the same process.
        void TearDown() override { AudioExtensionManager_Reset(); }

        // The source is allocated without running a constructor. Its answers live in g_Sources, so
        // a test can change them later, for example to silence a playing source.
        AudioSource* NewSource(bool spatialize = true, bool playing = true)
        {
            auto* source = static_cast<AudioSource*>(managed::ObjectNew(managed::ClassOf<AudioSource>()));
            source->m_CachedPtr = &g_NativeObject;
            g_Sources[source].spatialize = spatialize;
            g_Sources[source].playing = playing;
            return source;
        }
        // Goes straight to the update list without the attach path: the extension knows its
        // source, but the source's spatializerExtension stays null and StartPlayback is not
        // called. That allows many extensions to share one source.
        SourceExtension* NewTrackedExtension(AudioSource* source)
        {
            managed::Object* exception = nullptr;
            auto* extension = static_cast<SourceExtension*>(managed::ObjectNewAndConstruct(TestExtensionClass(), &exception));
            extension->m_audioSource = source;
            AudioExtensionManager_TrackExtension(extension);
            return extension;
        }
        // The class has to exist before the definition's type is looked up by name, hence the
        // first call. "TestSpatializer" equals the plug-in name the double reports, which makes
        // the definition match.
        void AddTestDefinition()
        {
            (void)TestExtensionClass();
            AudioExtensionManager_AddSpatializerDefinition(NewSpatializerExtensionDefinition(
                "TestSpatializer", NewExtensionDefinition("VeltoEngine.AudioModule", "AudioTests", "TestSpatializerExtension")));
        }
    };
}

// The player's state: no definitions. Nothing attaches, and an update only runs its stop check
// over an empty list.
TEST_F(AudioExtensionTest, WithoutDefinitionsEveryAttachAnswersNull)
{
    AudioSource* source = NewSource();
    // A real listener object is supplied so that the null answer below comes from the missing
    // definition and not from a missing listener.
    g_Listener = managed::ObjectNew(managed::ClassOf<AudioListener>());
    static_cast<AudioListener*>(g_Listener)->m_CachedPtr = &g_NativeObject;

    EXPECT_EQ(nullptr, AudioExtensionManager_AttachSpatializer(source));
    EXPECT_EQ(nullptr, AudioExtensionManager_AttachAmbisonicDecoder(source));
    EXPECT_EQ(nullptr, AudioExtensionManager_AttachSpatializer(static_cast<AudioListener*>(g_Listener)));
    AudioSettings_InvokeOnAudioSourcePlay(source);
    AudioSettings_InvokeOnAudioManagerUpdate();
    EXPECT_EQ(0, AudioExtensionManager_GetTrackedExtensionCount());
    EXPECT_EQ(nullptr, source->spatializerExtension);
    // With an empty update list the stop check has no extension whose source it could ask.
    EXPECT_EQ(0, g_IsPlayingCalls);
    EXPECT_THROW(AudioSettings_InvokeOnAudioSourcePlay(nullptr), managed::Raised);
}

// A spatialized source's play attaches one extension of the matching definition's type, hands it
// the properties pending for its name (and only those), clears them, starts it and tracks it; a
// second play reuses it. A source with spatialize off gets none. Destroying the extension stops it,
// takes it out of the list and detaches it from its source.
TEST_F(AudioExtensionTest, ASpatializedPlayAttachesTracksAndFeedsTheMatchingExtension)
{
    AddTestDefinition();
    AudioSource* source = NewSource();
    // Pending properties are addressed by the extension's type name, not by the plug-in name
    // "TestSpatializer".
    const int32_t own = NameId("TestSpatializerExtension");
    const int32_t other = NameId("OtherExtension");
    // The foreign entry sits between the two matching ones, so a reader that clears while walking
    // the indices, or stops at the first mismatch, would miss "room".
    g_Sources[source].pending = {{own, NameId("gain"), 0.5f}, {other, NameId("gain"), 0.75f}, {own, NameId("room"), 0.25f}};

    AudioSettings_InvokeOnAudioSourcePlay(source);
    SourceExtension* extension = source->spatializerExtension;
    ASSERT_NE(nullptr, extension);
    EXPECT_EQ(TestExtensionClass(), managed::ObjectGetClass(extension));
    EXPECT_EQ(source, extension->m_audioSource);
    const Record& record = g_Records[extension];
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{NameId("gain"), 0.5f}, {NameId("room"), 0.25f}}), record.written);
    ASSERT_EQ(1u, g_Sources[source].pending.size());
    EXPECT_EQ(other, g_Sources[source].pending[0].extension);
    EXPECT_EQ(1, record.started);
    ASSERT_EQ(1, AudioExtensionManager_GetTrackedExtensionCount());
    EXPECT_EQ(extension, AudioExtensionManager_GetTrackedExtension(0));
    EXPECT_EQ(0, extension->m_ExtCollectionIndex);

    // The source already holds an extension, so this play must neither replace it nor add a second
    // list entry.
    AudioSettings_InvokeOnAudioSourcePlay(source);
    EXPECT_EQ(extension, source->spatializerExtension);
    EXPECT_EQ(1, AudioExtensionManager_GetTrackedExtensionCount());

    AudioSource* flat = NewSource(false);
    AudioSettings_InvokeOnAudioSourcePlay(flat);
    EXPECT_EQ(nullptr, flat->spatializerExtension);
    EXPECT_EQ(1, AudioExtensionManager_GetTrackedExtensionCount());

    // OnDestroy is looked up on the base class and invoked through the runtime by name. A managed
    // exception would arrive in the out parameter, which is why it is checked afterwards.
    managed::Method* onDestroy = managed::ClassGetMethodFromName(managed::ClassOf<SourceExtension>(), "OnDestroy", 0);
    ASSERT_NE(nullptr, onDestroy);
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(onDestroy, extension, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, g_Records[extension].stopped);
    EXPECT_EQ(0, AudioExtensionManager_GetTrackedExtensionCount());
    EXPECT_EQ(-1, extension->m_ExtCollectionIndex);
    EXPECT_EQ(nullptr, source->spatializerExtension);
}

// With n tracked extensions one update examines n / 8 + 1 of them, from where the last one stopped;
// every tracked extension is updated each time.
TEST_F(AudioExtensionTest, TheStopCheckExaminesAnEighthAndOneMore)
{
    // The division is integral: 17 / 8 + 1 = 3 and 7 / 8 + 1 = 1, so a list shorter than eight
    // still gets one check per update.
    for (const auto& [tracked, examined] : {std::pair{17, 3}, std::pair{7, 1}})
    {
        SCOPED_TRACE(tracked);
        // Without this the second round would start with the 17 extensions of the first and with
        // the stop index at 3.
        AudioExtensionManager_Reset();
        g_IsPlayingCalls = 0;
        AudioSource* source = NewSource();
        std::vector<SourceExtension*> extensions;
        for (int i = 0; i < tracked; ++i)
            extensions.push_back(NewTrackedExtension(source));
        AudioExtensionManager_UpdateExtensions();
        EXPECT_EQ(examined, g_IsPlayingCalls);
        // The index starts at 0 and moves one place per examined extension that stays, giving 3 of
        // 17 and then 1 of 7.
        EXPECT_EQ(examined % tracked, AudioExtensionManager_GetNextStopIndex());
        EXPECT_EQ(tracked, AudioExtensionManager_GetTrackedExtensionCount());
        for (SourceExtension* extension : extensions)
            EXPECT_EQ(1, g_Records[extension].updated);
    }
}

// A silent source's extension is stopped and leaves the list; the entry moved into its slot is the
// next one examined.
TEST_F(AudioExtensionTest, TheStopCheckDropsTheExtensionsOfSilentSources)
{
    AudioSource* silent = NewSource(true, false);
    AudioSource* playing = NewSource();
    // Tracked first, so it takes slot 0, where the check begins. Two entries allow 2 / 8 + 1 = 1
    // check, which this one uses up.
    SourceExtension* quiet = NewTrackedExtension(silent);
    SourceExtension* loud = NewTrackedExtension(playing);
    AudioExtensionManager_UpdateExtensions();
    EXPECT_EQ(1, g_Records[quiet].stopped);
    EXPECT_EQ(-1, quiet->m_ExtCollectionIndex);
    ASSERT_EQ(1, AudioExtensionManager_GetTrackedExtensionCount());
    EXPECT_EQ(loud, AudioExtensionManager_GetTrackedExtension(0));
    // The index does not advance after a removal: loud has moved from slot 1 to slot 0 and would
    // be skipped if it did.
    EXPECT_EQ(0, AudioExtensionManager_GetNextStopIndex());
    EXPECT_EQ(0, g_Records[loud].stopped);
}

// Removal swaps the last entry into the removed slot; removing an untracked extension changes nothing.
TEST_F(AudioExtensionTest, RemovingMovesTheLastEntryIntoTheSlot)
{
    AudioSource* source = NewSource();
    std::vector<SourceExtension*> extensions;
    for (int i = 0; i < 5; ++i)
        extensions.push_back(NewTrackedExtension(source));
    // The list goes from 0 1 2 3 4 to 0 1 4 3: the last extension takes slot 2 and its stored
    // index must follow, or a later removal of it would hit the wrong slot.
    AudioExtensionManager_UntrackExtension(extensions[2]);
    EXPECT_EQ(-1, extensions[2]->m_ExtCollectionIndex);
    EXPECT_EQ(2, extensions[4]->m_ExtCollectionIndex);
    ASSERT_EQ(4, AudioExtensionManager_GetTrackedExtensionCount());
    EXPECT_EQ(extensions[4], AudioExtensionManager_GetTrackedExtension(2));
    // Its index is already -1, which marks it as outside the list, so the second removal must
    // leave the moved entry in slot 2 alone.
    AudioExtensionManager_UntrackExtension(extensions[2]);
    EXPECT_EQ(4, AudioExtensionManager_GetTrackedExtensionCount());
    for (int i : {0, 1, 3})
        EXPECT_EQ(i, extensions[size_t(i)]->m_ExtCollectionIndex);
}

// A one-shot of an ambisonic clip attaches the source's decoder of the matching definition, without
// handing it properties, and makes it ready to play; a plain clip attaches nothing. Both play.
TEST_F(AudioExtensionTest, AnAmbisonicOneShotAttachesTheDecoder)
{
    (void)TestExtensionClass();
    AudioExtensionManager_AddAmbisonicDefinition(
        NewAmbisonicExtensionDefinition("TestDecoder", NewExtensionDefinition("VeltoEngine.AudioModule", "AudioTests", "TestSpatializerExtension")));
    AudioSource* source = NewSource();
    // The pending name matches the decoder's type, so the checks below show that a decoder is not
    // fed, rather than that nothing matched.
    g_Sources[source].pending = {{NameId("TestSpatializerExtension"), NameId("gain"), 0.5f}};
    auto clip = [](bool ambisonic) {
        auto* made = static_cast<AudioClip*>(managed::ObjectNew(managed::ClassOf<AudioClip>()));
        made->m_CachedPtr = &g_NativeObject;
        g_AmbisonicClips[made] = ambisonic;
        return made;
    };

    AudioSource_PlayOneShot(source, clip(false), 1.0f);
    EXPECT_EQ(nullptr, source->ambisonicExtension);
    EXPECT_EQ(1, g_OneShots);

    AudioSource_PlayOneShot(source, clip(true), 0.5f);
    SourceExtension* decoder = source->ambisonicExtension;
    ASSERT_NE(nullptr, decoder);
    EXPECT_EQ(source, decoder->m_audioSource);
    EXPECT_TRUE(g_Records[decoder].written.empty());
    EXPECT_EQ(1u, g_Sources[source].pending.size());
    EXPECT_EQ(1, g_Records[decoder].started);
    EXPECT_EQ(1, AudioExtensionManager_GetTrackedExtensionCount());
    // The source is spatialized by default, yet no spatializer definition was added, and the
    // decoder is kept in its own field.
    EXPECT_EQ(nullptr, source->spatializerExtension);
    EXPECT_EQ(2, g_OneShots);
}

// Removing the last entry while the stop check stands on it leaves the index past the shortened
// list: the check goes on from the start instead of reading beyond the end.
TEST_F(AudioExtensionTest, TheStopCheckWrapsWhenItRemovesTheLastEntry)
{
    std::vector<AudioSource*> sources;
    std::vector<SourceExtension*> extensions;
    for (int i = 0; i < 9; ++i)
    {
        // Each extension gets its own source so that the last one alone can be silenced.
        sources.push_back(NewSource());
        extensions.push_back(NewTrackedExtension(sources.back()));
    }
    for (int update = 0; update < 4; ++update)
        AudioExtensionManager_UpdateExtensions();  // two checks each
    // Nine entries give 9 / 8 + 1 = 2 checks per update, so four updates examine slots 0 to 7 and
    // the index comes to stand on slot 8, the last.
    ASSERT_EQ(8, AudioExtensionManager_GetNextStopIndex());
    g_Sources[sources[8]].playing = false;
    g_IsPlayingCalls = 0;
    AudioExtensionManager_UpdateExtensions();
    // The first check removes slot 8, leaving eight entries and an index equal to the count. The
    // second wraps to slot 0, finds it playing and moves on, which is why the index ends at 1.
    EXPECT_EQ(2, g_IsPlayingCalls);
    EXPECT_EQ(1, g_Records[extensions[8]].stopped);
    EXPECT_EQ(8, AudioExtensionManager_GetTrackedExtensionCount());
    EXPECT_EQ(1, AudioExtensionManager_GetNextStopIndex());
}
