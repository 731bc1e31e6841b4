/*
 * Implements components and the game objects that hold them: the component list, activation,
 * message delivery, serialization and repair after loading. A component and its game object refer
 * to each other, through m_GameObject on one side and a ComponentPair with a cached type index on
 * the other, so both sides have to change together. Whether an object is active follows from its
 * own flag, its persistence and its parents; the answer is cached and renewed by a walk down the
 * hierarchy, which queues components to be woken afterwards. Parents and children are reached
 * through a service that may be absent.
 */
#include "Runtime/Objects/GameObject.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/TransformHierarchyHooks.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// Null when the process has no transform hierarchy. Each use below tests for that, and a game
// object then counts as having neither parent nor children.
static TransformHierarchyInterface* TransformHierarchy() { return GetObjectServices().transformHierarchy; }

// Stored for an entry whose component is null, where there is no object to ask for a type index.
static const uint32_t kMissingComponentTypeIndex = 0x80000000u;
static const uint64_t kDefaultSceneMask = 0x8000000000000000ull;

#define ErrorStringObjectFormat(instanceID, ...) PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, (instanceID), __VA_ARGS__)

// ---------------------------------------------------------------------------------------------
// Component

Component::Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}
Component::~Component() {}

void Component::AwakeAfterLoad(AwakeFromLoadMode) {}

// Mends a component that points at a game object whose list lacks it. The opposite case, a listed
// component with a missing or foreign back link, is handled by GameObject::CheckConsistency.
void Component::CheckConsistency()
{
    if (m_GameObject == nullptr)
        return;
    if (m_GameObject->GetComponentIndex(this) >= 0)
        return;
    ErrorStringObjectFormat(GetInstanceID(), "CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    // A transform cannot simply be appended: the game object may already hold another one, and
    // only one may remain, at index 0.
    if (Is(TYPEOF(Transform)))
        m_GameObject->ReadoptTransform(this);
    else
        m_GameObject->AddComponentInternal(this);
}

// A component has no name of its own here. Attached, it answers with the game object's name, and
// SetName renames the whole object; detached, it answers with its class name, and SetName does
// nothing.
const char* Component::GetName() const { return m_GameObject ? m_GameObject->GetName() : GetClassName(); }

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

uint32_t Component::GetSupportedMessages() { return 0; }
void Component::SupportedMessagesDidChange(uint32_t) {}
void Component::WillDestroyComponent() {}
void Component::Deactivate(int) {}
// Without an enabled state a component counts as enabled, and SetEnabled logs a warning and
// changes nothing.
bool Component::HasEnabledState() const { return false; }
bool Component::GetEnabled() const { return true; }

void Component::SetEnabled(bool)
{
    WarningStringFormat("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetClassName());
}

// 0 stands for no game object; CollectReferences passes the same value on for a detached
// component.
int32_t Component::GetGameObjectInstanceID() const { return m_GameObject ? m_GameObject->GetInstanceID() : 0; }
bool Component::IsActive() const { return m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy(); }

void Component::SendEngineMessage(const MessageDescriptor& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendEngineMessage(message, data);
}

void Component::SendEngineMessage(const MessageDescriptor& message)
{
    MessageData data;
    SendEngineMessage(message, data);
}

// Delivers to this component alone, whereas SendEngineMessage goes through the game object to all
// its components. It therefore also works on a detached component. A message its class has no bit
// for is dropped silently.
void Component::SendEngineMessageDirect(const MessageDescriptor& message, MessageData& data)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    uint32_t index = GetRuntimeTypeIndex();
    if (table.HasBit(index, message.index))
        table.Dispatch(this, index, message.index, data);
}

void Component::CollectReferences(std::vector<int32_t>& out) const { out.push_back(GetGameObjectInstanceID()); }

ComponentPair ComponentPair::FromComponent(Component* component)
{
    return ComponentPair{component ? component->GetRuntimeTypeIndex() : kMissingComponentTypeIndex, component};
}

template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    TransferObjectPointer(transfer, component, "component");
    // The type index is not part of the data. It is derived again whenever the pointer may have
    // changed, on reading and on remapping; a null pointer gets the missing index. Plain writing
    // leaves it as it is.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        typeIndex = component != nullptr ? component->GetRuntimeTypeIndex() : kMissingComponentTypeIndex;
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    // An object copy leaves out the owner link, just as GameObject::Transfer leaves out the
    // component list, so copying a component's state does not tie the copy to the source's game
    // object.
    if ((transfer.GetFlags() & kTransferObjectCopy) == 0)
        TransferObjectPointer(transfer, m_GameObject, "m_GameObject", kMetaFlagStrongPPtr | kMetaFlagHidden);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Component)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Component)

