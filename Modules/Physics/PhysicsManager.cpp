/*
 * Runs the fixed physics step between the engine's transforms and a physics kit scene.
 * InitializeClass starts the kit, creates the scene and hooks three player loop steps, and
 * CleanupClass undoes this in reverse. A step syncs changed transforms into bodies and colliders,
 * captures poses for interpolation, steps the scene, writes poses back by depth, then sends
 * trigger, collision and joint messages. The kit's callbacks only queue reports; the messages go
 * out after the step. Kit objects live in shared globals, and the kitReady flag there gates much
 * of the code. Bodies, colliders and messages hang in intrusive circular lists whose heads are
 * members of the manager.
 */
#include "Modules/Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsGlue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
    // The change-dispatch systems of the scene: collider scale, collider pose, body pose, body
    // changes made by animation.
    TransformChangeSystemHandle g_ColliderScaleSystem = -1;
    TransformChangeSystemHandle g_ColliderPoseSystem = -1;
    TransformChangeSystemHandle g_BodyPoseSystem = -1;
    TransformChangeSystemHandle g_BodyAnimationSystem = -1;
    TransformHierarchyChangeSystemHandle g_HierarchySystem = -1;
    // Number of registered colliders per GameObject, keyed by its instance ID. The map exists only
    // from the end of InitializeClass until CleanupClass, and RegisterColliderTransform does
    // nothing while it is null.
    std::unordered_map<int32_t, int32_t>* g_ColliderCounts = nullptr;

    // Turns a system handle into its bit in a change mask: handle 3 gives 8. An unregistered
    // handle of -1 gives 0, which selects no system and also avoids a shift by a negative amount.
    uint64_t SystemBit(TransformChangeSystemHandle handle) { return handle >= 0 ? (uint64_t(1) << handle) : 0; }

    // An index outside 0 to 31 counts as not handled, so the shift stays inside a 32-bit mask.
    // Callers use this to skip work for messages no one listens to.
    bool HandlesMessage(const GameObject& go, const MessageDescriptor& message)
    {
        return message.index >= 0 && message.index < 32 && ((go.GetSupportedMessages() >> message.index) & 1) != 0;
    }

    Transform* TransformOf(const TransformAccess& access) { return access.hierarchy->transforms[access.index]; }

    // Does nothing until the hierarchy system is registered, and writes the interest flag only
    // when it differs from the wanted state.
    void SetHierarchyInterest(Transform& transform, bool on)
    {
        if (g_HierarchySystem < 0)
            return;
        const TransformAccess access = transform.GetTransformAccess();
        if (TransformHierarchyChangeDispatch::GetSystemInterested(access, g_HierarchySystem) != on)
            TransformHierarchyChangeDispatch::SetSystemInterested(access, g_HierarchySystem, on);
    }

    // Re-parented transforms of collider objects: their colliders may belong to another body now.
    void ColliderParentsChanged(const TransformAccess* nodes, uint32_t count)
    {
        // The dispatch system calls this without a manager at hand, so the manager is looked up
        // and may be absent. Nodes without a transform are skipped.
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            if (Transform* transform = TransformOf(nodes[i]))
                manager->OnHierarchyChanged(*transform);
    }

    // Counterpart of SetHierarchyInterest for the transform change systems. With no dispatcher or
    // with a handle of -1 the request is dropped, not remembered.
    void SetInterest(Transform& transform, TransformChangeSystemHandle handle, bool on)
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        if (dispatch == nullptr || handle < 0)
            return;
        const TransformAccess access = transform.GetTransformAccess();
        if (dispatch->GetSystemInterested(access, handle) != on)
            dispatch->SetSystemInterested(access, handle, on);
    }

    // Puts interpolated transforms back on their simulated poses in a frame that will run a fixed
    // step, so that code in the step does not start from the smoothed poses InterpolateBodies
    // wrote for display.
    void PhysicsResetInterpolatedTransformPosition()
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        TimeManager* time = GetTimeManagerPtr();
        if (manager != nullptr && time != nullptr && time->ShouldRunFixedStep() && IsWorldPlayingThisFrame())
            manager->ResetInterpolatedPoses();
    }

    void PhysicsFixedUpdate()
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return;
        // Outside play mode no step runs, but transform edits still have to reach the bodies and
        // colliders, so only the sync is done.
        if (IsWorldPlaying())
            manager->AutoSimulate();
        else
            manager->SyncTransforms();
    }

    void PhysicsUpdate()
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager != nullptr && IsWorldPlaying())
            manager->InterpolateBodies();
    }

    // Inserts right after the head of a circular list whose head acts as a sentinel. A head with
    // null links, as UnlinkAll leaves it, is first made to point at itself. The node must not be
    // in a list already, since its old neighbours are not updated.
    template<class Node>
    void LinkFront(Node& head, Node& node)
    {
        if (head.next == nullptr)
            head.next = head.prev = &head;
        node.next = head.next;
        node.prev = &head;
        head.next->prev = &node;
        head.next = &node;
    }

    // Same as LinkFront, but inserts just before the head, so a walk along next visits the nodes
    // in the order they were added.
    template<class Node>
    void LinkBack(Node& head, Node& node)
    {
        if (head.next == nullptr)
            head.next = head.prev = &head;
        node.prev = head.prev;
        node.next = &head;
        head.prev->next = &node;
        head.prev = &node;
    }

    // Detaches every node by setting its links to null, so a node that outlives the manager can
    // still call Unlink without touching freed memory. The head ends up null as well, not pointing
    // at itself, which is why walks over these lists test for null too.
    template<class Node>
    void UnlinkAll(Node& head)
    {
        if (head.next == nullptr)
            return;
        while (head.next != &head)
        {
            Node* node = head.next;
            head.next = node->next;
            node->next = node->prev = nullptr;
        }
        head.next = head.prev = nullptr;
    }
}

// A null prev marks an entry that is in no list, so a second call does nothing. The list is
// circular with a sentinel head, so both neighbours exist and the first and last entries need no
// special case.
void ColliderDeferredMessage::Unlink()
{
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

void DepthNode::Unlink()
{
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

// Forces the matrix to exactly 32 rows. Rows that are missing get all bits set, meaning they
// collide with every layer: 8 stored rows keep their values and rows 8 to 31 become 0xFFFFFFFF.
// Extra rows are cut off. Code that indexes by layer depends on this size.
void NormalizeLayerCollisionMatrix(std::vector<uint32_t>& matrix) { matrix.resize(32, 0xFFFFFFFFu); }

// Shared by the constructor and Reset. It writes members only; the scene sees gravity and the
// bounce threshold when AwakeAfterLoad runs. World bounds and subdivisions are not among these
// defaults and are set by the constructor alone.
void PhysicsManager::SetDefaultSettings()
{
    m_Gravity = Vector3f(0, -9.81f, 0);
    m_BounceThreshold = 2;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_ClothInterCollisionDistance = 0;
    m_ClothInterCollisionStiffness = 0;
    m_ContactsGeneration = 1;
    m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
    m_AutoSimulation = true;
    m_AutoSyncTransforms = true;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
    m_BroadphaseType = 0;
}

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    SetDefaultSettings();
    m_WorldBounds = AABB(Vector3f(0, 0, 0), Vector3f(250, 250, 250));
    m_WorldSubdivisions = 8;
    // An empty list is a head that points at itself. The links hold the address of this member, so
    // the heads must stay where they are while nodes are linked.
    m_InterpolatedBodies.next = m_InterpolatedBodies.prev = &m_InterpolatedBodies;
    for (DepthNode& list : m_DepthLists)
        list.next = list.prev = &list;
    m_DeferredMessages.next = m_DeferredMessages.prev = &m_DeferredMessages;
    // A manager built before the kit is ready skips this and does not receive the scene's events
    // from here.
    if (GetPhysicsGlobals().kitReady)
    {
        UpdateDefaultMaterial();
        GetPhysicsGlobals().scene->setSimulationEventCallback(this);
    }
    CreateFastCooker();
}

PhysicsManager::~PhysicsManager() { ReleaseFastCooker(); }

void PhysicsManager::CreateFastCooker()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (globals.foundation == nullptr)
    {
        // Without a foundation m_FastCooker is not assigned here, so users of the cooker have to
        // expect that there may be none.
        WarningString("Could not initialize FastCooker because PxFoundation is null.");
        return;
    }
    physkit::CookingParams params;
    params.targetPlatform = 3;
    params.skinWidth = 0.025f;
    params.areaTestEpsilon = 0.06f;
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.meshPreprocessFlags = 0;
    params.meshCookingHint = 1;
    params.meshSizePerformanceTradeOff = 0.55f;
    m_FastCooker = physkit::CreateCooking(physkit::kVersion, *globals.foundation, params);
    // Remembered so that ReleaseFastCooker can tell whether the cooker's foundation is still the
    // current one.
    m_FastCookerFoundation = globals.foundation;
}

