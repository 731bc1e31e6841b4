// The GI kit's frame: 16 precomputed rooms of 64 × 64 output (wall emission, a sky, a directional
// light), one Update and the wait for its solve with one worker thread, against the same solve as a
// plain loop over the link tables on the main thread (expected at most 1.25x its time). The kit's
// frame with a worker per processor is reported beside it, and so is the realtime GI step with 256
// unchanged lights (GILightsBenchmarks.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <mutex>
#include <thread>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/GILightsBenchmarks.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/GIKit/GeoAllocator.h"
#include "Platform/GIKit/KitLayouts.h"
#include "Platform/GIKit/KitMaterial.h"
#include "Platform/GIKit/KitRuntime.h"
#include "Testing/GIWriter/GIPrecompute.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    const int kGIBenchRooms = 16;
    const int kGIBenchSize = 64;
    const Geo::GeoGuid kGIBenchSky = {{0, 8}};
    const float kGIBenchLight[3] = {0.3f, -0.9f, 0.2f};

    // The kit's stream over a whole file read into memory.
    class GIBenchStream : public Geo::IGeoInputStream
    {
    public:
        // A file that cannot be opened leaves the stream empty, so the first read of any bytes
        // fails and IsOk turns false.
        explicit GIBenchStream(const std::string& path)
        {
            if (FILE* file = fopen(path.c_str(), "rb"))
            {
                for (int c; (c = fgetc(file)) != EOF;)
                    m_Bytes.push_back(uint8_t(c));
                fclose(file);
            }
        }
        // All or nothing: with 10 bytes left, a request for 3 elements of 4 bytes copies nothing,
        // leaves the position alone and returns 0. The failure sticks in m_Ok, so a loader can
        // check once at the end.
        size_t Read(void* destination, size_t elementSize, size_t count) override
        {
            const size_t size = elementSize * count;
            if (m_Position + size > m_Bytes.size())
            {
                m_Ok = false;
                return 0;
            }
            memcpy(destination, m_Bytes.data() + m_Position, size);
            m_Position += size;
            return count;
        }
        uint64_t GetLength() override { return m_Bytes.size(); }
        uint64_t GetPosition() override { return m_Position; }
        bool SetPosition(uint64_t position) override
        {
            // A position past the end is clamped to the length. Seeking does not clear an earlier
            // read failure.
            m_Position = size_t(std::min<uint64_t>(position, m_Bytes.size()));
            return true;
        }
        bool GetDirectFlag() override { return false; }
        bool IsOk() override { return m_Ok; }

    private:
        std::vector<uint8_t> m_Bytes;
        size_t m_Position = 0;
        bool m_Ok = true;
    };

    // Worker threads parked between jobs, as the engine's are.
    class GIBenchThreadGroup : public Enlighten::IThreadGroup
    {
    public:
        explicit GIBenchThreadGroup(int count) : m_Count(count) {}
        ~GIBenchThreadGroup() override { DestroyThreads(); }
        void Release() override { delete this; }
        void CreateThreads() override
        {
            // The slots get their full size before the first thread starts, because a thread looks
            // at its own slot at once and the vectors must not move under it.
            m_Jobs.assign(size_t(m_Count), Enlighten::ThreadGroupJob());
            m_Pending.assign(size_t(m_Count), 0);
            for (int i = 0; i < m_Count; ++i)
                m_Threads.emplace_back([this, i] { Loop(i); });
        }
        // Stops and joins the workers. A second call finds no threads left, so the destructor may
        // follow an explicit call.
        void DestroyThreads() override
        {
            {
                // The flag is set under the mutex so that a worker between testing it and falling
                // asleep cannot miss the wake-up.
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Quit = true;
            }
            m_Wake.notify_all();
            for (std::thread& thread : m_Threads)
                thread.join();
            m_Threads.clear();
        }
        int32_t GetNumThreads() override { return m_Count; }
        // Hands one job to each worker and blocks until they have finished. The array must hold
        // m_Count jobs. The caller does no solving itself, so a group of one really means one
        // solving thread.
        void RunJobs(Enlighten::ThreadGroupJob* jobs) override
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            for (int i = 0; i < m_Count; ++i)
            {
                m_Jobs[size_t(i)] = jobs[i];
                m_Pending[size_t(i)] = 1;
            }
            m_Wake.notify_all();
            // Waiting releases the mutex, and only then can the workers take their jobs: until
            // here the lock was held, so none sees a half-filled set of slots.
            m_Done.wait(lock, [&] { return std::count(m_Pending.begin(), m_Pending.end(), 1) == 0; });
        }

    private:
        // Body of worker number index: sleep until its own flag is set, run that job to its end,
        // clear the flag, and sleep again.
        void Loop(int index)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            for (;;)
            {
                // Testing the condition again after waking covers spurious wake-ups, and a quit
                // request is noticed even when no job is pending.
                m_Wake.wait(lock, [&] { return m_Quit || m_Pending[size_t(index)]; });
                if (m_Quit)
                    return;
                const Enlighten::ThreadGroupJob job = m_Jobs[size_t(index)];
                // The job was copied to a local, so the mutex can be dropped while it runs.
                // Holding it here would make the workers take turns instead of running in
                // parallel.
                lock.unlock();
                while (Enlighten::ExecuteWorkerStep(job.worker, job.threadIndex))
                {
                }
                lock.lock();
                // Cleared only once the worker has no step left, so when RunJobs counts no pending
                // flags, the work itself is finished and not merely picked up.
                m_Pending[size_t(index)] = 0;
                m_Done.notify_all();
            }
        }

        int m_Count;
        bool m_Quit = false;
        std::mutex m_Mutex;
        std::condition_variable m_Wake, m_Done;
        std::vector<std::thread> m_Threads;
        std::vector<Enlighten::ThreadGroupJob> m_Jobs;
        std::vector<char> m_Pending;
    };

    // One room's loaded data and the buffers the engine would keep for it.
    struct GIBenchRoom
    {
        // These four come from the kit's read functions and are handed back one by one in
        // GIBenchRelease; the vectors below free themselves.
        Enlighten::InputWorkspace* workspace = nullptr;
        Enlighten::VisibilityData* visibility = nullptr;
        Enlighten::RadSystemCore* core = nullptr;
        Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
        std::vector<uint8_t> materialWorkspace, albedoBuffer, emissiveBuffer;
        std::vector<uint8_t> output;
    };

    struct GIBenchScene
    {
        std::string folder;
        std::vector<GIBenchRoom> rooms;
        // One RGB colour for each of the six sky cube faces.
        float sky[6][3];
    };
    // A benchmark function receives nothing but its state, so the loaded scene reaches it through
    // this pointer, which main sets before the run.
    GIBenchScene* s_GIBenchScene = nullptr;

    // Callback for nftw: a result other than 0 ends the walk, so it stops at the first entry that
    // cannot be removed.
    int GIBenchRemove(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // The 16 extra bytes leave room for GIBenchAligned, which moves the start forward by at most
    // 15.
    std::vector<uint8_t> GIBenchBlock(uint32_t size)
    {
        std::vector<uint8_t> block(size + 16);
        return block;
    }
    // Rounds the block's start up to a multiple of 16: 0x1009 + 15 = 0x1018, and clearing the low
    // four bits gives 0x1010. An already aligned start stays put. The same block gives the same
    // address again, which is how the benchmarks find the buffers that GIBenchLoad created.
    void* GIBenchAligned(std::vector<uint8_t>& block)
    {
        return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t(15));
    }

    // Precomputes each room to files in a temporary folder, reads them back through GIBenchStream,
    // and builds the material, albedo and emissive buffers in memory the room owns. The first step
    // that fails ends the load with false.
    bool GIBenchLoad(GIBenchScene& scene)
    {
        char pattern[] = "/tmp/velto-gibench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        scene.folder = pattern;
        // The six faces share one colour. BM_KitFrame relies on this, as it fills its whole
        // environment from face 0, so different faces here would make the two benchmarks solve
        // different skies.
        for (int f = 0; f < 6; ++f)
        {
            scene.sky[f][0] = 0.2f;
            scene.sky[f][1] = 0.3f;
            scene.sky[f][2] = 0.6f;
        }
        for (int r = 0; r < kGIBenchRooms; ++r)
        {
            // The room number goes into both identifiers, so the rooms share neither files nor
            // system guids: room 3 gets 0x6B1003 and 0x6B2003.
            const Hash128 hash(0x6B1000ull + uint64_t(r), 1), guid(0x6B2000ull + uint64_t(r), 2);
            if (!giwriter::PrecomputeSystemFiles(scene.folder, giwriter::RoomSystem(hash, guid)))
                return false;
            GIBenchRoom room;
            const std::string base = scene.folder + "/" + giwriter::RelativePath(hash, "");
            GIBenchStream iws(base + ".iws.neo"), vis(base + ".vis"), rsc(base + ".rsc.neo"), caw(base + ".caw");
            room.workspace = Enlighten::ReadInputWorkspace(iws, Enlighten::kAllOptionalBlocks);
            room.visibility = Enlighten::ReadVisibilityData(vis);
            room.core = Enlighten::ReadRadSystemCore(rsc, 4);
            room.material = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(caw);
            if (!room.workspace || !room.visibility || !room.core || !room.material)
                return false;
            // The kit reports how large each buffer must be and then creates it in place, in the
            // aligned part of the caller's memory.
            room.materialWorkspace = GIBenchBlock(Enlighten::CalcDynamicMaterialWorkspaceSize(*room.material));
            room.albedoBuffer = GIBenchBlock(Enlighten::CalcAlbedoBufferSize(*room.workspace));
            room.emissiveBuffer = GIBenchBlock(Enlighten::CalcEmissiveBufferSize(*room.workspace));
            void* workspace = Enlighten::CreateDynamicMaterialWorkspace(*room.material, GIBenchAligned(room.materialWorkspace));
            void* albedo = Enlighten::CreateAlbedoBuffer(*room.workspace, GIBenchAligned(room.albedoBuffer));
            void* emissive = Enlighten::CreateEmissiveBuffer(*room.workspace, GIBenchAligned(room.emissiveBuffer));
            const int w = kGIBenchSize / 2, h = kGIBenchSize / 2;
            // The input textures are 32 x 32, half the output's side. Albedo takes 4 bytes a texel
            // and emission 8, hence row strides of 128 and 256 bytes. The emissive texels are
            // zero, so the emission comes from the wall colour set below.
            std::vector<uint8_t> albedoTexels(size_t(w) * h * 4, 128), emissiveTexels(size_t(w) * h * 8, 0);
            Enlighten::MaterialGuids wall;
            wall.m_Instance = Geo::GeoGuid::FromBytes(giwriter::RoomWallInstance().bytes);
            wall.m_System = Geo::GeoGuid::FromBytes(guid.bytes);
            const float red[4] = {4.0f, 0.0f, 0.0f, 1.0f};
            // The chain of || fixes the order: the wall is made dynamic, then receives its red
            // colour in the material workspace, and only then is the emissive buffer filled with
            // that workspace as input.
            if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, *room.material, {albedoTexels.data(), w, h, w * 4}, 1, albedo) ||
                !Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, *room.material, wall, Enlighten::kWildcardGuid,
                                                                Enlighten::kWildcardGuid, nullptr) ||
                !Enlighten::SetMaterialEmissiveColour(workspace, *room.material, wall, Enlighten::kWildcardGuid, Enlighten::kWildcardGuid, red,
                                                      nullptr) ||
                !Enlighten::InitialiseEmissiveBufferFromTexture(workspace, *room.material, {emissiveTexels.data(), w, h, w * 8}, 1, emissive))
                return false;
            room.output.assign(size_t(kGIBenchSize) * kGIBenchSize * 4, 0);
            // Moving a vector keeps its heap memory in place, so the addresses at which the kit
            // created its buffers stay valid inside scene.rooms.
            scene.rooms.push_back(std::move(room));
        }
        return true;
    }

    // Must run after the last benchmark, since both the kit's systems and the plain loop read the
    // data released here.
    void GIBenchRelease(GIBenchScene& scene)
    {
        for (GIBenchRoom& room : scene.rooms)
        {
            Enlighten::ReleaseInputWorkspace(room.workspace);
            Enlighten::ReleaseVisibilityData(room.visibility);
            Enlighten::ReleaseRadSystemCore(room.core);
            Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(room.material);
        }
        // FTW_DEPTH visits a folder's contents before the folder, which remove needs because it
        // deletes only empty ones. FTW_PHYS does not follow symbolic links, so the walk stays
        // inside the temporary folder.
        nftw(scene.folder.c_str(), GIBenchRemove, 16, FTW_DEPTH | FTW_PHYS);
    }

    // ---- The kit's frame ----

    class GIBenchTexture : public Enlighten::IGpuTexture, public Enlighten::IGpuTextureUpdater
    {
    public:
        // Acts as texture and updater at once, letting the kit write straight into a room's output
        // vector. It does not own that memory, which has to outlive it.
        explicit GIBenchTexture(uint8_t* destination) : m_Destination(destination) {}
        // Nothing to free: the textures are elements of a vector local to BM_KitFrame.
        void Release() override {}
        Enlighten::IGpuTextureUpdater* GetUpdater() override { return this; }
        void* GetDestination() override { return m_Destination; }
        int32_t GetRowPitch() override { return kGIBenchSize * 4; }
        int32_t GetPendingUploadCount() override { return 0; }
        bool IsCpuWritable() override { return true; }
        void BeginWrite() override {}
        void EndWrite() override {}
        void Invalidate() override {}
        void Detach() override {}
        // Accepts just the format that BM_KitFrame requests for its solution spaces: 4 bytes a
        // texel, in line with the row pitch above.
        bool IsFormat(int32_t format) override { return format == Enlighten::kTextureFormatRGB9E5; }

    private:
        uint8_t* m_Destination;
    };

    // Builds an update manager over the loaded rooms, with the benchmark argument as its worker
    // count, and times Update together with the wait for its end. Allocation, commands and the
    // first frames stay outside the timed loop.
    void BM_KitFrame(benchmark::State& state)
    {
        GIBenchScene& scene = *s_GIBenchScene;
        Enlighten::UpdateManagerProperties properties;
        GIBenchThreadGroup* group = new GIBenchThreadGroup(int(state.range(0)));
        properties.m_ThreadGroup = group;
        auto* manager = Geo::NewObject<Enlighten::MultithreadCpuUpdateManager>(properties);
        std::vector<GIBenchTexture> textures;
        // The solution spaces receive pointers to elements of this vector. Without the reserve, a
        // later emplace_back could move the elements and leave those pointers dangling.
        textures.reserve(scene.rooms.size());
        for (GIBenchRoom& room : scene.rooms)
        {
            textures.emplace_back(room.output.data());
            Enlighten::BaseSystem* system = manager->AllocateSystem(room.workspace, room.visibility, 1);
            (void)manager->AddSystem(system);
            Enlighten::RadSystemSolutionSpace* space =
                manager->AllocateSystemSolutionSpace(room.core, &textures.back(), nullptr, Enlighten::kIrradianceOutputRGB9E5);
            system->SetSolutionSpaces(&space, 1);
            Enlighten::SystemAlbedoData albedo;
            albedo.m_AlbedoBuffer = GIBenchAligned(room.albedoBuffer);
            albedo.m_EmissiveBuffer = GIBenchAligned(room.emissiveBuffer);
            manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>>(
                system->GetGuid(), &Enlighten::BaseSystem::SetAlbedoData, albedo));
            manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid>>(
                system->GetGuid(), &Enlighten::BaseSystem::SetEnvironmentGuid, kGIBenchSky));
        }
        // Six faces of 8 x 8 texels with 4 floats each make 1,536 floats. The loop steps one texel
        // at a time and leaves the fourth channel at 0.
        std::vector<float> faces(6 * 8 * 8 * 4);
        for (size_t t = 0; t < faces.size(); t += 4)
            for (int i = 0; i < 3; ++i)
                faces[t + size_t(i)] = scene.sky[0][i];
        manager->SetEnvironment(kGIBenchSky, 8, faces.data());
        Enlighten::DirectionalLight light = {};
        light.m_Type = Enlighten::kLightTypeDirectional;
        // The light's direction is normalised: (0.3, -0.9, 0.2) has length 0.97, so y becomes
        // about -0.93. BM_PlainLoop uses the same vector negated, pointing towards the light.
        const float length = std::sqrt(kGIBenchLight[0] * kGIBenchLight[0] + kGIBenchLight[1] * kGIBenchLight[1] + kGIBenchLight[2] * kGIBenchLight[2]);
        for (int i = 0; i < 3; ++i)
            light.m_Direction[i] = kGIBenchLight[i] / length;
        light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
        light.m_Guid = {{1, 1}};
        manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>>(light));
        manager->FlushCommands();
        // The first frames lay out each system's data; the timed frames are steady ones.
        for (int frame = 0; frame < 3; ++frame)
        {
            manager->Update();
            while (manager->IsUpdateBusy())
                std::this_thread::yield();
        }
        for (auto _ : state)
        {
            // Every frame rewrites every system, as the plain loop does.
            manager->SetUpdateCounters(-1);
            manager->Update();
            while (manager->IsUpdateBusy())
                std::this_thread::yield();
        }
        // The manager goes first, because it was given the thread group and may still use it until
        // then.
        manager->Release();
        delete group;
    }

    // ---- The plain loop ----

    struct GIBenchPlainRoom
    {
        // Six sky weights per input point, one for each cube face, already multiplied by cosine
        // and visibility.
        std::vector<float> pointSky;
        std::vector<uint32_t> clusterPoints;
        // Three floats per cluster: radiance holds the last finished frame, next the one being
        // computed, and direct the light summed over the cluster's points.
        std::vector<float> radiance, next, direct;
    };

    // Packs a colour as RGB9E5: three 9-bit mantissas from bit 0 upwards and a shared 5-bit
    // exponent in the top bits. For (1, 0.5, 0) the exponent is 16 and the denominator 2^-8, so
    // the mantissas are 256, 128 and 0, and 256 x 2^-8 gives 1 again.
    uint32_t GIBenchEncode(const float rgb[3])
    {
        float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
        // Black and negative colours leave here, before a logarithm that has no finite value for
        // them.
        if (largest <= 0)
            return 0;
        // 65408 is the largest value the format holds: mantissa 511 times 2^7 at exponent 31.
        largest = std::min(largest, 65408.0f);
        int exponent = std::max(-16, int(std::floor(std::log2(largest)))) + 16;
        double denominator = std::ldexp(1.0, exponent - 24);
        // Rounding can push the largest mantissa to 512, one more than 9 bits hold. For 0.9995 the
        // exponent is 15 and 0.9995 x 512 rounds to 512; doubling the denominator turns it into
        // 256 at exponent 16.
        if (int(std::floor(largest / denominator + 0.5)) == 512)
        {
            denominator *= 2;
            ++exponent;
        }
        uint32_t packed = uint32_t(exponent) << 27;
        for (int i = 0; i < 3; ++i)
            packed |= std::min(511u, uint32_t(std::floor(std::clamp(rgb[i], 0.0f, 65408.0f) / denominator + 0.5))) << (9 * i);
        return packed;
    }

    // Solves the same rooms with nested loops on the calling thread. What depends only on
    // geometry, the sky weights and the visibility bit of the light, is worked out before timing
    // starts. Radiance begins at zero and carries over from one iteration to the next.
    void BM_PlainLoop(benchmark::State& state)
    {
        GIBenchScene& scene = *s_GIBenchScene;
        std::vector<GIBenchPlainRoom> plain(scene.rooms.size());
        float toLight[3];
        const float length = std::sqrt(kGIBenchLight[0] * kGIBenchLight[0] + kGIBenchLight[1] * kGIBenchLight[1] + kGIBenchLight[2] * kGIBenchLight[2]);
        for (int i = 0; i < 3; ++i)
            toLight[i] = -kGIBenchLight[i] / length;
        // Visibility is stored as one bit per sampled direction, so the light uses the bit of the
        // direction closest to it, the one with the largest dot product. Starting at -2, below any
        // dot product of unit vectors, lets the first direction win, and a tie keeps the earlier
        // one.
        int lightBit = 0;
        float best = -2;
        for (int i = 0; i < Enlighten::kVisibilityDirectionCount; ++i)
        {
            float d[3];
            Enlighten::GetVisibilityDirection(i, d);
            const float dot = d[0] * toLight[0] + d[1] * toLight[1] + d[2] * toLight[2];
            if (dot > best)
                best = dot, lightBit = i;
        }
        for (size_t r = 0; r < scene.rooms.size(); ++r)
        {
            const GIBenchRoom& room = scene.rooms[r];
            const auto* points = static_cast<const Enlighten::InputPoint*>(room.workspace->main.data);
            const uint32_t pointCount = Enlighten::GetInputPointCount(*room.workspace);
            const auto* mask = static_cast<const uint64_t*>(room.visibility->data);
            uint32_t clusters;
            memcpy(&clusters, room.core->header + Enlighten::kCoreClusterCountOffset, 4);
            GIBenchPlainRoom& p = plain[r];
            p.pointSky.assign(size_t(pointCount) * 6, 0.0f);
            p.clusterPoints.assign(clusters, 0);
            p.radiance.assign(size_t(clusters) * 3, 0.0f);
            p.next = p.direct = p.radiance;
            for (uint32_t i = 0; i < pointCount; ++i)
            {
                // Counted here so that the timed loop can turn a cluster's summed light into an
                // average.
                ++p.clusterPoints[size_t(points[i].cluster)];
                for (int k = 0; k < Enlighten::kVisibilityDirectionCount; ++k)
                {
                    float d[3];
                    Enlighten::GetVisibilityDirection(k, d);
                    const float cosine = d[0] * points[i].normal[0] + d[1] * points[i].normal[1] + d[2] * points[i].normal[2];
                    // A direction counts if it is unblocked and in front of the surface. With a
                    // cosine of 0.5 it adds 0.5 x 4 / 64 = 0.03125 to the weight of the sky face
                    // it points at.
                    if ((mask[i] >> k) & 1 && cosine > 0)
                        p.pointSky[size_t(i) * 6 + size_t(Enlighten::GetSkyFace(d))] += cosine * 4.0f / 64.0f;
                }
            }
        }
        for (auto _ : state)
        {
            for (size_t r = 0; r < scene.rooms.size(); ++r)
            {
                GIBenchRoom& room = scene.rooms[r];
                GIBenchPlainRoom& p = plain[r];
                const auto* points = static_cast<const Enlighten::InputPoint*>(room.workspace->main.data);
                const uint32_t pointCount = Enlighten::GetInputPointCount(*room.workspace);
                const auto* mask = static_cast<const uint64_t*>(room.visibility->data);
                const uint32_t clusters = uint32_t(p.clusterPoints.size());
                // In both buffers the cluster values start 16 bytes after the aligned address,
                // with four floats per cluster, of which the loop reads three.
                const float* albedo = reinterpret_cast<const float*>(static_cast<const uint8_t*>(GIBenchAligned(room.albedoBuffer)) + 16);
                const float* emission = reinterpret_cast<const float*>(static_cast<const uint8_t*>(GIBenchAligned(room.emissiveBuffer)) + 16);
                // The points add into this array, so last frame's sums have to go first.
                std::fill(p.direct.begin(), p.direct.end(), 0.0f);
                for (uint32_t i = 0; i < pointCount; ++i)
                {
                    float e[3] = {0, 0, 0};
                    for (int f = 0; f < 6; ++f)
                        for (int c = 0; c < 3; ++c)
                            e[c] += p.pointSky[size_t(i) * 6 + size_t(f)] * scene.sky[f][c];
                    // The light is white with intensity 1, as in BM_KitFrame, so the cosine alone
                    // is added to each channel.
                    const float cosine = toLight[0] * points[i].normal[0] + toLight[1] * points[i].normal[1] + toLight[2] * points[i].normal[2];
                    if (cosine > 0 && (mask[i] >> lightBit) & 1)
                        for (int c = 0; c < 3; ++c)
                            e[c] += cosine;
                    for (int c = 0; c < 3; ++c)
                        p.direct[size_t(points[i].cluster) * 3 + size_t(c)] += e[c];
                }
                // The bounce block holds a header, then one range per cluster, then a single array
                // of links. A range names the first link of its cluster and how many follow, so
                // the links begin right after the last range.
                const uint8_t* bounce = static_cast<const uint8_t*>(room.core->optional[1].data);
                const auto* ranges = reinterpret_cast<const Enlighten::ClusterLinkRange*>(bounce + sizeof(Enlighten::BounceHeader));
                const auto* links = reinterpret_cast<const Enlighten::ClusterLink*>(ranges + clusters);
                for (uint32_t k = 0; k < clusters; ++k)
                {
                    // Gathers from the previous frame's radiance while results go to next, so the
                    // order of the clusters does not matter and each frame adds one more bounce.
                    float gather[3] = {0, 0, 0};
                    for (uint32_t l = 0; l < ranges[k].count; ++l)
                        for (int c = 0; c < 3; ++c)
                            gather[c] += links[ranges[k].first + l].weight * p.radiance[size_t(links[ranges[k].first + l].cluster) * 3 + size_t(c)];
                    for (int c = 0; c < 3; ++c)
                    {
                        const size_t at = size_t(k) * 3 + size_t(c);
                        // A cluster without points gets no direct light, which also avoids
                        // dividing by zero.
                        const float direct = p.clusterPoints[k] ? p.direct[at] / float(p.clusterPoints[k]) : 0.0f;
                        // With albedo 0.5, direct light 1, gathered light 0.2 and no emission, the
                        // result is 0.5 x (1 + 0.9 x 0.2) = 0.59.
                        p.next[at] = albedo[size_t(k) * 4 + size_t(c)] * (direct + 0.9f * gather[c]) + emission[size_t(k) * 4 + size_t(c)];
                    }
                }
                // Swapped only after the last cluster, so the texels below read this frame's
                // radiance. The old array becomes the next frame's target without a new
                // allocation.
                p.radiance.swap(p.next);
                // A texel's irradiance is the weighted radiance of its linked clusters plus its
                // six sky weights times the face colours.
                const auto* texels = static_cast<const Enlighten::OutputTexelLinks*>(room.core->main.data);
                for (int t = 0; t < kGIBenchSize * kGIBenchSize; ++t)
                {
                    float irradiance[3] = {0, 0, 0};
                    for (uint32_t l = 0; l < texels[t].count; ++l)
                        for (int c = 0; c < 3; ++c)
                            irradiance[c] += texels[t].weight[l] * p.radiance[size_t(texels[t].cluster[l]) * 3 + size_t(c)];
                    for (int f = 0; f < 6; ++f)
                        for (int c = 0; c < 3; ++c)
                            irradiance[c] += texels[t].sky[f] * scene.sky[f][c];
                    const uint32_t packed = GIBenchEncode(irradiance);
                    // Writes into the same output vector that the kit's textures point at, so both
                    // benchmarks pay for storing the packed result.
                    memcpy(&room.output[size_t(t) * 4], &packed, 4);
                }
            }
            benchmark::DoNotOptimize(scene.rooms[0].output.data());
        }
    }
}