// ---------------------------------------------------------------------------------------------
// Active game-object lists

namespace
{
    // Heads of two circular lists whose nodes sit inside the game objects as m_ActiveNode. Linking
    // and unlinking therefore allocates nothing, and an object can be in only one of the lists at
    // a time. The heads belong to no object, so a walk has to stop on reaching its head.
    struct ActiveGameObjectLists
    {
        GameObject::ActiveListNode tagged;
        GameObject::ActiveListNode untagged;
    };
    ActiveGameObjectLists* gActiveLists = nullptr;

    // An empty list is a head that points at itself, which spares insertion and removal any
    // special case at the ends.
    void InitCircular(GameObject::ActiveListNode& head)
    {
        head.next = &head;
        head.prev = &head;
    }
}

void GameObject::InitializeClass()
{
    // A repeated call keeps the existing lists; fresh heads would cut off the objects already
    // linked.
    if (gActiveLists != nullptr)
        return;
    gActiveLists = VELTO_NEW(ActiveGameObjectLists, kMemBaseObject);
    InitCircular(gActiveLists->tagged);
    InitCircular(gActiveLists->untagged);
}

void GameObject::CleanupClass()
{
    if (gActiveLists == nullptr)
        return;
    // Unlink whatever is still listed so that no object points into the freed heads.
    for (ActiveListNode* head : {&gActiveLists->tagged, &gActiveLists->untagged})
    {
        ActiveListNode* node = head->next;
        while (node != head)
        {
            ActiveListNode* next = node->next;
            // A null next marks a node as unlinked, so a later RemoveFromActiveList on this object
            // returns at once. The successor was saved above because this line clears the only way
            // to it.
            node->next = node->prev = nullptr;
            node = next;
        }
    }
    VELTO_DELETE(gActiveLists, kMemBaseObject);
    gActiveLists = nullptr;
}

// Counts by walking the list, so the cost grows with its length. The result is 0 before
// InitializeClass and after CleanupClass.
size_t GameObject::CountActiveGameObjects(bool tagged)
{
    if (gActiveLists == nullptr)
        return 0;
    ActiveListNode* head = tagged ? &gActiveLists->tagged : &gActiveLists->untagged;
    size_t count = 0;
    for (ActiveListNode* node = head->next; node != head; node = node->next)
        ++count;
    return count;
}

// Visits the tagged objects, then the untagged ones, until visit returns false, which ends both
// loops. The link to the next node is read after visit returns, so the visited object has to stay
// linked where it is during the call.
void GameObject::ForEachActiveGameObject(bool (*visit)(GameObject& gameObject, void* userData), void* userData)
{
    if (gActiveLists == nullptr)
        return;
    for (ActiveListNode* head : {&gActiveLists->tagged, &gActiveLists->untagged})
        for (ActiveListNode* node = head->next; node != head; node = node->next)
            if (!visit(*node->owner, userData))
                return;
}

// A node with a null next is in no list, so repeated calls do nothing; CleanupBeforeDelete and the
// destructor both rely on that. The neighbours are patched directly, without needing to know which
// list the node is in.
void GameObject::RemoveFromActiveList()
{
    if (m_ActiveNode.next == nullptr)
        return;
    m_ActiveNode.prev->next = m_ActiveNode.next;
    m_ActiveNode.next->prev = m_ActiveNode.prev;
    m_ActiveNode.next = m_ActiveNode.prev = nullptr;
}

