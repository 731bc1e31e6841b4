// 32 channels, each its own 48 kHz stereo 16-bit PCM sound at volume 0.5, mixed by the sound kit for
// 10 s of output (pumped, in 1024-frame blocks, through the audio manager's group layout: master,
// "FX_IgnoreVol", "FX_UseVol", with the master effect unit on the master group) against a plain loop
// converting and summing the same samples with the same gains. Nine repetitions of each,
// interleaved; the ratio is that of their median rates (the best ones swung 1.55x between two runs
// of a loaded machine).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    // Both benchmarks step through kOutputFrames in whole blocks, and 480000 / 1024 is 468.75, so
    // each iteration mixes 469 blocks, or 480256 frames. The excess is the same on both sides and
    // leaves their ratio alone.
    const int kChannels = 32;
    const int kRate = 48000;
    const unsigned kBlock = 1024;
    const unsigned kOutputFrames = 10 * kRate;
    const unsigned kSoundFrames = kRate;  // one second each, looped

    // Returns interleaved left and right samples. The factor index + 1 gives each channel its own
    // pitch and keeps channel 0 from being a constant; the peak of 8000 stays well inside the
    // 16-bit range.
    std::vector<int16_t> MakeSamples(int index)
    {
        std::vector<int16_t> samples(size_t(kSoundFrames) * 2);
        for (unsigned f = 0; f < kSoundFrames; ++f)
        {
            samples[f * 2] = int16_t(8000.0 * std::sin(0.01 * double(f) * double(index + 1)));
            samples[f * 2 + 1] = int16_t(8000.0 * std::cos(0.013 * double(f) * double(index + 1)));
        }
        return samples;
    }

    // The first call builds all 32 vectors and later calls return the same ones, so both mixes
    // read identical samples.
    std::vector<std::vector<int16_t>>& Sounds()
    {
        static std::vector<std::vector<int16_t>> sounds = [] {
            std::vector<std::vector<int16_t>> all;
            for (int i = 0; i < kChannels; ++i)
                all.push_back(MakeSamples(i));
            return all;
        }();
        return sounds;
    }

    // Passes the input through unchanged and advances the host's DSP clock by the block length.
    // The copy is sized by the input channel count alone, so `out` must hold at least that many
    // channels: 1024 stereo frames are 8192 bytes.
    int MasterProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
    {
        state->hostInternal->dspClock.fetch_add(frames, std::memory_order_relaxed);
        std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
        return 0;
    }

    // Owns a sound system with all 32 channels already playing, so that a caller only has to pump
    // it. The pumped output configuration is set before the system is created and cleared only
    // after the system is released.
    struct KitMix
    {
        FMOD::System* system = nullptr;
        KitMix()
        {
            FMOD_PUMPED_OUTPUT_CONFIG config;
            FMOD_PUMPED_DRIVER driver;
            driver.name = "Benchmark";
            config.drivers.push_back(driver);
            config.defaultBufferLength = int(kBlock);
            FMOD_SetPumpedOutputConfig(&config);
            (void)FMOD_System_Create(&system);
            (void)system->setOutput(FMOD_OUTPUTTYPE_PUMPED);
            (void)system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 1);
            (void)system->setSoftwareChannels(kChannels);
            (void)system->init(512, 0, nullptr);
            FMOD::ChannelGroup *master = nullptr, *ignore = nullptr, *use = nullptr;
            (void)system->getMasterChannelGroup(&master);
            // Value-initialised, so every field not assigned below is zero or null.
            AudioEffectDefinition definition{};
            definition.structSize = 136;
            definition.parameterStructSize = 64;
            std::strcpy(definition.name, "MasterDSP");
            definition.process = &MasterProcess;
            AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(definition);
            FMOD::DSP* unit = CreateAudioEffectUnit(wrapper, system, &GetAudioHostRecord(), nullptr, nullptr, nullptr);
            wrapper->Release();
            (void)master->addDSP(unit, nullptr);
            (void)system->createChannelGroup("FX_IgnoreVol", &ignore);
            (void)system->createChannelGroup("FX_UseVol", &use);
            (void)master->addGroup(ignore);
            (void)ignore->addGroup(use);
            // Each channel starts paused and is released last, so its volume and group are in
            // place before it can be heard.
            for (int i = 0; i < kChannels; ++i)
            {
                FMOD_CREATESOUNDEXINFO info{};
                info.cbsize = sizeof(info);
                // The length is in bytes: 96000 samples of two bytes make 192000. Raw memory has
                // no header to read, so channel count, rate and format must be given here too.
                info.length = unsigned(Sounds()[size_t(i)].size() * 2);
                info.numchannels = 2;
                info.defaultfrequency = kRate;
                info.format = FMOD_SOUND_FORMAT_PCM16;
                FMOD::Sound* sound = nullptr;
                FMOD::Channel* channel = nullptr;
                (void)system->createSound(reinterpret_cast<const char*>(Sounds()[size_t(i)].data()), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_LOOP_NORMAL, &info, &sound);
                (void)system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
                (void)channel->setVolume(0.5f);
                (void)channel->setChannelGroup(use);
                (void)channel->setPaused(false);
            }
        }
        ~KitMix()
        {
            (void)system->release();
            FMOD_SetPumpedOutputConfig(nullptr);
        }
    };

    // The same mix by hand: 16-bit to float, gain 0.5 each, summed per block.
    void PlainMix(std::vector<float>& out, unsigned& position)
    {
        // Every pass overwrites the same block, so `out` needs room for only one.
        for (unsigned done = 0; done < kOutputFrames; done += kBlock)
        {
            float* block = out.data();
            std::memset(block, 0, sizeof(float) * kBlock * 2);
            for (int c = 0; c < kChannels; ++c)
            {
                const int16_t* samples = Sounds()[size_t(c)].data();
                // Every channel starts the block at the same frame; the shared position moves on
                // only once all have been summed.
                unsigned at = position;
                for (unsigned f = 0; f < kBlock; ++f)
                {
                    // A peak sample of 8000 becomes about 0.122. The sum is not clipped and may
                    // exceed 1.
                    block[f * 2] += float(samples[at * 2]) * (0.5f / 32768.0f);
                    block[f * 2 + 1] += float(samples[at * 2 + 1]) * (0.5f / 32768.0f);
                    // The wrap can fall inside a block: from frame 47104 only 896 frames remain,
                    // so the last 128 come from the start of the sound and the next block begins
                    // at frame 128.
                    if (++at == kSoundFrames)
                        at = 0;
                }
            }
            position = (position + kBlock) % kSoundFrames;
            benchmark::DoNotOptimize(block);
        }
    }

    void BM_KitMix(benchmark::State& state)
    {
        // Built outside the timed loop, so creating the system and its sounds is not measured.
        // Playback carries on from one iteration to the next.
        KitMix mix;
        std::vector<float> out(size_t(kBlock) * 2);
        for (auto _ : state)
        {
            for (unsigned done = 0; done < kOutputFrames; done += kBlock)
                (void)mix.system->pumpOutput(kBlock, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        // One item is a whole 10 s mix, so the reported rate is mixes per second.
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_PlainMixBaseline(benchmark::State& state)
    {
        std::vector<float> out(size_t(kBlock) * 2);
        unsigned position = 0;
        for (auto _ : state)
            PlainMix(out, position);
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

// The names are looked up as strings in main, so renaming either function means changing them
// there as well.
BENCHMARK(BM_KitMix)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_PlainMixBaseline)->Unit(benchmark::kMillisecond)->Repetitions(9);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double kitRate = reporter.MedianRate("BM_KitMix"), plainRate = reporter.MedianRate("BM_PlainMixBaseline");
    // Rates are the inverse of times, so the plain rate comes first: 20 plain mixes a second
    // against 10 by the kit means the kit takes 2.00 times as long.
    const double slower = MeasuredRatio(plainRate, kitRate);
    if (std::isfinite(slower))
    {
        std::printf("Sound kit mix of 32 channels / plain loop, 10 s of 48 kHz stereo: %.2fx the loop's time\n", slower);
        // Each mix holds 10 s of sound, so 10 mixes a second is 100 times real time.
        std::printf("Sound kit mix against real time: %.0fx faster than real time\n", kitRate * 10.0);
    }
    // Reported even when the ratio is not finite and the lines above were not printed.
    ReportGoal("AudioMix", slower, 2.0, GoalBound::kAtMost);
    benchmark::Shutdown();
    StopEngine();
    return 0;
}
