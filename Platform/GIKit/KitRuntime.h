#pragma once
// The GI kit's runtime: the update manager that owns the systems and probe sets, queues the host's
// changes as commands and runs them, and the solver, on its worker; the thread group a host gives it
// to run its worker step on; the output texture interfaces the solver writes through; the solver
// parameters, lights and environment. Everything the host calls returns at once except the flush
// and the stop, which wait for the worker.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/GIKit/GeoAllocator.h"
#include "Platform/GIKit/KitObjects.h"

namespace Geo
{
    // A 128-bit identifier, byte-compatible with a host's pair of 64-bit words.
    struct GeoGuid
    {
        uint64_t words[2] = {0, 0};

        static GeoGuid FromBytes(const void* bytes)
        {
            GeoGuid guid;
            memcpy(guid.words, bytes, 16);
            return guid;
        }
        bool operator==(const GeoGuid& other) const { return words[0] == other.words[0] && words[1] == other.words[1]; }
        bool operator!=(const GeoGuid& other) const { return !(*this == other); }
        bool operator<(const GeoGuid& other) const
        {
            return words[0] != other.words[0] ? words[0] < other.words[0] : words[1] < other.words[1];
        }
    };

    // An object the kit or its host releases through its own Release.
    class IGeoReleasable
    {
    public:
        virtual void Release() = 0;
        virtual ~IGeoReleasable() {}
    };
}

namespace Enlighten
{
    // Texture format codes of the kit's outputs.
    enum : int32_t
    {
        kTextureFormatRGBA8 = 3,  // RGBM (range 5) irradiance, or the dominant direction
        kTextureFormatRGB9E5 = 11 // shared-exponent irradiance
    };
    // Irradiance output formats (the update manager's property and the solution space's argument).
    enum : int32_t
    {
        kIrradianceOutputRGB9E5 = 5,
        kIrradianceOutputRGBM = 6
    };
    const float kRGBMRange = 5.0f;

    // The destination of one output: a rectangle of CPU memory the solver writes at a pitch.
    class IGpuTextureUpdater : public Geo::IGeoReleasable
    {
    public:
        virtual void* GetDestination() = 0;
        virtual int32_t GetRowPitch() = 0;
        virtual int32_t GetPendingUploadCount() = 0;
        virtual bool IsCpuWritable() = 0;
        // Around each write of the rectangle, and when the solution space lets go of it.
        virtual void BeginWrite() = 0;
        virtual void EndWrite() = 0;
        virtual void Invalidate() = 0;
        virtual void Detach() = 0;
        virtual bool IsFormat(int32_t textureFormat) = 0;
    };

    class IGpuTexture : public Geo::IGeoReleasable
    {
    public:
        virtual IGpuTextureUpdater* GetUpdater() = 0;
    };

    // One job of the thread group: the kit's worker, an optional limiter and the thread's index.
    class MultithreadCpuWorker;
    class IUpdateLimiter
    {
    public:
        virtual ~IUpdateLimiter() {}
        virtual bool ShouldStop() = 0;
    };
    struct ThreadGroupJob
    {
        MultithreadCpuWorker* worker = nullptr;
        IUpdateLimiter* limiter = nullptr;
        int32_t threadIndex = 0;
    };

    // The kit's worker step: one piece of the current solve on the thread of the index. True while
    // pieces remain; a thread calls it until it answers false (or its limiter says stop).
    bool ExecuteWorkerStep(MultithreadCpuWorker* worker, int32_t threadIndex);

    // The threads a host lends the kit. The kit creates them when its worker starts, hands each
    // thread one job per solve phase through RunJobs (which returns when every thread has finished
    // its job), and destroys them when its worker stops.
    class IThreadGroup : public Geo::IGeoReleasable
    {
    public:
        virtual void CreateThreads() = 0;
        virtual void DestroyThreads() = 0;
        virtual int32_t GetNumThreads() = 0;
        // jobs holds GetNumThreads() entries, entry i for thread i.
        virtual void RunJobs(ThreadGroupJob* jobs) = 0;
    };

    // The lights the solver lights the input points with. Fields the kit does not read are kept
    // as the host writes them.
    enum : int32_t
    {
        kLightTypeSpot = 0,
        kLightTypePoint = 1,
        kLightTypeDirectional = 2
    };