// Unlinks first in every case, so a call with true also moves an object whose tag changed. An
// object listed with tag 0 that gets tag 5 leaves the untagged list and enters the tagged one. New
// entries go right behind the head, so each list runs from the newest to the oldest.
void GameObject::UpdateActiveListMembership(bool active)
{
    RemoveFromActiveList();
    if (!active || gActiveLists == nullptr)
        return;
    ActiveListNode* head = m_Tag != 0 ? &gActiveLists->tagged : &gActiveLists->untagged;
    m_ActiveNode.next = head->next;
    m_ActiveNode.prev = head;
    // head->next still names the old first node here, so this has to come before the next line. In
    // an empty list that node is the head itself, whose prev then becomes this object's node.
    head->next->prev = &m_ActiveNode;
    head->next = &m_ActiveNode;
}

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_Components(label)
    , m_SceneMask(kDefaultSceneMask)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_ActiveCache(255)
    , m_ActivationState(kActivationIdle)
    , m_SupportedMessages(0)
{
    // A list walk reaches only nodes; this pointer leads from a node back to its game object.
    m_ActiveNode.owner = this;
    // An empty list over the inline storage: reading or adding the first components allocates nothing.
    m_Components.assign_external(m_InlineComponents, m_InlineComponents + kInlineComponentCount);
    // Needed because the range above spans all kInlineComponentCount entries, none of which holds
    // a component yet.
    m_Components.resize_uninitialized(0);
}

GameObject::~GameObject()
{
    RemoveFromActiveList();
}

// Unlinks ahead of the destructor, so that list walks no longer reach the object once its deletion
// is being prepared.
void GameObject::CleanupBeforeDelete()
{
    EditorExtension::CleanupBeforeDelete();
    RemoveFromActiveList();
}

// Of this class's own state, the name, the component list and the active flag are left as they
// are.
void GameObject::Reset()
{
    EditorExtension::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_SceneMask = kDefaultSceneMask;
}

// A null name becomes the empty string.
void GameObject::SetName(const char* name) { m_Name.assign(name ? name : "", GetMemoryLabel()); }

// Keeps the components' flags equal to the object's. AttachComponent does the same for a component
// attached later.
void GameObject::SetHideFlags(int flags)
{
    EditorExtension::SetHideFlags(flags);
    for (ComponentPair& pair : m_Components)
        if (pair.component)
            pair.component->SetHideFlags(flags);
}

// Copies neither components nor the scene mask. The active cache is dropped rather than copied,
// because the answer depends on this object's own parents and persistence, not on the source's.
void GameObject::CopyStateFrom(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name = source.m_Name;
    m_ActiveCache = 255;
}

// Serialization -----------------------------------------------------------------------------------

namespace
{
    // An entry of the component list as version 4 and older data stored it.
    struct OldComponentPair
    {
        int32_t first = 0;   // ignored
        Component* second = nullptr;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            TransferObjectPointer(transfer, second, "second");
        }
    };
}

