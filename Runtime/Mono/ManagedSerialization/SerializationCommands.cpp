/*
 * Turns the fields of a managed script class into a flat list of transfer commands and runs such a
 * list against an instance. Building walks the class and its bases, filters the fields and picks
 * callbacks from the table registered for the transfer kind; nested classes are placed inline
 * behind a command that holds their command count. Lists are cached per script class, one per key,
 * and published with an atomic swap. Tables therefore have to be registered before the first
 * cached lookup of a class. TransferScriptFields is the entry that chooses between a cached and a
 * freshly built list and then executes it.
 */
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

// The lists of one class, one per key: nine slots, five for this library's keys and the rest for
// those the registered builders add.
struct SerializationCommandCache
{
    static constexpr int kSlotCount = 9;
    // Number of filled slots. keys[i] belongs to lists[i], and only indexes below count are
    // meaningful.
    int count = 0;
    uint16_t keys[kSlotCount] = {};
    SerializationCommandList lists[kSlotCount];
};

namespace
{
    // Element type codes of the CLI metadata format (ECMA-335), compared with what TypeGetTag
    // returns.
    constexpr uint8_t kTagValueType = 0x11;
    constexpr uint8_t kTagClass = 0x12;
    constexpr uint8_t kTagArray = 0x1d;
    constexpr uint8_t kTagInt64 = 0x0a;
    constexpr uint8_t kTagUInt64 = 0x0b;

    // Indexed by transfer kind and owning its tables. Slot 0 stays null because registration
    // rejects kind 0. There is no lock here, so a table must not be replaced while a build is
    // reading it.
    TransferCallbackTable* g_Tables[kScriptTransferKindCount] = {};

    // The builders other modules add, ordered by address; each runs once per cache build.
    std::set<SerializationCommandListBuilder>& CommandListBuilders()
    {
        // A function-local static is constructed on first use, so a builder can be registered
        // during static initialisation of another module. Being a set, it ignores a builder that
        // is registered twice.
        static std::set<SerializationCommandListBuilder> builders;
        return builders;
    }

    // What the builder knows about one field while deciding on its commands. For an array or List
    // a copy is made whose klass is still the container, while elementClass and elementTag
    // describe the element.
    struct FieldBuildInfo
    {
        ScriptingFieldPtr field = nullptr;
        ScriptingClassPtr klass = nullptr;
        uint8_t tag = 0;
        uint32_t flags = 0;
        const char* name = nullptr;
        uint16_t key = 0;
        uint32_t metaFlags = 0;
        int depth = 0;
        ScriptingClassPtr elementClass = nullptr;
        uint8_t elementTag = 0;
        // The field whose class contains this one, null for fields of the root class and for
        // inherited fields. It points at a local of a caller further up the recursion, so it must
        // not be kept after the build.
        const FieldBuildInfo* parent = nullptr;
    };

    managed::Class* CoreModuleClass(const char* name)
    {
        managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
        return image != nullptr ? managed::ClassFromName(image, "VeltoEngine", name) : nullptr;
    }

    // Matches on the generic definition, so List<int> and List<Foo> both match "List`1". The image
    // comparison with System.Object keeps out a user class that merely has the same name and
    // namespace.
    bool IsGenericOf(managed::Class* klass, const char* name)
    {
        if (klass == nullptr || !managed::ClassIsInflated(klass))
            return false;
        managed::Class* definition = managed::ClassGetGenericDefinition(klass);
        return definition != nullptr && std::strcmp(managed::ClassGetName(definition), name) == 0 &&
               std::strcmp(managed::ClassGetNamespace(definition), "System.Collections.Generic") == 0 &&
               managed::ClassGetImage(definition) == managed::ClassGetImage(managed::GetCoreClass("System", "Object"));
    }
    bool IsList(managed::Class* klass) { return IsGenericOf(klass, "List`1"); }
    bool IsDictionary(managed::Class* klass) { return IsGenericOf(klass, "Dictionary`2"); }

