/*
 * Turns curve descriptions into places to write animated values. Creation hashes the path and
 * attribute text and may replace the attribute with a human curve slot or a handler's own number;
 * binding later finds the component and either asks that handler or looks the attribute hash up in
 * a table of field offsets. Such tables are built on first use, one per native type or managed
 * class, and stay in the cache until it is destroyed. Their entries must be sorted by hash, and
 * their hashes must be formed exactly like those of the attributes. Object references are read and
 * written here too, through the bound result.
 */
#include "Runtime/Animation/GenericBindingCache.h"

#include <algorithm>
#include <cstring>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace jorvane
{
    // Type names are compared as exact text, so other integer widths stay unbound. A UInt8 counts
    // as a bool only when its node carries the boolean flag; without it the byte is not bindable.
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
        uint32_t TextHash(const char* text) { return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text))); }

        // A field's register: its parent's continued with "." (not at the top level) and its name.
        uint32_t FieldState(uint32_t parentState, bool topLevel, const char* name)
        {
            // Feeding on from the parent's unfinished register gives the same hash as the whole
            // dotted text: "pos" continued with "." and "x" ends as TextHash("pos.x"), which is
            // what a binding holds for that attribute. This is why the recursion passes registers
            // and applies CRCDone only to the entry it stores.
            const uint32_t state = topLevel ? parentState : CRCFeed(parentState, ".", 1);
            return CRCFeed(state, name, std::strlen(name));
        }

        // FindField searches by halves, so a list has to pass through here before it becomes a
        // table.
        void SortByHash(dynamic_array<FieldBinding>& fields)
        {
            std::sort(fields.begin(), fields.end(), [](const FieldBinding& a, const FieldBinding& b) { return a.hash < b.hash; });
        }

        // Depth first over the type tree.
        void Collect(const TypeTreeIterator& first, uint32_t parentState, bool topLevel, dynamic_array<FieldBinding>& out)
        {
            for (TypeTreeIterator node = first; !node.IsNull(); node = node.Next())
            {
                const uint32_t state = FieldState(parentState, topLevel, node.Name());
                const int32_t offset = node.ByteOffset();
                const int32_t type = ClassifyField(node);
                // Only leaves of a bindable type with a non-negative offset become entries. A
                // struct node yields none itself, yet its register is still needed for the names
                // of its children.
                if (offset != -1 && (uint32_t(offset) & 0x80000000u) == 0 && type != kUnbound)
                    out.push_back(FieldBinding{CRCDone(state), uint32_t(offset), type, nullptr});
                // An array's children describe its elements, which are not fields at a fixed
                // offset in the object, so they get no entries.
                if (!node.GetNode().IsArray())
                    Collect(node.Children(), state, false, out);
            }
        }

        // The bind type of a script field's managed class (enums over int are discrete).
        int32_t ClassifyScriptField(managed::Class* klass)
        {
            if (klass == nullptr)
                return kUnbound;
            // The enum test comes first because an enum's class is not Int32 itself. Only enums
            // stored as Int32 are accepted: the value is later treated as an int, and an enum over
            // a byte would be too narrow for that.
            if (managed::ClassIsEnum(klass))
                return managed::ClassEnumBaseType(klass) == managed::GetCoreClass("System", "Int32") ? kBoundEnum : kUnbound;
            if (klass == managed::GetCoreClass("System", "Single"))
                return kBoundFloat;
            if (klass == managed::GetCoreClass("System", "Boolean"))
                return kBoundBool;
            if (klass == managed::GetCoreClass("System", "Int32"))
                return kBoundInt;
            return kUnbound;
        }

        // The commands of one class (or of one nested struct, whose fields lie `base` bytes into the
        // instance, their offsets counting the 16-byte header the embedded value lacks).
        void CollectCommands(const SerializationCommand* first, size_t count, const TransferCallbackTable& table, uint32_t parentState, bool topLevel,
                             int64_t base, dynamic_array<FieldBinding>& out)
        {
            for (size_t i = 0; i < count; ++i)
            {
                const SerializationCommand& command = first[i];
                const ScriptFieldDescription& field = command.field;
                // Nested commands follow their parent in the same flat list. The count is cut to
                // what remains: at i = 8 of 10 commands only one can follow, even if the
                // description says three.
                const size_t nested = std::min<size_t>(field.nestedCommandCount, count - i - 1);
                if (field.name == nullptr || command.callback == nullptr)
                {
                    i += nested;
                    continue;
                }
                const uint32_t state = FieldState(parentState, topLevel, field.name);
                // A top-level offset already counts from the start of the managed object. For a
                // struct at 40 with a member at 20, the member lies at 40 + 20 - 16 = 44; without
                // the subtraction it would point 16 bytes too far.
                const int64_t offset = topLevel ? int64_t(field.offset) : base + int64_t(field.offset) - 16;
                if (command.callback == table.nestedClassCommand)
                {
                    // A struct lies in the instance; a class field holds a reference to another object.
                    if (field.isValueType)
                        CollectCommands(first + i + 1, nested, table, state, false, offset, out);
                    // Steps over the nested commands whether or not they were collected. Otherwise
                    // the loop would take them for fields of this level and hash them without the
                    // parent's name. With i = 2 and three nested commands, i becomes 5 and the
                    // loop goes on at 6.
                    i += nested;
                    continue;
                }
                i += nested;
                // The offset is computed in 64 bits so that this range test sees the true value
                // before it is narrowed to 32 bits.
                if (command.callback == table.arrayCommand || offset < 0 || offset > INT32_MAX)
                    continue;
                if (table.engineObjectEntry.value != nullptr && command.callback == table.engineObjectEntry.value)
                {
                    // The declared class is kept only for object references, because
                    // SetObjectValue must check what it stores against it.
                    out.push_back(FieldBinding{CRCDone(state), uint32_t(offset), kBoundObjectReference, field.klass});
                    continue;
                }
                const int32_t type = ClassifyScriptField(field.klass);
                if (type != kUnbound)
                    out.push_back(FieldBinding{CRCDone(state), uint32_t(offset), type, nullptr});
            }
        }

        // The table and its entries in one block.
        FieldBindingTable* MakeTable(const dynamic_array<FieldBinding>& fields, managed::Class* managedClass)
        {
            // The entries start right behind the table, so one FreeWithLabel on the table releases
            // both. No destructor runs then, which means that a FieldBinding must not own
            // anything. A table without fields is still a real table and spares a second build.
            const size_t bytes = sizeof(FieldBindingTable) + fields.size() * sizeof(FieldBinding);
            void* block = AllocateWithLabel(bytes, alignof(FieldBindingTable), kMemAnimation, kAllocateOptionNone, nullptr, 0);
            if (block == nullptr)
                return nullptr;
            FieldBindingTable* table = new (block) FieldBindingTable();
            table->managedClass = managedClass;
            table->count = uint32_t(fields.size());
            table->entries = reinterpret_cast<FieldBinding*>(table + 1);
            for (size_t i = 0; i < fields.size(); ++i)
                new (table->entries + i) FieldBinding(fields[i]);
            return table;
        }

        const FieldBinding* FindField(const FieldBindingTable& table, uint32_t hash)
        {
            const FieldBinding* begin = table.entries;
            const FieldBinding* end = begin + table.count;
            const FieldBinding* found = std::lower_bound(begin, end, hash, [](const FieldBinding& f, uint32_t h) { return f.hash < h; });
            return found != end && found->hash == hash ? found : nullptr;
        }

        // The value type of a field for the curve kind; null (and `out` cleared) when the two do not
        // go together.
        const TypeRecord* LookUpField(const FieldBindingTable& table, const GenericBinding& binding, Object& target, void* base, BoundCurve& out)
        {
            out = BoundCurve();
            const FieldBinding* found = FindField(table, binding.attribute);
            if (found == nullptr)
                return nullptr;
            const TypeRecord* type = nullptr;
            if (!binding.isPPtrCurve)
            {
                // Ints and enums both report int, since the enums accepted are stored as one. An
                // object reference met by a value curve falls to the default and fails, just as a
                // value field met by an object curve does.
                switch (found->bindType)
                {
                    case kBoundInt:
                    case kBoundEnum: type = TYPEOF_BUILTIN(int); break;
                    case kBoundBool: type = TYPEOF_BUILTIN(bool); break;
                    case kBoundFloat: type = TYPEOF_BUILTIN(float); break;
                    default: break;
                }
            }
            else if (found->bindType == kBoundObjectReference)
                type = TYPEOF(Object);
            if (type == nullptr)
                return nullptr;
            out.targetObject = &target;
            out.targetInstanceID = target.GetInstanceID();
            // The offset counts from `base`, which is the component for a native field but the
            // managed instance for a script field, while `target` is the engine object in both
            // cases.
            out.targetAddress = static_cast<uint8_t*>(base) + found->offset;
            out.bindType = found->bindType;
            // An object-reference field keeps its entry: the write checks the field's class.
            out.customIndex = uint32_t(found - table.entries);
            return type;
        }

        // Whether the script's managed class has an enum field of the name.
        bool IsEnumField(int32_t scriptID, const char* name)
        {
            MonoScript* script = PPtr<MonoScript>(scriptID).Resolve();
            managed::Class* klass = script != nullptr ? script->GetClass() : nullptr;
            managed::Field* field = klass != nullptr ? managed::ClassGetFieldFromName(klass, name) : nullptr;
            managed::Class* fieldClass = field != nullptr ? managed::ClassFromType(managed::FieldGetType(field)) : nullptr;
            return fieldClass != nullptr && managed::ClassIsEnum(fieldClass);
        }

        // The attribute starts as a plain text hash, which is the form the field tables are
        // searched with. Without a type the id is -1. The enum lookup resolves the script, so it
        // is made only for value curves that name one.
        GenericBinding MakeBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute, bool isPPtrCurve)
        {
            GenericBinding binding;
            binding.path = TextHash(path);
            binding.attribute = TextHash(attribute);
            binding.script = PPtr<Object>(scriptID);
            binding.typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
            binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
            binding.isDiscrete = !isPPtrCurve && scriptID != 0 && IsEnumField(scriptID, attribute) ? 1 : 0;
            return binding;
        }

        // An Animator curve naming a human curve: the slot, custom type 8.
        bool TakeMuscleSlot(GenericBinding& binding)
        {
            if (binding.typeID != ClassID::Animator)
                return false;
            // The slot is found from the text hash, so the lookup must come before the attribute
            // is overwritten. On failure the binding is unchanged and the caller can go on with
            // it.
            const int32_t slot = GetHumanCurveSlot(binding.attribute);
            if (slot < 0)
                return false;
            binding.attribute = uint32_t(slot);
            binding.customType = kAnimatorMuscleCustomType;
            return true;
        }

        GenericPropertyBindingRecord RecordOf(const GenericBinding& binding)
        {
            GenericPropertyBindingRecord record;
            record.attribute = binding.attribute;
            record.isObjectReferenceCurve = binding.isPPtrCurve != 0;
            return record;
        }
    }

    void CollectFieldBindings(const TypeTree& tree, dynamic_array<FieldBinding>& out)
    {
        Collect(tree.Root().Children(), CRCBegin(), true, out);
        SortByHash(out);
    }

    void CollectScriptFieldBindings(managed::Class* klass, dynamic_array<FieldBinding>& out)
    {
        // The same key selects the callback table and builds the commands. CollectCommands tells
        // the kinds of field apart by comparing callbacks with that table, so two different keys
        // would make the comparisons fail.
        const uint16_t key = MakeTransferKindKey(kScriptTransferTypeTreeGenerate, false);
        const TransferCallbackTable* table = GetTransferCommandTable(key);
        if (klass == nullptr || table == nullptr)
            return;
        SerializationCommandList list;
        BuildSerializationCommands(klass, key, list);
        CollectCommands(list.commands.data(), list.commands.size(), *table, CRCBegin(), true, 0, out);
        SortByHash(out);
    }

    MonoBehaviour* FindScriptComponent(const GameObject& gameObject, int32_t scriptID)
    {
        if (PPtr<MonoScript>(scriptID).Resolve() == nullptr)
            return nullptr;
        // The first component with this script wins, so with two of the same script on one object
        // the second is never bound.
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_engine_cast<MonoBehaviour>(gameObject.GetComponentPtrAtIndex(i));
            if (behaviour != nullptr && behaviour->GetScriptInstanceID() == scriptID)
                return behaviour;
        }
        return nullptr;
    }

    GenericBindingCache::GenericBindingCache() : m_HandlerClasses(kMemDynamicArray), m_NativeTables(kMemAnimation), m_ScriptTables(kMemAnimation)
    {
        m_IsActiveHash = TextHash("m_IsActive");
    }

    GenericBindingCache::~GenericBindingCache()
    {
        // Native tables are indexed by type and have gaps for types not bound yet; script tables
        // are added only once they exist, so that list has no nulls to skip.
        for (FieldBindingTable* table : m_NativeTables)
            if (table != nullptr)
                FreeWithLabel(table, kMemAnimation);
        for (FieldBindingTable* table : m_ScriptTables)
            FreeWithLabel(table, kMemAnimation);
    }

    void GenericBindingCache::RegisterBindingHandler(const TypeRecord* type, int kind, const IAnimationBinding* handler)
    {
        if (kind < 0 || kind >= kMaxBindingHandlers || type == nullptr)
        {
            ErrorStringFormat("Cannot register the animation binding of kind %d: kinds run from 0 to %d", kind, kMaxBindingHandlers - 1);
            return;
        }
        // Several classes can share one kind, but a kind has a single handler: registering it
        // again with another handler also changes the one used for the classes registered before.
        m_HandlerClasses.push_back(HandlerClass{type, kind});
        m_Handlers[kind] = handler;
    }

    void GenericBindingCache::UnregisterBinding(const TypeRecord* type, int kind)
    {
        if (kind < 0 || kind >= kMaxBindingHandlers)
            return;
        bool kindUsed = false;
        for (size_t i = 0; i < m_HandlerClasses.size();)
        {
            if (m_HandlerClasses[i].kind == kind && m_HandlerClasses[i].type == type)
                m_HandlerClasses.erase(m_HandlerClasses.begin() + i);
            else
                kindUsed = kindUsed || m_HandlerClasses[i++].kind == kind;
        }
        if (!kindUsed)
            m_Handlers[kind] = nullptr;
    }

    const IAnimationBinding* GenericBindingCache::GetHandler(int kind) const
    {
        return kind >= 0 && kind < kMaxBindingHandlers ? m_Handlers[kind] : nullptr;
    }

    GenericBinding GenericBindingCache::CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute,
                                                             bool isPPtrCurve) const
    {
        GenericBinding binding = MakeBinding(path, type, scriptID, attribute, isPPtrCurve);
        if (type == nullptr || TakeMuscleSlot(binding))
            return binding;
        // Handlers are asked in the order of registration and the first to accept ends the search.
        // An entry also serves types derived from its class. If none accepts, the attribute
        // remains the text hash and is later looked up as a field.
        for (const HandlerClass& entry : m_HandlerClasses)
        {
            const IAnimationBinding* handler = m_Handlers[entry.kind];
            if (handler == nullptr || !type->IsDerivedFrom(entry.type))
                continue;
            // Made afresh for each handler, so that changes left by one that declined do not reach
            // the next.
            GenericPropertyBindingRecord record = RecordOf(binding);
            if (handler->GenerateBinding(attribute, isPPtrCurve, record))
            {
                binding.attribute = record.attribute;
                binding.customType = uint8_t(entry.kind);
                break;
            }
        }
        return binding;
    }

    const FieldBindingTable* GenericBindingCache::TableOf(Object& component)
    {
        const uint32_t index = component.GetType()->runtimeTypeIndex;
        if (index >= kMaxRuntimeTypeCount)
            return nullptr;
        // The list grows only as far as the highest type index used: index 5 on a list of two
        // makes it six long, with null in the new places. Null means not built yet.
        if (m_NativeTables.size() <= index)
            m_NativeTables.resize_initialized(index + 1, nullptr);
        if (m_NativeTables[index] != nullptr)
            return m_NativeTables[index];
        // The tree comes from the first component of the type to be bound, and its offsets then
        // serve all later ones. If the table cannot be allocated, null is stored and the next call
        // tries again.
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(component, tree, 0);
        dynamic_array<FieldBinding> fields(kMemTempAlloc);
        CollectFieldBindings(tree, fields);
        m_NativeTables[index] = MakeTable(fields, nullptr);
        return m_NativeTables[index];
    }

    const FieldBindingTable* GenericBindingCache::ScriptTableOf(managed::Class* klass)
    {
        if (klass == nullptr)
            return nullptr;
        // Classes are told apart by pointer. The tables themselves do not move when the list
        // grows, so pointers handed out earlier stay usable while the cache lives.
        for (const FieldBindingTable* table : m_ScriptTables)
            if (table->managedClass == klass)
                return table;
        dynamic_array<FieldBinding> fields(kMemTempAlloc);
        CollectScriptFieldBindings(klass, fields);
        FieldBindingTable* table = MakeTable(fields, klass);
        if (table != nullptr)
            m_ScriptTables.push_back(table);
        return table;
    }

    const TypeRecord* GenericBindingCache::BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        out = BoundCurve();
        GameObject& gameObject = transform.GetGameObject();
        const IAnimationBinding* handler = GetHandler(binding.customType);
        Object* target = nullptr;
        // The type id of a script component says only MonoBehaviour, so the script id has to pick
        // the component. Other types are found by their class.
        if (binding.typeID == ClassID::MonoBehaviour)
            target = FindScriptComponent(gameObject, binding.script.GetInstanceID());
        else if (const TypeRecord* type = FindTypeByPersistentID(binding.typeID))
            target = gameObject.QueryComponent(type);
        if (target == nullptr || handler == nullptr)
            return nullptr;
        uint32_t index = 0;
        const TypeRecord* answer = handler->BindValue(*target, RecordOf(binding), index);
        if (answer == nullptr)
            return nullptr;
        // For a custom binding the address field holds the answered type record, not the place of
        // a value. Reads and writes have to go through `customBinding`, with `customIndex`
        // carrying what the handler answered.
        out.targetAddress = const_cast<TypeRecord*>(answer);
        out.bindType = binding.customType;
        out.customBinding = handler;
        out.targetObject = target;
        out.targetInstanceID = target->GetInstanceID();
        out.customIndex = index;
        return answer;
    }

    const TypeRecord* GenericBindingCache::BindScriptField(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        out = BoundCurve();
        MonoBehaviour* behaviour = FindScriptComponent(transform.GetGameObject(), binding.script.GetInstanceID());
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance == nullptr)
            return nullptr;
        // The class is taken from the live instance, and the same instance is the base for the
        // offsets. A behaviour without an instance has no memory to bind and fails above.
        const FieldBindingTable* table = ScriptTableOf(managed::ObjectGetClass(instance));
        return table != nullptr ? LookUpField(*table, binding, *behaviour, instance, out) : nullptr;
    }

    const TypeRecord* GenericBindingCache::BindNativeField(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        out = BoundCurve();
        const TypeRecord* type = FindTypeByPersistentID(binding.typeID);
        Component* component = type != nullptr ? transform.GetGameObject().QueryComponent(type) : nullptr;
        const FieldBindingTable* table = component != nullptr ? TableOf(*component) : nullptr;
        return table != nullptr ? LookUpField(*table, binding, *component, component, out) : nullptr;
    }

    const TypeRecord* GenericBindingCache::Bind(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        out = BoundCurve();
        // The custom type is tested before the type id, because an attribute replaced by a handler
        // is no longer a text hash and would find a wrong field or none in the tables.
        if (binding.customType != 0)
            return BindCustom(binding, transform, out);
        if (binding.typeID == ClassID::GameObject)
        {
            // The root's own game object (path "") cannot be switched off by its curves.
            if (binding.attribute != m_IsActiveHash || binding.path == 0 || binding.isPPtrCurve)
                return nullptr;
            // No address is set: whoever applies the value has to recognise this bind type and
            // switch the target object itself.
            out.bindType = kBoundGameObjectActive;
            out.targetObject = &transform.GetGameObject();
            out.targetInstanceID = out.targetObject->GetInstanceID();
            return TYPEOF_BUILTIN(bool);
        }
        // Animator curves are the Animator's own values.
        if (binding.typeID == ClassID::Animator)
            return TYPEOF_BUILTIN(float);
        if (binding.typeID == ClassID::MonoBehaviour)
            return BindScriptField(binding, transform, out);
        return BindNativeField(binding, transform, out);
    }

    const TypeRecord* GenericBindingCache::BindScriptsOnly(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        out = BoundCurve();
        // Despite the name, a custom binding may also reach a native component here. What is left
        // out compared with Bind are game object activity, Animator values and plain native
        // fields.
        if (binding.customType != 0)
            return BindCustom(binding, transform, out);
        return binding.typeID == ClassID::MonoBehaviour ? BindScriptField(binding, transform, out) : nullptr;
    }

    bool SetObjectValue(const BoundCurve& bound, int32_t instanceID)
    {
        if (bound.bindType == kUnbound)
            return false;
        if (bound.bindType != kBoundObjectReference)
        {
            // The handler does the writing, and the result stays false: true is returned only for
            // a script field changed directly below.
            if (bound.customBinding != nullptr && bound.targetObject != nullptr)
                bound.customBinding->SetPPtrValue(bound, instanceID);
            return false;
        }
        auto& slot = *static_cast<ScriptingObjectPtr*>(bound.targetAddress);
        ScriptingObjectPtr next = instanceID != 0 ? GetOrCreateScriptingWrapper(ResolveInstanceID(instanceID)) : nullptr;
        // The field holds only objects of its class: another object leaves it null.
        GenericBindingCache* cache = GetGenericBindingCache();
        auto* behaviour = dynamic_engine_cast<MonoBehaviour>(bound.targetObject);
        const FieldBindingTable* table = cache != nullptr && behaviour != nullptr && behaviour->GetInstance() != nullptr
                                             ? cache->ScriptTableOf(managed::ObjectGetClass(behaviour->GetInstance()))
                                             : nullptr;
        // `customIndex` is the entry's position in the class's table. It stays valid because a
        // cached table is never rebuilt or sorted again while the cache lives.
        managed::Class* fieldClass = table != nullptr && bound.customIndex < table->count ? table->entries[bound.customIndex].fieldClass : nullptr;
        // An unknown field class counts as a mismatch too, so without a cache or a table the field
        // is set to null rather than to an unchecked object.
        if (next != nullptr && (fieldClass == nullptr || !managed::ObjectIsInstanceOf(next, fieldClass)))
            next = nullptr;
        // Compares references, so writing the object that is already there reports no change, and
        // neither does a rejected object when the field was null.
        const bool changed = slot != next;
        slot = next;
        return changed;
    }

    // Mirrors SetObjectValue: a script field is read directly and a custom binding is asked
    // through its handler. Zero stands for no object and is also the answer for an unbound curve.
    int32_t GetObjectValue(const BoundCurve& bound)
    {
        if (bound.bindType == kBoundObjectReference)
            return ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(bound.targetAddress));
        if (bound.bindType != kUnbound && bound.customBinding != nullptr && bound.targetObject != nullptr)
            return bound.customBinding->GetPPtrValue(bound);
        return 0;
    }

    namespace
    {
        GenericBindingCache* s_Cache = nullptr;
    }

    GenericBindingCache* GetGenericBindingCache() { return s_Cache; }

    void CreateGenericBindingCache()
    {
        // A second call keeps the existing cache, along with its handlers and tables.
        if (s_Cache == nullptr)
            s_Cache = VELTO_NEW(GenericBindingCache, kMemAnimation);
    }

    void DestroyGenericBindingCache()
    {
        VELTO_DELETE(s_Cache, kMemAnimation);
        // With the pointer null, the functions below take their paths without a cache, and a later
        // create call can build a new one.
        s_Cache = nullptr;
    }

    GenericBinding CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute, bool isPPtrCurve)
    {
        if (s_Cache != nullptr)
            return s_Cache->CreateGenericBinding(path, type, scriptID, attribute, isPPtrCurve);
        // Without a cache there are no handlers to ask, so only human curves get a custom type and
        // other attributes keep their text hash.
        GenericBinding binding = MakeBinding(path, type, scriptID, attribute, isPPtrCurve);
        (void)TakeMuscleSlot(binding);
        return binding;
    }

    void BindGenericThroughCache(const GenericBinding& binding, Transform& transform, BoundCurve& out)
    {
        // Cleared first, so that the caller gets an empty result when there is no cache. The
        // returned type is dropped, so an Animator curve without a custom type, which Bind accepts
        // without filling `out`, looks the same here as a failed one.
        out = BoundCurve();
        if (s_Cache != nullptr)
            (void)s_Cache->Bind(binding, transform, out);
    }
}
