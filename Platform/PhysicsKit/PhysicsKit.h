#pragma once
// The physics kit: rigid-body simulation, collision detection and contact reports behind a small
// interface of our own. It runs over the system's rigid-body library; nothing of that library shows
// here. The host hands in three services: memory (AllocatorCallback), a sink for the kit's messages
// (ErrorCallback) and a dispatcher that runs the kit's tasks (CpuDispatcher).
//
// One foundation and one physics object exist per process. Every operation runs on the thread that
// owns the scene, except the step's tasks, which the dispatcher runs; the event callbacks run inside
// Scene::fetchResults on its caller's thread. Arguments are checked as they come in: non-finite or
// out-of-range values are refused with an invalid-parameter report and change nothing.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace physkit
{
    inline constexpr uint32_t kVersion = 0x03030300;

    struct Vec3
    {
        float x = 0, y = 0, z = 0;
    };
    struct Quat
    {
        float x = 0, y = 0, z = 0, w = 1;
    };
    struct Pose
    {
        Quat q;
        Vec3 p;
    };
    struct Bounds
    {
        Vec3 minimum, maximum;
    };

    enum ErrorCode : int
    {
        kErrorDebugInfo = 1,
        kErrorDebugWarning = 2,
        kErrorInvalidParameter = 4,
        kErrorInvalidOperation = 8,
        kErrorOutOfMemory = 16,
        kErrorInternal = 32,
        kErrorAbort = 64,
        kErrorPerfWarning = 128,
    };

    class AllocatorCallback
    {
    public:
        virtual ~AllocatorCallback() = default;
        // 16-byte aligned memory.
        virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
        virtual void deallocate(void* ptr) = 0;
    };

    class ErrorCallback
    {
    public:
        virtual ~ErrorCallback() = default;
        virtual void reportError(int code, const char* message, const char* file, int line) = 0;
    };

    // Tasks: the step's work is handed to the dispatcher as tasks; run() does the work, release()
    // tells the kit it is done (which may start the task's continuation).
    class BaseTask
    {
    public:
        virtual ~BaseTask() = default;
        virtual void run() = 0;
        virtual const char* getName() const = 0;
        virtual void release() = 0;
    };

    class CpuDispatcher
    {
    public:
        virtual ~CpuDispatcher() = default;
        virtual void submitTask(BaseTask& task) = 0;
        virtual uint32_t getWorkerCount() const = 0;
    };

    // The scene's task manager: submits ready tasks to the scene's dispatcher.
    class TaskManager
    {
    public:
        explicit TaskManager(CpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
        CpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
        void submit(BaseTask& task);

    private:
        CpuDispatcher* m_Dispatcher;
    };

    // A task that becomes ready when its reference count drops to 0; released, it removes a
    // reference from its continuation.
    class LightCpuTask : public BaseTask
    {
    public:
        void setContinuation(TaskManager& manager, LightCpuTask* continuation);
        void setTaskManager(TaskManager* manager) { m_TaskManager = manager; }
        TaskManager* getTaskManager() const { return m_TaskManager; }
        void addReference() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
        void removeReference();
        int getReference() const { return m_RefCount.load(std::memory_order_acquire); }
        void setReference(int count) { m_RefCount.store(count, std::memory_order_release); }
        void release() override;
        uint32_t getEventID() const { return m_EventID; }

    protected:
        uint32_t m_EventID = 0xFFFF;
        TaskManager* m_TaskManager = nullptr;
        LightCpuTask* m_Continuation = nullptr;
        std::atomic<int> m_RefCount{0};
    };

    enum class GeometryType : int
    {
        kSphere = 0,
        kPlane = 1,
        kCapsule = 2,
        kBox = 3,
        kConvexMesh = 4,
        kTriangleMesh = 5,
        kHeightField = 6,
        kInvalid = -1,
    };

    class ConvexMesh;
    class TriangleMesh;
    class Physics;

    // Box: half extents; sphere: radius; capsule along local X: radius and half height; convex and
    // triangle meshes: the shared mesh and a per-axis scale.
    struct Geometry
    {
        GeometryType type = GeometryType::kInvalid;
        Vec3 halfExtents;
        float radius = 0;
        float halfHeight = 0;
        ConvexMesh* convexMesh = nullptr;
        TriangleMesh* triangleMesh = nullptr;
        Vec3 meshScale{1, 1, 1};

        static Geometry Box(float hx, float hy, float hz);
        static Geometry Sphere(float radius);
        static Geometry Capsule(float radius, float halfHeight);
        static Geometry Convex(ConvexMesh* mesh, const Vec3& scale = Vec3{1, 1, 1});
        static Geometry Triangles(TriangleMesh* mesh, const Vec3& scale = Vec3{1, 1, 1});
        // Finite and positive sizes; a mesh and a finite, non-zero scale.
        bool isValid() const;
    };

    // Byte streams the cooking writes to and the mesh creation reads from.
    class OutputStream
    {
    public:
        virtual ~OutputStream() = default;
        virtual uint32_t write(const void* source, uint32_t count) = 0;
    };
    class InputStream
    {
    public:
        virtual ~InputStream() = default;
        // Answers the number of bytes copied (fewer at the end of the stream).
        virtual uint32_t read(void* destination, uint32_t count) = 0;
    };

    // A hull of at most 256 vertices; shared by the shapes that use it until released (the last
    // shape using it keeps it alive).
    class ConvexMesh
    {
    public:
        uint32_t getNbVertices() const { return m_VertexCount; }
        const Vec3* getVertices() const { return m_Vertices; }
        void release();
        uint32_t getReferenceCount() const { return m_References; }

        // Internal.
        void acquire() { ++m_References; }
        struct Internal;
        Internal* internal() const { return m_Internal; }
        ConvexMesh() = default;
        ~ConvexMesh() = default;

    private:
        friend class Physics;
        Physics* m_Physics = nullptr;
        Vec3* m_Vertices = nullptr;
        uint32_t m_VertexCount = 0;
        uint32_t m_References = 1;
        Internal* m_Internal = nullptr;
    };

    // Triangles over vertices, with the source triangle of each (the cleaning drops and merges);
    // collides on static and kinematic actors and answers rays with the source face and the
    // barycentric coordinates of the hit.
    class TriangleMesh
    {
    public:
        uint32_t getNbVertices() const { return m_VertexCount; }
        const Vec3* getVertices() const { return m_Vertices; }
        uint32_t getNbTriangles() const { return m_TriangleCount; }
        const uint32_t* getTriangles() const { return m_Triangles; }
        // The source triangle of each triangle.
        const uint32_t* getTrianglesRemap() const { return m_Remap; }
        bool getFlipNormals() const { return m_FlipNormals; }
        void release();
        uint32_t getReferenceCount() const { return m_References; }

        // Internal.
        void acquire() { ++m_References; }
        struct Internal;
        Internal* internal() const { return m_Internal; }
        TriangleMesh() = default;
        ~TriangleMesh() = default;

    private:
        friend class Physics;
        Physics* m_Physics = nullptr;
        Vec3* m_Vertices = nullptr;
        uint32_t* m_Triangles = nullptr;
        uint32_t* m_Remap = nullptr;
        uint32_t m_VertexCount = 0;
        uint32_t m_TriangleCount = 0;
        bool m_FlipNormals = false;
        uint32_t m_References = 1;
        Internal* m_Internal = nullptr;
    };

    struct FilterData
    {
        uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    };

    enum ShapeFlag : uint8_t
    {
        kShapeSimulation = 1,
        kShapeSceneQuery = 2,
        kShapeTrigger = 4,
        kShapeVisualization = 8,
    };

    enum PairFlag : uint32_t
    {
        kPairSolveContact = 1 << 0,
        kPairNotifyTouchFound = 1 << 2,
        kPairNotifyTouchPersists = 1 << 3,
        kPairNotifyTouchLost = 1 << 4,
        kPairNotifyContactPoints = 1 << 9,
        kPairDetectDiscreteContact = 1 << 10,
        kPairDetectCCDContact = 1 << 11,
    };

    // Filter attributes: the object type in the low bits (0 static, 1 dynamic), flags above.
    enum FilterObjectFlag : uint32_t
    {
        kFilterObjectDynamic = 1,
        kFilterObjectKinematic = 0x10,
        kFilterObjectTrigger = 0x20,
    };

    enum FilterFlag : uint32_t
    {
        kFilterKill = 1,
        kFilterSuppress = 2,
    };

    // Decides a new candidate pair of shapes: the answer's suppress or kill bit drops it, otherwise
    // pairFlags says what the scene does with it. Runs on the step's task threads.
    typedef uint32_t (*SimulationFilterShader)(uint32_t attributes0, FilterData data0, uint32_t attributes1, FilterData data1,
                                               uint32_t& pairFlags);

    enum SceneFlag : uint32_t
    {
        kSceneEnableCCD = 0x4,
        kSceneAdaptiveForce = 0x10,
        kSceneKinematicStaticPairs = 0x20,
        kSceneKinematicPairs = 0x40,
        kSceneEnablePCM = 0x200,
    };

    enum class BroadPhaseType : int
    {
        kSweepAndPrune = 0,
        kMultiBoxPruning = 1,
    };

    enum class ForceMode : int
    {
        kForce = 0,
        kImpulse = 1,
        kVelocityChange = 2,
        kAcceleration = 3,
    };

    enum RigidBodyFlag : uint32_t
    {
        kRigidBodyKinematic = 1,
        kRigidBodyCCD = 4,
    };

    enum ActorFlag : uint32_t
    {
        kActorVisualization = 1,
        kActorDisableGravity = 2,
    };

    enum ActorTypeFlag : uint32_t
    {
        kActorTypeStatic = 1,
        kActorTypeDynamic = 2,
    };

    enum ConcreteType : int
    {
        kConcreteRigidDynamic = 5,
        kConcreteRigidStatic = 6,
    };

    struct TolerancesScale
    {
        float length = 1;
        float mass = 1000;
        float speed = 10;
    };

    class Shape;
    class RigidActor;

    // ---- Scene queries ----------------------------------------------------------------------
    // Queries only read the scene and keep their state on the caller's stack: several threads may
    // query one scene at once while no step runs.

    // What a query asks to be filled in.
    enum HitFlag : uint16_t
    {
        kHitPosition = 0x1,
        kHitNormal = 0x2,
        kHitDistance = 0x4,
        kHitUV = 0x8,
        kHitMeshBothSides = 0x80,
        kHitMTD = 0x200,
    };

    // Which actors a query visits and which filter calls it makes.
    enum QueryFlag : uint16_t
    {
        kQueryStatic = 0x1,
        kQueryDynamic = 0x2,
        kQueryPrefilter = 0x4,
        kQueryPostfilter = 0x8,
        kQueryAnyHit = 0x10,
    };

    enum class QueryHitType : int
    {
        kNone = 0,
        kTouch = 1,
        kBlock = 2,
    };

    inline constexpr uint32_t kNoFaceIndex = 0xFFFFFFFFu;

    struct QueryHit
    {
        Shape* shape = nullptr;
        RigidActor* actor = nullptr;
        Vec3 position;
        Vec3 normal;
        // Along the ray or sweep; an overlap at the start of a sweep answers minus its depth.
        float distance = 0;
        float u = 0, v = 0;
        uint32_t faceIndex = kNoFaceIndex;
    };

    struct QueryFilterData
    {
        FilterData data;
        uint16_t flags = kQueryStatic | kQueryDynamic;
    };

    // Asked per candidate shape (pre-filter, before the exact test) and per hit (post-filter).
    class QueryFilterCallback
    {
    public:
        virtual ~QueryFilterCallback() = default;
        virtual QueryHitType preFilter(const FilterData& filterData, const Shape* shape, const RigidActor* actor, uint16_t& hitFlags) = 0;
        virtual QueryHitType postFilter(const FilterData& filterData, const QueryHit& hit) = 0;
    };

    // Where a query puts its hits: the nearest blocking hit, and touches in batches of the touch
    // buffer's size handed to processTouches (which answers whether the query goes on). Touches
    // past the blocking hit are dropped. Without a touch buffer every touch counts as blocking.
    class QueryHitCallback
    {
    public:
        QueryHitCallback(QueryHit* touchBuffer, uint32_t touchCapacity) : touches(touchBuffer), maxTouches(touchCapacity) {}
        virtual ~QueryHitCallback() = default;
        virtual bool processTouches(const QueryHit* hits, uint32_t count) = 0;

        QueryHit block;
        bool hasBlock = false;
        QueryHit* touches;
        uint32_t maxTouches;
        uint32_t nbTouches = 0;
    };

    // One blocking hit, touches ignored.
    class QueryBlockBuffer : public QueryHitCallback
    {
    public:
        QueryBlockBuffer() : QueryHitCallback(nullptr, 0) {}
        bool processTouches(const QueryHit*, uint32_t) override { return true; }
    };

    // The geometry sweep of one shape against another at their poses: false without a hit within
    // the distance; a shape overlapping at the start gives a negative distance (minus the depth)
    // and the separating normal when kHitMTD is asked, else distance 0. The first shape is a box,
    // sphere or capsule; the second any shape, a triangle mesh answering its nearest triangle with
    // the source face (met from behind only with kHitMeshBothSides).
    bool SweepGeometry(const Vec3& unitDirection, float distance, const Geometry& geometry0, const Pose& pose0, const Geometry& geometry1,
                       const Pose& pose1, QueryHit& hit, uint16_t hitFlags = kHitPosition | kHitNormal | kHitDistance, float inflation = 0);
    // Whether a box, sphere or capsule meets another shape (any kind) at their poses.
    bool OverlapGeometry(const Geometry& geometry0, const Pose& pose0, const Geometry& geometry1, const Pose& pose1);

    struct KitAccess;
    class Scene;
    class Material;
    class Foundation;
    class Physics;

    // Reports handed to the event callback inside fetchResults.
    enum ContactPairHeaderFlag : uint16_t
    {
        kHeaderRemovedActor0 = 1,
        kHeaderRemovedActor1 = 2,
    };
    enum ContactPairFlag : uint16_t
    {
        kPairRemovedShape0 = 1,
        kPairRemovedShape1 = 2,
        kPairHasImpulses = 4,
    };
    enum TriggerPairFlag : uint8_t
    {
        kTriggerRemovedTriggerShape = 1,
        kTriggerRemovedOtherShape = 2,
    };

    struct ContactPairPoint
    {
        Vec3 position;
        float separation = 0;
        Vec3 normal;  // from shape 1 towards shape 0
        Vec3 impulse;
    };

    struct ContactPairHeader
    {
        RigidActor* actors[2] = {nullptr, nullptr};
        uint16_t flags = 0;
    };

    struct ContactPair
    {
        Shape* shapes[2] = {nullptr, nullptr};
        uint32_t events = 0;  // touch found 4, persists 8, lost 16
        uint16_t flags = 0;
        uint32_t contactCount = 0;
        const ContactPairPoint* points = nullptr;
        // Copies up to capacity points; answers the number copied.
        uint32_t extractContacts(ContactPairPoint* out, uint32_t capacity) const;
    };

    struct TriggerPair
    {
        Shape* triggerShape = nullptr;
        Shape* otherShape = nullptr;
        uint32_t status = 0;  // touch found 4, touch lost 16
        uint8_t flags = 0;
    };

    class SimulationEventCallback
    {
    public:
        virtual ~SimulationEventCallback() = default;
        virtual void onConstraintBreak(void** constraints, uint32_t count) = 0;
        virtual void onWake(RigidActor** actors, uint32_t count) = 0;
        virtual void onSleep(RigidActor** actors, uint32_t count) = 0;
        virtual void onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) = 0;
        virtual void onTrigger(TriggerPair* pairs, uint32_t count) = 0;
    };

    struct SimulationStatistics
    {
        uint32_t nbActiveConstraints = 0;
        uint32_t nbActiveDynamicBodies = 0;
        uint32_t nbActiveKinematicBodies = 0;
        uint32_t nbStaticBodies = 0;
        uint32_t nbDynamicBodies = 0;  // kinematic actors count too
        uint32_t nbShapes = 0;
    };

    struct SceneDesc
    {
        TolerancesScale scale;
        Vec3 gravity{0, -9.81f, 0};
        SimulationFilterShader filterShader = nullptr;
        CpuDispatcher* cpuDispatcher = nullptr;
        BroadPhaseType broadPhaseType = BroadPhaseType::kSweepAndPrune;
        uint32_t flags = 0;
        float bounceThresholdVelocity = 2;
        float frictionOffsetThreshold = 0.04f;
        float contactCorrelationDistance = 0.025f;
        float meshContactMargin = 0.01f;
        float wakeCounterResetValue = 0.4f;
        uint32_t solverBatchSize = 32;
        uint32_t maxContactDataBlocks = 65536;
        uint32_t contactReportStreamBufferSize = 8192;
        uint32_t ccdMaxPasses = 1;
        Bounds sanityBounds{{-8.5070587e37f, -8.5070587e37f, -8.5070587e37f}, {8.5070587e37f, 8.5070587e37f, 8.5070587e37f}};
    };

    // How the friction or restitution of two touching bodies makes the pair's: of the two bodies'
    // modes the higher one applies.
    enum CombineMode : uint8_t
    {
        kCombineAverage = 0,
        kCombineMin = 1,
        kCombineMultiply = 2,
        kCombineMax = 3,
    };

    class Material
    {
    public:
        void setDynamicFriction(float value);
        void setStaticFriction(float value);
        void setRestitution(float value);
        void setFrictionCombineMode(CombineMode mode);
        void setRestitutionCombineMode(CombineMode mode);
        float getDynamicFriction() const { return m_DynamicFriction; }
        float getStaticFriction() const { return m_StaticFriction; }
        float getRestitution() const { return m_Restitution; }
        CombineMode getFrictionCombineMode() const { return m_FrictionCombine; }
        CombineMode getRestitutionCombineMode() const { return m_RestitutionCombine; }
        void release();

        Material() = default;
        ~Material() = default;

    private:
        friend class Physics;
        float m_DynamicFriction = 0, m_StaticFriction = 0, m_Restitution = 0;
        CombineMode m_FrictionCombine = kCombineAverage, m_RestitutionCombine = kCombineAverage;
        Physics* m_Physics = nullptr;
    };

    class Shape
    {
    public:
        GeometryType getGeometryType() const { return m_Geometry.type; }
        const Geometry& getGeometry() const { return m_Geometry; }
        // Refused (invalid parameter) for another type or invalid sizes.
        void setGeometry(const Geometry& geometry);
        Pose getLocalPose() const { return m_LocalPose; }
        void setLocalPose(const Pose& pose);
        uint8_t getFlags() const { return m_Flags; }
        void setFlags(uint8_t flags);
        FilterData getSimulationFilterData() const { return m_SimulationFilter; }
        // Also makes the scene filter the shape's pairs again.
        void setSimulationFilterData(const FilterData& data);
        FilterData getQueryFilterData() const { return m_QueryFilter; }
        void setQueryFilterData(const FilterData& data) { m_QueryFilter = data; }
        void setContactOffset(float offset);
        float getContactOffset() const { return m_ContactOffset; }
        void setRestOffset(float offset);
        float getRestOffset() const { return m_RestOffset; }
        void setMaterials(Material* const* materials, uint16_t count);
        Material* getMaterial() const { return m_Material; }
        RigidActor* getActor() const { return m_Actor; }
        void* userData = nullptr;

        // Internal.
        struct Internal;
        Internal* internal() const { return m_Internal; }

        Shape() = default;
        ~Shape() = default;

    private:
        friend class RigidActor;
        friend class Physics;
        friend struct KitAccess;
        Geometry m_Geometry;
        Pose m_LocalPose;
        uint8_t m_Flags = 0;
        FilterData m_SimulationFilter, m_QueryFilter;
        float m_ContactOffset = 0.02f;
        float m_RestOffset = 0;
        Material* m_Material = nullptr;
        RigidActor* m_Actor = nullptr;
        Internal* m_Internal = nullptr;
    };

    class RigidActor
    {
    public:
        int getConcreteType() const { return m_Dynamic ? kConcreteRigidDynamic : kConcreteRigidStatic; }
        bool isDynamic() const { return m_Dynamic; }
        Scene* getScene() const { return m_Scene; }
        // Null (invalid parameter) when the geometry is invalid or no material is given.
        Shape* createShape(const Geometry& geometry, Material* const* materials, uint16_t materialCount, uint8_t flags);
        void detachShape(Shape& shape, bool wakeOnLostTouch = true);
        uint32_t getNbShapes() const { return m_ShapeCount; }
        uint32_t getShapes(Shape** out, uint32_t capacity, uint32_t start = 0) const;
        Pose getGlobalPose() const;
        void setGlobalPose(const Pose& pose, bool wake = true);
        uint32_t getActorFlags() const { return m_ActorFlags; }
        void setActorFlag(ActorFlag flag, bool value);
        // Releases the actor with its shapes (leaves the scene first).
        void release();
        void* userData = nullptr;

        struct Internal;
        Internal* internal() const { return m_Internal; }

        RigidActor() = default;
        ~RigidActor() = default;

    protected:
        friend class Physics;
        friend class Scene;
        friend class Shape;
        friend struct KitAccess;
        Physics* m_Physics = nullptr;
        Scene* m_Scene = nullptr;
        bool m_Dynamic = false;
        uint32_t m_ActorFlags = 0;
        Shape** m_Shapes = nullptr;
        uint32_t m_ShapeCount = 0;
        uint32_t m_ShapeCapacity = 0;
        Internal* m_Internal = nullptr;
    };

    class RigidStatic : public RigidActor
    {
    };

    class RigidDynamic : public RigidActor
    {
    public:
        float getMass() const;
        void setMass(float mass);
        Vec3 getMassSpaceInertiaTensor() const;
        void setMassSpaceInertiaTensor(const Vec3& inertia);
        Pose getCMassLocalPose() const;
        void setCMassLocalPose(const Pose& pose);
        Vec3 getLinearVelocity() const;
        void setLinearVelocity(const Vec3& velocity, bool wake = true);
        Vec3 getAngularVelocity() const;
        void setAngularVelocity(const Vec3& velocity, bool wake = true);
        float getLinearDamping() const { return m_LinearDamping; }
        void setLinearDamping(float damping);
        float getAngularDamping() const { return m_AngularDamping; }
        void setAngularDamping(float damping);
        float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
        void setMaxAngularVelocity(float value);
        float getMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
        void setMaxDepenetrationVelocity(float value);
        uint32_t getRigidBodyFlags() const { return m_BodyFlags; }
        void setRigidBodyFlag(RigidBodyFlag flag, bool value);
        float getSleepThreshold() const { return m_SleepThreshold; }
        void setSleepThreshold(float threshold);
        void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const
        {
            position = m_PositionIterations;
            velocity = m_VelocityIterations;
        }
        void setSolverIterationCounts(uint32_t position, uint32_t velocity = 1);
        bool isSleeping() const;
        void wakeUp();
        void putToSleep();
        // Kinematic bodies only: the pose the body reaches through the next step.
        void setKinematicTarget(const Pose& target);
        bool getKinematicTarget(Pose& target) const;
        void addForce(const Vec3& force, ForceMode mode = ForceMode::kForce, bool wake = true);
        void addTorque(const Vec3& torque, ForceMode mode = ForceMode::kForce, bool wake = true);

    private:
        friend class Physics;
        friend class Scene;
        friend struct KitAccess;
        float m_LinearDamping = 0, m_AngularDamping = 0.05f;
        float m_MaxAngularVelocity = 7, m_MaxDepenetrationVelocity = 1e32f;
        uint32_t m_BodyFlags = 0;
        float m_SleepThreshold = 0.005f;
        uint32_t m_PositionIterations = 4, m_VelocityIterations = 1;
    };

    // Mass and inertia from the actor's simulation shapes at uniform density: the given mass, the
    // centre of mass (the given one, or the shapes' own when null) and the principal inertia.
    bool SetMassAndUpdateInertia(RigidDynamic& body, float mass, const Vec3* massLocalPose = nullptr, bool includeNonSimShapes = false);
    // A force at a world point: the force, and the torque it makes about the centre of mass.
    void AddForceAtPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode = ForceMode::kForce, bool wake = true);

    class Scene
    {
    public:
        void setSimulationEventCallback(SimulationEventCallback* callback) { m_EventCallback = callback; }
        SimulationEventCallback* getSimulationEventCallback() const { return m_EventCallback; }
        // Starts the step: the step's task goes to the dispatcher; completion (when given) gets a
        // reference and is started once the step's work is done. False (invalid parameter) for a
        // step that is not positive and finite, or while a step runs.
        bool simulate(float step, LightCpuTask* completion = nullptr, void* scratch = nullptr, uint32_t scratchSize = 0, bool controlSimulation = true);
        // Waits for the step (blocking) and delivers its reports to the event callback.
        bool fetchResults(bool block = true);
        void getSimulationStatistics(SimulationStatistics& stats) const;
        uint32_t getNbActors(uint32_t typeFlags) const;
        // Scene queries (thread-safe while no step runs). A ray's direction is a unit vector; the
        // ray answers whether a blocking hit or a touch was found.
        bool raycast(const Vec3& origin, const Vec3& unitDirection, float distance, QueryHitCallback& hits,
                     uint16_t hitFlags = kHitPosition | kHitNormal | kHitDistance, const QueryFilterData& filterData = QueryFilterData(),
                     QueryFilterCallback* filterCallback = nullptr) const;
        bool overlap(const Geometry& geometry, const Pose& pose, QueryHitCallback& hits, const QueryFilterData& filterData = QueryFilterData(),
                     QueryFilterCallback* filterCallback = nullptr) const;
        bool sweep(const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance, QueryHitCallback& hits,
                   uint16_t hitFlags = kHitPosition | kHitNormal | kHitDistance, const QueryFilterData& filterData = QueryFilterData(),
                   QueryFilterCallback* filterCallback = nullptr) const;
        void addActor(RigidActor& actor);
        void removeActor(RigidActor& actor, bool wakeOnLostTouch = true);
        Vec3 getGravity() const { return m_Gravity; }
        void setGravity(const Vec3& gravity);
        float getBounceThresholdVelocity() const { return m_BounceThreshold; }
        void setBounceThresholdVelocity(float velocity);
        uint32_t getFlags() const { return m_Flags; }
        TaskManager* getTaskManager() { return &m_TaskManager; }
        // Regions of the multi-box broad phase; answers the region's index.
        uint32_t addBroadPhaseRegion(const Bounds& region, bool populateRegion = false);
        uint32_t getNbBroadPhaseRegions() const { return m_RegionCount; }
        BroadPhaseType getBroadPhaseType() const { return m_BroadPhaseType; }
        void release();

        struct Internal;
        Internal* internal() const { return m_Internal; }
        Physics* getPhysics() const { return m_Physics; }

    private:
        friend class Physics;
        friend class RigidActor;
        friend class RigidDynamic;
        friend class Shape;
    public:
        explicit Scene(CpuDispatcher* dispatcher) : m_TaskManager(dispatcher) {}
        ~Scene() = default;

    private:
        Physics* m_Physics = nullptr;
        SimulationEventCallback* m_EventCallback = nullptr;
        TaskManager m_TaskManager;
        Vec3 m_Gravity{0, -9.81f, 0};
        float m_BounceThreshold = 2;
        uint32_t m_Flags = 0;
        uint32_t m_RegionCount = 0;
        BroadPhaseType m_BroadPhaseType = BroadPhaseType::kSweepAndPrune;
        Internal* m_Internal = nullptr;
    };


    // ---- Joints ---------------------------------------------------------------------------------

    enum ConstraintFlag : uint32_t
    {
        kConstraintBroken = 1,
        kConstraintCollisionEnabled = 8,
        kConstraintVisualization = 32,
        kConstraintDisablePreprocessing = 512,
    };

    enum DistanceJointFlag : uint32_t
    {
        kDistanceMaxEnabled = 2,
        kDistanceMinEnabled = 4,
        kDistanceSpringEnabled = 8,
    };

    // Keeps the distance between a point on each of two actors (a null actor is the world) within
    // [minimum, maximum] (each when enabled), softly with the spring when enabled, else stiffly.
    // Inside the range and within the tolerance past it, no force acts; out of it the joint is a row
    // of the step's solver (the spring solved implicitly), whose impulse gives the joint's force.
    // Past its break force the joint is marked broken, acts no more and is reported to the event
    // callback inside fetchResults (onConstraintBreak gets the joints' user data). The joint's row
    // weighs each body by its inverse mass and inverse inertia times the joint's scales for that
    // body (0: the joint does not move it). Without the collision flag, the shapes of the two
    // actors neither touch nor report (the scene filters the pair out) while the joint holds them.
    class DistanceJoint
    {
    public:
        void setActors(RigidActor* actor0, RigidActor* actor1);
        void getActors(RigidActor*& actor0, RigidActor*& actor1) const
        {
            actor0 = m_Actors[0];
            actor1 = m_Actors[1];
        }
        void setLocalPose(int index, const Pose& pose);
        Pose getLocalPose(int index) const { return m_Frames[index & 1]; }
        void setMinDistance(float distance);
        float getMinDistance() const { return m_MinDistance; }
        void setMaxDistance(float distance);
        float getMaxDistance() const { return m_MaxDistance; }
        void setStiffness(float stiffness);
        float getStiffness() const { return m_Stiffness; }
        void setDamping(float damping);
        float getDamping() const { return m_Damping; }
        void setTolerance(float tolerance);
        float getTolerance() const { return m_Tolerance; }
        void setDistanceJointFlags(uint32_t flags) { m_JointFlags = flags; }
        uint32_t getDistanceJointFlags() const { return m_JointFlags; }
        void setBreakForce(float force, float torque);
        void getBreakForce(float& force, float& torque) const
        {
            force = m_BreakForce;
            torque = m_BreakTorque;
        }
        uint32_t getConstraintFlags() const { return m_ConstraintFlags; }
        void setConstraintFlag(ConstraintFlag flag, bool value);
        // A scale must be finite and not negative; anything else is reported and leaves the scale.
        void setInvMassScale0(float scale);
        void setInvMassScale1(float scale);
        void setInvInertiaScale0(float scale);
        void setInvInertiaScale1(float scale);
        float getInvMassScale0() const { return m_InvMassScale[0]; }
        float getInvMassScale1() const { return m_InvMassScale[1]; }
        void setMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
        float getMinResponseThreshold() const { return m_MinResponseThreshold; }
        // The force and torque the joint put on actor 0 in the last step.
        void getForce(Vec3& linear, Vec3& angular) const
        {
            linear = m_Force;
            angular = m_Torque;
        }
        void release();
        void* userData = nullptr;

        DistanceJoint() = default;
        ~DistanceJoint() = default;

    private:
        void SetJointValue(float& field, float value, const char* refusal);
        friend class Physics;
        friend class Scene;
        friend class RigidActor;
        friend struct KitAccess;
        friend struct JointAccess;
        friend DistanceJoint* DistanceJointCreate(Physics&, RigidActor*, const Pose&, RigidActor*, const Pose&);
        Physics* m_Physics = nullptr;
        RigidActor* m_Actors[2] = {nullptr, nullptr};
        Pose m_Frames[2];
        float m_MinDistance = 0, m_MaxDistance = 0;
        float m_Stiffness = 0, m_Damping = 0, m_Tolerance = 0.025f;
        uint32_t m_JointFlags = kDistanceMaxEnabled;
        float m_BreakForce = 3.4028235e38f, m_BreakTorque = 3.4028235e38f;
        uint32_t m_ConstraintFlags = 0;
        float m_InvMassScale[2] = {1, 1};
        float m_InvInertiaScale[2] = {1, 1};
        float m_MinResponseThreshold = 0;
        Vec3 m_Force, m_Torque;
        bool m_BreakPending = false;
        DistanceJoint* m_Next = nullptr;
    };

    // Null (invalid parameter) when both actors are null or a frame is not valid.
    DistanceJoint* DistanceJointCreate(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1);

    class Physics
    {
    public:
        const TolerancesScale& getTolerancesScale() const { return m_Scale; }
        Scene* createScene(const SceneDesc& desc);
        Material* createMaterial(float staticFriction, float dynamicFriction, float restitution);
        uint32_t getNbMaterials() const { return m_MaterialCount; }
        uint32_t getMaterials(Material** out, uint32_t capacity, uint32_t start = 0) const;
        uint32_t getNbShapes() const { return m_ShapeCount; }
        RigidStatic* createRigidStatic(const Pose& pose);
        // From the cooked byte form; null with an invalid-parameter report when the tag, version or
        // kind is wrong, a count needs more bytes than are left, or an index is past the vertices.
        ConvexMesh* createConvexMesh(InputStream& stream);
        TriangleMesh* createTriangleMesh(InputStream& stream);
        uint32_t getNbConvexMeshes() const { return m_ConvexMeshCount; }
        uint32_t getNbTriangleMeshes() const { return m_TriangleMeshCount; }
        RigidDynamic* createRigidDynamic(const Pose& pose);
        Foundation& getFoundation() const { return *m_Foundation; }
        void release();

        // Internal bookkeeping.
        void* allocate(size_t size, const char* typeName);
        void deallocate(void* ptr);
        void report(int code, const char* message, const char* file, int line);
        void shapeCreated() { ++m_ShapeCount; }
        void shapeReleased() { --m_ShapeCount; }
        void materialReleased(Material* material);
        // Tests: the shape count, as if that many shapes existed (the limit checks).
        void setShapeCountForTesting(uint32_t count) { m_ShapeCount = count; }

        // The joints of the process (a list through the joints).
        DistanceJoint* firstJoint() const { return m_FirstJoint; }
        void linkJoint(DistanceJoint* joint);
        void unlinkJoint(DistanceJoint* joint);

    private:
        friend Physics* CreatePhysics(uint32_t, Foundation&, const TolerancesScale&);
    public:
        Physics() = default;
        ~Physics() = default;

    private:
        friend class ConvexMesh;
        friend class TriangleMesh;
        friend class Cooking;
        DistanceJoint* m_FirstJoint = nullptr;
        Foundation* m_Foundation = nullptr;
        TolerancesScale m_Scale;
        uint32_t m_ConvexMeshCount = 0;
        uint32_t m_TriangleMeshCount = 0;
        Material* m_Materials[64] = {};
        uint32_t m_MaterialCount = 0;
        uint32_t m_ShapeCount = 0;
    };

    class Foundation
    {
    public:
        AllocatorCallback& getAllocator() const { return *m_Allocator; }
        ErrorCallback& getErrorCallback() const { return *m_Error; }
        // Codes outside the mask are not reported.
        void setErrorLevel(uint32_t mask) { m_ErrorMask = mask; }
        uint32_t getErrorLevel() const { return m_ErrorMask; }
        void report(int code, const char* message, const char* file, int line);
        void release();

    private:
        friend Foundation* CreateFoundation(uint32_t, AllocatorCallback&, ErrorCallback&);
    public:
        Foundation() = default;
        ~Foundation() = default;

    private:
        AllocatorCallback* m_Allocator = nullptr;
        ErrorCallback* m_Error = nullptr;
        uint32_t m_ErrorMask = 0xFFFFFFFFu;
    };

    enum MeshPreprocessFlag : uint32_t
    {
        kMeshDisableCleanMesh = 8,
    };

    struct TriangleMeshDesc
    {
        const Vec3* points = nullptr;
        uint32_t pointCount = 0;
        uint32_t pointStride = 12;
        const uint32_t* triangles = nullptr;
        uint32_t triangleCount = 0;
        uint32_t triangleStride = 12;
        uint32_t flags = 0;  // 1: flip the normals
        float convexEdgeThreshold = 0.001f;
    };

    enum ConvexFlag : uint32_t
    {
        kConvexComputeHull = 4,
        kConvexInflate = 8,
    };

    struct ConvexMeshDesc
    {
        const Vec3* points = nullptr;
        uint32_t pointCount = 0;
        uint32_t pointStride = 12;
        uint32_t flags = kConvexComputeHull;
        uint32_t vertexLimit = 256;
    };

    // The cooked forms this kit writes and reads: a little-endian header (the tag "VPMC", the format
    // version, the kind 1 triangles or 2 convex, flags, the target platform), the counts, the
    // vertices, then the triangles with their source triangles or nothing more for a hull.
    inline constexpr uint32_t kCookedMeshTag = 0x434D5056u;  // "VPMC"
    inline constexpr uint32_t kCookedMeshVersion = 1;
    enum CookedMeshKind : uint32_t
    {
        kCookedTriangles = 1,
        kCookedConvex = 2,
    };

    // The cooking object: its parameters, and the cooking of triangle meshes and hulls into the
    // kit's byte form.
    struct CookingParams
    {
        int targetPlatform = 3;
        float skinWidth = 0.025f;
        float areaTestEpsilon = 0.06f;
        bool suppressTriangleMeshRemapTable = false;
        bool buildTriangleAdjacencies = false;
        TolerancesScale scale;
        uint32_t meshPreprocessFlags = 0;
        int meshCookingHint = 0;
        float meshSizePerformanceTradeOff = 0.55f;
    };
    class Cooking
    {
    public:
        const CookingParams& getParams() const { return m_Params; }
        void setParams(const CookingParams& params) { m_Params = params; }
        // Cleans the triangles (equal positions merged, degenerate triangles dropped, unless the
        // parameters disable it), keeping the source triangle of each, and writes them.
        bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const;
        // The hull of the points (at most the vertex limit, 256), pushed out by the skin width when
        // asked, written; false when no hull with volume can be made.
        bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const;
        // Cooks straight into a mesh object.
        TriangleMesh* createTriangleMesh(const TriangleMeshDesc& desc, Physics& physics) const;
        void release();

    private:
        friend Cooking* CreateCooking(uint32_t, Foundation&, const CookingParams&);
    public:
        Cooking() = default;
        ~Cooking() = default;

    private:
        CookingParams m_Params;
        Foundation* m_Foundation = nullptr;
    };

    // The character-controller manager of a scene: holds no controllers.
    class ControllerManager
    {
    public:
        Scene& getScene() const { return *m_Scene; }
        uint32_t getNbControllers() const { return 0; }
        void release();

    private:
        friend ControllerManager* CreateControllerManager(Scene&);
    public:
        ControllerManager() = default;
        ~ControllerManager() = default;

    private:
        Scene* m_Scene = nullptr;
        // Its memory came from the physics object, which outlives a scene that is recreated.
        Physics* m_Physics = nullptr;
    };

    // Null for another version. All the kit's memory, the rigid-body library's included, comes
    // from the allocator until the foundation is released.
    Foundation* CreateFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors);
    Physics* CreatePhysics(uint32_t version, Foundation& foundation, const TolerancesScale& scale);
    Cooking* CreateCooking(uint32_t version, Foundation& foundation, const CookingParams& params);
    ControllerManager* CreateControllerManager(Scene& scene);
    bool InitExtensions(Physics& physics);
    void CloseExtensions();
    // Regions that split the bounds into subdivisions x subdivisions boxes across the two axes
    // other than upAxis; answers their number (at most capacity are written).
    uint32_t CreateRegionsFromWorldBounds(Bounds* regions, uint32_t capacity, const Bounds& bounds, uint32_t subdivisions, uint32_t upAxis = 1);
    // The world bounds of a geometry at a pose, inflated by the factor.
    Bounds GetWorldBounds(const Geometry& geometry, const Pose& pose, float inflation = 1.0f);
}
