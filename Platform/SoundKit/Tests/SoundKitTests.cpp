// The kit's mixing, clock, voices, threads, outputs and formats, on the pumped output (and SDL's
// dummy driver for the device output).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/SoundKit/SoundBankFormat.h"
#include "Platform/SoundKit/SoundKit.h"

namespace
{
    // Sleeps a little between looks until the step reports done. The minute is only a guard against
    // a hang: a loaded machine takes as long as it takes.
    template<class Step>
    bool SoundKitEventually(Step step)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The step runs before the deadline is looked at, so it is tried at least once, and a
        // success that comes late still counts.
        while (!step())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Writes the lowest byte first whatever the machine's own byte order: 0x01020304 becomes 04 03
    // 02 01. Put16 does the same for two bytes.
    void Put32(std::vector<unsigned char>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void Put16(std::vector<unsigned char>& out, uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }

    // A 16-bit PCM WAV of the given interleaved samples.
    std::vector<unsigned char> Wav16(const std::vector<int16_t>& samples, int channels, int rate)
    {
        std::vector<unsigned char> out;
        const uint32_t dataBytes = uint32_t(samples.size() * 2);
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size counts everything after its own field: 4 bytes of WAVE, 24 of the format
        // chunk, 8 of the data chunk's header and the samples. 200 bytes of samples give 236.
        Put32(out, 36 + dataBytes);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        // The format chunk has 16 bytes, and format tag 1 says uncompressed PCM.
        Put32(out, 16);
        Put16(out, 1);
        Put16(out, uint16_t(channels));
        Put32(out, uint32_t(rate));
        // Bytes per second, followed by bytes per frame: mono at 48000 Hz gives 96000 and 2.
        Put32(out, uint32_t(rate * channels * 2));
        Put16(out, uint16_t(channels * 2));
        Put16(out, 16);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        Put32(out, dataBytes);
        for (int16_t s : samples)
            Put16(out, uint16_t(s));
        return out;
    }

    // One sound of a test bank. The samples are interleaved, and channels must not be 0 because
    // FloatBank divides by it.
    struct BankSound
    {
        int rate;
        int channels;
        std::vector<float> samples;
    };
    // Builds a bank in memory: the magic, the number of sounds, one 16-byte header for each sound
    // and then the samples of all sounds in the same order. The headers have to be complete before
    // the first sample, hence the two loops over the sounds.
    std::vector<unsigned char> FloatBank(const std::vector<BankSound>& sounds)
    {
        std::vector<unsigned char> out(kSoundBankMagic, kSoundBankMagic + 4);
        Put32(out, uint32_t(sounds.size()));
        for (const BankSound& s : sounds)
        {
            Put32(out, uint32_t(s.rate));
            Put16(out, uint16_t(s.channels));
            Put16(out, FMOD_SOUND_FORMAT_PCMFLOAT);
            // Frames first, then bytes: six samples in two channels are 3 frames and 24 bytes.
            Put32(out, uint32_t(s.samples.size() / size_t(s.channels)));
            Put32(out, uint32_t(s.samples.size() * 4));
        }
        for (const BankSound& s : sounds)
            for (float f : s.samples)
            {
                uint32_t bits;
                // Copies the float's bits unchanged into an integer, so that Put32 can write them
                // in a fixed byte order.
                std::memcpy(&bits, &f, 4);
                Put32(out, bits);
            }
        return out;
    }

    // A configuration with a single driver. The rate and mode describe what that driver reports,
    // while the system's own mixing rate is set separately in PumpedSystem.
    FMOD_PUMPED_OUTPUT_CONFIG OneDriver(int rate = 48000, int mode = FMOD_SPEAKERMODE_STEREO)
    {
        FMOD_PUMPED_OUTPUT_CONFIG config;
        FMOD_PUMPED_DRIVER driver;
        driver.name = "Test speakers";
        driver.guid = FMOD_GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
        driver.rate = rate;
        driver.speakerMode = mode;
        config.drivers.push_back(driver);
        // Tests that count blocks rely on this length: 3072 frames are three blocks.
        config.defaultBufferLength = 1024;
        return config;
    }

    // A system on the pumped output at 48000 Hz stereo.
    class PumpedSystem
    {
    public:
        // The configuration has to be in place before the system is asked for the pumped output,
        // and the format and voice counts are set before init. The checks are EXPECT because the
        // ASSERT macros return from the function, which a constructor does not allow.
        explicit PumpedSystem(int realVoices = 32, int maxChannels = 64, int rate = 48000)
        {
            FMOD_PUMPED_OUTPUT_CONFIG config = OneDriver();
            FMOD_SetPumpedOutputConfig(&config);
            EXPECT_EQ(FMOD_OK, FMOD_System_Create(&system));
            EXPECT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_PUMPED));
            EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 1));
            EXPECT_EQ(FMOD_OK, system->setSoftwareChannels(realVoices));
            EXPECT_EQ(FMOD_OK, system->init(maxChannels, 0, nullptr));
        }
        ~PumpedSystem()
        {
            // The system goes first, while the configuration its output reads is still there.
            // Removing the configuration afterwards keeps it from reaching the next test.
            EXPECT_EQ(FMOD_OK, system->release());
            FMOD_SetPumpedOutputConfig(nullptr);
        }
        FMOD::Sound* Open(const std::vector<unsigned char>& bytes, FMOD_MODE mode = FMOD_LOOP_OFF, int suggested = 0)
        {
            // Keeps a copy of the bytes for as long as the system lives, so a test can pass a
            // temporary. When the outer vector grows, the inner ones are moved and their data
            // stays at the same address, so pointers handed out earlier stay valid.
            m_Kept.push_back(bytes);
            FMOD_CREATESOUNDEXINFO info{};
            info.cbsize = sizeof(info);
            info.length = unsigned(bytes.size());
            info.suggestedsoundtype = suggested;
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(m_Kept.back().data()), mode | FMOD_OPENMEMORY, &info, &sound));
            return sound;
        }
        // The result is interleaved stereo: frame i has its left sample at 2 * i and its right one
        // at 2 * i + 1. The tests index it that way.
        std::vector<float> Pump(unsigned int frames)
        {
            std::vector<float> out(size_t(frames) * 2);
            EXPECT_EQ(FMOD_OK, system->pumpOutput(frames, out.data()));
            return out;
        }
        uint64_t Clock()
        {
            unsigned hi = 0, lo = 0;
            (void)system->getDSPClock(&hi, &lo);
            // The kit reports its 64-bit clock in two 32-bit halves; the high half is widened
            // before the shift so that no bits are lost.
            return uint64_t(hi) << 32 | lo;
        }
        FMOD::System* system = nullptr;

    private:
        // Members are destroyed after the destructor's body, so these bytes outlive the system
        // released there.
        std::vector<std::vector<unsigned char>> m_Kept;
    };

    // The count is in samples, so for a stereo WAV it is twice the number of frames. The value
    // 16384 becomes 16384 / 32768 = 0.5 in float.
    std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames, value); }
}

