#include "Runtime/Animation/GenericBindingCache.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace jorvane
{
    int32_t ClassifyField(const TypeTreeIterator& node)
    {
        const char* type = node.Type();
        if (std::strcmp(type, "float") == 0)
            return kBoundFloat;
        if (std::strcmp(type, "bool") == 0)
            return kBoundBool;
        if (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kMetaFlagByteIsBoolean) != 0)
            return kBoundBool;
        if (std::strcmp(type, "int") == 0)
            return kBoundInt;
        return kUnbound;
    }

    namespace
    {
        // Depth first: a field's register is its parent's continued with "." and its name.
        void Collect(const TypeTreeIterator& first, uint32_t parentState, bool topLevel, dynamic_array<FieldBinding>& out)
        {
            for (TypeTreeIterator node = first; !node.IsNull(); node = node.Next())
            {
                uint32_t state = topLevel ? parentState : CRCFeed(parentState, ".", 1);
                state = CRCFeed(state, node.Name(), std::strlen(node.Name()));
                const int32_t offset = node.ByteOffset();
                const int32_t type = ClassifyField(node);
                if (offset != -1 && (uint32_t(offset) & 0x80000000u) == 0 && type != kUnbound)
                    out.push_back(FieldBinding{CRCDone(state), uint32_t(offset), type});
                if (!node.GetNode().IsArray())
                    Collect(node.Children(), state, false, out);
            }
        }
    }

    void CollectFieldBindings(const TypeTree& tree, dynamic_array<FieldBinding>& out)
    {
        Collect(tree.Root().Children(), CRCBegin(), true, out);
        std::sort(out.begin(), out.end(), [](const FieldBinding& a, const FieldBinding& b) { return a.hash < b.hash; });
    }

    GenericBinding CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute, bool isPPtrCurve)
    {
        GenericBinding binding;
        binding.path = CRCDone(CRCFeed(CRCBegin(), path, std::strlen(path)));
        binding.attribute = CRCDone(CRCFeed(CRCBegin(), attribute, std::strlen(attribute)));
        binding.script = PPtr<Object>(scriptID);
        binding.typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
        binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
        if (type != nullptr && binding.typeID == ClassID::Animator)
        {
            const int32_t slot = GetHumanCurveSlot(binding.attribute);
            if (slot >= 0)
            {
                binding.attribute = uint32_t(slot);
                binding.customType = 8;
            }
        }
        return binding;
    }

    GenericBindingCache::GenericBindingCache() : m_NativeTables(kMemAnimation)
    {
        m_IsActiveHash = CRCDone(CRCFeed(CRCBegin(), "m_IsActive", 10));
    }

    GenericBindingCache::~GenericBindingCache()
    {
        for (FieldBindingTable* table : m_NativeTables)
            if (table != nullptr)
                FreeWithLabel(table, kMemAnimation);
    }

    const FieldBindingTable* GenericBindingCache::TableOf(Object& component)
    {
        const uint32_t index = component.GetType()->runtimeTypeIndex;
        if (index >= kMaxRuntimeTypeCount)
            return nullptr;
        if (m_NativeTables.size() <= index)
            m_NativeTables.resize_initialized(index + 1, nullptr);
        if (m_NativeTables[index] != nullptr)
            return m_NativeTables[index];
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(component, tree, 0);
        dynamic_array<FieldBinding> fields(kMemTempAlloc);
        CollectFieldBindings(tree, fields);
        // The table and its entries in one block.
        const size_t bytes = sizeof(FieldBindingTable) + fields.size() * sizeof(FieldBinding);
        void* block = AllocateWithLabel(bytes, alignof(FieldBindingTable), kMemAnimation, kAllocateOptionNone, nullptr, 0);
        if (block == nullptr)
            return nullptr;
        FieldBindingTable* table = new (block) FieldBindingTable();
        table->count = uint32_t(fields.size());
        table->entries = reinterpret_cast<FieldBinding*>(table + 1);
        for (size_t i = 0; i < fields.size(); ++i)
            table->entries[i] = fields[i];
        m_NativeTables[index] = table;
        return table;
    }

    const TypeRecord* GenericBindingCache::Bind(const GenericBinding& binding, Transform& transform, BoundBinding& out)
    {
        out = BoundBinding();
        // Classes served by binding handlers and script fields are bound elsewhere.
        if (binding.customType != 0 || binding.typeID == ClassID::MonoBehaviour)
            return nullptr;
        GameObject& gameObject = transform.GetGameObject();
        if (binding.typeID == ClassID::GameObject)
        {
            // The root's own game object (path "") cannot be switched off by its curves.
            if (binding.attribute != m_IsActiveHash || binding.path == 0 || binding.isPPtrCurve)
                return nullptr;
            out.kind = kBoundGameObjectActive;
            out.targetObject = &gameObject;
            return TYPEOF_BUILTIN(bool);
        }
        if (binding.typeID == ClassID::Animator)
            return TYPEOF_BUILTIN(float);
        const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
        Component* component = type != nullptr ? gameObject.QueryComponent(type) : nullptr;
        if (component == nullptr)
            return nullptr;
        const FieldBindingTable* table = TableOf(*component);
        if (table == nullptr)
            return nullptr;
        const FieldBinding* begin = table->entries;
        const FieldBinding* end = begin + table->count;
        const FieldBinding* found =
            std::lower_bound(begin, end, binding.attribute, [](const FieldBinding& f, uint32_t hash) { return f.hash < hash; });
        if (found == end || found->hash != binding.attribute || binding.isPPtrCurve)
            return nullptr;
        out.targetObject = component;
        out.targetPtr = reinterpret_cast<uint8_t*>(component) + found->offset;
        out.kind = found->bindType;
        switch (found->bindType)
        {
            case kBoundFloat: return TYPEOF_BUILTIN(float);
            case kBoundBool: return TYPEOF_BUILTIN(bool);
            default: return TYPEOF_BUILTIN(int);
        }
    }

    namespace
    {
        GenericBindingCache* s_Cache = nullptr;
    }

    GenericBindingCache* GetGenericBindingCache() { return s_Cache; }

    void CreateGenericBindingCache()
    {
        if (s_Cache == nullptr)
            s_Cache = VELTO_NEW(GenericBindingCache, kMemAnimation);
    }

    void DestroyGenericBindingCache()
    {
        VELTO_DELETE(s_Cache, kMemAnimation);
        s_Cache = nullptr;
    }

    void BindGenericThroughCache(const GenericBinding& binding, Transform& transform, BoundBinding& out)
    {
        out = BoundBinding();
        if (s_Cache != nullptr)
            (void)s_Cache->Bind(binding, transform, out);
    }
}
