// The GI kit's solver on the precomputed room, loaded through the GI data cache and written through
// the engine's output textures: what the indirect light looks like, how the outputs are encoded,
// when a system is rewritten, and that the worker threads change nothing but the speed.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/GIKit/GeoAllocator.h"
#include "Platform/GIKit/KitMaterial.h"
#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIOutputTextures.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Testing/GIWriter/GIPrecompute.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    // Threads that run the kit's jobs as the engine's worker threads do: parked between jobs, one
    // job per thread per RunJobs, which returns when all are done.
    class SolverTestThreadGroup : public Enlighten::IThreadGroup
    {
    public:
        // Starting threads is left to CreateThreads, which also sizes m_Jobs and m_Pending;
        // RunJobs indexes both, so CreateThreads must have run before it.
        explicit SolverTestThreadGroup(int count) : m_Count(count) {}
        // Joins the threads before the members go, since Loop uses the mutex, the condition
        // variables and the job arrays until it returns.
        ~SolverTestThreadGroup() override { DestroyThreads(); }
        // Deletes the object itself, so a group handed to code that calls this must come from new
        // and must not be deleted a second time.
        void Release() override { delete this; }
        void CreateThreads() override
        {
            // Makes a repeated call start from an empty group: old threads are joined before the
            // arrays they read are reassigned below.
            DestroyThreads();
            // Has to follow DestroyThreads, which leaves the flag true, and precede the thread
            // starts; a thread that found it true would return at once. No lock is needed while no
            // thread of the group runs.
            m_Quit = false;
            ++creations;
            m_Jobs.assign(size_t(m_Count), Enlighten::ThreadGroupJob());
            // Sized before the first thread starts, because a new thread tests its own entry
            // straight away.
            m_Pending.assign(size_t(m_Count), false);
            // The index is captured by value, so each thread keeps its own slot in m_Jobs and
            // m_Pending after the loop has moved on.
            for (int i = 0; i < m_Count; ++i)
                m_Threads.emplace_back([this, i] { Loop(i); });
        }
        // Stops the threads by flag, wake and join. A thread in the middle of a job finishes it
        // first and sees the flag at its next wait. The quit flag is tested before a pending job
        // is taken, so this must not overlap a RunJobs call.
        void DestroyThreads() override
        {
            {
                // The flag changes under the mutex so that a thread between testing its condition
                // and going to sleep cannot miss the wake that follows.
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Quit = true;
            }
            m_Wake.notify_all();
            for (std::thread& thread : m_Threads)
                thread.join();
            // With the list empty a second call joins nothing, which lets the destructor follow an
            // explicit DestroyThreads.
            m_Threads.clear();
        }
        int32_t GetNumThreads() override { return m_Count; }
        // Hands out one batch and blocks until it is finished. The array must hold m_Count jobs:
        // entry i goes to thread i, so with four threads jobs[0] to jobs[3] are read.
        void RunJobs(Enlighten::ThreadGroupJob* jobs) override
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                // A held group stops here, before any job is handed out and before runs is raised.
                // The wait gives up the mutex, so Hold(false) can get in to open the gate.
                m_Gate.wait(lock, [&] { return !holdJobs; });
                for (int i = 0; i < m_Count; ++i)
                {
                    // The job is copied in, so a thread reads the group's own array and not the
                    // caller's.
                    m_Jobs[size_t(i)] = jobs[i];
                    m_Pending[size_t(i)] = true;
                }
                // Counts batches and not jobs: one call adds 1 whether the group has one thread or
                // four.
                ++runs;
            }
            m_Wake.notify_all();
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Each finishing thread notifies, so with four threads this may wake four times; it
            // returns when the last pending flag is down. Testing the flags first also covers
            // threads that finished before the wait began.
            m_Done.wait(lock, [&] {
                for (bool pending : m_Pending)
                    if (pending)
                        return false;
                return true;
            });
        }
        // Closes or opens the gate at the top of RunJobs. A batch already past the gate runs on to
        // its end, so a test that wants a solve held must call this before the update starts.
        void Hold(bool hold)
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                holdJobs = hold;
            }
            m_Gate.notify_all();
        }

        int creations = 0;
        int runs = 0;

    private:
        // Body of one thread: sleep until its own flag is up, run the job, lower the flag, report.
        // It leaves only through m_Quit.
        void Loop(int index)
        {
            for (;;)
            {
                Enlighten::ThreadGroupJob job;
                {
                    std::unique_lock<std::mutex> lock(m_Mutex);
                    // One notify wakes the whole group, so a thread goes by its own flag; a stray
                    // wake, or one after its job is already done, sends it back to sleep.
                    m_Wake.wait(lock, [&] { return m_Quit || m_Pending[size_t(index)]; });
                    if (m_Quit)
                        return;
                    // Copied to a local so that the steps below run without the mutex; holding it
                    // there would make the threads work one after another.
                    job = m_Jobs[size_t(index)];
                }
                // The work is in the condition: each call does one step and answers whether to go
                // on. A job without a limiter runs until the steps run out; with one, it also ends
                // when the limiter says stop, and counts as done either way.
                while (Enlighten::ExecuteWorkerStep(job.worker, job.threadIndex) && (job.limiter == nullptr || !job.limiter->ShouldStop()))
                {
                }
                {
                    // Lowered only after the last step. Going through the mutex also makes what
                    // the job wrote visible to the thread that sees the flag down in RunJobs.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    m_Pending[size_t(index)] = false;
                }
                m_Done.notify_all();
            }
        }

        int m_Count;
        bool m_Quit = false;
        bool holdJobs = false;
        std::mutex m_Mutex;
        // Three conditions over one mutex, one per kind of waiter: m_Wake for the group's threads,
        // m_Done for RunJobs awaiting its batch, m_Gate for RunJobs while the group is held.
        std::condition_variable m_Wake, m_Done, m_Gate;
        std::vector<std::thread> m_Threads;
        std::vector<Enlighten::ThreadGroupJob> m_Jobs;
        // vector<bool> packs its flags into shared words, so two threads writing different entries
        // would still race. That is why even a thread's own flag is written under m_Mutex.
        std::vector<bool> m_Pending;
    };

    // The hash finds the room's data files and its cache entry; the guid below it names the
    // system, for example in the material calls. The two are not interchangeable.
    const Hash128 kRoomHash(0x5151515151515151ull, 0x0123456789abcdefull);
    const Hash128 kRoomGuid(0x7777000011112222ull, 0x3333444455556666ull);
    const Hash128 kProbesHash(0x9090909090909090ull, 0x1111ull);
    const Hash128 kProbesGuid(0x8080808080808080ull, 0x2222ull);
    // The system, the probe set and the environment calls must all use this one guid: it is what
    // ties the sky to the things it lights.
    const Geo::GeoGuid kSolverSkyGuid = {{0, 8}};
    // Edge of the room's output in texels. At four bytes a texel a row is 256 bytes and a whole
    // image 16384.
    const int kRoomSize = 64;

    // Three nine-bit mantissas lie from bit 0 upwards with a shared five-bit exponent on top. A
    // mantissa of 256 with exponent 16 gives 256 * 2^(16 - 24) = 1.0.
    float SolverDecodeRGB9E5(const uint8_t* texel, int channel)
    {
        uint32_t packed;
        // Copied instead of cast, since a byte pointer need not be aligned for a 32-bit read.
        memcpy(&packed, texel, 4);
        const int exponent = int(packed >> 27);
        return float((packed >> (9 * channel)) & 511u) * std::ldexp(1.0f, exponent - 24);
    }
    // The alpha byte scales the colour byte: colour 255 with alpha 51 is 1.0 * 0.2 of kRGBMRange,
    // and alpha 0 is black whatever the colour.
    float SolverDecodeRGBM(const uint8_t* texel, int channel)
    {
        return float(texel[channel]) / 255.0f * float(texel[3]) / 255.0f * Enlighten::kRGBMRange;
    }

    // One room in a kit instance: the cache's data, the atlas images the outputs write into, the
    // material and emission set as the engine sets them.
    struct SolverRoom
    {
        // The defaults give a room lit by its red wall alone, with a cleared sky and no light.
        // That is why tests built with {} can expect green to be exactly zero.
        struct Options
        {
            int threads = 1;
            int32_t outputFormat = Enlighten::kIrradianceOutputRGB9E5;
            float wallEmission = 4.0f;
            float albedo = 0.5f;
            bool sky = false;
            bool light = false;
            bool probes = true;
            float indirectScale = 1.0f;
        };

        // Builds the whole chain in order: data from the cache, the manager with its threads, the
        // textures, the system with its solution space, the probes, then the inputs. Adding the
        // system and the inputs sent as commands take effect at the first Update or FlushCommands.
        // In the body, options means the parameter; the methods read the member copied from it.
        explicit SolverRoom(const std::string& folder, const Options& options) : options(options)
        {
            // These are EXPECT because gtest's fatal assertions return from a void function and do
            // not compile in a constructor.
            EXPECT_TRUE(cache.AddInputWorkspace(folder.c_str(), kRoomHash));
            EXPECT_TRUE(cache.AddVisibilityData(folder.c_str(), kRoomHash));
            EXPECT_TRUE(cache.AddSystemCore(folder.c_str(), kRoomHash));
            EXPECT_TRUE(cache.AddMaterialData(folder.c_str(), kRoomHash));
            EXPECT_TRUE(cache.AddProbeSet(folder.c_str(), kProbesHash));
            // The entries stay the cache's own; the room borrows these pointers for as long as the
            // cache holds the data.
            data = cache.FindRadiosityData(kRoomHash);
            probeData = cache.FindProbeSetData(kProbesHash);

            Enlighten::UpdateManagerProperties properties;
            properties.m_IrradianceOutputFormat = options.outputFormat;
            properties.m_SolveType = 1;
            // The room owns the group and deletes it in its destructor; the manager is given a
            // plain pointer.
            group = new SolverTestThreadGroup(options.threads);
            properties.m_ThreadGroup = group;
            manager = Geo::NewObject<Enlighten::MultithreadCpuUpdateManager>(properties);

            // Filled with 0xCD so that a test can tell bytes the kit wrote from bytes it left
            // alone. The textures keep pointers into both vectors, so neither may be resized
            // later.
            irradiance.assign(size_t(kRoomSize) * kRoomSize * 4, 0xCD);
            direction.assign(size_t(kRoomSize) * kRoomSize * 4, 0xCD);
            // The texture's format must agree with the output format given to the solution space
            // below, or the allocation is refused. RGBM goes into an ordinary RGBA8 texture.
            const int32_t code = options.outputFormat == Enlighten::kIrradianceOutputRGB9E5 ? Enlighten::kTextureFormatRGB9E5
                                                                                             : Enlighten::kTextureFormatRGBA8;
            textures[0] = CreateVeltoGPUTexture(
                CreateVeltoGPUTextureUpdater(code, kRoomSize * 4, irradiance.data(), kRoomSize, kRoomSize, 1, 0));
            textures[1] = CreateVeltoGPUTexture(CreateVeltoGPUTextureUpdater(Enlighten::kTextureFormatRGBA8, kRoomSize * 4, direction.data(),
                                                                             kRoomSize, kRoomSize, 1, 1));

            system = manager->AllocateSystem(data->inputWorkspace, data->visibilityData, 1);
            EXPECT_NE(nullptr, system);
            EXPECT_TRUE(manager->AddSystem(system));
            // Joins the system's core data to the two images it writes; until it is set on the
            // system there is nowhere for the light to go.
            space = manager->AllocateSystemSolutionSpace(data->systemCore, textures[0], textures[1], options.outputFormat);
            EXPECT_NE(nullptr, space);
            system->SetSolutionSpaces(&space, 1);
            // Later commands address the system by this guid and not by its pointer.
            guid = system->GetGuid();
            manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid>>(
                guid, &Enlighten::BaseSystem::SetEnvironmentGuid, kSolverSkyGuid));

            if (options.probes)
            {
                // Each probe takes 27 floats: nine coefficients for red, then nine for green and
                // nine for blue. Four probes make 108 floats.
                probeOutput.assign(size_t(probeData->probeSetCore->GetProbeCount()) * 27, 0.0f);
                // The last argument is a size in bytes, so 108 floats are passed as 432. The kit
                // writes through this pointer at each probe solve, so probeOutput must keep its
                // storage.
                probeSet = manager->AllocateProbeSet(probeData->probeSetCore, 0, reinterpret_cast<const float*>(probeData->positions->entries), 9, probeOutput.data(),
                                                     uint32_t(probeOutput.size() * 4));
                EXPECT_NE(nullptr, probeSet);
                EXPECT_TRUE(manager->AddProbeSet(probeSet));
                manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseProbeSet, Geo::GeoGuid>>(
                    probeSet->GetGuid(), &Enlighten::BaseProbeSet::SetEnvironmentGuid, kSolverSkyGuid));
            }

            SetParameters(options.indirectScale);
            // Uses data, manager and guid, so it has to come after the system has been made.
            ApplyMaterial();
            if (options.sky)
            {
                // Six faces of 8 by 8 texels with four floats each, 1536 floats in all. The loop
                // gives them one bluish colour and leaves the fourth float at zero.
                std::vector<float> faces(6 * 8 * 8 * 4, 0.0f);
                for (size_t t = 0; t < faces.size(); t += 4)
                {
                    faces[t] = 0.2f;
                    faces[t + 1] = 0.3f;
                    faces[t + 2] = 0.6f;
                }
                manager->SetEnvironment(kSolverSkyGuid, 8, faces.data());
            }
            else
                manager->ClearEnvironment(kSolverSkyGuid);
            if (options.light)
            {
                Enlighten::DirectionalLight light = {};
                light.m_Type = Enlighten::kLightTypeDirectional;
                // The way the light travels, not the way to it: towards +x and down, so it comes
                // in over the wall at x = -2.
                const float travel[4] = {0.3f, -0.9f, 0.2f, 0.0f};
                // Normalises the three axes and leaves the fourth component out: the length is
                // sqrt(0.94), about 0.97, so y becomes about -0.93.
                const float length = std::sqrt(travel[0] * travel[0] + travel[1] * travel[1] + travel[2] * travel[2]);
                for (int i = 0; i < 3; ++i)
                    light.m_Direction[i] = travel[i] / length;
                light.m_Colour[0] = 1.0f;
                light.m_Colour[1] = 0.9f;
                light.m_Colour[2] = 0.8f;
                light.m_Guid = {{42, 42}};
                manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>>(light));
            }
        }

        // The manager goes first, as it works with the textures, the threads and the cached data;
        // what it used is given up after it.
        ~SolverRoom()
        {
            manager->Release();
            textures[0]->Release();
            textures[1]->Release();
            delete group;
            // The entries are released by hand, one by one, here and in the test that fills a
            // cache of its own.
            for (auto& entry : cache.systems)
                entry.second.Release();
            for (auto& entry : cache.probeSets)
                entry.second.Release();
        }

        // Callable again in mid-test: the counter reset at its end makes even a converged system
        // write its outputs afresh, so a new scale shows after one frame.
        void SetParameters(float indirectScale)
        {
            Enlighten::UpdateManagerWorkerProperties parameters;
            parameters.m_State = 2;
            parameters.m_IndirectOutputScale = indirectScale;
            parameters.m_BounceScale = 0.9f;
            manager->SetSolverParameters(parameters);
            manager->SetUpdateCounters(-1);
        }

        // Grey albedo everywhere; the wall's emission (red) through the dynamic-material path.
        void ApplyMaterial()
        {
            // An ASSERT that fails in here leaves this method only; the caller goes on, with the
            // failure recorded.
            int32_t w = 0, h = 0;
            ASSERT_TRUE(data->GetAlbedoTextureSize(w, h));
            uint8_t* albedoTexels = static_cast<uint8_t*>(data->GetAlbedoTextureData());
            ASSERT_NE(nullptr, albedoTexels);
            // Rounds to the nearest byte: 0.5 * 255 + 0.5 is 128, written to all four channels.
            memset(albedoTexels, int(options.albedo * 255.0f + 0.5f), size_t(w) * size_t(h) * 4);
            // Eight bytes a texel, all zero, so whatever the room emits comes from the dynamic
            // colour set below.
            memset(data->GetEmissiveTextureData(), 0, size_t(w) * size_t(h) * 8);
            void* workspace = data->GetDynamicMaterialWorkspace();
            const Enlighten::ClusterAlbedoWorkspaceMaterialData& material = *data->materialData;
            ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace, material, {albedoTexels, w, h, w * 4}, 1,
                                                                     data->GetAlbedoBuffer()));
            // Picks out the wall by instance and system; the wildcards passed with it leave the
            // remaining guids open.
            Enlighten::MaterialGuids wall;
            wall.m_Instance = Geo::GeoGuid::FromBytes(giwriter::RoomWallInstance().bytes);
            wall.m_System = Geo::GeoGuid::FromBytes(kRoomGuid.bytes);
            // Scratch memory whose size the kit works out from the material data; both material
            // calls below share it.
            std::vector<uint8_t> lookup(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(material));
            const float colour[4] = {options.wallEmission, 0.0f, 0.0f, 1.0f};
            EXPECT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, material, wall, Enlighten::kWildcardGuid,
                                                                       Enlighten::kWildcardGuid, lookup.data()));
            EXPECT_TRUE(Enlighten::SetMaterialEmissiveColour(workspace, material, wall, Enlighten::kWildcardGuid, Enlighten::kWildcardGuid,
                                                             colour, lookup.data()));
            ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(workspace, material, {data->GetEmissiveTextureData(), w, h, w * 8}, 1,
                                                                       data->GetEmissiveBuffer()));
            ASSERT_TRUE(Enlighten::UpdateAlbedoBuffer(workspace, material, data->GetAlbedoBuffer()));
            ASSERT_TRUE(Enlighten::UpdateEmissiveBuffer(workspace, material, data->GetEmissiveBuffer()));
            Enlighten::SystemAlbedoData albedoData;
            albedoData.m_AlbedoBuffer = data->GetAlbedoBuffer();
            albedoData.m_EmissiveBuffer = data->GetEmissiveBuffer();
            // The kit goes on using the buffers as they were at the last handover, so a change to
            // them has to be followed by this command to reach the light.
            manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>>(
                guid, &Enlighten::BaseSystem::SetAlbedoData, albedoData));
            manager->MarkInputsChanged();
        }

        // Runs whole frames one after another. When it returns no solve is in progress, so the
        // images and probe output can be read without a race.
        void Frames(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                manager->Update();
                // Update comes back while the worker threads may still be solving; yielding lets
                // them run, which matters on a machine with few cores.
                while (manager->IsUpdateBusy())
                    std::this_thread::yield();
            }
        }

        // Reads the room's own image, with x and y from 0 to 63. Texel (1, 16) starts at byte (16
        // * 64 + 1) * 4 = 4100. The decoder follows the room's output format.
        float Irradiance(int x, int y, int channel) const
        {
            const uint8_t* texel = &irradiance[(size_t(y) * kRoomSize + size_t(x)) * 4];
            return options.outputFormat == Enlighten::kIrradianceOutputRGB9E5 ? SolverDecodeRGB9E5(texel, channel)
                                                                              : SolverDecodeRGBM(texel, channel);
        }

        Options options;
        GIDataCache cache;
        RadiosityData* data = nullptr;
        ProbeSetData* probeData = nullptr;
        SolverTestThreadGroup* group = nullptr;
        Enlighten::MultithreadCpuUpdateManager* manager = nullptr;
        // Declared in the room so that they outlive the manager, which the destructor body
        // releases before any member is destroyed.
        std::vector<uint8_t> irradiance, direction;
        std::vector<float> probeOutput;
        VeltoGPUTexture* textures[2] = {nullptr, nullptr};
        Enlighten::BaseSystem* system = nullptr;
        Enlighten::RadSystemSolutionSpace* space = nullptr;
        Enlighten::BaseProbeSet* probeSet = nullptr;
        Geo::GeoGuid guid;
    };

    // Every test gets freshly written room files in its folder, so a test may add further systems
    // there without disturbing another.
    class GIKitSolverTest : public GIDataTest
    {
    protected:
        void SetUp() override
        {
            GIDataTest::SetUp();
            ASSERT_TRUE(giwriter::PrecomputeSystemFiles(folder, giwriter::RoomSystem(kRoomHash, kRoomGuid)));
            // The probe files are computed against the systems that light the probes, so the same
            // room is described again here with the same hash and guid.
            ASSERT_TRUE(giwriter::PrecomputeProbeSetFiles(folder, giwriter::RoomProbeSet(kProbesHash, kProbesGuid),
                                                          {giwriter::RoomSystem(kRoomHash, kRoomGuid)}));
        }
    };

    // The floor's texel row through the middle of the room, at floor x (-2 … 2).
    int SolverFloorColumn(float x) { return int((x + 2.0f) / 4.0f * 32.0f); }
    // With SolverFloorColumn this addresses the floor, which has eight columns to the metre: x =
    // -1.8 gives int(1.6) = 1, x = 0 gives 16 and x = 1.8 gives int(30.4) = 30. x = 2 would give
    // 32, past the floor's columns.
    const int kSolverFloorRow = 16;
}

