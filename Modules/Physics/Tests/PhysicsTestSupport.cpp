/*
 * Runs physics scenes inside a started engine and captures the messages they send. The environment
 * registers MessageRecorder::Record as the handler for collision, trigger and joint-break messages
 * of the FlareLayer type. A test then builds objects with Make and AddRecorder, advances the
 * manager with Step and reads what arrived through Messages. The log is one static list shared by
 * all recorders, so the fixture clears it both before and after a test.
 */
#include "Modules/Physics/Tests/PhysicsTestSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/EngineTestEnvironment.h"

std::vector<RecordedMessage>& MessageRecorder::Log()
{
    static std::vector<RecordedMessage> log;
    return log;
}

void MessageRecorder::SetMask(uint32_t mask)
{
    m_Mask = mask;
    GetGameObject().UpdateSupportedMessages();
}

// The bit is 1 shifted by the message index, so index 3 gives 8. An index outside 0 to 31 gives 0,
// because shifting a 32-bit value that far is undefined.
uint32_t MaskOf(const MessageDescriptor& message) { return message.index >= 0 && message.index < 32 ? 1u << message.index : 0; }

void MessageRecorder::Record(Component* receiver, int messageIndex, MessageData& data)
{
    // The cast holds because Record is registered only for FlareLayer, the class whose
    // implementation the environment replaces with MessageRecorder.
    MessageRecorder& self = static_cast<MessageRecorder&>(*receiver);
    RecordedMessage entry;
    entry.gameObject = self.GetGameObject().GetName();
    entry.message = GetMessageDescriptor(messageIndex)->name;
    // The payload type decides how the data is read, and fields that don't belong to it keep their
    // defaults. A joint break with force 12.5 gives value 12.5 and a null argument.
    if (data.type == TYPEOF(Collider))
        entry.argument = static_cast<Collider*>(data.GetData<Object*>());
    else if (data.type == TYPEOF_BUILTIN(float))
        entry.value = data.GetData<float>();
    else if (data.type != nullptr && std::string(data.type->className) == "Collision")
    {
        // Only the number of contacts is kept, while bodies and colliders are copied as plain
        // pointers that are usable just as long as those objects live.
        const CollisionReport* report = data.GetData<CollisionReport*>();
        entry.side = report->side;
        entry.bodies[0] = report->userObjects[0];
        entry.bodies[1] = report->userObjects[1];
        entry.colliders[0] = report->colliders[0];
        entry.colliders[1] = report->colliders[1];
        entry.contacts = report->contacts.size();
    }
    // The entry is logged before the callback runs, so a callback that looks at Log() finds its
    // own message last.
    Log().push_back(entry);
    if (self.onMessage != nullptr)
        self.onMessage(self, entry.message.c_str());
}

namespace
{
    class PhysicsTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // The recorder takes the place of a class the player has no code for.
            ProvideEngineClassImplementation(ClassID::FlareLayer, ConcreteClassImplementation<MessageRecorder>());
            // The camera's ray test reaches physics through the camera services.
            ProvideCameraClassImplementation();
            // A failed assertion returns from SetUp here, so no handler is registered and no
            // manager is created without an engine.
            ASSERT_TRUE(StartEngine(EngineStartProfile::kEngine));
            MessageHandlerTable& table = GetMessageHandlerTable();
            for (const MessageDescriptor* message : {&kOnCollisionEnterMessage, &kOnCollisionExitMessage, &kOnCollisionStayMessage})
                table.RegisterHandler(TYPEOF(FlareLayer), *message, &MessageRecorder::Record, TYPEOF_BUILTIN(Collision));
            for (const MessageDescriptor* message : {&kOnTriggerEnterMessage, &kOnTriggerExitMessage, &kOnTriggerStayMessage})
                table.RegisterHandler(TYPEOF(FlareLayer), *message, &MessageRecorder::Record, TYPEOF(Collider));
            table.RegisterHandler(TYPEOF(FlareLayer), kOnJointBreakMessage, &MessageRecorder::Record, TYPEOF_BUILTIN(float));
            table.CheckParameterTypes();
            if (!IsJobQueueCreated())
                CreateJobSystem();
            PhysicsManager* manager = CreateObjectOfType<PhysicsManager>();
            manager->Reset();
            SetManagerInSlot(kPhysicsManagerSlot, manager);
            manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        }
    };
    VELTO_TEST_ENVIRONMENT(PhysicsTestEnvironment);
}

void PhysicsTest::SetUp()
{
    MessageRecorder::Log().clear();
    Manager().Reset();
    Manager().AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Managers made by the file tests take the scene's event callback while they live.
    if (physkit::Scene* scene = PhysicsManager::GetScene())
        scene->setSimulationEventCallback(&Manager());
}

void PhysicsTest::TearDown()
{
    // Objects go in reverse order of creation: A, B, C are destroyed as C, B, A. The list must
    // hold only live objects at this point.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        (void)DestroyObjectChecked(*it, true);
    m_Objects.clear();
    // Reports of the removed objects are delivered and dropped.
    if (physkit::Scene* scene = PhysicsManager::GetScene())
        scene->fetchResults(true);
    // Cleared last, since destroying objects and fetching results can still add entries, and
    // logged pointers may refer to objects that are now gone.
    MessageRecorder::Log().clear();
}

GameObject& PhysicsTest::Make(const char* name, const Vector3f& position, std::initializer_list<const TypeRecord*> components)
{
    std::vector<const TypeRecord*> types(components);
    GameObject* go = CreateGameObjectWithComponents(name, types.data(), int(types.size()));
    m_Objects.push_back(go);
    // Needs a transform among the components, because TransformOf dereferences it without a check.
    TransformOf(*go).SetPosition(position);
    return *go;
}

MessageRecorder& PhysicsTest::AddRecorder(GameObject& go, uint32_t mask)
{
    MessageRecorder* recorder = static_cast<MessageRecorder*>(AddComponentWithRequirements(go, TYPEOF(FlareLayer), nullptr, nullptr));
    // With a mask of 0 the recorder keeps its initial empty mask and reports no supported messages
    // until SetMask is called. Several messages are combined by or-ing their MaskOf bits.
    if (mask != 0)
        recorder->SetMask(mask);
    return *recorder;
}

void PhysicsTest::Step(int count, float step)
{
    // Each pass simulates one fixed step, so Step(50) with the default 0.02 advances the scene by
    // one second.
    for (int i = 0; i < count; ++i)
        Manager().Simulate(step);
}

std::vector<RecordedMessage> PhysicsTest::Messages(const std::string& message) const
{
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& entry : MessageRecorder::Log())
        if (entry.message == message)
            found.push_back(entry);
    return found;
}