    // Distance falloff of point and spot lights: 16 samples of the attenuation at falling
    // distances over the range (sample 0 at the range, sample 15 at the light).
    class InputLightFalloffTable
    {
    public:
        virtual ~InputLightFalloffTable() {}
        float* m_Table = nullptr;
    };
    // The distance / range of each sample.
    extern const float kFalloffSamplePositions[16];
    // The kit's default samples.
    void InitialiseFalloffTable(float* table);
    // The attenuation at distance / range (0 beyond the range).
    float EvaluateFalloff(const float* table, float normalisedDistance);

    struct DirectionalLight
    {
        int32_t m_Type;
        uint32_t m_Unset0;
        uint64_t m_Zero;
        float m_Direction[4]; // the direction the light travels
        float m_Colour[4];
        int32_t m_MinusOne;
        uint8_t m_Unset1[12];
        Geo::GeoGuid m_Guid;
        uint8_t m_Flags[2];
        uint8_t m_Unset2[2];
        int32_t m_Pair[2];
    };
    struct PointLight
    {
        int32_t m_Type;
        uint32_t m_Unset0;
        uint64_t m_Zero;
        float m_Position[4];
        float m_Colour[4];
        int32_t m_Zero2;
        float m_Range;
        InputLightFalloffTable* m_FalloffTable;
        Geo::GeoGuid m_Guid;
        uint8_t m_Flags[2];
        uint8_t m_Unset2[2];
        int32_t m_Pair[2];
    };
    struct Spotlight
    {
        int32_t m_Type;
        uint32_t m_Unset0;
        uint64_t m_Zero;
        float m_Position[4];
        float m_Direction[4];
        float m_Colour[4];
        int32_t m_Zero2;
        float m_Range;
        float m_ConeAngle;  // full cone, radians
        float m_InnerAngle; // full inner cone, radians
        InputLightFalloffTable* m_FalloffTable;
        uint8_t m_Unset1[8];
        Geo::GeoGuid m_Guid;
        uint8_t m_Flags[2];
        uint8_t m_Unset2[2];
        int32_t m_Pair[2];
    };

    // Properties fixed when the update manager is made.
    struct UpdateManagerProperties
    {
        void* m_GpuTextureAllocator = nullptr;
        int32_t m_IrradianceOutputFormat = kIrradianceOutputRGB9E5;
        int32_t m_CubemapOutputFormat = 0;
        int32_t m_OutputFormatByteOrder = 1;
        int32_t m_SolveType = 0; // 0 non-directional, 1 directional (output 1 is written)
        int32_t m_MaxProbeLinkSets = 4;
        void* m_StatsProfile = nullptr;
        IThreadGroup* m_ThreadGroup = nullptr; // null: the solve runs on the kit's own worker thread
        IUpdateLimiter* m_Limiter = nullptr;
        void* m_ThreadCreationCommand = nullptr;
        int32_t m_WorkerThreadAffinity = -1;
        int32_t m_InputLightingPrecisionHint = 0;
        bool m_UseEntireProbeSetSolver = false;
        bool m_UseProbeSetLod = false;
    };

    // The solver's parameters; the host sends a copy with the update manager's SetSolverParameters.
    struct UpdateManagerWorkerProperties
    {
        int32_t m_State = 1;
        float m_IndirectOutputScale = 1.0f;
        float m_BounceScale = 0.9f;
        // A system whose largest cluster change is below threshold / 1000 of its brightest cluster
        // is not rewritten.
        float m_TemporalCoherenceThreshold = 1.0f;
        float m_Reserved0 = 0.0625f;
        uint32_t m_Reserved1 = 0x3F800000u;
        int32_t m_Reserved2 = 0;
        uint8_t m_Flags = 0x3c;
    };

    // The albedo and emission the host hands a system (its buffers from KitMaterial.h).
    struct SystemAlbedoData
    {
        uint8_t m_Reserved[16] = {};
        void* m_AlbedoBuffer = nullptr;
        void* m_EmissiveBuffer = nullptr;
        void* m_TransparencyBuffer = nullptr;
        uint8_t m_Flags = 1;
    };

    class BaseUpdateManager;

    // One system's solved state and its output textures.
    class RadSystemSolutionSpace
    {
    public:
        // The kit's solve of the system's outputs from its cluster radiance; false when the outputs
        // were not rewritten (unchanged within the threshold, or nothing to write).
        bool Solve(const struct SolveContext& context);
        // Ends a solve whose outputs were rewritten.
        void CommitOutputs();
        // Whether output 0 (false) or output 1 (true) holds a complete solution.
        bool IsOutputValid(bool directional) const;