TEST_F(GIKitSolverTest, TheWallsEmissionReddensTheFloorNearItMoreThanFarFromIt)
{
    SolverRoom room(folder, {});
    room.Frames(6);
    // Columns 1, 16 and 30 of one row, so distance from the wall is what differs between the three
    // readings.
    const float nearRed = room.Irradiance(SolverFloorColumn(-1.8f), kSolverFloorRow, 0);
    const float middleRed = room.Irradiance(SolverFloorColumn(0.0f), kSolverFloorRow, 0);
    const float farRed = room.Irradiance(SolverFloorColumn(1.8f), kSolverFloorRow, 0);
    EXPECT_GT(nearRed, 0.2f);
    EXPECT_GT(nearRed, middleRed * 1.5f);
    EXPECT_GT(middleRed, farRed);
    EXPECT_GT(farRed, 0.0f);
    // Only red was emitted, and nothing else lights the room.
    EXPECT_EQ(0.0f, room.Irradiance(SolverFloorColumn(-1.8f), kSolverFloorRow, 1));
    // The direction output points from the near floor towards the wall (-x) and up.
    const uint8_t* direction = &room.direction[(size_t(kSolverFloorRow) * kRoomSize + size_t(SolverFloorColumn(-1.8f))) * 4];
    // The direction is stored with about 128 for zero: a byte below 100 is clearly negative, one
    // above 128 positive.
    EXPECT_LT(direction[0], 100);
    EXPECT_GT(direction[1], 128);
    // The wall sees only what the floor sends back.
    EXPECT_LT(room.Irradiance(32 + 16, 8, 0), nearRed * 0.5f);
}

