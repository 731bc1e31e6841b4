// The native effect host: definitions become units through their wrappers, the registry follows the
// registered plug-ins, and the translators keep the side-chain buffer and host data.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Audio/Tests/AudioTestSupport.h"

namespace
{
    // Value-initialisation zeroes the whole record, so callbacks and fields not set here stay null
    // or zero; a test fills in only the callbacks it needs. The two sizes are fixed numbers that
    // have to be changed together with the structures they describe.
    AudioEffectDefinition Definition(const char* name, uint64_t flags = 0)
    {
        AudioEffectDefinition definition{};
        definition.structSize = 136;
        definition.parameterStructSize = 64;
        definition.flags = flags;
        // Copies at most one byte less than the array holds, so the zero already in the last byte
        // still ends a name that is cut short.
        std::strncpy(definition.name, name, sizeof(definition.name) - 1);
        return definition;
    }

    // The pumped output is a member, so it exists before SetUp wakes the manager and is destroyed
    // only after TearDown has deleted it.
    class AudioEffectHostTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            manager = MakeAudioManager();
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
            ASSERT_NE(nullptr, manager->GetFMODSystem());
        }
        void TearDown() override { DeleteAudioManager(manager); }
        PumpedOutputScope output;
        AudioManager* manager = nullptr;
    };
}

TEST_F(AudioEffectHostTest, ADefinitionWhoseCreateFailsMakesTheUnitCreationAnswerUnsupported)
{
    AudioEffectDefinition definition = Definition("Refusing");
    // A non-zero answer from create is a refusal; the unit creation must turn it into a null unit
    // and an error code.
    definition.create = [](AudioEffectState*) { return 1; };
    AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(definition);
    FMOD_RESULT result = FMOD_OK;
    EXPECT_EQ(nullptr, CreateAudioEffectUnit(wrapper, manager->GetFMODSystem(), nullptr, nullptr, nullptr, nullptr, &result));
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, result);
    EXPECT_EQ(1, wrapper->GetReferenceCount());  // the failed unit gave its reference back
    wrapper->Release();
}

TEST_F(AudioEffectHostTest, TheRegistryFollowsThePluginsAndUnitsKeepTheirWrapperAfterAPluginLeaves)
{
    AudioEffectDefinition spatial = Definition("Spatial", kAudioEffectSpatializer);
    AudioEffectDefinition echo = Definition("Echo");
    // The array's address identifies the plug-in: the same pointer goes to the unregister call
    // below, which takes no count.
    AudioEffectDefinition* const definitions[] = {&spatial, &echo};
    RegisterAudioPlugin(definitions, 2);
    ASSERT_EQ(2u, manager->GetEffectWrappers().size());

    // A spatializer named in the settings but published by nobody gives an empty name.
    manager->m_SpatializerPlugin = "Missing";
    EXPECT_EQ("", std::string(manager->GetSpatializerPluginName().c_str()));
    manager->m_SpatializerPlugin = "Spatial";
    EXPECT_EQ("Spatial", std::string(manager->GetSpatializerPluginName().c_str()));
    manager->m_SpatializerPlugin = "Echo";  // not a spatializer
    EXPECT_EQ(nullptr, manager->FindSpatializerPlugin());

    // Borrowed from the registry without a reference of its own; after the plug-in leaves, the
    // pointer stays valid only because the unit still holds a reference.
    AudioEffectWrapper* echoWrapper = nullptr;
    for (AudioEffectWrapperRef& ref : manager->GetEffectWrappers())
        if (std::strcmp(ref.wrapper->GetDefinition().name, "Echo") == 0)
            echoWrapper = ref.wrapper;
    ASSERT_NE(nullptr, echoWrapper);
    void* spatializerData = nullptr;
    FMOD::DSP* unit = CreateAudioEffectUnit(echoWrapper, manager->GetFMODSystem(), nullptr, nullptr, nullptr, &spatializerData);
    ASSERT_NE(nullptr, unit);
    // One reference belongs to the registry and one to the unit, which is why the count falls from
    // 2 to 1 when the plug-in is unregistered.
    EXPECT_EQ(2, echoWrapper->GetReferenceCount());

    UnregisterAudioPlugin(definitions);
    EXPECT_TRUE(manager->GetEffectWrappers().empty());
    EXPECT_EQ(1, echoWrapper->GetReferenceCount());  // the unit keeps it
    char name[32] = {};
    ASSERT_EQ(FMOD_OK, unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Echo", name);
    ASSERT_EQ(FMOD_OK, unit->release());
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->update());
}

TEST_F(AudioEffectHostTest, ASideChainTargetThatSkippedBlocksStartsItsNextBlockWithAClearedBuffer)
{
    // The process callback captures nothing, so the sample it reads has to leave it through a
    // static.
    static float s_SeenAtStart;
    AudioEffectDefinition target = Definition("Target", kAudioEffectSideChainTarget);
    target.process = [](AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int) {
        s_SeenAtStart = state->sideChainBuffer[0];
        std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
        return 0;
    };
    AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(target);
    // One block of 1024 frames with two channels, 2048 floats. The unit receives the raw pointer,
    // so the vector must outlive it and must not be resized.
    std::vector<float> sideChain(1024 * 2, 0.0f);
    FMOD::DSP* unit = CreateAudioEffectUnit(wrapper, manager->GetFMODSystem(), nullptr, sideChain.data(), nullptr, nullptr);
    // The unit took its own reference when it was created, so the test can give up the one it got
    // from the creation.
    wrapper->Release();
    ASSERT_NE(nullptr, unit);
    ASSERT_EQ(FMOD_OK, manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(unit, nullptr));

    // Running every block: what a sender wrote before the block is seen, then cleared after it.
    (void)PumpAudio(*manager, 1024);
    // Stands in for a sender that writes before the block is mixed: the callback reads 0.75, and
    // after the block the same sample is 0 again.
    sideChain[0] = 0.75f;
    (void)PumpAudio(*manager, 1024);
    EXPECT_EQ(0.75f, s_SeenAtStart);
    EXPECT_EQ(0.0f, sideChain[0]);

    // Bypassed for several blocks: the next block starts cleared.
    ASSERT_EQ(FMOD_OK, unit->setBypass(true));
    (void)PumpAudio(*manager, 3 * 1024);
    // Written while the unit is still bypassed, after three skipped blocks. The first block after
    // the bypass ends must read 0 and not this stale 0.5.
    sideChain[0] = 0.5f;
    ASSERT_EQ(FMOD_OK, unit->setBypass(false));
    (void)PumpAudio(*manager, 1024);
    EXPECT_EQ(0.0f, s_SeenAtStart);
    ASSERT_EQ(FMOD_OK, unit->release());
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->update());
}