void PhysicsManager::ReleaseFastCooker()
{
    // A cooker of a foundation that has gone since went with it.
    if (m_FastCooker != nullptr && m_FastCookerFoundation == GetPhysicsGlobals().foundation)
        m_FastCooker->release();
    // Clearing both makes a repeated call harmless. That happens in practice: CleanupClass calls
    // this before it releases the foundation, and the destructor calls it again later.
    m_FastCooker = nullptr;
    m_FastCookerFoundation = nullptr;
}

void PhysicsManager::CleanupBeforeDelete()
{
    // The nodes belong to bodies and colliders, not to the manager, so they are detached and not
    // deleted.
    UnlinkAll(m_InterpolatedBodies);
    for (DepthNode& list : m_DepthLists)
        UnlinkAll(list);
    UnlinkAll(m_DeferredMessages);
    // The callback is removed only if it is still this manager, so another manager that has since
    // registered with the scene keeps receiving its events.
    if (physkit::Scene* scene = GetScene())
        if (scene->getSimulationEventCallback() == this)
            scene->setSimulationEventCallback(nullptr);
    GlobalGameManager::CleanupBeforeDelete();
}

// Pushes the serialized settings into the live scene. CreateScene starts with fixed values for
// gravity and bounce threshold, so this has to run after a scene is made as well as after loading;
// RecreateSceneIfEmpty calls it for that reason.
void PhysicsManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (!globals.kitReady)
        return;
    globals.scene->setGravity(physkit::Vec3{m_Gravity.x, m_Gravity.y, m_Gravity.z});
    globals.scene->setBounceThresholdVelocity(m_BounceThreshold);
    UpdateDefaultMaterial();
}

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    // Without a running kit the settings keep their current values; only the base class is reset.
    if (!GetPhysicsGlobals().kitReady)
        return;
    SetDefaultSettings();
    m_IsSimulating = false;
    m_LastSimulationTime = 0;
    m_LastSimulationStep = 0;
    m_DefaultMaterial = PPtr<Object>();
    UpdateDefaultMaterial();
    ClearTriggerTables();
}

// The tables are keyed by shape pointers. Both erase lists are emptied together with them, because
// a key left behind would refer to a pair that is gone.
void PhysicsManager::ClearTriggerTables()
{
    m_TriggerStay.clear();
    m_TriggerEnter.clear();
    m_TriggerStayErase.clear();
    m_TriggerEnterErase.clear();
}

namespace
{
    // Keeps a solver iteration count within 1 to 255: 0 and negative counts become 1, 6 stays 6,
    // and 256 or 300 become 255.
    int32_t ClampIterations(int32_t count) { return count <= 0 ? 1 : count >= 256 ? 255 : count; }
}

// One function serves reading and writing, so the order and names of the properties are the saved
// format. Settings with a rule are moved through a local copy and assigned only when the property
// was really read; data that lacks it leaves the current value alone.
template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(7);
    const bool reading = transfer.IsReading();
    const bool kitReady = GetPhysicsGlobals().kitReady;
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.TransferWithTypeString(m_DefaultMaterial, "m_DefaultMaterial", "PPtr<PhysicMaterial>");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");

    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    if (reading && transfer.DidReadLastProperty() && kitReady)
        m_SleepThreshold = sleepThreshold;

    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    // Goes through the setter so that a stored value of zero or less is refused and the current
    // offset stays.
    if (reading && transfer.DidReadLastProperty())
        SetDefaultContactOffset(contactOffset);

    int32_t iterations = m_DefaultSolverIterations;
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    if (reading && transfer.DidReadLastProperty() && kitReady)
        m_DefaultSolverIterations = ClampIterations(iterations);
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    if (reading && transfer.DidReadLastProperty() && kitReady)
        m_DefaultSolverVelocityIterations = ClampIterations(velocityIterations);

    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    // Data of version 1 holds this setting under another property name. The rename is handled only
    // in a safe read, which matches properties by name.
    if (transfer.IsSafeRead() && transfer.IsVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();

    float clothDistance = m_ClothInterCollisionDistance;
    transfer.Transfer(clothDistance, "m_ClothInterCollisionDistance");
    if (reading && transfer.DidReadLastProperty())
        SetClothInterCollisionDistance(clothDistance);
    float clothStiffness = m_ClothInterCollisionStiffness;
    transfer.Transfer(clothStiffness, "m_ClothInterCollisionStiffness");
    if (reading && transfer.DidReadLastProperty())
        SetClothInterCollisionStiffness(clothStiffness);

    // Version 3 data stored a bool where there is now a number. True becomes 1, while false or a
    // missing property becomes 0. RecreateSceneIfEmpty turns on the PCM flag only for the value 1.
    if (transfer.IsSafeRead() && transfer.IsVersion(3))
    {
        bool pcm = false;
        transfer.Transfer(pcm, "m_EnablePCM");
        m_ContactsGeneration = transfer.DidReadLastProperty() && pcm ? 1 : 0;
    }
    else
        transfer.Transfer(m_ContactsGeneration, "m_ContactsGeneration");
    transfer.Align();

    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMetaFlagHidden);
    // Loaded data may hold any number of rows, while GetIgnoreCollision and SetIgnoreCollision
    // index up to row 31 without looking at the size.
    if (reading)
        NormalizeLayerCollisionMatrix(m_LayerCollisionMatrix);
    transfer.Align();
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
    transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", 0x800000);
    transfer.Align();
    transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
    transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
    transfer.Transfer(m_WorldBounds, "m_WorldBounds");
    transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(PhysicsManager)

bool PhysicsManager::GetIgnoreCollision(int layer1, int layer2) const
{
    // An invalid layer is reported and answered with false, so the caller sees it as a pair that
    // is not ignored.
    if (layer1 < 0 || layer1 >= 32 || layer2 < 0 || layer2 >= 32)
    {
        ErrorStringFormat("layer numbers must be between 0 and %d", 31);
        return false;
    }
    // A set bit means the layers collide, so ignoring is the cleared bit. If row 3 is 0xFFFFFFDF,
    // bit 5 is clear and the call for layers 3 and 5 returns true.
    return ((m_LayerCollisionMatrix[size_t(layer1)] >> layer2) & 1) == 0;
}