TEST_F(GIKitSolverTest, NoLightNoEmissionAndABlackSkyGiveZeroEverywhere)
{
    // Both encodings must turn darkness into plain zero bytes, the exponent or alpha byte
    // included.
    for (int32_t format : {Enlighten::kIrradianceOutputRGB9E5, Enlighten::kIrradianceOutputRGBM})
    {
        SolverRoom::Options options;
        options.outputFormat = format;
        options.wallEmission = 0.0f;
        SolverRoom room(folder, options);
        room.Frames(3);
        // The image began as 0xCD, so zeros also prove that each texel was written, not merely
        // left dark.
        for (size_t i = 0; i < room.irradiance.size(); ++i)
            ASSERT_EQ(0, room.irradiance[i]) << "format " << format << " byte " << i;
        for (float value : room.probeOutput)
            ASSERT_EQ(0.0f, value);
    }
}

TEST_F(GIKitSolverTest, DoublingTheIndirectOutputScaleDoublesEveryTexel)
{
    // Sky and light are added so that most texels carry all three channels, not just the wall's
    // red.
    SolverRoom::Options options;
    options.sky = true;
    options.light = true;
    SolverRoom room(folder, options);
    room.Frames(40); // converged: later frames change nothing the output can hold
    // Stored decoded in the order row, column, channel; the second pass walks the same order,
    // which is what lets a single running index match the two.
    std::vector<float> single;
    for (int y = 0; y < kRoomSize; ++y)
        for (int x = 0; x < kRoomSize; ++x)
            for (int c = 0; c < 3; ++c)
                single.push_back(room.Irradiance(x, y, c));
    // Goes through SetParameters because it also resets the counters; a converged system would
    // otherwise keep its old output and the single frame below would show no change.
    room.SetParameters(2.0f);
    room.Frames(1);
    size_t index = 0, lit = 0;
    for (int y = 0; y < kRoomSize; ++y)
        for (int x = 0; x < kRoomSize; ++x)
        {
            float largest = 0;
            // Taken before index moves on, since the tolerance of all three channels hangs on the
            // brightest of them.
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, single[index + size_t(c)]);
            for (int c = 0; c < 3; ++c, ++index)
            {
                // Nine mantissa bits shared by the channels: a step is 1/256 of the largest.
                const float tolerance = 2.0f * largest / 256.0f + 1e-6f;
                // Two mantissa steps of slack: with a largest channel of 0.8 the tolerance is 1.6
                // / 256, about 0.006.
                ASSERT_NEAR(2.0f * single[index], room.Irradiance(x, y, c), tolerance) << x << ", " << y << " channel " << c;
            }
            lit += largest > 0 ? 1 : 0;
        }
    // Keeps a black image, which doubles perfectly, from passing: about a quarter of the 4096
    // texels must be lit.
    EXPECT_GT(lit, size_t(1000));
}