// Pan turns down the side it moves away from and leaves the other at full level. With pan 0.5 the
// left side gets 0.5 * (1 - 0.5) = 0.25 and the right one stays at 0.5; at the centre neither side
// is reduced.
TEST(SoundKitMixTest, VolumeAndPanScaleEachSideAsTheMixRulesSay)
{
    PumpedSystem kit;
    FMOD::Sound* sound = kit.Open(Wav16(Constant(4096, 16384), 1, 48000));  // 0.5 in float
    struct Case
    {
        float volume, pan, left, right;
    } cases[] = {{1.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.25f, 0.25f}, {1.0f, 0.5f, 0.25f, 0.5f}, {1.0f, -1.0f, 0.5f, 0.0f}};
    for (const Case& c : cases)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused, so volume and pan are in place before the first frame is mixed. An
        // output that mixes on its own thread needs the same order.
        ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        ASSERT_EQ(FMOD_OK, channel->setVolume(c.volume));
        ASSERT_EQ(FMOD_OK, channel->setPan(c.pan));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        const std::vector<float> out = kit.Pump(256);
        // Indices 100 and 101 are the two sides of frame 50.
        EXPECT_FLOAT_EQ(c.left, out[100]) << c.volume << " " << c.pan;
        EXPECT_FLOAT_EQ(c.right, out[101]) << c.volume << " " << c.pan;
        // Without the stop, the next case would be mixed on top of this one.
        ASSERT_EQ(FMOD_OK, channel->stop());
    }
}