void PhysicsManager::SetIgnoreCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 >= 32 || layer2 < 0 || layer2 >= 32)
    {
        ErrorStringFormat("layer numbers must be between 0 and %d", 31);
        return;
    }
    // Both directions are written to keep the matrix symmetric, since a reader looks at one row
    // only. Ignoring layers 3 and 5 clears bit 5 in row 3 and bit 3 in row 5. For two equal layers
    // the same bit is written twice, which changes nothing.
    for (auto [a, b] : {std::pair<int, int>(layer1, layer2), std::pair<int, int>(layer2, layer1)})
    {
        if (ignore)
            m_LayerCollisionMatrix[size_t(a)] &= ~(1u << b);
        else
            m_LayerCollisionMatrix[size_t(a)] |= 1u << b;
    }
}

// The call is silently dropped while the kit is not ready. The test is written so that zero,
// negative values and NaN all end in the error, with the old offset kept.
void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!GetPhysicsGlobals().kitReady)
        return;
    if (value > 0)
        m_DefaultContactOffset = value;
    else
        ErrorString("The default contact offset must be greater than zero");
}

void PhysicsManager::SetClothInterCollisionDistance(float value)
{
    if (GetPhysicsGlobals().kitReady)
        m_ClothInterCollisionDistance = value;
}

void PhysicsManager::SetClothInterCollisionStiffness(float value)
{
    if (GetPhysicsGlobals().kitReady)
        m_ClothInterCollisionStiffness = value;
}

void PhysicsManager::UpdateDefaultMaterial()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (globals.physics == nullptr)
        return;
    physkit::Material* material = nullptr;
    if (globals.physics->getMaterials(&material, 1, 0) == 1 && material != nullptr)
    {
        material->setDynamicFriction(0.6f);
        material->setStaticFriction(0.6f);
        material->setRestitution(0);
    }
}

// Null before InitializeClass, after DestroyScene and when the kit failed to start, so callers
// have to check.
physkit::Scene* PhysicsManager::GetScene() { return GetPhysicsGlobals().scene; }

PhysicsManager* GetPhysicsManagerPtr() { return static_cast<PhysicsManager*>(GetManagerInSlot(kPhysicsManagerSlot)); }
// Dereferences the slot without a check. Code that can run while no manager exists, such as the
// loop callbacks above, uses GetPhysicsManagerPtr instead.
PhysicsManager& GetPhysicsManager() { return *GetPhysicsManagerPtr(); }

// ---- Kit start-up and shutdown ---------------------------------------------------------------

void PhysicsManager::InitializeClass()
{
    // kitReady is set only near the end, once foundation, physics and scene have been set up. Each
    // earlier failure returns with the globals null, so code that tests them or the flag stays
    // away from the kit.
    PhysicsGlobals& globals = GetPhysicsGlobals();
    globals.foundation = physkit::CreateFoundation(physkit::kVersion, globals.allocator, globals.errorStream);
    if (globals.foundation == nullptr)
    {
        // Physics stays off: no scene, and no component touches a kit object.
        ErrorString("Couldn't load physics");
        return;
    }
    globals.foundation->setErrorLevel(0xFFFFFF7Du);
    physkit::TolerancesScale scale;
    globals.physics = physkit::CreatePhysics(physkit::kVersion, *globals.foundation, scale);
    if (globals.physics == nullptr)
    {
        ErrorString("Couldn't load physics");
        // The foundation is released again so that a failed start leaves nothing behind;
        // CleanupClass returns early when physics is null and would not release it.
        globals.foundation->release();
        globals.foundation = nullptr;
        return;
    }
    // A failure here is only logged, and start-up goes on.
    if (!physkit::InitExtensions(*globals.physics))
        ErrorString("PxInitExtensions failed!");
    physkit::CookingParams cooking;
    cooking.targetPlatform = 3;
    // Lengths grow with the scale and areas with its square. With a length scale of 100 the skin
    // width becomes 2.5 and the area epsilon 0.06 * 100 * 100 = 600.
    cooking.skinWidth = 0.025f * scale.length;
    cooking.areaTestEpsilon = 0.06f * scale.length * scale.length;
    cooking.scale = scale;
    cooking.meshSizePerformanceTradeOff = 0.55f;
    globals.cooking = physkit::CreateCooking(physkit::kVersion, *globals.foundation, cooking);
    // Starts with default options, because the manager's own settings are not used here.
    // RecreateSceneIfEmpty builds a scene from those later.
    CreateScene(false, true, 0, 0, AABB(), 1);
    CreateControllerManager();
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.steps[46] = &PhysicsFixedUpdate;
    callbacks.steps[52] = &PhysicsUpdate;
    callbacks.steps[34] = &PhysicsResetInterpolatedTransformPosition;
    // The check prevents a second registration, which would run the scene rebuild twice for each
    // unload.
    if (!GetGlobalCallbacks().onAfterSceneUnload.IsRegistered(&PhysicsManager::RecreateSceneIfEmpty))
        GetGlobalCallbacks().onAfterSceneUnload.Register(&PhysicsManager::RecreateSceneIfEmpty);
    globals.kitReady = true;
    CreatePhysicsRaycast();
    g_ColliderCounts = new std::unordered_map<int32_t, int32_t>();
}

// Tears down in the reverse order of dependence: controllers before the scene, scene before
// physics, and the foundation last because the cookers and physics were made from it. kitReady
// drops first so that code called during the teardown already sees the kit as off.
void PhysicsManager::CleanupClass()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    globals.kitReady = false;
    DestroyPhysicsRaycast();
    GetGlobalCallbacks().onAfterSceneUnload.Unregister(&PhysicsManager::RecreateSceneIfEmpty);
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    for (int step : {34, 46, 52})
        callbacks.steps[step] = nullptr;
    // Start-up failed in this case, and InitializeClass has already released whatever it had made.
    if (globals.physics == nullptr)
        return;
    ReleaseControllerManager();
    if (globals.scene != nullptr)
        globals.scene->setSimulationEventCallback(nullptr);
    DestroyScene();
    if (globals.cooking != nullptr)
        globals.cooking->release();
    globals.cooking = nullptr;
    physkit::CloseExtensions();
    if (globals.defaultMaterial != nullptr)
        globals.defaultMaterial->release();
    globals.defaultMaterial = nullptr;
    globals.physics->release();
    globals.physics = nullptr;
    // The manager's own cooker goes with the foundation it was made from.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ReleaseFastCooker();
    globals.foundation->release();
    globals.foundation = nullptr;
    delete g_ColliderCounts;
    g_ColliderCounts = nullptr;
}