TEST_F(GIKitSolverTest, RGBMAndRGB9E5DecodeAlike)
{
    SolverRoom::Options options;
    options.sky = true;
    options.light = true;
    SolverRoom shared(folder, options);
    // The first room has already copied its options, so changing the format here affects the
    // second room alone.
    options.outputFormat = Enlighten::kIrradianceOutputRGBM;
    SolverRoom rgbm(folder, options);
    shared.Frames(10);
    rgbm.Frames(10);
    for (int y = 0; y < kRoomSize; ++y)
        for (int x = 0; x < kRoomSize; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const float a = shared.Irradiance(x, y, c), b = rgbm.Irradiance(x, y, c);
                // Two percent of the value, but at least 0.01, because RGBM's coarse steps weigh
                // more in dark texels: a value of 2.0 may differ by 0.04, one of 0.1 still by
                // 0.01.
                ASSERT_NEAR(a, b, 0.02f * std::max(a, 0.5f)) << x << ", " << y << " channel " << c;
            }
    // The direction image is RGBA8 in both rooms and must not depend on how the irradiance is
    // packed, hence a byte comparison.
    EXPECT_EQ(0, memcmp(shared.direction.data(), rgbm.direction.data(), shared.direction.size()));
}

TEST_F(GIKitSolverTest, TheProbeByTheWallHasARedBandOneTermPointingAtIt)
{
    SolverRoom room(folder, {});
    room.Frames(6);
    ASSERT_EQ(size_t(4 * 27), room.probeOutput.size());
    // Probe 0 stands 0.4 m from the wall (x = -2). Band 1 holds (y, z, x).
    const float* red = &room.probeOutput[0];
    const float* green = &room.probeOutput[9];
    EXPECT_GT(red[0], 0.0f);
    // Index 3 is the x term; its negative sign means the light comes from -x, where the wall
    // stands.
    EXPECT_LT(red[3], 0.0f);
    // The x term must lead clearly over z at index 2, but merely exceed y at index 1.
    EXPECT_GT(std::fabs(red[3]), 2.0f * std::fabs(red[2]));
    EXPECT_GT(std::fabs(red[3]), std::fabs(red[1]));
    // Green's nine coefficients start at 9, so this is its x term; the wall emits none, so the
    // match is exact.
    EXPECT_EQ(0.0f, green[3]);
    // The probe furthest from the wall sees less of it.
    const float* farRed = &room.probeOutput[2 * 27];
    EXPECT_LT(std::fabs(farRed[3]), std::fabs(red[3]));
    // Adding zero reads the atomic counter without changing it; a value above zero shows that the
    // probe set reported its outputs as updated.
    EXPECT_GT(room.probeSet->GetOutputUpdateCounter().fetch_add(0), 0);
}

TEST_F(GIKitSolverTest, OneAndFourThreadsGiveEqualOutputs)
{
    SolverRoom::Options options;
    options.sky = true;
    options.light = true;
    SolverRoom one(folder, options);
    // Changed after the first room was built, so the two rooms differ in thread count and nothing
    // else.
    options.threads = 4;
    SolverRoom four(folder, options);
    one.Frames(5);
    four.Frames(5);
    // Compared byte for byte, with no tolerance: the order in which threads pick up work must not
    // change even the last bit. The probe floats are held to the same rule.
    EXPECT_EQ(0, memcmp(one.irradiance.data(), four.irradiance.data(), one.irradiance.size()));
    EXPECT_EQ(0, memcmp(one.direction.data(), four.direction.data(), one.direction.size()));
    EXPECT_EQ(0, memcmp(one.probeOutput.data(), four.probeOutput.data(), one.probeOutput.size() * 4));
    // The threads are made once and parked between frames; a second creation would mean that the
    // kit rebuilds them as it goes.
    EXPECT_EQ(1, four.group->creations);
    EXPECT_EQ(10, four.group->runs); // a system phase and a probe phase per frame
}

TEST_F(GIKitSolverTest, AConvergedSystemIsNotRewrittenUntilItsCountersAreReset)
{
    SolverRoom room(folder, {});
    // Long enough for the changes between frames to fall below the threshold at which the kit
    // stops writing.
    room.Frames(40);
    const std::vector<uint8_t> converged = room.irradiance;
    // Overwrites the finished image with a marker. The converged copy was taken first, as it is
    // what the rewritten image is compared with.
    std::fill(room.irradiance.begin(), room.irradiance.end(), uint8_t(0xEE));
    room.Frames(1);
    EXPECT_EQ(uint8_t(0xEE), room.irradiance[0]) << "a change below threshold / 1000 of the brightest cluster rewrote the outputs";
    // Forces the outputs to be written again although the light has not changed, so the marker
    // must be gone after the next frame.
    room.manager->SetUpdateCounters(-1);
    room.Frames(1);
    for (size_t i = 0; i < converged.size(); i += 4)
    {
        uint32_t was, now;
        memcpy(&was, &converged[i], 4);
        memcpy(&now, &room.irradiance[i], 4);
        // Compares the whole texel with four marker bytes, since a single byte could be 0xEE by
        // chance.
        ASSERT_NE(0xEEEEEEEEu, now) << "texel " << i / 4 << " was not rewritten";
        // Red alone is compared: the room has no other colour. One percent of slack allows for the
        // last small changes of the solve.
        const float before = SolverDecodeRGB9E5(&converged[i], 0), after = SolverDecodeRGB9E5(&room.irradiance[i], 0);
        ASSERT_NEAR(before, after, 0.01f * before + 1e-6f);
    }
}

