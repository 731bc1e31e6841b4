#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/GameCode/BlockMemoryCacheWriter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/GameCode/GameCodeServices.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(GameCodeServices)

namespace
{
    // The transfer flags of a clone: the object-copy flag, the cloning flag and, on the read, the
    // flag of a read from memory blocks.
    const uint32_t kTransferCloning = 0x80;
    const uint32_t kTransferReadFromMemoryBlocks = 1u << 28;
    const int32_t kBuildTargetCurrentPlatform = -2;

    // Scratch arrays up to this many entries live on the stack.
    const size_t kStackTransformCount = 249;

    // Produces an empty object of exactly the source's class (the object-table lock is held).
    Object* ProduceCloneOf(Object& source)
    {
        const TypeRecord* type = source.GetType();
        Object* clone = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
        if (clone != nullptr && clone->Is(TYPEOF(MonoBehaviour)) && s_GameCodeServices.copyScript != nullptr)
            s_GameCodeServices.copyScript(source, *clone);
        return clone;
    }

    void AddPair(CloneRemapTable& table, const Object& source, const Object& clone)
    {
        table.push_back(CloneRemapPair{ source.GetInstanceID(), clone.GetInstanceID() });
    }

    // A new game object with the source's state and a copy of each of its components, in order.
    // Answers the copy of `wanted` among the components (null when it is not one of them).
    GameObject* CopyGameObjectAndComponents(GameObject& source, CloneRemapTable& table, const Component* wanted,
                                            Component*& wantedClone)
    {
        wantedClone = nullptr;
        GameObject* clone = static_cast<GameObject*>(ProduceCloneOf(source));
        if (clone == nullptr)
            return nullptr;
        AddPair(table, source, *clone);
        clone->CopyStateFrom(source);
        (void)clone->GetComponentContainerInternal().reserve(source.GetComponentCount());  // a capacity hint: appending grows the array on its own
        for (size_t i = 0; i < source.GetComponentCount(); ++i)
        {
            Component* component = source.GetComponentPtrAtIndex(i);
            if (component == nullptr)
                continue;
            Component* copy = static_cast<Component*>(ProduceCloneOf(*component));
            if (copy == nullptr)
                continue;
            clone->AddComponentAndLink(copy);
            AddPair(table, *component, *copy);
            if (component == wanted)
                wantedClone = copy;
        }
        return clone;
    }

    // Copies the game objects and components of the subtree of root; with a parent the copy is
    // appended to the parent's children.
    void CopyTransformSubtree(Transform& root, Transform* parent, CloneRemapTable& table)
    {
        TransformAccess source = root.GetTransformAccess();
        const uint32_t count = source.hierarchy->deepChildCount[source.index];
        if (parent != nullptr)
        {
            // Growing the parent's storage may move the source's too (both may be one tree).
            EnsureCapacity(*parent, count);
            source = root.GetTransformAccess();
        }

        TransformCopyOptions options;
        options.cloneMode = true;
        options.extraChangedBits = ~uint64_t(0);  // every interested system hears of the new nodes
        const int32_t rectSystem = GetRectTransformHierarchySystem();
        options.keptHierarchyInterestBits = rectSystem >= 0 ? (1u << rectSystem) : 0;

        TransformHierarchy* hierarchy = nullptr;
        int32_t first = 0;
        int32_t last = 0;
        if (parent == nullptr)
        {
            hierarchy = CreateTransformHierarchy(count, kMemTransform);
            CopySubtreeToNewHierarchy(*source.hierarchy, source.index, *hierarchy, options);
            last = int32_t(count) - 1;
        }
        else
        {
            hierarchy = parent->GetTransformAccess().hierarchy;
            CopySubtreeInto(*source.hierarchy, source.index, *hierarchy, first, last, options);
        }

        // The clone transform of each source node, by the source's node index.
        const size_t remapSize = source.hierarchy->capacity;
        Transform* stackRemap[kStackTransformCount];
        dynamic_array<Transform*> heapRemap(kMemTempAlloc);
        Transform** remap = stackRemap;
        if (remapSize > kStackTransformCount)
        {
            heapRemap.resize_uninitialized(remapSize);
            remap = heapRemap.data();
        }

        for (int32_t node = first; node != -1; node = hierarchy->nextIndices[node])
        {
            Transform* sourceTransform = hierarchy->transforms[node];
            Component* cloneTransform = nullptr;
            GameObject* sourceObject = sourceTransform->GetGameObjectPtr();
            if (sourceObject != nullptr)
                CopyGameObjectAndComponents(*sourceObject, table, sourceTransform, cloneTransform);
            if (cloneTransform == nullptr)
            {
                // A transform without a game object (or missing from its list) is copied alone. Its
                // class produced the source, so producing the copy cannot fail.
                cloneTransform = static_cast<Component*>(ProduceCloneOf(*sourceTransform));
                AddPair(table, *sourceTransform, *cloneTransform);
            }
            remap[sourceTransform->GetNodeIndexInternal()] = static_cast<Transform*>(cloneTransform);
        }

        // The copied chain is still detached here: linking the clones walks exactly the copy.
        const int32_t parentNode = parent != nullptr ? int32_t(parent->GetNodeIndexInternal()) : -1;
        hierarchy->parentIndices[first] = parentNode;
        LinkClonedTransforms(*hierarchy, remap, first);
        if (parent != nullptr)
        {
            LinkRangeAfter(*hierarchy, GetLastNodeOfSubtree(*hierarchy, uint32_t(parentNode)), first, last);
            AddToDeepChildCount(*hierarchy, parentNode, int32_t(count));
            parent->GetChildrenInternal().push_back(hierarchy->transforms[first]);
        }
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->QueueHierarchy(hierarchy);
    }

