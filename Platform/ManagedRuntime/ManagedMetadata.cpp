// Classes, fields, methods, type descriptors and attributes: registration and queries.

#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace managed
{
    // Builds and answers questions about the run-time descriptions of managed classes, fields,
    // methods, types and attributes. The Define and Add functions fill these descriptions, which
    // refer to each other by plain pointer, and a mistake found during registration aborts the
    // process. Lookups then work on the result, and array classes, generic instances and virtual
    // lookups are made on first request and kept on the class or method they belong to. The code
    // that adds to this shared graph mostly runs under one lock, recursive because a registering
    // function may call another that locks again. Parents, core classes and a definition's members
    // have to be registered before whatever is derived from them.
    std::recursive_mutex& MetadataLock()
    {
        static std::recursive_mutex lock;
        return lock;
    }

    // The table is built on the first call, so registration that runs before main can already use
    // it. Its entries may still be null while the core classes themselves are being registered,
    // which is why DefineClass and ArrayClassOf test some of them before reading through them.
    CoreClasses& GetCoreClasses()
    {
        static CoreClasses classes;
        return classes;
    }

    // Ends the process, so the checks that call it need no return of their own: the line after
    // such a check may rely on the condition holding. A null name is printed as "(null)".
    void RegistrationError(const char* what, const char* name)
    {
        std::fprintf(stderr, "managed runtime: %s: %s\n", what, name ? name : "(null)");
        std::abort();
    }

    namespace
    {
        using Lock = std::lock_guard<std::recursive_mutex>;

        // The copy comes from malloc and belongs to the caller, who gives it back through
        // FreeText, not through delete. The extra byte carries the terminating zero.
        char* CopyText(const std::string& text)
        {
            char* copy = static_cast<char*>(std::malloc(text.size() + 1));
            std::memcpy(copy, text.c_str(), text.size() + 1);
            return copy;
        }

        // The strings are copied into the attribute, so the caller's argument array need not
        // outlive the call. Class arguments stay plain pointers.
        Attribute* MakeAttribute(Class* attributeClass, const AttributeArgument* arguments, int count)
        {
            if (!attributeClass)
                RegistrationError("an attribute needs its class", "");
            Attribute* attribute = new Attribute;
            attribute->klass = attributeClass;
            for (int i = 0; i < count; ++i)
            {
                AttributeValue value;
                value.kind = arguments[i].kind;
                value.intValue = arguments[i].intValue;
                value.floatValue = arguments[i].floatValue;
                // A null string is stored as an empty one, so AttributeGetStringArgument returns
                // null just for an index out of range.
                value.stringValue = arguments[i].stringValue ? arguments[i].stringValue : "";
                value.classValue = arguments[i].classValue;
                attribute->arguments.push_back(std::move(value));
            }
            return attribute;
        }

        // An attribute whose class derives from the one asked for counts as a match, so asking for
        // a base attribute class finds its descendants too.
        bool HasAttributeOf(const std::vector<Attribute*>& attributes, Class* attributeClass)
        {
            for (Attribute* attribute : attributes)
                if (ClassHasParent(attribute->klass, attributeClass))
                    return true;
            return false;
        }

        // The bytes a value of the type takes in a field or a return slot. By-reference types and
        // generic parameters count as one pointer, as does a missing type; otherwise the class
        // decides, through ClassArrayElementSize.
        int32_t ValueSizeOf(Type* type)
        {
            if (!type || type->byRef || !type->klass || type->genericParameter >= 0)
                return int32_t(sizeof(void*));
            return ClassArrayElementSize(type->klass);
        }

        // Compares by content, not by pointer, because TypeFromRef makes a new Type for each use
        // of a generic parameter: two descriptors of parameter 0 are equal here although their
        // addresses differ.
        bool SameType(const Type* a, const Type* b)
        {
            // For a generic parameter the klass field holds the declaring class, so it is left out
            // of the comparison: parameter 0 of an interface and parameter 0 of its implementer
            // count as the same type.
            if (a->genericParameter >= 0 || b->genericParameter >= 0)
                return a->genericParameter == b->genericParameter && a->arrayOfGenericParameter == b->arrayOfGenericParameter && a->byRef == b->byRef;
            return a->klass == b->klass && a->byRef == b->byRef && a->genericParameter == b->genericParameter &&
                   a->arrayOfGenericParameter == b->arrayOfGenericParameter;
        }

        bool SameParameters(const Method* a, const Method* b)
        {
            if (a->parameters.size() != b->parameters.size())
                return false;
            for (size_t i = 0; i < a->parameters.size(); ++i)
                if (!SameType(a->parameters[i].type, b->parameters[i].type))
                    return false;
            return true;
        }

        // Resolves a name with "/" between nesting levels; the caller holds the metadata lock. For
        // namespace "N" and name "A/B/C" the key "N.A" is looked up in the image, then B among the
        // nested classes of A, then C among those of B. Any level that is not found gives nullptr.
        Class* ClassFromNameLocked(Image* image, const char* nameSpace, const char* name)
        {
            const char* slash = std::strchr(name, '/');
            // Without a namespace the key has no leading dot, matching the key DefineClass builds
            // for such a class.
            std::string key = nameSpace && *nameSpace ? std::string(nameSpace) + "." : std::string();
            key.append(name, slash ? size_t(slash - name) : std::strlen(name));
            auto found = image->classes.find(key);
            if (found == image->classes.end())
                return nullptr;
            Class* klass = found->second;
            while (slash)
            {
                const char* part = slash + 1;
                slash = std::strchr(part, '/');
                const std::string partName(part, slash ? size_t(slash - part) : std::strlen(part));
                Class* next = nullptr;
                for (Class* nested : klass->nested)
                    if (nested->name == partName)
                    {
                        next = nested;
                        break;
                    }
                if (!next)
                    return nullptr;
                klass = next;
            }
            return klass;
        }

        // Replaces generic parameters of the definition by the instance's arguments.
        Type* Substitute(Type* type, const std::vector<Class*>& arguments)
        {
            // Types that mention no generic parameter, and indexes beyond the argument list, pass
            // through unchanged, so the same pointer is shared between definition and instance.
            if (!type || type->genericParameter < 0 || type->genericParameter >= int(arguments.size()))
                return type;
            Class* argument = arguments[size_t(type->genericParameter)];
            // With argument Int32, a parameter declared as an array of parameter 0 becomes the
            // class Int32[]. ArrayClassOf takes the metadata lock again here, which works because
            // the lock is recursive.
            if (type->arrayOfGenericParameter)
                argument = ArrayClassOf(argument, 1);
            return type->byRef ? &argument->byReference : &argument->byValue;
        }

        // The copy shares the thunk and the attribute pointers of the source; what changes is the
        // owner and the parameter and return types. The return size has to be worked out again,
        // since it was computed for the unsubstituted type.
        Method* CopyMethod(Method* source, Class* owner, const std::vector<Class*>& arguments)
        {
            Method* copy = new Method(*source);
            copy->klass = owner;
            for (Parameter& parameter : copy->parameters)
                parameter.type = Substitute(parameter.type, arguments);
            copy->returnType = Substitute(copy->returnType, arguments);
            copy->returnSize = copy->returnType && copy->returnType->klass == GetCoreClasses().voidClass ? 0 : ValueSizeOf(copy->returnType);
            return copy;
        }
    }

    // ---- Registration ----

    Class* DefineClass(const ClassDefinition& definition)
    {
        // The lock is held to the end, so another thread that looks a class up under it sees the
        // class either fully set up or not at all.
        Lock lock(MetadataLock());
        if (!definition.image)
            RegistrationError("a class needs an image", definition.name);
        CoreClasses& core = GetCoreClasses();
        Class* klass = new Class;
        klass->nameSpace = definition.nameSpace ? definition.nameSpace : "";
        klass->name = definition.name;
        klass->image = definition.image;
        klass->declaringClass = definition.declaringClass;
        klass->kind = definition.kind;
        klass->flags = definition.flags;
        klass->genericParameterCount = definition.genericParameterCount;
        klass->parent = definition.parent;
        // A nested class without a namespace of its own takes that of its declaring class, so
        // ClassGetNamespace gives a useful answer for it.
        if (definition.declaringClass && klass->nameSpace.empty())
            klass->nameSpace = definition.declaringClass->nameSpace;
        switch (definition.kind)
        {
        case ClassKind::Reference:
            // The root class itself is defined while core.object is still null and so ends up
            // without a parent. The size and construct fallbacks below allow for that case.
            if (!klass->parent)
                klass->parent = core.object;
            klass->typeTag = kTypeClass;
            // An explicit size wins, then the parent's size, then the bare object header. A class
            // that adds no fields can therefore leave the size at zero.
            klass->instanceSize = definition.instanceSize ? definition.instanceSize
                                  : klass->parent        ? klass->parent->instanceSize
                                                         : int32_t(sizeof(Object));
            klass->valueSize = int32_t(sizeof(void*));
            klass->construct = definition.construct ? definition.construct : klass->parent ? klass->parent->construct : nullptr;
            break;
        case ClassKind::ValueType:
        case ClassKind::Enum:
            if (!klass->parent)
                klass->parent = definition.kind == ClassKind::Enum ? core.enumClass : core.valueType;
            klass->typeTag = kTypeValueType;
            klass->valueSize = definition.valueSize;
            klass->valueAlignment = definition.valueAlignment;
            // A value type has two sizes: valueSize for the bare data and instanceSize for the
            // boxed object, which puts the header in front. With a 16-byte header, a 12-byte
            // struct has an instance size of 28.
            klass->instanceSize = int32_t(sizeof(Object)) + definition.valueSize;
            klass->construct = core.object ? core.object->construct : definition.construct;
            // An enum that names no underlying type gets int32; for other value types enumBase
            // stays null.
            klass->enumBase = definition.kind == ClassKind::Enum ? (definition.enumBase ? definition.enumBase : core.int32) : nullptr;
            break;
        case ClassKind::Interface:
            klass->typeTag = kTypeClass;
            klass->valueSize = int32_t(sizeof(void*));
            break;
        }
        if (klass->parent && definition.kind == ClassKind::Reference && klass->instanceSize < klass->parent->instanceSize)
            RegistrationError("a class is smaller than its parent", definition.name);
        // Fields that DefineField places itself start behind everything the class already has, the
        // inherited part included. The parent's size is read once, here, so fields that enlarge a
        // parent must be defined before its derived classes.
        klass->nextFieldOffset = klass->instanceSize;
        // Both descriptors live inside the class, and TypeFromRef hands out their addresses. A
        // plain class type thus has one Type pointer per form, and the class must stay at its
        // address while those pointers are in use.
        klass->byValue = Type{klass->typeTag, false, klass};
        klass->byReference = Type{klass->typeTag, true, klass};
        // A nested class is listed under its declaring class and not in the image's name table, so
        // it is found through the "/" path and is not checked for a duplicate name. Both sorts go
        // into classList.
        if (definition.declaringClass)
            definition.declaringClass->nested.push_back(klass);
        else
        {
            const std::string key = klass->nameSpace.empty() ? klass->name : klass->nameSpace + "." + klass->name;
            if (!definition.image->classes.emplace(key, klass).second)
                RegistrationError("a class is declared twice", key.c_str());
        }
        definition.image->classList.push_back(klass);
        // The caller's variable is set last, after the class is complete and listed in its image.
        if (definition.slot)
            *definition.slot = klass;
        return klass;
    }

    void ClassAddInterface(Class* klass, Class* interfaceClass)
    {
        if (!interfaceClass || interfaceClass->kind != ClassKind::Interface)
            RegistrationError("not an interface", klass->name.c_str());
        Lock lock(MetadataLock());
        klass->interfaces.push_back(interfaceClass);
    }

    void ClassAddAttribute(Class* klass, Class* attributeClass, const AttributeArgument* arguments, int count)
    {
        Lock lock(MetadataLock());
        klass->attributes.push_back(MakeAttribute(attributeClass, arguments, count));
    }

    // Turns a declared reference into a type descriptor. A generic parameter gets a new Type that
    // notes the declaring class; a class gives one of its two embedded descriptors. The result is
    // nullptr if the reference names neither, which DefineField and DefineMethod treat as a
    // registration error.
    Type* TypeFromRef(Class* declaring, const TypeRef& ref)
    {
        if (ref.genericParameter >= 0)
        {
            Type* type = new Type;
            type->tag = ref.arrayOfGenericParameter ? kTypeSZArray : kTypeGenericParam;
            type->byRef = ref.byRef;
            type->klass = declaring;
            type->genericParameter = ref.genericParameter;
            type->arrayOfGenericParameter = ref.arrayOfGenericParameter;
            return type;
        }
        if (!ref.klass)
            return nullptr;
        return ref.byRef ? &ref.klass->byReference : &ref.klass->byValue;
    }

    // Handles three cases: a static field keeps the given address and has offset 0, a negative
    // offset asks for automatic placement, and any other offset is taken as it is. Offsets count
    // from the start of the object, header included.
    Field* DefineField(Class* klass, const char* name, uint32_t flags, int32_t offset, const TypeRef& type, void* staticAddress)
    {
        Lock lock(MetadataLock());
        Field* field = new Field;
        field->name = name;
        field->flags = flags;
        field->parent = klass;
        field->type = TypeFromRef(klass, type);
        if (!field->type)
            RegistrationError("the type of a field is not declared", name);
        if (flags & kFieldStatic)
        {
            field->staticAddress = staticAddress;
            field->offset = 0;
        }
        else if (offset < 0)
        {
            const int32_t size = ValueSizeOf(field->type);
            // The alignment follows from the size alone, rounded down to 1, 2, 4 or 8: a 12-byte
            // value is aligned to 8 and a 3-byte value to 2.
            const int32_t alignment = size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1;
            // Rounds the next free offset up to the alignment. With nextFieldOffset 20 and an
            // 8-byte field, (20 + 7) / 8 * 8 gives offset 24, and the next field starts looking at
            // 32.
            field->offset = (klass->nextFieldOffset + alignment - 1) / alignment * alignment;
            klass->nextFieldOffset = field->offset + size;
            // The instance grows only when the field runs past its end, and then to a multiple of
            // 8: an end at 36 gives an instance size of 40.
            if (klass->nextFieldOffset > klass->instanceSize)
                klass->instanceSize = (klass->nextFieldOffset + 7) / 8 * 8;
        }
        else
            field->offset = offset;
        klass->fields.push_back(field);
        return field;
    }

    // Keeps the constant's value in storage of its own, which becomes the field's static address.
    // The storage is zeroed and at least 8 bytes long, so a 4-byte value is followed by four zero
    // bytes. The literal flag makes the liveness walk skip it.
    Field* DefineConstant(Class* klass, const char* name, const TypeRef& type, const void* value, size_t size)
    {
        void* storage = std::calloc(1, size < 8 ? 8 : size);
        std::memcpy(storage, value, size);
        return DefineField(klass, name, kFieldPublic | kFieldStatic | kFieldLiteral, 0, type, storage);
    }

    void FieldAddAttribute(Field* field, Class* attributeClass, const AttributeArgument* arguments, int count)
    {
        Lock lock(MetadataLock());
        field->attributes.push_back(MakeAttribute(attributeClass, arguments, count));
    }

    Method* DefineMethod(Class* klass, const char* name, uint32_t flags, MethodThunk thunk, const TypeRef* parameters,
                         int parameterCount, const TypeRef& returnType)
    {
        Lock lock(MetadataLock());
        Method* method = new Method;
        method->name = name;
        method->klass = klass;
        method->flags = flags;
        method->thunk = thunk;
        for (int i = 0; i < parameterCount; ++i)
        {
            Parameter parameter;
            parameter.type = TypeFromRef(klass, parameters[i]);
            if (!parameter.type)
                RegistrationError("a parameter type is not declared (give it with Param)", name);
            method->parameters.push_back(parameter);
        }
        method->returnType = TypeFromRef(klass, returnType);
        if (!method->returnType)
            RegistrationError("the return type is not declared (give it with Returns)", name);
        // Checked at registration, so that an oversized return value stops the program at startup
        // and not at the first call.
        if (ValueSizeOf(method->returnType) > kMaxReturnSize)
            RegistrationError("the return value is too large", name);
        // A method that returns void has size 0. The generic parameter test is needed because such
        // a return type carries the declaring class in klass, which says nothing about what is
        // returned.
        method->returnSize = method->returnType->klass == GetCoreClasses().voidClass && method->returnType->genericParameter < 0
                                 ? 0
                                 : ValueSizeOf(method->returnType);
        klass->methods.push_back(method);
        return method;
    }

    namespace detail
    {
        // The signature function writes the parameter types followed by the return type, so it
        // needs parameterCount + 1 places. Up to 15 parameters fit the local array; with 16 the
        // vector takes over.
        Method* DefineBoundMethod(Class* klass, const char* name, uint32_t flags, MethodThunk thunk, int parameterCount,
                                  SignatureFunction signature)
        {
            // Most methods take a few parameters: their types stay on the stack.
            TypeRef local[16];
            std::vector<TypeRef> more;
            TypeRef* types = local;
            if (size_t(parameterCount) + 1 > std::size(local))
            {
                more.resize(size_t(parameterCount) + 1);
                types = more.data();
            }
            signature(types);
            return DefineMethod(klass, name, flags, thunk, types, parameterCount, types[parameterCount]);
        }
    }

    // Type and name are changed independently: a reference that names no class and no generic
    // parameter keeps the present type, and a null name keeps the present name. This allows naming
    // a parameter without repeating its type.
    void MethodSetParameter(Method* method, int index, const TypeRef& type, const char* name)
    {
        Lock lock(MetadataLock());
        if (index < 0 || size_t(index) >= method->parameters.size())
            RegistrationError("no such parameter", method->name.c_str());
        if (type.klass || type.genericParameter >= 0)
            method->parameters[size_t(index)].type = TypeFromRef(method->klass, type);
        if (name)
            method->parameters[size_t(index)].name = name;
    }

    void MethodSetReturn(Method* method, const TypeRef& type)
    {
        Lock lock(MetadataLock());
        method->returnType = TypeFromRef(method->klass, type);
        method->returnSize = ValueSizeOf(method->returnType);
    }

    // A count above zero turns the method into a generic definition: MethodIsGenericDefinition
    // then holds, and MethodInflate accepts exactly that many arguments.
    void MethodSetGenericParameterCount(Method* method, int count)
    {
        method->genericParameterCount = count;
    }

    void MethodAddAttribute(Method* method, Class* attributeClass, const AttributeArgument* arguments, int count)
    {
        Lock lock(MetadataLock());
        method->attributes.push_back(MakeAttribute(attributeClass, arguments, count));
    }

    void MethodSetUserData(Method* method, const void* data) { method->userData = data; }
    const void* MethodGetUserData(Method* method) { return method->userData; }

    Class* GetCoreClass(const char* nameSpace, const char* name)
    {
        return ClassFromName(GetCoreImage(), nameSpace, name);
    }

    // ---- Classes ----

    namespace
    {
        // A thread's classes found lately by name. Classes are never removed from an image and a
        // name, once it names a class, keeps naming it, so a class found stays the answer; the names
        // are kept as text, so a caller's buffer reused for another name finds that one.
        struct NamedClassCache
        {
            struct Entry
            {
                Image* image = nullptr;
                std::string nameSpace;
                std::string name;
                Class* klass = nullptr;
            };
            static constexpr size_t kEntries = 32;
            Entry entries[kEntries];
        };

        size_t NamedClassSlot(Image* image, const char* nameSpace, const char* name)
        {
            // The low four bits of the image address are dropped before it seeds the hash, as
            // aligned addresses differ little there.
            uint32_t hash = uint32_t(reinterpret_cast<uintptr_t>(image) >> 4);
            for (const char* c = name; *c; ++c)
                hash = (hash ^ uint8_t(*c)) * 16777619u;
            // A null namespace and an empty one hash alike, and ClassFromName compares them alike,
            // so both spellings share one entry.
            if (nameSpace)
                for (const char* c = nameSpace; *c; ++c)
                    hash = (hash ^ uint8_t(*c)) * 16777619u;
            // Only the low five bits choose among the 32 entries, so higher bits are folded in
            // first.
            return (hash ^ (hash >> 15)) % NamedClassCache::kEntries;
        }
    }

    // Looks in the calling thread's cache first and takes the lock only on a miss. Two names that
    // fall on the same slot replace each other, which costs a new lookup but never gives a wrong
    // class, since image, namespace and name are all compared.
    Class* ClassFromName(Image* image, const char* nameSpace, const char* name)
    {
        if (!image || !name)
            return nullptr;
        // One cache per thread, so its entries are read and written without the lock.
        thread_local NamedClassCache cache;
        NamedClassCache::Entry& entry = cache.entries[NamedClassSlot(image, nameSpace, name)];
        const char* space = nameSpace ? nameSpace : "";
        if (entry.klass != nullptr && entry.image == image && entry.name == name && entry.nameSpace == space)
            return entry.klass;
        Class* klass;
        {
            Lock lock(MetadataLock());
            klass = ClassFromNameLocked(image, nameSpace, name);
        }
        if (klass != nullptr)  // a name that names nothing yet may name a class declared later
        {
            entry.image = image;
            entry.nameSpace = space;
            entry.name = name;
            entry.klass = klass;
        }
        return klass;
    }

    // The text belongs to the class and must not be freed, unlike the result of ClassGetFullName.
    // The same holds for the other getters that return const char*.
    const char* ClassGetName(Class* klass) { return klass->name.c_str(); }
    const char* ClassGetNamespace(Class* klass) { return klass->nameSpace.c_str(); }
    Image* ClassGetImage(Class* klass) { return klass->image; }
    const char* ClassGetAssemblyName(Class* klass) { return ImageGetAssemblyName(klass->image); }
    Class* ClassGetParent(Class* klass) { return klass->parent; }
    Class* ClassGetDeclaringType(Class* klass) { return klass->declaringClass; }
    bool ClassIsValueType(Class* klass) { return klass->kind == ClassKind::ValueType || klass->kind == ClassKind::Enum; }
    bool ClassIsEnum(Class* klass) { return klass->kind == ClassKind::Enum; }
    bool ClassIsAbstract(Class* klass) { return (klass->flags & kClassAbstract) != 0; }
    bool ClassIsInterface(Class* klass) { return klass->kind == ClassKind::Interface; }
    // An instance keeps the parameter count of its definition, so the count alone can't tell them
    // apart; the missing genericDefinition marks the definition.
    bool ClassIsGeneric(Class* klass) { return klass->genericParameterCount > 0 && !klass->genericDefinition; }
    bool ClassIsInflated(Class* klass) { return klass->genericDefinition != nullptr; }
    bool ClassIsArray(Class* klass) { return klass->rank > 0; }
    bool ClassIsPrimitive(Class* klass) { return klass->primitive; }
    uint32_t ClassGetFlags(Class* klass) { return klass->flags; }
    int32_t ClassGetInstanceSize(Class* klass) { return klass->instanceSize; }
    int32_t ClassGetValueSize(Class* klass) { return klass->valueSize; }
    // Value types and primitives lie in an array by value, with valueSize bytes each, while an
    // element of a reference type takes one pointer. ValueSizeOf uses the same rule for fields.
    int32_t ClassArrayElementSize(Class* klass)
    {
        return ClassIsValueType(klass) || klass->primitive ? klass->valueSize : int32_t(sizeof(void*));
    }
    Class* ClassEnumBaseType(Class* klass) { return klass->enumBase; }

    // Follows the parent chain only, starting with the class itself, so a class counts as its own
    // parent and interfaces are not considered. A null klass gives false.
    bool ClassHasParent(Class* klass, Class* other)
    {
        for (Class* current = klass; current; current = current->parent)
            if (current == other)
                return true;
        return false;
    }

    // Also follows the interfaces of each class on the parent chain, and the interfaces those
    // extend, through recursion.
    bool ClassIsSubclassOf(Class* klass, Class* other)
    {
        if (!klass || !other)
            return false;
        // Answered up front because an interface gets no default parent in DefineClass, so its
        // chain need not lead to the object class.
        if (other == GetCoreClasses().object)
            return true;
        for (Class* current = klass; current; current = current->parent)
        {
            if (current == other)
                return true;
            for (Class* implemented : current->interfaces)
                if (ClassIsSubclassOf(implemented, other))
                    return true;
        }
        return false;
    }

    Type* ClassGetType(Class* klass) { return &klass->byValue; }
    Type* ClassGetByRefType(Class* klass) { return &klass->byReference; }
    Class* ClassFromType(Type* type)
    {
        if (!type)
            return nullptr;
        // A generic parameter has no class until it is substituted, so it is answered with the
        // core object class, or the core array class for an array of it. The klass field of such a
        // type is the declaring class and would mislead.
        if (type->genericParameter >= 0)
            return type->arrayOfGenericParameter ? GetCoreClasses().array : GetCoreClasses().object;
        return type->klass;
    }
    // Removes one array level only: for an array of Int32[] the answer is Int32[], not Int32.
    Class* TypeGetClassOrElementClass(Type* type)
    {
        Class* klass = ClassFromType(type);
        return klass && klass->elementClass ? klass->elementClass : klass;
    }

    int ClassGetMethodCount(Class* klass) { return int(klass->methods.size()); }
    // An index out of range gives nullptr, as in the other indexed getters that return a pointer.
    Method* ClassGetMethod(Class* klass, int index) { return index >= 0 && size_t(index) < klass->methods.size() ? klass->methods[size_t(index)] : nullptr; }
    int ClassGetFieldCount(Class* klass) { return int(klass->fields.size()); }
    Field* ClassGetField(Class* klass, int index) { return index >= 0 && size_t(index) < klass->fields.size() ? klass->fields[size_t(index)] : nullptr; }
    int ClassGetNestedTypeCount(Class* klass) { return int(klass->nested.size()); }
    Class* ClassGetNestedType(Class* klass, int index) { return index >= 0 && size_t(index) < klass->nested.size() ? klass->nested[size_t(index)] : nullptr; }
    int ClassGetInterfaceCount(Class* klass) { return int(klass->interfaces.size()); }
    Class* ClassGetInterface(Class* klass, int index) { return index >= 0 && size_t(index) < klass->interfaces.size() ? klass->interfaces[size_t(index)] : nullptr; }

    // Searches from the class towards its root, so a field of a derived class hides one of the
    // same name in a parent.
    Field* ClassGetFieldFromName(Class* klass, const char* name)
    {
        for (Class* current = klass; current; current = current->parent)
            for (Field* field : current->fields)
                if (field->name == name)
                    return field;
        return nullptr;
    }

    // A negative count accepts any number of parameters. Among overloads that match, the one
    // registered first in the most derived class wins; parameter types are not compared.
    Method* ClassGetMethodFromName(Class* klass, const char* name, int parameterCount)
    {
        for (Class* current = klass; current; current = current->parent)
            for (Method* method : current->methods)
                if (method->name == name && (parameterCount < 0 || size_t(parameterCount) == method->parameters.size()))
                    return method;
        return nullptr;
    }

    // Gives one class per element class and rank, so array classes can be compared by pointer. It
    // is made on first request and kept on the element class, not in the image's classList, which
    // is why the liveness walk collects array classes separately.
    Class* ArrayClassOf(Class* elementClass, int rank)
    {
        if (!elementClass || rank < 1)
            return nullptr;
        // One-dimensional arrays are answered without the lock. The acquire load pairs with the
        // release store made after the class is filled in, so a thread that sees the pointer also
        // sees its fields.
        if (rank == 1)
            if (Class* known = elementClass->vectorClass.load(std::memory_order_acquire))
                return known;
        Lock lock(MetadataLock());
        // Looked up again under the lock, since another thread may have made the class after the
        // load above found nothing.
        auto found = elementClass->arrayClasses.find(rank);
        if (found != elementClass->arrayClasses.end())
        {
            if (rank == 1)
                elementClass->vectorClass.store(found->second, std::memory_order_release);
            return found->second;
        }
        CoreClasses& core = GetCoreClasses();
        Class* klass = new Class;
        klass->nameSpace = elementClass->nameSpace;
        // The brackets hold one comma less than the rank: rank 1 gives "[]" and rank 3 gives
        // "[,,]".
        klass->name = elementClass->name + (rank == 1 ? "[]" : "[" + std::string(size_t(rank - 1), ',') + "]");
        klass->image = elementClass->image;
        klass->parent = core.array;
        klass->flags = kClassPublic | kClassSealed | kClassSerializable;
        klass->typeTag = rank == 1 ? kTypeSZArray : kTypeArray;
        klass->instanceSize = 32;
        klass->valueSize = int32_t(sizeof(void*));
        klass->construct = core.array ? core.array->construct : nullptr;
        klass->elementClass = elementClass;
        klass->rank = rank;
        klass->byValue = Type{klass->typeTag, false, klass};
        klass->byReference = Type{klass->typeTag, true, klass};
        elementClass->arrayClasses.emplace(rank, klass);
        if (rank == 1)
            elementClass->vectorClass.store(klass, std::memory_order_release);
        return klass;
    }

    Class* ClassGetElementClass(Class* arrayClass) { return arrayClass->elementClass; }
    int ClassGetRank(Class* arrayClass) { return arrayClass->rank; }
    Class* ClassGetGenericDefinition(Class* klass) { return klass->genericDefinition; }
    // A definition answers with the number of parameters it declares, an instance with the number
    // of arguments it was given.
    int ClassGetGenericArgumentCount(Class* klass)
    {
        return klass->genericDefinition ? int(klass->genericArguments.size()) : klass->genericParameterCount;
    }
    Class* ClassGetGenericArgument(Class* klass, int index)
    {
        return index >= 0 && size_t(index) < klass->genericArguments.size() ? klass->genericArguments[size_t(index)] : nullptr;
    }

    // Makes the class for a definition with concrete arguments, or returns the one made earlier
    // for the same list, so equal arguments give the same pointer. A class that is not a
    // definition, a wrong count or a null argument gives nullptr.
    Class* ClassInflate(Class* definition, Class* const* arguments, int count)
    {
        if (!definition || !ClassIsGeneric(definition) || count != definition->genericParameterCount)
            return nullptr;
        std::vector<Class*> key(arguments, arguments + count);
        for (Class* argument : key)
            if (!argument)
                return nullptr;
        Lock lock(MetadataLock());
        auto found = definition->genericInstances.find(key);
        if (found != definition->genericInstances.end())
            return found->second;
        Class* klass = new Class;
        klass->nameSpace = definition->nameSpace;
        klass->name = definition->name;
        klass->image = definition->image;
        // The instance takes the definition's parent and not the definition itself, so
        // ClassHasParent does not link an instance to its definition; ClassGetGenericDefinition
        // does.
        klass->parent = definition->parent;
        klass->declaringClass = definition->declaringClass;
        klass->kind = definition->kind;
        klass->flags = definition->flags;
        klass->typeTag = kTypeGenericInstance;
        klass->instanceSize = definition->instanceSize;
        klass->valueSize = definition->valueSize;
        klass->valueAlignment = definition->valueAlignment;
        klass->construct = definition->construct;
        klass->genericParameterCount = definition->genericParameterCount;
        klass->genericDefinition = definition;
        klass->genericArguments = key;
        klass->interfaces = definition->interfaces;
        klass->attributes = definition->attributes;
        klass->nextFieldOffset = definition->nextFieldOffset;
        klass->byValue = Type{kTypeGenericInstance, false, klass};
        klass->byReference = Type{kTypeGenericInstance, true, klass};
        // Fields, methods, interfaces and attributes are copied as they stand now. Whatever is
        // added to the definition later does not reach an instance that already exists, so a
        // definition has to be complete before it is first inflated.
        for (Field* source : definition->fields)
        {
            Field* field = new Field(*source);
            field->parent = klass;
            field->type = Substitute(source->type, key);
            klass->fields.push_back(field);
        }
        for (Method* source : definition->methods)
            klass->methods.push_back(CopyMethod(source, klass, key));
        definition->genericInstances.emplace(std::move(key), klass);
        return klass;
    }

    // Builds the name by recursion over element class, declaring class and generic arguments. A
    // class Inner nested in N.Outer gives "N.Outer+Inner", a generic N.Pair with arguments N.A and
    // N.B gives "N.Pair[N.A,N.B]", and an array adds its brackets to the element's name.
    std::string ClassFullName(Class* klass)
    {
        if (klass->elementClass)
        {
            std::string name = ClassFullName(klass->elementClass);
            return name + (klass->rank == 1 ? "[]" : "[" + std::string(size_t(klass->rank - 1), ',') + "]");
        }
        std::string name;
        if (klass->declaringClass)
            name = ClassFullName(klass->declaringClass) + "+";
        else if (!klass->nameSpace.empty())
            name = klass->nameSpace + ".";
        name += klass->name;
        if (klass->genericDefinition)
        {
            name += "[";
            for (size_t i = 0; i < klass->genericArguments.size(); ++i)
                name += (i ? "," : "") + ClassFullName(klass->genericArguments[i]);
            name += "]";
        }
        return name;
    }

    char* ClassGetFullName(Class* klass) { return CopyText(ClassFullName(klass)); }
    char* ClassGetAssemblyQualifiedName(Class* klass)
    {
        return CopyText(ClassFullName(klass) + ", " + klass->image->assemblyName);
    }
    void FreeText(char* text) { std::free(text); }

    bool ClassHasAttribute(Class* klass, Class* attributeClass) { return HasAttributeOf(klass->attributes, attributeClass); }
    int ClassGetAttributeCount(Class* klass) { return int(klass->attributes.size()); }
    Attribute* ClassGetAttribute(Class* klass, int index) { return index >= 0 && size_t(index) < klass->attributes.size() ? klass->attributes[size_t(index)] : nullptr; }

    // ---- Methods ----

    const char* MethodGetName(Method* method) { return method->name.c_str(); }
    Class* MethodGetClass(Method* method) { return method->klass; }
    uint32_t MethodGetFlags(Method* method) { return method->flags; }
    int MethodGetParamCount(Method* method) { return int(method->parameters.size()); }
    Type* MethodGetParamType(Method* method, int index)
    {
        return index >= 0 && size_t(index) < method->parameters.size() ? method->parameters[size_t(index)].type : nullptr;
    }
    const char* MethodGetParamName(Method* method, int index)
    {
        return index >= 0 && size_t(index) < method->parameters.size() ? method->parameters[size_t(index)].name.c_str() : nullptr;
    }
    Type* MethodGetReturnType(Method* method) { return method->returnType; }
    bool MethodIsInstance(Method* method) { return (method->flags & kMethodStatic) == 0; }
    bool MethodIsVirtual(Method* method) { return (method->flags & kMethodVirtual) != 0; }
    bool MethodIsAbstract(Method* method) { return (method->flags & kMethodAbstract) != 0; }
    bool MethodIsGenericDefinition(Method* method) { return method->genericParameterCount > 0 && !method->genericDefinition; }
    bool MethodIsInflated(Method* method) { return method->genericDefinition != nullptr; }
    Method* MethodGetGenericDefinition(Method* method) { return method->genericDefinition; }
    Class* MethodGetGenericArgument(Method* method, int index)
    {
        return index >= 0 && size_t(index) < method->genericArguments.size() ? method->genericArguments[size_t(index)] : nullptr;
    }

    // Instances are kept per argument list on the definition, so repeated calls with the same
    // classes return the same Method.
    Method* MethodInflate(Method* definition, Class* const* arguments, int count)
    {
        if (!definition || !MethodIsGenericDefinition(definition) || count != definition->genericParameterCount)
            return nullptr;
        std::vector<Class*> key(arguments, arguments + count);
        Lock lock(MetadataLock());
        auto found = definition->genericInstances.find(key);
        if (found != definition->genericInstances.end())
            return found->second;
        Method* method = new Method(*definition);
        // The copy brought along the definition's table of instances, which belongs to the
        // definition alone.
        method->genericInstances.clear();
        method->genericDefinition = definition;
        method->genericArguments = key;
        definition->genericInstances.emplace(std::move(key), method);
        return method;
    }

    bool MethodHasAttribute(Method* method, Class* attributeClass) { return HasAttributeOf(method->attributes, attributeClass); }
    int MethodGetAttributeCount(Method* method) { return int(method->attributes.size()); }
    Attribute* MethodGetAttribute(Method* method, int index) { return index >= 0 && size_t(index) < method->attributes.size() ? method->attributes[size_t(index)] : nullptr; }

    // Gives "N.Class::Name", with the parameter types in parentheses on request, such as
    // "(N.A,N.B&)". The caller frees the text with FreeText.
    char* MethodGetFullName(Method* method, bool withParameters)
    {
        std::string name = ClassFullName(method->klass) + "::" + method->name;
        if (withParameters)
        {
            name += "(";
            for (size_t i = 0; i < method->parameters.size(); ++i)
            {
                char* typeName = TypeGetName(method->parameters[i].type);
                name += (i ? "," : "") + std::string(typeName);
                FreeText(typeName);
            }
            name += ")";
        }
        return CopyText(name);
    }

    // ---- Fields ----

    const char* FieldGetName(Field* field) { return field->name.c_str(); }
    uint32_t FieldGetFlags(Field* field) { return field->flags; }
    Class* FieldGetParent(Field* field) { return field->parent; }
    int32_t FieldGetOffset(Field* field) { return field->offset; }
    Type* FieldGetType(Field* field) { return field->type; }
    bool FieldHasAttribute(Field* field, Class* attributeClass) { return HasAttributeOf(field->attributes, attributeClass); }
    int FieldGetAttributeCount(Field* field) { return int(field->attributes.size()); }
    Attribute* FieldGetAttribute(Field* field, int index) { return index >= 0 && size_t(index) < field->attributes.size() ? field->attributes[size_t(index)] : nullptr; }
    void* FieldGetStaticAddress(Field* field) { return field->staticAddress; }

    // ---- Type descriptors ----

    uint8_t TypeGetTag(Type* type) { return type->tag; }
    bool TypeIsByRef(Type* type) { return type->byRef; }
    // A generic parameter is written as "!" and its index, followed by "[]" for an array of it and
    // "&" for a reference: "!0[]&" is a reference to an array of parameter 0. The caller frees the
    // text with FreeText.
    char* TypeGetName(Type* type)
    {
        std::string name;
        if (type->genericParameter >= 0)
            name = "!" + std::to_string(type->genericParameter) + (type->arrayOfGenericParameter ? "[]" : "");
        else
            name = ClassFullName(type->klass);
        if (type->byRef)
            name += "&";
        return CopyText(name);
    }

    // ---- Attributes ----

    Class* AttributeGetClass(Attribute* attribute) { return attribute->klass; }
    int AttributeGetArgumentCount(Attribute* attribute) { return int(attribute->arguments.size()); }
    const char* AttributeGetStringArgument(Attribute* attribute, int index)
    {
        return index >= 0 && size_t(index) < attribute->arguments.size() ? attribute->arguments[size_t(index)].stringValue.c_str() : nullptr;
    }
    // An index out of range gives 0, which looks like a stored zero; AttributeGetArgumentCount
    // tells the two apart. The float getter does the same.
    int64_t AttributeGetIntArgument(Attribute* attribute, int index)
    {
        return index >= 0 && size_t(index) < attribute->arguments.size() ? attribute->arguments[size_t(index)].intValue : 0;
    }
    double AttributeGetFloatArgument(Attribute* attribute, int index)
    {
        return index >= 0 && size_t(index) < attribute->arguments.size() ? attribute->arguments[size_t(index)].floatValue : 0;
    }
    Class* AttributeGetClassArgument(Attribute* attribute, int index)
    {
        return index >= 0 && size_t(index) < attribute->arguments.size() ? attribute->arguments[size_t(index)].classValue : nullptr;
    }

    namespace
    {
        // Whether an attribute argument of that kind can be passed to a parameter of the class.
        bool AttributeArgumentFits(AttributeArgument::Kind kind, Type* parameter)
        {
            const CoreClasses& core = GetCoreClasses();
            Class* klass = ClassFromType(parameter);
            // Attribute arguments are plain values, so a by-reference parameter takes none of
            // them.
            if (parameter->byRef || klass == nullptr)
                return false;
            switch (kind)
            {
            case AttributeArgument::Kind::String: return klass == core.string || klass == core.object;
            case AttributeArgument::Kind::Class: return klass == core.type || klass == core.object;
            case AttributeArgument::Kind::Bool: return klass == core.boolean;
            case AttributeArgument::Kind::Float: return klass == core.single || klass == core.doubleClass;
            // Any primitive other than bool, or an enum, takes an integer. Bool has its own
            // argument kind, so overloads that differ in int and bool are told apart.
            case AttributeArgument::Kind::Int: return klass != core.boolean && (klass->primitive || ClassIsEnum(klass)) && klass != core.string;
            }
            return false;
        }
    }

    // Makes the attribute object by running its constructor with the recorded arguments. The
    // result is nullptr if no constructor has that argument count, if there are more than 16
    // arguments, or if the constructor throws. Only a call that gets as far as the constructor
    // writes to *exception, so the caller should set it to null beforehand.
    Object* AttributeCreateObject(Attribute* attribute, Object** exception)
    {
        const int count = int(attribute->arguments.size());
        // The constructor whose parameters take the arguments (overloads of one count differ by
        // their types); without one, the first of that count.
        Method* constructor = nullptr;
        Method* firstOfCount = nullptr;
        for (Method* method : attribute->klass->methods)
        {
            if (method->name != ".ctor" || int(method->parameters.size()) != count)
                continue;
            if (!firstOfCount)
                firstOfCount = method;
            bool fits = true;
            for (int i = 0; i < count && fits; ++i)
                fits = AttributeArgumentFits(attribute->arguments[size_t(i)].kind, method->parameters[size_t(i)].type);
            if (fits)
            {
                constructor = method;
                break;
            }
        }
        if (!constructor)
            constructor = firstOfCount;
        Object* object = ObjectNew(attribute->klass);
        // A class without a registered constructor can still be made when no arguments are
        // recorded; with arguments there is nothing that could take them.
        if (!constructor)
            return count == 0 ? object : nullptr;
        // Values in 8-byte slots: integers are little-endian, so a narrower parameter reads the
        // low bytes of its slot.
        // On the stack: the strings and type objects made here are seen by the collector there.
        constexpr int kMaxArguments = 16;
        if (count > kMaxArguments)
            return nullptr;
        uint64_t values[kMaxArguments] = {};
        // Each entry is what RuntimeInvoke receives for one parameter: the address of the slot for
        // a number or bool, but the object pointer itself for a string or a type object.
        void* pointers[kMaxArguments] = {};
        for (int i = 0; i < count; ++i)
        {
            const AttributeValue& value = attribute->arguments[size_t(i)];
            void* slot = &values[i];
            Class* parameterClass = ClassFromType(constructor->parameters[size_t(i)].type);
            switch (value.kind)
            {
            case AttributeArgument::Kind::Int:
            case AttributeArgument::Kind::Bool:
                std::memcpy(slot, &value.intValue, sizeof(int64_t));
                pointers[i] = slot;
                break;
            case AttributeArgument::Kind::Float:
                // A float parameter reads four bytes, so the recorded double has to be converted
                // first; the low half of a double's bytes would be a different number.
                if (parameterClass == GetCoreClasses().single)
                {
                    const float single = float(value.floatValue);
                    std::memcpy(slot, &single, sizeof(float));
                }
                else
                    std::memcpy(slot, &value.floatValue, sizeof(double));
                pointers[i] = slot;
                break;
            case AttributeArgument::Kind::String:
                pointers[i] = StringNewLength(value.stringValue.data(), value.stringValue.size());
                break;
            case AttributeArgument::Kind::Class:
                pointers[i] = ClassGetSystemType(value.classValue);
                break;
            }
        }
        Object* thrown = nullptr;
        RuntimeInvoke(constructor, object, pointers, &thrown);
        // The caller may pass null here and still notice a failure by the null result.
        if (exception)
            *exception = thrown;
        return thrown ? nullptr : object;
    }
}