TEST(SoundKitMixTest, AChannelReadsAtItsFrequencyWithLinearInterpolationAndLoopsByItsLoopPoints)
{
    PumpedSystem kit;
    // A ramp 0, 0.25, 0.5, 0.75 at 24000 Hz: at 48000 Hz output every second frame lies half-way.
    BankSound ramp{24000, 1, {0.0f, 0.25f, 0.5f, 0.75f}};
    // The loop mode is given to the bank, and the wrap expected below shows that its sub-sound
    // takes it over.
    FMOD::Sound* bank = kit.Open(FloatBank({ramp}), FMOD_LOOP_NORMAL, FMOD_SOUND_TYPE_BANK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, bank->getSubSound(0, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // The step is 24000 / 48000 = 0.5 source frames. Output frame 7 reads position 3.5, between
    // the last sample and the loop's first one: (0.75 + 0) / 2 = 0.375.
    const std::vector<float> out = kit.Pump(10);
    const float expected[10] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.375f, 0.0f, 0.125f};  // wraps to 0 after 0.75
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[size_t(i) * 2]) << i;

    // Loop points 1..2: after the first pass the channel repeats 0.25, 0.5.
    ASSERT_EQ(FMOD_OK, channel->stop());
    // The loop end is inclusive, so 1 to 2 is a loop of two frames. Playback still begins at frame
    // 0, before the loop.
    ASSERT_EQ(FMOD_OK, sound->setLoopPoints(1, FMOD_TIMEUNIT_PCM, 2, FMOD_TIMEUNIT_PCM));
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // One source frame for each output frame, so the expected values are plain samples without
    // interpolation.
    ASSERT_EQ(FMOD_OK, channel->setFrequency(48000.0f));
    const std::vector<float> looped = kit.Pump(7);
    const float loopExpected[7] = {0.0f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(loopExpected[i], looped[size_t(i) * 2]) << i;
}

TEST(SoundKitMixTest, AStepLongerThanTheLoopWrapsByWholeLoopLengthsAndStaysInsideTheLoop)
{
    PumpedSystem kit;
    BankSound ramp{48000, 1, {0.0f, 0.25f, 0.5f, 0.75f}};
    FMOD::Sound* bank = kit.Open(FloatBank({ramp}), FMOD_LOOP_NORMAL, FMOD_SOUND_TYPE_BANK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, bank->getSubSound(0, &sound));
    // A loop of two frames (2..3, the end of the samples) and a step of 7 frames.
    ASSERT_EQ(FMOD_OK, sound->setLoopPoints(2, FMOD_TIMEUNIT_PCM, 3, FMOD_TIMEUNIT_PCM));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    // A position past the end is expected at 2 + (position - 2) mod 2. From 0 the step leads to 7,
    // which is 2 + 5 mod 2 = 3; from there 10 gives 2 and 9 gives 3 again.
    ASSERT_EQ(FMOD_OK, channel->setFrequency(7.0f * 48000.0f));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<float> out = kit.Pump(6);
    // Positions 0, 7 -> 3, 10 -> 2, 9 -> 3, 10 -> 2, 9 -> 3.
    const float expected[6] = {0.0f, 0.75f, 0.5f, 0.75f, 0.5f, 0.75f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[size_t(i) * 2]) << i;
    unsigned int position = 0;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(2u, position);  // the next position, 10, is reported inside the loop
}

TEST(SoundKitMixTest, ANegativeFrequencyPlaysBackwards)
{
    PumpedSystem kit;
    BankSound ramp{48000, 1, {0.0f, 0.25f, 0.5f, 0.75f}};
    FMOD::Sound* bank = kit.Open(FloatBank({ramp}), FMOD_LOOP_OFF, FMOD_SOUND_TYPE_BANK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, bank->getSubSound(0, &sound));
    // One play of the four-frame ramp. The start is a position in frames, where 4 means just past
    // the last one, and ends tells whether the channel must be gone after the expected frames.
    struct Case
    {
        const char* what;
        FMOD_MODE mode;
        unsigned int start;
        float frequency;
        std::vector<float> expected;
        bool ends;
    } cases[] = {
        // From the last frame down to the first, then the channel ends.
        {"once from the end", FMOD_LOOP_OFF, 3, -48000.0f, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f}, true},
        // From the very end (the position a play can be set to), the last frame comes first.
        {"once from past the end", FMOD_LOOP_OFF, 4, -48000.0f, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}, true},
        // From the start of a sound that does not loop there is nothing before it: one frame, then the end.
        {"once from the start", FMOD_LOOP_OFF, 0, -48000.0f, {0.0f, 0.0f}, true},
        // A looping sound wraps from its first frame to its last.
        {"looping from the start", FMOD_LOOP_NORMAL, 0, -48000.0f, {0.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.75f, 0.5f}, false},
        // Half speed interpolates between neighbours, across the wrap too.
        {"looping at half speed", FMOD_LOOP_NORMAL, 1, -24000.0f, {0.25f, 0.125f, 0.0f, 0.375f, 0.75f, 0.625f}, false},
        // Three frames back at a time on a four-frame loop: 3, 0, 1, 2, 3.
        {"looping faster than the loop", FMOD_LOOP_NORMAL, 3, -3.0f * 48000.0f, {0.75f, 0.0f, 0.25f, 0.5f, 0.75f}, false},
    };
    for (const Case& c : cases)
    {
        // The mode is set on the sound before the play, so that the new channel starts with it.
        ASSERT_EQ(FMOD_OK, sound->setMode(c.mode));
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        ASSERT_EQ(FMOD_OK, channel->setPosition(c.start, FMOD_TIMEUNIT_PCM));
        // The step is the frequency divided by 48000. At -24000 it is -0.5, so from position 1 the
        // channel reads 1, 0.5, 0, then 3.5 across the wrap, 3 and 2.5, giving 0.25, 0.125, 0,
        // 0.375, 0.75 and 0.625.
        ASSERT_EQ(FMOD_OK, channel->setFrequency(c.frequency));
        float frequency = 0.0f;
        ASSERT_EQ(FMOD_OK, channel->getFrequency(&frequency));
        // The frequency is read back with its sign.
        EXPECT_EQ(c.frequency, frequency) << c.what;
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        const std::vector<float> out = kit.Pump(unsigned(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(c.expected[i], out[i * 2]) << c.what << " frame " << i;
        // An ended channel is retired by the update (its handle is gone), so the system's count of
        // playing channels tells whether it ended.
        ASSERT_EQ(FMOD_OK, kit.system->update());
        // Starts at a value no count can have, so a call that leaves it untouched fails the check.
        int playing = -1;
        ASSERT_EQ(FMOD_OK, kit.system->getChannelsPlaying(&playing));
        EXPECT_EQ(c.ends ? 0 : 1, playing) << c.what;
        // The handle of an ended channel is no longer valid, so only one that is still playing is
        // stopped. That also keeps the looping cases from sounding into the next.
        if (!c.ends)
            EXPECT_EQ(FMOD_OK, channel->stop()) << c.what;
    }
}

TEST(SoundKitMixTest, DelaysActOnTheirExactFrameAndEndsAreReportedInsideUpdate)
{
    PumpedSystem kit;
    FMOD::Sound* sound = kit.Open(Wav16(Constant(48000, 16384), 1, 48000));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    // The two numbers are the high and low halves of a 64-bit clock value. Start and end both fall
    // inside a block: 1500 is frame 476 of the second block and 2600 is frame 552 of the third.
    ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1500));
    ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 2600));
    // The callback is a plain function pointer, so its lambda can capture nothing and the counter
    // has to be static. It is reset because a static keeps its value when the test is repeated in
    // one process.
    static int ends = 0;
    ends = 0;
    ASSERT_EQ(FMOD_OK, channel->setCallback([](FMOD::Channel*, int type, void*, void*) {
        ends += type == FMOD_CHANNEL_CALLBACKTYPE_END ? 1 : 0;
        return FMOD_OK;
    }));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<float> out = kit.Pump(3072);  // three blocks of 1024
    // The start frame is the first one heard and the end frame the first one silent, so 2600 -
    // 1500 = 1100 frames sound.
    EXPECT_EQ(0.0f, out[1499 * 2]);
    EXPECT_EQ(0.5f, out[1500 * 2]);
    EXPECT_EQ(0.5f, out[2599 * 2]);
    EXPECT_EQ(0.0f, out[2600 * 2]);
    EXPECT_EQ(3072u, kit.Clock());
    EXPECT_EQ(0, ends);  // the mixer only marks the end
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ(1, ends);
    int playing = -1;
    ASSERT_EQ(FMOD_OK, kit.system->getChannelsPlaying(&playing));
    EXPECT_EQ(0, playing);

    // A stop on the calling thread reports at once.
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // This callback counts a call of whatever type, and the check after stop runs without an
    // update in between.
    ASSERT_EQ(FMOD_OK, channel->setCallback([](FMOD::Channel*, int, void*, void*) {
        ++ends;
        return FMOD_OK;
    }));
    ASSERT_EQ(FMOD_OK, channel->stop());
    EXPECT_EQ(2, ends);
}