// Reads the old entries into a temporary list and rebuilds each pair from its component, so the
// type index comes from the live object and not from the stored number.
template<class TransferFunction>
void GameObject::TransferOldComponentList(TransferFunction& transfer)
{
    dynamic_array<OldComponentPair> pairs(kMemTempAlloc);
    transfer.Transfer(pairs, "m_Component", kMetaFlagStrongPPtr | kMetaFlagHidden);
    // If the data did not contain the list, m_Components stays as it was instead of being emptied.
    if (!transfer.DidReadLastProperty())
        return;
    // Components that could not be loaded are dropped.
    m_Components.clear();
    for (const OldComponentPair& pair : pairs)
        if (pair.second != nullptr)
            m_Components.push_back(ComponentPair::FromComponent(pair.second));
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(5);
    // The list names components that belong to this object, so an object copy must not carry it
    // over; the fields after this block are transferred in every case.
    if ((transfer.GetFlags() & kTransferObjectCopy) == 0)
    {
        if (transfer.IsSafeRead() && transfer.IsOldVersion(4))
            TransferOldComponentList(transfer);
        else
            transfer.Transfer(m_Components, "m_Component", kMetaFlagStrongPPtr | kMetaFlagHidden);
        transfer.Align();
    }
    transfer.Transfer(m_Layer, "m_Layer");
    TransferConstantString(transfer, m_Name, "m_Name", GetMemoryLabel());
    transfer.Transfer(m_Tag, "m_Tag");
    // The flag is stored as one byte; any byte other than 0 reads as active.
    uint8_t active = m_IsActive ? 1 : 0;
    transfer.TransferWithTypeString(active, "m_IsActive", "bool");
    if (transfer.IsReading())
    {
        m_IsActive = active != 0;
        // Persistent game objects of version 3 and older data are active.
        if (transfer.IsOldVersion(3) && IsPersistent())
            m_IsActive = true;
        // The cached answer came from the flag that was just overwritten, so the next
        // IsActiveInHierarchy has to work it out again.
        m_ActiveCache = 255;
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(GameObject)

int GameObject::GetSceneHandle() const
{
    // The lookup is an optional service; without it the handle is -1.
    const GameObjectSceneHandleFunction sceneHandle = GetObjectServices().gameObjectSceneHandle;
    return sceneHandle ? sceneHandle(*this) : -1;
}

// An empty entry reports 0, so out gains exactly one value per list entry.
void GameObject::CollectReferences(std::vector<int32_t>& out) const
{
    for (const ComponentPair& pair : m_Components)
        out.push_back(pair.component ? pair.component->GetInstanceID() : 0);
}

// Components ------------------------------------------------------------------------------------

void GameObject::AttachComponent(Component* component)
{
    // The list has to hold the component before this runs, because UpdateSupportedMessages builds
    // the mask from the list. That is why the callers insert the entry first.
    component->m_GameObject = this;
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
}

void GameObject::LinkComponent(Component* component)
{
    AttachComponent(component);
    // A component added to an inactive object gets the default mode; its awake with the activate
    // mode comes later, through the queue of an activation walk.
    component->AwakeAfterLoad(IsActiveInHierarchy() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

void GameObject::ReadoptTransform(Component* transform)
{
    // Called by a transform's check while a load's objects are checked. The object's load found no
    // transform on its list and made one; this one, holding the links the data gave, is kept. Each
    // other leaves as in RepairTransforms, the one checked never: the caller goes on with it.
    for (size_t i = 0; i < m_Components.size();)
    {
        Component* other = m_Components[i].component;
        // The index moves on only when the entry stays, as MergeTransformAway takes the entry out
        // and the next one slides to i. With the list [old transform, mesh], the old transform
        // leaves, i stays 0 and then names mesh, and the list ends as [kept transform, mesh].
        if (other == nullptr || other == transform || !other->Is(TYPEOF(Transform)))
            ++i;
        else
            MergeTransformAway(transform, other, transform->Is(TYPEOF(RectTransform)) && !other->Is(TYPEOF(RectTransform)));
    }
    // Attached without its awake: the load's queue awakes it after every object's check, when the
    // links the other checks mend are final. Built now, its hierarchy would hold children those
    // checks take away, and free them with its root.
    m_Components.insert(m_Components.begin(), ComponentPair::FromComponent(transform));
    AttachComponent(transform);
}

void GameObject::AddComponentInternal(Component* component)
{
    m_Components.push_back(ComponentPair::FromComponent(component));
    LinkComponent(component);
}

void GameObject::InsertComponentFirst(Component* component)
{
    m_Components.insert(m_Components.begin(), ComponentPair::FromComponent(component));
    LinkComponent(component);
}

// Joins the two sides and nothing more: hide flags are not passed on, no awake is sent, and the
// supported-message mask is out of date until UpdateSupportedMessages next runs.
void GameObject::AddComponentAndLink(Component* component)
{
    m_Components.push_back(ComponentPair::FromComponent(component));
    component->m_GameObject = this;
}

// Looks at index 0 alone, relying on the rule that a game object's transform sits there. An
// argument that is null or no transform is ignored, and setting the current transform again
// changes nothing.
void GameObject::SetTransformComponent(Component* transform)
{
    if (transform == nullptr || !transform->Is(TYPEOF(Transform)))
        return;
    Component* old = m_Components.empty() ? nullptr : m_Components[0].component;
    if (old == transform)
        return;
    if (old != nullptr && old->Is(TYPEOF(Transform)))
    {
        // The hierarchy service is told while the old transform is still listed and still points
        // at this object.
        if (TransformHierarchy())
            TransformHierarchy()->ReplaceTransform(transform, old);
        m_Components[0] = ComponentPair::FromComponent(transform);
        // Only one side of the link was overwritten above; without this the old transform would
        // still name this object as its own when it is deleted below.
        old->m_GameObject = nullptr;
    }
    else
        m_Components.insert(m_Components.begin(), ComponentPair::FromComponent(transform));
    LinkComponent(transform);
    if (old != nullptr && old->Is(TYPEOF(Transform)))
    {
        UpdateSupportedMessages();
        DeleteEngineObject(old);
    }
}

// Changes the list alone. The back link, the message mask and any notice to other components are
// left to the caller.
void GameObject::RemoveComponentEntry(size_t index)
{
    m_Components.erase(m_Components.begin() + std::ptrdiff_t(index));
}

void GameObject::RemoveComponentAtIndex(size_t index)
{
    if (index >= m_Components.size())
        return;
    Component* component = m_Components[index].component;
    RemoveComponentEntry(index);
    if (component != nullptr)
    {
        // The component is out of the list and detached before the message goes out, so it is not
        // among the receivers, yet the message still carries it as data. The mask is renewed only
        // after delivery.
        component->m_GameObject = nullptr;
        MessageData data;
        data.SetData(component, TYPEOF(Component));
        SendEngineMessage(kOnDidRemoveComponentMessage, data);
    }
    UpdateSupportedMessages();
}

Component* GameObject::QueryComponent(const TypeRecord* type) const
{
    // A type and its descendants hold consecutive runtime indices beginning with the type's own,
    // so one unsigned comparison covers the type and its subclasses. With index 10 and a count of
    // 3, the indices 10 to 12 give 0 to 2 and match, while 9 wraps round to 4294967295 and does
    // not. The first match in list order wins.
    for (const ComponentPair& pair : m_Components)
        if (pair.typeIndex - type->runtimeTypeIndex < type->descendantCount)
            return pair.component;
    return nullptr;
}

// Subclasses do not match: asked for Transform, this passes over a RectTransform, which
// QueryComponent would return.
Component* GameObject::QueryComponentExactType(const TypeRecord* type) const
{
    for (const ComponentPair& pair : m_Components)
        if (pair.typeIndex == type->runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

// Compares pointers, so the cached type index plays no part. The result is the first matching
// position, or -1 when the component is not listed.
int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Components.size(); ++i)
        if (m_Components[i].component == component)
            return int(i);
    return -1;
}

Component* GameObject::GetTransformComponent() const { return QueryComponent(TYPEOF(Transform)); }

// Adds the component without consulting the createAndAddComponent service, which
// CreateAndAddComponent asks first when there is one. The component is attached before Reset, so
// Reset can already reach its game object. If no object can be produced, the result is null and
// the list is unchanged.
Component* CreateAndAddComponentUnchecked(GameObject& gameObject, const TypeRecord* type)
{
    Object* object = ProduceObjectFromType(TYPEOF(Component), type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Component* component = static_cast<Component*>(object);
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->ResetWithContext();
    component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

Component* GameObject::CreateAndAddComponent(const TypeRecord* type)
{
    if (const CreateAndAddComponentFunction rules = GetObjectServices().createAndAddComponent)
        return rules(*this, type);
    return CreateAndAddComponentUnchecked(*this, type);
}

// Layer and tag ---------------------------------------------------------------------------------

void GameObject::SetLayer(uint32_t layer)
{
    // Valid layers are 0 to 31. A value such as 32 is logged, the old layer stays and no message
    // is sent.
    if (layer >= 32)
    {
        ErrorStringObjectFormat(GetInstanceID(), "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    SendEngineMessage(kOnLayersChangedMessage);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // A listed object moves to the list that fits its new tag. An unlisted one stays out, since a
    // change of tag must not make an inactive object appear among the active ones.
    if (IsInActiveList())
        UpdateActiveListMembership(true);
    SendEngineMessage(kOnLayersChangedMessage);
}

// Activation ------------------------------------------------------------------------------------

bool GameObject::IsActiveInHierarchy() const
{
    // 255 means not worked out yet, while 0 and 1 are final answers until something resets the
    // cache. Code that changes the own flag or an ancestor's state has to renew it.
    if (m_ActiveCache != 255)
        return m_ActiveCache != 0;
    // A persistent object is never active itself, whatever its flag says.
    bool own = m_IsActive && !IsPersistent();
    Component* transform = GetTransformComponent();
    Component* parent = transform && TransformHierarchy() ? TransformHierarchy()->GetParent(transform) : nullptr;
    GameObject* parentObject = parent ? parent->GetGameObjectPtr() : nullptr;
    bool result = own;
    // The parent is asked only if the own flag allows activity, and the recursion fills the caches
    // of the ancestors it passes. A child whose flag is on under a parent whose flag is off caches
    // 0, so turning the parent on has to refresh the child too, which ActivateRecursively does.
    if (parentObject != nullptr && own)
        result = parentObject->IsActiveInHierarchy();
    m_ActiveCache = result ? 1 : 0;
    return result;
}

void GameObject::ActivateRecursively(AwakeFromLoadQueue& queue, int operation)
{
    // Refuses a call that comes back to this object in the middle of its own walk, for instance
    // from a component being deactivated; it would overwrite the state the outer call is working
    // with.
    if (m_ActivationState & (kActivatingChildren | kActivatingComponents | kDeactivatingChildren | kDeactivatingComponents))
    {
        ErrorStringObjectFormat(GetInstanceID(), "GameObject is already being activated or deactivated.");
        return;
    }

    // The old answer is kept to tell whether the components need to hear of this walk. An object
    // with no cached answer counts as changed, so even an inactive one then has its components
    // deactivated.
    bool hadCache = m_ActiveCache != 255;
    bool oldValue = m_ActiveCache == 1;
    // Has to be renewed before the children are visited, because each child's IsActiveInHierarchy
    // reads the cached answer of its parent.
    m_ActiveCache = 255;
    bool active = IsActiveInHierarchy();
    bool changed = !hadCache || oldValue != active;

    m_ActivationState = active ? kActivatingChildren : kDeactivatingChildren;

    Component* transform = GetTransformComponent();
    if (transform != nullptr && TransformHierarchy() != nullptr)
    {
        // Children come before this object's own components, so on deactivation the deepest
        // components go first. The count is asked for again in each round because the calls below
        // may change the hierarchy.
        for (size_t i = 0; i < TransformHierarchy()->GetChildCount(transform); ++i)
        {
            Component* child = TransformHierarchy()->GetChild(transform, i);
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                child->GetGameObjectPtr()->ActivateRecursively(queue, operation);
        }
    }

    if (changed)
    {
        m_ActivationState = active ? kActivatingComponents : kDeactivatingComponents;
        for (size_t i = 0; i < m_Components.size(); ++i)
        {
            Component* component = m_Components[i].component;
            if (component == nullptr)
                continue;
            // Activation only queues the component, while deactivation takes effect at once,
            // during the walk.
            if (active)
            {
                component->m_GameObject = this;
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }
    }

    // Runs even when the answer did not change, so list membership agrees with it after each
    // completed walk.
    UpdateActiveListMembership(active);
    m_ActivationState = kActivationIdle;
}

// The components that become active are woken after the whole walk, through the awake-from-load
// queue: by class priority (and the script execution-order table), each list by instance id.
void GameObject::RunActivationWalk(int operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateRecursively(queue, operation);
    queue.AwakeFromLoadAll(kActivateAwakeFromLoad);
}

void GameObject::Activate()
{
    if (IsActiveInHierarchy())
        return;
    if (m_ActivationState == kBeingDestroyed)
    {
        ErrorStringObjectFormat(GetInstanceID(), "GameObjects can not be made active when they are being destroyed.");
        return;
    }
    // Under an inactive parent the cache holds 0 before and after the walk, so this object's own
    // components are not woken. The flag alone is kept and takes effect when the parent becomes
    // active.
    m_IsActive = true;
    RunActivationWalk(0);
}

void GameObject::Deactivate(int operation)
{
    // An object that is inactive already, by its own flag or through a parent, needs no walk.
    // Clearing the flag still matters: it keeps the object off when the parent becomes active
    // again.
    if (IsActiveInHierarchy())
    {
        // The walk derives the new state from the flag, so the flag has to change first.
        m_IsActive = false;
        RunActivationWalk(operation);
    }
    else
        m_IsActive = false;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

// Renews the state without touching the own flag. With no cached answer there is nothing outdated
// to correct, and the next IsActiveInHierarchy works it out.
void GameObject::ReevaluateActivation()
{
    if (m_ActiveCache != 255)
        RunActivationWalk(0);
}

void GameObject::MarkBeingDestroyed()
{
    // Set before the components are told, so while they react UpdateSupportedMessages returns
    // early and Activate refuses an inactive object.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Components.size(); ++i)
        if (m_Components[i].component)
            m_Components[i].component->WillDestroyComponent();
}

void GameObject::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    EditorExtension::AwakeAfterLoad(mode);
    // Drops an answer cached before this point, so the list update below works from the loaded
    // flag and the current parents.
    if (mode == kDidLoadFromDisk)
        m_ActiveCache = 255;
    UpdateSupportedMessages();
    UpdateActiveListMembership(IsActiveInHierarchy());
}

// Messages --------------------------------------------------------------------------------------

void GameObject::UpdateSupportedMessages()
{
    if (m_ActivationState == kBeingDestroyed)
        return;
    // The mask is the union over all components: masks 1 and 4 give 5, and once the second
    // component is gone the result is 1. Rebuilding it from scratch is what lets bits disappear.
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Components)
        if (pair.component)
            mask |= pair.component->GetSupportedMessages();
    if (mask == m_SupportedMessages)
        return;
    // Stored before the components are told, so a callback that leads back here with the same
    // components returns at the comparison above instead of going round again.
    m_SupportedMessages = mask;
    for (size_t i = 0; i < m_Components.size(); ++i)
        if (m_Components[i].component)
            m_Components[i].component->SupportedMessagesDidChange(mask);
}

void GameObject::SendEngineMessage(const MessageDescriptor& message, MessageData& data)
{
    // This only warns; the message is still delivered.
    if (GetDisallowedOperationFlags() & kDisallowSendingMessages)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", GetInstanceID());
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The length is read again after each delivery: handlers may add or remove components.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        // A copy, because a handler that adds or removes components can move the list's entries
        // while this pair is in use.
        ComponentPair pair = m_Components[i];
        if (pair.component != nullptr && table.HasBit(pair.typeIndex, message.index))
            table.Dispatch(pair.component, pair.typeIndex, message.index, data);
    }
}

void GameObject::SendEngineMessage(const MessageDescriptor& message)
{
    MessageData data;
    SendEngineMessage(message, data);
}

// The bit for the whole class is tested first, and only a component whose class has it is asked
// individually. The message itself is not dispatched from here.
bool GameObject::HasComponentHandlingMessage(const MessageDescriptor& message)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    MessageData scratch;
    for (const ComponentPair& pair : m_Components)
        if (pair.component != nullptr && table.HasBit(pair.typeIndex, message.index) &&
            table.HasHandlerOrQuery(pair.component, pair.typeIndex, message.index, scratch))
            return true;
    return false;
}

// Repair after loading ----------------------------------------------------------------------------

void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    // The steps build on each other: step 2 takes out null entries, so step 4 can use each
    // component without a test, and step 3 renews the type indices before RepairTransforms runs
    // and may look components up.
    const int32_t self = GetInstanceID();

    // 1. Duplicate entries of one component.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        Component* component = m_Components[i].component;
        if (component == nullptr)
            continue;
        // Removal moves the next entry to j, so j advances only when the entry stays. The first
        // entry of a component is the one kept: [A, B, A] becomes [A, B].
        for (size_t j = i + 1; j < m_Components.size();)
        {
            Component* other = m_Components[j].component;
            if (other != nullptr && other->GetInstanceID() == component->GetInstanceID())
            {
                const TypeRecord* stored = GetTypeByRuntimeIndex(m_Components[j].typeIndex);
                ErrorStringObjectFormat(self, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                        GetClassName(), GetName(), stored ? stored->className : other->GetClassName());
                RemoveComponentEntry(j);
            }
            else
                ++j;
        }
    }

    // 2. Components that are neither alive nor loadable.
    for (size_t i = 0; i < m_Components.size();)
    {
        Component* component = m_Components[i].component;
        if (component == nullptr || !Object::IsInstanceIDAvailable(component->GetInstanceID()))
        {
            ErrorStringObjectFormat(self, "Component could not be loaded when loading game object. Cleaning up!");
            RemoveComponentEntry(i);
        }
        else
            ++i;
    }

    // 3. Type indices from the components themselves.
    for (ComponentPair& pair : m_Components)
        pair.typeIndex = pair.component ? pair.component->GetRuntimeTypeIndex() : kMissingComponentTypeIndex;

    // 4. Back links.
    for (size_t i = 0; i < m_Components.size();)
    {
        Component* component = m_Components[i].component;
        // A component that names another game object is left to that one: only this entry goes,
        // and its back link stays. A missing link, tested further down, is filled in with this
        // object instead.
        if (component->m_GameObject != nullptr && component->m_GameObject != this)
        {
            component->SetHideFlags(61);
            ErrorStringObjectFormat(self, "Failed to load component (%s)! Removing it!", component->GetClassName());
            RemoveComponentEntry(i);
            continue;
        }
        if (component->m_GameObject == nullptr)
        {
            ErrorStringObjectFormat(self, "Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName());
            component->m_GameObject = this;
        }
        ++i;
    }

    // 5. Exactly one transform, at index 0.
    RepairTransforms();
}

// The loser must be in the list, as GetComponentIndex gives -1 otherwise, which would turn into a
// huge index. The merge comes first, while both transforms are still attached; then entry and back
// link go, so the list does not hold a component that is being deleted.
void GameObject::MergeTransformAway(Component* survivor, Component* loser, bool asRect)
{
    if (TransformHierarchy())
    {
        if (asRect)
            TransformHierarchy()->MergeIntoRectTransform(survivor, loser);
        else
            TransformHierarchy()->MergeInto(survivor, loser);
    }
    RemoveComponentEntry(size_t(GetComponentIndex(loser)));
    loser->m_GameObject = nullptr;
    DeleteEngineObject(loser);
}

void GameObject::RepairTransforms()
{
    const int32_t self = GetInstanceID();
    const TypeRecord* transformType = TYPEOF(Transform);
    const TypeRecord* rectType = TYPEOF(RectTransform);

    size_t count = 0;
    for (const ComponentPair& pair : m_Components)
        if (pair.component && pair.component->Is(transformType))
            ++count;

    // Returns before anything is merged or moved, so a persistent object with several transforms
    // keeps its list as it is.
    if (count > 1 && IsPersistent())
    {
        ErrorStringObjectFormat(self, "Prefab has multiple Transform components! Removing them automatically would not be safe.");
        return;
    }

    if (count == 0)
    {
        ErrorStringObjectFormat(self, "Transform component could not be found on game object. Adding one!");
        // CreateAndAddComponentUnchecked appends at the end, so the last loop below is needed to
        // bring the new transform to index 0.
        CreateAndAddComponent(transformType);
    }
    else if (count > 1)
    {
        Component* survivor = nullptr;
        bool classesDiffered = false;
        for (size_t i = 0; i < m_Components.size();)
        {
            Component* transform = m_Components[i].component;
            if (transform == nullptr || !transform->Is(transformType))
            {
                ++i;
                continue;
            }
            if (survivor == nullptr)
            {
                // The first transform found is only a provisional survivor; a RectTransform
                // further on can still replace it.
                survivor = transform;
                ++i;
                continue;
            }

            Component* loser = transform;
            bool asRect = false;
            // The first pair of differing classes is merged with asRect set, and in it a
            // RectTransform wins over a plain transform. With [Transform A, RectTransform B,
            // Transform C], A merges into B that way. C also differs from B, but classesDiffered
            // is set by then, so it merges into B the plain way.
            if (!classesDiffered && transform->GetType() != survivor->GetType())
            {
                classesDiffered = asRect = true;
                if (!survivor->Is(rectType) && transform->Is(rectType))
                {
                    loser = survivor;
                    survivor = transform;
                }
            }
            // Whether the current entry or an earlier one leaves, index i then names the entry after
            // the current one.
            MergeTransformAway(survivor, loser, asRect);
        }
    }

    // The surviving transform goes to index 0.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (m_Components[i].component && m_Components[i].component->Is(transformType))
        {
            // Moves the entry instead of swapping it, so the others keep their order: [mesh,
            // camera, transform] becomes [transform, mesh, camera].
            if (i != 0)
            {
                // Copied out first, because removing the entry destroys it in the list.
                ComponentPair pair = m_Components[i];
                RemoveComponentEntry(i);
                m_Components.insert(m_Components.begin(), pair);
            }
            break;
        }
    }

    if (count > 1)
        ErrorStringObjectFormat(self, "GameObject has multiple Transform components! Merged into single one.");
}
