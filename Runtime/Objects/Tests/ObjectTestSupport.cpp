/*
 * Implements the doubles the object tests run on and hooks them into the engine's start-up. The
 * environment first provides a double for each engine class the tests need, then, once the classes
 * exist, registers message handlers and installs the transform hierarchy double. From then on
 * components, handlers and behaviours report what happens to them as strings in one shared event
 * log, which tests compare in order. Log capture and the persistence double keep their own
 * records, so a test can also check messages posted and objects read.
 */
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Log capture ----------------------------------------------------------------------------------

LogCapture::LogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    // The object's own address is registered as user data, so it must stay where it is until the
    // destructor unregisters it.
    GetGlobalCallbacks().onLogEntry.Register(&LogCapture::OnLogEntry, this);
}

// Unregisters with the same function and pointer pair that was registered; a callback left behind
// would write into a destroyed object.
LogCapture::~LogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&LogCapture::OnLogEntry, this); }

// Static because the callback list takes a plain function, with the capture passed back as user
// data. That pointer arrives as const, but it was registered from a non-const this, so the cast
// only restores what it was.
void LogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    LogCapture* capture = const_cast<LogCapture*>(static_cast<const LogCapture*>(self));
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
    capture->m_Modes.push_back(entry.mode);
}

// Counts matches that do not overlap, since each search resumes behind the last hit: "aa" is found
// twice in "aaaa" and once in "aaa".
size_t LogCapture::Count(const std::string& text) const
{
    size_t count = 0;
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

// Event log ------------------------------------------------------------------------------------

std::vector<std::string>& EventLog()
{
    // Built on the first call and shared by all callers for the rest of the process, which is why
    // tests have to clear it.
    static std::vector<std::string> log;
    return log;
}

void ClearEventLog() { EventLog().clear(); }

// Transforms -----------------------------------------------------------------------------------

FakeTransform::~FakeTransform() { SetParent(nullptr); for (FakeTransform* child : children) child->parent = nullptr; }

// Keeps both directions of the link in step: the old parent's list loses this transform before the
// pointer changes, and the new parent gets it as last child. Null detaches. Setting the same
// parent again moves the transform to the end of the list.
void FakeTransform::SetParent(FakeTransform* newParent)
{
    if (parent)
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), this), parent->children.end());
    parent = newParent;
    if (parent)
        parent->children.push_back(this);
}

// The casts here and below are unchecked, so each transform handed to the hierarchy has to be a
// FakeTransform or derive from it.
Component* FakeHierarchy::GetParent(Component* transform) { return static_cast<FakeTransform*>(transform)->parent; }
size_t FakeHierarchy::GetChildCount(Component* transform) { return static_cast<FakeTransform*>(transform)->children.size(); }
// The index must be below GetChildCount; it is not checked.
Component* FakeHierarchy::GetChild(Component* transform, size_t index) { return static_cast<FakeTransform*>(transform)->children[index]; }

// Hands the parent and children of one transform to another. If "from" has parent P and children A
// and B, and "to" has no parent, "to" becomes P's last child and A and B follow its own children.
// A parent that "to" already has is kept.
static void MoveLinks(FakeTransform* to, FakeTransform* from)
{
    FakeTransform* oldParent = from->parent;
    from->SetParent(nullptr);
    if (oldParent && !to->parent)
        to->SetParent(oldParent);
    // A copy, because SetParent erases each child from from->children and would upset a loop over
    // that list itself.
    std::vector<FakeTransform*> children = from->children;
    for (FakeTransform* child : children)
        child->SetParent(to);
}

// Moves the links but leaves the survivor's position alone. The "merge:" entry tells a test that
// this path was taken, and with which class.
void FakeHierarchy::MergeInto(Component* survivor, Component* other)
{
    auto* to = static_cast<FakeTransform*>(survivor);
    auto* from = static_cast<FakeTransform*>(other);
    MoveLinks(to, from);
    to->mergedFrom.push_back(std::string("merge:") + other->GetClassName());
}