TEST(SoundKitMixTest, OnlyTheRealVoiceCountIsHeardByPriorityAndThenLoudnessAndTheVirtualCountLimitsPlays)
{
    // One voice can be heard and two channels can exist, so a second play succeeds but becomes
    // virtual, and a third is refused.
    PumpedSystem kit(/*realVoices*/ 1, /*maxChannels*/ 2);
    FMOD::Sound* sound = kit.Open(Wav16(Constant(48000, 16384), 1, 48000));
    FMOD::Channel* quiet = nullptr;
    FMOD::Channel* loud = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &quiet));
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &loud));
    // The channels would give 0.125 and 0.5. Had both been mixed, the output would be 0.625, so
    // exactly 0.5 shows that one was left out.
    ASSERT_EQ(FMOD_OK, quiet->setVolume(0.25f));
    std::vector<float> out = kit.Pump(1024);
    EXPECT_FLOAT_EQ(0.5f, out[0]);  // only the louder one is heard
    bool isVirtual = false;
    ASSERT_EQ(FMOD_OK, quiet->isVirtual(&isVirtual));
    EXPECT_TRUE(isVirtual);
    unsigned int position = 0;
    ASSERT_EQ(FMOD_OK, quiet->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(1024u, position);  // a virtual voice advances silently

    // Priority 0 is the most important and channels start at 128, so the quiet channel takes the
    // voice: 0.5 * 0.25 = 0.125.
    ASSERT_EQ(FMOD_OK, quiet->setPriority(0));  // priority wins over loudness
    out = kit.Pump(1024);
    EXPECT_FLOAT_EQ(0.125f, out[0]);

    FMOD::Channel* third = nullptr;
    // The virtual channel counts towards the limit as well, so both places are taken.
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &third));
}

// A group's audibility factor counts in the choice of the voices heard, not in their level.
TEST(SoundKitMixTest, AGroupsAudibilityFactorWeighsItsChannelsInTheVoiceChoiceOnly)
{
    PumpedSystem kit(/*realVoices*/ 1, /*maxChannels*/ 2);
    FMOD::Sound* sound = kit.Open(Wav16(Constant(48000, 16384), 1, 48000));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createChannelGroup("Far", &group));
    FMOD::Channel* far = nullptr;
    FMOD::Channel* near = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &far));
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &near));
    ASSERT_EQ(FMOD_OK, far->setChannelGroup(group));
    // The near channel stays outside the group, so the group's factor does not touch it.
    ASSERT_EQ(FMOD_OK, near->setVolume(0.5f));
    // A negative factor is refused.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->setAudibilityFactor(-1.0f));
    ASSERT_EQ(FMOD_OK, group->setAudibilityFactor(0.25f));  // counts as 0.25 against the other's 0.5
    std::vector<float> out = kit.Pump(1024);
    // The far channel would have given 0.5, or 0.125 if the factor had scaled its level too. 0.25
    // is the near channel alone, 0.5 * 0.5.
    EXPECT_FLOAT_EQ(0.25f, out[0]);  // the near one, at its own level
    bool isVirtual = false;
    ASSERT_EQ(FMOD_OK, far->isVirtual(&isVirtual));
    EXPECT_TRUE(isVirtual);
    // The factor 1 makes the far channel count in full, 1.0 against 0.5, so the voice changes
    // hands with the next block.
    ASSERT_EQ(FMOD_OK, group->setAudibilityFactor(1.0f));
    out = kit.Pump(1024);
    EXPECT_FLOAT_EQ(0.5f, out[0]);  // the far one, heard whole
    EXPECT_EQ(FMOD_OK, group->release());
}

