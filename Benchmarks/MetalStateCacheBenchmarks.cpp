// The Metal device's state caches, each against its baseline in one run. Depth-stencil state hits
// through the lock-free cache against building the same state through the Metal layer each time
// (descriptor, stencil descriptors, the device's creation); expected at least 10 times as fast.
// Raster-state interning hits on four threads against a std::shared_mutex-guarded
// std::unordered_map of the same keys; expected at least as fast. The two are timed in alternating
// rounds of one pass of the four threads each (wall-clock time, from the threads' start to the last
// one's end) for at least ten seconds, and the goal reads the median of the round pairs' ratios
// (that of the best repetitions of each, measured apart, swung between two runs of a loaded machine).
#include <benchmark/benchmark.h>

#include <barrier>
#include <cstdio>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/MetalBenchmarkSupport.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"
#include "Runtime/Utilities/xxHash32.h"

namespace
{
    const int kLookups = 200000;
    const int kKeys = 64;

    mtl::DeviceRef s_Device;
    metal::DepthState s_DepthStates[kKeys];
    metal::StencilState s_Stencil;
    metal::DepthStencilCache<mtl::DepthStencilStateRef>* s_Cache = nullptr;
    metal::StateCaches* s_Caches = nullptr;

    mtl::DepthStencilStateRef BuildState(const metal::DepthStencilKey& key)
    {
        auto descriptor = std::make_shared<mtl::DepthStencilDescriptor>();
        descriptor->depthCompareFunction = (mtl::CompareFunction)metal::DepthCompareFunction(key.depth->compare);
        descriptor->depthWriteEnabled = key.depth->write != 0 && key.depthWritesAllowed != 0;
        if (key.stencil != nullptr && key.stencilAllowed != 0)
        {
            for (mtl::StencilDescriptorRef* face : {&descriptor->frontFaceStencil, &descriptor->backFaceStencil})
            {
                auto stencil = std::make_shared<mtl::StencilDescriptor>();
                stencil->stencilCompareFunction = (mtl::CompareFunction)metal::StencilCompareFunction(key.stencil->front.compare);
                stencil->readMask = key.stencil->readMask;
                stencil->writeMask = key.stencil->writeMask;
                *face = stencil;
            }
        }
        descriptor->label = "DepthState";
        return s_Device->NewDepthStencilState(descriptor);
    }

    metal::DepthStencilKey KeyOf(int i) { return metal::MakeDepthStencilKey(&s_DepthStates[i % kKeys], &s_Stencil, false, false, true, true); }

    void BM_DepthStencilCacheHits(benchmark::State& state)
    {
        for (int i = 0; i < kKeys; ++i)
            (void)s_Cache->Get(KeyOf(i), &BuildState);
        for (auto _ : state)
        {
            for (int i = 0; i < kLookups; ++i)
                benchmark::DoNotOptimize(s_Cache->Get(KeyOf(i), &BuildState).get());
        }
        state.SetItemsProcessed(state.iterations() * kLookups);
    }
    BENCHMARK(BM_DepthStencilCacheHits)->Iterations(5)->Repetitions(3);

    void BM_DepthStencilBuiltEachTime(benchmark::State& state)
    {
        for (auto _ : state)
        {
            for (int i = 0; i < kLookups; ++i)
                benchmark::DoNotOptimize(BuildState(KeyOf(i)).get());
        }
        state.SetItemsProcessed(state.iterations() * kLookups);
    }
    BENCHMARK(BM_DepthStencilBuiltEachTime)->Iterations(5)->Repetitions(3);

    metal::RasterState RasterKey(int i)
    {
        GfxRasterState raster;
        raster.cullMode = i % 3;
        raster.depthBias = i;
        return metal::MakeRasterState(raster);
    }

    constexpr int kRasterThreads = 4;
    metal::RasterState s_RasterKeys[kKeys];

    // One pass of interning hits of one thread.
    void InternPass()
    {
        for (int i = 0; i < kLookups; ++i)
            benchmark::DoNotOptimize(s_Caches->raster.Intern(&s_RasterKeys[i % kKeys]));
    }

    struct RasterHash
    {
        size_t operator()(const metal::RasterState& key) const { return ComputeXXHash32(&key, sizeof(key), 0x8F37154B); }
    };
    struct RasterEqual
    {
        bool operator()(const metal::RasterState& a, const metal::RasterState& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
    };
    std::shared_mutex s_MapMutex;
    std::unordered_map<metal::RasterState, std::unique_ptr<metal::RasterState>, RasterHash, RasterEqual> s_Map;