int main(int argc, char** argv)
{
    GIBenchScene scene;
    if (!GIBenchLoad(scene))
    {
        std::printf("the rooms could not be precomputed and loaded\n");
        return 1;
    }
    s_GIBenchScene = &scene;
    const int processors = benchmark_goal::UsableCores();
    // Real time is measured because the kit solves on worker threads, whose work the main thread's
    // CPU time would not show.
    benchmark::RegisterBenchmark("BM_PlainLoop", &BM_PlainLoop)->Repetitions(10)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KitFrame", &BM_KitFrame)->Arg(1)->Repetitions(10)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_KitFrameAllProcessors", &BM_KitFrame)
        ->Arg(processors)
        ->Repetitions(10)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The lookup strings have to match the names registered above.
    const double plain = reporter.BestWallSeconds("BM_PlainLoop");
    const double one = reporter.BestWallSeconds("BM_KitFrame");
    const double all = reporter.BestWallSeconds("BM_KitFrameAllProcessors");
    // Kit time over plain time, so lower is better: 2.5 ms against 2.0 ms gives 1.25, the most the
    // goal allows.
    const double ratio = MeasuredRatio(one, plain);
    if (std::isfinite(ratio))
        std::printf("16 rooms of 64 x 64, kit frame with one worker / plain loop: %.2fx the time\n", ratio);
    ReportGoal("GI", ratio, 1.25, GoalBound::kAtMost);
    // Printed only when both times were measured, which also keeps the division below away from
    // zero.
    if (plain > 0 && all > 0)
        std::printf("with %d workers: %.3f ms a frame, %.2fx the plain loop's time\n", processors, all * 1e3, all / plain);
    // The light benchmarks register themselves in GILightsBenchmarks.cpp and ran in the same pass,
    // so this reporter already holds their times.
    ReportGILightsBenchmarks(reporter);
    GIBenchRelease(scene);
    return 0;
}