        const RadSystemCore* GetCore() const { return m_Core; }
        IGpuTexture* GetTexture(int index) const { return m_Textures[index]; }

        // Made by the update manager; internal state of the solver.
        const RadSystemCore* m_Core = nullptr;
        IGpuTexture* m_Textures[2] = {nullptr, nullptr};
        int32_t m_OutputFormat = kIrradianceOutputRGB9E5;
        bool m_Valid[2] = {false, false};
        struct SolutionState* m_State = nullptr;
    };

    // What a system's solve step works with: the update manager's current parameters and inputs.
    struct SolveContext
    {
        const struct WorkerFrame* frame = nullptr;
        class BaseSystem* system = nullptr;
    };

    // A system known to the update manager: its precomputed inputs, its albedo and emission, its
    // solution space(s) and the environment it sees.
    class BaseSystem
    {
    public:
        virtual ~BaseSystem();

        Geo::GeoGuid GetGuid() const { return m_Guid; }
        const InputWorkspace* GetInputWorkspace() const { return m_InputWorkspace; }
        const VisibilityData* GetVisibilityData() const { return m_VisibilityData; }

        void SetSolutionSpaces(RadSystemSolutionSpace** spaces, int32_t count);
        int32_t GetCurrentSolutionSpaceIndex() const { return m_CurrentSolutionSpace; }
        int32_t GetSolutionSpaceCount() const { return m_SolutionSpaceCount; }
        RadSystemSolutionSpace* GetSolutionSpace(int32_t index) const
        {
            return index >= 0 && index < m_SolutionSpaceCount ? m_SolutionSpaces[index] : nullptr;
        }

        // Setters the host's parameter commands call on the worker.
        void SetEnvironmentGuid(Geo::GeoGuid guid) { m_EnvironmentGuid = guid; }
        void SetAlbedoData(SystemAlbedoData data);
        Geo::GeoGuid GetEnvironmentGuid() const { return m_EnvironmentGuid; }

        // The cluster radiance of the last solve (bounce buffer); null before the first solve.
        const float* GetBounceBuffer() const;
        bool IsBounceBufferValid() const;

        // Solves updated since the system was added.
        int32_t GetUpdateCounter() const { return m_UpdateCounter; }

        // Internal state, set up by the update manager.
        Geo::GeoGuid m_Guid;
        const InputWorkspace* m_InputWorkspace = nullptr;
        const VisibilityData* m_VisibilityData = nullptr;
        RadSystemSolutionSpace* m_SolutionSpaces[4] = {};
        int32_t m_SolutionSpaceCount = 0;
        int32_t m_CurrentSolutionSpace = 0;
        Geo::GeoGuid m_EnvironmentGuid;
        SystemAlbedoData m_AlbedoData;
        int32_t m_UpdateCounter = 0;
        struct SystemState* m_State = nullptr;
    };

    class CpuSystem : public BaseSystem
    {
    public:
        ~CpuSystem() override;
        // The kit's solve step: forwards to the first solution space; answers whether the outputs
        // were rewritten.
        virtual bool Solve(const SolveContext& context);
    };

    // A probe set: SH-9 × 3 per probe written to host memory (27 floats a probe: 9 red, 9 green,
    // 9 blue).
    class BaseProbeSet
    {
    public:
        Geo::GeoGuid GetGuid() const { return m_Guid; }
        void SetEnvironmentGuid(Geo::GeoGuid guid) { m_EnvironmentGuid = guid; }
        // Solves that rewrote the output; read it as an atomic fetch-and-add of 0.
        std::atomic<int32_t>& GetOutputUpdateCounter() { return m_OutputUpdateCount; }
        // Destroys a probe set the update manager never took.
        void Release();

        Geo::GeoGuid m_Guid;
        const RadProbeSetCore* m_Core = nullptr;
        float* m_Output = nullptr;
        uint32_t m_OutputSize = 0;
        int32_t m_ProbeCount = 0;
        Geo::GeoGuid m_EnvironmentGuid;
        std::atomic<int32_t> m_OutputUpdateCount{0};
        int32_t m_UpdateCounter = 0;
        float* m_Positions = nullptr; // 4 floats a probe, owned
    };

    // A change queued by the host, run on the worker at the start of the next Update (or flush).
    class IUpdateManagerWorker;
    class Command
    {
    public:
        virtual ~Command() {}
        virtual void Execute(IUpdateManagerWorker& worker) = 0;
    };