// Unlike MergeInto, the survivor also takes over the other's position, as local and as anchored
// values: a local position of (3, 4) ends up in both pairs.
void FakeHierarchy::MergeIntoRectTransform(Component* rectSurvivor, Component* other)
{
    auto* to = static_cast<FakeTransform*>(rectSurvivor);
    auto* from = static_cast<FakeTransform*>(other);
    MoveLinks(to, from);
    to->localX = from->localX;
    to->localY = from->localY;
    to->anchoredX = from->localX;
    to->anchoredY = from->localY;
    to->mergedFrom.push_back(std::string("rect:") + other->GetClassName());
}

// Leaves no mergedFrom entry, which sets it apart from the two merges. The local position is not
// carried over; only a rect transform receives it, as its anchored position.
void FakeHierarchy::ReplaceTransform(Component* newTransform, Component* oldTransform)
{
    auto* to = static_cast<FakeTransform*>(newTransform);
    auto* from = static_cast<FakeTransform*>(oldTransform);
    MoveLinks(to, from);
    if (newTransform->Is(TYPEOF(RectTransform)))
    {
        to->anchoredX = from->localX;
        to->anchoredY = from->localY;
    }
}

// Components -----------------------------------------------------------------------------------

void RecordingComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    // Kept as numbers beside the log, so a test can check the modes of one component without
    // parsing text. With tag "a" and a mode of value 3 the log gets "a:Awake3".
    awakeModes.push_back(int(mode));
    EventLog().push_back(tag + ":Awake" + std::to_string(int(mode)));
}

void RecordingComponent::Deactivate(int operation)
{
    Component::Deactivate(operation);
    // Logged before the hook runs, so whatever the hook causes appears after this entry.
    EventLog().push_back(tag + ":Deactivate");
    if (onDeactivate)
        onDeactivate(this);
}

void RecordingComponent::SupportedMessagesDidChange(uint32_t mask)
{
    // The mask is written in decimal: a mask of 5 gives "MaskChanged5".
    EventLog().push_back(tag + ":MaskChanged" + std::to_string(mask));
}

TestBehaviour::TestBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), updateNode(this), fixedUpdateNode(this), lateUpdateNode(this)
{
}

void TestBehaviour::Update()
{
    // The entry comes before the hook, so a behaviour that removes or adds others from onUpdate is
    // logged ahead of the effects.
    EventLog().push_back(tag + ":Update");
    if (onUpdate)
        onUpdate(this);
}

void TestBehaviour::FixedUpdate() { EventLog().push_back(tag + ":FixedUpdate"); }
void TestBehaviour::LateUpdate() { EventLog().push_back(tag + ":LateUpdate"); }

void TestBehaviour::AddToManager()
{
    // Counts calls, so together with removeCount a test can spot a repeated or missing add or
    // remove.
    ++addCount;
    // The scene is read at this moment, so sceneHandle has to be set before the behaviour is
    // added; changing it later does not move the nodes.
    GetBehaviourManager().GetListForScene(updateNode, sceneHandle);
    GetFixedBehaviourManager().GetListForScene(fixedUpdateNode, sceneHandle);
    GetLateBehaviourManager().GetListForScene(lateUpdateNode, sceneHandle);
}

void TestBehaviour::RemoveFromManager()
{
    ++removeCount;
    updateNode.RemoveFromList();
    fixedUpdateNode.RemoveFromList();
    lateUpdateNode.RemoveFromList();
}

// Persistence ----------------------------------------------------------------------------------

Object* FakePersistence::ReadObject(int32_t instanceID)
{
    // Recorded before the search, so reads of unknown ids show up as well.
    readCalls.push_back(instanceID);
    for (const Entry& entry : entries)
        if (entry.instanceID == instanceID && entry.type)
            return ProduceObjectFromType(entry.type, entry.type, instanceID, kMemBaseObject, kCreateObjectDefault);
    return nullptr;
}

Object* FakePersistence::LoadObjectThreaded(int32_t instanceID)
{
    // An object that already exists is returned without a read, so readCalls grows only when the
    // table is really consulted.
    if (Object* loaded = ResolveInstanceIDThreadSafe(instanceID, true))
        return loaded;
    return ReadObject(instanceID);
}

