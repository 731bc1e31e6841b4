/*
 * Sets up the world in which the component rules are tested and offers helpers to build game
 * objects and read the error log. The environment registers the real transform classes and a
 * RuleTestComponent for each other class it provides, then installs the rules and a log listener.
 * Errors flow from the log into one shared list, which TakeLoggedErrors hands to the test. After
 * each test the hooks, the services and that list go back to their empty state.
 */
#include "Runtime/Misc/ComponentRules/Tests/ComponentRulesTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/ComponentRulesServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

void (*g_RuleComponentDeactivateHook)(Component& component, int operation) = nullptr;
void (*g_RuleComponentCleanupHook)(Component& component) = nullptr;

namespace
{
    std::vector<std::string> s_RulesLoggedErrors;

    // The record is a template argument, so each engine class gets a component type of its own
    // whose GetType returns that record. The class ID passed in must belong to the same class as
    // the record.
    template<TypeRecord& Storage>
    void ProvideRuleComponent(int classID)
    {
        ProvideEngineClassImplementation(classID, ConcreteClassImplementation<RuleTestComponent<Storage>>());
    }

    class ComponentRulesTestEnvironment : public ObjectModelTestEnvironment
    {
    public:
        void ResetAfterTest() override
        {
            // The hooks go before the base class resets, so a component taken down there cannot
            // call into a finished test. The error list is emptied last, so anything logged during
            // the reset does not reach the next test.
            g_RuleComponentDeactivateHook = nullptr;
            g_RuleComponentCleanupHook = nullptr;
            ResetComponentRulesServices();
            ObjectModelTestEnvironment::ResetAfterTest();
            s_RulesLoggedErrors.clear();
        }

    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideRuleComponent<gTypeStorage_MeshRenderer>(ClassID::MeshRenderer);
            ProvideRuleComponent<gTypeStorage_SkinnedMeshRenderer>(ClassID::SkinnedMeshRenderer);
            ProvideRuleComponent<gTypeStorage_SpriteRenderer>(ClassID::SpriteRenderer);
            ProvideRuleComponent<gTypeStorage_MeshFilter>(ClassID::MeshFilter);
            ProvideRuleComponent<gTypeStorage_TextMesh>(ClassID::TextMesh);
            ProvideRuleComponent<gTypeStorage_Rigidbody>(ClassID::Rigidbody);
            ProvideRuleComponent<gTypeStorage_SpringJoint>(ClassID::SpringJoint);
            ProvideRuleComponent<gTypeStorage_BoxCollider>(ClassID::BoxCollider);
            ProvideRuleComponent<gTypeStorage_Canvas>(ClassID::Canvas);
            ProvideRuleComponent<gTypeStorage_GUIText>(ClassID::GUIText);
            ProvideRuleComponent<gTypeStorage_MonoBehaviour>(ClassID::MonoBehaviour);
            ProvideRuleComponent<gTypeStorage_Camera>(ClassID::Camera);
        }

        void AfterEngineClasses() override
        {
            RegisterStaticModules();
            InstallComponentRulesLayer();
            // This environment's script behaviours are rule components, not the script component the
            // layer's own record asks: each test installs the doubles it needs.
            ResetComponentRulesServices();
            InstallMiscLayer();  // the log hands its entries to the list
            GetGlobalCallbacks().onLogEntry.Register(&RecordLoggedError, nullptr);
        }

    private:
        static void RecordLoggedError(const void*, const LogEntry& entry, LogType type, bool)
        {
            if (type == LogType_Error)
                s_RulesLoggedErrors.push_back(entry.message);
        }
    };
}

VELTO_TEST_ENVIRONMENT(ComponentRulesTestEnvironment);

GameObject* NewRulesObject(const char* name)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    // Attached directly rather than through the rules, and before TransformOf looks it up on the
    // next line.
    gameObject->AddComponentInternal(CreateObjectOfType<Transform>());
    TransformOf(*gameObject).Reset();
    gameObject->Activate();
    return gameObject;
}

GameObject* NewRulesHierarchy(int count, int fanOut)
{
    std::vector<GameObject*> objects;
    objects.push_back(NewRulesObject("root"));
    for (int i = 1; i < count; ++i)
    {
        objects.push_back(NewRulesObject("child"));
        // Fills the tree level by level. With count 5 and fanOut 2, objects 1 to 4 get the parents
        // 0, 0, 1 and 1. fanOut must not be zero, because it is the divisor.
        SetParentOrFail(*objects.back(), *objects[size_t((i - 1) / fanOut)]);
    }
    return objects.front();
}

// The game object must already hold a Transform, since the result of the lookup is dereferenced as
// it is.
Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryComponent(TYPEOF(Transform))); }

void SetParentOrFail(GameObject& child, GameObject& parent)
{
    // A failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
    ASSERT_TRUE(SetParent(TransformOf(child), &TransformOf(parent), 0));
}

std::vector<std::string> TakeLoggedErrors()
{
    std::vector<std::string> errors;
    // The swap leaves the shared list empty, so a second call returns only what was logged in
    // between.
    errors.swap(s_RulesLoggedErrors);
    return errors;
}