// Needs globals.physics to be set. The options passed in are given to the scene only at creation,
// so changing such a setting on the manager has no effect on the running scene until a new one is
// made. On failure globals.scene is null, and neither the transform systems nor the default
// material are set up.
void PhysicsManager::CreateScene(bool adaptiveForce, bool usePCM, int broadphaseType, int contactPairsMode, const AABB& worldBounds, int subdivisions)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    const physkit::TolerancesScale& scale = globals.physics->getTolerancesScale();
    physkit::SceneDesc desc;
    desc.scale = scale;
    desc.gravity = physkit::Vec3{0, -9.81f, 0};
    desc.filterShader = &Collider::CollisionFilterShader;
    desc.meshContactMargin = 0.01f * scale.length;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.cpuDispatcher = &globals.dispatcher;
    desc.solverBatchSize = 32;
    desc.maxContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    desc.flags = physkit::kSceneEnableCCD;
    if (adaptiveForce)
        desc.flags |= physkit::kSceneAdaptiveForce;
    // The mode is a pair of bits: 1 adds kinematic pairs, 2 adds kinematic against static pairs, 3
    // adds both and 0 neither.
    if (contactPairsMode & 1)
        desc.flags |= physkit::kSceneKinematicPairs;
    if (contactPairsMode & 2)
        desc.flags |= physkit::kSceneKinematicStaticPairs;
    if (usePCM)
        desc.flags |= physkit::kSceneEnablePCM;
    desc.broadPhaseType = broadphaseType == 1 ? physkit::BroadPhaseType::kMultiBoxPruning : physkit::BroadPhaseType::kSweepAndPrune;
    globals.scene = globals.physics->createScene(desc);
    if (globals.scene == nullptr)
        return;
    // Regions are added for the multi-box broadphase alone. The bounds are stored as centre and
    // half size, so the constructor's values of 0 and 250 span -250 to 250 on each axis, and 8
    // subdivisions give room for 8 * 8 = 64 regions.
    if (broadphaseType == 1 && subdivisions > 0)
    {
        const Vector3f minimum = worldBounds.m_Center - worldBounds.m_Extent;
        const Vector3f maximum = worldBounds.m_Center + worldBounds.m_Extent;
        const physkit::Bounds bounds{{minimum.x, minimum.y, minimum.z}, {maximum.x, maximum.y, maximum.z}};
        std::vector<physkit::Bounds> regions(size_t(subdivisions) * size_t(subdivisions));
        const uint32_t count = physkit::CreateRegionsFromWorldBounds(regions.data(), uint32_t(regions.size()), bounds, uint32_t(subdivisions), 1);
        for (uint32_t i = 0; i < count; ++i)
            (void)globals.scene->addBroadPhaseRegion(regions[i], false);
    }
    RecreateControllerManager();
    globals.scene->setGravity(physkit::Vec3{0, -9.81f, 0});
    // The default material outlives the scene. When the scene is rebuilt the same object is reused
    // and only its values are set back, so pointers to it stay valid.
    if (globals.defaultMaterial != nullptr)
    {
        globals.defaultMaterial->setStaticFriction(1);
        globals.defaultMaterial->setDynamicFriction(1);
        globals.defaultMaterial->setRestitution(0.01f);
    }
    else
        globals.defaultMaterial = globals.physics->createMaterial(1, 1, 0.01f);
    // The handles live as long as the scene and are renewed with it. Without a dispatcher they
    // stay at -1, and SetInterest and SystemBit then do nothing for them.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        g_ColliderScaleSystem = dispatch->RegisterSystem(kTransformInterestScale);
        g_ColliderPoseSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation);
        g_BodyPoseSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
        // Animation gets a system of its own, so that SyncTransforms can tell a body moved by
        // animation from one moved in another way.
        g_BodyAnimationSystem = dispatch->RegisterSystem(kTransformInterestExtra);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        g_HierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeParentChanged, &ColliderParentsChanged);
}

void PhysicsManager::DestroyScene()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(g_ColliderScaleSystem);
        dispatch->UnregisterSystem(g_ColliderPoseSystem);
        dispatch->UnregisterSystem(g_BodyPoseSystem);
        dispatch->UnregisterSystem(g_BodyAnimationSystem);
    }
    // Reset at once, so that interest requests between this call and the next CreateScene are
    // ignored instead of going to a handle that no longer exists.
    g_ColliderScaleSystem = g_ColliderPoseSystem = g_BodyPoseSystem = g_BodyAnimationSystem = -1;
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        hierarchy->UnregisterSystem(g_HierarchySystem);
    g_HierarchySystem = -1;
    if (globals.scene != nullptr)
        globals.scene->release();
    globals.scene = nullptr;
}

