// The physics kit over the system's rigid-body library: one library body per actor, its frame the
// actor's centre of mass; an actor's shapes are children of one compound shape, or the body's own
// shape when it is alone at the centre of mass. Pairs are filtered per pair of shapes (compound
// children through the library's child-pair callback), the step runs as one task through the
// scene's dispatcher, and the touches seen during the step become the reports that fetchResults
// hands to the event callback on its caller's thread.
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btConvexPointCloudShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <mutex>
#include <thread>
#include <vector>

namespace physkit
{
    namespace
    {
        // One foundation and one physics object exist at a time, and these two pointers record
        // them. The library's allocation hooks are plain functions without a context argument, so
        // they find the allocator through g_Foundation, which therefore has to be set before the
        // hooks are installed and has to outlive them.
        Foundation* g_Foundation = nullptr;
        Physics* g_Physics = nullptr;

        // The library's memory goes through the foundation's allocator.
        void* LibraryAllocate(size_t size)
        {
            // Dereferences g_Foundation without a check, so a library allocation may happen only
            // between CreateFoundation and Foundation::release. That is why release puts the
            // library's default allocators back before it clears the pointer.
            return g_Foundation->getAllocator().allocate(size, "library", __FILE__, __LINE__);
        }
        void LibraryFree(void* ptr)
        {
            if (ptr != nullptr)
                g_Foundation->getAllocator().deallocate(ptr);
        }
        // Aligned blocks keep the block's start in front of the result.
        void* LibraryAlignedAllocate(size_t size, int alignment)
        {
            // Alignments below 16 are raised to 16. The rounding mask further down needs a power
            // of two. The extra bytes requested cover the worst rounding (align - 1) and the
            // pointer stored in front of the result.
            const size_t align = alignment < 16 ? 16 : size_t(alignment);
            char* raw = static_cast<char*>(LibraryAllocate(size + align + sizeof(void*)));
            if (raw == nullptr)
                return nullptr;
            // Rounding starts one pointer past the block's start, so there is room for the back
            // pointer whatever the rounding does. With 8-byte pointers, raw 0x1004 and align 16:
            // start is 0x100C, aligned is 0x1010, and raw is written at 0x1008, inside the block.
            const uintptr_t start = reinterpret_cast<uintptr_t>(raw + sizeof(void*));
            const uintptr_t aligned = (start + align - 1) & ~(uintptr_t(align) - 1);
            reinterpret_cast<void**>(aligned)[-1] = raw;
            return reinterpret_cast<void*>(aligned);
        }
        void LibraryAlignedFree(void* ptr)
        {
            // Must be paired with LibraryAlignedAllocate: it reads the word in front of the
            // pointer to recover the block's real start, which a block from the plain allocation
            // function does not have there.
            if (ptr != nullptr)
                LibraryFree(static_cast<void**>(ptr)[-1]);
        }

        bool Finite(float v) { return std::isfinite(v); }
        bool Finite(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
        // Accepts a pose only when its numbers are finite and its quaternion has length 1 within
        // 0.001. A length of 1.0005 passes and 1.01 does not, and an all-zero quaternion fails as
        // well. Nothing is normalised here, so the caller's pose is used as given.
        bool ValidPose(const Pose& pose)
        {
            if (!Finite(pose.p) || !Finite(pose.q.x) || !Finite(pose.q.y) || !Finite(pose.q.z) || !Finite(pose.q.w))
                return false;
            const float length = std::sqrt(pose.q.x * pose.q.x + pose.q.y * pose.q.y + pose.q.z * pose.q.z + pose.q.w * pose.q.w);
            return std::fabs(length - 1.0f) < 1e-3f;
        }

        btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
        Vec3 FromBt(const btVector3& v) { return Vec3{v.x(), v.y(), v.z()}; }
        btTransform ToBt(const Pose& pose) { return btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), ToBt(pose.p)); }
        // Goes through the transform's rotation matrix, so the quaternion returned may be the
        // negated form of the one that was put in. Both describe the same rotation, but code that
        // compares components sees them as different.
        Pose FromBt(const btTransform& t)
        {
            const btQuaternion q = t.getRotation();
            return Pose{Quat{q.x(), q.y(), q.z(), q.w()}, FromBt(t.getOrigin())};
        }

        // Places a value-initialised object in memory from the physics object's allocator and
        // answers null when the allocator has none. Objects made here must go back through Unmake,
        // because operator delete would hand the block to a different allocator.
        template<class T>
        T* Make(Physics& physics, const char* typeName)
        {
            void* memory = physics.allocate(sizeof(T), typeName);
            return memory != nullptr ? new (memory) T() : nullptr;
        }
        template<class T>
        void Unmake(Physics& physics, T* object)
        {
            if (object == nullptr)
                return;
            // The destructor is named through T, so T has to be the object's real type.
            // RigidActor::release casts to RigidStatic or RigidDynamic before calling this for
            // that reason.
            object->~T();
            physics.deallocate(object);
        }

        // Declared ahead of its definition because TriangleMesh::Internal is completed much
        // further down, while MakeLibraryShape already needs the mesh's shared tree.
        btBvhTriangleMeshShape* MeshLibraryShape(TriangleMesh& mesh);

        // Builds a new library shape for a geometry, owned by the caller. For the two mesh types
        // it also takes a reference on the mesh, so the result has to be deleted with the
        // DeleteLibraryShape overload that takes the same geometry. Unknown types answer null, and
        // mesh pointers are dereferenced, so validate the geometry first.
        btCollisionShape* MakeLibraryShape(const Geometry& geometry)
        {
            switch (geometry.type)
            {
                case GeometryType::kBox:
                {
                    btBoxShape* box = new btBoxShape(ToBt(geometry.halfExtents));
                    // The box keeps its outer size and the library's margin is taken from inside
                    // it, so the margin must stay below the smallest half extent. Half extents of
                    // (1, 1, 0.05) give min(0.04, 0.025) = 0.025, while a box of half extent 1
                    // gets 0.04.
                    const float smallest = std::fmin(geometry.halfExtents.x, std::fmin(geometry.halfExtents.y, geometry.halfExtents.z));
                    box->setMargin(std::fmin(0.04f, smallest * 0.5f));
                    return box;
                }
                case GeometryType::kSphere:
                    return new btSphereShape(geometry.radius);
                case GeometryType::kCapsule:
                    // The library wants the length of the cylindrical part, that is the distance
                    // between the two end centres, and not half of it. A halfHeight of 0.5 becomes
                    // 1.0. The capsule's axis is x, which RayLocal and GeometryMass rely on too.
                    return new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
                case GeometryType::kConvexMesh:
                {
                    // The hull's points scaled per axis; the library's margin stays small against
                    // the hull's size.
                    ConvexMesh& mesh = *geometry.convexMesh;
                    // The hull holds its own copy of the scaled points. Points are added with the
                    // bounds update turned off and the bounds are worked out once after the last,
                    // which avoids a pass over the points per added vertex.
                    btConvexHullShape* hull = new btConvexHullShape();
                    const btVector3 scale = ToBt(geometry.meshScale);
                    for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
                        hull->addPoint(ToBt(mesh.getVertices()[i]) * scale, false);
                    hull->recalcLocalAabb();
                    hull->setMargin(0.001f);
                    mesh.acquire();
                    return hull;
                }
                case GeometryType::kTriangleMesh:
                {
                    TriangleMesh& mesh = *geometry.triangleMesh;
                    // The scaled shape is a thin wrapper that points at the mesh's shared tree and
                    // does not copy it. The reference taken here keeps that tree alive until the
                    // wrapper is deleted, and lets several shapes with different scales use one
                    // tree.
                    mesh.acquire();
                    return new btScaledBvhTriangleMeshShape(MeshLibraryShape(mesh), ToBt(geometry.meshScale));
                }
                default:
                    return nullptr;
            }
        }