    // Gives "Namespace::Class.field", or "Class.field" when there is no namespace. The declaring
    // class is used, so an inherited field shows its base class. Text beyond 1023 characters is
    // cut off by snprintf.
    std::string FormatScriptFieldFullName(const FieldBuildInfo& info)
    {
        managed::Class* declaring = managed::FieldGetParent(info.field);
        const char* nameSpace = declaring != nullptr ? managed::ClassGetNamespace(declaring) : "";
        const char* className = declaring != nullptr ? managed::ClassGetName(declaring) : "";
        char text[1024];
        if (nameSpace != nullptr && nameSpace[0] != '\0')
            std::snprintf(text, sizeof(text), "%s::%s.%s", nameSpace, className, info.name);
        else
            std::snprintf(text, sizeof(text), "%s.%s", className, info.name);
        return text;
    }

    // Follows the parent links from the refused field outwards, numbering down from the limit plus
    // one, so the innermost field is printed first with the highest number.
    void ReportDepthLimit(const FieldBuildInfo& info)
    {
        std::string hierarchy;
        int number = kSerializationDepthLimit + 1;
        for (const FieldBuildInfo* at = &info; at != nullptr; at = at->parent, --number)
            hierarchy += std::to_string(number) + ": " + FormatScriptFieldFullName(*at) + "\n";
        std::string message = "Serialization depth limit " + std::to_string(kSerializationDepthLimit) + " exceeded at '" +
                              FormatScriptFieldFullName(info) +
                              "'. There may be an object composition cycle in one or more of your serialized classes.\n\n"
                              "Serialization hierarchy:\n" +
                              hierarchy;
        WarningString(message.c_str());
    }

    // The order of the tests matters: the exclusions come first and hold even for public fields or
    // ones marked SerializeField. Only a field that passes them is judged by access and
    // attributes.
    bool ShouldSerializeField(SerializationCommandList& list, ScriptingClassPtr klass, const FieldBuildInfo& info)
    {
        if ((info.flags & (managed::kFieldStatic | managed::kFieldInitOnly | managed::kFieldNotSerialized)) != 0)
            return false;
        if (IsDictionary(info.klass))
            return false;
        if (info.tag == kTagClass)
        {
            managed::Class* multicast = managed::GetCoreClass("System", "MulticastDelegate");
            if (multicast != nullptr && managed::ClassIsSubclassOf(info.klass, multicast))
                return false;
            managed::Class* engineObject = CoreModuleClass("Object");
            // A class that holds a field of its own type, such as Node with a Node next, would
            // expand without end, so the field is dropped. References to engine objects are exempt
            // because they are handled by a table entry and not expanded. Longer cycles, such as A
            // to B to A, are stopped by the depth limit below.
            if (info.klass == managed::FieldGetParent(info.field) && (engineObject == nullptr || !managed::ClassIsSubclassOf(info.klass, engineObject)))
                return false;
        }
        // Only fields that can lead deeper are refused. A class field at exactly the limit is
        // still expanded; inside it, at limit plus one, an int is kept while a class, array or
        // List field is dropped.
        if (info.depth > kSerializationDepthLimit && (info.tag == kTagClass || info.tag == kTagArray || IsList(info.klass)))
        {
            // The flag travels with the list through nested builds and on to the next key, so a
            // cyclic class gives one warning per cache build and not one for each branch.
            if (!list.depthLimitReported)
            {
                ReportDepthLimit(info);
                list.depthLimitReported = true;
            }
            return false;
        }
        if (std::strchr(info.name, '.') != nullptr)
            return false;
        if ((info.flags & managed::kFieldAccessMask) == managed::kFieldPublic)
            return true;
        managed::Class* privateVariables = CoreModuleClass("SerializePrivateVariables");
        // klass is the class whose fields are being walked at this level. For inherited fields
        // that is the base class, so the attribute is looked up there and not on the derived
        // script.
        if (privateVariables != nullptr && managed::ClassHasAttribute(klass, privateVariables))
            return true;
        managed::Class* serializeField = CoreModuleClass("SerializeField");
        return serializeField != nullptr && managed::FieldHasAttribute(info.field, serializeField);
    }