// Runs after a scene unload and swaps the kit scene for a fresh one if no actors are left. This is
// where changed adaptive force, PCM, broadphase, contact pair and world bounds settings take
// effect. With a single actor remaining, the old scene stays in use.
void PhysicsManager::RecreateSceneIfEmpty()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (!globals.kitReady || globals.scene == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->ClearTriggerTables();
    // Blocks until results still outstanding have been fetched, so the actor counts below are not
    // read in the middle of a step.
    globals.scene->fetchResults(true);
    if (globals.scene->getNbActors(physkit::kActorTypeDynamic) != 0 || globals.scene->getNbActors(physkit::kActorTypeStatic) != 0)
        return;
    // Detached before the release, so the old scene cannot call back into the manager while it
    // goes away.
    globals.scene->setSimulationEventCallback(nullptr);
    DestroyScene();
    if (manager != nullptr)
        CreateScene(manager->m_EnableAdaptiveForce, manager->m_ContactsGeneration == 1, manager->m_BroadphaseType, manager->m_ContactPairsMode,
                    manager->m_WorldBounds, manager->m_WorldSubdivisions);
    else
        CreateScene(false, true, 0, 0, AABB(), 1);
    if (manager != nullptr && globals.scene != nullptr)
    {
        // A new scene knows neither the event receiver nor the saved gravity and bounce threshold;
        // both lines are needed to bring it to the state of the old one.
        globals.scene->setSimulationEventCallback(manager);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
}

// ---- The step ----------------------------------------------------------------------------------

void PhysicsManager::AutoSimulate()
{
    if (m_AutoSimulation && GetTimeManagerPtr() != nullptr)
        Simulate(GetTimeManager().GetFixedDeltaTime());
}

void PhysicsManager::AutoSyncTransforms()
{
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager::LinkDeferredMessage(ColliderDeferredMessage& message)
{
    // An entry that is already waiting keeps its place, so it is posted once however often it is
    // linked before the next step.
    if (!message.IsLinked())
        LinkBack(m_DeferredMessages, message);
}

// Takes the first entry again on each pass instead of holding a next pointer, so changes to the
// list during logging do no harm. Unlinking before the post also leaves the entry free to be
// queued again.
void PhysicsManager::PostDeferredMessages()
{
    while (m_DeferredMessages.next != nullptr && m_DeferredMessages.next != &m_DeferredMessages)
    {
        ColliderDeferredMessage* entry = m_DeferredMessages.next;
        entry->Unlink();
        core::string text(entry->message);
        text += " ";
        text += GetSceneHierarchyPathText(entry->subject);
        PostLogMessageOnce(text.c_str(), entry->warning ? kLogModeWarning : kLogModeError, entry->subject != nullptr ? entry->subject->GetInstanceID() : 0);
    }
}

void PhysicsManager::Simulate(float step)
{
    // Written as a negated comparison so that zero and NaN are refused along with negative steps.
    if (!(step > 0))
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    // The flag stays set until all messages of the step have been sent, so a handler that calls
    // Simulate from a trigger or collision message ends up here.
    if (m_IsSimulating)
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.");
        return;
    }
    PostDeferredMessages();
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (!globals.kitReady || globals.scene == nullptr)
        return;
    // Has to come before the body count and the step, so that both see transforms changed since
    // the last sync.
    SyncTransforms();
    WaitForPhysicsJobs();
    physkit::SimulationStatistics stats;
    globals.scene->getSimulationStatistics(stats);
    // With no dynamic bodies the step is skipped completely: no callbacks, no stay messages, and
    // the time of the last step is not updated.
    if (stats.nbDynamicBodies == 0)
        return;
    CapturePreviousPoses();
    m_IsSimulating = true;
    // InterpolateBodies uses this time and the step length to work out how far the frame lies past
    // the last step.
    m_LastSimulationTime = GetTimeManagerPtr() != nullptr ? GetTimeManager().GetFixedTime() : 0.0;
    m_LastSimulationStep = step;
    CompletionTask& task = globals.completionTask;
    task.Prepare(*globals.scene);
    if (globals.scene->simulate(step, &task))
    {
        // Gives up the reference held here and then waits for the task to complete. Only after
        // that are the results fetched, and the poses read below depend on them.
        task.removeReference();
        task.Wait();
        globals.scene->fetchResults(true);
    }
    else
        task.setReference(0);

    // Write-back, parents before children.
    for (DepthNode& list : m_DepthLists)
    {
        // Each list holds one depth, and list 0 comes first. Moving a parent carries its children
        // along, so a child's own world pose must be written after its parent's or it would be
        // shifted again.
        for (DepthNode* node = list.next; node != nullptr && node != &list; node = node->next)
        {
            Rigidbody& body = *node->body;
            physkit::RigidDynamic* actor = body.GetActor();
            if (actor == nullptr)
                continue;
            if (body.GetIsKinematic() && body.GetKinematicMoveFlag())
            {
                // A kinematic body with its move flag set takes the opposite direction: the
                // transform is passed to the body through TransformChanged, and nothing is written
                // back.
                body.TransformChanged(true);
                continue;
            }
            // A sleeping body has not moved, so its transform is left alone and no velocity
            // message is sent.
            if (actor->isSleeping())
                continue;
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            Vector3f position;
            Quaternionf rotation;
            FromKitPose(actor->getGlobalPose(), position, rotation);
            body.GetComponentTransform().SetPositionAndRotation(position, rotation);
            if (HandlesMessage(body.GetGameObject(), kOnDidVelocityChangeMessage))
            {
                const physkit::Vec3 v = actor->getLinearVelocity();
                MessageData data;
                data.scriptParameter = nullptr;
                Vector3f velocity(v.x, v.y, v.z);
                // The velocity travels by address: the message's value holds a pointer to it.
                data.SetData<Vector3f*>(&velocity, TYPEOF_BUILTIN(Vector3f));
                // The data points to a local variable, so a receiver must copy the velocity if it
                // needs it after the call.
                body.GetGameObject().SendEngineMessage(kOnDidVelocityChangeMessage, data);
            }
        }
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        (void)dispatch->AnyChanged(SystemBit(g_ColliderPoseSystem) | SystemBit(g_ColliderScaleSystem) | SystemBit(g_BodyPoseSystem));
    // Messages go out after all poses are written, so handlers see every body where the step left
    // it. Flagged pairs are erased afterwards, when no loop over the tables is running.
    ProcessReports();
    EraseFlaggedTriggerPairs();
    m_IsSimulating = false;
}

// Passes transform changes on to the kit side, bodies in the first pass and colliders in the
// second. Only transforms marked through SetInterest are reported, and the two arrays run in
// parallel: bits[i] tells which systems saw a change of accesses[i].
void PhysicsManager::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || !GetPhysicsGlobals().kitReady)
        return;
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    dynamic_array<uint64_t> bits(kMemTempAlloc);
    const uint64_t animationBit = SystemBit(g_BodyAnimationSystem);
    dispatch->GetChangedTransformsAndIndices(SystemBit(g_BodyPoseSystem) | animationBit, accesses, bits);
    for (size_t i = 0; i < accesses.size(); ++i)
    {
        Transform* transform = TransformOf(accesses[i]);
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        // The argument is false when the animation bit is set and true for other changes, so the
        // body can treat the two cases differently. If both bits are set, animation wins.
        if (Rigidbody* body = transform->GetGameObject().QueryComponent<Rigidbody>())
            body->TransformChanged((bits[i] & animationBit) == 0);
    }
    const uint64_t scaleBit = SystemBit(g_ColliderScaleSystem);
    const uint64_t poseBit = SystemBit(g_ColliderPoseSystem);
    dispatch->GetChangedTransformsAndIndices(scaleBit | poseBit, accesses, bits);
    for (size_t i = 0; i < accesses.size(); ++i)
    {
        Transform* transform = TransformOf(accesses[i]);
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        GameObject& go = transform->GetGameObject();
        // An object can carry several colliders, and each of them needs the update, so all
        // components are walked instead of querying for one.
        for (size_t c = 0; c < go.GetComponentCount(); ++c)
        {
            Component* component = go.GetComponentPtrAtIndex(c);
            if (component == nullptr || !component->Is<Collider>())
                continue;
            Collider& collider = static_cast<Collider&>(*component);
            if (bits[i] & scaleBit)
                collider.ScaleChanged();
            if (bits[i] & poseBit)
                collider.TransformChanged(false);
        }
    }
}

namespace
{
    // One interpolated body's pose before the step (a job per node; each writes its node only).
    void CapturePreviousPose(void* userData, unsigned index)
    {
        // Runs as a job, so it touches nothing but its own node. Clearing the teleport mark makes
        // the body eligible for interpolation again after this step. Only mode 1 needs the old
        // pose, since mode 2 works from velocities.
        InterpolationNode& node = *(*static_cast<std::vector<InterpolationNode*>*>(userData))[index];
        node.teleported = 0;
        if (node.body->GetInterpolation() == 1 && node.body->GetActor() != nullptr)
            node.body->GetGlobalPose(node.previousPosition, node.previousRotation);
    }
}

// The poses are captured by jobs over the interpolated bodies and waited for before the step
// starts: the library's poses change in place while it steps.
void PhysicsManager::CapturePreviousPoses()
{
    // The list is copied into an array because the jobs address nodes by index. The array is a
    // member, so its memory is reused from step to step.
    m_CaptureNodes.clear();
    for (InterpolationNode* node = m_InterpolatedBodies.next; node != nullptr && node != &m_InterpolatedBodies; node = node->next)
        m_CaptureNodes.push_back(node);
    if (m_CaptureNodes.empty())
        return;
    // Without a job queue the same function runs in a plain loop, with the same result.
    if (!IsJobQueueCreated())
    {
        for (size_t i = 0; i < m_CaptureNodes.size(); ++i)
            CapturePreviousPose(&m_CaptureNodes, unsigned(i));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &CapturePreviousPose, &m_CaptureNodes, int(m_CaptureNodes.size()));
    // The wait is needed both for the step that follows and because the jobs read m_CaptureNodes
    // through a pointer.
    SyncFence(fence);
}