TEST_F(GIKitSolverTest, CommandsRunWhenTheUpdateStartsAndTheBusyTestLastsUntilTheSolveEnds)
{
    SolverRoom room(folder, {});
    // Queued, not yet run: the kit does not know the system before its update or a flush.
    EXPECT_EQ(nullptr, room.manager->FindSystem(room.guid));
    // Runs the queued commands without starting a solve, so the system is known afterwards and the
    // kit is not busy.
    room.manager->FlushCommands();
    EXPECT_EQ(room.system, room.manager->FindSystem(room.guid));
    EXPECT_FALSE(room.manager->IsUpdateBusy());

    // Must come before Update; a solve already past the gate could be finished by the time the
    // busy test is read.
    room.group->Hold(true);
    room.manager->Update(); // returns while the solve is held
    EXPECT_TRUE(room.manager->IsUpdateBusy());
    // Both are queued behind the held solve, which still uses the system and its solution space.
    room.manager->RemoveSystem(room.guid, 0);
    room.manager->ReleaseSolutionSpaces(&room.space, 1);
    // Gives the removal time to happen too early, if it were going to; the two checks below show
    // that it still waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(room.manager->IsUpdateBusy());
    EXPECT_EQ(room.system, room.manager->FindSystem(room.guid));
    // The gate has to open before the flush: FlushCommands waits for the solve, and with the group
    // still held it would not return.
    room.group->Hold(false);
    room.manager->FlushCommands(); // waits for the solve, then for the removal
    EXPECT_FALSE(room.manager->IsUpdateBusy());
    EXPECT_EQ(nullptr, room.manager->FindSystem(room.guid));
}

TEST_F(GIKitSolverTest, ATextureOfAnotherFormatIsRefused)
{
    SolverRoom room(folder, {});
    // Wraps the room's own image as RGBA8, although the room itself writes RGB9E5.
    VeltoGPUTexture* rgbm = CreateVeltoGPUTexture(
        CreateVeltoGPUTextureUpdater(Enlighten::kTextureFormatRGBA8, kRoomSize * 4, room.irradiance.data(), kRoomSize, kRoomSize, 1, 0));
    EXPECT_EQ(nullptr, room.manager->AllocateSystemSolutionSpace(room.data->systemCore, rgbm, nullptr, Enlighten::kIrradianceOutputRGB9E5));
    EXPECT_EQ(1, LogCount("SetGpuTexture: incompatible texture format"));
    // The same texture is accepted with RGBM, which shows that the refusal above was about the
    // pairing and not the texture itself.
    Enlighten::RadSystemSolutionSpace* space =
        room.manager->AllocateSystemSolutionSpace(room.data->systemCore, rgbm, nullptr, Enlighten::kIrradianceOutputRGBM);
    EXPECT_NE(nullptr, space);
    EXPECT_EQ(1, room.manager->ReleaseSolutionSpaces(&space, 1));
    // Lets the release of the space take effect before the texture it refers to is let go.
    room.manager->FlushCommands();
    rgbm->Release();
}

TEST_F(GIKitSolverTest, TwoSystemsOfOneAtlasWriteOnlyTheirOwnRectanglesAndOneWithoutAtlasWritesNothing)
{
    const Hash128 secondHash(0xAAAAull, 0xBBBBull), secondGuid(0xCCCCull, 0xDDDDull);
    // The same room under another hash and guid, its output rectangle starting at x = 64, to the
    // right of the first.
    ASSERT_TRUE(giwriter::PrecomputeSystemFiles(folder, giwriter::RoomSystem(secondHash, secondGuid, {64, 0, 64, 64})));
    SolverRoom room(folder, {});
    ASSERT_TRUE(room.cache.AddInputWorkspace(folder.c_str(), secondHash));
    ASSERT_TRUE(room.cache.AddVisibilityData(folder.c_str(), secondHash));
    ASSERT_TRUE(room.cache.AddSystemCore(folder.c_str(), secondHash));
    ASSERT_TRUE(room.cache.AddMaterialData(folder.c_str(), secondHash));
    RadiosityData* second = room.cache.FindRadiosityData(secondHash);

    // An atlas of 128 × 64 holding both rooms side by side, and a third system with no atlas.
    const int atlasWidth = 128;
    // 128 * 64 * 4 = 32768 bytes, with the marker in each so that stray writes show.
    std::vector<uint8_t> atlas(size_t(atlasWidth) * kRoomSize * 4, 0xCD);
    // Each texture is a 64 by 64 window on the atlas. The row pitch is the atlas's 512 bytes and
    // not the window's 256, so the next row lands below and not in the neighbour.
    Enlighten::IGpuTexture* first = CreateVeltoGPUTexture(CreateVeltoGPUTextureUpdater(
        Enlighten::kTextureFormatRGB9E5, atlasWidth * 4, atlas.data(), kRoomSize, kRoomSize, 1, 0));
    // Starts 64 texels, or 256 bytes, into the first row; the window's size and pitch are the same
    // as for the left one.
    Enlighten::IGpuTexture* beside = CreateVeltoGPUTexture(CreateVeltoGPUTextureUpdater(
        Enlighten::kTextureFormatRGB9E5, atlasWidth * 4, atlas.data() + kRoomSize * 4, kRoomSize, kRoomSize, 1, 0));
    // No destination and no pitch: a texture that has a format and a size but no memory behind it.
    Enlighten::IGpuTexture* nowhere =
        CreateVeltoGPUTexture(CreateVeltoGPUTextureUpdater(Enlighten::kTextureFormatRGB9E5, 0, nullptr, kRoomSize, kRoomSize, 1, 0));

    // The room's own system moves into the shared atlas; the second joins it.
    Enlighten::RadSystemSolutionSpace* spaces[3] = {
        room.manager->AllocateSystemSolutionSpace(room.data->systemCore, first, nullptr, Enlighten::kIrradianceOutputRGB9E5),
        room.manager->AllocateSystemSolutionSpace(second->systemCore, beside, nullptr, Enlighten::kIrradianceOutputRGB9E5),
        room.manager->AllocateSystemSolutionSpace(second->systemCore, nowhere, nullptr, Enlighten::kIrradianceOutputRGB9E5)};
    // Replaces the space set by the room's constructor. No frame has run yet, so the room's own
    // image must keep its marker.
    room.system->SetSolutionSpaces(&spaces[0], 1);
    Enlighten::BaseSystem* secondSystem = room.manager->AllocateSystem(second->inputWorkspace, second->visibilityData, 1);
    ASSERT_TRUE(room.manager->AddSystem(secondSystem));
    secondSystem->SetSolutionSpaces(&spaces[1], 1);
    Enlighten::SystemAlbedoData albedoData; // the same room: the first one's buffers fit
    albedoData.m_AlbedoBuffer = room.data->GetAlbedoBuffer();
    albedoData.m_EmissiveBuffer = room.data->GetEmissiveBuffer();
    room.manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>>(
        secondSystem->GetGuid(), &Enlighten::BaseSystem::SetAlbedoData, albedoData));
    room.Frames(4);
    // Both halves were written, and alike (the same room, the same emission).
    bool written = false;
    for (int y = 0; y < kRoomSize; ++y)
    {
        const uint8_t* row = &atlas[size_t(y) * atlasWidth * 4];
        // The halves sit side by side in a row, so the right one is the left one's address plus
        // 256 bytes.
        ASSERT_EQ(0, memcmp(row, row + kRoomSize * 4, kRoomSize * 4)) << "row " << y;
        // Two untouched halves would also compare equal; finding a byte other than the marker
        // rules that out.
        for (int x = 0; x < kRoomSize * 4; ++x)
            written = written || row[x] != 0xCD;
    }
    EXPECT_TRUE(written);
    // The room's own image is untouched: its system moved before its first update.
    for (uint8_t byte : room.irradiance)
        ASSERT_EQ(0xCD, byte);

    // Without an atlas a system still solves and writes nothing.
    secondSystem->SetSolutionSpaces(&spaces[2], 1);
    // Without the reset an unchanged right half might only mean that the system had nothing new to
    // write.
    room.manager->SetUpdateCounters(-1);
    const std::vector<uint8_t> before = atlas;
    room.Frames(1);
    // Compares the right half alone, because the room's own system still writes to the left one.
    for (int y = 0; y < kRoomSize; ++y)
        ASSERT_EQ(0, memcmp(&before[(size_t(y) * atlasWidth + kRoomSize) * 4], &atlas[(size_t(y) * atlasWidth + kRoomSize) * 4], kRoomSize * 4));
    // Shows that the solve itself took place although there was nowhere to store its output.
    EXPECT_TRUE(secondSystem->IsBounceBufferValid());

    room.manager->ReleaseSolutionSpaces(spaces, 3);
    room.manager->RemoveSystem(secondSystem->GetGuid(), 0);
    // The spaces refer to the textures, so their release has to be carried out before the three
    // textures below are let go.
    room.manager->FlushCommands();
    first->Release();
    beside->Release();
    nowhere->Release();
    room.space = nullptr;
}

