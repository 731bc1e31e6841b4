/*
 * Evaluates the active constraints when a player loop step fires. Update gathers them with integer
 * keys, highest first, where a key is larger the more other constraints rely on the result.
 * Neighbours with equal keys form one batch, which is evaluated on the workers and written to the
 * targets before the next batch is built, so later batches see earlier results. A single global
 * manager is created and destroyed by registered callbacks, which also hook and unhook the step.
 */
#include "Runtime/Animation/ConstraintManager.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace jorvane
{
    namespace
    {
        ConstraintManager* s_Manager = nullptr;

        // The phase must match as well as the step name. Returns -1 without a match, so callers
        // test the result before indexing the callbacks.
        int FindConstraintStep()
        {
            for (int step = 0; step < kPlayerLoopStepCount; ++step)
                if (std::strcmp(GetPlayerLoopStepName(step), "ConstraintManagerUpdate") == 0 &&
                    std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PreLateUpdate") == 0)
                    return step;
            return -1;
        }

        void ConstraintManagerStep()
        {
            if (s_Manager != nullptr)
                s_Manager->Update();
        }

        typedef std::unordered_set<const ConstraintComponent*> ConstraintSet;

        Transform* TransformOf(const GameObject* gameObject)
        {
            return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
        }

        // Only constraints new to the set go to added, which may be null; CollectDependencies
        // relies on this to follow a constraint once.
        void AddConstraintsOf(const GameObject& gameObject, ConstraintSet& set, dynamic_array<const ConstraintComponent*>* added)
        {
            for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
                if (const ConstraintComponent* c = AsEvaluableConstraint(gameObject.GetComponentPtrAtIndex(i)))
                    if (set.insert(c).second && added != nullptr)
                        added->push_back(c);
        }

        // The constraints on the transform's game object and below it (active game objects only).
        void CollectBelow(const Transform& transform, ConstraintSet& set)
        {
            const GameObject* gameObject = transform.GetGameObjectPtr();
            // Ends the descent, so constraints below an inactive object are not counted either.
            if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                return;
            AddConstraintsOf(*gameObject, set, nullptr);
            for (size_t i = 0; i < transform.GetChildCount(); ++i)
                CollectBelow(transform.GetChild(i), set);
        }

        // What the constraint depends on: the constraints on each source's game object and its
        // ancestors, and recursively what those depend on.
        void CollectDependencies(const ConstraintComponent& constraint, ConstraintSet& set)
        {
            // Two constraints that depend on each other do not recurse forever, because the shared
            // set admits each once; both then land in the set.
            dynamic_array<const ConstraintComponent*> added(kMemTempAlloc);
            for (const ConstraintSource& source : constraint.GetSources())
            {
                // Ancestors count because a constraint that moves a parent moves the source with
                // it. An id that resolves to null adds nothing.
                for (Transform* t = PPtr<Transform>(source.sourceTransform).Resolve(); t != nullptr; t = t->GetParent())
                    if (const GameObject* gameObject = t->GetGameObjectPtr())
                        AddConstraintsOf(*gameObject, set, &added);
            }
            for (const ConstraintComponent* c : added)
                CollectDependencies(*c, set);
        }

        // Compares bits, not values: 0.0 and -0.0 differ, while a NaN matches an identical NaN,
        // which == would report as changed each time.
        bool BitwiseEqual(const float* a, const float* b, size_t count) { return std::memcmp(a, b, count * sizeof(float)) == 0; }
    }

    // Null for a null object, another type, or a constraint that is inactive or without sources.
    // ConstraintComponent does not derive from Object, so the sideways cast needs dynamic_cast.
    ConstraintComponent* AsEvaluableConstraint(Object* object)
    {
        ConstraintComponent* constraint = dynamic_cast<ConstraintComponent*>(object);
        if (constraint == nullptr || !constraint->IsActive() || constraint->GetSources().empty())
            return nullptr;
        return constraint;
    }

    void ConstraintManager::GatherConstraints(dynamic_array<ConstraintEntry>& entries)
    {
        entries.clear();
        VisitRunLists([&](Behaviour& behaviour) {
            if (ConstraintComponent* constraint = AsEvaluableConstraint(&behaviour))
                entries.push_back(ConstraintEntry{0, constraint});
        });
        if (entries.empty())
            return;

        // Counting from the back ranks the first visited constraint of an object highest: three on
        // one object get 3, 2 and 1.
        std::unordered_map<const GameObject*, int32_t> perObject;
        for (size_t i = entries.size(); i-- > 0;)
            entries[i].key = ++perObject[entries[i].constraint->GetConstrainedGameObject()];

        // A constraint on a parent should precede those on its descendants, so it gains one for
        // each found below. Two on a parent and one on its child give 2+1=3, 1+1=2 and 1.
        for (ConstraintEntry& entry : entries)
        {
            const GameObject* own = entry.constraint->GetConstrainedGameObject();
            ConstraintSet below;
            if (const Transform* transform = TransformOf(own))
                CollectBelow(*transform, below);
            for (const ConstraintComponent* c : below)
                if (c->GetConstrainedGameObject() != own)
                    ++entry.key;
        }

        // The sums read this copy because entry.key changes in the loop and live keys would make
        // the outcome depend on visiting order. If A reads from B and B from C, all starting at 1,
        // B becomes 1+1=2 and C 1+1+1=3, so C runs first, then B, then A.
        dynamic_array<int32_t> keys(kMemTempAlloc);
        for (const ConstraintEntry& entry : entries)
            keys.push_back(entry.key);
        for (size_t e = 0; e < entries.size(); ++e)
        {
            ConstraintSet dependencies;
            CollectDependencies(*entries[e].constraint, dependencies);
            for (ConstraintEntry& other : entries)
                if (dependencies.count(other.constraint) != 0)
                    other.key += keys[e];
        }

        std::stable_sort(entries.begin(), entries.end(), [](const ConstraintEntry& a, const ConstraintEntry& b) { return a.key > b.key; });
    }

    void ConstraintManager::Update()
    {
        IntegrateLists();
        dynamic_array<ConstraintEntry> entries(kMemTempAlloc);
        GatherConstraints(entries);
        for (size_t first = 0; first < entries.size();)
        {
            // Equal keys are adjacent after the sort: keys 3, 2, 2, 1 give batches of 1, 2 and 1
            // constraints.
            size_t last = first;
            while (last < entries.size() && entries[last].key == entries[first].key)
                ++last;
            ConstraintJobBatch batch;
            for (size_t i = first; i < last; ++i)
            {
                ConstraintComponent* c = entries[i].constraint;
                // An entry of none of these five types adds no record, so indices into the batch
                // need not match those into entries.
                if (auto* position = dynamic_cast<PositionConstraint*>(c))
                    batch.data.push_back(ConstraintJobData::FromPositionConstraint(*position));
                else if (auto* rotation = dynamic_cast<RotationConstraint*>(c))
                    batch.data.push_back(ConstraintJobData::FromRotationConstraint(*rotation));
                else if (auto* scale = dynamic_cast<ScaleConstraint*>(c))
                    batch.data.push_back(ConstraintJobData::FromScaleConstraint(*scale));
                else if (auto* aim = dynamic_cast<AimConstraint*>(c))
                    batch.data.push_back(ConstraintJobData::FromAimConstraint(*aim));
                else if (auto* parent = dynamic_cast<ParentConstraint*>(c))
                    batch.data.push_back(ConstraintJobData::FromParentConstraint(*parent));
            }
            // Must come before the continue, or a run without records would repeat forever.
            first = last;
            if (batch.data.empty())
                continue;
            RunConstraintBatch(batch);
            // The workers are done by now. Targets without a hierarchy are skipped because
            // ApplyConstraintResult dereferences it unchecked.
            for (size_t i = 0; i < batch.data.size(); ++i)
                if (batch.data[i].target.hierarchy != nullptr)
                    ApplyConstraintResult(batch.data[i].target, batch.results[i], batch.flags[i]);
        }
    }

    // Writes the flagged channels that differ from the local transform and returns whether
    // anything was written.
    bool ApplyConstraintResult(TransformAccess target, const ConstraintResult& result, uint32_t flags)
    {
        Transform* transform = target.hierarchy->transforms[target.index];
        // Refers to live storage, so all three comparisons are made before the first setter runs.
        const TransformTRS& current = target.hierarchy->localTransforms[target.index];
        const Vector3f position = (flags & kConstraintPosition) ? Vector3f(result.position.x, result.position.y, result.position.z) : current.position;
        Quaternionf rotation = current.rotation;
        if (flags & kConstraintRotation)
        {
            // Only a flagged rotation is normalized; doing so to the current one could change its
            // bits and cause a needless write.
            const float4 q = quatNormalizeSafe(result.rotation);
            rotation = Quaternionf(q.x, q.y, q.z, q.w);
        }
        const Vector3f scale = (flags & kConstraintScale) ? Vector3f(result.scale.x, result.scale.y, result.scale.z) : current.scale;
        const bool samePosition = BitwiseEqual(&position.x, &current.position.x, 3);
        const bool sameRotation = BitwiseEqual(&rotation.x, &current.rotation.x, 4);
        const bool sameScale = BitwiseEqual(&scale.x, &current.scale.x, 3);
        if (samePosition && sameRotation && sameScale)
            return false;
        if (!samePosition)
            transform->SetLocalPositionWithoutNotification(position);
        if (!sameRotation)
            transform->SetLocalRotationWithoutNotification(rotation);
        if (!sameScale)
            transform->SetLocalScaleWithoutNotification(scale);
        // The setters do not notify, so the hierarchy is queued once here, and not at all when
        // nothing changed.
        QueueHierarchyOf(*transform);
        return true;
    }

    ConstraintManager* GetConstraintManager() { return s_Manager; }

    void CreateConstraintManager()
    {
        if (s_Manager != nullptr)
            return;
        s_Manager = VELTO_NEW(ConstraintManager, kMemAnimation);
        const int step = FindConstraintStep();
        // Without a matching step the manager still exists, but nothing here calls its Update.
        if (step >= 0)
            GetPlayerLoopCallbacks().steps[step] = &ConstraintManagerStep;
    }

    void DestroyConstraintManager()
    {
        const int step = FindConstraintStep();
        // Clears the slot only while it holds this function, leaving a callback installed by other
        // code in place.
        if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &ConstraintManagerStep)
            GetPlayerLoopCallbacks().steps[step] = nullptr;
        ConstraintManager* manager = s_Manager;
        // Cleared before the deletion, so GetConstraintManager no longer returns the manager while
        // it is being destroyed.
        s_Manager = nullptr;
        if (manager != nullptr)
            VELTO_DELETE(manager, kMemAnimation);
    }

    namespace
    {
        void InitializeConstraintManager(void*) { CreateConstraintManager(); }
        void CleanupConstraintManager(void*) { DestroyConstraintManager(); }
        RegisterRuntimeInitializeAndCleanup s_ConstraintManagerRegistration(&InitializeConstraintManager, &CleanupConstraintManager);
    }
}