TEST(SoundKitMixTest, GroupsMixIntoTheirParentsThroughVolumeMuteAndUnits)
{
    PumpedSystem kit;
    FMOD::Sound* sound = kit.Open(Wav16(Constant(48000, 16384), 1, 48000));
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* outer = nullptr;
    FMOD::ChannelGroup* inner = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, kit.system->createChannelGroup("outer", &outer));
    ASSERT_EQ(FMOD_OK, kit.system->createChannelGroup("inner", &inner));
    // The channel's signal goes from inner through outer to the master group, so settings on outer
    // also act on what plays in inner.
    ASSERT_EQ(FMOD_OK, outer->addGroup(inner));
    ASSERT_EQ(FMOD_OK, outer->setVolume(0.5f));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    ASSERT_EQ(FMOD_OK, channel->setChannelGroup(inner));
    // 0.5 from the sound times outer's volume of 0.5. Each Pump starts a new block, which takes
    // over the settings made since the last one, so frame 0 already shows a change.
    EXPECT_FLOAT_EQ(0.25f, kit.Pump(64)[0]);

    // A unit doubling its input, on the inner group; bypassed it passes the input on.
    FMOD_DSP_DESCRIPTION doubler{};
    std::strcpy(doubler.name, "Doubler");
    // The length is in frames, so the loop covers length * outChannels samples. It uses one
    // channel count for both buffers, which fits here because the unit does not change the count.
    doubler.read = [](FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels) {
        for (unsigned int i = 0; i < length * unsigned(outChannels); ++i)
            out[i] = in[i] * 2;
        return FMOD_OK;
    };
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createDSP(&doubler, &unit));
    // The unit doubles inner's signal to 1.0 before outer halves it, which gives 0.5.
    ASSERT_EQ(FMOD_OK, inner->addDSP(unit, nullptr));
    EXPECT_FLOAT_EQ(0.5f, kit.Pump(64)[0]);
    ASSERT_EQ(FMOD_OK, unit->setBypass(true));
    EXPECT_FLOAT_EQ(0.25f, kit.Pump(64)[0]);

    // Muting outer silences the channel in inner too.
    ASSERT_EQ(FMOD_OK, outer->setMute(true));
    EXPECT_EQ(0.0f, kit.Pump(64)[0]);
    ASSERT_EQ(FMOD_OK, outer->setMute(false));
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, outer->getDSPHead(&head));
    ASSERT_EQ(FMOD_OK, head->setActive(false));  // an inactive head silences its group
    EXPECT_EQ(0.0f, kit.Pump(64)[0]);
    ASSERT_EQ(FMOD_OK, unit->release());
}

TEST(SoundKitThreadTest, MainThreadCallsDoNotWaitForARunningUnitAndAReleasedUnitIsFreedByALaterUpdate)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    // The test needs a mixer running on a thread of its own, because the unit's callback will
    // block it. The no-sound output provides one without a device.
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    // Small blocks keep the waits short: 256 frames at 48000 Hz last about 5.3 ms.
    ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(256, 4));
    ASSERT_EQ(FMOD_OK, system->init(32, 0, nullptr));
    // Static because the callbacks are plain function pointers and their lambdas can capture
    // nothing. They are atomic because the mixer and the test thread share them.
    static std::atomic<bool> inside{false}, letGo{false}, released{false};
    static std::thread::id mixerThread;
    inside = false;
    letGo = false;
    released = false;
    FMOD_DSP_DESCRIPTION blocking{};
    std::strcpy(blocking.name, "Blocking");
    blocking.read = [](FMOD_DSP_STATE*, float*, float*, unsigned int, int, int) {
        // Written before inside is set and read by the test after it has seen inside, so this
        // plain variable needs no lock. The mixer cannot write it again until letGo is set.
        mixerThread = std::this_thread::get_id();
        inside = true;
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FMOD_OK;
    };
    // The release callback shows the moment the unit is really freed, which is later than the
    // release call of the handle.
    blocking.release = [](FMOD_DSP_STATE*) {
        released = true;
        return FMOD_OK;
    };
    FMOD::DSP* unit = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, system->createDSP(&blocking, &unit));
    ASSERT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, master->addDSP(unit, nullptr));
    // From here on the mixer is known to be in the callback, so the calls below really run while a
    // block is being mixed.
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(std::this_thread::get_id(), mixerThread);
    // The mixer is inside the callback: main-thread changes and the release still return.
    EXPECT_EQ(FMOD_OK, master->setVolume(0.5f));
    // The handle is given up at once, but the unit has to outlive the block that is using it. A
    // later update frees it once that block has completed.
    EXPECT_EQ(FMOD_OK, unit->release());
    EXPECT_EQ(FMOD_OK, system->update());
    EXPECT_FALSE(released);  // the mixer still holds it
    // This has to come before the system's release: stopping the output joins the mixing thread,
    // which would otherwise wait in the callback for good.
    letGo = true;
    // The freeing happens inside update, so waiting alone would not do; update is called again and
    // again until the block is through.
    EXPECT_TRUE(SoundKitEventually([&] { return system->update() == FMOD_OK && released; }));
    EXPECT_EQ(FMOD_OK, system->release());
}