TEST_F(GIKitSolverTest, ThePrecomputeIsDeterministic)
{
    // A second run with the same inputs, written to a folder of its own so that the first run's
    // files stay for comparison.
    const std::string again = folder + "/again";
    ASSERT_TRUE(giwriter::PrecomputeSystemFiles(again, giwriter::RoomSystem(kRoomHash, kRoomGuid)));
    ASSERT_TRUE(giwriter::PrecomputeProbeSetFiles(again, giwriter::RoomProbeSet(kProbesHash, kProbesGuid),
                                                  {giwriter::RoomSystem(kRoomHash, kRoomGuid)}));
    // One round for each kind of file written for a system; the tag is passed on in failure
    // messages to tell which one differs.
    for (const char* tag : {"iws.neo", "vis", "caw", "rsc.neo", "rgb", "ecm"})
    {
        const std::string relative = giwriter::RelativePath(kRoomHash, tag);
        FILE* a = fopen((folder + "/" + relative).c_str(), "rb");
        FILE* b = fopen((again + "/" + relative).c_str(), "rb");
        ASSERT_NE(nullptr, a) << relative;
        ASSERT_NE(nullptr, b) << relative;
        std::vector<uint8_t> bytesA, bytesB;
        // c is an int so that EOF stays distinct from a data byte of 0xFF, which would end the
        // loop early if it were a char.
        for (int c; (c = fgetc(a)) != EOF;)
            bytesA.push_back(uint8_t(c));
        for (int c; (c = fgetc(b)) != EOF;)
            bytesB.push_back(uint8_t(c));
        fclose(a);
        fclose(b);
        // Two empty files would compare equal, so some content is demanded first.
        EXPECT_GT(bytesA.size(), size_t(8)) << tag;
        EXPECT_TRUE(bytesA == bytesB) << tag;
    }
    // The fixture scenes load whole through the cache.
    const giwriter::GIFixtures fixtures = giwriter::MakeGIFixtures();
    ASSERT_TRUE(giwriter::WriteGIFixtures(again, fixtures));
    GIDataCache cache;
    for (const giwriter::PrecomputeSystem* system : {&fixtures.room, &fixtures.sharedLeft, &fixtures.sharedRight, &fixtures.withoutAtlas})
    {
        EXPECT_TRUE(cache.AddInputWorkspace(again.c_str(), system->systemHash));
        EXPECT_TRUE(cache.AddVisibilityData(again.c_str(), system->systemHash));
        EXPECT_TRUE(cache.AddSystemCore(again.c_str(), system->systemHash));
        EXPECT_TRUE(cache.AddMaterialData(again.c_str(), system->systemHash));
        const RadiosityData* data = cache.FindRadiosityData(system->systemHash);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(64, data->systemCore->GetOutputWidth());
        // The guid read back from the loaded core data must be the one the system was described
        // with, as commands find systems by it.
        EXPECT_TRUE(Enlighten::GetSystemGuid(*data->systemCore) == Geo::GeoGuid::FromBytes(system->inputSystemHash.bytes));
    }
    EXPECT_TRUE(cache.AddProbeSet(again.c_str(), fixtures.probes.hash));
    EXPECT_EQ(4, cache.FindProbeSetData(fixtures.probes.hash)->probeSetCore->GetProbeCount());
    for (auto& entry : cache.systems)
        entry.second.Release();
    for (auto& entry : cache.probeSets)
        entry.second.Release();
    // A rectangle of odd size is refused.
    EXPECT_FALSE(giwriter::PrecomputeSystemFiles(again, giwriter::RoomSystem(kRoomHash, kRoomGuid, {0, 0, 63, 64})));
}

TEST(GIOutputTextures, TheUpdaterAnswersItsFieldsAndOnlyItsOwnFormat)
{
    // Baseline for the kit's allocator. Comparing with it after the releases shows both a leak and
    // a missing free.
    const int64_t live = Geo::GetLiveAllocationCount();
    uint8_t pixels[16];
    // The test compares the address and the numbers it passed in and puts no pixels through them,
    // so the small array need not fit the pitch of 512.
    VeltoGPUTextureUpdater* updater = CreateVeltoGPUTextureUpdater(11, 512, pixels, 4, 2, 1, 1);
    ASSERT_NE(nullptr, updater);
    EXPECT_EQ(pixels, updater->GetDestination());
    EXPECT_EQ(512, updater->GetRowPitch());
    EXPECT_EQ(0, updater->GetPendingUploadCount());
    EXPECT_TRUE(updater->IsCpuWritable());
    // Tries 41 codes, from -1 to 39, and expects a yes for 11 alone.
    for (int32_t code = -1; code < 40; ++code)
        EXPECT_EQ(code == 11, updater->IsFormat(code)) << code;
    VeltoGPUTexture* texture = CreateVeltoGPUTexture(updater);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(updater, texture->GetUpdater());
    texture->Release(); // releases the updater with it
    EXPECT_EQ(live, Geo::GetLiveAllocationCount());

    // Without an updater there is no texture, and nothing is allocated that the count below would
    // find.
    EXPECT_EQ(nullptr, CreateVeltoGPUTexture(nullptr));
    // A texture whose updater went first frees only itself.
    updater = CreateVeltoGPUTextureUpdater(3, 16, pixels, 4, 1, 0, 0);
    texture = CreateVeltoGPUTexture(updater);
    updater->Release();
    // Has to come before the texture's Release, which would otherwise release the updater a second
    // time.
    texture->ForgetUpdater();
    texture->Release();
    EXPECT_EQ(live, Geo::GetLiveAllocationCount());
}