    // Looks for a row with exactly this class, after replacing an enum by its underlying type, so
    // an enum based on byte uses the byte row. A reference class without a row that derives from
    // the engine's Object gets the shared engine object entry. Null means the table has no direct
    // transfer, and the caller may then try to expand the class. The result points into the table.
    const TransferCallbackEntry* FindFieldTransferCallback(const TransferCallbackTable& table, ScriptingClassPtr klass, ScriptingFieldPtr field)
    {
        if (managed::ClassIsEnum(klass))
        {
            managed::Class* base = managed::ClassEnumBaseType(klass);
            uint8_t tag = managed::TypeGetTag(managed::ClassGetType(base));
            // Enums with a 64-bit underlying type are refused even if the table has a row for that
            // integer type. The error names the field, and the callers then emit nothing for it
            // because they do not expand enums.
            if (tag == kTagInt64 || tag == kTagUInt64)
            {
                managed::Class* declaring = managed::FieldGetParent(field);
                char message[512];
                std::snprintf(message, sizeof(message), "Unsupported enum type '%s' used for field '%s' in class '%s'", managed::ClassGetName(base),
                              managed::FieldGetName(field), declaring != nullptr ? managed::ClassGetName(declaring) : "");
                ErrorString(message);
                return nullptr;
            }
            klass = base;
        }
        for (const TransferCallbackEntry& entry : table.entries)
            if (entry.klass == klass)
                return &entry;
        managed::Class* engineObject = CoreModuleClass("Object");
        if (engineObject != nullptr && !managed::ClassIsValueType(klass) && managed::TypeGetTag(managed::ClassGetType(klass)) == kTagClass &&
            managed::ClassIsSubclassOf(klass, engineObject))
            return &table.engineObjectEntry;
        return nullptr;
    }

    // Decides whether a class without a table row may be expanded field by field. It must be
    // marked serializable and be concrete, since an abstract class or interface could not be
    // instantiated when reading.
    bool IsSerializableNestedClass(ScriptingClassPtr klass)
    {
        if (klass == nullptr || (managed::ClassGetFlags(klass) & managed::kClassSerializable) == 0)
            return false;
        if (managed::ClassIsAbstract(klass) || managed::ClassIsInterface(klass))
            return false;
        ScriptingImagePtr image = managed::ClassGetImage(klass);
        if (image == nullptr || image == managed::ClassGetImage(managed::GetCoreClass("System", "Object")))
            return false;
        // Only classes of the assemblies the script manager loaded are user data; a class of any
        // other image is not serialized as a nested class.
        const MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return false;
        const std::vector<ScriptingImagePtr>& images = manager->GetAssemblies().images;
        return std::find(images.begin(), images.end(), image) != images.end();
    }

    void BuildClassCommands(ScriptingClassPtr klass, int depth, uint16_t key, const TransferCallbackTable& table, SerializationCommandList& list,
                            bool isBaseClass, const FieldBuildInfo* parent, const char* containerName);

    // Copies the build info into the description stored in a command. When no element class is
    // set, the element entries repeat the field's own class and tag. metaFlags are copied here, so
    // flags from a table entry have to be merged into info beforehand or into the description
    // afterwards.
    ScriptFieldDescription Describe(const FieldBuildInfo& info)
    {
        ScriptFieldDescription description;
        description.field = info.field;
        description.name = info.name;
        description.typeName = managed::ClassGetName(info.klass);
        description.klass = info.klass;
        description.typeTag = info.tag;
        description.offset = managed::FieldGetOffset(info.field);
        description.metaFlags = info.metaFlags;
        description.elementClass = info.elementClass != nullptr ? info.elementClass : info.klass;
        description.elementTypeTag = info.elementClass != nullptr ? info.elementTag : info.tag;
        description.isValueType = managed::ClassIsValueType(info.klass);
        return description;
    }

    // Appends a nested class's (or nested-class element's) commands after the bracketing command.
    void AppendNested(const TransferCallbackTable& table, const FieldBuildInfo& info, ScriptingClassPtr nestedClass, int depth,
                      SerializationCommand command, SerializationCommandList& list)
    {
        // Built into a separate list because the count must be known before the bracketing command
        // is stored. The count covers all descendants: a class with two plain fields and one
        // nested class of two fields holds 2 + 1 + 2 = 5 commands.
        SerializationCommandList nested;
        nested.depthLimitReported = list.depthLimitReported;
        BuildClassCommands(nestedClass, depth, info.key, table, nested, false, &info, managed::ClassGetName(nestedClass));
        // Under a references-only key (bit 0x100) a nested class that produced no commands is left
        // out entirely. Under other keys its bracketing command stays, with a count of 0.
        if ((info.key & 0x100) == 0 || !nested.commands.empty())
        {
            command.field.nestedCommandCount = uint32_t(nested.commands.size());
            list.commands.push_back(command);
            list.commands.insert(list.commands.end(), nested.commands.begin(), nested.commands.end());
        }
        list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
    }