TEST(SoundKitFormatTest, BanksWavAndRawPCMOpenAndCompressedDataIsRefused)
{
    PumpedSystem kit;
    // Two sounds of different shape, so a header or sample offset mixed up between them would
    // show. The second has 6 samples in 2 channels, which is 3 frames.
    FMOD::Sound* bank = kit.Open(FloatBank({{22050, 1, {0.1f, 0.2f}}, {44100, 2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}}}), FMOD_DEFAULT, FMOD_SOUND_TYPE_BANK);
    ASSERT_NE(nullptr, bank);
    int count = 0;
    ASSERT_EQ(FMOD_OK, bank->getNumSubSounds(&count));
    EXPECT_EQ(2, count);
    FMOD::Sound* second = nullptr;
    ASSERT_EQ(FMOD_OK, bank->getSubSound(1, &second));
    unsigned int frames = 0;
    int channels = 0;
    float rate = 0;
    ASSERT_EQ(FMOD_OK, second->getLength(&frames, FMOD_TIMEUNIT_PCM));
    ASSERT_EQ(FMOD_OK, second->getFormat(nullptr, nullptr, &channels, nullptr));
    ASSERT_EQ(FMOD_OK, second->getDefaults(&rate, nullptr, nullptr, nullptr));
    EXPECT_EQ(3u, frames);
    EXPECT_EQ(2, channels);
    EXPECT_EQ(44100.0f, rate);

    // 100 interleaved values in 2 channels are 50 stereo frames.
    const std::vector<unsigned char> wav = Wav16(Constant(100, 1000), 2, 22050);
    EXPECT_NE(nullptr, kit.Open(wav));
    // One open that must fail: the bytes, the type the caller suggests and the error expected.
    struct Refused
    {
        const char* what;
        std::vector<unsigned char> bytes;
        int suggested;
        FMOD_RESULT result;
    } refused[] = {
        {"compressed suggestion", wav, FMOD_SOUND_TYPE_MPEG, FMOD_ERR_FORMAT},
        {"unknown bytes", {'O', 'g', 'g', 'S', 0, 0, 0, 0}, 0, FMOD_ERR_FORMAT},
        {"bank claiming more than it holds", FloatBank({{48000, 1, {0.5f, 0.5f}}}), FMOD_SOUND_TYPE_BANK, FMOD_ERR_FORMAT},
        {"bank suggested for a WAV", wav, FMOD_SOUND_TYPE_BANK, FMOD_ERR_FORMAT},
    };
    // Cuts the last float off the bank in the third entry. Its header still claims 2 frames and 8
    // bytes, but only 4 bytes follow. The index depends on the order of the table.
    refused[2].bytes.resize(refused[2].bytes.size() - 4);
    for (Refused& r : refused)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = unsigned(r.bytes.size());
        info.suggestedsoundtype = r.suggested;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(r.result, kit.system->createSound(reinterpret_cast<const char*>(r.bytes.data()), FMOD_OPENMEMORY, &info, &sound)) << r.what;
        // A refused open must leave the caller without a handle.
        EXPECT_EQ(nullptr, sound) << r.what;
    }

    // Raw PCM with its shape in the extra information.
    const std::vector<int16_t> raw = {16384, -16384};
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // The length is in bytes: 4 bytes of 16-bit mono are 2 frames. There is no header to read, so
    // the channel count, rate and format below are what gives the data its shape.
    info.length = 4;
    info.numchannels = 1;
    info.defaultfrequency = 8000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* rawSound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound(reinterpret_cast<const char*>(raw.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &info, &rawSound));
    ASSERT_EQ(FMOD_OK, rawSound->getLength(&frames, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(2u, frames);
}

TEST(SoundKitFormatTest, AHeldNonBlockingOpenStaysLoadingAndCannotPlayUntilReleased)
{
    PumpedSystem kit;
    const std::vector<unsigned char> wav = Wav16(Constant(100, 1000), 1, 48000);
    // Holding the stream thread makes the loading state certain. Without it this short WAV could
    // be loaded before the state is read.
    ASSERT_EQ(FMOD_OK, kit.system->holdStreamThread(true));
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_NONBLOCKING, &info, &sound));
    int state = -1;
    ASSERT_EQ(FMOD_OK, sound->getOpenState(&state, nullptr, nullptr));
    EXPECT_EQ(FMOD_OPENSTATE_LOADING, state);
    FMOD::Channel* channel = nullptr;
    // A sound that is still loading is refused even for a paused play.
    EXPECT_EQ(FMOD_ERR_NOTREADY, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    ASSERT_EQ(FMOD_OK, kit.system->holdStreamThread(false));
    // The load finishes on the stream thread some time after the hold ends, so the state is
    // polled.
    EXPECT_TRUE(SoundKitEventually([&] { return sound->getOpenState(&state, nullptr, nullptr) == FMOD_OK && state == FMOD_OPENSTATE_READY; }));
    EXPECT_EQ(FMOD_OPENSTATE_READY, state);
    EXPECT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
}

TEST(SoundKitOutputTest, SDLDummyDriverIsADeviceOfFortyEightKilohertzStereoThatMixesInRealTime)
{
    // SDL reads this variable when its audio subsystem starts, so it has to be set before the
    // system creates its output.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    // No pumped configuration is set here, so automatic choice does not pick the pumped output.
    ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_AUTODETECT));
    int drivers = 0;
    ASSERT_EQ(FMOD_OK, system->getNumDrivers(&drivers));
    ASSERT_EQ(1, drivers);
    char name[64] = {};
    FMOD_GUID guid{}, again{};
    ASSERT_EQ(FMOD_OK, system->getDriverInfo(0, name, sizeof(name), &guid));
    // Asked again without a name buffer, the same driver must give the same identifier. It is made
    // from the device's name, so it does not change between calls.
    ASSERT_EQ(FMOD_OK, system->getDriverInfo(0, nullptr, 0, &again));
    EXPECT_EQ(0, std::memcmp(&guid, &again, sizeof(guid)));
    EXPECT_NE(0u, guid.Data1);
    int rate = 0, mode = 0;
    ASSERT_EQ(FMOD_OK, system->getDriverCaps(0, nullptr, &rate, &mode));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, mode);
    ASSERT_EQ(FMOD_OK, system->init(32, 0, nullptr));
    unsigned int hi = 0, lo = 0;
    // The clock advances only when blocks are mixed, so a value above 0 shows that SDL's thread is
    // calling back.
    EXPECT_TRUE(SoundKitEventually([&] { return system->getDSPClock(&hi, &lo) == FMOD_OK && lo > 0; }));
    EXPECT_GT(lo, 0u);
    // Pumping is refused on an output that drives its own mixing.
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, system->pumpOutput(16, nullptr));
    EXPECT_EQ(FMOD_OK, system->release());
    // Removed again so that later tests in the same process do not get the dummy driver.
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SoundKitOutputTest, ErrorTextsAreIndexedByResultAndUnknownAboveTheTable)
{
    EXPECT_STREQ("No errors.", FMOD_ErrorString(FMOD_OK));
    EXPECT_STREQ("File not found.", FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND));
    // One number above the table and one below it; both must give the fallback text and not read
    // outside the table.
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(96));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(-1));
    // Indexed by speaker mode: mode 1 has one channel, mode 6 has eight.
    const int channels[] = {2, 1, 2, 4, 5, 6, 8, 2};
    for (int mode = 0; mode <= 7; ++mode)
        EXPECT_EQ(channels[mode], FMOD_SpeakerModeChannels(mode)) << mode;
}