TEST_F(GIKitSolverTest, TheInputLightingOfAPointFollowsTheLightAndItsShadowBit)
{
    SolverRoom::Options options;
    options.light = true;
    SolverRoom room(folder, options);
    // One frame is enough: the queued light is applied as the update starts and the points are lit
    // in the same frame.
    room.Frames(1);
    float* buffer = nullptr;
    // The command is given the address of the local pointer and fills it in when it runs, so the
    // flush must happen while buffer is still in scope.
    room.manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::CopyInputLightingCommand>(room.guid, &buffer));
    room.manager->FlushCommands();
    ASSERT_NE(nullptr, buffer);
    const int32_t count = Enlighten::GetNumberOfPointsInInputWorkspace(room.data->inputWorkspace);
    ASSERT_GT(count, 0);
    // The light moves 0.3 along x for each 0.9 it drops, so a 2 m wall at x = -2 shades about 0.67
    // m of floor, to about x = -1.33. Points between -1.8 and 0 are left out of both groups, clear
    // of the shadow's edge.
    int farLit = 0, farPoints = 0, nearLit = 0, nearPoints = 0, floorPoints = 0, wallLit = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        Enlighten::InputWorkspaceLitDebugPoint lit;
        ASSERT_TRUE(Enlighten::GetInputWorkspaceDebugPoint(room.data->inputWorkspace, &point, i));
        ASSERT_TRUE(Enlighten::GetInputWorkspaceLitDebugPoint(room.data->inputWorkspace, &lit, i, buffer));
        EXPECT_EQ(1.0f, point.m_Position[3]);
        // The room has just a floor and a wall, so the normal's y tells them apart; whatever is
        // not floor counts as wall.
        const bool floor = point.m_Normal[1] > 0.5f;
        floorPoints += floor ? 1 : 0;
        // The light comes from above the wall's side: the wall (2 m high) shades the floor next to it.
        const bool far = point.m_Position[0] > 0.0f, near = point.m_Position[0] < -1.8f;
        farPoints += floor && far ? 1 : 0;
        farLit += floor && far && lit.m_Lighting[0] > 0.5f ? 1 : 0;
        nearPoints += floor && near ? 1 : 0;
        nearLit += floor && near && lit.m_Lighting[0] > 0.5f ? 1 : 0;
        // The light travels towards +x: the wall (facing +x) turns its back on it.
        wallLit += !floor && lit.m_Lighting[0] > 0.0f ? 1 : 0;
    }
    // Demands that the group is not empty; the equality after it would hold for no points at all.
    EXPECT_GT(farPoints, 0);
    EXPECT_EQ(farPoints, farLit);
    EXPECT_GT(nearPoints, 0);
    EXPECT_EQ(0, nearLit);
    EXPECT_EQ(0, wallLit);
    // The points that are not floor must be the wall's 16 by 8 grid, 128 in all.
    EXPECT_EQ(count, floorPoints + 16 * 8);
    Enlighten::InputWorkspaceDebugPoint outside;
    // Indices run from 0 to count - 1, so count itself is the first to be refused.
    EXPECT_FALSE(Enlighten::GetInputWorkspaceDebugPoint(room.data->inputWorkspace, &outside, count));
    // The buffer belongs to whoever asked for the copy and goes back through the kit's allocator,
    // not through delete.
    Geo::AlignedFree(buffer);
}

TEST_F(GIKitSolverTest, TheKitKeepsTheBuffersAsHandedOverUntilTheyAreHandedOverAgain)
{
    SolverRoom room(folder, {});
    room.Frames(6);
    const int x = SolverFloorColumn(-1.8f);
    // The reading that both later checks are measured against.
    const float lit = room.Irradiance(x, kSolverFloorRow, 0);
    ASSERT_GT(lit, 0.2f);
    // The engine rewrites its emissive buffer (the wall goes dark) while the kit solves.
    int32_t w = 0, h = 0;
    ASSERT_TRUE(room.data->GetAlbedoTextureSize(w, h));
    Enlighten::MaterialGuids wall;
    wall.m_Instance = Geo::GeoGuid::FromBytes(giwriter::RoomWallInstance().bytes);
    wall.m_System = Geo::GeoGuid::FromBytes(kRoomGuid.bytes);
    const float black[4] = {0, 0, 0, 1};
    void* workspace = room.data->GetDynamicMaterialWorkspace();
    // The lookup workspace may be left out, as here; ApplyMaterial passes one for the same call.
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(workspace, *room.data->materialData, wall, Enlighten::kWildcardGuid, Enlighten::kWildcardGuid,
                                                     black, nullptr));
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(workspace, *room.data->materialData, {room.data->GetEmissiveTextureData(), w, h, w * 8},
                                                               1, room.data->GetEmissiveBuffer()));
    // Makes the kit write again from what it holds. Without this, an unchanged texel could simply
    // mean that nothing was rewritten.
    room.manager->SetUpdateCounters(-1);
    room.Frames(1);
    EXPECT_NEAR(lit, room.Irradiance(x, kSolverFloorRow, 0), lit * 0.05f);
    // Handed over again, the darkness reaches the outputs.
    Enlighten::SystemAlbedoData albedoData;
    albedoData.m_AlbedoBuffer = room.data->GetAlbedoBuffer();
    albedoData.m_EmissiveBuffer = room.data->GetEmissiveBuffer();
    // The same command as at the end of ApplyMaterial, sent once the engine's buffer is already
    // dark.
    room.manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>>(
        room.guid, &Enlighten::BaseSystem::SetAlbedoData, albedoData));
    room.Frames(8);
    // A twentieth of the first reading: from 0.4 the red must fall below 0.02.
    EXPECT_LT(room.Irradiance(x, kSolverFloorRow, 0), lit * 0.05f);
}

TEST_F(GIKitSolverTest, DataThatDoesNotHoldWhatItsHeadersClaimIsNeverSolvedOrWritten)
{
    // The writer's sample files load (their blocks are of the right kinds) but their contents are
    // not the precompute's: the kit must check every count against its block.
    const Hash128 sampleHash(0x5A5A5A5Aull, 0x1ull), sampleProbes(0x5B5B5B5Bull, 0x2ull);
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, sampleHash, kRoomSize, kRoomSize));
    ASSERT_TRUE(giwriter::WriteSampleProbeSet(folder, sampleProbes, 4));
    SolverRoom room(folder, {});
    ASSERT_TRUE(room.cache.AddInputWorkspace(folder.c_str(), sampleHash));
    ASSERT_TRUE(room.cache.AddVisibilityData(folder.c_str(), sampleHash));
    ASSERT_TRUE(room.cache.AddSystemCore(folder.c_str(), sampleHash));
    ASSERT_TRUE(room.cache.AddMaterialData(folder.c_str(), sampleHash));
    ASSERT_TRUE(room.cache.AddProbeSet(folder.c_str(), sampleProbes));
    RadiosityData* sample = room.cache.FindRadiosityData(sampleHash);
    ProbeSetData* probes = room.cache.FindProbeSetData(sampleProbes);

    // Marker bytes again, here to prove that the doubtful system wrote no texel.
    std::vector<uint8_t> image(size_t(kRoomSize) * kRoomSize * 4, 0xCD);
    Enlighten::IGpuTexture* texture = CreateVeltoGPUTexture(
        CreateVeltoGPUTextureUpdater(Enlighten::kTextureFormatRGB9E5, kRoomSize * 4, image.data(), kRoomSize, kRoomSize, 1, 0));
    Enlighten::BaseSystem* system = room.manager->AllocateSystem(sample->inputWorkspace, sample->visibilityData, 1);
    ASSERT_TRUE(room.manager->AddSystem(system));
    Enlighten::RadSystemSolutionSpace* space =
        room.manager->AllocateSystemSolutionSpace(sample->systemCore, texture, nullptr, Enlighten::kIrradianceOutputRGB9E5);
    system->SetSolutionSpaces(&space, 1);
    // The material functions refuse the sample's material data rather than read past it.
    int32_t w = 0, h = 0;
    ASSERT_TRUE(sample->GetAlbedoTextureSize(w, h));
    // The sizes and pointers passed are ordinary; it is the content of the material data that must
    // lead to the refusal.
    EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(sample->GetDynamicMaterialWorkspace(), *sample->materialData,
                                                              {sample->GetAlbedoTextureData(), w, h, w * 4}, 1, sample->GetAlbedoBuffer()));
    // 7.0 serves as the marker for the probes, since 0 could also be a solved result.
    std::vector<float> output(4 * 27, 7.0f);
    // The size is in bytes: 4 probes of 108 bytes are 432, the same as the 108 floats of output.
    Enlighten::BaseProbeSet* probeSet = room.manager->AllocateProbeSet(probes->probeSetCore, 0, nullptr, 9, output.data(), 4 * 108);
    ASSERT_NE(nullptr, probeSet);
    ASSERT_TRUE(room.manager->AddProbeSet(probeSet));
    // The room's valid system is solved in these frames too, so the bad data sits beside working
    // data and does not merely stop the kit.
    room.Frames(3);
    for (uint8_t byte : image)
        ASSERT_EQ(0xCD, byte);
    for (float value : output)
        ASSERT_EQ(7.0f, value);
    // Stronger than the untouched image: the system did not even get as far as a bounce.
    EXPECT_FALSE(system->IsBounceBufferValid());
    room.manager->RemoveProbeSet(probeSet->GetGuid(), 0);
    room.manager->ReleaseSolutionSpaces(&space, 1);
    room.manager->RemoveSystem(system->GetGuid(), 0);
    // output and image are declared after the room and so are destroyed before it. The probe set,
    // the space and the system must be gone from the kit by then, as they point into both.
    room.manager->FlushCommands();
    texture->Release();
}