    // Tries the forms in a fixed order: array or List, fixed buffer, direct table row, nested
    // class. The first form that applies decides, and a field that fits none is silently left out.
    void AddFieldSerializationCommands(const TransferCallbackTable& table, FieldBuildInfo& info, SerializationCommandList& list)
    {
        const bool referencesOnly = (info.key & 0x100) != 0;
        const bool isList = IsList(info.klass);
        if (info.tag == kTagArray || isList)
        {
            FieldBuildInfo element = info;
            element.depth = info.depth + 1;
            if (isList)
            {
                managed::Field* items = nullptr;
                // The element type of a List is taken from the declared type of its field at
                // offset 16, which has to be the array backing the List. A runtime that lays out
                // List differently needs another offset here.
                for (int i = 0; i < managed::ClassGetFieldCount(info.klass) && items == nullptr; ++i)
                    if (managed::FieldGetOffset(managed::ClassGetField(info.klass, i)) == 16)
                        items = managed::ClassGetField(info.klass, i);
                element.elementClass = items != nullptr ? managed::ClassGetElementClass(managed::ClassFromType(managed::FieldGetType(items))) : nullptr;
            }
            else
                element.elementClass = managed::ClassGetElementClass(info.klass);
            // Multidimensional arrays are not supported. The rank is tested only for real arrays,
            // since a List is an ordinary class.
            if (element.elementClass == nullptr || (!isList && managed::ClassGetRank(info.klass) != 1))
                return;
            element.elementTag = managed::TypeGetTag(managed::ClassGetType(element.elementClass));
            SerializationCommand command;
            command.callback = table.arrayCommand;
            command.field = Describe(element);
            command.field.isList = isList;
            command.field.elementSize = managed::ClassArrayElementSize(element.elementClass);
            if (const TransferCallbackEntry* entry = FindFieldTransferCallback(table, element.elementClass, info.field); entry != nullptr && entry->array != nullptr)
            {
                command.field.metaFlags |= entry->metaFlags;
                // A references-only list drops elements that cannot hold references, such as plain
                // numbers. Returning here also keeps the field from being tried as a nested class.
                if (referencesOnly && !entry->mayHoldReferences)
                    return;
                command.field.elementCallback = entry->array;
                list.commands.push_back(command);
                return;
            }
            // Only plain structs and classes are expanded as elements. An array of arrays has an
            // element tag that is neither, so without a table row for the inner array it yields no
            // command.
            if ((element.elementTag == kTagValueType || element.elementTag == kTagClass) && !managed::ClassIsEnum(element.elementClass) &&
                IsSerializableNestedClass(element.elementClass))
            {
                command.field.elementCallback = table.nestedClassArrayElementCommand;
                command.field.elementClassName = managed::ClassGetName(element.elementClass);
                // Describe took this from the container, which is a reference type. The nested
                // element callback needs the answer for the element class instead.
                command.field.isValueType = managed::ClassIsValueType(element.elementClass);
                AppendNested(table, element, element.elementClass, element.depth, command, list);
            }
            return;
        }
        // A fixed-size buffer of a struct: the buffer type's one field names the element class, whose
        // row (exactly, enums are not mapped) transfers the elements in place.
        if (info.tag == kTagValueType && info.parent != nullptr &&
            managed::FieldHasAttribute(info.field, managed::GetCoreClass("System.Runtime.CompilerServices", "FixedBufferAttribute")))
        {
            managed::Field* element = managed::ClassGetFieldFromName(info.klass, "FixedElementField");
            managed::Class* elementClass = element != nullptr ? managed::ClassFromType(managed::FieldGetType(element)) : nullptr;
            for (const TransferCallbackEntry& entry : table.entries)
                if (entry.klass == elementClass)
                {
                    if (entry.fixedBuffer == nullptr)
                        return;
                    info.metaFlags |= entry.metaFlags | kMetaFlagFixedBuffer;
                    SerializationCommand command;
                    command.callback = entry.fixedBuffer;
                    command.field = Describe(info);
                    command.field.elementClass = elementClass;
                    list.commands.push_back(command);
                    return;
                }
            // A buffer whose element class has no row ends here and must not fall through, or its
            // generated buffer struct could be considered for nested expansion.
            return;
        }
        if (const TransferCallbackEntry* entry = FindFieldTransferCallback(table, info.klass, info.field); entry != nullptr && entry->value != nullptr)
        {
            info.metaFlags |= entry->metaFlags;
            if (referencesOnly && !entry->mayHoldReferences)
                return;
            SerializationCommand command;
            command.callback = entry->value;
            command.field = Describe(info);
            list.commands.push_back(command);
            return;
        }
        // An enum without a usable row, including the refused 64-bit ones, carries the value type
        // tag and would otherwise be considered as a nested struct below.
        if (managed::ClassIsEnum(info.klass))
            return;
        if ((info.tag == kTagValueType || info.tag == kTagClass) && IsSerializableNestedClass(info.klass))
        {
            SerializationCommand command;
            command.callback = table.nestedClassCommand;
            command.field = Describe(info);
            AppendNested(table, info, info.klass, info.depth + 1, command, list);
        }
    }

