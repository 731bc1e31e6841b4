// The Metal device's state caches, each against its baseline in one run. Depth-stencil state hits
// through the lock-free cache against building the same state through the Metal layer each time
// (descriptor, stencil descriptors, the device's creation); expected at least 10 times as fast.
// Raster-state interning hits on four threads against a std::shared_mutex-guarded
// std::unordered_map of the same keys; expected at least as fast.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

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

    void BM_RasterInternHits(benchmark::State& state)
    {
        if (state.thread_index() == 0)
        {
            for (int i = 0; i < kKeys; ++i)
            {
                const metal::RasterState key = RasterKey(i);
                (void)s_Caches->raster.Intern(&key);
            }
        }
        metal::RasterState keys[kKeys];
        for (int i = 0; i < kKeys; ++i)
            keys[i] = RasterKey(i);
        for (auto _ : state)
        {
            for (int i = 0; i < kLookups; ++i)
                benchmark::DoNotOptimize(s_Caches->raster.Intern(&keys[i % kKeys]));
        }
        state.SetItemsProcessed(state.iterations() * kLookups);
    }
    BENCHMARK(BM_RasterInternHits)->Threads(4)->Iterations(5)->Repetitions(3)->UseRealTime();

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

    void BM_RasterSharedMutexMap(benchmark::State& state)
    {
        if (state.thread_index() == 0)
        {
            for (int i = 0; i < kKeys; ++i)
                (void)MapIntern(RasterKey(i));
        }
        metal::RasterState keys[kKeys];
        for (int i = 0; i < kKeys; ++i)
            keys[i] = RasterKey(i);
        for (auto _ : state)
        {
            for (int i = 0; i < kLookups; ++i)
                benchmark::DoNotOptimize(MapIntern(keys[i % kKeys]));
        }
        state.SetItemsProcessed(state.iterations() * kLookups);
    }
    BENCHMARK(BM_RasterSharedMutexMap)->Threads(4)->Iterations(5)->Repetitions(3)->UseRealTime();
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
    PrintMetalRatio(reporter, "raster state on four threads", "BM_RasterInternHits", "interned", "BM_RasterSharedMutexMap", "through the shared-mutex map",
                    1.0, false);
    delete s_Caches;
    delete s_Cache;
    s_Device.reset();
    return 0;
}