// Writes display poses to the transforms for frames that fall between steps. The kit's actors are
// not moved; ResetInterpolatedPoses restores the simulated poses before the next step.
void PhysicsManager::InterpolateBodies()
{
    if (m_InterpolatedBodies.next == nullptr || m_InterpolatedBodies.next == &m_InterpolatedBodies)
        return;
    // Moves made by other code have to reach the bodies first, or the poses written below would
    // overwrite them.
    SyncTransforms();
    const double now = GetTimeManagerPtr() != nullptr ? GetTimeManager().GetCurTime() : 0.0;
    const float elapsed = float(now - m_LastSimulationTime);
    // Share of a step that has passed since the last one, held within 0 to 1. With a step of 0.02,
    // a last step at 1.000 and the present at 1.015, the factor is 0.75. A step length of 0,
    // before any simulation, gives 0.
    float factor = m_LastSimulationStep > 0 ? elapsed / m_LastSimulationStep : 0.0f;
    factor = factor < 0 ? 0 : factor > 1 ? 1 : factor;
    std::vector<std::pair<int, InterpolationNode*>> order;
    for (InterpolationNode* node = m_InterpolatedBodies.next; node != &m_InterpolatedBodies; node = node->next)
        order.push_back({node->body->GetComponentTransform().GetDepth(), node});
    // Shallow transforms first, for the same reason as the write-back in Simulate: writing a
    // parent moves its children. The sort is stable, so bodies of equal depth keep their list
    // order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order)
    {
        InterpolationNode& node = *entry.second;
        Rigidbody& body = *node.body;
        // A teleported body has no meaningful path from its previous pose and is left where it is
        // until the next capture clears the mark.
        if (node.teleported || body.GetActor() == nullptr || body.GetActor()->isSleeping())
            continue;
        Vector3f position;
        Quaternionf rotation;
        body.GetGlobalPose(position, rotation);
        // Mode 2 predicts ahead from the current velocity. It uses the raw elapsed time, not the
        // clamped factor: at a speed of 2 and 0.015 seconds after the step, the body is shown 0.03
        // further on.
        if (body.GetInterpolation() == 2)
        {
            const physkit::Vec3 v = body.GetActor()->getLinearVelocity();
            const physkit::Vec3 w = body.GetActor()->getAngularVelocity();
            position = position + Vector3f(v.x, v.y, v.z) * elapsed;
            const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
            Quaternionf delta(0, 0, 0, 1);
            if (length > 1e-5f)
            {
                // Builds the turn made during the elapsed time as a quaternion. Dividing the sine
                // by the length turns w into a unit axis times the sine of half the angle. For w =
                // (0, 2, 0) and 0.015 seconds the half angle is 0.015, which gives about (0,
                // 0.015, 0, 0.9999). The length test above avoids a division by zero.
                const float s = std::sin(length * elapsed / 2) / length;
                Quaternionf q(w.x * s, w.y * s, w.z * s, std::cos(length * elapsed / 2));
                const float m = Magnitude(q);
                if (m >= 1e-5f)
                    delta = q / m;
            }
            rotation = delta * rotation;
        }
        else if (body.GetInterpolation() == 1)
        {
            // Mode 1 blends from the previous pose to the current one, so the display trails the
            // simulation by up to one step. With x going from 1 to 2 and a factor of 0.75, the
            // result is 2 * 0.75 + 1 * 0.25 = 1.75.
            position = position * factor + node.previousPosition * (1 - factor);
            rotation = Slerp(node.previousRotation, rotation, factor);
        }
        else
            continue;
        body.GetComponentTransform().SetPositionAndRotation(position, rotation);
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        (void)dispatch->AnyChanged(SystemBit(g_ColliderPoseSystem) | SystemBit(g_ColliderScaleSystem) | SystemBit(g_BodyPoseSystem));
}

void PhysicsManager::ResetInterpolatedPoses()
{
    if (m_InterpolatedBodies.next == nullptr || m_InterpolatedBodies.next == &m_InterpolatedBodies)
        return;
    // Done first so that a transform moved by other code since the last frame is taken into the
    // body, not overwritten by the old pose.
    SyncTransforms();
    for (InterpolationNode* node = m_InterpolatedBodies.next; node != &m_InterpolatedBodies; node = node->next)
    {
        Rigidbody& body = *node->body;
        if (body.GetActor() == nullptr || body.GetActor()->isSleeping())
            continue;
        Vector3f position;
        Quaternionf rotation;
        body.GetGlobalPose(position, rotation);
        body.GetComponentTransform().SetPositionAndRotation(position, rotation);
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        (void)dispatch->AnyChanged(SystemBit(g_ColliderPoseSystem) | SystemBit(g_ColliderScaleSystem) | SystemBit(g_BodyPoseSystem));
}

// ---- Registration ------------------------------------------------------------------------------

void PhysicsManager::RegisterColliderTransform(Collider& collider, bool on)
{
    // Switching on and off must be balanced, because the interest of a transform is counted over
    // all colliders of its GameObject.
    if (g_ColliderCounts == nullptr)
        return;
    const int32_t id = collider.GetGameObjectInstanceID();
    Transform& transform = collider.GetComponentTransform();
    if (on)
    {
        int32_t& count = (*g_ColliderCounts)[id];
        // Only the first collider switches the interest on and only the last one switches it off.
        // With two colliders the count goes 1, 2, 1, 0, and the dispatchers are touched at the
        // first and last of these. Removing one too early would cut off its sibling.
        if (++count == 1)
        {
            SetInterest(transform, g_ColliderPoseSystem, true);
            SetInterest(transform, g_ColliderScaleSystem, true);
            SetHierarchyInterest(transform, true);
        }
        return;
    }
    auto found = g_ColliderCounts->find(id);
    if (found == g_ColliderCounts->end())
        return;
    if (--found->second <= 0)
    {
        g_ColliderCounts->erase(found);
        SetInterest(transform, g_ColliderPoseSystem, false);
        SetInterest(transform, g_ColliderScaleSystem, false);
        SetHierarchyInterest(transform, false);
    }
}

void PhysicsManager::SetRigidbodyTransformInterest(Rigidbody& body, bool on)
{
    SetInterest(body.GetComponentTransform(), g_BodyPoseSystem, on);
    SetInterest(body.GetComponentTransform(), g_BodyAnimationSystem, on);
}

void PhysicsManager::SetRigidbodyDepth(DepthNode& node, int depth)
{
    node.Unlink();
    // Depths from 63 on report an error and share list 63. Bodies at depths 64 and 70 then lie in
    // one list in the order they were linked, so the rule of parents before children no longer
    // holds among them. Negative depths go to list 0.
    if (depth >= 63)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = 63;
    }
    LinkBack(m_DepthLists[depth < 0 ? 0 : depth], node);
}

// Does not unlink first, unlike SetRigidbodyDepth, so the node must not be in a list when this is
// called.
void PhysicsManager::LinkInterpolationNode(InterpolationNode& node) { LinkFront(m_InterpolatedBodies, node); }

// Marks a pair for removal without touching the table's structure. A pair that is absent or
// already marked is left alone, which keeps its key from being queued twice.
void PhysicsManager::FlagPair(TriggerTable& table, std::vector<ShapePair>& eraseList, const ShapePair& key)
{
    auto found = table.find(key);
    if (found == table.end() || found->second.erase)
        return;
    found->second.erase = 1;
    eraseList.push_back(key);
}

// Pairs are only flagged, because a message handler may lead here while SendTriggerStayMessages is
// looping over the same table. Flagged pairs get no more stay messages, and
// EraseFlaggedTriggerPairs removes them at the end of a step.
void PhysicsManager::RemoveTriggerPairsOfCollider(Collider& collider)
{
    for (auto [table, erase] : {std::pair(&m_TriggerStay, &m_TriggerStayErase), std::pair(&m_TriggerEnter, &m_TriggerEnterErase)})
        for (auto& entry : *table)
            if (!entry.second.erase && (entry.second.trigger == &collider || entry.second.other == &collider))
            {
                entry.second.erase = 1;
                erase->push_back(entry.first);
            }
}

// Finds pairs through the colliders' present body, so it has to run while they still report this
// body.
void PhysicsManager::RemoveTriggerPairsOfRigidbody(Rigidbody& body)
{
    for (auto [table, erase] : {std::pair(&m_TriggerStay, &m_TriggerStayErase), std::pair(&m_TriggerEnter, &m_TriggerEnterErase)})
        for (auto& entry : *table)
            if (!entry.second.erase && (entry.second.trigger->GetRigidbody() == &body || entry.second.other->GetRigidbody() == &body))
            {
                entry.second.erase = 1;
                erase->push_back(entry.first);
            }
}

// A pair is filed under m_TriggerEnter when no receiver handled stay messages at first touch.
// Copying it to m_TriggerStay makes it receive them from now on. The original entry remains, so a
// pair can be in both tables, and code that ends a touch has to look at both.
void PhysicsManager::PromoteTriggerPairsOfCollider(Collider& collider)
{
    for (const auto& entry : m_TriggerEnter)
        if (entry.second.trigger == &collider || entry.second.other == &collider)
            m_TriggerStay[entry.first] = TriggerPair{0, entry.second.trigger, entry.second.other};
}

void PhysicsManager::PromoteTriggerPairsOfRigidbody(Rigidbody& body)
{
    for (const auto& entry : m_TriggerEnter)
        if (entry.second.trigger->GetRigidbody() == &body || entry.second.other->GetRigidbody() == &body)
            m_TriggerStay[entry.first] = TriggerPair{0, entry.second.trigger, entry.second.other};
}

void PhysicsManager::OnHierarchyChanged(Transform& transform)
{
    GameObject& go = transform.GetGameObject();
    for (size_t c = 0; c < go.GetComponentCount(); ++c)
        if (Component* component = go.GetComponentPtrAtIndex(c); component != nullptr && component->Is<Collider>())
            static_cast<Collider*>(component)->ReattachIfRigidbodyChanged();
}

// ---- Reports -----------------------------------------------------------------------------------

void PhysicsManager::onTrigger(physkit::TriggerPair* pairs, uint32_t count)
{
    // Called by the kit as it hands out results, so it only records. ProcessTriggerReports sends
    // the messages later.
    for (uint32_t i = 0; i < count; ++i)
    {
        const physkit::TriggerPair& pair = pairs[i];
        TriggerReport report;
        report.status = int32_t(pair.status);
        if (pair.flags & (physkit::kTriggerRemovedTriggerShape | physkit::kTriggerRemovedOtherShape))
        {
            // A removed shape may no longer be read, so its userData is off limits. The pointers
            // serve purely as a key, and the colliders come from the table entry stored at first
            // touch. A pair found in both tables is flagged in both but yields one report; a pair
            // in neither is dropped.
            const ShapePair key(pair.triggerShape, pair.otherShape);
            bool found = false;
            for (auto [table, erase] : {std::pair(&m_TriggerStay, &m_TriggerStayErase), std::pair(&m_TriggerEnter, &m_TriggerEnterErase)})
            {
                auto entry = table->find(key);
                if (entry == table->end() || entry->second.erase)
                    continue;
                report.trigger = entry->second.trigger;
                report.other = entry->second.other;
                entry->second.erase = 1;
                erase->push_back(key);
                found = true;
            }
            if (!found)
                continue;
        }
        else
        {
            report.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            report.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        m_TriggerReports.push_back(report);
    }
}

// Copies all that the messages will need into reports, because the kit's contact data is valid
// only during the callback. Pairs with a removed actor or shape are left out, as their userData
// cannot be relied on.
void PhysicsManager::onContact(const physkit::ContactPairHeader& header, const physkit::ContactPair* pairs, uint32_t count)
{
    if ((header.flags & (physkit::kHeaderRemovedActor0 | physkit::kHeaderRemovedActor1)) || count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const physkit::ContactPair& pair = pairs[i];
        if (pair.flags & (physkit::kPairRemovedShape0 | physkit::kPairRemovedShape1))
            continue;
        CollisionReport report;
        report.events = int32_t(pair.events);
        for (int side = 0; side < 2; ++side)
        {
            // Stays null when the actor is missing or carries no body; SendCollisionMessages then
            // addresses the collider instead.
            report.userObjects[side] = header.actors[side] != nullptr ? static_cast<Rigidbody*>(header.actors[side]->userData) : nullptr;
            report.colliders[side] = static_cast<Collider*>(pair.shapes[side]->userData);
        }
        if (pair.contactCount > 0)
        {
            std::vector<physkit::ContactPairPoint> points(pair.contactCount);
            const uint32_t extracted = pair.extractContacts(points.data(), pair.contactCount);
            Vector3f impulse(0, 0, 0);
            for (uint32_t p = 0; p < extracted; ++p)
            {
                ContactReportPoint point;
                point.collider0 = report.colliders[0];
                point.collider1 = report.colliders[1];
                point.point = Vector3f(points[p].position.x, points[p].position.y, points[p].position.z);
                point.normal = Vector3f(points[p].normal.x, points[p].normal.y, points[p].normal.z);
                point.separation = points[p].separation;
                report.contacts.push_back(point);
                impulse = impulse + Vector3f(points[p].impulse.x, points[p].impulse.y, points[p].impulse.z);
            }
            // The sum over the points counts only if the kit supplied impulses; otherwise the
            // report's own initial value stands.
            if (pair.flags & physkit::kPairHasImpulses)
                report.impulse = impulse;
        }
        Vector3f velocities[2] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        for (int side = 0; side < 2; ++side)
            if (header.actors[side] != nullptr && header.actors[side]->isDynamic())
            {
                const physkit::Vec3 v = static_cast<physkit::RigidDynamic*>(header.actors[side])->getLinearVelocity();
                velocities[side] = Vector3f(v.x, v.y, v.z);
            }
        // Velocity of side 0 as seen from side 1, with anything not dynamic counted as at rest. A
        // body falling at (0, -3, 0) onto a static floor gives (0, -3, 0) if it is side 0 and (0,
        // 3, 0) if it is side 1.
        report.relativeVelocity = velocities[0] - velocities[1];
        m_CollisionReports.push_back(std::move(report));
    }
}

void PhysicsManager::onConstraintBreak(void** constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Joint* joint = static_cast<Joint*>(constraints[i]);
        // Stored as an instance ID and not as a pointer, because the joint may be destroyed by a
        // trigger or collision handler before ProcessBrokenJoints gets to it.
        if (joint != nullptr)
            m_BrokenJoints.push_back(joint->GetInstanceID());
    }
}

// Immediate destruction is barred while trigger and collision messages go out, since the reports
// and tables hold raw collider pointers that a handler could otherwise leave dangling. The
// previous flags are restored, not cleared, in case they were already set. Broken joints come last
// because that step destroys objects itself.
void PhysicsManager::ProcessReports()
{
    const uint32_t old = SetDisallowedOperationFlags(GetDisallowedOperationFlags() | kDisallowImmediateDestruction);
    ProcessTriggerReports();
    SendTriggerStayMessages();
    SendCollisionMessages();
    SetDisallowedOperationFlags(old);
    ProcessBrokenJoints();
}

namespace
{
    // The component that speaks for a collider: its body if it has one, otherwise the collider
    // itself.
    Component* AttachedBodyOr(Collider* collider)
    {
        Rigidbody* body = collider->GetRigidbody();
        return body != nullptr ? static_cast<Component*>(body) : collider;
    }
}

void PhysicsManager::ProcessTriggerReports()
{
    std::vector<TriggerReport> reports;
    // Swapped out first, so the loop works on a list that nothing can add to while handlers run.
    reports.swap(m_TriggerReports);
    for (const TriggerReport& report : reports)
    {
        // An earlier handler may have caused a collider to lose its shape. Without one there is no
        // key for the pair, and no message is sent.
        if (report.trigger->GetShape() == nullptr || report.other->GetShape() == nullptr)
            continue;
        const ShapePair key(report.trigger->GetShape(), report.other->GetShape());
        if (report.status == physkit::kPairNotifyTouchLost)
        {
            // The pair may be in either table or, after a promotion, in both.
            FlagPair(m_TriggerStay, m_TriggerStayErase, key);
            FlagPair(m_TriggerEnter, m_TriggerEnterErase, key);
            SendTriggerMessage(report.trigger, report.other, kOnTriggerExitMessage);
        }
        else if (report.status == physkit::kPairNotifyTouchFound)
        {
            // Pairs for which no involved object handles stay messages go to m_TriggerEnter, which
            // is not walked in each step. A pair filed under m_TriggerStay here gets its first
            // stay message in this same step, right after the enter message.
            const bool stay = HandlesMessage(report.trigger->GetGameObject(), kOnTriggerStayMessage) ||
                              HandlesMessage(report.other->GetGameObject(), kOnTriggerStayMessage) ||
                              HandlesMessage(AttachedBodyOr(report.other)->GetGameObject(), kOnTriggerStayMessage) ||
                              HandlesMessage(AttachedBodyOr(report.trigger)->GetGameObject(), kOnTriggerStayMessage);
            (stay ? m_TriggerStay : m_TriggerEnter)[key] = TriggerPair{0, report.trigger, report.other};
            SendTriggerMessage(report.trigger, report.other, kOnTriggerEnterMessage);
        }
    }
}

// The trigger and the other side's body, or its collider if it has none, are both told about each
// other. Two extra sends cover receivers on separate objects: the other collider if it is itself a
// trigger, and the trigger's own body. With trigger T and solid collider C on a child of body B, T
// gets C and B gets T, but C gets nothing.
void PhysicsManager::SendTriggerMessage(Collider* trigger, Collider* other, const MessageDescriptor& message)
{
    auto send = [&](Component* receiver, Collider* argument) {
        MessageData data;
        data.SetData<Object*>(argument, TYPEOF(Collider));
        receiver->SendEngineMessage(message, data);
    };
    send(trigger, other);
    Component* otherReceiver = AttachedBodyOr(other);
    send(otherReceiver, trigger);
    if (otherReceiver->GetGameObjectPtr() != other->GetGameObjectPtr() && other->GetIsTrigger())
        send(other, trigger);
    Component* triggerBody = trigger->GetRigidbody();
    if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger->GetGameObjectPtr())
        send(triggerBody, other);
}