    // Adds a command that calls the script's serialization callback, if the class implements the
    // receiver interface and the table supplies a callback command. The method is resolved once at
    // build time and stored in the command, with before and after telling the two apart at
    // execution.
    void AppendSerializationCallback(ScriptingClassPtr klass, const TransferCallbackTable& table, SerializationCommandList& list, bool before)
    {
        managed::Class* receiver = CoreModuleClass("ISerializationCallbackReceiver");
        if (receiver == nullptr || table.serializationCallbackCommand == nullptr || !managed::ClassIsSubclassOf(klass, receiver))
            return;
        managed::Method* declared = managed::ClassGetMethodFromName(receiver, before ? "OnBeforeSerialize" : "OnAfterDeserialize", 0);
        if (declared == nullptr)
            return;
        // The runtime resolves implementations on an instance: a bare one, no constructor run.
        managed::Object* bare = managed::ObjectNew(klass);
        managed::Method* implementation = bare != nullptr ? managed::ObjectGetVirtualMethod(bare, declared) : nullptr;
        if (implementation == nullptr)
            return;
        SerializationCommand command;
        command.callback = table.serializationCallbackCommand;
        command.field.callbackMethod = implementation;
        command.field.before = before;
        command.field.after = !before;
        list.commands.push_back(command);
    }

    // Ends the walk up the base classes. Engine classes are not script data, and a class derived
    // from Dictionary keeps its own fields without exposing the dictionary's internals.
    bool IsEngineBaseClass(managed::Class* klass)
    {
        static const char* const kNames[] = {"MonoBehaviour", "ScriptableObject", "Object"};
        for (const char* name : kNames)
            if (klass == CoreModuleClass(name))
                return true;
        return IsDictionary(klass);
    }

    // A field marked FormerlySerializedAs is also read from data stored under each former name: the
    // names join the engine's renamed fields under the type name its container is read with.
    void RegisterFormerNames(managed::Field* field, const char* containerName)
    {
        managed::Class* formerly = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
        if (formerly == nullptr || containerName == nullptr)
            return;
        // A field may carry the attribute several times, so each former name is registered. Every
        // key built for a class walks its fields again, which means the same names can be
        // registered repeatedly.
        const int count = managed::FieldGetAttributeCount(field);
        for (int i = 0; i < count; ++i)
        {
            managed::Attribute* attribute = managed::FieldGetAttribute(field, i);
            if (managed::AttributeGetClass(attribute) != formerly || managed::AttributeGetArgumentCount(attribute) < 1)
                continue;
            if (const char* oldName = managed::AttributeGetStringArgument(attribute, 0); oldName != nullptr && *oldName != '\0')
            {
                // Lists can be built on several threads at once, and this one lock, shared by
                // every call, keeps their registrations from overlapping.
                static std::mutex s_Lock;
                std::lock_guard<std::mutex> lock(s_Lock);
                RegisterAllowNameConversion(containerName, oldName, managed::FieldGetName(field));
            }
        }
    }

