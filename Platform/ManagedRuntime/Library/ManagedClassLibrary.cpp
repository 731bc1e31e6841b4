// The class library's entry: the collection interfaces, value equality shared by the collections,
// and the order in which the library's parts are declared into "mscorlib.dll".

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <cstring>

namespace managed
{
    // Two objects are equal if they are the same one, or share a class and hold equal strings or
    // equal value bytes. Distinct objects of any other class are unequal whatever they contain.
    // LibraryObjectHashCode follows the same three cases; change both together, or equal keys
    // would land in different buckets.
    bool LibraryObjectEquals(Object* a, Object* b)
    {
        if (a == b)
            return true;
        // Two nulls have already matched above. The classes must be identical, so a boxed Int32 5
        // does not equal a boxed Int64 5.
        if (!a || !b || a->m_Class != b->m_Class)
            return false;
        Class* klass = a->m_Class;
        if (klass == GetCoreClasses().string)
        {
            auto* x = static_cast<String*>(a);
            auto* y = static_cast<String*>(b);
            // Lengths are compared first, so memcmp stays inside both strings. m_Length counts
            // UTF-16 units: three units compare six bytes.
            return x->m_Length == y->m_Length && std::memcmp(x->Chars(), y->Chars(), sizeof(char16_t) * size_t(x->m_Length)) == 0;
        }
        if (ClassIsValueType(klass))
            return std::memcmp(ObjectUnbox(a), ObjectUnbox(b), size_t(ClassGetValueSize(klass))) == 0;
        return false;
    }

    // Null hashes to 0. Strings and boxed values hash by content, other objects by address, to
    // match LibraryObjectEquals.
    int32_t LibraryObjectHashCode(Object* object)
    {
        if (!object)
            return 0;
        Class* klass = object->m_Class;
        const unsigned char* bytes;
        size_t size;
        if (klass == GetCoreClasses().string)
        {
            bytes = reinterpret_cast<const unsigned char*>(static_cast<String*>(object)->Chars());
            size = sizeof(char16_t) * size_t(static_cast<String*>(object)->m_Length);
        }
        else if (ClassIsValueType(klass))
        {
            bytes = static_cast<const unsigned char*>(ObjectUnbox(object));
            size = size_t(ClassGetValueSize(klass));
        }
        else
        {
            // Identity equality needs an identity hash, which holds only as long as the object
            // stays at its address. Dropping the low 4 bits spreads neighbours: 0x1000 and 0x1010
            // give 0x100 and 0x101.
            const uintptr_t address = reinterpret_cast<uintptr_t>(object);
            return int32_t(uint32_t(address >> 4) ^ uint32_t(address >> 36));
        }
        // FNV-1a: xor the byte, then multiply. The arithmetic is unsigned so that overflow wraps
        // instead of being undefined.
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return int32_t(hash);
    }

    // Run once the image already holds the core classes. Each interface is stored in interfaces
    // before a later one implements it, and all are there before the collections are declared.
    void DeclareClassLibrary(Image* image)
    {
        CoreClasses& core = GetCoreClasses();
        const TypeRef object{core.object};
        const TypeRef int32{core.int32};
        const TypeRef boolean{core.boolean};
        const TypeRef voidType{core.voidClass};

        // IEnumerator and IDisposable are the runtime's own (iterators and invoke resolve them).
        LibraryInterfaces interfaces;
        interfaces.enumerator = ClassFromName(image, "System.Collections", "IEnumerator");
        interfaces.disposable = ClassFromName(image, "System", "IDisposable");
        auto enumerable = DeclareInterface(image, "System.Collections", "IEnumerable");
        interfaces.enumerable = enumerable.Get();
        enumerable.AbstractMethod("GetEnumerator", {}, TypeRef{interfaces.enumerator});

        auto collection = DeclareInterface(image, "System.Collections", "ICollection");
        interfaces.collection = collection.Get();
        collection.Implements(interfaces.enumerable);
        // Properties are declared as their accessor methods: Count is get_Count, and an indexer is
        // get_Item and set_Item.
        collection.AbstractMethod("get_Count", {}, int32);

        auto list = DeclareInterface(image, "System.Collections", "IList");
        interfaces.list = list.Get();
        list.Implements(interfaces.collection).Implements(interfaces.enumerable);
        list.AbstractMethod("get_Item", {int32}, object);
        list.AbstractMethod("set_Item", {int32, object}, voidType);
        list.AbstractMethod("Add", {object}, int32);
        list.AbstractMethod("Contains", {object}, boolean);
        list.AbstractMethod("IndexOf", {object}, int32);
        list.AbstractMethod("Insert", {int32, object}, voidType);
        list.AbstractMethod("Remove", {object}, voidType);
        list.AbstractMethod("RemoveAt", {int32}, voidType);
        list.AbstractMethod("Clear", {}, voidType);

        auto dictionary = DeclareInterface(image, "System.Collections", "IDictionary");
        interfaces.dictionary = dictionary.Get();
        dictionary.Implements(interfaces.collection).Implements(interfaces.enumerable);
        dictionary.AbstractMethod("get_Item", {object}, object);
        dictionary.AbstractMethod("set_Item", {object, object}, voidType);
        dictionary.AbstractMethod("Add", {object, object}, voidType);
        dictionary.AbstractMethod("Contains", {object}, boolean);
        dictionary.AbstractMethod("Remove", {object}, voidType);
        dictionary.AbstractMethod("Clear", {}, voidType);

        DeclareLibraryText(image);
        DeclareLibraryConsole(image);
        DeclareLibrarySystem(image);
        // Takes the interface classes gathered above, so it cannot move ahead of those
        // declarations.
        DeclareLibraryCollections(image, interfaces);
        DeclareLibraryDelegates(image);
        DeclareLibraryGuidAndStreams(image);
        DeclareLibraryThreading(image);
        DeclareLibraryFiles(image);
    }
}