TEST_F(GIKitSolverTest, PointLightsFallOffWithinTheirRangeAndSpotLightsLightTheirConeOnly)
{
    SolverRoom room(folder, {});
    Enlighten::InputLightFalloffTable falloff;
    // The lights refer to falloff and falloff to this array, so both must stay alive while a frame
    // that uses the lights is running.
    float table[16];
    Enlighten::InitialiseFalloffTable(table);
    falloff.m_Table = table;
    Enlighten::PointLight point = {};
    point.m_Type = Enlighten::kLightTypePoint;
    point.m_Position[0] = 0.5f;
    point.m_Position[1] = 1.0f;
    point.m_Position[2] = 0.0f;
    point.m_Colour[0] = point.m_Colour[1] = point.m_Colour[2] = 1.0f;
    // From 1 m above the floor a range of 2 m reaches sqrt(4 - 1), about 1.73 m, along it.
    point.m_Range = 2.0f;
    point.m_FalloffTable = &falloff;
    point.m_Guid = {{7, 7}};
    Enlighten::Spotlight spot = {};
    spot.m_Type = Enlighten::kLightTypeSpot;
    spot.m_Position[0] = -0.5f;
    spot.m_Position[1] = 1.5f;
    // Straight down; the other two components stay zero from the empty initialiser.
    spot.m_Direction[1] = -1.0f;
    spot.m_Colour[2] = 1.0f; // blue, to tell it from the point light
    spot.m_Range = 5.0f;
    // The full opening angle in radians: 60 degrees is about 1.047, so light leaves the axis by up
    // to 30 degrees.
    spot.m_ConeAngle = 60.0f / 360.0f * 2.0f * 3.1415927f;
    // Also a full angle: tan(15 degrees) * 0.71875 is about 0.193, which makes about 0.38 radians
    // or 22 degrees, inside the outer cone.
    spot.m_InnerAngle = 2.0f * std::atan(std::tan(30.0f / 180.0f * 3.1415927f * 0.5f) * 0.71875f);
    spot.m_FalloffTable = &falloff;
    // Differs from the point light's guid, so the two stay separate lights and neither replaces
    // the other.
    spot.m_Guid = {{8, 8}};
    room.manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>>(point));
    room.manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>>(spot));
    room.Frames(1);
    float* buffer = nullptr;
    // Queued after the frame, so it copies lighting that already includes both lights.
    room.manager->EnqueueCommand(Enlighten::NewCommand<Enlighten::CopyInputLightingCommand>(room.guid, &buffer));
    room.manager->FlushCommands();
    ASSERT_NE(nullptr, buffer);
    float nearPoint = 0, midPoint = 0;
    int checked = 0;
    for (int32_t i = 0; i < Enlighten::GetNumberOfPointsInInputWorkspace(room.data->inputWorkspace); ++i)
    {
        Enlighten::InputWorkspaceDebugPoint p;
        Enlighten::InputWorkspaceLitDebugPoint lit;
        ASSERT_TRUE(Enlighten::GetInputWorkspaceDebugPoint(room.data->inputWorkspace, &p, i));
        ASSERT_TRUE(Enlighten::GetInputWorkspaceLitDebugPoint(room.data->inputWorkspace, &lit, i, buffer));
        // Leaves out the wall: the distances below take the lit point to lie on the floor.
        if (p.m_Normal[1] < 0.5f)
            continue;
        // The 1.0 is the light's height above the floor, so the result is at least 1; it reaches
        // the range of 2 about 1.73 m out.
        const float toPoint = std::hypot(p.m_Position[0] - 0.5f, 1.0f, p.m_Position[2]);
        // Measured along the floor from the point straight below the spot, at x = -0.5 and z = 0.
        const float fromSpotAxis = std::hypot(p.m_Position[0] + 0.5f, p.m_Position[2]);
        // Red: only the point light, nothing at or beyond its range.
        if (toPoint >= 2.0f)
            EXPECT_EQ(0.0f, lit.m_Lighting[0]) << p.m_Position[0] << ", " << p.m_Position[2];
        else if (toPoint < 1.9f && p.m_Position[0] <= 0.5f) // towards +x nothing stands in the light's way
            EXPECT_GT(lit.m_Lighting[0], 0.0f) << p.m_Position[0] << ", " << p.m_Position[2];
        // The ring below 1.15 m lies within about 0.57 m of the point under the light.
        if (toPoint < 1.15f)
            nearPoint = std::max(nearPoint, lit.m_Lighting[0]);
        if (toPoint > 1.6f && toPoint < 1.9f)
            midPoint = std::max(midPoint, lit.m_Lighting[0]);
        // Blue (minus the point light's share): the spot's 30° half cone reaches 0.87 m on the floor.
        const float spotShare = lit.m_Lighting[2] - lit.m_Lighting[0];
        // The point light is white, so its blue equals its red and the subtraction leaves the spot
        // alone. Points between 0.3 and 0.95 m are not judged, as the cone's edge falls among
        // them.
        if (fromSpotAxis > 0.95f)
            EXPECT_NEAR(0.0f, spotShare, 1e-5f) << p.m_Position[0] << ", " << p.m_Position[2];
        if (fromSpotAxis < 0.3f) // 1.5 m of a 5 m range: the falloff is about 0.3
            EXPECT_GT(spotShare, 0.2f) << p.m_Position[0] << ", " << p.m_Position[2];
        ++checked;
    }
    // Guards the loop itself: were nearly all points skipped, the checks inside would pass without
    // testing much.
    EXPECT_GT(checked, 200);
    // Inverse square alone gives (1.6 / 1)^2 = 2.56 between the two rings; the factor of 4 also
    // calls for the fade towards the range.
    EXPECT_GT(nearPoint, 4.0f * midPoint);
    // Needed beside the ratio, which a midPoint of zero would satisfy.
    EXPECT_GT(midPoint, 0.0f);
    Geo::AlignedFree(buffer);
}