    // Emits the before callback, the base class fields, the class's own fields and then the after
    // callback. For B : A : MonoBehaviour that is before, fields of A, fields of B, after.
    // Commands run in this order, so changing it changes the order in which data is transferred.
    void BuildClassCommands(ScriptingClassPtr klass, int depth, uint16_t key, const TransferCallbackTable& table, SerializationCommandList& list,
                            bool isBaseClass, const FieldBuildInfo* parent, const char* containerName)
    {
        // Callbacks are added only at the most derived level. The virtual lookup already finds the
        // final implementation, so adding them for base classes too would call it more than once.
        if (!isBaseClass)
            AppendSerializationCallback(klass, table, list, true);
        managed::Class* base = managed::ClassGetParent(klass);
        // Inheritance does not add depth, so base fields are built with the same depth and
        // container name as the derived ones. Structs are excluded because their parent is only
        // System.ValueType.
        if (base != nullptr && base != managed::GetCoreClass("System", "Object") && !managed::ClassIsValueType(klass) && !IsEngineBaseClass(base))
            BuildClassCommands(base, depth, key, table, list, true, nullptr, containerName);
        const int count = managed::ClassGetFieldCount(klass);
        for (int i = 0; i < count; ++i)
        {
            FieldBuildInfo info;
            info.field = managed::ClassGetField(klass, i);
            managed::Type* type = managed::FieldGetType(info.field);
            info.klass = managed::ClassFromType(type);
            info.tag = managed::TypeGetTag(type);
            info.flags = managed::FieldGetFlags(info.field);
            info.name = managed::FieldGetName(info.field);
            info.key = key;
            info.depth = depth;
            info.parent = parent;
            if (info.klass != nullptr && ShouldSerializeField(list, klass, info))
            {
                RegisterFormerNames(info.field, containerName);
                AddFieldSerializationCommands(table, info, list);
            }
        }
        if (!isBaseClass)
            AppendSerializationCallback(klass, table, list, false);
    }

    // Keys built for every cached class. They take the first five of the nine slots, which leaves
    // four for registered builders; a longer array here reduces that room.
    constexpr uint16_t kCachedKeys[] = {0x0001, 0x0003, 0x0006, kPPtrRemapCommandKey, 0x0005};
}

TransferCallbackTable* GetTransferCommandTable(uint16_t key)
{
    // Only the low byte selects the table, so 0x0103 and 0x0003 share table 3 and differ just in
    // the references-only bit. Through int8_t a low byte of 0x80 or more becomes negative and is
    // rejected: 0xff gives -1.
    const int kind = int8_t(key & 0xff);
    return kind > 0 && kind < kScriptTransferKindCount ? g_Tables[kind] : nullptr;
}

// Takes ownership of the table, which must come from new, and deletes the one it replaces. With a
// kind out of range nothing is taken and the caller still owns the table. Cached lists hold copies
// of the old callbacks and are not rebuilt.
void RegisterTransferCallbackTable(int kind, TransferCallbackTable* table)
{
    if (kind <= 0 || kind >= kScriptTransferKindCount)
        return;
    delete g_Tables[kind];
    g_Tables[kind] = table;
}

void CleanupManagedSerialization()
{
    for (TransferCallbackTable*& table : g_Tables)
    {
        delete table;
        // Cleared so that later lookups find no table and a new registration does not delete the
        // old one again.
        table = nullptr;
    }
}

// Appends to the list and leaves it untouched when the class is null or no table is registered for
// the key. The root is given the container name "MonoBehaviour" whatever its class, and former
// field names are registered under it.
void BuildSerializationCommands(ScriptingClassPtr klass, uint16_t key, SerializationCommandList& list)
{
    const TransferCallbackTable* table = GetTransferCommandTable(key);
    if (klass == nullptr || table == nullptr)
        return;
    BuildClassCommands(klass, 0, key, *table, list, false, nullptr, "MonoBehaviour");
}

// Returns the list for a key, building all keys on first use, or null when no slot has that key. A
// key without a table still gets a slot with an empty list, which is a valid result and not null.
// The pointer belongs to the cache and is valid until that is destroyed.
const SerializationCommandList* GetCachedSerializationCommands(MonoScriptCache* cache, uint16_t key)
{
    if (cache == nullptr)
        return nullptr;
    auto* commands = static_cast<SerializationCommandCache*>(cache->serializationCommands.load(std::memory_order_acquire));
    if (commands == nullptr)
    {
        auto* built = new SerializationCommandCache();
        bool reported = false;
        for (uint16_t slotKey : kCachedKeys)
            (void)AddSerializationCommandListForKind(slotKey, cache->klass, *built, reported);  // the first five slots are always free
        for (SerializationCommandListBuilder builder : CommandListBuilders())
            builder(cache->klass, *built, reported);
        void* expected = nullptr;
        // Two threads may both build, but only one result is stored. The loser deletes its own and
        // uses the winner's, which the failed exchange has written to expected. Once published, a
        // cache is no longer changed, so readers need no lock.
        if (cache->serializationCommands.compare_exchange_strong(expected, built, std::memory_order_seq_cst))
            commands = built;
        else
        {
            delete built;
            commands = static_cast<SerializationCommandCache*>(expected);
        }
    }
    for (int i = 0; i < commands->count; ++i)
        if (commands->keys[i] == key)
            return &commands->lists[i];
    return nullptr;
}