    void CollectCopies(Object& source, Transform* parent, CloneRemapTable& table)
    {
        GameObject* gameObject = dynamic_engine_cast<GameObject>(&source);
        if (gameObject == nullptr)
        {
            if (Component* component = dynamic_engine_cast<Component>(&source))
                gameObject = component->GetGameObjectPtr();
        }
        if (gameObject == nullptr)
        {
            if (Object* clone = ProduceCloneOf(source))
                AddPair(table, source, *clone);
            return;
        }
        Transform* transform = dynamic_engine_cast<Transform>(gameObject->GetTransformComponent());
        if (transform != nullptr)
            CopyTransformSubtree(*transform, parent, table);
        else
        {
            Component* unused = nullptr;
            CopyGameObjectAndComponents(*gameObject, table, nullptr, unused);
        }
    }

    // Writes each copied object's source into the blocks, reads it into the copy and redirects the
    // copy's references through the table.
    void CopyData(const CloneRemapTable& table)
    {
        BlockMemoryCacheWriter blocks(kMemTempAlloc);
        RemapFunctorTempRemapTable functor(table);
        for (const CloneRemapPair& pair : table)
        {
            Object* source = ResolveInstanceID(pair.source);
            Object* clone = ResolveInstanceID(pair.clone);
            if (source == nullptr || clone == nullptr)
                continue;
            const TypeRecord* type = source->GetType();
            if (type == TYPEOF(GameObject) || type == TYPEOF(Transform))
                continue;

            CachedWriter writer;
            writer.InitWrite(blocks);
            {
                CachedTransferStreamWriter stream(writer);
                StreamWriteTransfer write(stream, kTransferObjectCopy, kBuildTargetCurrentPlatform, 0);
                source->TransferStreamedWrite(write);
            }
            // Writing into memory blocks cannot fail.
            (void)writer.Finish();

            MemoryCacherReadBlocks written(blocks.GetBlocks(), blocks.GetLength(), BlockMemoryCacheWriter::kBlockSize);
            CachedReader reader;
            reader.InitRead(written, 0, blocks.GetLength());
            {
                CachedTransferStreamReader stream(reader);
                StreamReadTransfer read(stream, kTransferObjectCopy | kTransferCloning | kTransferReadFromMemoryBlocks,
                                        clone->GetMemoryLabel());
                clone->TransferStreamedRead(read);
            }
            reader.End();

            PPtrRemapTransfer remap(kTransferObjectCopy | kTransferCloning, true);
            remap.SetGenerateIDFunctor(&functor);
            clone->TransferRemapPPtrs(remap);
        }
    }