        // The library's objects are made with its own operator new, which goes through the custom
        // allocation functions.
        void DeleteLibraryShape(btCollisionShape* shape) { delete shape; }
        // A shape made for a geometry lets go of the geometry's mesh with it.
        void DeleteLibraryShape(btCollisionShape* shape, const Geometry& geometry)
        {
            // The library shape goes before the mesh reference. Releasing first could free the
            // tree that the scaled wrapper still points at. The geometry passed in must be the one
            // the shape was made from, or the wrong mesh loses a reference.
            delete shape;
            if (geometry.type == GeometryType::kConvexMesh && geometry.convexMesh != nullptr)
                geometry.convexMesh->release();
            else if (geometry.type == GeometryType::kTriangleMesh && geometry.triangleMesh != nullptr)
                geometry.triangleMesh->release();
        }
    }

    // ---- Tasks ---------------------------------------------------------------------------------

    void TaskManager::submit(BaseTask& task)
    {
        // Without a dispatcher the task runs and is released on the calling thread before submit
        // returns. Callers therefore have to finish their own bookkeeping before they submit, as
        // Scene::simulate does with its running flag and completion.
        if (m_Dispatcher != nullptr)
            m_Dispatcher->submitTask(task);
        else
        {
            task.run();
            task.release();
        }
    }

    // Arms the task: it holds one reference for the caller and one on its continuation. The
    // caller's later removeReference starts the task, and the continuation cannot start before
    // this task's release gives its reference back.
    void LightCpuTask::setContinuation(TaskManager& manager, LightCpuTask* continuation)
    {
        m_TaskManager = &manager;
        m_Continuation = continuation;
        if (continuation != nullptr)
            continuation->addReference();
        m_RefCount.store(1, std::memory_order_release);
    }

    void LightCpuTask::removeReference()
    {
        // fetch_sub returns the count before the subtraction, so exactly one caller sees 1 and
        // starts the task. With two holders the first sees 2 and returns and the second sees 1 and
        // submits. The acquire-release order makes what the earlier holders wrote visible to the
        // thread that starts it.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (m_TaskManager != nullptr)
            m_TaskManager->submit(*this);
        else
        {
            run();
            release();
        }
    }

    void LightCpuTask::release()
    {
        // The member is cleared before the reference is given back, because removeReference may
        // run the continuation at once, and that code may arm this same task again. Clearing also
        // makes a second release harmless to the continuation's count.
        LightCpuTask* continuation = m_Continuation;
        m_Continuation = nullptr;
        if (continuation != nullptr)
            continuation->removeReference();
    }

    // ---- Geometry ------------------------------------------------------------------------------

    Geometry Geometry::Box(float hx, float hy, float hz)
    {
        Geometry g;
        g.type = GeometryType::kBox;
        g.halfExtents = Vec3{hx, hy, hz};
        return g;
    }
    Geometry Geometry::Sphere(float radius)
    {
        Geometry g;
        g.type = GeometryType::kSphere;
        g.radius = radius;
        return g;
    }
    // halfHeight is measured from the middle to the centre of an end sphere, so the whole length
    // is 2 * (halfHeight + radius). A radius of 0.5 with a halfHeight of 1 is 3 units long along
    // x.
    Geometry Geometry::Capsule(float radius, float halfHeight)
    {
        Geometry g;
        g.type = GeometryType::kCapsule;
        g.radius = radius;
        g.halfHeight = halfHeight;
        return g;
    }
    Geometry Geometry::Convex(ConvexMesh* mesh, const Vec3& scale)
    {
        Geometry g;
        g.type = GeometryType::kConvexMesh;
        g.convexMesh = mesh;
        g.meshScale = scale;
        return g;
    }
    Geometry Geometry::Triangles(TriangleMesh* mesh, const Vec3& scale)
    {
        Geometry g;
        g.type = GeometryType::kTriangleMesh;
        g.triangleMesh = mesh;
        g.meshScale = scale;
        return g;
    }
    // The gate that shape creation and the queries put in front of MakeLibraryShape and
    // LocalConvex. Types outside the five cases answer false, so later switches may treat their
    // default branch as unreachable for checked geometry.
    bool Geometry::isValid() const
    {
        switch (type)
        {
            case GeometryType::kConvexMesh:
            case GeometryType::kTriangleMesh:
            {
                const bool mesh = type == GeometryType::kConvexMesh ? convexMesh != nullptr : triangleMesh != nullptr;
                // Negative scales pass, since they mirror the mesh, and code that divides by the
                // scale has to order its results again afterwards. A zero on one axis would
                // flatten the mesh and make that division impossible, so it is refused.
                return mesh && Finite(meshScale) && meshScale.x != 0 && meshScale.y != 0 && meshScale.z != 0;
            }
            case GeometryType::kBox:
                return Finite(halfExtents) && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0;
            case GeometryType::kSphere:
                return Finite(radius) && radius > 0;
            case GeometryType::kCapsule:
                // A halfHeight of zero is allowed and leaves a sphere. The radius has to be above
                // zero.
                return Finite(radius) && Finite(halfHeight) && radius > 0 && halfHeight >= 0;
            default:
                return false;
        }
    }

    // Makes a temporary library shape, asks for its world box and scales the half size about the
    // centre. The inflation is a factor and not a distance: a box from 0 to 2 with 1.01 has centre
    // 1 and half size 1.01, so it becomes -0.01 to 2.01. An unknown geometry type answers default
    // bounds.
    Bounds GetWorldBounds(const Geometry& geometry, const Pose& pose, float inflation)
    {
        Bounds bounds;
        btCollisionShape* shape = MakeLibraryShape(geometry);
        if (shape == nullptr)
            return bounds;
        btVector3 minimum, maximum;
        shape->getAabb(ToBt(pose), minimum, maximum);
        DeleteLibraryShape(shape, geometry);
        const btVector3 centre = (minimum + maximum) * 0.5f;
        const btVector3 extent = (maximum - minimum) * 0.5f * inflation;
        bounds.minimum = FromBt(centre - extent);
        bounds.maximum = FromBt(centre + extent);
        return bounds;
    }

    // Cuts the bounds into a square grid of subdivisions by subdivisions cells across the two axes
    // that are not up. Each cell keeps the full height. The answer is the number of regions
    // stored, so 4 subdivisions with room for 10 fill 10 of the 16 cells and return 10.
    uint32_t CreateRegionsFromWorldBounds(Bounds* regions, uint32_t capacity, const Bounds& bounds, uint32_t subdivisions, uint32_t upAxis)
    {
        // a and b are the two axes other than upAxis: 0 gives 1 and 2, 1 gives 0 and 2, and 2
        // gives 0 and 1.
        const uint32_t a = upAxis == 0 ? 1 : 0;
        const uint32_t b = upAxis == 2 ? 1 : 2;
        uint32_t written = 0;
        // The vectors are indexed as arrays of three floats, which relies on x, y and z lying next
        // to each other in Vec3.
        const float* minimum = &bounds.minimum.x;
        const float* maximum = &bounds.maximum.x;
        for (uint32_t j = 0; j < subdivisions; ++j)
        {
            for (uint32_t i = 0; i < subdivisions; ++i)
            {
                if (written < capacity)
                {
                    Bounds region = bounds;
                    float* rmin = &region.minimum.x;
                    float* rmax = &region.maximum.x;
                    // Each cell is placed from the whole box rather than from its neighbour, so
                    // rounding does not add up along a row. With bounds 0 to 8 and 4 subdivisions
                    // the size is 2 and cell i = 1 covers 2 to 4.
                    const float sizeA = (maximum[a] - minimum[a]) / float(subdivisions);
                    const float sizeB = (maximum[b] - minimum[b]) / float(subdivisions);
                    rmin[a] = minimum[a] + sizeA * float(i);
                    rmax[a] = rmin[a] + sizeA;
                    rmin[b] = minimum[b] + sizeB * float(j);
                    rmax[b] = rmin[b] + sizeB;
                    regions[written] = region;
                }
                // Counts past the capacity too, so the loops need no early exit. The return line
                // brings the count back down to what was stored.
                ++written;
            }
        }
        return written < capacity ? written : capacity;
    }

    // ---- Internals -----------------------------------------------------------------------------

    struct Shape::Internal
    {
        btCollisionShape* shape = nullptr;
    };

    // The actor's side of the library body. Mass, inertia and centre of mass are stored here as
    // well as in the body, because the body holds a mass of zero while the actor is kinematic and
    // the real values have to come back afterwards.
    struct RigidActor::Internal
    {
        // The body's transform is that of the centre of mass, not of the actor. Convert with cmass
        // in both directions, as BodyTransform and getGlobalPose do.
        btRigidBody* body = nullptr;
        btCollisionShape* ownShape = nullptr;  // the compound or the empty shape the actor made
        // Set when shapes, their poses or the centre of mass change. RebuildCollisionShape clears
        // it and does the work, so several changes outside a scene cost one rebuild when the actor
        // enters a scene.
        bool dirty = true;
        // The actor takes part in the simulation: it is in the library's world, or waits in its
        // scene's list to enter it at the next step (waitingSlot is then its place in that list).
        bool inWorld = false;
        int waitingSlot = -1;
        float mass = 1;
        btVector3 inertia{1, 1, 1};
        // The centre of mass in the actor's frame. Its rotation holds the principal axes, so that
        // the inertia above can be a plain diagonal.
        Pose cmass;
        bool hasTarget = false;
        // Where a kinematic actor is to be at the end of the next step. It counts only while
        // hasTarget is true, and it is the actor's pose, not the body's.
        Pose target;
    };

    namespace
    {
        // Two shape addresses as one hash key. Keys are compared by address and the shapes are not
        // read, so an entry left behind by a freed shape would match a new shape at the same
        // address. Flush drops such entries before that can happen.
        struct PairKey
        {
            const Shape* a;
            const Shape* b;
            unsigned int getHash() const
            {
                // The two addresses are mixed differently, so the hash depends on their order.
                // Keys must come from MakeKey, which sorts them, or the same pair would be looked
                // for in two places.
                const uintptr_t x = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
                const uintptr_t y = reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full;
                return unsigned((x ^ (y >> 7)) >> 16);
            }
            bool equals(const PairKey& other) const { return a == other.a && b == other.b; }
        };
        // Puts the lower address first, so the pair (A, B) and the pair (B, A) share one entry.
        // Callers that care which shape was on which side have to compare with key.a afterwards,
        // as CollectTouches does.
        PairKey MakeKey(const Shape* s0, const Shape* s1) { return s0 < s1 ? PairKey{s0, s1} : PairKey{s1, s0}; }

        // A remembered filter answer. Refused pairs are remembered as well, so the scene's shader
        // is not asked about them again until the table is cleared.
        struct PairFilter
        {
            uint32_t flags = 0;
            bool allowed = false;
        };

        // One pair of shapes in contact during a step. Actors and flags are copied in when the
        // touch is first seen, so the report of its end needs neither the shapes' current actor
        // nor a new filter answer.
        struct Touch
        {
            Shape* shapes[2] = {nullptr, nullptr};  // in key order
            RigidActor* actors[2] = {nullptr, nullptr};
            uint32_t flags = 0;
            bool trigger = false;
            bool triggerFirst = true;  // the first shape is the trigger
            // A range in the scene's points array, set by CollectImpulses. It is an index and not
            // an address, because the array is replaced after grouping. It belongs to the step
            // that made it, so touches carried over to another step have pointCount set to 0.
            int firstPoint = 0;
            int pointCount = 0;
            uint16_t removed = 0;       // kPairRemovedShape0/1
            uint16_t removedActors = 0; // kHeaderRemovedActor0/1
        };
    }

    class KitWorld;

    // The library's solver with the joints' mass scales (defined with the joints).
    btSequentialImpulseConstraintSolver* MakeKitSolver();

    // The scene's view of its joints (defined with the joints).
    struct JointAccess
    {
        static void Step(Scene* scene, DistanceJoint& joint);
        static bool JoinsWithoutCollision(const DistanceJoint& joint, const RigidActor* a0, const RigidActor* a1);
        static DistanceJoint* Next(const DistanceJoint& joint) { return joint.m_Next; }
        // The pairs of the joint's actors are filtered again before the next step.
        static void RefilterActors(const DistanceJoint& joint);
        static void RefilterBroken(Physics& physics);
    };

    struct Scene::Internal
    {
        // Between simulate and the end of the step task these members belong to the thread that
        // runs the step. The running flag is read and written by the caller's side, and stepDone
        // is how the worker tells that side that it may touch the rest again.
        Scene* scene = nullptr;
        btDefaultCollisionConfiguration* configuration = nullptr;
        btCollisionDispatcher* dispatcher = nullptr;
        btBroadphaseInterface* broadphase = nullptr;
        btSequentialImpulseConstraintSolver* solver = nullptr;
        KitWorld* world = nullptr;
        btOverlapFilterCallback* filter = nullptr;
        SimulationFilterShader shader = nullptr;
        btAlignedObjectArray<RigidActor*> actors;
        // Answers of ShapePairAllowed by shape pair. They depend on flags, filter data, kinematic
        // state and joints, so whatever changes one of those has to end in Refilter or
        // DropShapeTouches, which make Flush empty the table.
        btHashMap<PairKey, PairFilter> pairFilters;
        // The touches of the last delivered step and of the step that runs.
        btHashMap<PairKey, Touch> previous;
        // previous holds what was last reported and current what the running step sees.
        // DeliverReports compares the two: a key in current alone is a found touch, a key in both
        // persists, and a key in previous alone was lost.
        btHashMap<PairKey, Touch> current;
        btAlignedObjectArray<Touch> removedTouches;
        // points, pointSources and pointKeys run in parallel between CollectTouches and
        // CollectImpulses: entry i of each speaks of the same contact. Afterwards points alone is
        // kept, grouped by touch, for the reports to point into.
        btAlignedObjectArray<ContactPairPoint> points;
        btAlignedObjectArray<btManifoldPoint*> pointSources;
        btAlignedObjectArray<PairKey> pointKeys;
        float step = 0;
        bool running = false;
        std::atomic<bool> stepDone{false};
        LightCpuTask* completion = nullptr;

        class StepTask : public BaseTask
        {
        public:
            Internal* owner = nullptr;
            void run() override;
            const char* getName() const override { return "physkit.step"; }
            // The completion is taken out of the scene before its reference goes, since it may
            // start running at once. Setting stepDone comes last because a waiting fetchResults
            // may go on immediately, and Scene::release frees the owner after that: nothing here
            // may touch the owner afterwards.
            void release() override
            {
                LightCpuTask* completion = owner->completion;
                owner->completion = nullptr;
                if (completion != nullptr)
                    completion->removeReference();
                owner->stepDone.store(true, std::memory_order_release);
            }
        } stepTask;

        bool ShapePairAllowed(const Shape* s0, const Shape* s1, uint32_t* flagsOut);
        void CollectTouches();
        void CollectImpulses();
        void DropShapeTouches(const Shape* shape, bool removedActor);
        void Refilter(const Shape* shape, RigidActor* actor);
        void ForgetActor(RigidActor* actor);
        // Actors enter the library's world only when a step needs them: an actor added and taken
        // away again between two steps never pays for the library's broad phase. The list keeps
        // the order they were added in (a removed one leaves an empty slot), so the world sees them
        // in the order it would have seen them entering one by one.
        btAlignedObjectArray<RigidActor*> waitingForWorld;
        // How many entries of waitingForWorld are null. LeaveWaitingList uses it to decide when
        // closing the gaps is worth a pass over the list.
        int emptyWaitingSlots = 0;
        void EnterWaitingActors();
        void LeaveWaitingList(RigidActor& actor);
        // Applies the drops and refilters gathered since the last flush (one pass over the tables).
        void Flush();
        btAlignedObjectArray<const Shape*> droppedShapes;
        btAlignedObjectArray<uint8_t> droppedRemovedActor;
        btAlignedObjectArray<const Shape*> refilterShapes;
        btAlignedObjectArray<RigidActor*> refilterActors;
        void DeliverReports();
        // The joints of this scene give their rows to the solver; those that broke wait for fetchResults.
        void StepJoints();
        // The userData of the joints that broke in the step, not the joints themselves, since this
        // is what onConstraintBreak is given.
        btAlignedObjectArray<void*> brokenJoints;
        // Whether an unbroken joint without the collision flag holds the two actors.
        bool JoinedWithoutCollision(const RigidActor* a0, const RigidActor* a1) const;
        // The joints of this step out of their range, solved as rows of the library's solver: one
        // row along the line between the anchors, pulling past the maximum or pushing below the
        // minimum, stiffly or as a spring (stiffness and damping) solved implicitly.
        struct JointRow
        {
            DistanceJoint* joint;
            btRigidBody* bodies[2];
            btVector3 arms[2];
            btVector3 normal;
            btScalar error;
            bool spring;
            btScalar stiffness;
            btScalar damping;
            // The joint's scales of each body's inverse mass and inverse inertia.
            btScalar massScales[2];
            btScalar inertiaScales[2];
        };
        btAlignedObjectArray<JointRow> jointRows;
        btAlignedObjectArray<btTypedConstraint*> jointConstraints;
        // The rows go into the world before its solver runs, and out after it with their forces.
        void AddJointRows(btDiscreteDynamicsWorld& world);
        void FinishJointRows(btContactSolverInfo& info, btDiscreteDynamicsWorld& world);

        // The queries' tree over the static actors' shapes (world boxes), and the dynamic actors,
        // made again on the first query after a static actor, its shapes or the actor list changed.
        // Queries only read them; the one that finds them out of date rebuilds them under the lock.
        struct StaticEntry
        {
            Shape* shape;
            RigidActor* actor;
            btVector3 minimum, maximum;
            int order;
        };
        // Nodes refer to their children by index into staticTree, because the array may move while
        // it grows. A count of 0 marks an inner node, so a leaf needs at least one entry.
        struct TreeNode
        {
            btVector3 minimum, maximum;
            int first;  // leaves: the first entry; inner nodes: the first child
            int count;  // leaves: the number of entries; inner nodes: 0
            int second;  // inner nodes: the second child
        };
        btAlignedObjectArray<StaticEntry> staticEntries;
        btAlignedObjectArray<TreeNode> staticTree;
        btAlignedObjectArray<RigidActor*> dynamicActors;
        btAlignedObjectArray<int> dynamicOrder;  // each dynamic actor's place in the actor list
        // The release store pairs with the acquire load in EnsureQueryTree: a query that reads
        // false also sees the finished arrays. Marking does no rebuilding, so many actors can be
        // added for the cost of one rebuild at the next query.
        std::atomic<bool> queryTreeDirty{true};
        std::mutex queryTreeLock;
        void MarkQueryTreeDirty() { queryTreeDirty.store(true, std::memory_order_release); }
        void EnsureQueryTree();
        int BuildTreeNode(int first, int count);
    };

    namespace
    {
        RigidActor* ActorOf(const btCollisionObject* object) { return static_cast<RigidActor*>(object->getUserPointer()); }

        // A contact point's kit shape on one side: the compound child it names, or the actor's one shape.
        Shape* ShapeOfPoint(RigidActor* actor, int childIndex)
        {
            const btCollisionShape* collision = actor->internal()->body->getCollisionShape();
            if (collision->isCompound())
            {
                const btCompoundShape* compound = static_cast<const btCompoundShape*>(collision);
                if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
                    return nullptr;
                return static_cast<Shape*>(compound->getChildShape(childIndex)->getUserPointer());
            }
            return static_cast<Shape*>(collision->getUserPointer());
        }

        bool IsKinematic(const RigidActor* actor)
        {
            // The dynamic test has to come first: it is what makes the cast to RigidDynamic valid.
            return actor->isDynamic() && (static_cast<const RigidDynamic*>(actor)->getRigidBodyFlags() & kRigidBodyKinematic) != 0;
        }

        // Builds the attribute bits the scene's filter shader sees for one shape. A kinematic
        // actor has both the dynamic and the kinematic bit, and one without either is static. The
        // shape must be attached to an actor.
        uint32_t AttributesOf(const Shape* shape)
        {
            const RigidActor* actor = shape->getActor();
            uint32_t attributes = actor->isDynamic() ? kFilterObjectDynamic : 0;
            if (IsKinematic(actor))
                attributes |= kFilterObjectKinematic;
            if (shape->getFlags() & kShapeTrigger)
                attributes |= kFilterObjectTrigger;
            return attributes;
        }

        // The combine modes of the actor's material (its first shape's; the average without one),
        // kept on the library's body before each step for the per-contact friction and restitution
        // callbacks, which would otherwise reach through the actor and its shape for every point.
        constexpr int kCombineModesKept = 1 << 16;
        // Packs both modes into one integer for the body's user index: friction in bits 0 to 7,
        // restitution in bits 8 to 15, and bit 16 to say that a value was stored. Friction mode 1
        // with restitution mode 2 gives 0x10201. BodyMode takes it apart again.
        int CombineModesOf(const RigidActor& actor)
        {
            Shape* first = nullptr;
            const Material* material = actor.getShapes(&first, 1, 0) != 0 && first != nullptr ? first->getMaterial() : nullptr;
            const int friction = material != nullptr ? int(material->getFrictionCombineMode()) : int(kCombineAverage);
            const int restitution = material != nullptr ? int(material->getRestitutionCombineMode()) : int(kCombineAverage);
            return kCombineModesKept | friction | (restitution << 8);
        }

        // Asked by the library's broad phase when two bodies' boxes come to overlap. Saying no
        // here saves the pair all further work, but the answer lasts as long as the pair does,
        // which is why Flush takes a body out of the world and puts it back to have it asked
        // again.
        class KitOverlapFilter : public btOverlapFilterCallback
        {
        public:
            Scene::Internal* owner = nullptr;
            bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
            {
                const btCollisionObject* o0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
                const btCollisionObject* o1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
                RigidActor* a0 = ActorOf(o0);
                RigidActor* a1 = ActorOf(o1);
                if (a0 == nullptr || a1 == nullptr || a0 == a1)
                    return false;
                // Two static actors cannot move into each other, so the pair is dropped before the
                // filter table is asked or filled.
                if (!a0->isDynamic() && !a1->isDynamic())
                    return false;
                // Single shapes are decided here; compound children by the child-pair callback.
                const btCollisionShape* c0 = o0->getCollisionShape();
                const btCollisionShape* c1 = o1->getCollisionShape();
                if (!c0->isCompound() && !c1->isCompound())
                {
                    // A single shape is used by the body directly, so the body's shape carries the
                    // kit shape in its user pointer. The empty shape of an actor without shapes
                    // has none, and the pair is dropped.
                    const Shape* s0 = static_cast<const Shape*>(c0->getUserPointer());
                    const Shape* s1 = static_cast<const Shape*>(c1->getUserPointer());
                    if (s0 == nullptr || s1 == nullptr)
                        return false;
                    return owner->ShapePairAllowed(s0, s1, nullptr);
                }
                // With a compound on either side one answer for the whole body would be too
                // coarse, because its children may be filtered differently. The pair goes on and
                // ChildPairCallback decides per child.
                return true;
            }
        };

        // Installed as one function for the whole library, with no argument that tells the scene,
        // so the scene is looked up through the first shape's actor. A shape whose actor has left
        // its scene collides with nothing.
        bool ChildPairCallback(const btCollisionShape* c0, const btCollisionShape* c1)
        {
            const Shape* s0 = static_cast<const Shape*>(c0->getUserPointer());
            const Shape* s1 = static_cast<const Shape*>(c1->getUserPointer());
            if (s0 == nullptr || s1 == nullptr || s0->getActor() == nullptr || s0->getActor()->getScene() == nullptr)
                return false;
            return s0->getActor()->getScene()->internal()->ShapePairAllowed(s0, s1, nullptr);
        }
    }

    // The world: touches are read between collision detection and the solver, so that pairs that
    // must not push (triggers, pairs without the solve flag) lose their points before solving.
    class KitWorld : public btDiscreteDynamicsWorld
    {
    public:
        KitWorld(Scene::Internal* owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                 btCollisionConfiguration* configuration)
            : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Owner(owner)
        {
        }

    protected:
        // The order matters. Touches are read first, since unwanted points have to be gone before
        // solving. Joint rows are then worked out and added, the library solves contacts and
        // joints together, the joints' impulses are read before their constraints are deleted, and
        // contact impulses come last because they exist only after solving.
        void solveConstraints(btContactSolverInfo& info) override
        {
            m_Owner->CollectTouches();
            m_Owner->StepJoints();
            m_Owner->AddJointRows(*this);
            btDiscreteDynamicsWorld::solveConstraints(info);
            m_Owner->FinishJointRows(info, *this);
            m_Owner->CollectImpulses();
        }

        // Each dynamic body's spin is capped at its maximum angular velocity before the velocities
        // move the bodies (the solver keeps no such limit of its own).
        void integrateTransforms(btScalar timeStep) override
        {
            for (int i = 0; i < getNumCollisionObjects(); ++i)
            {
                btRigidBody* body = btRigidBody::upcast(getCollisionObjectArray()[i]);
                RigidActor* actor = body != nullptr ? static_cast<RigidActor*>(body->getUserPointer()) : nullptr;
                if (actor == nullptr || !actor->isDynamic())
                    continue;
                const btScalar limit = static_cast<RigidDynamic*>(actor)->getMaxAngularVelocity();
                // The direction is kept and the length cut to the limit. With a limit of 7 a spin
                // of (0, 0, 14) is multiplied by 7 / 14 and becomes (0, 0, 7). A limit of 0 stops
                // the spin altogether.
                const btVector3 spin = body->getAngularVelocity();
                const btScalar speed = spin.length();
                if (speed > limit && speed > 0)
                    body->setAngularVelocity(spin * (limit / speed));
            }
            btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        }

    private:
        Scene::Internal* m_Owner;
    };

    // Decides whether two shapes interact and with which pair flags, and remembers the answer
    // under the sorted key. The broad-phase filter, the child-pair callback and CollectTouches
    // share it, so the shader is asked once per pair however many contact points there are.
    // flagsOut may be null.
    bool Scene::Internal::ShapePairAllowed(const Shape* s0, const Shape* s1, uint32_t* flagsOut)
    {
        const PairKey key = MakeKey(s0, s1);
        if (const PairFilter* known = pairFilters.find(key))
        {
            // The flags are handed out for refused pairs too, so callers have to look at the
            // returned answer before they use them.
            if (flagsOut != nullptr)
                *flagsOut = known->flags;
            return known->allowed;
        }
        PairFilter result;
        const RigidActor* a0 = s0->getActor();
        const RigidActor* a1 = s1->getActor();
        const bool trigger = ((s0->getFlags() | s1->getFlags()) & kShapeTrigger) != 0;
        // A shape with neither the simulation nor the trigger flag is there for scene queries
        // alone and takes no part in the step.
        const bool takesPart0 = (s0->getFlags() & (kShapeSimulation | kShapeTrigger)) != 0;
        const bool takesPart1 = (s1->getFlags() & (kShapeSimulation | kShapeTrigger)) != 0;
        const bool static0 = !a0->isDynamic(), static1 = !a1->isDynamic();
        const bool kinematic0 = IsKinematic(a0), kinematic1 = IsKinematic(a1);
        // The fixed rules come before the shader: different actors, both shapes taking part, at
        // least one actor that is not static, and no unbroken joint that keeps the two actors from
        // colliding. A pair that fails here is stored with flags of 0.
        bool allowed = a0 != a1 && takesPart0 && takesPart1 && !(static0 && static1) && !JoinedWithoutCollision(a0, a1);
        // Triggers skip the kinematic rules, so a kinematic actor's trigger is still noticed by
        // other kinematic or static actors. For solid shapes such pairs have nothing that could be
        // pushed, and need a scene flag to be kept.
        if (allowed && !trigger)
        {
            if (kinematic0 && kinematic1 && !(scene->getFlags() & kSceneKinematicPairs))
                allowed = false;
            if (((kinematic0 && static1) || (static0 && kinematic1)) && !(scene->getFlags() & kSceneKinematicStaticPairs))
                allowed = false;
        }
        if (allowed)
        {
            uint32_t flags = 0;
            // The shader gets the shapes in the order of this call, while the answer is stored for
            // both orders, so whichever caller comes first decides the order it sees. Without a
            // shader the pair is solved and detected but reports nothing, as no notify flag is
            // set.
            const uint32_t answer =
                shader != nullptr ? shader(AttributesOf(s0), s0->getSimulationFilterData(), AttributesOf(s1), s1->getSimulationFilterData(), flags)
                                  : (flags = kPairSolveContact | kPairDetectDiscreteContact, 0u);
            allowed = (answer & (kFilterKill | kFilterSuppress)) == 0;
            result.flags = flags;
        }
        result.allowed = allowed;
        // Stored whatever the outcome. Reached through the library's callbacks in the middle of a
        // step as well, so the table can grow while the step runs.
        pairFilters.insert(key, result);
        if (flagsOut != nullptr)
            *flagsOut = result.flags;
        return allowed;
    }

    // Walks the library's contact manifolds after detection. It removes the points that must not
    // push, records a touch for pairs that report, and keeps copies of the points whose details
    // are wanted. The copies have no impulse yet; CollectImpulses adds it after the solver has
    // run.
    void Scene::Internal::CollectTouches()
    {
        current.clear();
        points.clear();
        pointSources.clear();
        pointKeys.clear();
        btDispatcher* dispatch = world->getDispatcher();
        const int manifolds = dispatch->getNumManifolds();
        for (int m = 0; m < manifolds; ++m)
        {
            btPersistentManifold* manifold = dispatch->getManifoldByIndexInternal(m);
            RigidActor* actor0 = ActorOf(manifold->getBody0());
            RigidActor* actor1 = ActorOf(manifold->getBody1());
            if (actor0 == nullptr || actor1 == nullptr)
                continue;
            // The points of a manifold nearly always join the same two shapes (compound bodies
            // aside): the pair's filter answer and its touch are looked up once per shape pair.
            const Shape* lastShape0 = nullptr;
            const Shape* lastShape1 = nullptr;
            uint32_t flags = 0;
            bool allowed = false, trigger = false, reported = false, swapped = false;
            float offsets = 0;
            PairKey key{nullptr, nullptr};
            Touch* touch = nullptr;
            // A removed point's slot takes the manifold's last point, so a kept point is held by its
            // index until the manifold's removals are done, and its address taken only then. Its
            // index follows it when the last slot moves (the manifold holds at most four points).
            struct KeptPoint
            {
                int source;  // its place in pointSources
                int index;   // its place in the manifold
            };
            KeptPoint kept[8];
            int keptCount = 0;
            // Removes a point and repairs the remembered indices. With four points, where point 3
            // is kept and point 1 is then removed, the library moves point 3 into slot 1, so the
            // kept index changes from 3 to 1.
            const auto removePoint = [&](int index) {
                const int last = manifold->getNumContacts() - 1;
                manifold->removeContactPoint(index);
                for (int k = 0; k < keptCount; ++k)
                    if (kept[k].index == last)
                        kept[k].index = index;
            };
            // Runs from the last point down. A removal fills the hole with the last point, which
            // has been looked at already, so no point is skipped or seen twice.
            for (int p = manifold->getNumContacts() - 1; p >= 0; --p)
            {
                btManifoldPoint& point = manifold->getContactPoint(p);
                Shape* s0 = ShapeOfPoint(actor0, point.m_index0);
                Shape* s1 = ShapeOfPoint(actor1, point.m_index1);
                // The point names no kit shape, as with a compound child out of range. It cannot
                // be filtered or reported, so it must not push either.
                if (s0 == nullptr || s1 == nullptr)
                {
                    removePoint(p);
                    continue;
                }
                if (s0 != lastShape0 || s1 != lastShape1)
                {
                    lastShape0 = s0;
                    lastShape1 = s1;
                    flags = 0;
                    allowed = ShapePairAllowed(s0, s1, &flags);
                    trigger = ((s0->getFlags() | s1->getFlags()) & kShapeTrigger) != 0;
                    // Only pairs that report anything are followed from step to step.
                    reported = trigger || (flags & (kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost)) != 0;
                    offsets = s0->getContactOffset() + s1->getContactOffset();
                    key = MakeKey(s0, s1);
                    // True when sorting put the second body's shape first. The contact normal is
                    // then turned, so that it fits the order of the shapes in the report.
                    swapped = key.a != s0;
                    // Forces a new lookup for the new pair. The address is kept only until the
                    // next insert into current, which can happen only after this reset, so growth
                    // of the table does not leave it stale.
                    touch = nullptr;
                }
                if (!allowed)
                {
                    removePoint(p);
                    continue;
                }
                // The library keeps points for shapes that are near without touching. A touch
                // needs a gap of at most the two contact offsets together: with 0.02 on both sides
                // a gap of 0.03 counts and one of 0.05 does not. The point itself stays for the
                // solver either way.
                if (reported && point.getDistance() <= offsets)
                {
                    if (touch == nullptr)
                        touch = current.find(key);
                    if (touch == nullptr)
                    {
                        Touch fresh;
                        fresh.shapes[0] = const_cast<Shape*>(key.a);
                        fresh.shapes[1] = const_cast<Shape*>(key.b);
                        fresh.actors[0] = fresh.shapes[0]->getActor();
                        fresh.actors[1] = fresh.shapes[1]->getActor();
                        fresh.flags = flags;
                        fresh.trigger = trigger;
                        // Kept with the touch because the shape's flags may have changed, or the
                        // shape may be gone, by the time the end of the touch is reported.
                        fresh.triggerFirst = (fresh.shapes[0]->getFlags() & kShapeTrigger) != 0;
                        current.insert(key, fresh);
                        touch = current.find(key);
                    }
                    if (!touch->trigger && (flags & kPairNotifyContactPoints) && (flags & kPairSolveContact))
                    {
                        ContactPairPoint out;
                        // The position reported is midway between the two surface points, so it
                        // does not favour either shape when they overlap or have a gap.
                        const btVector3 position = (point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f;
                        out.position = FromBt(position);
                        out.separation = point.getDistance();
                        // The library's normal points from its second body to its first. After the
                        // turn for swapped pairs it runs from shapes[1] towards shapes[0] of the
                        // report, whichever way round the library held the bodies.
                        out.normal = FromBt(swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
                        points.push_back(out);
                        if (keptCount < int(std::size(kept)))
                            kept[keptCount++] = KeptPoint{pointSources.size(), p};
                        // A placeholder that keeps pointSources in step with points. Later
                        // removals in this manifold can move the point, and the loop after the
                        // point loop writes the final address.
                        pointSources.push_back(&point);
                        pointKeys.push_back(key);
                        touch->pointCount += 1;
                    }
                }
                // Pairs that only report lose their point here, after it has been recorded. The
                // solver then finds nothing to push apart, which is what lets bodies pass through
                // a trigger.
                if (!(flags & kPairSolveContact) || trigger)
                    removePoint(p);
            }
            // The manifold's removals are done: each kept point is read where it now stands.
            for (int k = 0; k < keptCount; ++k)
                pointSources[kept[k].source] = &manifold->getContactPoint(kept[k].index);
        }
    }

    // Reorders the gathered points so that those of one touch lie next to each other, which a
    // report needs, as it is given one address and a count. A pair's points can be scattered
    // before this when it has several manifolds.
    void Scene::Internal::CollectImpulses()
    {
        // The solver's impulses of the gathered points, then the points grouped per touch.
        btAlignedObjectArray<ContactPairPoint> grouped;
        grouped.reserve(points.size());
        for (int t = 0; t < current.size(); ++t)
        {
            Touch& touch = *current.getAtIndex(t);
            if (touch.pointCount == 0)
                continue;
            // Set before the touch's first point is appended, so it is the index that point will
            // get.
            touch.firstPoint = grouped.size();
            const PairKey key = MakeKey(touch.shapes[0], touch.shapes[1]);
            for (int i = 0; i < points.size(); ++i)
            {
                if (!pointKeys[i].equals(key))
                    continue;
                ContactPairPoint point = points[i];
                // Read from the library's own point, which is still in its manifold because
                // nothing is detected between solving and this call. The scalar is the push along
                // the normal, and friction is not part of it.
                const float impulse = pointSources[i]->getAppliedImpulse();
                point.impulse = Vec3{point.normal.x * impulse, point.normal.y * impulse, point.normal.z * impulse};
                grouped.push_back(point);
            }
        }
        // The sources and keys are emptied with the regrouping, since their order no longer fits
        // the points. The touches stay valid because they hold indices into the new order.
        points = grouped;
        pointSources.clear();
        pointKeys.clear();
    }

    void Scene::Internal::StepTask::run()
    {
        // With zero substeps the library makes one step of exactly the given length instead of
        // cutting time into fixed slices and carrying the rest over. Equal calls therefore advance
        // the scene equally, and each simulate is one pass through solveConstraints.
        owner->world->stepSimulation(owner->step, 0, owner->step);
    }

    // A shape that leaves the scene: its touches end with the removed flags at the next delivery,
    // and its filter answers are forgotten.
    // A shape that leaves the scene: its touches end with the removed flags at the next delivery,
    // and its filter answers are forgotten (at the next flush, before any shape can take its place).
    void Scene::Internal::DropShapeTouches(const Shape* shape, bool removedActor)
    {
        // Only the address is queued. The caller may free the shape right after this, so the queue
        // is compared with the tables' keys and the shape behind it is not read.
        droppedShapes.push_back(shape);
        droppedRemovedActor.push_back(removedActor ? 1 : 0);
    }

    // Queues the actor once however often it is asked for. The shape may be null, as the joints
    // pass it: the entry then serves only to make Flush clear the filter answers.
    void Scene::Internal::Refilter(const Shape* shape, RigidActor* actor)
    {
        refilterShapes.push_back(shape);
        // The library's search answers the array's size when it finds nothing, so this test means
        // that the actor is not queued yet.
        if (actor != nullptr && refilterActors.findLinearSearch(actor) == refilterActors.size())
            refilterActors.push_back(actor);
    }

    // Called when an actor leaves the scene, because Flush dereferences the queued actors and this
    // one may be freed before then. An actor that is not queued changes nothing.
    void Scene::Internal::ForgetActor(RigidActor* actor) { refilterActors.remove(actor); }

    // Puts the waiting bodies into the library's world in the order they were added. Null entries
    // are actors that left again before a step came.
    void Scene::Internal::EnterWaitingActors()
    {
        for (int i = 0; i < waitingForWorld.size(); ++i)
        {
            RigidActor* actor = waitingForWorld[i];
            if (actor == nullptr)
                continue;
            // From here on the actor counts as being in the library's world. RemoveFromWorld and
            // setGlobalPose tell the two states apart by this slot.
            actor->internal()->waitingSlot = -1;
            // Group and mask have all bits set, so the library's own bit filter refuses nothing
            // and the decision stays with KitOverlapFilter.
            world->addRigidBody(actor->internal()->body, -1, -1);
        }
        waitingForWorld.resize(0);
        emptyWaitingSlots = 0;
    }

    // Takes a waiting actor off the list without moving the others, whose slots stay valid. The
    // actor must really be waiting, since its slot is used as an index.
    void Scene::Internal::LeaveWaitingList(RigidActor& actor)
    {
        RigidActor::Internal& in = *actor.internal();
        waitingForWorld[in.waitingSlot] = nullptr;
        in.waitingSlot = -1;
        ++emptyWaitingSlots;
        // Trailing empty slots are cut off at once. An actor added and removed again straight away
        // therefore leaves the list as it was.
        while (waitingForWorld.size() > 0 && waitingForWorld[waitingForWorld.size() - 1] == nullptr)
        {
            waitingForWorld.pop_back();
            --emptyWaitingSlots;
        }
        // Many empty slots (actors that come and go with no step between): the list closes up,
        // keeping its order.
        if (emptyWaitingSlots > 64 && emptyWaitingSlots * 2 > waitingForWorld.size())
        {
            int kept = 0;
            for (int i = 0; i < waitingForWorld.size(); ++i)
            {
                RigidActor* waiting = waitingForWorld[i];
                if (waiting == nullptr)
                    continue;
                // The actor's remembered slot has to move with it, or a later LeaveWaitingList
                // would clear somebody else's entry.
                waiting->internal()->waitingSlot = kept;
                waitingForWorld[kept++] = waiting;
            }
            waitingForWorld.resize(kept);
            emptyWaitingSlots = 0;
        }
    }

    // Applies what was gathered between steps. It changes the world and the touch tables, so it is
    // called only while no step runs: at the start of simulate, and in fetchResults when nothing
    // is running. The filter answers are cleared before bodies enter, because entering can ask the
    // filter at once.
    void Scene::Internal::Flush()
    {
        if (droppedShapes.size() > 0)
        {
            // A lookup by shape address, so that the touch tables are walked once however many
            // shapes left. The value says whether the whole actor went (1) or the shape alone (0).
            btHashMap<btHashPtr, int> dropped;
            for (int i = 0; i < droppedShapes.size(); ++i)
                dropped.insert(btHashPtr(droppedShapes[i]), droppedRemovedActor[i]);
            for (btHashMap<PairKey, Touch>* table : {&previous, &current})
            {
                // Walks downwards because removing an entry moves the last one into its place.
                // That one has been checked already, so nothing is missed.
                for (int i = table->size() - 1; i >= 0; --i)
                {
                    // A copy, not a reference: the entry is removed from the table a few lines on
                    // and its storage is reused.
                    Touch touch = *table->getAtIndex(i);
                    const int* drop0 = dropped.find(btHashPtr(touch.shapes[0]));
                    const int* drop1 = dropped.find(btHashPtr(touch.shapes[1]));
                    if (drop0 == nullptr && drop1 == nullptr)
                        continue;
                    table->remove(table->getKeyAtIndex(i));
                    // Entries of current have not been reported yet, so they go without a word.
                    // Entries of previous were reported as found and owe their listener an end.
                    if (table != &previous)
                        continue;
                    if (drop0 != nullptr)
                        touch.removed |= kPairRemovedShape0, touch.removedActors |= *drop0 ? kHeaderRemovedActor0 : 0;
                    if (drop1 != nullptr)
                        touch.removed |= kPairRemovedShape1, touch.removedActors |= *drop1 ? kHeaderRemovedActor1 : 0;
                    // The points of an earlier step are gone, so the report of the end must not
                    // point at them.
                    touch.pointCount = 0;
                    removedTouches.push_back(touch);
                }
            }
        }
        // The filter answers are asked for again, all of them: cheaper than finding the few.
        if (droppedShapes.size() > 0 || refilterShapes.size() > 0)
            pairFilters.clear();
        droppedShapes.clear();
        droppedRemovedActor.clear();
        refilterShapes.clear();
        // Comes before the refilter loop on purpose. A waiting actor also has inWorld set, and
        // taking its body out of the world below needs the body to be there.
        EnterWaitingActors();
        // The refiltered bodies' pairs are found anew.
        for (int i = 0; i < refilterActors.size(); ++i)
        {
            RigidActor::Internal& in = *refilterActors[i]->internal();
            if (!in.inWorld)
                continue;
            // Leaving and entering the world may change the body's activation. The state is put
            // back, so a new filter answer alone neither wakes a sleeping body nor puts an awake
            // one to sleep.
            const int state = in.body->getActivationState();
            world->removeRigidBody(in.body);
            world->addRigidBody(in.body, -1, -1);
            in.body->forceActivationState(state);
        }
        refilterActors.clear();
    }

    // Turns the difference between the last delivered touches and the current ones into callbacks.
    // Reports are built first, the tables are then rolled over, and the callbacks come last, so a
    // callback finds the scene already in its new state. It runs on the caller's thread.
    void Scene::Internal::DeliverReports()
    {
        // Pairs that slept through the step (both actors asleep or static) keep touching.
        for (int i = 0; i < previous.size(); ++i)
        {
            const PairKey key = previous.getKeyAtIndex(i);
            if (current.find(key) != nullptr)
                continue;
            const Touch& touch = *previous.getAtIndex(i);
            const btRigidBody* b0 = touch.actors[0]->internal()->body;
            const btRigidBody* b1 = touch.actors[1]->internal()->body;
            // Static actors count as asleep, as they do not move by themselves. The library
            // detects nothing between two inactive bodies, and the points of triggers were removed
            // earlier, so without this step a resting pair would be reported as lost.
            const bool asleep0 = !touch.actors[0]->isDynamic() || !b0->isActive();
            const bool asleep1 = !touch.actors[1]->isDynamic() || !b1->isActive();
            if (asleep0 && asleep1 && touch.actors[0]->internal()->inWorld && touch.actors[1]->internal()->inWorld)
            {
                Touch kept = touch;
                // The carried-over touch belongs to the new step, but its point range refers to
                // the old points array, so it is reported without points.
                kept.pointCount = 0;
                current.insert(key, kept);
            }
        }

        btAlignedObjectArray<TriggerPair> triggers;
        // Header and pair are stored together and by value. The callback gets addresses into this
        // list, so the calls begin only after the list has stopped growing.
        struct Pending
        {
            ContactPairHeader header;
            ContactPair pair;
        };
        btAlignedObjectArray<Pending> contacts;
        auto addContact = [&](const Touch& touch, uint32_t events) {
            Pending pending;
            pending.header.actors[0] = touch.actors[0];
            pending.header.actors[1] = touch.actors[1];
            pending.header.flags = touch.removedActors;
            pending.pair.shapes[0] = touch.shapes[0];
            pending.pair.shapes[1] = touch.shapes[1];
            pending.pair.events = events;
            pending.pair.flags = touch.removed;
            if (touch.pointCount > 0)
            {
                pending.pair.contactCount = uint32_t(touch.pointCount);
                // Points into the scene's points array, which is left alone until the callbacks
                // have returned. A listener that wants to keep points has to copy them, for which
                // extractContacts is there.
                pending.pair.points = &points[touch.firstPoint];
                pending.pair.flags |= kPairHasImpulses;
            }
            contacts.push_back(pending);
        };
        auto addTrigger = [&](const Touch& touch, uint32_t status) {
            TriggerPair pair;
            // Touches hold their shapes in address order, so the trigger may be on either side. t
            // is its place, and 1 - t that of the other shape.
            const int t = touch.triggerFirst ? 0 : 1;
            pair.triggerShape = touch.shapes[t];
            pair.otherShape = touch.shapes[1 - t];
            pair.status = status;
            // The removal flags are stored by place in the touch and reported by role. If the
            // trigger is shape 1 and shape 1 was removed, kPairRemovedShape1 becomes
            // kTriggerRemovedTriggerShape.
            if (touch.removed & (t == 0 ? kPairRemovedShape0 : kPairRemovedShape1))
                pair.flags |= kTriggerRemovedTriggerShape;
            if (touch.removed & (t == 0 ? kPairRemovedShape1 : kPairRemovedShape0))
                pair.flags |= kTriggerRemovedOtherShape;
            triggers.push_back(pair);
        };

        for (int i = 0; i < current.size(); ++i)
        {
            const Touch& touch = *current.getAtIndex(i);
            const bool found = previous.find(current.getKeyAtIndex(i)) == nullptr;
            if (touch.trigger)
            {
                // Triggers report their beginning here and their end further down. A trigger touch
                // that goes on is passed over in silence.
                if (found && (touch.flags & kPairNotifyTouchFound))
                    addTrigger(touch, kPairNotifyTouchFound);
                continue;
            }
            // The notify flags double as event values, so masking with the pair's flags leaves the
            // event if it was asked for and 0 if not. A new touch on a pair that asks only for
            // persisting touches is silent in its first step.
            const uint32_t events = (found ? kPairNotifyTouchFound : kPairNotifyTouchPersists) & touch.flags;
            if (events != 0)
                addContact(touch, events);
        }
        for (int i = 0; i < previous.size(); ++i)
        {
            if (current.find(previous.getKeyAtIndex(i)) != nullptr)
                continue;
            const Touch& touch = *previous.getAtIndex(i);
            if (!(touch.flags & kPairNotifyTouchLost))
                continue;
            // A copy with the points taken away: the touch is from an earlier step and its range
            // would index the wrong points.
            Touch lost = touch;
            lost.pointCount = 0;
            if (touch.trigger)
                addTrigger(lost, kPairNotifyTouchLost);
            else
                addContact(lost, kPairNotifyTouchLost);
        }
        for (int i = 0; i < removedTouches.size(); ++i)
        {
            // Touches whose shape left the scene, queued by Flush with their removal flags. They
            // are in neither table any more, so the two loops above did not see them.
            const Touch& touch = removedTouches[i];
            if (!(touch.flags & kPairNotifyTouchLost))
                continue;
            if (touch.trigger)
                addTrigger(touch, kPairNotifyTouchLost);
            else
                addContact(touch, kPairNotifyTouchLost);
        }
        removedTouches.clear();

        // The step's touches become the ones the next step compares with (entry by entry: a copied
        // map keeps its old table size with a new capacity and loses its way).
        previous.clear();
        for (int i = 0; i < current.size(); ++i)
            previous.insert(current.getKeyAtIndex(i), *current.getAtIndex(i));
        current.clear();

        SimulationEventCallback* callback = scene->getSimulationEventCallback();
        if (callback == nullptr)
            return;
        // Triggers go out as one batch, ahead of the contacts, which go out one pair per call.
        if (triggers.size() > 0)
            callback->onTrigger(&triggers[0], uint32_t(triggers.size()));
        for (int i = 0; i < contacts.size(); ++i)
            callback->onContact(contacts[i].header, &contacts[i].pair, 1);
        points.clear();
    }

    uint32_t ContactPair::extractContacts(ContactPairPoint* out, uint32_t capacity) const
    {
        // Copies what fits and answers how many were copied. A pair without points has a count of
        // 0, so its null address is not read.
        const uint32_t count = contactCount < capacity ? contactCount : capacity;
        for (uint32_t i = 0; i < count; ++i)
            out[i] = points[i];
        return count;
    }

    // ---- Materials -----------------------------------------------------------------------------

    void Material::setDynamicFriction(float value)
    {
        // Refused values leave the old one in place, and NaN is refused by the finite test. Bodies
        // copy the value when their collision shape is rebuilt or setMaterials is called on their
        // first shape.
        if (!Finite(value) || value < 0)
            return m_Physics->report(kErrorInvalidParameter, "Material::setDynamicFriction: invalid value.", __FILE__, __LINE__);
        m_DynamicFriction = value;
    }
    void Material::setStaticFriction(float value)
    {
        if (!Finite(value) || value < 0)
            return m_Physics->report(kErrorInvalidParameter, "Material::setStaticFriction: invalid value.", __FILE__, __LINE__);
        m_StaticFriction = value;
    }
    void Material::setRestitution(float value)
    {
        // Restitution is held between 0 and 1, both included. Above 1 a bounce would add energy.
        if (!Finite(value) || value < 0 || value > 1)
            return m_Physics->report(kErrorInvalidParameter, "Material::setRestitution: invalid value.", __FILE__, __LINE__);
        m_Restitution = value;
    }
    void Material::setFrictionCombineMode(CombineMode mode)
    {
        // The enumerators are ordered and kCombineMax is the highest accepted. PairMode relies on
        // that order when two materials disagree.
        if (mode > kCombineMax)
            return m_Physics->report(kErrorInvalidParameter, "Material::setFrictionCombineMode: invalid value.", __FILE__, __LINE__);
        m_FrictionCombine = mode;
    }
    void Material::setRestitutionCombineMode(CombineMode mode)
    {
        if (mode > kCombineMax)
            return m_Physics->report(kErrorInvalidParameter, "Material::setRestitutionCombineMode: invalid value.", __FILE__, __LINE__);
        m_RestitutionCombine = mode;
    }
    // Hands itself to the physics object, which removes it from the list and destroys it. The
    // material must not be used after the call.
    void Material::release() { m_Physics->materialReleased(this); }

    // ---- Actors and shapes ---------------------------------------------------------------------

    namespace
    {
        // From the actor's pose to the library body's: the centre of mass is placed in the actor's
        // frame. An actor at x = 5 with its centre of mass at x = 1 has its body at x = 6 when
        // neither is rotated.
        btTransform BodyTransform(const RigidActor& actor, const Pose& actorPose)
        {
            return ToBt(actorPose) * ToBt(actor.internal()->cmass);
        }

        // Works for an actor in the world, one waiting to enter and one that is in neither. It
        // reaches the scene through the actor, so it has to be called before the actor's scene
        // pointer is cleared.
        void RemoveFromWorld(RigidActor& actor)
        {
            RigidActor::Internal& in = *actor.internal();
            if (in.inWorld && in.waitingSlot >= 0)
                actor.getScene()->internal()->LeaveWaitingList(actor);
            else if (in.inWorld)
                actor.getScene()->internal()->world->removeRigidBody(in.body);
            in.inWorld = false;
        }

        // The actor takes part in the next step: it waits to enter the library's world then.
        void AddToWorld(RigidActor& actor)
        {
            RigidActor::Internal& in = *actor.internal();
            // An actor that already takes part, or that has no scene, is left as it is, so callers
            // may ask without checking.
            if (in.inWorld || actor.getScene() == nullptr)
                return;
            Scene::Internal& scene = *actor.getScene()->internal();
            // The slot is the index the next push gives, so it has to be read before the push.
            in.waitingSlot = scene.waitingForWorld.size();
            scene.waitingForWorld.push_back(&actor);
            in.inWorld = true;
        }

        // The library body's shape from the actor's shapes: the one shape when it sits at the
        // centre of mass, else a compound of all of them placed relative to the centre of mass.
        void RebuildCollisionShape(RigidActor& actor)
        {
            RigidActor::Internal& in = *actor.internal();
            // Cheap to call when nothing changed, which is why simulate can call it for each actor
            // before a step.
            if (!in.dirty)
                return;
            in.dirty = false;
            // The query tree holds world boxes of static shapes, and they are out of date once the
            // shapes change. Dynamic actors are read afresh by each query and need no mark.
            if (actor.getScene() != nullptr && !actor.isDynamic())
                actor.getScene()->internal()->MarkQueryTreeDirty();
            const bool wasInWorld = in.inWorld;
            const int state = in.body->getActivationState();
            // The body leaves the world before its shape changes, because the library keeps pairs
            // and collision data made for the old shape. Leaving drops them, and the body is
            // entered again further down.
            RemoveFromWorld(actor);
            btCollisionShape* old = in.ownShape;
            in.ownShape = nullptr;
            Shape* shapes[256];
            const uint32_t count = actor.getShapes(shapes, 256);
            const Pose cmass = in.cmass;
            // Compares component by component. A quaternion and its negation count as different
            // here although they are the same rotation; the price is a compound with one child,
            // which collides in the same way.
            auto samePose = [](const Pose& a, const Pose& b) {
                return std::fabs(a.p.x - b.p.x) < 1e-6f && std::fabs(a.p.y - b.p.y) < 1e-6f && std::fabs(a.p.z - b.p.z) < 1e-6f &&
                       std::fabs(a.q.x - b.q.x) < 1e-6f && std::fabs(a.q.y - b.q.y) < 1e-6f && std::fabs(a.q.z - b.q.z) < 1e-6f &&
                       std::fabs(a.q.w - b.q.w) < 1e-6f;
            };
            // The fast case: the shape's frame and the body's frame coincide, so the library shape
            // can be used directly and the pair filtered in the broad phase.
            if (count == 1 && samePose(shapes[0]->getLocalPose(), cmass))
                in.body->setCollisionShape(shapes[0]->internal()->shape);
            else if (count == 0)
            {
                // The library body needs some shape to be set. The empty one collides with nothing
                // and carries no user pointer, which the filters take as a reason to refuse.
                in.ownShape = new btEmptyShape();
                in.body->setCollisionShape(in.ownShape);
            }
            else
            {
                // The first argument turns the compound's own tree off; its children are then
                // tested one by one. The compound points at the children and does not own them.
                btCompoundShape* compound = new btCompoundShape(false, int(count));
                // Children are placed relative to the centre of mass, because that is the body's
                // origin. With the centre of mass at y = 1, a shape at y = 3 becomes a child at y
                // = 2.
                const btTransform toCentre = ToBt(cmass).inverse();
                for (uint32_t i = 0; i < count; ++i)
                    compound->addChildShape(toCentre * ToBt(shapes[i]->getLocalPose()), shapes[i]->internal()->shape);
                in.ownShape = compound;
                in.body->setCollisionShape(compound);
            }
            // The old compound or empty shape goes only now, when the body already points at its
            // successor. It is null when the body used a kit shape directly.
            if (old != nullptr)
                DeleteLibraryShape(old);
            // The library keeps one material per body: the first shape's.
            if (count > 0 && shapes[0]->getMaterial() != nullptr)
            {
                // The body has room for one friction value and gets the dynamic one. Static
                // friction stays in the material and is not passed to the library.
                in.body->setFriction(shapes[0]->getMaterial()->getDynamicFriction());
                in.body->setRestitution(shapes[0]->getMaterial()->getRestitution());
            }
            if (wasInWorld)
            {
                AddToWorld(actor);
                // The rebuild keeps the body's activation, so changing a sleeping actor's shape
                // does not by itself wake it.
                in.body->forceActivationState(state);
                if (state == ISLAND_SLEEPING)
                    in.body->setDeactivationTime(0);
            }
        }

        // Brings mass, inertia and gravity of the library body in line with the actor. Call it
        // after a change of mass, inertia, kinematic flag, gravity flag or scene gravity, and when
        // the actor enters a scene.
        void ApplyMassProperties(RigidDynamic& body)
        {
            RigidActor::Internal& in = *body.internal();
            const bool kinematic = (body.getRigidBodyFlags() & kRigidBodyKinematic) != 0;
            // A kinematic body gets a mass of zero, so contacts and joints cannot push it. The
            // real mass stays in the actor's internals and returns when the flag is cleared.
            if (kinematic)
                in.body->setMassProps(0, btVector3(0, 0, 0));
            else
                in.body->setMassProps(in.mass, in.inertia);
            // Setting the mass changes the body's local inertia only. The world tensor that the
            // solver reads has to be refreshed from it.
            in.body->updateInertiaTensor();
            const bool noGravity = (body.getActorFlags() & kActorDisableGravity) != 0 || kinematic;
            // Comes after the mass, since the library stores gravity as a force worked out from
            // the mass at that moment. Bodies opt out of the world's own gravity in MakeActor, so
            // without this call they would not fall.
            in.body->setGravity(noGravity || body.getScene() == nullptr ? btVector3(0, 0, 0) : ToBt(body.getScene()->getGravity()));
        }

        // Sleeping: the library's thresholds from the mass-normalised kinetic energy threshold.
        void ApplySleepThreshold(RigidDynamic& body)
        {
            RigidActor::Internal& in = *body.internal();
            const float energy = body.getSleepThreshold();
            // From energy per mass E = v * v / 2 follows v = sqrt(2E). A threshold of 0.005 gives
            // 0.1.
            const float linear = std::sqrt(2.0f * energy);
            const float largest = std::fmax(in.inertia.x(), std::fmax(in.inertia.y(), in.inertia.z()));
            // For rotation E = (I / m) * w * w / 2, so w = sqrt(2E / (I / m)). The largest axis is
            // used. With E = 0.005, mass 1 and inertia 0.4 this is sqrt(0.01 / 0.4), about 0.16.
            // Without mass or inertia the ratio falls back to 1 and nothing is divided by zero.
            const float perMass = in.mass > 0 && largest > 0 ? largest / in.mass : 1.0f;
            in.body->setSleepingThresholds(linear, std::sqrt(2.0f * energy / perMass));
        }
    }

    // Makes a kit shape with its library shape and attaches it to this actor, which owns both. Bad
    // geometry or a missing material is reported and answers null. Outside a scene the body is
    // only marked dirty, and its collision shape is built when the actor is added.
    Shape* RigidActor::createShape(const Geometry& geometry, Material* const* materials, uint16_t materialCount, uint8_t flags)
    {
        if (!geometry.isValid())
        {
            m_Physics->report(kErrorInvalidParameter, "RigidActor::createShape: the geometry is not valid.", __FILE__, __LINE__);
            return nullptr;
        }
        if (materials == nullptr || materialCount == 0 || materials[0] == nullptr)
        {
            m_Physics->report(kErrorInvalidParameter, "RigidActor::createShape: no material.", __FILE__, __LINE__);
            return nullptr;
        }
        if (m_ShapeCount == m_ShapeCapacity)
        {
            // The list starts with room for 4 and doubles: 4, 8, 16. The new block is filled
            // before the old one goes, and a failed allocation leaves the old list as it was.
            const uint32_t capacity = m_ShapeCapacity == 0 ? 4 : m_ShapeCapacity * 2;
            Shape** grown = static_cast<Shape**>(m_Physics->allocate(sizeof(Shape*) * capacity, "shape list"));
            if (grown == nullptr)
                return nullptr;
            if (m_ShapeCount > 0)
                std::memcpy(grown, m_Shapes, sizeof(Shape*) * m_ShapeCount);
            m_Physics->deallocate(m_Shapes);
            m_Shapes = grown;
            m_ShapeCapacity = capacity;
        }
        Shape* shape = Make<Shape>(*m_Physics, "Shape");
        Shape::Internal* internalShape = Make<Shape::Internal>(*m_Physics, "Shape::Internal");
        shape->m_Internal = internalShape;
        shape->m_Geometry = geometry;
        shape->m_Flags = flags;
        // One material per shape is kept, the first of the list, whatever the count.
        shape->m_Material = materials[0];
        shape->m_Actor = this;
        internalShape->shape = MakeLibraryShape(geometry);
        // This back pointer is what the filter callbacks and contact points use to get from a
        // library shape to the kit shape. A library shape without it is taken as not colliding.
        internalShape->shape->setUserPointer(shape);
        m_Shapes[m_ShapeCount++] = shape;
        m_Physics->shapeCreated();
        m_Internal->dirty = true;
        if (m_Scene != nullptr)
            RebuildCollisionShape(*this);
        return shape;
    }

    // Detaches the shape and destroys it; the reference is dead when this returns. The order is:
    // out of the list, its touches queued to end, the body rebuilt without it, and only then the
    // library shape and the kit shape freed.
    void RigidActor::detachShape(Shape& shape, bool)
    {
        uint32_t index = 0;
        while (index < m_ShapeCount && m_Shapes[index] != &shape)
            ++index;
        if (index == m_ShapeCount)
        {
            m_Physics->report(kErrorInvalidParameter, "RigidActor::detachShape: the shape is not attached.", __FILE__, __LINE__);
            return;
        }
        // Closes the gap and keeps the order, which has a meaning: the first shape decides the
        // body's friction, restitution and combine modes.
        for (uint32_t i = index + 1; i < m_ShapeCount; ++i)
            m_Shapes[i - 1] = m_Shapes[i];
        --m_ShapeCount;
        // The second argument says that the shape went and the actor stayed, so the report of the
        // end carries the shape's removal flag without the actor's.
        if (m_Scene != nullptr)
            m_Scene->internal()->DropShapeTouches(&shape, false);
        m_Internal->dirty = true;
        RebuildCollisionShape(*this);  // the body lets go of the library shape before it goes
        DeleteLibraryShape(shape.m_Internal->shape, shape.m_Geometry);
        Unmake(*m_Physics, shape.m_Internal);
        Unmake(*m_Physics, &shape);
        m_Physics->shapeReleased();
    }

    // Copies shape addresses from index start on until the list or the room runs out, and answers
    // how many. Asking for one at index s is how the queries walk an actor's shapes; a start past
    // the end answers 0.
    uint32_t RigidActor::getShapes(Shape** out, uint32_t capacity, uint32_t start) const
    {
        uint32_t written = 0;
        for (uint32_t i = start; i < m_ShapeCount && written < capacity; ++i)
            out[written++] = m_Shapes[i];
        return written;
    }

    Pose RigidActor::getGlobalPose() const
    {
        // The inverse of BodyTransform: the body's frame is the centre of mass, and undoing cmass
        // gives the actor's own pose.
        return FromBt(m_Internal->body->getWorldTransform() * ToBt(m_Internal->cmass).inverse());
    }

    // Teleports the actor. Both library transforms are set, because the library takes a kinematic
    // body's velocity from the difference between them: equal transforms mean a jump without
    // speed. To move a kinematic actor with speed use setKinematicTarget.
    void RigidActor::setGlobalPose(const Pose& pose, bool wake)
    {
        if (!ValidPose(pose))
            return m_Physics->report(kErrorInvalidParameter, "RigidActor::setGlobalPose: the pose is not valid.", __FILE__, __LINE__);
        const btTransform body = BodyTransform(*this, pose);
        m_Internal->body->setWorldTransform(body);
        m_Internal->body->setInterpolationWorldTransform(body);
        if (m_Scene != nullptr && !m_Dynamic)
            m_Scene->internal()->MarkQueryTreeDirty();
        if (m_Internal->inWorld)
        {
            // The library finds pairs by the bodies' boxes, so the box of a body already in the
            // world has to follow the jump at once.
            if (m_Internal->waitingSlot < 0)  // a waiting actor's box is found when it enters
                m_Scene->internal()->world->updateSingleAabb(m_Internal->body);
            if (wake && m_Dynamic && !IsKinematic(this))
                m_Internal->body->activate(true);
        }
    }

    void RigidActor::setActorFlag(ActorFlag flag, bool value)
    {
        m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~uint32_t(flag));
        // Gravity is switched off per body through ApplyMassProperties, which reads the flag just
        // stored. Static actors have no mass properties to refresh.
        if (m_Dynamic)
            ApplyMassProperties(static_cast<RigidDynamic&>(*this));
    }

    void RigidActor::release()
    {
        // The scene is left first, while shapes and internals still exist, since removeActor reads
        // both. From then on the scene holds no address of this actor.
        if (m_Scene != nullptr)
            m_Scene->removeActor(*this, true);
        // Joints do not own their actors. The physics object's joint list is searched so that no
        // joint keeps the address of freed memory.
        for (DistanceJoint* joint = m_Physics->firstJoint(); joint != nullptr; joint = joint->m_Next)
            for (RigidActor*& actor : joint->m_Actors)
                if (actor == this)
                    actor = nullptr;
        while (m_ShapeCount > 0)
        {
            Shape* shape = m_Shapes[m_ShapeCount - 1];
            --m_ShapeCount;
            // The scene was left above, so the shapes can be freed one by one without rebuilding
            // the body in between.
            DeleteLibraryShape(shape->m_Internal->shape, shape->m_Geometry);
            Unmake(*m_Physics, shape->m_Internal);
            Unmake(*m_Physics, shape);
            m_Physics->shapeReleased();
        }
        m_Physics->deallocate(m_Shapes);
        if (m_Internal->ownShape != nullptr)
            DeleteLibraryShape(m_Internal->ownShape);
        delete m_Internal->body;
        // Copied out because m_Physics goes with the object, and the last lines still need it for
        // the deallocation.
        Physics* physics = m_Physics;
        Unmake(*physics, m_Internal);
        if (m_Dynamic)
            Unmake(*physics, static_cast<RigidDynamic*>(this));
        else
            Unmake(*physics, static_cast<RigidStatic*>(this));
    }

    // Swaps the library shape for one of the new size. The type has to stay the same. The new
    // shape is made, the body is rebuilt onto it, and the old one goes last, so the body does not
    // point at freed memory in between.
    void Shape::setGeometry(const Geometry& geometry)
    {
        if (!geometry.isValid() || geometry.type != m_Geometry.type)
            return m_Actor->m_Physics->report(kErrorInvalidParameter, "Shape::setGeometry: the geometry is not valid.", __FILE__, __LINE__);
        // The old geometry is needed to release the right mesh. As the new shape takes its
        // reference first, changing the scale of the same mesh does not let its count reach zero
        // on the way.
        const Geometry oldGeometry = m_Geometry;
        m_Geometry = geometry;
        btCollisionShape* old = m_Internal->shape;
        m_Internal->shape = MakeLibraryShape(geometry);
        m_Internal->shape->setUserPointer(this);
        m_Actor->m_Internal->dirty = true;
        // Called for actors outside a scene too: their body or compound may still point at the old
        // library shape, which is about to be deleted.
        RebuildCollisionShape(*m_Actor);
        DeleteLibraryShape(old, oldGeometry);
    }

    void Shape::setLocalPose(const Pose& pose)
    {
        if (!ValidPose(pose))
            return m_Actor->m_Physics->report(kErrorInvalidParameter, "Shape::setLocalPose: the pose is not valid.", __FILE__, __LINE__);
        m_LocalPose = pose;
        m_Actor->m_Internal->dirty = true;
        // Outside a scene the dirty mark is enough, since the library shape itself is unchanged
        // and the compound is built when the actor enters a scene.
        if (m_Actor->m_Scene != nullptr)
            RebuildCollisionShape(*m_Actor);
    }

    void Shape::setFlags(uint8_t flags)
    {
        // Unchanged flags return early, which spares the refilter that the last line asks for.
        if (flags == m_Flags)
            return;
        m_Flags = flags;
        if (m_Actor->getScene() != nullptr)
            m_Actor->getScene()->internal()->MarkQueryTreeDirty();
        // Passes its own filter data back in to have the pairs filtered again: the simulation and
        // trigger flags take part in ShapePairAllowed just as the data does.
        setSimulationFilterData(m_SimulationFilter);
    }

    void Shape::setSimulationFilterData(const FilterData& data)
    {
        m_SimulationFilter = data;
        // The scene filters the shape's pairs again: their answers are forgotten and the body's
        // pairs are found anew.
        Scene* scene = m_Actor->m_Scene;
        if (scene == nullptr)
            return;
        // Takes effect at the next Flush, so several changes between two steps cost one new search
        // for the actor's pairs.
        scene->internal()->Refilter(this, m_Actor);
    }

    void Shape::setContactOffset(float offset)
    {
        // Read by CollectTouches in the next step. A larger offset reports touches across a wider
        // gap and does not change how the library solves the contact.
        if (!Finite(offset) || offset < 0)
            return m_Actor->m_Physics->report(kErrorInvalidParameter, "Shape::setContactOffset: invalid value.", __FILE__, __LINE__);
        m_ContactOffset = offset;
    }
    void Shape::setRestOffset(float offset)
    {
        if (!Finite(offset))
            return m_Actor->m_Physics->report(kErrorInvalidParameter, "Shape::setRestOffset: invalid value.", __FILE__, __LINE__);
        m_RestOffset = offset;
    }
    void Shape::setMaterials(Material* const* materials, uint16_t count)
    {
        if (materials == nullptr || count == 0 || materials[0] == nullptr)
            return m_Actor->m_Physics->report(kErrorInvalidParameter, "Shape::setMaterials: no material.", __FILE__, __LINE__);
        m_Material = materials[0];
        // Only the first shape's material reaches the body. For another shape the pointer is
        // stored and the body stays as it is.
        if (m_Actor->m_ShapeCount > 0 && m_Actor->m_Shapes[0] == this)
        {
            m_Actor->m_Internal->body->setFriction(m_Material->getDynamicFriction());
            m_Actor->m_Internal->body->setRestitution(m_Material->getRestitution());
        }
    }

    // ---- Dynamic bodies ------------------------------------------------------------------------

    float RigidDynamic::getMass() const { return m_Internal->mass; }
    // Zero is accepted, and the library then treats the body as one that nothing can push. The
    // sleep thresholds are worked out again because the angular one depends on inertia divided by
    // mass.
    void RigidDynamic::setMass(float mass)
    {
        if (!Finite(mass) || mass < 0)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setMass: the mass is not valid.", __FILE__, __LINE__);
        m_Internal->mass = mass;
        ApplyMassProperties(*this);
        ApplySleepThreshold(*this);
    }
    Vec3 RigidDynamic::getMassSpaceInertiaTensor() const { return FromBt(m_Internal->inertia); }
    // The three values are the diagonal in the centre-of-mass frame. A zero on an axis makes the
    // library use an inverse of zero there, so the body does not turn about that axis.
    void RigidDynamic::setMassSpaceInertiaTensor(const Vec3& inertia)
    {
        if (!Finite(inertia) || inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setMassSpaceInertiaTensor: the tensor is not valid.", __FILE__, __LINE__);
        m_Internal->inertia = ToBt(inertia);
        ApplyMassProperties(*this);
        ApplySleepThreshold(*this);
    }
    Pose RigidDynamic::getCMassLocalPose() const { return m_Internal->cmass; }
    // Moves the centre of mass within the actor while the actor stays where it is. The library
    // body moves instead, and the shapes are placed anew around it.
    void RigidDynamic::setCMassLocalPose(const Pose& pose)
    {
        if (!ValidPose(pose))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setCMassLocalPose: the pose is not valid.", __FILE__, __LINE__);
        // Has to be read before cmass changes: getGlobalPose undoes the stored cmass, and with the
        // new value it would answer a shifted pose.
        const Pose actorPose = getGlobalPose();
        m_Internal->cmass = pose;
        const btTransform body = BodyTransform(*this, actorPose);
        m_Internal->body->setWorldTransform(body);
        m_Internal->body->setInterpolationWorldTransform(body);
        m_Internal->dirty = true;
        if (m_Scene != nullptr)
            RebuildCollisionShape(*this);
    }
    Vec3 RigidDynamic::getLinearVelocity() const { return FromBt(m_Internal->body->getLinearVelocity()); }
    void RigidDynamic::setLinearVelocity(const Vec3& velocity, bool wake)
    {
        if (!Finite(velocity))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setLinearVelocity: the velocity is not valid.", __FILE__, __LINE__);
        m_Internal->body->setLinearVelocity(ToBt(velocity));
        // Waking needs the actor to take part in a scene. A kinematic body is left out because it
        // already has an activation state that does not go to sleep.
        if (wake && m_Internal->inWorld && !IsKinematic(this))
            m_Internal->body->activate(true);
    }
    Vec3 RigidDynamic::getAngularVelocity() const { return FromBt(m_Internal->body->getAngularVelocity()); }
    void RigidDynamic::setAngularVelocity(const Vec3& velocity, bool wake)
    {
        if (!Finite(velocity))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setAngularVelocity: the velocity is not valid.", __FILE__, __LINE__);
        m_Internal->body->setAngularVelocity(ToBt(velocity));
        if (wake && m_Internal->inWorld && !IsKinematic(this))
            m_Internal->body->activate(true);
    }
    namespace
    {
        // Damping per second c as the library's per-second retention: v * (1 - d)^t = v * e^(-c t).
        float LibraryDamping(float c) { return 1.0f - std::exp(-c); }
    }
    void RigidDynamic::setLinearDamping(float damping)
    {
        if (!Finite(damping) || damping < 0)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setLinearDamping: invalid value.", __FILE__, __LINE__);
        m_LinearDamping = damping;
        // The library takes both dampings in one call, so the angular one is passed along
        // unchanged.
        m_Internal->body->setDamping(LibraryDamping(m_LinearDamping), LibraryDamping(m_AngularDamping));
    }
    void RigidDynamic::setAngularDamping(float damping)
    {
        if (!Finite(damping) || damping < 0)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setAngularDamping: invalid value.", __FILE__, __LINE__);
        m_AngularDamping = damping;
        m_Internal->body->setDamping(LibraryDamping(m_LinearDamping), LibraryDamping(m_AngularDamping));
    }
    void RigidDynamic::setMaxAngularVelocity(float value)
    {
        if (!Finite(value) || value < 0)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setMaxAngularVelocity: invalid value.", __FILE__, __LINE__);
        // Enforced by KitWorld::integrateTransforms in each step; setting it does not touch the
        // current spin.
        m_MaxAngularVelocity = value;
    }
    void RigidDynamic::setMaxDepenetrationVelocity(float value)
    {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values. Infinity passes and stands for no limit.
        if (!(value > 0))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setMaxDepenetrationVelocity: invalid value.", __FILE__, __LINE__);
        m_MaxDepenetrationVelocity = value;
    }
    // Sets or clears one body flag. The body leaves the world for the change, since the library
    // sorts bodies into moving and unmoving ones when they enter, and it waits to enter again
    // afterwards.
    void RigidDynamic::setRigidBodyFlag(RigidBodyFlag flag, bool value)
    {
        const uint32_t flags = value ? (m_BodyFlags | flag) : (m_BodyFlags & ~uint32_t(flag));
        if (flags == m_BodyFlags)
            return;
        const bool wasInWorld = m_Internal->inWorld;
        RemoveFromWorld(*this);
        m_BodyFlags = flags;
        btRigidBody* body = m_Internal->body;
        if (flag == kRigidBodyKinematic)
        {
            if (value)
            {
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                body->setLinearVelocity(btVector3(0, 0, 0));
                body->setAngularVelocity(btVector3(0, 0, 0));
                // A kinematic body must not fall asleep, or its move to a later target would be
                // missed. ApplyMassProperties below then takes its mass away.
                body->forceActivationState(DISABLE_DEACTIVATION);
            }
            else
            {
                body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
                body->forceActivationState(ACTIVE_TAG);
                // A target left over from the kinematic time would otherwise move the now dynamic
                // body in the next simulate.
                m_Internal->hasTarget = false;
            }
            ApplyMassProperties(*this);
            if (m_Scene != nullptr)
            {
                // The kinematic state takes part in every filter answer of the actor's shapes.
                for (uint32_t i = 0; i < m_ShapeCount; ++i)
                    m_Shapes[i]->setSimulationFilterData(m_Shapes[i]->getSimulationFilterData());
            }
        }
        else if (flag == kRigidBodyCCD)
        {
            const float threshold = value ? 0.05f : 0.0f;
            body->setCcdMotionThreshold(threshold);
            body->setCcdSweptSphereRadius(value ? 0.05f : 0.0f);
        }
        if (wasInWorld)
            AddToWorld(*this);
    }
    void RigidDynamic::setSleepThreshold(float threshold)
    {
        if (!Finite(threshold) || threshold < 0)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setSleepThreshold: invalid value.", __FILE__, __LINE__);
        m_SleepThreshold = threshold;
        ApplySleepThreshold(*this);
    }
    void RigidDynamic::setSolverIterationCounts(uint32_t position, uint32_t velocity)
    {
        // The counts are kept per body, but the library runs one count for the whole step.
        // Scene::simulate takes the highest position count among the awake dynamic bodies.
        if (position < 1 || position > 255 || velocity < 1 || velocity > 255)
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setSolverIterationCounts: invalid value.", __FILE__, __LINE__);
        m_PositionIterations = position;
        m_VelocityIterations = velocity;
    }
    bool RigidDynamic::isSleeping() const
    {
        // An actor outside a scene is not asleep, whatever state its body was left in.
        return m_Internal->inWorld && m_Internal->body->getActivationState() == ISLAND_SLEEPING;
    }
    void RigidDynamic::wakeUp()
    {
        // An actor waiting to enter the world counts as being in a scene, so waking it right after
        // addActor works.
        if (!m_Internal->inWorld)
            return m_Physics->report(kErrorInvalidOperation, "RigidDynamic::wakeUp: the actor is not in a scene.", __FILE__, __LINE__);
        if (!IsKinematic(this))
            m_Internal->body->activate(true);
    }
    void RigidDynamic::putToSleep()
    {
        if (!m_Internal->inWorld || IsKinematic(this))
            return;
        // The velocities are cleared first, so that the body does not continue an old motion when
        // it is woken later.
        m_Internal->body->setLinearVelocity(btVector3(0, 0, 0));
        m_Internal->body->setAngularVelocity(btVector3(0, 0, 0));
        m_Internal->body->forceActivationState(ISLAND_SLEEPING);
    }
    // Stores where the body shall be after the next step. simulate applies it and fetchResults
    // clears it, so a target lasts one step and the last one set before the step wins.
    void RigidDynamic::setKinematicTarget(const Pose& target)
    {
        if (!ValidPose(target))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::setKinematicTarget: the pose is not valid.", __FILE__, __LINE__);
        if (!IsKinematic(this) || m_Scene == nullptr)
            return m_Physics->report(kErrorInvalidOperation, "RigidDynamic::setKinematicTarget: the body is not kinematic or not in a scene.", __FILE__, __LINE__);
        m_Internal->hasTarget = true;
        m_Internal->target = target;
    }
    bool RigidDynamic::getKinematicTarget(Pose& target) const
    {
        if (!m_Internal->hasTarget)
            return false;
        target = m_Internal->target;
        return true;
    }
    // Forces add up in the library body and act in the next step, while impulses and velocity
    // changes alter the velocity at once. Calls on kinematic bodies or outside a scene are
    // reported and do nothing.
    void RigidDynamic::addForce(const Vec3& force, ForceMode mode, bool wake)
    {
        if (!Finite(force))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::addForce: the force is not valid.", __FILE__, __LINE__);
        if (m_Scene == nullptr || IsKinematic(this))
            return m_Physics->report(kErrorInvalidOperation, "RigidDynamic::addForce: the body is kinematic or not in a scene.", __FILE__, __LINE__);
        btRigidBody* body = m_Internal->body;
        const btVector3 f = ToBt(force);
        switch (mode)
        {
            case ForceMode::kForce: body->applyCentralForce(f); break;
            case ForceMode::kImpulse: body->applyCentralImpulse(f); break;
            case ForceMode::kVelocityChange: body->setLinearVelocity(body->getLinearVelocity() + f); break;
            // Multiplied by the stored mass, so that the mass cancels out. An acceleration of (0,
            // 2, 0) on a mass of 10 becomes a force of (0, 20, 0).
            case ForceMode::kAcceleration: body->applyCentralForce(f * m_Internal->mass); break;
        }
        if (wake)
            body->activate(true);
    }
    void RigidDynamic::addTorque(const Vec3& torque, ForceMode mode, bool wake)
    {
        if (!Finite(torque))
            return m_Physics->report(kErrorInvalidParameter, "RigidDynamic::addTorque: the torque is not valid.", __FILE__, __LINE__);
        if (m_Scene == nullptr || IsKinematic(this))
            return m_Physics->report(kErrorInvalidOperation, "RigidDynamic::addTorque: the body is kinematic or not in a scene.", __FILE__, __LINE__);
        btRigidBody* body = m_Internal->body;
        const btVector3 t = ToBt(torque);
        // The world inertia turns accelerations and velocity changes into torques and impulses.
        const btMatrix3x3 inertiaWorld = body->getInvInertiaTensorWorld().inverse();
        switch (mode)
        {
            case ForceMode::kForce: body->applyTorque(t); break;
            case ForceMode::kImpulse: body->applyTorqueImpulse(t); break;
            case ForceMode::kVelocityChange: body->setAngularVelocity(body->getAngularVelocity() + t); break;
            case ForceMode::kAcceleration: body->applyTorque(inertiaWorld * t); break;
        }
        if (wake)
            body->activate(true);
    }

    namespace
    {
        // Volume, centre and inertia (per unit mass, in the shape's frame) of a geometry.
        void GeometryMass(const Geometry& g, float& volume, btVector3& inertiaPerMass)
        {
            switch (g.type)
            {
                case GeometryType::kBox:
                {
                    const float a = g.halfExtents.x, b = g.halfExtents.y, c = g.halfExtents.z;
                    // With half extents the full volume is 8abc, and the box inertia of m / 12
                    // times full sizes becomes m / 3 times half sizes. Half extents 1, 2, 3 give a
                    // volume of 48 and (4 + 9) / 3 = 4.33 about x.
                    volume = 8 * a * b * c;
                    inertiaPerMass = btVector3(b * b + c * c, a * a + c * c, a * a + b * b) / 3.0f;
                    return;
                }
                case GeometryType::kSphere:
                    volume = 4.0f / 3.0f * SIMD_PI * g.radius * g.radius * g.radius;
                    inertiaPerMass = btVector3(1, 1, 1) * (0.4f * g.radius * g.radius);
                    return;
                case GeometryType::kCapsule:
                {
                    // A cylinder of length 2h and two half spheres that together make one ball.
                    // Each part's share of the mass follows its volume.
                    const float r = g.radius, h = g.halfHeight;
                    const float cylinder = SIMD_PI * r * r * 2 * h;
                    const float caps = 4.0f / 3.0f * SIMD_PI * r * r * r;
                    volume = cylinder + caps;
                    const float mc = cylinder / volume, ms = caps / volume;
                    // About the long axis x both parts add their own inertia, as their centres lie
                    // on it. With r = 1 and h = 1 the shares are 0.6 and 0.4, and ix = 0.3 + 0.16
                    // = 0.46.
                    const float ix = mc * r * r / 2 + ms * 0.4f * r * r;
                    // Across the axis the half spheres sit away from the middle. The terms h * h
                    // and 0.75 * h * r move their inertia out there. With r = 1 and h = 1 this is
                    // 0.35 + 0.4 * 2.15 = 1.21.
                    const float iy = mc * (3 * r * r + 4 * h * h) / 12 + ms * (0.4f * r * r + h * h + 0.75f * h * r);
                    inertiaPerMass = btVector3(ix, iy, iy);
                    return;
                }
                case GeometryType::kConvexMesh:
                {
                    // The hull's box stands in for the hull.
                    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
                    for (uint32_t i = 0; i < g.convexMesh->getNbVertices(); ++i)
                    {
                        const btVector3 p = ToBt(g.convexMesh->getVertices()[i]) * ToBt(g.meshScale);
                        low.setMin(p);
                        high.setMax(p);
                    }
                    const btVector3 h = (high - low) * 0.5f;
                    volume = 8 * h.x() * h.y() * h.z();
                    inertiaPerMass = btVector3(h.y() * h.y() + h.z() * h.z(), h.x() * h.x() + h.z() * h.z(), h.x() * h.x() + h.y() * h.y()) / 3.0f;
                    return;
                }
                default:
                    // Triangle meshes enclose no volume known here, so they add nothing to an
                    // actor's mass. An actor made of them alone ends in the failure branch of
                    // SetMassAndUpdateInertia.
                    volume = 0;
                    inertiaPerMass = btVector3(0, 0, 0);
            }
        }
    }

    // A force away from the centre of mass is the same force at the centre plus the torque of its
    // lever arm. A force of (0, 10, 0) applied 1 unit along x from the centre adds a torque of (0,
    // 0, 10). Position and force are in world space.
    void AddForceAtPos(RigidDynamic& body, const Vec3& force, const Vec3& position, ForceMode mode, bool wake)
    {
        const btVector3 centre = body.internal()->body->getCenterOfMassPosition();
        body.addForce(force, mode, wake);
        body.addTorque(FromBt((ToBt(position) - centre).cross(ToBt(force))), mode, wake);
    }

    // Spreads the mass over the shapes by volume, as if they had one density, then sets mass,
    // inertia and centre of mass together. Returns false when no shape has volume or the mass is
    // not positive; the inertia and the centre of mass then keep their values.
    bool SetMassAndUpdateInertia(RigidDynamic& body, float mass, const Vec3* massLocalPose, bool includeNonSimShapes)
    {
        Shape* shapes[256];
        const uint32_t count = body.getShapes(shapes, 256);
        float total = 0;
        btVector3 centre(0, 0, 0);
        float volumes[256];
        for (uint32_t i = 0; i < count; ++i)
        {
            btVector3 ignored;
            // Stays 0 for shapes that are left out, which is how the second loop knows to skip
            // them.
            volumes[i] = 0;
            if (!includeNonSimShapes && !(shapes[i]->getFlags() & kShapeSimulation))
                continue;
            GeometryMass(shapes[i]->getGeometry(), volumes[i], ignored);
            total += volumes[i];
            // Weighted by volume: shapes of volume 1 at x = 0 and volume 3 at x = 4 give 12 / 4 =
            // 3.
            centre += ToBt(shapes[i]->getLocalPose().p) * volumes[i];
        }
        if (!(total > 0) || !Finite(mass) || mass <= 0)
        {
            body.setMass(mass);
            return false;
        }
        centre /= total;
        // A centre given by the caller replaces the computed one. The inertia below is then taken
        // about that point, which makes it larger the farther the point lies from the true centre.
        if (massLocalPose != nullptr)
            centre = ToBt(*massLocalPose);
        btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (volumes[i] <= 0)
                continue;
            float volume;
            btVector3 perMass;
            GeometryMass(shapes[i]->getGeometry(), volume, perMass);
            // The shape's share of the mass: with volumes 1 and 3 and a mass of 8 the shapes weigh
            // 2 and 6.
            const float m = mass * volumes[i] / total;
            const btMatrix3x3 rotation(ToBt(shapes[i]->getLocalPose()).getBasis());
            btMatrix3x3 local(perMass.x() * m, 0, 0, 0, perMass.y() * m, 0, 0, 0, perMass.z() * m);
            // Turns the shape's diagonal inertia from its own frame into the actor's, where the
            // shapes' tensors can be added.
            btMatrix3x3 rotated = rotation * local * rotation.transpose();
            const btVector3 d = ToBt(shapes[i]->getLocalPose().p) - centre;
            const float d2 = d.length2();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    rotated[r][c] += m * ((r == c ? d2 : 0.0f) - d[r] * d[c]);
            for (int r = 0; r < 3; ++r)
                inertia[r] += rotated[r];
        }
        btMatrix3x3 axes;
        axes.setIdentity();
        // The library body takes a diagonal inertia only. The rotation found here goes into the
        // centre-of-mass pose, so the body's frame lines up with the principal axes.
        inertia.diagonalize(axes, 1e-6f, 32);
        btQuaternion q;
        axes.getRotation(q);
        body.setMass(mass);
        // Rounding can leave a value slightly below zero, which the setter would refuse together
        // with the other two axes.
        body.setMassSpaceInertiaTensor(Vec3{std::fmax(inertia[0][0], 0.0f), std::fmax(inertia[1][1], 0.0f), std::fmax(inertia[2][2], 0.0f)});
        body.setCMassLocalPose(Pose{Quat{q.x(), q.y(), q.z(), q.w()}, FromBt(centre)});
        return true;
    }

    // ---- Scene ---------------------------------------------------------------------------------

    bool Scene::simulate(float step, LightCpuTask* completion, void*, uint32_t, bool)
    {
        Internal& in = *m_Internal;
        if (!Finite(step) || step <= 0)
        {
            m_Physics->report(kErrorInvalidParameter, "Scene::simulate: the step must be positive.", __FILE__, __LINE__);
            return false;
        }
        if (in.running)
        {
            m_Physics->report(kErrorInvalidOperation, "Scene::simulate: a step is running.", __FILE__, __LINE__);
            return false;
        }
        // Comes first: freed shapes may still be in the tables, and bodies entering the world
        // below must meet fresh filter answers.
        in.Flush();
        // Bodies take their shapes; kinematic bodies move to their targets through the step (the
        // library derives their velocities from the move). The library's solver runs one count of
        // iterations for the whole step: the highest any awake body asks for.
        uint32_t iterations = 1;
        for (int i = 0; i < in.actors.size(); ++i)
        {
            RigidActor& actor = *in.actors[i];
            // For a body in the world a rebuild puts it back on the waiting list, so
            // EnterWaitingActors has to run after this loop.
            RebuildCollisionShape(actor);
            actor.internal()->body->setUserIndex2(CombineModesOf(actor));
            // Moves the world transform alone and leaves the interpolation transform at the old
            // pose. The library reads the kinematic body's velocity from that difference, so that
            // it pushes what it meets.
            if (actor.internal()->hasTarget)
                actor.internal()->body->setWorldTransform(BodyTransform(actor, actor.internal()->target));
            else if (actor.isDynamic() && actor.internal()->body->isActive() &&
                     !(static_cast<RigidDynamic&>(actor).getRigidBodyFlags() & kRigidBodyKinematic))
            {
                uint32_t position = 0, velocity = 0;
                static_cast<RigidDynamic&>(actor).getSolverIterationCounts(position, velocity);
                // Bodies asking for 4 and 8 iterations make the whole step use 8. Sleeping and
                // kinematic bodies have no say.
                iterations = position > iterations ? position : iterations;
            }
        }
        in.EnterWaitingActors();
        in.world->getSolverInfo().m_numIterations = int(iterations);
        in.step = step;
        // The state is complete before the task is submitted, as the task may run to its end
        // inside submit. The extra reference keeps the completion from starting until the step
        // releases it.
        in.running = true;
        in.stepDone.store(false, std::memory_order_release);
        in.completion = completion;
        if (completion != nullptr)
            completion->addReference();
        m_TaskManager.submit(in.stepTask);
        return true;
    }

    // Ends a step: waits if asked to, clears the used targets, delivers the reports and then tells
    // of broken joints. With block false it answers false while the step still runs and changes
    // nothing, so it can be polled.
    bool Scene::fetchResults(bool block)
    {
        Internal& in = *m_Internal;
        if (!in.running)
        {
            // Nothing ran: reports of removals still go out.
            in.Flush();
            if (in.removedTouches.size() > 0)
                in.DeliverReports();
            return true;
        }
        // The acquire load pairs with the store in StepTask::release, so that all the step wrote
        // can be read from here on.
        while (!in.stepDone.load(std::memory_order_acquire))
        {
            if (!block)
                return false;
            std::this_thread::yield();
        }
        in.running = false;
        for (int i = 0; i < in.actors.size(); ++i)
        {
            RigidActor& actor = *in.actors[i];
            if (actor.internal()->hasTarget)
            {
                actor.internal()->hasTarget = false;
                // With both transforms equal the next step finds no move, and a kinematic body
                // without a new target stands still instead of keeping its speed.
                actor.internal()->body->setInterpolationWorldTransform(actor.internal()->body->getWorldTransform());
            }
        }
        in.DeliverReports();
        if (in.brokenJoints.size() > 0)
        {
            // A broken joint keeps its bodies apart no more.
            JointAccess::RefilterBroken(*m_Physics);
            // The list is copied and emptied before the callback, so the callback works on its own
            // data even if it changes joints or starts something that fills the list again.
            btAlignedObjectArray<void*> broken = in.brokenJoints;
            in.brokenJoints.clear();
            if (m_EventCallback != nullptr)
                m_EventCallback->onConstraintBreak(&broken[0], uint32_t(broken.size()));
        }
        return true;
    }

    // Counts the scene's actors as they are now. Shapes are counted for static and dynamic actors
    // alike, and active kinematic bodies are kept apart from active dynamic ones.
    void Scene::getSimulationStatistics(SimulationStatistics& stats) const
    {
        stats = SimulationStatistics();
        for (int i = 0; i < m_Internal->actors.size(); ++i)
        {
            const RigidActor& actor = *m_Internal->actors[i];
            stats.nbShapes += actor.getNbShapes();
            if (!actor.isDynamic())
            {
                ++stats.nbStaticBodies;
                continue;
            }
            ++stats.nbDynamicBodies;
            const bool active = actor.internal()->body->isActive();
            if (IsKinematic(&actor))
                stats.nbActiveKinematicBodies += active ? 1 : 0;
            else
                stats.nbActiveDynamicBodies += active ? 1 : 0;
        }
    }

    // The type flags can be combined. Without a matching flag the answer is 0.
    uint32_t Scene::getNbActors(uint32_t typeFlags) const
    {
        uint32_t count = 0;
        for (int i = 0; i < m_Internal->actors.size(); ++i)
        {
            const bool dynamic = m_Internal->actors[i]->isDynamic();
            if ((dynamic && (typeFlags & kActorTypeDynamic)) || (!dynamic && (typeFlags & kActorTypeStatic)))
                ++count;
        }
        return count;
    }

    // Registers the actor and prepares its body. The library's world gets it at the next step.
    // Refused while a step runs, because the step works on the same lists.
    void Scene::addActor(RigidActor& actor)
    {
        if (actor.m_Scene != nullptr)
            return m_Physics->report(kErrorInvalidOperation, "Scene::addActor: the actor is already in a scene.", __FILE__, __LINE__);
        if (m_Internal->running)
            return m_Physics->report(kErrorInvalidOperation, "Scene::addActor: a step is running.", __FILE__, __LINE__);
        // Set first, because the calls below reach the scene through the actor: AddToWorld for the
        // waiting list and ApplyMassProperties for the gravity.
        actor.m_Scene = this;
        m_Internal->actors.push_back(&actor);
        m_Internal->MarkQueryTreeDirty();
        actor.internal()->dirty = true;
        RebuildCollisionShape(actor);
        if (actor.isDynamic())
            ApplyMassProperties(static_cast<RigidDynamic&>(actor));
        AddToWorld(actor);
        if (actor.isDynamic() && !IsKinematic(&actor))
            actor.internal()->body->activate(true);
    }

    // Takes an actor out and leaves it usable, so it can be added to a scene again. Its touches
    // are queued to end with the actor's removal flag at the next delivery.
    void Scene::removeActor(RigidActor& actor, bool)
    {
        if (actor.m_Scene != this)
            return m_Physics->report(kErrorInvalidOperation, "Scene::removeActor: the actor is not in this scene.", __FILE__, __LINE__);
        for (uint32_t i = 0; i < actor.getNbShapes(); ++i)
            m_Internal->DropShapeTouches(actor.m_Shapes[i], true);
        // Needs the actor's scene pointer, which is why that is cleared only at the end.
        RemoveFromWorld(actor);
        m_Internal->ForgetActor(&actor);
        // The library's array fills the gap with its last element, so the other actors' places can
        // change. The query tree stores those places as its visiting order, and is marked for
        // rebuilding even if the actor was dynamic.
        m_Internal->actors.remove(&actor);
        m_Internal->MarkQueryTreeDirty();
        actor.m_Scene = nullptr;
        actor.internal()->hasTarget = false;
    }

    void Scene::setGravity(const Vec3& gravity)
    {
        if (!Finite(gravity))
            return m_Physics->report(kErrorInvalidParameter, "Scene::setGravity: the gravity is not valid.", __FILE__, __LINE__);
        m_Gravity = gravity;
        // The bodies ignore the world's own gravity, so the new value has to be handed to each
        // dynamic actor in the loop that follows.
        m_Internal->world->setGravity(ToBt(gravity));
        for (int i = 0; i < m_Internal->actors.size(); ++i)
            if (m_Internal->actors[i]->isDynamic())
                ApplyMassProperties(static_cast<RigidDynamic&>(*m_Internal->actors[i]));
    }

    void Scene::setBounceThresholdVelocity(float velocity)
    {
        if (!Finite(velocity) || velocity < 0)
            return m_Physics->report(kErrorInvalidParameter, "Scene::setBounceThresholdVelocity: invalid value.", __FILE__, __LINE__);
        m_BounceThreshold = velocity;
        // Impacts slower than this do not bounce. The library's solver setting is changed at once
        // and counts from the next step.
        m_Internal->world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
    }

    uint32_t Scene::addBroadPhaseRegion(const Bounds&, bool)
    {
        // Only the multi-box type has regions. The handle is a running number, and a failure
        // answers all bits set, so 0 is a valid handle.
        if (m_BroadPhaseType != BroadPhaseType::kMultiBoxPruning)
        {
            m_Physics->report(kErrorInvalidOperation, "Scene::addBroadPhaseRegion: the broad phase has no regions.", __FILE__, __LINE__);
            return 0xFFFFFFFFu;
        }
        return m_RegionCount++;
    }

    // Ends a running step, lets the actors go and frees the library's objects. The actors are
    // removed and not destroyed, since they belong to whoever made them.
    void Scene::release()
    {
        Internal* in = m_Internal;
        if (in->running)
            fetchResults(true);
        while (in->actors.size() > 0)
            removeActor(*in->actors[in->actors.size() - 1], false);
        if (gCompoundChildShapePairCallback == &ChildPairCallback && g_Physics != nullptr)
        {
            // Other scenes may still use it; the callback looks the scene up through the shapes.
        }
        // The world goes first because it still uses the solver, broad phase, dispatcher and
        // filter while it is taken down. The dispatcher goes before the configuration it was built
        // from.
        delete in->world;
        delete in->solver;
        delete in->broadphase;
        delete in->dispatcher;
        delete in->configuration;
        delete in->filter;
        Physics* physics = m_Physics;
        Unmake(*physics, in);
        Unmake(*physics, this);
    }

    // ---- Physics and foundation ----------------------------------------------------------------

    Scene* Physics::createScene(const SceneDesc& desc)
    {
        if (desc.cpuDispatcher == nullptr)
        {
            report(kErrorInvalidParameter, "Physics::createScene: the scene needs a CPU dispatcher.", __FILE__, __LINE__);
            return nullptr;
        }
        void* memory = allocate(sizeof(Scene), "Scene");
        // Constructed by hand and not through Make, because Make passes no constructor arguments
        // and the scene wants its dispatcher.
        Scene* scene = new (memory) Scene(desc.cpuDispatcher);
        scene->m_Physics = this;
        scene->m_Flags = desc.flags;
        scene->m_BroadPhaseType = desc.broadPhaseType;
        Scene::Internal* in = Make<Scene::Internal>(*this, "Scene::Internal");
        scene->m_Internal = in;
        in->scene = scene;
        in->shader = desc.filterShader;
        in->stepTask.owner = in;
        in->configuration = new btDefaultCollisionConfiguration();
        in->dispatcher = new btCollisionDispatcher(in->configuration);
        in->broadphase = new btDbvtBroadphase();
        in->solver = MakeKitSolver();
        in->world = new KitWorld(in, in->dispatcher, in->broadphase, in->solver, in->configuration);
        KitOverlapFilter* filter = new KitOverlapFilter();
        filter->owner = in;
        in->filter = filter;
        // The filter sits in the pair cache, ahead of any collision work. It has to be in place
        // before the first body enters.
        in->world->getPairCache()->setOverlapFilterCallback(filter);
        in->world->getSolverInfo().m_numIterations = 6;
        // One function serves the whole library, so each new scene stores the same address again.
        // It finds the right scene through the shapes.
        gCompoundChildShapePairCallback = &ChildPairCallback;
        // Through the setters and not the fields, since they check the values and pass them to the
        // world. The world must exist by now.
        scene->setGravity(desc.gravity);
        scene->setBounceThresholdVelocity(desc.bounceThresholdVelocity);
        return scene;
    }

    // Values the setters refuse are reported and leave the material's defaults, and the material
    // is made all the same. The physics object holds up to 64 materials in a fixed array.
    Material* Physics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
    {
        if (m_MaterialCount == 64)
        {
            report(kErrorOutOfMemory, "Physics::createMaterial: too many materials.", __FILE__, __LINE__);
            return nullptr;
        }
        Material* material = Make<Material>(*this, "Material");
        material->m_Physics = this;
        material->setStaticFriction(staticFriction);
        material->setDynamicFriction(dynamicFriction);
        material->setRestitution(restitution);
        m_Materials[m_MaterialCount++] = material;
        return material;
    }

    uint32_t Physics::getMaterials(Material** out, uint32_t capacity, uint32_t start) const
    {
        uint32_t written = 0;
        for (uint32_t i = start; i < m_MaterialCount && written < capacity; ++i)
            out[written++] = m_Materials[i];
        return written;
    }

    void Physics::materialReleased(Material* material)
    {
        for (uint32_t i = 0; i < m_MaterialCount; ++i)
        {
            if (m_Materials[i] != material)
                continue;
            // Closes the gap in the list, so the remaining materials keep their order and
            // getMaterials sees no hole.
            for (uint32_t j = i + 1; j < m_MaterialCount; ++j)
                m_Materials[j - 1] = m_Materials[j];
            --m_MaterialCount;
            Unmake(*this, material);
            return;
        }
    }

    namespace
    {
        // The material of a body: its first shape's (the library keeps one per body).
        const Material* BodyMaterial(const btCollisionObject* object)
        {
            const RigidActor* actor = object != nullptr ? static_cast<const RigidActor*>(object->getUserPointer()) : nullptr;
            Shape* first = nullptr;
            if (actor == nullptr || actor->getShapes(&first, 1, 0) == 0 || first == nullptr)
                return nullptr;
            return first->getMaterial();
        }

        // With 0.4 and 0.8: the minimum gives 0.4, the product 0.32, the maximum 0.8, and any
        // other mode the average 0.6.
        btScalar Combine(btScalar a, btScalar b, CombineMode mode)
        {
            switch (mode)
            {
                case kCombineMin: return a < b ? a : b;
                case kCombineMultiply: return a * b;
                case kCombineMax: return a > b ? a : b;
                default: return (a + b) * 0.5f;
            }
        }

        // A body's mode as kept for this step (bits from `shift`), else read from its material.
        CombineMode BodyMode(const btCollisionObject* body, int shift, CombineMode (Material::*get)() const)
        {
            // The body's user index is negative until simulate stores the packed modes. The sign
            // is tested first, because a value like -1 has bit 16 set too.
            const int kept = body != nullptr ? body->getUserIndex2() : -1;
            // A shift of 0 takes the friction mode and 8 the restitution mode, matching
            // CombineModesOf: 0x10201 gives 1 and 2.
            if (kept >= 0 && (kept & kCombineModesKept) != 0)
                return CombineMode((kept >> shift) & 0xFF);
            const Material* material = BodyMaterial(body);
            return material != nullptr ? (material->*get)() : kCombineAverage;
        }

        CombineMode PairMode(const btCollisionObject* body0, const btCollisionObject* body1, int shift, CombineMode (Material::*get)() const)
        {
            const CombineMode first = BodyMode(body0, shift, get);
            const CombineMode second = BodyMode(body1, shift, get);
            // When the materials disagree, the mode with the higher enumerator value wins, so the
            // result does not depend on which body comes first.
            return first > second ? first : second;
        }

        // The library's per-pair friction and restitution: each body's value, combined by the
        // higher of the two materials' modes.
        btScalar CombinedFriction(const btCollisionObject* body0, const btCollisionObject* body1)
        {
            const CombineMode mode = PairMode(body0, body1, 0, &Material::getFrictionCombineMode);
            return Combine(body0->getFriction(), body1->getFriction(), mode);
        }
        btScalar CombinedRestitution(const btCollisionObject* body0, const btCollisionObject* body1)
        {
            const CombineMode mode = PairMode(body0, body1, 8, &Material::getRestitutionCombineMode);
            return Combine(body0->getRestitution(), body1->getRestitution(), mode);
        }
    }

    // The one place that reaches the actors' private fields to build them, so that the public
    // classes need no extra constructors.
    struct KitAccess
    {
        // Makes an actor of either kind with its internals and library body. The body begins with
        // no mass and an empty shape; createRigidDynamic gives it mass afterwards, and shapes
        // arrive with createShape.
        template<class T>
        static T* MakeActor(Physics& physics, const Pose& pose, bool dynamic)
        {
            T* actor = Make<T>(physics, dynamic ? "RigidDynamic" : "RigidStatic");
            actor->m_Physics = &physics;
            actor->m_Dynamic = dynamic;
            actor->m_Internal = Make<RigidActor::Internal>(physics, "RigidActor::Internal");
            RigidActor::Internal& in = *actor->m_Internal;
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr, btVector3(0, 0, 0));
            in.body = new btRigidBody(info);
            in.body->setUserPointer(actor);
            // Keeps the world from setting its gravity on the body when it enters.
            // ApplyMassProperties sets it instead and can respect the actor's own flag.
            in.body->setFlags(in.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            in.body->setWorldTransform(ToBt(pose));
            // Set together with the world transform, so that the library sees no movement from the
            // origin to the first pose.
            in.body->setInterpolationWorldTransform(ToBt(pose));
            in.ownShape = new btEmptyShape();
            in.body->setCollisionShape(in.ownShape);
            return actor;
        }
        static float& LinearDamping(RigidDynamic& body) { return body.m_LinearDamping; }
        static float& AngularDamping(RigidDynamic& body) { return body.m_AngularDamping; }
    };

    RigidStatic* Physics::createRigidStatic(const Pose& pose)
    {
        if (!ValidPose(pose))
        {
            report(kErrorInvalidParameter, "Physics::createRigidStatic: the pose is not valid.", __FILE__, __LINE__);
            return nullptr;
        }
        return KitAccess::MakeActor<RigidStatic>(*this, pose, false);
    }

    RigidDynamic* Physics::createRigidDynamic(const Pose& pose)
    {
        if (!ValidPose(pose))
        {
            report(kErrorInvalidParameter, "Physics::createRigidDynamic: the pose is not valid.", __FILE__, __LINE__);
            return nullptr;
        }
        RigidDynamic* body = KitAccess::MakeActor<RigidDynamic>(*this, pose, true);
        body->internal()->mass = 1;
        body->internal()->inertia = btVector3(1, 1, 1);
        // The default dampings are converted here once, because the library body starts with its
        // own and the setters may not be called.
        body->internal()->body->setDamping(LibraryDamping(KitAccess::LinearDamping(*body)), LibraryDamping(KitAccess::AngularDamping(*body)));
        ApplyMassProperties(*body);
        ApplySleepThreshold(*body);
        return body;
    }

    void* Physics::allocate(size_t size, const char* typeName)
    {
        return m_Foundation->getAllocator().allocate(size, typeName, __FILE__, __LINE__);
    }
    void Physics::deallocate(void* ptr)
    {
        if (ptr != nullptr)
            m_Foundation->getAllocator().deallocate(ptr);
    }
    // Passes on to the foundation, which decides by its mask whether the error callback hears of
    // it.
    void Physics::report(int code, const char* message, const char* file, int line) { m_Foundation->report(code, message, file, line); }

    // Materials go with the physics object. The library's global callbacks are put back, since the
    // kit's versions read kit actors that will no longer exist.
    void Physics::release()
    {
        while (m_MaterialCount > 0)
            m_Materials[m_MaterialCount - 1]->release();
        g_Physics = nullptr;
        gCompoundChildShapePairCallback = nullptr;
        gCalculateCombinedFrictionCallback = &btManifoldResult::calculateCombinedFriction;
        gCalculateCombinedRestitutionCallback = &btManifoldResult::calculateCombinedRestitution;
        // Read before the destructor runs, as the object's members are gone when its memory is
        // handed back.
        Foundation* foundation = m_Foundation;
        this->~Physics();
        foundation->getAllocator().deallocate(this);
    }

    void Foundation::report(int code, const char* message, const char* file, int line)
    {
        // Error codes are single bits tested against the mask, so unwanted kinds are silenced
        // without a change at the places that report them.
        if ((uint32_t(code) & m_ErrorMask) != 0)
            m_Error->reportError(code, message, file, line);
    }

    void Foundation::release()
    {
        // The physics object allocates through this foundation, so it has to go first. The call is
        // refused with a report and the foundation stays usable.
        if (g_Physics != nullptr)
        {
            report(kErrorInvalidOperation, "Foundation::release: the physics object still exists.", __FILE__, __LINE__);
            return;
        }
        // Null puts the library's default allocators back. This comes before g_Foundation is
        // cleared, as the kit's hooks would dereference it.
        btAlignedAllocSetCustom(nullptr, nullptr);
        btAlignedAllocSetCustomAligned(nullptr, nullptr);
        g_Foundation = nullptr;
        AllocatorCallback* allocator = m_Allocator;
        this->~Foundation();
        allocator->deallocate(this);
    }

    void Cooking::release()
    {
        Foundation* foundation = m_Foundation;
        this->~Cooking();
        foundation->getAllocator().deallocate(this);
    }

    void ControllerManager::release()
    {
        Physics* physics = m_Physics;
        this->~ControllerManager();
        physics->deallocate(this);
    }

    // Makes the one foundation and routes the library's memory through its allocator. Errors go
    // straight to the callback given, since no foundation exists yet to report through. A wrong
    // version, a second foundation or a lack of memory answers null.
    Foundation* CreateFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors)
    {
        if (version != kVersion)
        {
            char text[128];
            std::snprintf(text, sizeof text, "CreateFoundation: version mismatch (0x%08x, this kit is 0x%08x).", version, kVersion);
            errors.reportError(kErrorInvalidParameter, text, __FILE__, __LINE__);
            return nullptr;
        }
        if (g_Foundation != nullptr)
        {
            errors.reportError(kErrorInvalidOperation, "CreateFoundation: a foundation exists.", __FILE__, __LINE__);
            return nullptr;
        }
        void* memory = allocator.allocate(sizeof(Foundation), "Foundation", __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        Foundation* foundation = new (memory) Foundation();
        foundation->m_Allocator = &allocator;
        foundation->m_Error = &errors;
        // Set before the hooks are installed, because they find the allocator through it.
        g_Foundation = foundation;
        btAlignedAllocSetCustom(&LibraryAllocate, &LibraryFree);
        btAlignedAllocSetCustomAligned(&LibraryAlignedAllocate, &LibraryAlignedFree);
        return foundation;
    }

    // Makes the one physics object and sets the library's globals that the kit depends on. A wrong
    // version, an existing object and a bad scale are reported and answer null.
    Physics* CreatePhysics(uint32_t version, Foundation& foundation, const TolerancesScale& scale)
    {
        if (version != kVersion || g_Physics != nullptr)
        {
            foundation.report(kErrorInvalidParameter, "CreatePhysics: wrong version, or a physics object exists.", __FILE__, __LINE__);
            return nullptr;
        }
        // Negated comparisons refuse NaN together with zero and negative values.
        if (!(scale.length > 0) || !(scale.mass > 0) || !(scale.speed > 0))
        {
            foundation.report(kErrorInvalidParameter, "CreatePhysics: the tolerance scale is not valid.", __FILE__, __LINE__);
            return nullptr;
        }
        void* memory = foundation.getAllocator().allocate(sizeof(Physics), "Physics", __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        Physics* physics = new (memory) Physics();
        physics->m_Foundation = &foundation;
        physics->m_Scale = scale;
        g_Physics = physics;
        // Bodies fall asleep once under their threshold for the wake counter's time.
        gDeactivationTime = 0.4f;
        gCalculateCombinedFrictionCallback = &CombinedFriction;
        gCalculateCombinedRestitutionCallback = &CombinedRestitution;
        return physics;
    }

    // Cooking needs the foundation alone for memory and errors, so it can be made without a
    // physics object.
    Cooking* CreateCooking(uint32_t version, Foundation& foundation, const CookingParams& params)
    {
        if (version != kVersion)
        {
            foundation.report(kErrorInvalidParameter, "CreateCooking: wrong version.", __FILE__, __LINE__);
            return nullptr;
        }
        void* memory = foundation.getAllocator().allocate(sizeof(Cooking), "Cooking", __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        Cooking* cooking = new (memory) Cooking();
        cooking->m_Params = params;
        cooking->m_Foundation = &foundation;
        return cooking;
    }

    ControllerManager* CreateControllerManager(Scene& scene)
    {
        void* memory = scene.getPhysics()->allocate(sizeof(ControllerManager), "ControllerManager");
        if (memory == nullptr)
            return nullptr;
        ControllerManager* manager = new (memory) ControllerManager();
        manager->m_Scene = &scene;
        manager->m_Physics = scene.getPhysics();
        return manager;
    }


    // ---- Scene queries -------------------------------------------------------------------------

    namespace
    {
        // The most points a hull keeps.
        constexpr uint32_t kMaxHullPoints = 256;

        // A convex library shape built in place for one query (no kit memory is touched). A hull
        // is made only with room for its points (kMaxHullPoints), which it reads from there.
        class LocalConvex
        {
        public:
            // The hull refers to hullPoints and does not copy them, so the buffer has to outlive
            // this object and hold kMaxHullPoints entries. Declare it before the LocalConvex, as
            // SweepGeometry does.
            explicit LocalConvex(const Geometry& geometry, btVector3* hullPoints = nullptr)
            {
                switch (geometry.type)
                {
                    case GeometryType::kBox:
                    {
                        btBoxShape* box = new (m_Storage) btBoxShape(ToBt(geometry.halfExtents));
                        const float smallest = std::fmin(geometry.halfExtents.x, std::fmin(geometry.halfExtents.y, geometry.halfExtents.z));
                        box->setMargin(std::fmin(0.04f, smallest * 0.5f));
                        m_Shape = box;
                        break;
                    }
                    case GeometryType::kSphere: m_Shape = new (m_Storage) btSphereShape(geometry.radius); break;
                    case GeometryType::kCapsule: m_Shape = new (m_Storage) btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight); break;
                    case GeometryType::kConvexMesh:
                    {
                        const ConvexMesh& mesh = *geometry.convexMesh;
                        if (hullPoints == nullptr || mesh.getNbVertices() == 0 || mesh.getNbVertices() > kMaxHullPoints)
                            break;
                        for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
                            hullPoints[i] = ToBt(mesh.getVertices()[i]);
                        // Scaled per axis as the scene's hulls are, with their small margin.
                        btConvexPointCloudShape* hull =
                            new (m_Storage) btConvexPointCloudShape(hullPoints, int(mesh.getNbVertices()), ToBt(geometry.meshScale), false);
                        // The margin is set before the bounds are computed, so that the cached box
                        // includes it. The constructor was told not to compute them itself.
                        hull->setMargin(0.001f);
                        hull->recalcLocalAabb();
                        m_Shape = hull;
                        break;
                    }
                    default: break;
                }
            }
            ~LocalConvex()
            {
                // The shape lives in m_Storage, so its destructor is called by hand and no memory
                // is freed.
                if (m_Shape != nullptr)
                    m_Shape->~btConvexShape();
            }
            // A copy would carry an m_Shape that points into the other object's storage.
            LocalConvex(const LocalConvex&) = delete;
            LocalConvex& operator=(const LocalConvex&) = delete;
            btConvexShape* get() const { return m_Shape; }

        private:
            static constexpr size_t kSize = std::max({sizeof(btBoxShape), sizeof(btCapsuleShapeX), sizeof(btSphereShape), sizeof(btConvexPointCloudShape)});
            // Large enough for the biggest of the four shapes and aligned to 16 bytes, which the
            // library's vector types need.
            alignas(16) unsigned char m_Storage[kSize];
            btConvexShape* m_Shape = nullptr;
        };

        // The types a query can be asked with. Hulls are not among them although they are convex:
        // they are accepted as targets only, which the callers check separately.
        bool IsConvexType(GeometryType type) { return type == GeometryType::kBox || type == GeometryType::kSphere || type == GeometryType::kCapsule; }

        // Signed distance between two convex shapes (negative: depth of the overlap), the normal from
        // shape 1 towards shape 0 and the point on shape 1.
        bool ConvexDistance(const btConvexShape* shape0, const btTransform& pose0, const btConvexShape* shape1, const btTransform& pose1,
                            btScalar& distance, btVector3& normal, btVector3& point)
        {
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver depth;
            btGjkPairDetector detector(shape0, shape1, &simplex, &depth);
            btGjkPairDetector::ClosestPointInput input;
            input.m_transformA = pose0;
            input.m_transformB = pose1;
            btPointCollector output;
            detector.getClosestPoints(input, output, nullptr);
            if (!output.m_hasResult)
                return false;
            distance = output.m_distance;
            normal = output.m_normalOnBInWorld;
            point = output.m_pointInWorld;
            return true;
        }

        // Ray against a sphere at the origin: entry distance and local normal.
        bool RaySphere(const btVector3& origin, const btVector3& direction, const btVector3& centre, btScalar radius, btScalar& t, btVector3& normal)
        {
            const btVector3 m = origin - centre;
            const btScalar b = m.dot(direction);
            const btScalar c = m.length2() - radius * radius;
            const btScalar disc = b * b - c;
            if (disc < 0)
                return false;
            t = -b - std::sqrt(disc);
            // The nearer crossing lies behind the start, so the ray begins inside or past the
            // sphere. Callers that want a start inside to count test for it before calling.
            if (t < 0)
                return false;
            normal = (m + direction * t) / radius;
            return true;
        }

        // An exact ray test in the shape's own space. A ray starting inside answers distance 0 with
        // the normal against the ray.
        bool RayLocal(const Geometry& geometry, const btVector3& o, const btVector3& d, btScalar maxDistance, btScalar& t, btVector3& normal)
        {
            switch (geometry.type)
            {
                case GeometryType::kSphere:
                {
                    if (o.length2() <= geometry.radius * geometry.radius)
                    {
                        t = 0;
                        normal = -d;
                        return true;
                    }
                    return RaySphere(o, d, btVector3(0, 0, 0), geometry.radius, t, normal) && t <= maxDistance;
                }
                case GeometryType::kBox:
                {
                    const btVector3 h = ToBt(geometry.halfExtents);
                    if (std::fabs(o.x()) <= h.x() && std::fabs(o.y()) <= h.y() && std::fabs(o.z()) <= h.z())
                    {
                        t = 0;
                        normal = -d;
                        return true;
                    }
                    // Slab test: the ray is inside the box while it is between both planes of all
                    // three axes. enter is the last plane pair entered and leave the first one
                    // left; they cross over when the ray misses.
                    btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
                    int axis = -1;
                    btScalar sign = 1;
                    for (int i = 0; i < 3; ++i)
                    {
                        // Nearly parallel to this pair of planes, so dividing would blow up. The
                        // ray then either runs between the planes and they do not matter, or it
                        // misses the box.
                        if (std::fabs(d[i]) < 1e-12f)
                        {
                            if (std::fabs(o[i]) > h[i])
                                return false;
                            continue;
                        }
                        btScalar t0 = (-h[i] - o[i]) / d[i];
                        btScalar t1 = (h[i] - o[i]) / d[i];
                        // The sign of the face entered. From x = -5 along +x against a half size
                        // of 1: t0 = 4, t1 = 6, and the ray enters at the low face, so the normal
                        // is -1 on x. If the two have to be swapped, it comes from the high side
                        // and the normal is +1.
                        btScalar s = -1;
                        if (t0 > t1)
                        {
                            std::swap(t0, t1);
                            s = 1;
                        }
                        if (t0 > enter)
                        {
                            enter = t0;
                            axis = i;
                            sign = s;
                        }
                        leave = std::fmin(leave, t1);
                    }
                    // No axis was crossed, the slabs do not overlap along the ray, the box lies
                    // behind the start, or it is out of reach.
                    if (axis < 0 || enter > leave || enter < 0 || enter > maxDistance)
                        return false;
                    t = enter;
                    normal = btVector3(0, 0, 0);
                    normal[axis] = sign;
                    return true;
                }
                case GeometryType::kCapsule:
                {
                    const btScalar r = geometry.radius, hh = geometry.halfHeight;
                    // The nearest point on the capsule's inner segment to the start. A start
                    // within the radius of it is inside the capsule.
                    const btScalar along = std::fmax(-hh, std::fmin(hh, o.x()));
                    if ((o - btVector3(along, 0, 0)).length2() <= r * r)
                    {
                        t = 0;
                        normal = -d;
                        return true;
                    }
                    bool found = false;
                    btScalar best = BT_LARGE_FLOAT;
                    // The part of the direction across the axis, squared. Near zero the ray runs
                    // along the capsule and can hit only the end spheres, so the cylinder is
                    // skipped and nothing is divided by a tiny number.
                    const btScalar a = d.y() * d.y() + d.z() * d.z();
                    if (a > 1e-12f)
                    {
                        const btScalar b = o.y() * d.y() + o.z() * d.z();
                        const btScalar c = o.y() * o.y() + o.z() * o.z() - r * r;
                        const btScalar disc = b * b - a * c;
                        if (disc >= 0)
                        {
                            const btScalar tc = (-b - std::sqrt(disc)) / a;
                            const btVector3 p = o + d * tc;
                            // The cylinder was taken as endless. A hit beyond either end centre is
                            // not on the capsule and is left to the spheres.
                            if (tc >= 0 && std::fabs(p.x()) <= hh)
                            {
                                found = true;
                                best = tc;
                                normal = btVector3(0, p.y(), p.z()) / r;
                            }
                        }
                    }
                    for (btScalar end : {-hh, hh})
                    {
                        btScalar tc;
                        btVector3 n;
                        // A sphere hit counts only if it is nearer than what was found so far, so
                        // the order of the three tests does not matter.
                        if (RaySphere(o, d, btVector3(end, 0, 0), r, tc, n) && tc < best)
                        {
                            found = true;
                            best = tc;
                            normal = n;
                        }
                    }
                    if (!found || best > maxDistance)
                        return false;
                    t = best;
                    return true;
                }
                default:
                    return false;
            }
        }

        // A ray against a triangle mesh scaled per axis, in the shape's own space: the nearest
        // triangle facing the ray (either side with kHitMeshBothSides), its source face and the
        // barycentric coordinates of the hit. The normal faces the ray.
        bool RayTriangles(const Geometry& geometry, const btVector3& o, const btVector3& d, btScalar maxDistance, uint16_t hitFlags, btScalar& t,
                          btVector3& normal, uint32_t& face, float& u, float& v)
        {
            // Tests the triangles one after another with the edge and cross-product method. The
            // scale is applied to the corners and not to the ray, so distances stay true under
            // uneven scales.
            const TriangleMesh& mesh = *geometry.triangleMesh;
            const btVector3 scale = ToBt(geometry.meshScale);
            const bool bothSides = (hitFlags & kHitMeshBothSides) != 0;
            const uint32_t* triangles = mesh.getTriangles();
            const Vec3* vertices = mesh.getVertices();
            btScalar best = maxDistance;
            bool found = false;
            for (uint32_t i = 0; i < mesh.getNbTriangles(); ++i)
            {
                const btVector3 a = ToBt(vertices[triangles[i * 3]]) * scale;
                const btVector3 e1 = ToBt(vertices[triangles[i * 3 + 1]]) * scale - a;
                const btVector3 e2 = ToBt(vertices[triangles[i * 3 + 2]]) * scale - a;
                const btVector3 n = e1.cross(e2);
                // Positive when the ray runs along the face normal, that is, meets the triangle
                // from behind. Zero means that the ray lies parallel to the plane or that the
                // triangle has no area.
                const btScalar facing = d.dot(n);
                if (facing == 0 || (!bothSides && facing > 0))
                    continue;
                const btVector3 p = d.cross(e2);
                const btScalar det = e1.dot(p);
                if (std::fabs(det) < 1e-20f)
                    continue;
                const btScalar inverse = 1 / det;
                const btVector3 s = o - a;
                // bu and bv are the weights of the second and third corner, and the first has what
                // is left. Weights 0.25 and 0.5 leave 0.25. Outside 0 to 1, or with a sum above 1,
                // the point is beside the triangle.
                const btScalar bu = s.dot(p) * inverse;
                if (bu < 0 || bu > 1)
                    continue;
                const btVector3 q = s.cross(e1);
                const btScalar bv = d.dot(q) * inverse;
                if (bv < 0 || bu + bv > 1)
                    continue;
                const btScalar at = e2.dot(q) * inverse;
                // The first triangle found at a distance keeps the hit, so a ray through a shared
                // edge answers the lower triangle index. A hit exactly at the maximum distance
                // still counts while nothing has been found.
                if (at < 0 || at > best || (found && at == best))
                    continue;
                best = at;
                found = true;
                // Cooking may have dropped triangles, so the index is translated back to the
                // caller's original numbering.
                face = mesh.getTrianglesRemap()[i];
                u = float(bu);
                v = float(bv);
                normal = (facing > 0 ? -n : n).normalized();
            }
            if (found)
                t = best;
            return found;
        }

        // One query's walk over the scene's shapes: filters, the nearest blocking hit and the
        // touch batches.
        class QueryWalk
        {
        public:
            // Holds references to the hits and the filter data, so both have to outlive the walk.
            // The block and the touch count are reset here.
            QueryWalk(QueryHitCallback& hits, const QueryFilterData& filterData, QueryFilterCallback* filter, float distance)
                : m_Hits(hits), m_FilterData(filterData), m_Filter(filter), m_Distance(distance)
            {
                hits.hasBlock = false;
                hits.nbTouches = 0;
            }

            // The reach still worth searching. It shrinks to the nearest blocking hit, and callers
            // pass it to the next shape's test, so that farther hits are not even computed.
            float distance() const { return m_Distance; }
            bool stopped() const { return m_Stopped; }

            // The pre-filter: kNone skips the shape.
            QueryHitType Candidate(const Shape* shape, const RigidActor* actor, uint16_t& hitFlags) const
            {
                if ((shape->getFlags() & kShapeSceneQuery) == 0)
                    return QueryHitType::kNone;
                if ((m_FilterData.flags & (actor->isDynamic() ? kQueryDynamic : kQueryStatic)) == 0)
                    return QueryHitType::kNone;
                if ((m_FilterData.flags & kQueryPrefilter) != 0 && m_Filter != nullptr)
                    return m_Filter->preFilter(m_FilterData.data, shape, actor, hitFlags);
                return QueryHitType::kBlock;
            }

            void Hit(const QueryHit& hit, QueryHitType type)
            {
                // The post-filter sees the finished hit, and its answer replaces the type chosen
                // before.
                if ((m_FilterData.flags & kQueryPostfilter) != 0 && m_Filter != nullptr)
                    type = m_Filter->postFilter(m_FilterData.data, hit);
                if (type == QueryHitType::kNone)
                    return;
                // A touch with no room for touches falls through and is treated like a blocking
                // hit.
                if (type == QueryHitType::kTouch && m_Hits.maxTouches > 0)
                {
                    if (m_Hits.hasBlock && hit.distance > m_Hits.block.distance)
                        return;
                    m_Hits.touches[m_Hits.nbTouches++] = hit;
                    ++m_TouchCount;
                    // A full buffer is handed over at once and then reused. If the callback
                    // answers false, the walk stops. Touches handed over here can lie beyond a
                    // blocking hit that is found only later.
                    if (m_Hits.nbTouches == m_Hits.maxTouches)
                    {
                        const bool goOn = m_Hits.processTouches(m_Hits.touches, m_Hits.nbTouches);
                        m_Hits.nbTouches = 0;
                        m_Stopped = !goOn;
                    }
                    return;
                }
                // A smaller distance wins, and at equal distance the first hit stays. Overlaps
                // asked with depth have negative distances, so -0.3 beats -0.1.
                if (!m_Hits.hasBlock || hit.distance < m_Hits.block.distance)
                {
                    m_Hits.block = hit;
                    m_Hits.hasBlock = true;
                    // A negative distance is a depth and no reach for later sweeps, so the reach
                    // stays as it was.
                    if (hit.distance >= 0)
                        m_Distance = hit.distance;
                }
                if ((m_FilterData.flags & kQueryAnyHit) != 0)
                    m_Stopped = true;
            }

            // Hands over the last batch (touches past the blocking hit dropped); it stays in the buffer.
            bool Finish()
            {
                if (m_Hits.nbTouches > 0)
                {
                    uint32_t kept = 0;
                    // Touches were gathered before the final blocking hit was known, so those
                    // beyond it are dropped now. With a block at 5, touches at 2 and 7 leave the
                    // one at 2.
                    for (uint32_t i = 0; i < m_Hits.nbTouches; ++i)
                        if (!m_Hits.hasBlock || m_Hits.touches[i].distance <= m_Hits.block.distance)
                            m_Hits.touches[kept++] = m_Hits.touches[i];
                    m_Hits.nbTouches = kept;
                    if (kept > 0 && !m_Stopped)
                        m_Hits.processTouches(m_Hits.touches, kept);
                }
                // m_TouchCount also counts touches of batches already handed over, so the answer
                // is true even if the buffer is empty at the end.
                return m_Hits.hasBlock || m_TouchCount > 0;
            }

        private:
            QueryHitCallback& m_Hits;
            const QueryFilterData& m_FilterData;
            QueryFilterCallback* m_Filter;
            float m_Distance;
            bool m_Stopped = false;
            uint32_t m_TouchCount = 0;
        };

        // The query formulas treat the direction as having length 1. A deviation of 0.001 is
        // tolerated, and a zero vector or NaN is refused.
        bool ValidDirection(const Vec3& d)
        {
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            return std::isfinite(length) && std::fabs(length - 1.0f) < 1e-3f;
        }

        // Moves one convex shape along a line against another that stands still. The start is
        // tested for overlap first, because the library's cast is about shapes that begin apart.
        // The distance is along the direction, or negative with kHitMTD for a starting overlap.
        bool SweepConvex(const btConvexShape* moving, const btTransform& from, const btVector3& direction, btScalar distance,
                         const btConvexShape* target, const btTransform& targetPose, uint16_t hitFlags, QueryHit& hit)
        {
            btScalar separation;
            btVector3 normal, point;
            if (ConvexDistance(moving, from, target, targetPose, separation, normal, point) && separation <= 0)
            {
                const bool mtd = (hitFlags & kHitMTD) != 0;
                // With kHitMTD the hit tells how to get out: the depth as a negative distance and
                // the normal to move along. Without it the hit has distance 0, faces against the
                // motion, and names the moving shape's origin.
                hit.distance = mtd ? separation : 0;
                hit.normal = mtd ? FromBt(normal.safeNormalize()) : FromBt(-direction);
                hit.position = mtd ? FromBt(point) : FromBt(from.getOrigin());
                return true;
            }
            btTransform to = from;
            to.setOrigin(from.getOrigin() + direction * distance);
            btVoronoiSimplexSolver simplex;
            btGjkConvexCast cast(moving, target, &simplex);
            btConvexCast::CastResult result;
            // The target has the same pose at both ends since it does not move. A fraction above 1
            // lies past the end of the path.
            if (!cast.calcTimeOfImpact(from, to, targetPose, targetPose, result) || result.m_fraction > 1)
                return false;
            btVector3 n = result.m_normal;
            if (n.length2() > 0)
                n.normalize();
            // The reported normal faces the moving shape, whichever side the library's result came
            // from.
            if (n.dot(direction) > 0)
                n = -n;
            // The fraction is a share of the path: 0.3 of a sweep of 10 is a distance of 3.
            hit.distance = result.m_fraction * distance;
            hit.normal = FromBt(n);
            hit.position = FromBt(result.m_hitPoint);
            return true;
        }

        // Visits the triangles of a triangle-mesh geometry at a pose whose boxes meet a world box,
        // through the mesh's tree: visit (the three world corners, the mesh's triangle index)
        // answers whether to go on. Reads the mesh only.
        template<class Visit>
        void ForMeshTriangles(const Geometry& geometry, const btTransform& pose, const btVector3& worldMin, const btVector3& worldMax, const Visit& visit)
        {
            // The tree is stored without scale, so the world box is taken into the mesh's frame
            // and divided by the scale, while the triangles found are scaled and posed back into
            // the world for the visitor.
            const btVector3 scale = ToBt(geometry.meshScale);
            btVector3 localMin, localMax;
            btTransformAabb(worldMin, worldMax, 0, pose.inverse(), localMin, localMax);
            for (int i = 0; i < 3; ++i)
            {
                // A negative scale turns the range round: 2 to 4 divided by -2 is -1 to -2.
                // Ordering the two ends again keeps the box valid.
                const btScalar a = localMin[i] / scale[i], b = localMax[i] / scale[i];
                localMin[i] = std::fmin(a, b);
                localMax[i] = std::fmax(a, b);
            }
            struct Callback : btTriangleCallback
            {
                Callback(const Visit& v, const btTransform& p, const btVector3& s) : visit(v), pose(p), scale(s) {}
                void processTriangle(btVector3* corners, int, int index) override
                {
                    // The library's walk cannot be broken off, so after the visitor says stop the
                    // remaining triangles are passed over here.
                    if (stopped)
                        return;
                    const btVector3 world[3] = {pose * (corners[0] * scale), pose * (corners[1] * scale), pose * (corners[2] * scale)};
                    stopped = !visit(world, uint32_t(index));
                }
                const Visit& visit;
                const btTransform& pose;
                btVector3 scale;
                bool stopped = false;
            } callback(visit, pose, scale);
            MeshLibraryShape(*geometry.triangleMesh)->processAllTriangles(&callback, localMin, localMax);
        }

        // Whether a convex shape at its pose meets any triangle of a mesh.
        bool OverlapTriangles(const btConvexShape* query, const btTransform& queryPose, const Geometry& geometry, const btTransform& pose)
        {
            btVector3 queryMin, queryMax;
            query->getAabb(queryPose, queryMin, queryMax);
            bool touching = false;
            // The corners come in world space, so the triangle's own pose is the identity. Its
            // margin is set to 0, so that it is not thickened. Returning false on the first
            // contact ends the work.
            ForMeshTriangles(geometry, pose, queryMin, queryMax, [&](const btVector3* corners, uint32_t) {
                btTriangleShape triangle(corners[0], corners[1], corners[2]);
                triangle.setMargin(0);
                btScalar separation;
                btVector3 normal, point;
                touching = ConvexDistance(query, queryPose, &triangle, btTransform::getIdentity(), separation, normal, point) && separation <= 0;
                return !touching;
            });
            return touching;
        }

        // A convex shape swept against a mesh's triangles: the nearest hit with its source face (an
        // overlap at the start, answered as SweepConvex does, comes before any hit along the way).
        // A triangle met from behind counts only with both sides asked.
        bool SweepTriangles(const btConvexShape* moving, const btTransform& from, const btVector3& direction, btScalar distance,
                            const Geometry& geometry, const btTransform& pose, uint16_t hitFlags, QueryHit& hit)
        {
            btVector3 startMin, startMax;
            moving->getAabb(from, startMin, startMax);
            // An endless distance times a zero component would be NaN, and the box useless.
            // Capping it at 1e18 keeps the numbers finite.
            const btVector3 travel = direction * std::fmin(distance, 1e18f);
            btVector3 sweptMin = startMin, sweptMax = startMax;
            // The union of the box at the start and the box at the end covers the whole path,
            // since the motion is straight and the shape does not turn.
            sweptMin.setMin(startMin + travel);
            sweptMax.setMax(startMax + travel);
            const bool bothSides = (hitFlags & kHitMeshBothSides) != 0;
            const uint32_t* remap = geometry.triangleMesh->getTrianglesRemap();
            bool found = false;
            QueryHit best;
            ForMeshTriangles(geometry, pose, sweptMin, sweptMax, [&](const btVector3* corners, uint32_t index) {
                btTriangleShape triangle(corners[0], corners[1], corners[2]);
                triangle.setMargin(0);
                QueryHit candidate;
                if (!SweepConvex(moving, from, direction, distance, &triangle, btTransform::getIdentity(), hitFlags, candidate))
                    return true;
                const btVector3 facing = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
                // Start overlaps have a distance of 0 or less and pass whichever way the triangle
                // faces. Along the way a triangle whose normal points with the motion is being met
                // from behind.
                if (candidate.distance > 0 && !bothSides && facing.dot(direction) > 0)
                    return true;
                // Keeps the earlier triangle on a tie. Among start overlaps with depth the most
                // negative, that is the deepest, wins.
                if (found && !(candidate.distance < best.distance))
                    return true;
                candidate.faceIndex = remap[index];
                best = candidate;
                found = true;
                return true;
            });
            if (found)
                hit = best;
            return found;
        }
    }

    // ---- The queries' tree ---------------------------------------------------------------------

    int Scene::Internal::BuildTreeNode(int first, int count)
    {
        const int index = staticTree.size();
        // The node takes its place before its children do, so the root is index 0. It is addressed
        // by index from here on, because the recursive calls may make the array grow and move.
        staticTree.push_back(TreeNode());
        btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
        btVector3 centreLow = low, centreHigh = high;
        for (int i = first; i < first + count; ++i)
        {
            low.setMin(staticEntries[i].minimum);
            high.setMax(staticEntries[i].maximum);
            const btVector3 centre = (staticEntries[i].minimum + staticEntries[i].maximum) * 0.5f;
            centreLow.setMin(centre);
            centreHigh.setMax(centre);
        }
        staticTree[index].minimum = low;
        staticTree[index].maximum = high;
        if (count <= 4)
        {
            staticTree[index].first = first;
            staticTree[index].count = count;
            return index;
        }
        // Split at the middle entry along the axis over which the centres spread most.
        const int axis = (centreHigh - centreLow).maxAxis();
        StaticEntry* begin = &staticEntries[first];
        std::nth_element(begin, begin + count / 2, begin + count, [axis](const StaticEntry& a, const StaticEntry& b) {
            // Compares minimum plus maximum, which is twice the centre, so the halving can be left
            // out.
            return a.minimum[axis] + a.maximum[axis] < b.minimum[axis] + b.maximum[axis];
        });
        const int left = BuildTreeNode(first, count / 2);
        const int right = BuildTreeNode(first + count / 2, count - count / 2);
        staticTree[index].first = left;
        staticTree[index].second = right;
        staticTree[index].count = 0;
        return index;
    }

    // Queries may come from several threads. The first check costs no lock, and the second one,
    // under the lock, finds out whether another thread has rebuilt the tree in the meantime. The
    // actor list must not change while queries run.
    void Scene::Internal::EnsureQueryTree()
    {
        if (!queryTreeDirty.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(queryTreeLock);
        if (!queryTreeDirty.load(std::memory_order_acquire))
            return;
        staticEntries.resize(0);
        staticTree.resize(0);
        dynamicActors.resize(0);
        dynamicOrder.resize(0);
        for (int a = 0; a < actors.size(); ++a)
        {
            RigidActor* actor = actors[a];
            if (actor->isDynamic())
            {
                dynamicActors.push_back(actor);
                dynamicOrder.push_back(a);
                continue;
            }
            // The pose is taken once per actor, while each of its shapes gets an entry of its own,
            // so a large static actor with many shapes is still searched shape by shape.
            const btTransform actorPose = ToBt(actor->getGlobalPose());
            for (uint32_t s = 0; s < actor->getNbShapes(); ++s)
            {
                Shape* shape = nullptr;
                (void)actor->getShapes(&shape, 1, s);
                StaticEntry entry;
                entry.shape = shape;
                entry.actor = actor;
                entry.order = a;
                shape->internal()->shape->getAabb(actorPose * ToBt(shape->getLocalPose()), entry.minimum, entry.maximum);
                staticEntries.push_back(entry);
            }
        }
        if (staticEntries.size() > 0)
            BuildTreeNode(0, staticEntries.size());
        // Cleared last, with release order, so that a thread that reads false finds the arrays
        // complete.
        queryTreeDirty.store(false, std::memory_order_release);
    }

    namespace
    {
        // The static candidates of a query in the order of their actors, then the dynamic actors'
        // shapes; each handed to visit (shape, actor) until it answers false.
        template<class Overlaps, class Visit>
        void WalkCandidates(Scene::Internal& in, const Overlaps& overlaps, const Visit& visit)
        {
            in.EnsureQueryTree();
            // Depth first with two children pushed for one taken, the stack grows by one entry per
            // level. The tree is halved by count, so 64 entries reach far beyond the number of
            // shapes an int can index.
            int stackBuffer[64];
            // Up to 256 static candidates stay on the stack. Beyond that the rest goes into a
            // vector, so ordinary queries do not allocate.
            int found[256];
            int foundCount = 0;
            std::vector<int> more;
            if (in.staticTree.size() > 0)
            {
                int stack = 0;
                stackBuffer[stack++] = 0;
                while (stack > 0)
                {
                    const Scene::Internal::TreeNode& node = in.staticTree[stackBuffer[--stack]];
                    if (!overlaps(node.minimum, node.maximum))
                        continue;
                    if (node.count == 0)
                    {
                        stackBuffer[stack++] = node.second;
                        stackBuffer[stack++] = node.first;
                        continue;
                    }
                    for (int i = node.first; i < node.first + node.count; ++i)
                    {
                        const Scene::Internal::StaticEntry& entry = in.staticEntries[i];
                        if (!overlaps(entry.minimum, entry.maximum))
                            continue;
                        if (foundCount < 256)
                            found[foundCount++] = i;
                        else
                            more.push_back(i);
                    }
                }
            }
            // Static candidates and dynamic actors in the order of the scene's actor list.
            auto byOrder = [&in](int a, int b) { return in.staticEntries[a].order < in.staticEntries[b].order; };
            const int* candidates = found;
            int candidateCount = foundCount;
            if (!more.empty())
            {
                // After an overflow the two parts are joined before sorting, since the merge below
                // needs one ordered list.
                more.insert(more.end(), found, found + foundCount);
                candidates = more.data();
                candidateCount = int(more.size());
                std::sort(more.begin(), more.end(), byOrder);
            }
            else
                std::sort(found, found + foundCount, byOrder);
            int c = 0, a = 0;
            while (c < candidateCount || a < in.dynamicActors.size())
            {
                // Merges two lists that are both in the order of the scene's actor list: the
                // static candidates and the dynamic actors. Actors at places 0 (dynamic), 1
                // (static) and 2 (dynamic) are visited in just that order, whatever the tree looks
                // like.
                if (a >= in.dynamicActors.size() || (c < candidateCount && in.staticEntries[candidates[c]].order < in.dynamicOrder[a]))
                {
                    const Scene::Internal::StaticEntry& entry = in.staticEntries[candidates[c++]];
                    if (!visit(entry.shape, entry.actor))
                        return;
                    continue;
                }
                RigidActor* actor = in.dynamicActors[a++];
                for (uint32_t s = 0; s < actor->getNbShapes(); ++s)
                {
                    Shape* shape = nullptr;
                    (void)actor->getShapes(&shape, 1, s);
                    if (!visit(shape, actor))
                        return;
                }
            }
        }

        // Whether the ray from o along d within the distance meets the box.
        bool RayMeetsBox(const btVector3& o, const btVector3& inverse, btScalar distance, const btVector3& low, const btVector3& high)
        {
            btScalar enter = 0, leave = distance;
            for (int i = 0; i < 3; ++i)
            {
                btScalar t0 = (low[i] - o[i]) * inverse[i];
                btScalar t1 = (high[i] - o[i]) * inverse[i];
                if (t0 > t1)
                    std::swap(t0, t1);
                // 0 * infinity (a ray along a face) counts as inside.
                if (t0 == t0)
                    enter = std::fmax(enter, t0);
                // A comparison with itself is false only for NaN, so an undefined crossing leaves
                // the range as it was.
                if (t1 == t1)
                    leave = std::fmin(leave, t1);
                if (enter > leave)
                    return false;
            }
            return true;
        }
    }

    // Casts a ray through the scene and fills hits with the nearest block and the touches. An
    // invalid ray is reported and answers false with the hits already emptied. Shapes are tested
    // exactly for spheres, boxes, capsules and meshes, and by a tiny swept sphere for hulls.
    bool Scene::raycast(const Vec3& origin, const Vec3& unitDirection, float distance, QueryHitCallback& hits, uint16_t hitFlags,
                        const QueryFilterData& filterData, QueryFilterCallback* filterCallback) const
    {
        hits.hasBlock = false;
        hits.nbTouches = 0;
        if (!ValidDirection(unitDirection) || !std::isfinite(origin.x + origin.y + origin.z) || !(distance >= 0))
        {
            m_Physics->report(kErrorInvalidParameter, "Scene::raycast: the ray is not valid.", __FILE__, __LINE__);
            return false;
        }
        QueryWalk walk(hits, filterData, filterCallback, distance);
        const btVector3 o = ToBt(origin), d = ToBt(unitDirection);
        // Zero components get a very large finite number in place of infinity. An offset of 0
        // times it is then 0, and any other offset leaves the range wide open or closes it.
        const btVector3 inverseD(d.x() != 0 ? 1 / d.x() : BT_LARGE_FLOAT * 1e10f, d.y() != 0 ? 1 / d.y() : BT_LARGE_FLOAT * 1e10f,
                                 d.z() != 0 ? 1 / d.z() : BT_LARGE_FLOAT * 1e10f);
        const btScalar reach = std::fmin(distance, BT_LARGE_FLOAT);
        auto onRay = [&](const btVector3& low, const btVector3& high) { return RayMeetsBox(o, inverseD, reach, low, high); };
        WalkCandidates(*m_Internal, onRay, [&](Shape* shape, RigidActor* actor) {
            uint16_t flags = hitFlags;
            const QueryHitType type = walk.Candidate(shape, actor, flags);
            if (type == QueryHitType::kNone)
                return true;
            const btTransform pose = ToBt(actor->getGlobalPose()) * ToBt(shape->getLocalPose());
            // The ray goes into the shape's frame, the origin with the whole inverse and the
            // direction with its rotation alone, since a direction has no place.
            const btTransform inverse = pose.inverse();
            btScalar t;
            btVector3 normal;
            QueryHit hit;
            const Geometry& geometry = shape->getGeometry();
            if (geometry.type == GeometryType::kTriangleMesh)
            {
                if (!RayTriangles(geometry, inverse * o, inverse.getBasis() * d, walk.distance(), flags, t, normal, hit.faceIndex, hit.u, hit.v))
                    return true;
            }
            else if (geometry.type == GeometryType::kConvexMesh)
            {
                // A point swept along the ray against the hull; starting inside answers 0.
                btSphereShape point(1e-4f);
                QueryHit swept;
                if (!SweepConvex(&point, btTransform(btQuaternion::getIdentity(), o), d, walk.distance(),
                                 static_cast<const btConvexShape*>(shape->internal()->shape), pose, kHitPosition | kHitNormal | kHitDistance, swept))
                    return true;
                t = std::fmax(swept.distance, 0.0f);
                // The sweep answers its normal in world space. It is turned into the shape's frame
                // here because the common lines below turn it back for all types. Starting inside,
                // the normal faces against the ray.
                normal = swept.distance > 0 ? inverse.getBasis() * ToBt(swept.normal) : -(inverse.getBasis() * d);
            }
            else if (!RayLocal(geometry, inverse * o, inverse.getBasis() * d, walk.distance(), t, normal))
                return true;
            hit.shape = shape;
            hit.actor = actor;
            hit.distance = t;
            hit.position = FromBt(o + d * t);
            hit.normal = FromBt(pose.getBasis() * normal);
            walk.Hit(hit, type);
            return !walk.stopped();
        });
        return walk.Finish();
    }

    // Finds the shapes that meet a box, sphere or capsule at a pose. Touching surfaces count as
    // meeting. The hits name shape and actor and carry no place or normal, as there is no path
    // along which to measure.
    bool Scene::overlap(const Geometry& geometry, const Pose& pose, QueryHitCallback& hits, const QueryFilterData& filterData,
                        QueryFilterCallback* filterCallback) const
    {
        hits.hasBlock = false;
        hits.nbTouches = 0;
        if (!geometry.isValid() || !IsConvexType(geometry.type) || !ValidPose(pose))
        {
            m_Physics->report(kErrorInvalidParameter, "Scene::overlap: the geometry or pose is not valid.", __FILE__, __LINE__);
            return false;
        }
        LocalConvex query(geometry);
        const btTransform queryPose = ToBt(pose);
        btVector3 queryMin, queryMax;
        query.get()->getAabb(queryPose, queryMin, queryMax);
        QueryWalk walk(hits, filterData, filterCallback, 0);
        auto onBox = [&](const btVector3& low, const btVector3& high) { return TestAabbAgainstAabb2(queryMin, queryMax, low, high); };
        WalkCandidates(*m_Internal, onBox, [&](Shape* shape, RigidActor* actor) {
            const GeometryType shapeType = shape->getGeometryType();
            if (!IsConvexType(shapeType) && shapeType != GeometryType::kConvexMesh && shapeType != GeometryType::kTriangleMesh)
                return true;
            uint16_t flags = 0;
            const QueryHitType type = walk.Candidate(shape, actor, flags);
            if (type == QueryHitType::kNone)
                return true;
            const btTransform shapePose = ToBt(actor->getGlobalPose()) * ToBt(shape->getLocalPose());
            btVector3 shapeMin, shapeMax;
            shape->internal()->shape->getAabb(shapePose, shapeMin, shapeMax);
            // The tree has tested the boxes of static shapes already, but dynamic shapes arrive
            // here untested. This check spares them the costly distance search.
            if (!TestAabbAgainstAabb2(queryMin, queryMax, shapeMin, shapeMax))
                return true;
            if (shapeType == GeometryType::kTriangleMesh)
            {
                if (!OverlapTriangles(query.get(), queryPose, shape->getGeometry(), shapePose))
                    return true;
            }
            else
            {
                btScalar separation;
                btVector3 normal, point;
                // No result counts as no overlap. Separation is negative inside and 0 when the
                // surfaces just touch.
                if (!ConvexDistance(query.get(), queryPose, static_cast<const btConvexShape*>(shape->internal()->shape), shapePose, separation,
                                    normal, point) ||
                    separation > 0)
                    return true;
            }
            QueryHit hit;
            hit.shape = shape;
            hit.actor = actor;
            walk.Hit(hit, type);
            return !walk.stopped();
        });
        return walk.Finish();
    }

    // Moves a box, sphere or capsule through the scene. It follows the same walk as raycast, with
    // the box of the whole path to choose candidates and the reach shrinking to the nearest
    // blocking hit.
    bool Scene::sweep(const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance, QueryHitCallback& hits,
                      uint16_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filterCallback) const
    {
        hits.hasBlock = false;
        hits.nbTouches = 0;
        if (!geometry.isValid() || !IsConvexType(geometry.type) || !ValidPose(pose) || !ValidDirection(unitDirection) || !(distance >= 0))
        {
            m_Physics->report(kErrorInvalidParameter, "Scene::sweep: the geometry, pose or direction is not valid.", __FILE__, __LINE__);
            return false;
        }
        LocalConvex query(geometry);
        const btTransform from = ToBt(pose);
        const btVector3 d = ToBt(unitDirection);
        QueryWalk walk(hits, filterData, filterCallback, distance);
        // The box the moving shape sweeps through.
        btVector3 startMin, startMax;
        query.get()->getAabb(from, startMin, startMax);
        const btVector3 travel = d * std::fmin(distance, 1e18f);
        btVector3 sweptMin = startMin, sweptMax = startMax;
        sweptMin.setMin(startMin + travel);
        sweptMax.setMax(startMax + travel);
        auto onBox = [&](const btVector3& low, const btVector3& high) { return TestAabbAgainstAabb2(sweptMin, sweptMax, low, high); };
        WalkCandidates(*m_Internal, onBox, [&](Shape* shape, RigidActor* actor) {
            const GeometryType shapeType = shape->getGeometryType();
            if (!IsConvexType(shapeType) && shapeType != GeometryType::kConvexMesh && shapeType != GeometryType::kTriangleMesh)
                return true;
            uint16_t flags = hitFlags;
            const QueryHitType type = walk.Candidate(shape, actor, flags);
            if (type == QueryHitType::kNone)
                return true;
            QueryHit hit;
            const btTransform shapePose = ToBt(actor->getGlobalPose()) * ToBt(shape->getLocalPose());
            if (shapeType == GeometryType::kTriangleMesh)
            {
                // Uses the flags as the pre-filter left them for this shape, and the reach as the
                // hits so far left it.
                if (!SweepTriangles(query.get(), from, d, walk.distance(), shape->getGeometry(), shapePose, flags, hit))
                    return true;
            }
            else if (!SweepConvex(query.get(), from, d, walk.distance(), static_cast<const btConvexShape*>(shape->internal()->shape), shapePose,
                                  flags, hit))
                return true;
            hit.shape = shape;
            hit.actor = actor;
            walk.Hit(hit, type);
            return !walk.stopped();
        });
        return walk.Finish();
    }

    namespace
    {
        // The second shape of a geometry query: any shape a scene holds.
        bool IsQueryTarget(GeometryType type) { return IsConvexType(type) || type == GeometryType::kConvexMesh || type == GeometryType::kTriangleMesh; }
    }

    // The same sweep between two geometries without a scene. Invalid input answers false without a
    // report, since there is no physics object at hand. hit is reset once the input has passed.
    bool SweepGeometry(const Vec3& unitDirection, float distance, const Geometry& geometry0, const Pose& pose0, const Geometry& geometry1,
                       const Pose& pose1, QueryHit& hit, uint16_t hitFlags, float inflation)
    {
        if (!geometry0.isValid() || !geometry1.isValid() || !IsConvexType(geometry0.type) || !IsQueryTarget(geometry1.type) ||
            !ValidDirection(unitDirection) || !(distance >= 0) || !ValidPose(pose0) || !ValidPose(pose1))
            return false;
        Geometry inflated = geometry0;
        if (inflation > 0)
        {
            // Inflation is a distance here and grows radius and half extents alike; the fields
            // that the type does not use have no effect. A capsule grows by its radius and keeps
            // its halfHeight.
            inflated.radius += inflation;
            inflated.halfExtents = Vec3{inflated.halfExtents.x + inflation, inflated.halfExtents.y + inflation, inflated.halfExtents.z + inflation};
        }
        LocalConvex moving(inflated);
        hit = QueryHit();
        if (geometry1.type == GeometryType::kTriangleMesh)
            return SweepTriangles(moving.get(), ToBt(pose0), ToBt(unitDirection), distance, geometry1, ToBt(pose1), hitFlags, hit);
        // Declared before the target, so that it is destroyed after it: a hull shape reads its
        // points from this buffer.
        btVector3 hullPoints[kMaxHullPoints];
        LocalConvex target(geometry1, hullPoints);
        return target.get() != nullptr &&
               SweepConvex(moving.get(), ToBt(pose0), ToBt(unitDirection), distance, target.get(), ToBt(pose1), hitFlags, hit);
    }

    // Whether two geometries meet, with touching counted as meeting. It needs neither a scene nor
    // an allocation of kit memory, and invalid input answers false.
    bool OverlapGeometry(const Geometry& geometry0, const Pose& pose0, const Geometry& geometry1, const Pose& pose1)
    {
        if (!geometry0.isValid() || !geometry1.isValid() || !IsConvexType(geometry0.type) || !IsQueryTarget(geometry1.type) ||
            !ValidPose(pose0) || !ValidPose(pose1))
            return false;
        LocalConvex shape0(geometry0);
        if (geometry1.type == GeometryType::kTriangleMesh)
            return OverlapTriangles(shape0.get(), ToBt(pose0), geometry1, ToBt(pose1));
        btVector3 hullPoints[kMaxHullPoints];
        LocalConvex shape1(geometry1, hullPoints);
        btScalar separation;
        btVector3 normal, point;
        return shape1.get() != nullptr && ConvexDistance(shape0.get(), ToBt(pose0), shape1.get(), ToBt(pose1), separation, normal, point) &&
               separation <= 0;
    }


    // ---- Meshes and cooking --------------------------------------------------------------------

    struct TriangleMesh::Internal
    {
        btTriangleIndexVertexArray* triangles = nullptr;
        btBvhTriangleMeshShape* shape = nullptr;
    };

    namespace
    {
        btBvhTriangleMeshShape* MeshLibraryShape(TriangleMesh& mesh) { return mesh.internal()->shape; }

        // Little-endian words of the cooked form.
        void PutWord(OutputStream& stream, uint32_t value)
        {
            // Written byte by byte, lowest first, so the cooked form is the same on all machines.
            // The value 0x01020304 becomes 04 03 02 01.
            const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
            stream.write(bytes, 4);
        }
        void PutFloat(OutputStream& stream, float value)
        {
            uint32_t word;
            // The float's bits are copied unchanged, so a value read back is exactly the one
            // written, signs of zero included.
            std::memcpy(&word, &value, 4);
            PutWord(stream, word);
        }
        // Five words, 20 bytes, in the order in which ReadHeader takes them. A change here needs
        // the same change there and another version number, or older data would be misread.
        void PutHeader(OutputStream& stream, CookedMeshKind kind, uint32_t flags, int platform)
        {
            PutWord(stream, kCookedMeshTag);
            PutWord(stream, kCookedMeshVersion);
            PutWord(stream, kind);
            PutWord(stream, flags);
            PutWord(stream, uint32_t(platform));
        }

        Vec3 PointAt(const Vec3* points, uint32_t stride, uint32_t index)
        {
            Vec3 point;
            // The stride is in bytes and may be larger than a point, as when positions sit inside
            // a vertex record. Copying the bytes puts no demand on their alignment.
            std::memcpy(&point, reinterpret_cast<const uint8_t*>(points) + size_t(index) * stride, sizeof(Vec3));
            return point;
        }

        // The whole stream, read into memory of the physics object.
        class StreamBytes
        {
        public:
            // Reads until the stream answers nothing or less than a full chunk, which is taken as
            // its end. A stream that hands out short pieces before its end would be cut off there.
            StreamBytes(Physics& physics, InputStream& stream) : m_Physics(physics)
            {
                uint8_t chunk[4096];
                for (;;)
                {
                    const uint32_t got = stream.read(chunk, sizeof chunk);
                    if (got == 0)
                        break;
                    if (m_Size + got > m_Capacity)
                    {
                        // Grows to twice what is needed. After one chunk the capacity is 8192, and
                        // the third chunk raises it to (8192 + 4096) * 2 = 24576. The old bytes
                        // are copied before their block goes.
                        const size_t capacity = (m_Capacity + got) * 2;
                        uint8_t* grown = static_cast<uint8_t*>(physics.allocate(capacity, "cooked mesh bytes"));
                        if (grown == nullptr)
                        {
                            m_Failed = true;
                            return;
                        }
                        if (m_Size > 0)
                            std::memcpy(grown, m_Bytes, m_Size);
                        physics.deallocate(m_Bytes);
                        m_Bytes = grown;
                        m_Capacity = capacity;
                    }
                    std::memcpy(m_Bytes + m_Size, chunk, got);
                    m_Size += got;
                    if (got < sizeof chunk)
                        break;
                }
            }
            ~StreamBytes() { m_Physics.deallocate(m_Bytes); }
            bool failed() const { return m_Failed; }
            size_t left() const { return m_Size - m_Position; }
            // Takes the next four bytes and moves on, or answers false and leaves both value and
            // position alone when fewer than four are left.
            bool Word(uint32_t& value)
            {
                if (left() < 4)
                    return false;
                const uint8_t* b = m_Bytes + m_Position;
                value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
                m_Position += 4;
                return true;
            }
            bool Float(float& value)
            {
                uint32_t word;
                if (!Word(word))
                    return false;
                std::memcpy(&value, &word, 4);
                return true;
            }

        private:
            Physics& m_Physics;
            uint8_t* m_Bytes = nullptr;
            size_t m_Size = 0, m_Capacity = 0, m_Position = 0;
            bool m_Failed = false;
        };

        // Reads and checks the header; the kind must be the one asked for.
        bool ReadHeader(StreamBytes& bytes, CookedMeshKind kind, uint32_t& flags, const char*& problem)
        {
            uint32_t tag = 0, version = 0, stored = 0, platform = 0;
            if (!bytes.Word(tag) || !bytes.Word(version) || !bytes.Word(stored) || !bytes.Word(flags) || !bytes.Word(platform))
                problem = "the header is cut short";
            else if (tag != kCookedMeshTag)
                problem = "the tag is not a cooked mesh's";
            else if (version != kCookedMeshVersion)
                problem = "the format version is not supported";
            else if (stored != kind)
                problem = "the mesh is of another kind";
            else
                return true;
            return false;
        }
    }

    void ConvexMesh::release()
    {
        // Drops one reference and destroys the mesh with the last. Shapes made from the mesh hold
        // references of their own, so its maker may release it while actors still use it.
        if (m_References == 0 || --m_References > 0)
            return;
        Physics* physics = m_Physics;
        --physics->m_ConvexMeshCount;
        physics->deallocate(m_Vertices);
        this->~ConvexMesh();
        physics->deallocate(this);
    }

    // Counts references as the convex mesh does. It also serves createTriangleMesh for a mesh that
    // was only partly filled, so missing internals and null arrays have to be accepted.
    void TriangleMesh::release()
    {
        if (m_References == 0 || --m_References > 0)
            return;
        Physics* physics = m_Physics;
        --physics->m_TriangleMeshCount;
        if (m_Internal != nullptr)
        {
            // The tree goes before the description it reads, and both go before the arrays that
            // the description points into.
            delete m_Internal->shape;
            delete m_Internal->triangles;
            Unmake(*physics, m_Internal);
        }
        physics->deallocate(m_Vertices);
        physics->deallocate(m_Triangles);
        physics->deallocate(m_Remap);
        this->~TriangleMesh();
        physics->deallocate(this);
    }

    // Reads a cooked hull. The counts are checked against the bytes that are really there before
    // memory is asked for, so a damaged header cannot cause a huge allocation. Problems are
    // reported and answer null.
    ConvexMesh* Physics::createConvexMesh(InputStream& stream)
    {
        StreamBytes bytes(*this, stream);
        uint32_t flags = 0, count = 0;
        const char* problem = nullptr;
        if (bytes.failed())
            problem = "out of memory";
        else if (ReadHeader(bytes, kCookedConvex, flags, problem))
        {
            if (!bytes.Word(count))
                problem = "the vertex count is cut short";
            else if (count < 4 || count > 256)
                problem = "the vertex count is not that of a hull";
            else if (size_t(count) * 12 > bytes.left())
                problem = "the vertices need more bytes than are left";
        }
        if (problem != nullptr)
        {
            char text[160];
            std::snprintf(text, sizeof text, "createConvexMesh: %s.", problem);
            report(kErrorInvalidParameter, text, __FILE__, __LINE__);
            return nullptr;
        }
        ConvexMesh* mesh = Make<ConvexMesh>(*this, "ConvexMesh");
        if (mesh == nullptr)
            return nullptr;
        mesh->m_Physics = this;
        mesh->m_Vertices = static_cast<Vec3*>(allocate(sizeof(Vec3) * count, "convex vertices"));
        // Reading cannot run short, as count * 12 bytes were found to be left. 256 vertices take
        // 3072 bytes.
        mesh->m_VertexCount = count;
        for (uint32_t i = 0; i < count; ++i)
            (void)(bytes.Float(mesh->m_Vertices[i].x) && bytes.Float(mesh->m_Vertices[i].y) && bytes.Float(mesh->m_Vertices[i].z));
        ++m_ConvexMeshCount;
        return mesh;
    }

    namespace
    {
        // Builds the library's tree over a mesh whose arrays are filled.
        bool BuildTriangleShape(Physics& physics, TriangleMesh& mesh, TriangleMesh::Internal*& internal)
        {
            internal = Make<TriangleMesh::Internal>(physics, "TriangleMesh::Internal");
            if (internal == nullptr)
                return false;
            // Describes the mesh's arrays to the library in place: three 32-bit indices and three
            // floats, 12 bytes each. The library keeps the addresses, so the arrays must not move
            // or be freed while the shape exists.
            btIndexedMesh part;
            part.m_numTriangles = int(mesh.getNbTriangles());
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.getTriangles());
            part.m_triangleIndexStride = 12;
            part.m_numVertices = int(mesh.getNbVertices());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.getVertices());
            part.m_vertexStride = 12;
            part.m_indexType = PHY_INTEGER;
            part.m_vertexType = PHY_FLOAT;
            internal->triangles = new btTriangleIndexVertexArray();
            internal->triangles->addIndexedMesh(part, PHY_INTEGER);
            // The second argument asks for the compressed form of the tree. Building walks the
            // triangles, so the indices have to be checked before this point.
            internal->shape = new btBvhTriangleMeshShape(internal->triangles, true);
            return true;
        }
    }

    // Reads a cooked triangle mesh in the order the cooking wrote it: vertices, indices, then the
    // source triangle of each triangle. The tree is not stored but built here.
    TriangleMesh* Physics::createTriangleMesh(InputStream& stream)
    {
        StreamBytes bytes(*this, stream);
        uint32_t flags = 0, vertexCount = 0, triangleCount = 0;
        const char* problem = nullptr;
        if (bytes.failed())
            problem = "out of memory";
        else if (ReadHeader(bytes, kCookedTriangles, flags, problem))
        {
            if (!bytes.Word(vertexCount) || !bytes.Word(triangleCount))
                problem = "the counts are cut short";
            else if (vertexCount == 0 || triangleCount == 0)
                problem = "the mesh has no triangles";
            else if (size_t(vertexCount) * 12 > bytes.left())
                problem = "the vertices need more bytes than are left";
            else if (size_t(triangleCount) * 16 > bytes.left() - size_t(vertexCount) * 12)
                problem = "the triangles need more bytes than are left";
        }
        if (problem != nullptr)
        {
            char text[160];
            std::snprintf(text, sizeof text, "createTriangleMesh: %s.", problem);
            report(kErrorInvalidParameter, text, __FILE__, __LINE__);
            return nullptr;
        }
        TriangleMesh* mesh = Make<TriangleMesh>(*this, "TriangleMesh");
        if (mesh == nullptr)
            return nullptr;
        mesh->m_Physics = this;
        mesh->m_FlipNormals = (flags & 1) != 0;
        mesh->m_VertexCount = vertexCount;
        mesh->m_TriangleCount = triangleCount;
        mesh->m_Vertices = static_cast<Vec3*>(allocate(sizeof(Vec3) * vertexCount, "mesh vertices"));
        mesh->m_Triangles = static_cast<uint32_t*>(allocate(sizeof(uint32_t) * 3 * triangleCount, "mesh triangles"));
        mesh->m_Remap = static_cast<uint32_t*>(allocate(sizeof(uint32_t) * triangleCount, "mesh remap"));
        // Raised before the first early exit, because release lowers it again and the failure
        // paths below go through release.
        ++m_TriangleMeshCount;
        if (mesh->m_Vertices == nullptr || mesh->m_Triangles == nullptr || mesh->m_Remap == nullptr)
        {
            mesh->release();
            return nullptr;
        }
        for (uint32_t i = 0; i < vertexCount; ++i)
            (void)(bytes.Float(mesh->m_Vertices[i].x) && bytes.Float(mesh->m_Vertices[i].y) && bytes.Float(mesh->m_Vertices[i].z));
        bool inRange = true;
        for (uint32_t i = 0; i < triangleCount * 3; ++i)
        {
            (void)bytes.Word(mesh->m_Triangles[i]);
            // Gathers the result and goes on reading, so the check costs no second pass. An index
            // past the vertices would make the library read outside the array.
            inRange = inRange && mesh->m_Triangles[i] < vertexCount;
        }
        for (uint32_t i = 0; i < triangleCount; ++i)
            (void)bytes.Word(mesh->m_Remap[i]);
        if (!inRange)
        {
            report(kErrorInvalidParameter, "createTriangleMesh: a triangle's index is past the vertices.", __FILE__, __LINE__);
            mesh->release();
            return nullptr;
        }
        // The internals are handed back through the mesh's own member, so release frees them
        // whether the build succeeded or not.
        if (!BuildTriangleShape(*this, *mesh, mesh->m_Internal))
        {
            mesh->release();
            return nullptr;
        }
        return mesh;
    }

    namespace
    {
        // An output stream into a growing array of the physics object's memory.
        class ArrayStream : public OutputStream
        {
        public:
            explicit ArrayStream(Physics& physics) : m_Physics(physics) {}
            ~ArrayStream() override { m_Physics.deallocate(m_Bytes); }
            uint32_t write(const void* source, uint32_t count) override
            {
                // Grows like StreamBytes does. Without memory nothing is written, the answer is 0
                // and the bytes so far stay as they are.
                if (m_Size + count > m_Capacity)
                {
                    const size_t capacity = (m_Capacity + count) * 2;
                    uint8_t* grown = static_cast<uint8_t*>(m_Physics.allocate(capacity, "cooking"));
                    if (grown == nullptr)
                        return 0;
                    if (m_Size > 0)
                        std::memcpy(grown, m_Bytes, m_Size);
                    m_Physics.deallocate(m_Bytes);
                    m_Bytes = grown;
                    m_Capacity = capacity;
                }
                std::memcpy(m_Bytes + m_Size, source, count);
                m_Size += count;
                return count;
            }
            const uint8_t* bytes() const { return m_Bytes; }
            size_t size() const { return m_Size; }

        private:
            Physics& m_Physics;
            uint8_t* m_Bytes = nullptr;
            size_t m_Size = 0, m_Capacity = 0;
        };

        class ArrayReader : public InputStream
        {
        public:
            ArrayReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
            uint32_t read(void* destination, uint32_t count) override
            {
                // Hands out what is left when less than the amount asked for remains, and 0 at the
                // end, which StreamBytes takes as the end of the data.
                const size_t n = std::min<size_t>(count, m_Size - m_Position);
                if (n > 0)
                    std::memcpy(destination, m_Bytes + m_Position, n);
                m_Position += n;
                return uint32_t(n);
            }

        private:
            const uint8_t* m_Bytes;
            size_t m_Size;
            size_t m_Position = 0;
        };

        bool SameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    }

    // Turns a triangle description into the cooked stream. All checks come before the first word
    // is written, so a refused mesh leaves the stream untouched.
    bool Cooking::cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const
    {
        if (desc.points == nullptr || desc.triangles == nullptr || desc.pointCount == 0 || desc.triangleCount == 0 || desc.pointStride < 12 ||
            desc.triangleStride < 12)
        {
            m_Foundation->report(kErrorInvalidParameter, "cookTriangleMesh: the description is not valid.", __FILE__, __LINE__);
            return false;
        }
        // All points are copied and written later, merged ones included. The indices therefore
        // need no renumbering, and duplicates simply end up unused.
        std::vector<Vec3> points(desc.pointCount);
        for (uint32_t i = 0; i < desc.pointCount; ++i)
            points[i] = PointAt(desc.points, desc.pointStride, i);
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> remap;
        triangles.reserve(size_t(desc.triangleCount) * 3);
        remap.reserve(desc.triangleCount);
        const bool clean = (m_Params.meshPreprocessFlags & kMeshDisableCleanMesh) == 0;
        // Cleaning: equal positions become the first of them, and triangles left without area go.
        std::vector<uint32_t> merged(desc.pointCount);
        for (uint32_t i = 0; i < desc.pointCount; ++i)
            merged[i] = i;
        if (clean)
        {
            std::vector<uint32_t> order(desc.pointCount);
            for (uint32_t i = 0; i < desc.pointCount; ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                const Vec3& p = points[a];
                const Vec3& q = points[b];
                if (p.x != q.x)
                    return p.x < q.x;
                if (p.y != q.y)
                    return p.y < q.y;
                if (p.z != q.z)
                    return p.z < q.z;
                // Equal positions are ordered by index, so the lowest comes first in its group and
                // becomes the one the others point to.
                return a < b;
            });
            for (size_t i = 1; i < order.size(); ++i)
                if (SameVec(points[order[i]], points[order[i - 1]]))
                    merged[order[i]] = merged[order[i - 1]];
        }
        for (uint32_t t = 0; t < desc.triangleCount; ++t)
        {
            uint32_t index[3];
            std::memcpy(index, reinterpret_cast<const uint8_t*>(desc.triangles) + size_t(t) * desc.triangleStride, 12);
            for (uint32_t& i : index)
            {
                if (i >= desc.pointCount)
                {
                    m_Foundation->report(kErrorInvalidParameter, "cookTriangleMesh: a triangle's index is past the points.", __FILE__, __LINE__);
                    return false;
                }
                i = merged[i];
            }
            if (clean)
            {
                // Two corners that were merged into one leave no triangle, nor do three corners on
                // a line, which the cross product finds below.
                if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
                    continue;
                const btVector3 a = ToBt(points[index[0]]), b = ToBt(points[index[1]]), c = ToBt(points[index[2]]);
                if ((b - a).cross(c - a).length2() <= 0)
                    continue;
            }
            triangles.insert(triangles.end(), index, index + 3);
            // Remembers where the triangle came from. If triangle 1 of four is dropped, remap is
            // {0, 2, 3}, and a hit on the second cooked triangle is reported as face 2.
            remap.push_back(t);
        }
        if (remap.empty())
        {
            m_Foundation->report(kErrorInvalidParameter, "cookTriangleMesh: no triangle is left after cleaning.", __FILE__, __LINE__);
            return false;
        }
        const uint32_t flip = desc.flags & 1;
        PutHeader(stream, kCookedTriangles, flip, m_Params.targetPlatform);
        PutWord(stream, desc.pointCount);
        PutWord(stream, uint32_t(remap.size()));
        for (const Vec3& p : points)
        {
            PutFloat(stream, p.x);
            PutFloat(stream, p.y);
            PutFloat(stream, p.z);
        }
        for (size_t t = 0; t < remap.size(); ++t)
        {
            // Flipped normals: the winding turns.
            PutWord(stream, triangles[t * 3]);
            // Exchanging the last two corners turns the face round and keeps the first corner in
            // place: 0 1 2 becomes 0 2 1.
            PutWord(stream, triangles[t * 3 + (flip ? 2 : 1)]);
            PutWord(stream, triangles[t * 3 + (flip ? 1 : 2)]);
        }
        for (uint32_t source : remap)
            PutWord(stream, source);
        return true;
    }

    // Builds the convex hull of the points, thins it out to the vertex limit, checks that it has
    // volume, and writes its vertices. Failures answer false without a report and before anything
    // is written.
    bool Cooking::cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const
    {
        if (desc.points == nullptr || desc.pointCount < 4 || desc.pointStride < 12)
            return false;
        std::vector<btScalar> coordinates(size_t(desc.pointCount) * 3);
        for (uint32_t i = 0; i < desc.pointCount; ++i)
        {
            const Vec3 p = PointAt(desc.points, desc.pointStride, i);
            if (!Finite(p))
                return false;
            coordinates[i * 3] = p.x;
            coordinates[i * 3 + 1] = p.y;
            coordinates[i * 3 + 2] = p.z;
        }
        btConvexHullComputer hull;
        // A negative result is the library's sign of failure. Fewer than four hull vertices means
        // that the points lie in a plane, on a line or in one place.
        if (hull.compute(coordinates.data(), 12, int(desc.pointCount), 0, 0) < 0 || hull.vertices.size() < 4)
            return false;
        std::vector<btVector3> vertices;
        for (int i = 0; i < hull.vertices.size(); ++i)
            vertices.push_back(hull.vertices[i]);
        // A limit of 0 means no wish, and larger wishes are cut to 256, which is the most that
        // createConvexMesh accepts.
        const uint32_t limit = std::min<uint32_t>(desc.vertexLimit == 0 ? 256 : desc.vertexLimit, 256);
        if (vertices.size() > limit)
        {
            // The farthest points in turn, then their hull.
            std::vector<btVector3> kept{vertices[0]};
            std::vector<btScalar> nearest(vertices.size(), BT_LARGE_FLOAT);
            while (kept.size() < limit)
            {
                size_t best = 0;
                for (size_t i = 0; i < vertices.size(); ++i)
                {
                    // nearest[i] is the squared distance from vertex i to its closest kept vertex.
                    // Only the vertex kept last can have lowered it, so one comparison per round
                    // is enough.
                    nearest[i] = std::min(nearest[i], (vertices[i] - kept.back()).length2());
                    if (nearest[i] > nearest[best])
                        best = i;
                }
                kept.push_back(vertices[best]);
            }
            std::vector<btScalar> reduced;
            for (const btVector3& v : kept)
                reduced.insert(reduced.end(), {v.x(), v.y(), v.z()});
            btConvexHullComputer second;
            // The kept points are put through the hull again, since leaving vertices out may
            // change which ones are corners. Fewer than four remaining is a failure.
            if (second.compute(reduced.data(), 12, int(kept.size()), 0, 0) < 0 || second.vertices.size() < 4)
                return false;
            vertices.clear();
            for (int i = 0; i < second.vertices.size(); ++i)
                vertices.push_back(second.vertices[i]);
        }
        // A hull needs volume: some point off the plane of three others.
        btVector3 centre(0, 0, 0);
        for (const btVector3& v : vertices)
            centre += v;
        // The mean of the vertices, used further down as the point from which inflating pushes
        // outward.
        centre /= btScalar(vertices.size());
        btScalar largest = 0;
        for (size_t i = 1; i + 1 < vertices.size(); ++i)
            for (size_t j = i + 1; j < vertices.size(); ++j)
            {
                // n times the offset of a fourth point is six times the volume of the tetrahedron
                // they span. Near zero for all points means a flat hull. For a unit cube the value
                // reaches 1.
                const btVector3 n = (vertices[i] - vertices[0]).cross(vertices[j] - vertices[0]);
                for (const btVector3& v : vertices)
                    largest = std::max(largest, std::fabs(n.dot(v - vertices[0])));
                if (largest > 1e-9f)
                    break;
            }
        if (!(largest > 1e-9f))
            return false;
        if ((desc.flags & kConvexInflate) != 0 && m_Params.skinWidth > 0)
            for (btVector3& v : vertices)
            {
                const btVector3 out = v - centre;
                // Each vertex moves away from the centre by the skin width: one at distance 2 with
                // a skin of 0.1 ends at 2.1. A vertex at the centre has no direction and stays.
                if (out.length2() > 0)
                    v += out.normalized() * m_Params.skinWidth;
            }
        PutHeader(stream, kCookedConvex, desc.flags & kConvexInflate, m_Params.targetPlatform);
        PutWord(stream, uint32_t(vertices.size()));
        for (const btVector3& v : vertices)
        {
            PutFloat(stream, v.x());
            PutFloat(stream, v.y());
            PutFloat(stream, v.z());
        }
        return true;
    }

    TriangleMesh* Cooking::createTriangleMesh(const TriangleMeshDesc& desc, Physics& physics) const
    {
        // Cooks into memory and reads the result back, so a mesh made directly goes through the
        // same checks as one loaded from a stream. The bytes are needed only until
        // createTriangleMesh returns, since it copies them.
        ArrayStream bytes(physics);
        if (!cookTriangleMesh(desc, bytes))
            return nullptr;
        ArrayReader reader(bytes.bytes(), bytes.size());
        return physics.createTriangleMesh(reader);
    }

    // ---- Joints --------------------------------------------------------------------------------

    void Physics::linkJoint(DistanceJoint* joint)
    {
        joint->m_Next = m_FirstJoint;
        m_FirstJoint = joint;
    }

    void Physics::unlinkJoint(DistanceJoint* joint)
    {
        // Walks the links themselves and not the joints, so that the first joint needs no special
        // case. A joint that is not in the list changes nothing.
        for (DistanceJoint** link = &m_FirstJoint; *link != nullptr; link = &(*link)->m_Next)
            if (*link == joint)
            {
                *link = joint->m_Next;
                return;
            }
    }

    // One of the two actors may be null: its frame is then a place in the world. Two nulls or the
    // same actor twice are refused. The joint takes effect at the next step.
    DistanceJoint* DistanceJointCreate(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1)
    {
        if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !ValidPose(frame0) || !ValidPose(frame1))
        {
            physics.report(kErrorInvalidParameter, "DistanceJointCreate: the actors or frames are not valid.", __FILE__, __LINE__);
            return nullptr;
        }
        DistanceJoint* joint = Make<DistanceJoint>(physics, "DistanceJoint");
        if (joint == nullptr)
            return nullptr;
        joint->m_Physics = &physics;
        joint->m_Actors[0] = actor0;
        joint->m_Actors[1] = actor1;
        joint->m_Frames[0] = frame0;
        joint->m_Frames[1] = frame1;
        physics.linkJoint(joint);
        // Made without the collision flag: the two actors' pairs go.
        JointAccess::RefilterActors(*joint);
        return joint;
    }

    void DistanceJoint::release()
    {
        Physics* physics = m_Physics;
        // Taken out of the list before the next Flush, so that the filter, which walks the list,
        // no longer finds the joint and lets its actors collide again.
        physics->unlinkJoint(this);
        if ((m_ConstraintFlags & kConstraintCollisionEnabled) == 0)
            JointAccess::RefilterActors(*this);
        Unmake(*physics, this);
    }

    void DistanceJoint::setActors(RigidActor* actor0, RigidActor* actor1)
    {
        if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1)
            return m_Physics->report(kErrorInvalidParameter, "DistanceJoint::setActors: the actors are not valid.", __FILE__, __LINE__);
        // Refilters both before and after the change: the old actors may collide with each other
        // again, and the new ones no longer. Refilter only queues, so both requests are answered
        // at the next Flush with the final actors.
        const bool filters = (m_ConstraintFlags & kConstraintCollisionEnabled) == 0;
        if (filters)
            JointAccess::RefilterActors(*this);
        m_Actors[0] = actor0;
        m_Actors[1] = actor1;
        if (filters)
            JointAccess::RefilterActors(*this);
    }

    void DistanceJoint::setLocalPose(int index, const Pose& pose)
    {
        // The frame is taken relative to the actor, or to the world for a missing actor. The
        // joint's row uses its position alone.
        if (!ValidPose(pose) || index < 0 || index > 1)
            return m_Physics->report(kErrorInvalidParameter, "DistanceJoint::setLocalPose: the pose is not valid.", __FILE__, __LINE__);
        m_Frames[index] = pose;
    }

    namespace
    {
        bool ValidJointValue(float value) { return std::isfinite(value) && value >= 0; }
    }

    // Stores a finite, non-negative joint value; anything else is reported and leaves the field.
    void DistanceJoint::SetJointValue(float& field, float value, const char* refusal)
    {
        if (!ValidJointValue(value))
            return m_Physics->report(kErrorInvalidParameter, refusal, __FILE__, __LINE__);
        field = value;
    }

    void DistanceJoint::setMinDistance(float distance) { SetJointValue(m_MinDistance, distance, "DistanceJoint::setMinDistance: the distance is not valid."); }
    void DistanceJoint::setMaxDistance(float distance) { SetJointValue(m_MaxDistance, distance, "DistanceJoint::setMaxDistance: the distance is not valid."); }
    void DistanceJoint::setStiffness(float stiffness) { SetJointValue(m_Stiffness, stiffness, "DistanceJoint::setStiffness: the stiffness is not valid."); }
    void DistanceJoint::setDamping(float damping) { SetJointValue(m_Damping, damping, "DistanceJoint::setDamping: the damping is not valid."); }
    void DistanceJoint::setTolerance(float tolerance) { SetJointValue(m_Tolerance, tolerance, "DistanceJoint::setTolerance: the tolerance is not valid."); }
    void DistanceJoint::setBreakForce(float force, float torque)
    {
        // Infinity is allowed, unlike in the other setters, and makes a joint that does not break,
        // because no force exceeds it.
        if (std::isnan(force) || std::isnan(torque) || force < 0 || torque < 0)
            return m_Physics->report(kErrorInvalidParameter, "DistanceJoint::setBreakForce: the thresholds are not valid.", __FILE__, __LINE__);
        m_BreakForce = force;
        m_BreakTorque = torque;
    }
    void DistanceJoint::setConstraintFlag(ConstraintFlag flag, bool value)
    {
        const uint32_t before = m_ConstraintFlags;
        if (value)
            m_ConstraintFlags |= flag;
        else
            m_ConstraintFlags &= ~uint32_t(flag);
        // Whether the joint keeps its actors apart decides their pairs.
        const uint32_t decides = kConstraintCollisionEnabled | kConstraintBroken;
        // The exclusive or leaves the bits that changed: from 0b01 to 0b11 it gives 0b10. Only the
        // two flags that decide whether the actors collide lead to new filtering.
        if (((before ^ m_ConstraintFlags) & decides) != 0)
            JointAccess::RefilterActors(*this);
    }

    // The scales multiply the body's inverse mass or inverse inertia in this joint's row alone. 0
    // makes the body immovable for the joint, 1 leaves it as it is, and larger values make it give
    // way more easily.
    void DistanceJoint::setInvMassScale0(float scale) { SetJointValue(m_InvMassScale[0], scale, "DistanceJoint::setInvMassScale0: the scale is not valid."); }
    void DistanceJoint::setInvMassScale1(float scale) { SetJointValue(m_InvMassScale[1], scale, "DistanceJoint::setInvMassScale1: the scale is not valid."); }
    void DistanceJoint::setInvInertiaScale0(float scale)
    {
        SetJointValue(m_InvInertiaScale[0], scale, "DistanceJoint::setInvInertiaScale0: the scale is not valid.");
    }
    void DistanceJoint::setInvInertiaScale1(float scale)
    {
        SetJointValue(m_InvInertiaScale[1], scale, "DistanceJoint::setInvInertiaScale1: the scale is not valid.");
    }

    bool JointAccess::JoinsWithoutCollision(const DistanceJoint& joint, const RigidActor* a0, const RigidActor* a1)
    {
        // A broken joint, or one that allows collision, keeps nothing apart. The actors are
        // compared in both orders, since the caller's order is arbitrary.
        if ((joint.m_ConstraintFlags & (kConstraintBroken | kConstraintCollisionEnabled)) != 0)
            return false;
        return (joint.m_Actors[0] == a0 && joint.m_Actors[1] == a1) || (joint.m_Actors[0] == a1 && joint.m_Actors[1] == a0);
    }

    void JointAccess::RefilterActors(const DistanceJoint& joint)
    {
        // A joint to the world filters nothing.
        if (joint.m_Actors[0] == nullptr || joint.m_Actors[1] == nullptr)
            return;
        for (RigidActor* actor : joint.m_Actors)
            if (actor->getScene() != nullptr)
                actor->getScene()->internal()->Refilter(nullptr, actor);
    }

    void JointAccess::RefilterBroken(Physics& physics)
    {
        for (DistanceJoint* joint = physics.firstJoint(); joint != nullptr; joint = joint->m_Next)
            if (joint->m_BreakPending)
            {
                // Breaking happens inside the step, where the filter queues must be left alone.
                // The solver side sets the mark, and fetchResults comes here with the step over.
                joint->m_BreakPending = false;
                RefilterActors(*joint);
            }
    }

    // Walks the whole joint list, so its cost grows with the number of joints. It runs only when
    // ShapePairAllowed has no stored answer.
    bool Scene::Internal::JoinedWithoutCollision(const RigidActor* a0, const RigidActor* a1) const
    {
        for (const DistanceJoint* joint = scene->getPhysics()->firstJoint(); joint != nullptr; joint = JointAccess::Next(*joint))
            if (JointAccess::JoinsWithoutCollision(*joint, a0, a1))
                return true;
        return false;
    }

    // One step of a joint: the anchors' distance against the range; out of it (past the
    // tolerance), a row of the solver along the line between the anchors, which measures the
    // joint's force and its break after the solver ran.
    void JointAccess::Step(Scene* scene, DistanceJoint& joint)
    {
        // Cleared first, so that a joint within its range, a broken one or one left out below
        // reads as holding no force.
        joint.m_Force = Vec3();
        joint.m_Torque = Vec3();
        if ((joint.m_ConstraintFlags & kConstraintBroken) != 0)
            return;
        RigidActor* actors[2] = {joint.m_Actors[0], joint.m_Actors[1]};
        bool inScene = false;
        for (RigidActor* actor : actors)
        {
            // An actor in another scene, or in none, takes the joint out of this scene's step.
            // This lets every scene walk the same joint list.
            if (actor != nullptr && actor->getScene() != scene)
                return;
            inScene = inScene || actor != nullptr;
        }
        if (!inScene)
            return;
        btVector3 anchors[2];
        btRigidBody* bodies[2] = {nullptr, nullptr};
        for (int i = 0; i < 2; ++i)
        {
            if (actors[i] == nullptr)
            {
                anchors[i] = ToBt(joint.m_Frames[i].p);
                continue;
            }
            anchors[i] = ToBt(actors[i]->getGlobalPose()) * ToBt(joint.m_Frames[i].p);
            // bodies serves only the test after the loop: at least one side must be free to move,
            // or solving the row would change nothing.
            if (actors[i]->isDynamic() && !IsKinematic(actors[i]))
                bodies[i] = actors[i]->internal()->body;
        }
        if (bodies[0] == nullptr && bodies[1] == nullptr)
            return;
        const btVector3 delta = anchors[1] - anchors[0];
        const btScalar distance = delta.length();
        // Anchors in the same place give no direction for the row, and dividing by the distance
        // would fail.
        if (distance < 1e-6f)
            return;
        btScalar error = 0;
        if ((joint.m_JointFlags & kDistanceMaxEnabled) != 0 && distance > joint.m_MaxDistance + joint.m_Tolerance)
            error = distance - joint.m_MaxDistance;
        else if ((joint.m_JointFlags & kDistanceMinEnabled) != 0 && distance < joint.m_MinDistance - joint.m_Tolerance)
            error = distance - joint.m_MinDistance;
        if (error == 0)
            return;
        Scene::Internal::JointRow row;
        row.joint = &joint;
        row.normal = delta / distance;
        row.error = error;
        row.spring = (joint.m_JointFlags & kDistanceSpringEnabled) != 0;
        row.stiffness = joint.m_Stiffness;
        row.damping = joint.m_Damping;
        // A spring without stiffness or damping holds nothing.
        if (row.spring && !(row.stiffness > 0 || row.damping > 0))
            return;
        for (int i = 0; i < 2; ++i)
        {
            // A missing actor is replaced by the library's fixed body, which has no mass to move,
            // since a constraint needs two bodies. Static and kinematic actors bring their own
            // body with an inverse mass of zero.
            row.bodies[i] = actors[i] != nullptr ? actors[i]->internal()->body : &btTypedConstraint::getFixedBody();
            // From the centre of mass to the anchor, in world directions. It is the lever arm with
            // which the row turns the body.
            row.arms[i] = anchors[i] - row.bodies[i]->getCenterOfMassPosition();
        }
        for (int i = 0; i < 2; ++i)
        {
            row.massScales[i] = joint.m_InvMassScale[i];
            row.inertiaScales[i] = joint.m_InvInertiaScale[i];
        }
        scene->internal()->jointRows.push_back(row);
    }

    namespace
    {
        // One distance joint's row for the library's solver: J v drives the anchors' distance back
        // towards the range, stiffly or as a spring, with the impulse only pulling (past the
        // maximum) or pushing (below the minimum).
        ATTRIBUTE_ALIGNED16(class) JointRowConstraint : public btTypedConstraint
        {
        public:
            // Tells the kit's solver which constraints are joint rows.
            static constexpr int kUserType = 0x4A524F57;
            // The library's type only has to be one that gets the common handling. The kit
            // recognises its own rows by the user type, which is what makes the cast in
            // KitSolver::convertJoints valid.
            explicit JointRowConstraint(const Scene::Internal::JointRow& row)
                : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, *row.bodies[0], *row.bodies[1]), m_Row(row)
            {
                setUserConstraintType(kUserType);
            }
            const Scene::Internal::JointRow& row() const { return m_Row; }
            void getInfo1(btConstraintInfo1* info) override
            {
                info->m_numConstraintRows = 1;
                info->nub = 5;
            }
            void getInfo2(btConstraintInfo2* info) override
            {
                const btVector3& n = m_Row.normal;
                // Together with the linear parts these make J v = n * (v0 - v1) plus the turning
                // at the arms, which is the speed at which the anchors approach each other.
                const btVector3 angular0 = m_Row.arms[0].cross(n), angular1 = -m_Row.arms[1].cross(n);
                for (int k = 0; k < 3; ++k)
                {
                    info->m_J1linearAxis[k] = n[k];
                    info->m_J1angularAxis[k] = angular0[k];
                    info->m_J2linearAxis[k] = -n[k];
                    info->m_J2angularAxis[k] = angular1[k];
                }
                if (m_Row.spring)
                {
                    // The spring solved implicitly over the step h, with the velocity at its end
                    // (J v is the rate at which the error x shrinks): impulse = h (k (x - h u1) -
                    // d u1), u1 = u0 + A impulse, A = J M^-1 J^T, u0 the velocity the solver starts
                    // from (this step's forces included, as the solver adds them). The row's target
                    // velocity is the u1 of that impulse; a constraint force mixing of its own
                    // would not converge in the solver's iterations for soft springs.
                    const btScalar h = 1 / info->fps;
                    // With x the error, the implicit spring equation becomes impulse = (target -
                    // u1) / mixing, where target = k x / soft. The division is possible because
                    // StepJoints lets no spring through without stiffness or damping.
                    const btScalar soft = h * m_Row.stiffness + m_Row.damping;
                    const btScalar mixing = 1 / (h * soft);
                    btScalar u0 = 0, response = 0;
                    const btRigidBody* rows[2] = {&getRigidBodyA(), &getRigidBodyB()};
                    const btVector3 linear[2] = {n, -n}, angular[2] = {angular0, angular1};
                    for (int i = 0; i < 2; ++i)
                    {
                        const btRigidBody& body = *rows[i];
                        btVector3 v = body.getLinearVelocity(), w = body.getAngularVelocity();
                        // The solver adds this step's forces to the velocities before it solves,
                        // so the starting speed must include them. Bodies without inverse mass
                        // feel none.
                        if (body.getInvMass() != 0)
                        {
                            v += body.getTotalForce() * body.getInvMass() * h;
                            w += body.getInvInertiaTensorWorld() * body.getTotalTorque() * h;
                        }
                        u0 += linear[i].dot(v) + angular[i].dot(w);
                        // How much the closing speed changes per unit of impulse. It uses the
                        // joint's scales, so that the target fits the row as KitSolver::ScaleRow
                        // will weigh it.
                        response += m_Row.massScales[i] * linear[i].dot(linear[i] * body.getInvMass()) +
                                    m_Row.inertiaScales[i] * angular[i].dot(body.getInvInertiaTensorWorld() * angular[i]);
                    }
                    const btScalar target = m_Row.stiffness * m_Row.error / soft;
                    // Example: h = 0.02, k = 100, d = 8, x = 0.5, u0 = 0 and response 1. soft is
                    // 10, mixing 5, target 5, and the speed is 5 / 6 = 0.83. The impulse of 0.83
                    // equals 0.02 * (100 * (0.5 - 0.0167) - 8 * 0.83).
                    info->m_constraintError[0] = (mixing * u0 + response * target) / (response + mixing);
                }
                else
                    info->m_constraintError[0] = info->fps * info->erp * m_Row.error;
                // Past the maximum the impulse may only pull the anchors together, so it has to be
                // 0 or more. Below the minimum it may only push them apart. The joint can thus
                // stop a motion without holding the bodies back on their way into the range.
                info->m_lowerLimit[0] = m_Row.error > 0 ? 0 : -SIMD_INFINITY;
                info->m_upperLimit[0] = m_Row.error > 0 ? SIMD_INFINITY : 0;
            }
            void setParam(int, btScalar, int) override {}
            btScalar getParam(int, int) const override { return 0; }

        private:
            Scene::Internal::JointRow m_Row;
        };

        // The library's solver with the joint rows weighed by their joints' scales: a row's inverse
        // masses and inertias are scaled when it is set up, and each iteration moves its bodies by
        // the scaled inverse masses (the library's row code takes a body's own). Other rows are
        // solved by the library's code.
        class KitSolver : public btSequentialImpulseConstraintSolver
        {
        protected:
            void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override
            {
                // The base class builds the rows first, and the scaling then changes the finished
                // ones. It therefore has to be done again each step, as the rows are made anew.
                btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
                // The library lays the rows out in the constraints' order, each its count of rows.
                m_MassScales.resize(m_tmpSolverNonContactConstraintPool.size());
                int first = 0;
                for (int i = 0; i < numConstraints; ++i)
                {
                    // A constraint may have any number of rows, so the start of the next one is
                    // found by adding up the counts and not from the constraint's index.
                    const int rows = m_tmpConstraintSizesPool[i].m_numConstraintRows;
                    const bool joint = constraints[i]->getUserConstraintType() == JointRowConstraint::kUserType;
                    for (int r = first; r < first + rows; ++r)
                    {
                        m_MassScales[r] = RowScales{1, 1, false};
                        if (joint)
                            ScaleRow(m_tmpSolverNonContactConstraintPool[r], *static_cast<JointRowConstraint*>(constraints[i]), m_MassScales[r]);
                    }
                    first += rows;
                }
            }

            btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override
            {
                // The library calls its row code through a function pointer, which is exchanged
                // for the length of one iteration and put back. The replacement is a static
                // function without access to the solver, so the solver is passed in a thread-local
                // variable, and solvers on other threads do not disturb it.
                m_Stock = m_resolveSingleConstraintRowGeneric;
                m_resolveSingleConstraintRowGeneric = &ResolveRow;
                // The former value is put back at the end, so a solver running inside another one
                // on the same thread leaves the outer one's pointer intact.
                KitSolver* outer = t_Active;
                t_Active = this;
                const btScalar residual = btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds,
                                                                                                    constraints, numConstraints, info, debugDrawer);
                t_Active = outer;
                m_resolveSingleConstraintRowGeneric = m_Stock;
                return residual;
            }

        private:
            struct RowScales
            {
                btScalar a, b;
                bool scaled;
            };

            static void ScaleRow(btSolverConstraint& c, const JointRowConstraint& constraint, RowScales& scales)
            {
                // Weighs a finished row: the turning response and the effective mass get the
                // joint's scales. The inverse masses for the linear part are scaled later, in
                // ResolveRow, because the library takes them from the bodies and not from the row.
                const Scene::Internal::JointRow& row = constraint.row();
                // Unscaled rows are the library's own.
                if (row.massScales[0] == 1 && row.massScales[1] == 1 && row.inertiaScales[0] == 1 && row.inertiaScales[1] == 1)
                    return;
                const btRigidBody& a = constraint.getRigidBodyA();
                const btRigidBody& b = constraint.getRigidBodyB();
                scales = RowScales{row.massScales[0], row.massScales[1], true};
                c.m_angularComponentA *= row.inertiaScales[0];
                c.m_angularComponentB *= row.inertiaScales[1];
                // The inverse effective mass with each of its four terms scaled: two linear and
                // two angular.
                const btScalar sum = row.massScales[0] * a.getInvMass() * c.m_contactNormal1.length2() +
                                     row.inertiaScales[0] * c.m_relpos1CrossNormal.dot(a.getInvInertiaTensorWorld() * c.m_relpos1CrossNormal) +
                                     row.massScales[1] * b.getInvMass() * c.m_contactNormal2.length2() +
                                     row.inertiaScales[1] * c.m_relpos2CrossNormal.dot(b.getInvInertiaTensorWorld() * c.m_relpos2CrossNormal);
                // The target impulse was made with the unscaled effective mass.
                const btScalar before = c.m_jacDiagABInv;
                c.m_jacDiagABInv = sum > SIMD_EPSILON ? 1 / sum : 0;
                // The target impulse is a speed times the effective mass, so it grows by the ratio
                // of the new to the old one. Two unit masses give 1 / 2; with the first scaled to
                // 0 the sum is 1, the effective mass 1, and the target impulse doubles.
                c.m_rhs = before != 0 ? c.m_rhs * (c.m_jacDiagABInv / before) : 0;
            }

            const RowScales* ScalesOf(const btSolverConstraint& c) const
            {
                // Finds a row's scales by its place in the joint rows' pool. Contact rows live in
                // other pools, so their addresses fall outside the range and they go to the
                // library's own code. A size that does not match means the scales were not made
                // for this pool.
                const int count = m_tmpSolverNonContactConstraintPool.size();
                if (count == 0 || count != m_MassScales.size())
                    return nullptr;
                const uintptr_t begin = reinterpret_cast<uintptr_t>(&m_tmpSolverNonContactConstraintPool[0]);
                const uintptr_t at = reinterpret_cast<uintptr_t>(&c);
                if (at < begin || at >= begin + uintptr_t(count) * sizeof(btSolverConstraint))
                    return nullptr;
                const RowScales& scales = m_MassScales[int((at - begin) / sizeof(btSolverConstraint))];
                return scales.scaled ? &scales : nullptr;
            }

            // The library's row code with the bodies' inverse masses scaled.
            static btScalar ResolveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c)
            {
                KitSolver& solver = *t_Active;
                const RowScales* scales = solver.ScalesOf(c);
                if (scales == nullptr)
                    return solver.m_Stock(a, b, c);
                // The impulse still missing for the target, less what the bodies' velocity changes
                // of this solve have already brought about.
                btScalar delta = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
                const btScalar velocity0 = c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) + c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity());
                const btScalar velocity1 = c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) + c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity());
                delta -= (velocity0 + velocity1) * c.m_jacDiagABInv;
                const btScalar applied = btScalar(c.m_appliedImpulse);
                const btScalar sum = applied + delta;
                // The sum over the iterations is limited, not the single change, so that a later
                // iteration can take back what an earlier one gave too much. With 3 applied, a
                // change of -5 and a lower limit of 0, the change becomes -3 and the sum 0.
                if (sum < c.m_lowerLimit)
                {
                    delta = c.m_lowerLimit - applied;
                    c.m_appliedImpulse = c.m_lowerLimit;
                }
                else if (sum > c.m_upperLimit)
                {
                    delta = c.m_upperLimit - applied;
                    c.m_appliedImpulse = c.m_upperLimit;
                }
                else
                    c.m_appliedImpulse = sum;
                // The same scaled inverse masses that went into the effective mass have to be used
                // here. Otherwise the impulse would produce another speed than the row was solved
                // for.
                a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass() * scales->a, c.m_angularComponentA, delta);
                b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass() * scales->b, c.m_angularComponentB, delta);
                // The change expressed as a speed, which the library gathers to judge how far the
                // solver still is from its goal. A row without effective mass answers 0.
                return c.m_jacDiagABInv != 0 ? delta / c.m_jacDiagABInv : 0;
            }

            static thread_local KitSolver* t_Active;
            btSingleConstraintRowSolver m_Stock = nullptr;
            btAlignedObjectArray<RowScales> m_MassScales;
        };
        thread_local KitSolver* KitSolver::t_Active = nullptr;
    }

    // Declared near the top of the file for createScene, which needs a solver before this class is
    // defined.
    btSequentialImpulseConstraintSolver* MakeKitSolver() { return new KitSolver(); }

    // Both arrays are empty at the start, because FinishJointRows empties them each step, so
    // constraint i belongs to row i.
    void Scene::Internal::AddJointRows(btDiscreteDynamicsWorld& world)
    {
        for (int i = 0; i < jointRows.size(); ++i)
        {
            jointConstraints.push_back(new JointRowConstraint(jointRows[i]));
            // The second argument leaves collisions between the two bodies to the kit's own
            // filter, which knows the joint's collision flag.
            world.addConstraint(jointConstraints[i], false);
        }
    }

    // Reads what the solver did to each row, stores the force, marks the joints that broke, and
    // takes the constraints out of the world before deleting them.
    void Scene::Internal::FinishJointRows(btContactSolverInfo& info, btDiscreteDynamicsWorld& world)
    {
        const int count = jointRows.size();
        btAlignedObjectArray<btTypedConstraint*>& constraints = jointConstraints;
        for (int i = 0; i < count; ++i)
        {
            DistanceJoint& joint = *jointRows[i].joint;
            // The impulse on actor 0 this step, as a force along the line.
            const btScalar impulse = constraints[i]->getAppliedImpulse();
            // An impulse is force times time, so dividing by the step gives the force: an impulse
            // of 2 over 0.02 is 100.
            joint.m_Force = FromBt(jointRows[i].normal * (impulse / info.m_timeStep));
            // The joint still held through this step; the broken flag keeps it out of the next
            // one. The thread running the step only sets marks here, and fetchResults does the
            // refiltering and the callback on its caller's thread.
            if (std::fabs(impulse) / info.m_timeStep > joint.m_BreakForce)
            {
                joint.m_ConstraintFlags |= kConstraintBroken;
                brokenJoints.push_back(joint.userData);
                joint.m_BreakPending = true;
            }
            world.removeConstraint(constraints[i]);
            delete constraints[i];
        }
        jointRows.resize(0);
        jointConstraints.resize(0);
    }

    // Goes through the joints of all scenes. JointAccess::Step leaves out those whose actors are
    // not in this one.
    void Scene::Internal::StepJoints()
    {
        for (DistanceJoint* joint = scene->getPhysics()->firstJoint(); joint != nullptr; joint = joint->m_Next)
            JointAccess::Step(scene, *joint);
    }

    // The joints and mesh tools need no setting up of their own, so there is nothing to do here
    // and nothing that could fail.
    bool InitExtensions(Physics&) { return true; }
    void CloseExtensions() {}
}
