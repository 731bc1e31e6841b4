#pragma once
// The physics tests' engine: started once as the player starts it (without data), with a job queue,
// a physics manager in slot 9 and a recording component that takes the physics messages its game
// object receives. Scenes are built in code; the fixture destroys them after every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// One message a recorder received.
struct RecordedMessage
{
    std::string gameObject;
    std::string message;
    int side = -1;               // collision messages: the report's side when delivered
    Collider* argument = nullptr;  // trigger messages: the other collider
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    size_t contacts = 0;
    float value = 0;  // a float argument (the joint-break force)
};

// A component standing in for a script: records the physics messages its game object receives and
// answers a message mask of its own. It takes the place of a behaviour class the player has no code
// for.
class MessageRecorder : public Behaviour
{
public:
    MessageRecorder(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(FlareLayer); }
    uint32_t GetSupportedMessages() override { return m_Mask; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void SetMask(uint32_t mask);
    // Called on every delivery, after recording (may be replaced by a test).
    void (*onMessage)(MessageRecorder& self, const char* message) = nullptr;

    static std::vector<RecordedMessage>& Log();
    static void Record(Component* receiver, int messageIndex, MessageData& data);

private:
    uint32_t m_Mask = 0;
};

// The mask bit of a message.
uint32_t MaskOf(const MessageDescriptor& message);

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object at the position, with the components in order (a transform first).
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const TypeRecord*> components);
    template<class T>
    T& Get(GameObject& go) { return *go.QueryComponent<T>(); }
    MessageRecorder& AddRecorder(GameObject& go, uint32_t mask = 0);
    Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.GetTransformComponent()); }
    void Step(int count = 1, float step = 0.02f);
    // The messages of one name, in order.
    std::vector<RecordedMessage> Messages(const std::string& message) const;

    PhysicsManager& Manager() { return GetPhysicsManager(); }
    std::vector<GameObject*> m_Objects;
};
