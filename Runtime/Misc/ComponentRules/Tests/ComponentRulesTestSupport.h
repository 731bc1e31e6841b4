#pragma once
// The component rules' tests: the object model with the real transform classes, plain components
// standing for the engine classes the relation tables name, the rules installed, and helpers.
#include <string>
#include <vector>

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// Run by every test component's deactivation, and by its clean-up before deletion, when set.
extern void (*g_RuleComponentDeactivateHook)(Component& component, int operation);
extern void (*g_RuleComponentCleanupHook)(Component& component);

// A component registered as the engine class of the storage.
template<TypeRecord& Storage>
class RuleTestComponent : public Component
{
public:
    RuleTestComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return &Storage; }
    static const TypeRecord* GetClassTypeRecord() { return &Storage; }
    void Deactivate(int operation) override
    {
        if (g_RuleComponentDeactivateHook != nullptr)
            g_RuleComponentDeactivateHook(*this, operation);
    }
    void CleanupBeforeDelete() override
    {
        if (g_RuleComponentCleanupHook != nullptr)
            g_RuleComponentCleanupHook(*this);
        Component::CleanupBeforeDelete();
    }
};

// An active game object with a Transform.
GameObject* NewRulesObject(const char* name);
// A tree below root: `count` game objects with transforms (root included), each parent with up to
// `fanOut` children.
GameObject* NewRulesHierarchy(int count, int fanOut);
Transform& TransformOf(GameObject& gameObject);
void SetParentOrFail(GameObject& child, GameObject& parent);

// The errors logged since the last call.
std::vector<std::string> TakeLoggedErrors();