// Reads in this double hand back the finished object, so there is none waiting to be integrated.
Object* FakePersistence::FindObjectReadButNotIntegrated(int32_t) { return nullptr; }

bool FakePersistence::IsInstanceIDLoadable(int32_t instanceID)
{
    // The same test as in ReadObject, but without producing an object or recording a call.
    for (const Entry& entry : entries)
        if (entry.instanceID == instanceID && entry.type)
            return true;
    return false;
}

bool FakePersistence::InstanceIDToFileAndPathID(int32_t instanceID, SerializedObjectIdentifier& out)
{
    // The type is not looked at, so an entry that cannot be loaded still has an identifier. When
    // nothing matches, out is left unchanged.
    for (const Entry& entry : entries)
        if (entry.instanceID == instanceID)
        {
            // All entries share file index 1, whatever their path; the reverse lookup accepts only
            // that index.
            out.serializedFileIndex = 1;
            out.localIdentifierInFile = entry.localID;
            return true;
        }
    return false;
}

int32_t FakePersistence::FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier)
{
    // Reverses InstanceIDToFileAndPathID: for an entry with instance 10 and local id 100, {1, 100}
    // gives 10 and {2, 100} gives 0. The path plays no part, so with equal local ids the first
    // entry wins.
    for (const Entry& entry : entries)
        if (entry.localID == identifier.localIdentifierInFile && identifier.serializedFileIndex == 1)
            return entry.instanceID;
    return 0;
}

// Only notes the call. The entry stays in the table, so the id can still be loaded afterwards.
void FakePersistence::MakeObjectUnpersistent(int32_t instanceID, int) { unpersistCalls.push_back(instanceID); }

int32_t FakePersistence::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID)
{
    // Path and local id both have to match, and the path is compared by content. 0 means that no
    // entry was found.
    for (const Entry& entry : entries)
        if (entry.path == path && entry.localID == localID)
            return entry.instanceID;
    return 0;
}

// The arguments are ignored; a test chooses the outcome through loadFileSucceeds.
bool FakePersistence::LoadPreloadedObjectsAndFile(Object*, const char*) { return loadFileSucceeds; }

// Start-up ---------------------------------------------------------------------------------------

namespace
{
    // Lives for the whole process because the installed services keep its address.
    FakeHierarchy gFakeHierarchy;

    class PreloadDataDouble : public EditorExtension
    {
    public:
        PreloadDataDouble(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(PreloadData); }
    };

    // Managers that other subsystems build, as plain global managers of their class.
    template<const TypeRecord* (*Type)()>
    class ManagerDouble : public GlobalGameManager
    {
    public:
        ManagerDouble(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
        // The type comes from the template argument, so each manager gets a class of its own
        // without a handwritten double.
        const TypeRecord* GetType() const override { return Type(); }
    };

    // These wrappers exist because the template needs a function as its argument; the type record
    // is then looked up at each call.
    const TypeRecord* PlayerSettingsType() { return TYPEOF(PlayerSettings); }
    const TypeRecord* InputManagerType() { return TYPEOF(InputManager); }
    const TypeRecord* BuildSettingsType() { return TYPEOF(BuildSettings); }
    const TypeRecord* GraphicsSettingsType() { return TYPEOF(GraphicsSettings); }
    const TypeRecord* QualitySettingsType() { return TYPEOF(QualitySettings); }
    const TypeRecord* RuntimeInitializeOnLoadManagerType() { return TYPEOF(RuntimeInitializeOnLoadManager); }

    // Registered on Renderer, so it serves both renderer doubles. They share only Component as a
    // base here, hence no cast; the class name tells them apart in the log.
    void RendererLayersChanged(Component* receiver, int, MessageData&)
    {
        EventLog().push_back(std::string(receiver->GetClassName()) + ":OnLayersChanged");
    }

    // The cast holds because MeshFilter is implemented by RecordingComponent. The removed
    // component's class name is read from the data, so that component must still be alive when the
    // message is sent.
    void RecordingDidRemoveComponent(Component* receiver, int, MessageData& data)
    {
        EventLog().push_back(static_cast<RecordingComponent*>(receiver)->tag + ":OnDidRemoveComponent:" +
                             data.GetData<Component*>()->GetClassName());
    }

