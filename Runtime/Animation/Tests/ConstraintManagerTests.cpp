#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/ConstraintManager.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

using namespace jorvane;

// A position constraint on a scene object (registered as Light, which the animation tests do not
// use): enabled through the behaviour path into the constraint manager's lists.
class PositionConstraintDouble : public Behaviour, public PositionConstraint
{
public:
    PositionConstraintDouble(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    const TypeRecord* GetType() const override { return TYPEOF(Light); }
    // Has to name the same type as GetType and the ClassID::Light registration in
    // ConstraintTestEnvironment.
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Light); }
    // Called for its effect on m_Node, since the return value is dropped; RemoveFromManager undoes
    // it through the node itself.
    void AddToManager() override { GetConstraintManager()->GetListForScene(m_Node, 0); }
    void RemoveFromManager() override { m_Node.RemoveFromList(); }

    // Full weight here, a source weight of 1 in Constrain and no stored offsets let the tests
    // expect the target exactly at its source's position.
    float GetWeight() const override { return 1.0f; }
    bool IsActive() const override { return active; }
    bool AppliesStoredOffsets() const override { return false; }
    const dynamic_array<ConstraintSource>& GetSources() const override { return sources; }
    int32_t GetEvaluationMode() const override { return 2; }
    GameObject* GetConstrainedGameObject() const override { return GetGameObjectPtr(); }

    bool active = true;
    dynamic_array<ConstraintSource> sources{kMemDynamicArray};

private:
    BehaviourListNode m_Node;
};