namespace managed
{
    // Finds the method that a call through the given one runs on an object of the class. It walks
    // from the class towards its root and takes the first method with the same name and
    // parameters. If none matches, the answer is the method itself.
    Method* FindVirtualImplementation(Class* klass, Method* method)
    {
        const bool fromInterface = method->klass->kind == ClassKind::Interface;
        // A method that is neither virtual nor declared by an interface can't be overridden, so it
        // is answered without lock or cache.
        if (!fromInterface && !(method->flags & kMethodVirtual))
            return method;
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        // The answer is kept per class and method, the fallback included. Methods therefore have
        // to be registered before the first lookup that should find them.
        auto cached = klass->virtualCache.find(method);
        if (cached != klass->virtualCache.end())
            return cached->second;
        // An explicit interface implementation is named "Ns.Interface.Name".
        const std::string explicitName = fromInterface ? ClassFullName(method->klass) + "." + method->name : std::string();
        Method* found = nullptr;
        for (Class* current = klass; current && !found; current = current->parent)
        {
            // Reaching the declaring class means that no class below it overrides the method.
            // Classes further up are not searched, as a method there can't override this one.
            if (!fromInterface && current == method->klass)
            {
                found = method;
                break;
            }
            for (Method* candidate : current->methods)
            {
                if (candidate->flags & kMethodStatic)
                    continue;
                // An override has to be virtual itself, but a class may implement an interface
                // with an ordinary instance method, so the flag is not asked for in that case.
                if (!fromInterface && !(candidate->flags & kMethodVirtual))
                    continue;
                // For an interface N.IShape with method Draw, both "Draw" and "N.IShape.Draw" are
                // accepted. The parameters are compared as well, so an overload with other types
                // is passed over.
                if ((candidate->name == method->name || (fromInterface && candidate->name == explicitName)) &&
                    SameParameters(candidate, method))
                {
                    found = candidate;
                    break;
                }
            }
        }
        if (!found)
            found = method;
        klass->virtualCache.emplace(method, found);
        return found;
    }
}