    void RecordingLayersChanged(Component* receiver, int, MessageData&)
    {
        EventLog().push_back(static_cast<RecordingComponent*>(receiver)->tag + ":OnLayersChanged");
    }
}

void ObjectsTestEnvironment::BeforeEngineClasses()
{
    // Each class id is paired with a double whose GetType returns the same class; handlers that
    // cast their receiver depend on this pairing.
    ProvideEngineClassImplementation(ClassID::Transform, ConcreteClassImplementation<FakeTransform>());
    ProvideEngineClassImplementation(ClassID::RectTransform, ConcreteClassImplementation<FakeRectTransform>());
    ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<RecordingComponent>());
    ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<FakeMeshRenderer>());
    ProvideEngineClassImplementation(ClassID::LineRenderer, ConcreteClassImplementation<FakeLineRenderer>());
    ProvideEngineClassImplementation(ClassID::MonoBehaviour, ConcreteClassImplementation<TestBehaviour>());
    ProvideEngineClassImplementation(ClassID::PreloadData, ConcreteClassImplementation<PreloadDataDouble>());
    ProvideEngineClassImplementation(ClassID::PlayerSettings, ConcreteClassImplementation<ManagerDouble<&PlayerSettingsType>>());
    ProvideEngineClassImplementation(ClassID::InputManager, ConcreteClassImplementation<ManagerDouble<&InputManagerType>>());
    ProvideEngineClassImplementation(ClassID::BuildSettings, ConcreteClassImplementation<ManagerDouble<&BuildSettingsType>>());
    ProvideEngineClassImplementation(ClassID::GraphicsSettings, ConcreteClassImplementation<ManagerDouble<&GraphicsSettingsType>>());
    ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<ManagerDouble<&QualitySettingsType>>());
    ProvideEngineClassImplementation(ClassID::RuntimeInitializeOnLoadManager, ConcreteClassImplementation<ManagerDouble<&RuntimeInitializeOnLoadManagerType>>());
}

void ObjectsTestEnvironment::AfterEngineClasses()
{
    // Handlers, as classes register them from their type callbacks.
    MessageHandlerTable& table = GetMessageHandlerTable();
    // Registering on the base class is enough: MeshRenderer and LineRenderer receive the message
    // through it.
    table.RegisterHandler(TYPEOF(Renderer), kOnLayersChangedMessage, &RendererLayersChanged, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnLayersChangedMessage, &RecordingLayersChanged, nullptr);
    // The parameter type has to agree with the message's own, or CheckParameterTypes reports the
    // handler and drops it.
    table.RegisterHandler(TYPEOF(MeshFilter), kOnDidRemoveComponentMessage, &RecordingDidRemoveComponent, TYPEOF(Component));

    // Works on a copy of the current record and changes one field, so the other services stay as
    // they were installed.
    ObjectServices services = GetObjectServices();
    services.transformHierarchy = &gFakeHierarchy;
    InstallObjectServices(services);
}

GameObject* NewGameObjectWithTransform(const char* name)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->SetName(name);
    // Added before anything else, so the transform is component 0 and those a test adds start at
    // index 1.
    gameObject->AddComponentInternal(CreateObjectOfType<FakeTransform>());
    return gameObject;
}

// Takes components from the back, so with three of them the order is 2, 1, 0 and the transform
// goes last. A null game object is ignored.
void DestroyGameObjectAndComponents(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    // Marked before the first component goes, so the object already counts as being destroyed
    // while its components are deleted.
    gameObject->MarkBeingDestroyed();
    while (gameObject->GetComponentCount() > 0)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
        // Taken out of the container before deletion, so the game object never lists a deleted
        // component. Popping directly also bypasses RemoveComponentAtIndex and the notification it
        // sends. An empty slot is popped too, which keeps the loop moving.
        gameObject->GetComponentContainerInternal().pop_back();
        if (component)
            DeleteEngineObject(component);
    }
    DeleteEngineObject(gameObject);
}