void PhysicsManager::SendTriggerStayMessages()
{
    for (auto& entry : m_TriggerStay)
    {
        if (entry.second.erase)
            continue;
        Collider* trigger = entry.second.trigger;
        Collider* other = entry.second.other;
        // The shapes must still be the ones in the key. If a collider has lost its shape or
        // received a new one, the entry is stale and is flagged instead of being reported; a touch
        // with the new shape is filed under its own key.
        if (trigger->GetShape() == entry.first.first && other->GetShape() != nullptr && other->GetShape() == entry.first.second)
            SendTriggerMessage(trigger, other, kOnTriggerStayMessage);
        else
        {
            entry.second.erase = 1;
            m_TriggerStayErase.push_back(entry.first);
        }
    }
}

void PhysicsManager::SendCollisionMessages()
{
    std::vector<CollisionReport> reports;
    reports.swap(m_CollisionReports);
    // The events of a pair are bits, so one report can send several messages, in this order:
    // enter, exit, stay.
    const std::pair<int, const MessageDescriptor*> kEvents[] = {
        {physkit::kPairNotifyTouchFound, &kOnCollisionEnterMessage},
        {physkit::kPairNotifyTouchLost, &kOnCollisionExitMessage},
        {physkit::kPairNotifyTouchPersists, &kOnCollisionStayMessage},
    };
    for (CollisionReport& report : reports)
    {
        for (const auto& event : kEvents)
        {
            if (!(report.events & event.first))
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Both receivers are handed the same report, and this field tells which side is
                // being addressed. The message carries a pointer to the report, which is gone once
                // this method returns, so receivers must copy what they keep.
                report.side = side;
                Component* receiver = report.userObjects[side] != nullptr ? static_cast<Component*>(report.userObjects[side])
                                                                          : static_cast<Component*>(report.colliders[side]);
                if (receiver == nullptr)
                    continue;
                MessageData data;
                data.SetData<CollisionReport*>(&report, TYPEOF_BUILTIN(Collision));
                receiver->SendEngineMessage(*event.second, data);
            }
        }
    }
}