// Meant for the first fill above and for registered builders, while the cache is still private to
// one thread. Returns false when the slots are full. If a key is added twice, lookup finds the
// earlier list.
bool AddSerializationCommandListForKind(uint16_t key, ScriptingClassPtr klass, SerializationCommandCache& cache, bool& depthLimitReported)
{
    if (cache.count >= SerializationCommandCache::kSlotCount)
        return false;
    SerializationCommandList& list = cache.lists[cache.count];
    list.depthLimitReported = depthLimitReported;
    BuildSerializationCommands(klass, key, list);
    depthLimitReported = depthLimitReported || list.depthLimitReported;
    cache.keys[cache.count++] = key;
    return true;
}

void RegisterSerializationCommandListBuilder(SerializationCommandListBuilder builder)
{
    if (builder != nullptr)
        CommandListBuilders().insert(builder);
}

void UnregisterSerializationCommandListBuilder(SerializationCommandListBuilder builder) { CommandListBuilders().erase(builder); }

// Takes void* because the cache type is defined only in this source file; deleting through the
// real type is needed to run the destructors of the lists. Null is allowed.
void DestroySerializationCommandCache(void* commands) { delete static_cast<SerializationCommandCache*>(commands); }

void ExecuteSerializationCommands(const SerializationCommandList& list, void* transfer, uint32_t transferFlags, const TransferTarget& target)
{
    if (list.commands.empty())
        return;
    CommandIterator iterator{list.commands.data(), list.commands.data() + list.commands.size()};
    CommandExecutionContext context{target, &iterator, transfer, transferFlags};
    while (iterator.current != iterator.end)
    {
        // The iterator moves on before the callback runs, so a nested-class callback finds it at
        // its first child. The context shares this iterator, so when the callback consumes its
        // children the loop resumes behind them.
        const SerializationCommand* command = iterator.current++;
        if (command->callback != nullptr)
            command->callback(command->field, context);
    }
}

// Runs the next count commands against another target and moves the outer iterator past them. With
// the outer iterator at index 1 and a count of 5, commands 1 to 5 run here and the outer loop
// resumes at 6. The count must not exceed the commands that are left. To replay the same commands
// for another element, the caller has to set the outer iterator back first.
void ExecuteNestedSerializationCommands(CommandExecutionContext& context, uint32_t count, const TransferTarget& target)
{
    CommandIterator nested{context.iterator->current, context.iterator->current + count};
    context.iterator->current += count;
    CommandExecutionContext inner{target, &nested, context.transfer, context.transferFlags};
    while (nested.current != nested.end)
    {
        const SerializationCommand* command = nested.current++;
        if (command->callback != nullptr)
            command->callback(command->field, inner);
    }
}

void TransferScriptFields(int kind, void* transfer, uint32_t transferFlags, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    if (instance == nullptr)
        return;
    if (klass == nullptr)
        klass = managed::ObjectGetClass(instance);
    const uint16_t key = kind == kScriptTransferPPtrRemap ? kPPtrRemapCommandKey : MakeTransferKindKey(kind, false);
    // The cache is used only if it was built for exactly this class, because commands carry field
    // offsets that do not fit another one. A key missing from the cache also leads to the uncached
    // build below.
    const SerializationCommandList* list = cache != nullptr && cache->klass == klass ? GetCachedSerializationCommands(cache, key) : nullptr;
    // Declared outside the branch because list may point to it until execution has finished. This
    // path walks the class again on every call.
    SerializationCommandList uncached;
    if (list == nullptr)
    {
        BuildSerializationCommands(klass, key, uncached);
        list = &uncached;
    }
    TransferTarget target{true, instance, klass, -1};
    ExecuteSerializationCommands(*list, transfer, transferFlags, target);
}