namespace
{
    class ConstraintTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideEngineClassImplementation(ClassID::Light, ConcreteClassImplementation<PositionConstraintDouble>());
        }
    };
    VELTO_TEST_ENVIRONMENT(ConstraintTestEnvironment);

    // Finds the first step whose own name and phase name both match, or gives -1. The result also
    // indexes GetPlayerLoopCallbacks().steps, so rule out -1 before using it there.
    int StepNamed(const char* phase, const char* name)
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), name) == 0 && std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), phase) == 0)
                return step;
        return -1;
    }

    struct Constraints : ::testing::Test
    {
        // Creates a job queue only if none exists and remembers that in m_OwnJobs, so the
        // destructor leaves alone a queue made elsewhere.
        Constraints() : m_OwnJobs(!IsJobQueueCreated())
        {
            if (m_OwnJobs)
                CreateJobQueue("Test Job System", "Worker Thread", 2);
        }
        ~Constraints() override
        {
            if (m_OwnJobs)
                DestroyJobSystem();
        }
        PositionConstraintDouble& Constrain(Transform& target, Transform& source)
        {
            auto* c = CreateObjectOfType<PositionConstraintDouble>();
            target.GetGameObject().AddComponentInternal(c);
            c->sources.push_back(ConstraintSource{source.GetInstanceID(), 1.0f});
            // Enabling comes last, when the component already has its game object and its source.
            c->UpdateEnabledState(true);
            return *c;
        }
        // The manager's step as the player loop calls it.
        void RunStep()
        {
            const int step = StepNamed("PreLateUpdate", "ConstraintManagerUpdate");
            // A fatal assertion returns from this helper only; the calling test carries on with
            // its own checks.
            ASSERT_GE(step, 0);
            ASSERT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
            GetPlayerLoopCallbacks().steps[step]();
        }
        Scene scene;

    private:
        bool m_OwnJobs;
    };

    TEST_F(Constraints, TheStepRunsAfterTheScriptsLateUpdateAndLeavesWithTheManager)
    {
        const int step = StepNamed("PreLateUpdate", "ConstraintManagerUpdate");
        EXPECT_GT(step, StepNamed("PreLateUpdate", "ScriptRunBehaviourLateUpdate"));
        ASSERT_NE(nullptr, GetConstraintManager()) << "made at start-up";
        EXPECT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
        DestroyConstraintManager();
        EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[step]);
        // Puts the manager back for the tests that follow in the same process, and shows that
        // creating it fills the step's slot again.
        CreateConstraintManager();
        EXPECT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
    }

    TEST_F(Constraints, WithoutEvaluableConstraintsNothingMoves)
    {
        Transform& target = scene.Add("target", nullptr);
        Transform& source = scene.Add("source", nullptr);
        source.SetLocalPosition(Vector3f(1, 2, 3));
        PositionConstraintDouble& inactive = Constrain(target, source);
        // The component stays enabled and only IsActive turns false, so this covers the manager
        // passing over a listed constraint. Had it been applied, the target would have moved from
        // the origin to (1, 2, 3).
        inactive.active = false;
        RunStep();
        dynamic_array<ConstraintEntry> entries(kMemTempAlloc);
        GetConstraintManager()->GatherConstraints(entries);
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(Vector3f(0, 0, 0), target.GetLocalPosition());
    }

    TEST_F(Constraints, KeysRankConstraintsAndDriversRunFirst)
    {
        Transform& target = scene.Add("x", nullptr);
        Transform& first = scene.Add("first", nullptr);
        Transform& second = scene.Add("second", nullptr);
        first.SetLocalPosition(Vector3f(1, 0, 0));
        second.SetLocalPosition(Vector3f(2, 0, 0));
        PositionConstraintDouble& a = Constrain(target, first);
        PositionConstraintDouble& b = Constrain(target, second);
        dynamic_array<ConstraintEntry> entries(kMemTempAlloc);
        GetConstraintManager()->IntegrateLists();
        GetConstraintManager()->GatherConstraints(entries);
        ASSERT_EQ(2u, entries.size());
        // The double has two bases, so the cast selects the ConstraintComponent part, whose
        // address can differ from that of the whole object.
        EXPECT_EQ(static_cast<ConstraintComponent*>(&a), entries[0].constraint);
        // Higher keys come earlier. Both constraints write the same target: a, with key 2, gives
        // (1, 0, 0), then b, with key 1, replaces it with (2, 0, 0).
        EXPECT_EQ(2, entries[0].key);
        EXPECT_EQ(1, entries[1].key);
        RunStep();
        EXPECT_EQ(Vector3f(2, 0, 0), target.GetLocalPosition()) << "the second group runs last";
        // Both leave the lists (as when their game object goes inactive).
        a.UpdateEnabledState(false);
        b.UpdateEnabledState(false);

        // A on X follows Y, which B drives from Z: B's group runs first, so X reaches Z at once.
        Transform& x = scene.Add("X", nullptr);
        Transform& y = scene.Add("Y", nullptr);
        Transform& z = scene.Add("Z", nullptr);
        z.SetLocalPosition(Vector3f(0, 5, 0));
        // The follower is enabled before its driver, so enabling order alone would run it first
        // and x would copy y's starting (0, 0, 0).
        PositionConstraintDouble& follower = Constrain(x, y);
        PositionConstraintDouble& driver = Constrain(y, z);
        GetConstraintManager()->IntegrateLists();
        // The array still holds a and b from the first gathering, so a size of 2 also requires
        // GatherConstraints to replace old contents.
        GetConstraintManager()->GatherConstraints(entries);
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(static_cast<ConstraintComponent*>(&driver), entries[0].constraint);
        EXPECT_EQ(2, entries[0].key);
        EXPECT_EQ(static_cast<ConstraintComponent*>(&follower), entries[1].constraint);
        RunStep();
        EXPECT_EQ(Vector3f(0, 5, 0), x.GetLocalPosition());
    }

    TEST_F(Constraints, ResultsAreWrittenOnlyWhenTheyChange)
    {
        Transform& target = scene.Add("target", nullptr);
        target.SetLocalPosition(Vector3f(1, 2, 3));
        const TransformAccess access = target.GetTransformAccess();
        // Read after SetLocalPosition, so anything that call queued is already part of the value
        // compared below.
        const int32_t queued = access.hierarchy->changeDispatchIndex;
        // The rotation keeps its default, which must count as equal to the target's untouched
        // rotation for the call to return false.
        ConstraintResult same;
        same.position = float4(1, 2, 3, 0);
        same.scale = float4(1, 1, 1, 0);
        EXPECT_FALSE(ApplyConstraintResult(access, same, kConstraintPosition | kConstraintRotation | kConstraintScale));
        EXPECT_EQ(queued, access.hierarchy->changeDispatchIndex) << "no dispatch queued";

        ConstraintResult zero;
        zero.rotation = float4(0, 0, 0, 0);
        // A unit rotation, as 0.36 + 0.64 = 1, that differs from identity. The all-zero result
        // must be stored as identity, so y goes from 0.6 to 0 and w from 0.8 to 1.
        target.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        EXPECT_TRUE(ApplyConstraintResult(access, zero, kConstraintRotation));
        const Quaternionf r = target.GetLocalRotation();
        EXPECT_EQ(0.0f, r.x);
        EXPECT_EQ(0.0f, r.y);
        EXPECT_EQ(1.0f, r.w);
    }
}