    // What a command sees of the worker.
    class IUpdateManagerWorker
    {
    public:
        virtual ~IUpdateManagerWorker() {}
        virtual BaseSystem* FindSystem(Geo::GeoGuid guid) = 0;
        virtual BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) = 0;
        virtual void UpdateLight(const DirectionalLight& light) = 0;
        virtual void UpdateLight(const PointLight& light) = 0;
        virtual void UpdateLight(const Spotlight& light) = 0;
        // The direct light (lights and sky) of each input point of the system, four floats a point,
        // from the kit's allocator (the caller frees it with Geo::AlignedFree); null for an
        // unknown or unsolved system.
        virtual float* CreateInputLightingBuffer(Geo::GeoGuid) { return nullptr; }
    };

    namespace detail
    {
        inline BaseSystem* FindObject(IUpdateManagerWorker& worker, Geo::GeoGuid guid, BaseSystem*)
        {
            return worker.FindSystem(guid);
        }
        inline BaseProbeSet* FindObject(IUpdateManagerWorker& worker, Geo::GeoGuid guid, BaseProbeSet*)
        {
            return worker.FindProbeSet(guid);
        }
    }

    // Calls the setter of the system (or probe set) of the GUID with the value; nothing when the
    // worker no longer knows it.
    template<class Object, class Value>
    class SetParameterCommand : public Command
    {
    public:
        typedef void (Object::*Setter)(Value);
        SetParameterCommand(Geo::GeoGuid guid, Setter setter, const Value& value) : m_Guid(guid), m_Setter(setter), m_Value(value) {}
        void Execute(IUpdateManagerWorker& worker) override
        {
            if (Object* object = detail::FindObject(worker, m_Guid, static_cast<Object*>(nullptr)))
                (object->*m_Setter)(m_Value);
        }

    private:
        Geo::GeoGuid m_Guid;
        Setter m_Setter;
        Value m_Value;
    };

    // Adds or replaces the light of the record's GUID.
    template<class Light>
    class UpdateLightCommandGeneric : public Command
    {
    public:
        explicit UpdateLightCommandGeneric(const Light& light) : m_Light(light) {}
        void Execute(IUpdateManagerWorker& worker) override { worker.UpdateLight(m_Light); }

    private:
        Light m_Light;
    };

    // Puts the system's input lighting buffer (see CreateInputLightingBuffer) where destination
    // points; queue it, then flush.
    class CopyInputLightingCommand : public Command
    {
    public:
        CopyInputLightingCommand(Geo::GeoGuid guid, float** destination) : m_Guid(guid), m_Destination(destination) {}
        void Execute(IUpdateManagerWorker& worker) override { *m_Destination = worker.CreateInputLightingBuffer(m_Guid); }

    private:
        Geo::GeoGuid m_Guid;
        float** m_Destination;
    };

    // An input point for debug views: its cluster index and its position and normal.
    struct InputWorkspaceDebugPoint
    {
        uint32_t m_Word;      // the point's cluster
        float m_Position[4];  // x, y, z, 1
        float m_Normal[2];    // x and y of the normal (z follows from them)
    };
    struct InputWorkspaceLitDebugPoint
    {
        float m_Lighting[3];
    };
    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
    [[nodiscard]] bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index);
    // lightingBuffer: from CopyInputLightingCommand.
    [[nodiscard]] bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int32_t index,
                                                      const float* lightingBuffer);

    // The host's interface to the kit.
    class IUpdateManager : public Geo::IGeoReleasable
    {
    public:
        // Runs the queued commands, then one solve of every system and probe set, on the worker;
        // returns at once.
        virtual void Update() = 0;
        // Returns when every queued command has run.
        virtual void FlushCommands() = 0;
        // Stops the worker and its threads and releases what was left to release.
        virtual void StopWorker() = 0;
        // True from Update until its solve ended.
        virtual bool IsUpdateBusy() = 0;
        virtual BaseSystem* FindSystem(Geo::GeoGuid guid) = 0;
        virtual BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) = 0;

        // textures: output 0 (irradiance) and 1 (direction), either null. Null when a texture is
        // not of the output's format ("SetGpuTexture: incompatible texture format").
        virtual RadSystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance,
                                                                    IGpuTexture* directionality, int32_t outputFormat) = 0;
        virtual BaseSystem* AllocateSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t flags) = 0;
        // positions: 4 floats per probe; output: outputSize bytes, 27 floats a probe.
        virtual BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const float* positions,
                                               int32_t coefficientCount, float* output, uint32_t outputSize) = 0;

        virtual void SetSolverParameters(const UpdateManagerWorkerProperties& properties) = 0;
        [[nodiscard]] virtual bool AddSystem(BaseSystem* system) = 0;
        [[nodiscard]] virtual bool AddProbeSet(BaseProbeSet* probeSet) = 0;
        virtual void RemoveSystem(Geo::GeoGuid guid, int32_t flags) = 0;
        virtual void RemoveProbeSet(Geo::GeoGuid guid, int32_t flags) = 0;
        virtual void RemoveLight(Geo::GeoGuid guid) = 0;
        virtual void ClearEnvironment(Geo::GeoGuid guid) = 0;
        // Queues the release of solution spaces (and their textures); answers how many it took.
        virtual int32_t ReleaseSolutionSpaces(RadSystemSolutionSpace** spaces, int32_t count) = 0;
        // values: six cube faces (+x, -x, +y, -y, +z, -z) of resolution² texels of four floats.
        virtual void SetEnvironment(Geo::GeoGuid guid, int32_t resolution, const float* values) = 0;
        virtual void MarkInputsChanged() = 0;
        // -1 forces every system and probe set to be rewritten on the next solve.
        virtual void SetUpdateCounters(int32_t counter) = 0;

        // Takes a command made with NewCommand and runs it on the worker.
        virtual bool EnqueueCommand(Command* command) = 0;
        // True when commands run on a worker thread (false: EnqueueCommand runs them at once).
        virtual bool AcceptsQueuedCommands() = 0;
        // Light updates without the queue.
        virtual IUpdateManagerWorker& GetImmediateWorker() = 0;
    };

    template<class T, class... Args>
    T* NewCommand(Args&&... args)
    {
        void* memory = Geo::AlignedMalloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
        return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
    }

    // The update manager: its worker runs on a thread of its own; the solve's pieces run on the
    // thread group's threads (or on that worker thread without a group). A host derives from it to
    // make its own systems (ConstructSystem) and wrap Update.
    class MultithreadCpuUpdateManager : public IUpdateManager
    {
    public:
        explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
        ~MultithreadCpuUpdateManager() override;

        void Release() override;
        void Update() override;
        void FlushCommands() override;
        void StopWorker() override;
        bool IsUpdateBusy() override;
        BaseSystem* FindSystem(Geo::GeoGuid guid) override;
        BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) override;
        RadSystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance,
                                                            IGpuTexture* directionality, int32_t outputFormat) override;
        BaseSystem* AllocateSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t flags) override;
        BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const float* positions,
                                       int32_t coefficientCount, float* output, uint32_t outputSize) override;
        void SetSolverParameters(const UpdateManagerWorkerProperties& properties) override;
        [[nodiscard]] bool AddSystem(BaseSystem* system) override;
        [[nodiscard]] bool AddProbeSet(BaseProbeSet* probeSet) override;
        void RemoveSystem(Geo::GeoGuid guid, int32_t flags) override;
        void RemoveProbeSet(Geo::GeoGuid guid, int32_t flags) override;
        void RemoveLight(Geo::GeoGuid guid) override;
        void ClearEnvironment(Geo::GeoGuid guid) override;
        int32_t ReleaseSolutionSpaces(RadSystemSolutionSpace** spaces, int32_t count) override;
        void SetEnvironment(Geo::GeoGuid guid, int32_t resolution, const float* values) override;
        void MarkInputsChanged() override;
        void SetUpdateCounters(int32_t counter) override;
        bool EnqueueCommand(Command* command) override;
        bool AcceptsQueuedCommands() override;
        IUpdateManagerWorker& GetImmediateWorker() override;

        const UpdateManagerProperties& GetProperties() const { return m_Properties; }

    protected:
        // The system factory: a new, empty system from the kit's allocator. The kit destroys
        // systems with Geo::DeleteObject through their virtual destructor.
        virtual CpuSystem* ConstructSystem();

    private:
        UpdateManagerProperties m_Properties;
        struct ManagerState* m_State = nullptr;
        friend struct ManagerState;
    };

    // The id of the system core / probe-set core: its first 16 bytes.
    Geo::GeoGuid GetSystemGuid(const RadSystemCore& core);
    Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore& core);
}