    const metal::RasterState* MapIntern(const metal::RasterState& key)
    {
        {
            std::shared_lock<std::shared_mutex> lock(s_MapMutex);
            auto found = s_Map.find(key);
            if (found != s_Map.end())
                return found->second.get();
        }
        std::unique_lock<std::shared_mutex> lock(s_MapMutex);
        auto& slot = s_Map[key];
        if (slot == nullptr)
            slot = std::make_unique<metal::RasterState>(key);
        return slot.get();
    }

    // One pass of hits through the map of one thread.
    void MapPass()
    {
        for (int i = 0; i < kLookups; ++i)
            benchmark::DoNotOptimize(MapIntern(s_RasterKeys[i % kKeys]));
    }

    // Four threads, started once, that run one pass each of what they are given at a time: a side's
    // time is that from their start to the last one's end, with no thread made in it.
    class RasterThreads
    {
    public:
        RasterThreads()
        {
            for (int i = 0; i < kRasterThreads; ++i)
                m_Threads.emplace_back([this] {
                    for (;;)
                    {
                        m_Start.arrive_and_wait();
                        void (*pass)() = m_Pass;
                        if (pass == nullptr)
                            return;
                        pass();
                        m_Done.arrive_and_wait();
                    }
                });
        }
        ~RasterThreads()
        {
            m_Pass = nullptr;
            m_Start.arrive_and_wait();
            for (std::thread& thread : m_Threads)
                thread.join();
        }
        // The wall-clock seconds of one pass on every thread.
        double Run(void (*pass)())
        {
            m_Pass = pass;
            const double start = RoundClockSeconds(RoundClock::kWall);
            m_Start.arrive_and_wait();
            m_Done.arrive_and_wait();
            return RoundClockSeconds(RoundClock::kWall) - start;
        }

    private:
        void (*m_Pass)() = nullptr;  // written by the calling thread before the start, read after it
        std::barrier<> m_Start{kRasterThreads + 1};
        std::barrier<> m_Done{kRasterThreads + 1};
        std::vector<std::thread> m_Threads;
    };
}

int main(int argc, char** argv)
{
    s_Device = std::make_shared<mtl::Device>();
    for (int i = 0; i < kKeys; ++i)
        s_DepthStates[i] = metal::DepthState{(uint8_t)(i & 1), (uint8_t)(i % 9)};
    s_Stencil = metal::MakeStencilState(GfxStencilState());
    s_Cache = new metal::DepthStencilCache<mtl::DepthStencilStateRef>(kMemGfxDevice);
    s_Caches = new metal::StateCaches(kMemGfxDevice);

    BestRateReporter reporter;
    RunMetalBenchmarks(argc, argv, reporter);
    PrintMetalRatio(reporter, "depth-stencil state", "BM_DepthStencilCacheHits", "a cache hit", "BM_DepthStencilBuiltEachTime", "built through the layer",
                    10.0, false);

    for (int i = 0; i < kKeys; ++i)
    {
        s_RasterKeys[i] = RasterKey(i);
        (void)s_Caches->raster.Intern(&s_RasterKeys[i]);
        (void)MapIntern(s_RasterKeys[i]);
    }
    AlternatingResult raster;
    {
        RasterThreads threads;
        // The map's time over the cache's is the cache's rate over the map's. Four threads on the
        // process's cores go with how much of them the machine gives it over stretches of seconds:
        // blocks of about two seconds (40 rounds), at least ten seconds of them, more while the last
        // two lie more than 1.1 times apart.
        const AlternatingPlan plan{.roundsPerBlock = 40, .minSeconds = 10.0, .maxSeconds = 40.0, .steady = 1.1};
        raster = TimeAlternatingRoundsTimedBySides([&] { return threads.Run(&MapPass); }, [&] { return threads.Run(&InternPass); }, plan);
    }
    PrintAlternatingRounds("raster state on four threads, through the shared-mutex map against interned, one pass of each thread a round", raster);
    const double lookups = double(kRasterThreads) * kLookups;
    PrintMetalRatioOf("raster state on four threads", lookups / raster.secondSeconds, "interned", lookups / raster.firstSeconds,
                      "through the shared-mutex map", raster.ratio, 1.0, false);
    delete s_Caches;
    delete s_Cache;
    s_Device.reset();
    return 0;
}