namespace
{
    // A user stream's source: frame n of the ramp is n / 1000 in both channels; records each read.
    struct RampSource
    {
        // The number of the next ramp frame to hand out. The members written during the test are
        // atomic because the stream thread changes them while the test reads them.
        std::atomic<unsigned> next{0};
        std::atomic<int> reads{0};
        std::atomic<int> rewinds{0};
        std::atomic<unsigned> largestRequest{0};
        std::atomic<bool> readOnCaller{false};
        // The thread that builds the source, which is the test's own. A read arriving on it sets
        // readOnCaller.
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> notReadyOnce{false};
    };
    // The read and position callbacks get no pointer to the test's source, so they reach it here.
    // It is set before the stream is created, and the source is declared before the system so that
    // it is destroyed after it.
    RampSource* g_Ramp = nullptr;

    FMOD_RESULT RampRead(FMOD::Sound*, void* data, unsigned int bytes)
    {
        if (std::this_thread::get_id() == g_Ramp->caller)
            g_Ramp->readOnCaller.store(true);
        // Refuses one read and clears the flag in the same step. The refusal hands out no frame
        // and is not counted in reads.
        if (g_Ramp->notReadyOnce.exchange(false))
            return FMOD_ERR_NOTREADY;
        g_Ramp->reads.fetch_add(1);
        g_Ramp->largestRequest.store(std::max(g_Ramp->largestRequest.load(), bytes));
        float* out = static_cast<float*>(data);
        // A frame is two floats, 8 bytes, so a request of 20000 bytes is filled with 2500 frames.
        for (unsigned i = 0; i < bytes / 8; ++i)
        {
            const float value = float(g_Ramp->next.fetch_add(1)) / 1000.0f;
            out[2 * i] = out[2 * i + 1] = value;
        }
        return FMOD_OK;
    }
    // Makes the ramp go on from the given frame and counts the call. The position is taken as a
    // frame number, whatever unit is passed.
    FMOD_RESULT RampSetPosition(FMOD::Sound*, int, unsigned int position, unsigned int)
    {
        g_Ramp->next.store(position);
        g_Ramp->rewinds.fetch_add(1);
        return FMOD_OK;
    }

    // A user stream of stereo float frames read from the ramp source, bytes long in all.
    FMOD_CREATESOUNDEXINFO RampStreamInfo(unsigned int bytes)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.numchannels = 2;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.length = bytes;
        // The size of one read in frames: 2500 * 8 = 20000 bytes. A stream of 3000 frames
        // therefore needs more than one read.
        info.decodebuffersize = 2500;
        info.pcmreadcallback = &RampRead;
        info.pcmsetposcallback = &RampSetPosition;
        return info;
    }

    // Pumps blocks until the channel has mixed the wanted frames that are not silent (a stream that
    // starves waits in silence), giving the stream thread time, however long it is kept waiting.
    std::vector<float> PumpStream(PumpedSystem& kit, unsigned int frames)
    {
        std::vector<float> mixed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Ends with at least the wanted frames, as the last block is added whole, or with fewer
        // once a minute is over, so callers check the size before indexing.
        while (mixed.size() < size_t(frames) * 2 && std::chrono::steady_clock::now() < deadline)
        {
            const std::vector<float> block = kit.Pump(64);
            for (size_t i = 0; i < block.size(); i += 2)
                if (block[i] != 0.0f || block[i + 1] != 0.0f)
                {
                    mixed.push_back(block[i]);
                    mixed.push_back(block[i + 1]);
                }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return mixed;
    }
}