namespace
{
    // Resolves the ID afresh on each call and gives null for a joint that is destroyed, detached
    // or on an inactive object.
    Joint* ActiveJoint(int32_t instanceID)
    {
        Object* object = PPtr<Object>(instanceID);
        if (object == nullptr || !object->Is(TYPEOF(Joint)))
            return nullptr;
        Joint* joint = static_cast<Joint*>(object);
        return joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActiveInHierarchy() ? joint : nullptr;
    }
}

void PhysicsManager::ProcessBrokenJoints()
{
    std::vector<int32_t> broken;
    broken.swap(m_BrokenJoints);
    std::vector<float> forces(broken.size(), 0.0f);
    // All forces are read before any message is sent or joint destroyed, so a handler for one
    // joint cannot change the value reported for the next. Only the linear part counts: (3, 4, 0)
    // is reported as 5. Joints that are not active keep 0.
    for (size_t i = 0; i < broken.size(); ++i)
    {
        if (Joint* joint = ActiveJoint(broken[i]))
        {
            Vector3f linear, angular;
            joint->GetConstraintForce(linear, angular);
            forces[i] = Magnitude(linear);
        }
    }
    for (size_t i = 0; i < broken.size(); ++i)
    {
        if (Joint* joint = ActiveJoint(broken[i]))
        {
            // Keeps the joint alive while its own break message is being delivered; the
            // destruction follows below with the old flags back in place.
            const uint32_t old = SetDisallowedOperationFlags(GetDisallowedOperationFlags() | kDisallowImmediateDestruction);
            MessageData data;
            data.SetData<float>(forces[i], TYPEOF_BUILTIN(float));
            joint->GetGameObject().SendEngineMessage(kOnJointBreakMessage, data);
            SetDisallowedOperationFlags(old);
        }
        // Looked up again because the handler may have removed the joint. Being active is not
        // required here, so a broken joint on an inactive object gets no message but is still
        // destroyed.
        Object* object = PPtr<Object>(broken[i]);
        if (object != nullptr && object->Is(TYPEOF(Joint)) && static_cast<Joint*>(object)->GetGameObjectPtr() != nullptr)
            (void)DestroyObjectChecked(object, false);
    }
}

// Runs at the end of a step, when nothing is looping over the tables.
void PhysicsManager::EraseFlaggedTriggerPairs()
{
    for (auto [table, erase] : {std::pair(&m_TriggerStay, &m_TriggerStayErase), std::pair(&m_TriggerEnter, &m_TriggerEnterErase)})
    {
        for (const ShapePair& key : *erase)
        {
            auto found = table->find(key);
            // The flag is checked again because a pair can be lost and found within one step. The
            // new touch overwrites the entry with the flag at 0 while its key is still queued, and
            // such a pair has to stay.
            if (found != table->end() && found->second.erase)
                table->erase(found);
        }
        erase->clear();
    }
}
