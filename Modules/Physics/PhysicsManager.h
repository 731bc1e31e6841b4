/*
 * Declares the state and entry points that carry physics from stored settings through a step to
 * messages. The scene functions are static while the settings belong to the manager instance, so
 * values such as the world bounds reach CreateScene as arguments. Contact, trigger and
 * broken-joint events enter through the callback overrides, and the private vectors and shape-pair
 * tables hold what the processing and sending methods work on. Bodies and colliders take part
 * through list nodes whose heads sit in the manager. Those nodes, reports and tables hold raw
 * pointers, so an object must be taken out of them before it is destroyed.
 */
#pragma once
// The physics manager (class 55, manager slot 9): the project's physics settings, the one kit scene
// of the process (the kit starts and stops with the class), the fixed-step simulation with the
// transform sync before it, the pose write-back and interpolation after it, and the trigger and
// collision messages the kit's reports become.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Modules/Physics/PhysicsQuery.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/PPtr.h"

// Forward declarations are enough because this header uses these classes only by pointer or
// reference. An inline method that looked inside one of them would need its full definition here.
class Collider;
class Rigidbody;
class Transform;

struct ContactReportPoint
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f point;
    Vector3f normal;
    float separation = 0;
};

// One contact pair, handed to the collision messages (side: which object receives it).
struct CollisionReport
{
    // The two-element arrays describe both halves of the pair, while side is a single value, so a
    // receiver's own entry and the other party's entry have to be told apart through it.
    int32_t events = 0;
    uint8_t side = 0;
    Rigidbody* userObjects[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f impulse;
    Vector3f relativeVelocity;
    // Each report owns its contact points, so they stay readable however long the kit keeps the
    // arrays it passed to the callback. The collider pointers inside the points are still not
    // owned.
    std::vector<ContactReportPoint> contacts;
};

struct TriggerReport
{
    int32_t status = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// A collider's warning posted once per step while it is linked.
struct ColliderDeferredMessage
{
    // A non-null prev is what marks a message as linked, so the first message in a list must point
    // back at the head, and unlinking has to set prev to null again. Copying a linked node copies
    // its pointers while the neighbours go on pointing at the original.
    ColliderDeferredMessage* prev = nullptr;
    ColliderDeferredMessage* next = nullptr;
    // Only the pointer is stored, so the text must outlive the link; a string literal does, a
    // temporary string's buffer does not.
    const char* message = nullptr;
    Collider* subject = nullptr;
    uint8_t warning = 1;
    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

// A body's node in the interpolated-body list.
struct InterpolationNode
{
    InterpolationNode* prev = nullptr;
    InterpolationNode* next = nullptr;
    Vector3f previousPosition = Vector3f(0, 0, 0);
    Quaternionf previousRotation = Quaternionf(0, 0, 0, 1);
    Rigidbody* body = nullptr;
    // Starts set, because a new node's previous pose is just the origin with identity rotation and
    // not a pose the body ever had. Blending from it would sweep the body in from the origin.
    uint8_t teleported = 1;
};

// A body's node in one of the depth lists.
struct DepthNode
{
    DepthNode* prev = nullptr;
    DepthNode* next = nullptr;
    // Null in a list head, which is itself a DepthNode. A walk must therefore start at the head's
    // next node before it uses body.
    Rigidbody* body = nullptr;
    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

// The manager is its own callback object through a second base class, so a pointer to that base
// may differ in address from the manager pointer. Convert between them with typed casts, never by
// way of void*.
class PhysicsManager : public GlobalGameManager, public physkit::SimulationEventCallback
{
public:
    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(PhysicsManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(PhysicsManager); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Kit start-up and shutdown (the class's initialise and clean-up hooks).
    static void InitializeClass();
    static void CleanupClass();
    static void CreateScene(bool adaptiveForce, bool usePCM, int broadphaseType, int contactPairsMode, const AABB& worldBounds, int subdivisions);
    static void DestroyScene();
    static void RecreateSceneIfEmpty();

    // Settings.
    bool GetIgnoreCollision(int layer1, int layer2) const;
    void SetIgnoreCollision(int layer1, int layer2, bool ignore);
    void SetDefaultContactOffset(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetClothInterCollisionDistance(float value);
    void SetClothInterCollisionStiffness(float value);
    void UpdateDefaultMaterial();
    const Vector3f& GetGravity() const { return m_Gravity; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    int GetContactsGeneration() const { return m_ContactsGeneration; }
    int GetContactPairsMode() const { return m_ContactPairsMode; }
    int GetBroadphaseType() const { return m_BroadphaseType; }
    // Just stores the number, as do the setters for world bounds and subdivisions below. All three
    // are CreateScene parameters, so calling a setter does not by itself alter a scene that
    // already exists.
    void SetBroadphaseType(int type) { m_BroadphaseType = type; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    void SetWorldBounds(const AABB& bounds) { m_WorldBounds = bounds; }
    int GetWorldSubdivisions() const { return m_WorldSubdivisions; }
    void SetWorldSubdivisions(int value) { m_WorldSubdivisions = value; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool value) { m_QueriesHitBackfaces = value; }
    PhysicsQuery& GetPhysicsQuery() { return m_PhysicsQuery; }
    // The manager's own cooking object, made from the kit's foundation (none without one); no
    // cooking of the physics components uses it.
    physkit::Cooking* GetFastCooker() const { return m_FastCooker; }
    void ReleaseFastCooker();
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    static physkit::Scene* GetScene();

    // The step.
    void AutoSimulate();
    void Simulate(float step);
    void SyncTransforms();
    void AutoSyncTransforms();
    void WaitForPhysicsJobs() {}
    void InterpolateBodies();
    void ResetInterpolatedPoses();
    // The stored settings' defaults, shared by construction and Reset.
    void SetDefaultSettings();
    bool IsSimulating() const { return m_IsSimulating; }

    // Registration of components.
    void RegisterColliderTransform(Collider& collider, bool on);
    void SetRigidbodyTransformInterest(Rigidbody& body, bool on);
    void SetRigidbodyDepth(DepthNode& node, int depth);
    void LinkInterpolationNode(InterpolationNode& node);
    void LinkDeferredMessage(ColliderDeferredMessage& message);
    // The trigger tables keep raw collider pointers, so a collider's pairs must be gone before the
    // collider is, or a later pass over the tables would read a dead object.
    void RemoveTriggerPairsOfCollider(Collider& collider);
    void RemoveTriggerPairsOfRigidbody(Rigidbody& body);
    void PromoteTriggerPairsOfCollider(Collider& collider);
    void PromoteTriggerPairsOfRigidbody(Rigidbody& body);
    void OnHierarchyChanged(Transform& transform);

    // The kit's event callback.
    void onConstraintBreak(void** constraints, uint32_t count) override;
    void onWake(physkit::RigidActor**, uint32_t) override {}
    void onSleep(physkit::RigidActor**, uint32_t) override {}
    void onContact(const physkit::ContactPairHeader& header, const physkit::ContactPair* pairs, uint32_t count) override;
    void onTrigger(physkit::TriggerPair* pairs, uint32_t count) override;

    // For tests: the pair tables' sizes.
    size_t GetTriggerStayCount() const { return m_TriggerStay.size(); }
    size_t GetTriggerEnterCount() const { return m_TriggerEnter.size(); }
    size_t GetCollisionReportCount() const { return m_CollisionReports.size(); }
    size_t GetTriggerReportCount() const { return m_TriggerReports.size(); }
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

private:
    // The key is ordered: (a, b) and (b, a) are two different entries, so lookups must use the
    // same order as insertion. The map sorts by address, which means iteration order can change
    // from run to run.
    typedef std::pair<const physkit::Shape*, const physkit::Shape*> ShapePair;
    struct TriggerPair
    {
        // Marks an entry for removal while it stays in the table. Erasing a map entry invalidates
        // iterators to it, so a loop standing on that entry can flag it and leave the erasing for
        // afterwards.
        uint8_t erase = 0;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    typedef std::map<ShapePair, TriggerPair> TriggerTable;

    void ProcessReports();
    void ProcessTriggerReports();
    void SendTriggerStayMessages();
    void SendCollisionMessages();
    void ProcessBrokenJoints();
    void EraseFlaggedTriggerPairs();
    // Writing struct in the parameter list also declares MessageDescriptor, so this header needs
    // no include for it.
    void SendTriggerMessage(Collider* trigger, Collider* other, const struct MessageDescriptor& message);
    void FlagPair(TriggerTable& table, std::vector<ShapePair>& eraseList, const ShapePair& key);
    void PostDeferredMessages();
    void CapturePreviousPoses();
    void ClearTriggerTables();

    // The settings from here to the subdivisions have no initialisers in the class, and the plain
    // numbers and flags among them are indeterminate until SetDefaultSettings or a load writes
    // them. A new setting needs a default there too.
    Vector3f m_Gravity;
    PPtr<Object> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    bool m_QueriesHitBackfaces;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    int32_t m_ContactsGeneration;
    // With 32 entries of 32 bits, valid layer numbers run from 0 to 31. A stored matrix of 30
    // entries gains entries 30 and 31 as 0xFFFFFFFF, and one of 40 loses its last 8.
    std::vector<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation;
    bool m_AutoSyncTransforms;
    bool m_ClothInterCollisionSettingsToggle;
    int32_t m_ContactPairsMode;
    int32_t m_BroadphaseType;
    AABB m_WorldBounds;
    int32_t m_WorldSubdivisions;

    PhysicsQuery m_PhysicsQuery;
    physkit::Cooking* m_FastCooker = nullptr;
    physkit::Foundation* m_FastCookerFoundation = nullptr;
    void CreateFastCooker();
    bool m_IsSimulating = false;
    // Double matters for a growing clock: near 131072, neighbouring float values lie 0.015625
    // apart, so a step of 0.02 could not be added accurately.
    double m_LastSimulationTime = 0;
    float m_LastSimulationStep = 0;

    std::vector<TriggerReport> m_TriggerReports;
    std::vector<CollisionReport> m_CollisionReports;
    // Joints are recorded as integers, unlike the collider pointers in the other reports, so an
    // entry here cannot dangle.
    std::vector<int32_t> m_BrokenJoints;
    TriggerTable m_TriggerStay;
    TriggerTable m_TriggerEnter;
    // One erase list per table, holding keys and not iterators. FlagPair takes the table and the
    // list as separate arguments, so the two must be passed as a matching pair.
    std::vector<ShapePair> m_TriggerStayErase;
    std::vector<ShapePair> m_TriggerEnterErase;

public:
    InterpolationNode m_InterpolatedBodies;  // list head
    // Holds copies of node pointers, so unlinking a node does not remove it from here. Entries
    // left from an earlier step must not be followed once their body may be gone.
    std::vector<InterpolationNode*> m_CaptureNodes;  // the pose-capture jobs' nodes, kept between steps
    // Valid depths as an index are 0 to 63; a body nested deeper needs its depth limited before it
    // selects a list.
    DepthNode m_DepthLists[64];              // list heads
    ColliderDeferredMessage m_DeferredMessages;  // list head
};

PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

// The layer matrix as stored: exactly 32 entries, missing ones all bits set, extra ones dropped.
void NormalizeLayerCollisionMatrix(std::vector<uint32_t>& matrix);