// A user sound opened as a stream is read on the stream thread a piece at a time (the decode buffer
// in frames), rewound to 0 when a channel starts it, and mixed in order; a source that is not ready
// is asked again; a looping stream rewinds its source at the end, one that does not loop ends.
TEST(SoundKitStreamTest, AUserStreamIsReadOnTheStreamThreadPieceByPieceAndRewindsWhenItLoops)
{
    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looping" : "once");
        RampSource ramp;
        g_Ramp = &ramp;
        // The first read is refused. The complete ramp expected below shows that the kit asks
        // again and loses no frame.
        ramp.notReadyOnce.store(true);
        PumpedSystem kit;
        FMOD_CREATESOUNDEXINFO info = RampStreamInfo(3000 * 2 * 4);  // 3000 frames
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF),
                                                   &info, &sound));
        unsigned int length = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(3000u, length);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(0, ramp.reads.load());  // nothing is read before a channel plays it
        // Moves the source away from its start, so that without a rewind at the play the ramp
        // would begin at 0.777.
        ramp.next.store(777);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        // A pass has 2999 frames that are not silent. The looping run asks for 4000, so it has to
        // go through the end and on into the second pass.
        const std::vector<float> mixed = PumpStream(kit, loop ? 4000 : 2999);
        ASSERT_GE(mixed.size(), size_t(2 * 2999));
        // Frame 0 is silent (its value is 0), so the list starts at frame 1.
        for (size_t f = 0; f < 2999; ++f)
        {
            ASSERT_FLOAT_EQ(float(f + 1) / 1000.0f, mixed[2 * f]) << f;
            ASSERT_FLOAT_EQ(mixed[2 * f], mixed[2 * f + 1]) << f;
        }
        EXPECT_FALSE(ramp.readOnCaller.load());
        // The largest request is exactly one piece, though the stream is longer.
        EXPECT_EQ(2500u * 8u, ramp.largestRequest.load());
        if (loop)
        {
            // After frame 2999 the source was rewound and the ramp starts again (its silent first
            // frame is not in the list).
            EXPECT_GE(ramp.rewinds.load(), 2);
            // Entries 0 to 2998 are frames 1 to 2999, so entry 2999 is the first one after the
            // wrap, frame 1 again.
            EXPECT_FLOAT_EQ(1.0f / 1000.0f, mixed[2 * 2999]);
            bool playing = false;
            EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
            EXPECT_TRUE(playing);
        }
        else
        {
            // The one rewind is that of the play; reaching the end causes no other.
            EXPECT_EQ(1, ramp.rewinds.load());
            (void)kit.Pump(64);
            // Set to true beforehand, so that only a real answer can turn it to false.
            bool playing = true;
            EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
            EXPECT_FALSE(playing);
        }
        EXPECT_EQ(FMOD_OK, sound->release());
        // Taken after release has returned, so a read from then on would raise the count.
        const int reads = ramp.reads.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(reads, ramp.reads.load());  // a released stream is not read again
    }
}

// A stream is read forwards only: at a negative frequency it holds where it is, silent and still
// playing, and plays on from there once its frequency is positive again.
TEST(SoundKitStreamTest, AStreamAtANegativeFrequencyHoldsSilentWhereItIs)
{
    RampSource ramp;
    g_Ramp = &ramp;
    PumpedSystem kit;
    FMOD_CREATESOUNDEXINFO info = RampStreamInfo(3000 * 2 * 4);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_LOOP_OFF, &info, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    // Set while the channel is paused, so that no frame is mixed at the positive frequency first.
    ASSERT_EQ(FMOD_OK, channel->setFrequency(-48000.0f));
    (void)SoundKitEventually([&] { return ramp.reads.load() >= 1; });
    // At least one piece has been read, so the silence below comes from holding the stream and not
    // from an empty ring.
    ASSERT_GE(ramp.reads.load(), 1);
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    const std::vector<float> held = kit.Pump(256);
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](float v) { return v == 0.0f; }));
    bool playing = false;
    ASSERT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_TRUE(playing);
    // Starts at 1, so the expected 0 has to come from the call.
    unsigned int position = 1;
    ASSERT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(0u, position);
    ASSERT_EQ(FMOD_OK, channel->setFrequency(48000.0f));
    // The ramp must begin at its first audible frame, which shows that the 256 held frames used up
    // nothing of the stream.
    const std::vector<float> mixed = PumpStream(kit, 100);
    ASSERT_GE(mixed.size(), size_t(200));
    for (size_t f = 0; f < 100; ++f)
        ASSERT_FLOAT_EQ(float(f + 1) / 1000.0f, mixed[2 * f]) << f;
    EXPECT_EQ(FMOD_OK, sound->release());
}

// A stream opened looping but played once ends at its length, even when the source was read past
// it and a block starts exactly at the end.
TEST(SoundKitStreamTest, AStreamOpenedLoopingButPlayedOnceEndsAtItsLength)
{
    RampSource ramp;
    g_Ramp = &ramp;
    PumpedSystem kit;
    // 3200 is a multiple of 64, so the end falls exactly between two blocks. It is more than one
    // piece of 2500 frames, so two reads are needed.
    FMOD_CREATESOUNDEXINFO info = RampStreamInfo(3200 * 2 * 4);  // 50 blocks of 64 frames
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_LOOP_NORMAL, &info, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    // Changes the channel alone; the sound keeps the loop mode it was opened with.
    ASSERT_EQ(FMOD_OK, channel->setMode(FMOD_LOOP_OFF | FMOD_SOFTWARE));
    (void)SoundKitEventually([&] { return ramp.reads.load() >= 2; });
    ASSERT_EQ(2, ramp.reads.load());  // the whole pass is buffered
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    size_t sounding = 0;
    bool playing = true;
    // 200 blocks are 12800 frames, four times the length, so a channel that wrongly looped would
    // leave the loop still playing and fail the checks below.
    for (int block = 0; block < 200 && playing; ++block)
    {
        const std::vector<float> mixed = kit.Pump(64);
        for (size_t i = 0; i < mixed.size(); i += 2)
            sounding += mixed[i] != 0.0f ? 1 : 0;
        ASSERT_EQ(FMOD_OK, channel->isPlaying(&playing));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(playing);
    EXPECT_EQ(3199u, sounding);  // frames 1 to 3199 (frame 0 is silent)
    EXPECT_EQ(FMOD_OK, sound->release());
}