    void AppendCloneToName(Object& copy)
    {
        core::string name(copy.GetName());
        name += "(Clone)";
        copy.SetName(name.c_str());
    }

    Transform* TransformOfCopy(Object& copy)
    {
        GameObject* gameObject = dynamic_engine_cast<GameObject>(&copy);
        if (gameObject == nullptr)
        {
            if (Component* component = dynamic_engine_cast<Component>(&copy))
                gameObject = component->GetGameObjectPtr();
        }
        return gameObject != nullptr ? dynamic_engine_cast<Transform>(gameObject->GetTransformComponent()) : nullptr;
    }

    // Without the awake-from-load queue: game objects, then transforms, then the rest, each group
    // in table order. Objects destroyed by an earlier awake are skipped.
}

int32_t FindCloneInstanceID(const CloneRemapTable& table, int32_t sourceInstanceID)
{
    const CloneRemapPair* found = std::lower_bound(table.begin(), table.end(), sourceInstanceID,
                                                   [](const CloneRemapPair& pair, int32_t id) { return pair.source < id; });
    if (found == table.end() || found->source != sourceInstanceID)
        return 0;
    return found->clone;
}

int32_t RemapFunctorTempRemapTable::operator()(int32_t instanceID, uint32_t)
{
    const int32_t clone = FindCloneInstanceID(m_Table, instanceID);
    return clone != 0 ? clone : instanceID;
}

Object* CopyObjectGraph(Object& source, Transform* parent, CloneRemapTable& table)
{
    (void)table.reserve(64);  // a capacity hint: appending grows the array on its own
    LockObjectTable();
    CollectCopies(source, parent, table);
    UnlockObjectTable();
    std::sort(table.begin(), table.end(), [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.source < b.source; });
    CopyData(table);
    return ResolveInstanceID(FindCloneInstanceID(table, source.GetInstanceID()));
}

Object* InstantiateWithPose(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                            CloneRemapTable& table)
{
    Object* copy = CopyObjectGraph(source, parent, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneToName(*copy);
    if (Transform* transform = TransformOfCopy(*copy))
    {
        if (transform->GetType() == TYPEOF(RectTransform))
        {
            transform->AwakeAfterLoad(kDefaultAwakeFromLoad);
            transform->SetPosition(position);
            transform->SetRotation(rotation);
            // The anchored position follows the new pose before the copies are woken.
            RectTransform::UpdateRectTransforms();
        }
        else
        {
            transform->SetPosition(position);
            transform->SetRotation(rotation);
        }
    }
    return copy;
}

void AwakeClonedObjects(Object*& clone, const CloneRemapTable& table)
{
    const int32_t cloneID = clone != nullptr ? clone->GetInstanceID() : 0;
    int32_t gameObjectID = 0;
    if (Transform* transform = dynamic_engine_cast<Transform>(clone))
        gameObjectID = transform->GetGameObjectInstanceID();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const CloneRemapPair& pair : table)
    {
        Object* object = ResolveInstanceID(pair.clone);
        if (object == nullptr)
            continue;
        object->SetHideFlags(0);
        queue.Add(*object);
    }
    queue.AwakeFromLoadChecked(kInstantiateOrCreateFromCodeAwakeFromLoad, false);

    if (gameObjectID != 0)
    {
        GameObject* gameObject = dynamic_engine_cast<GameObject>(ResolveInstanceID(gameObjectID));
        clone = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    }
    else
        clone = ResolveInstanceID(cloneID);
}

Object* CloneObject(Object& source)
{
    CloneRemapTable table(kMemTempAlloc);
    Object* copy = CopyObjectGraph(source, nullptr, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneToName(*copy);
    AwakeClonedObjects(copy, table);
    return copy;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table(kMemTempAlloc);
    Object* copy = InstantiateWithPose(source, nullptr, position, rotation, table);
    if (copy != nullptr)
        AwakeClonedObjects(copy, table);
    return copy;
}
