#pragma once
// The object model a test process starts on top of the engine core, once, in the order the player's
// start without graphics runs it: the initialisation pass of the start-up registry (common strings,
// the object table with Object's record, the message descriptors), the classes the area's tests
// provide, the engine classes registered and numbered, the engine messages ordered, the manager
// table built, the type callbacks run, then what the area adds (handlers as classes register them
// from their callbacks, hooks), and the handlers' parameter types checked.
// After every test the objects the test left behind are deleted (game objects last) and the manager
// slots hold again what they held when the object model had started.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Testing/Harness/EngineTestEnvironment.h"

class GameManager;

class ObjectModelTestEnvironment : public EngineTestEnvironment
{
public:
    void SetUp() final;
    void ResetAfterTest() override;

protected:
    // After the initialisation pass, before the engine classes register: the implementations the
    // area's tests provide and what must exist before the classes' callbacks run.
    virtual void BeforeEngineClasses() {}
    // After the engine classes are started, before the parameter-type check.
    virtual void AfterEngineClasses() {}

private:
    std::unordered_set<int32_t> m_StartedObjects;
    std::vector<GameManager*> m_StartedManagers;
};
