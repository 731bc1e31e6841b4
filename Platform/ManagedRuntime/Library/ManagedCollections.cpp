// System.Collections and System.Collections.Generic: ArrayList, Hashtable, List`1, Dictionary`2,
// Queue`1, Stack`1, HashSet`1 and their enumerator. One C++ implementation serves every element
// type: elements are copied as the bytes an array of the element class holds (a value's bytes, or
// the reference), with the element class taken from the object's inflated class.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <cstring>

namespace managed
{
    namespace collections
    {
        // Describes how one element type is stored, so that the same byte-copying code can serve
        // Int32, a struct or a reference. Functions below pass elements as a pointer to the slot's
        // bytes; for a reference type that is the address of the pointer, not the object.
        struct Element
        {
            Class* klass;
            // Bytes per array slot: 4 for Int32, the size of a pointer for a reference type.
            size_t size;
            bool reference;
        };

        Element ElementOfClass(Class* klass)
        {
            return Element{klass, size_t(ClassArrayElementSize(klass)), !ClassIsValueType(klass)};
        }

        // Generic argument i of the object's class; System.Object for the non-generic collections.
        Element ElementOf(Object* object, size_t index)
        {
            Class* klass = object->m_Class;
            // An index beyond the generic arguments falls back to Object. That gives ArrayList and
            // Hashtable their element type, but it also means index 1 of a HashSet`1 answers
            // Object, so code that handles values must ask StoreHasValues or test the value
            // pointer.
            if (index < klass->genericArguments.size())
                return ElementOfClass(klass->genericArguments[index]);
            return ElementOfClass(GetCoreClasses().object);
        }

        // The bytes of a generic-parameter argument: the value's address, or the reference slot.
        const void* ArgumentBytes(const Element& element, void** args, int index)
        {
            // For a value, args[index] already points at its bytes. For a reference, args[index]
            // is the object pointer itself, so the bytes to copy are the slot's own. Both cases
            // then yield element.size bytes to read.
            return element.reference ? static_cast<const void*>(&args[index]) : args[index];
        }

        // Does no bounds or null check; callers have checked the index and made the array. The
        // index is widened to size_t before the multiplication so that the offset does not
        // overflow 32 bits.
        char* ElementAddress(Array* array, const Element& element, int32_t index)
        {
            return static_cast<char*>(array->Data()) + element.size * size_t(index);
        }

        // Takes two slot addresses. Values are equal when all their bytes match, which is also
        // what BytesHash reads, so equal elements hash alike.
        bool ElementEquals(const Element& element, const void* a, const void* b)
        {
            if (element.reference)
                return LibraryObjectEquals(*static_cast<Object* const*>(a), *static_cast<Object* const*>(b));
            return std::memcmp(a, b, element.size) == 0;
        }

        // The same formula as LibraryObjectHashCode, applied to bytes in place, so that a value
        // key needs no boxing to be hashed.
        int32_t BytesHash(const void* data, size_t size)
        {
            uint32_t hash = 2166136261u;
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
            return int32_t(hash);
        }

        // Has to agree with ElementEquals: whatever that calls equal must hash the same here. A
        // null reference gives 0.
        int32_t ElementHash(const Element& element, const void* bytes)
        {
            if (element.reference)
                return LibraryObjectHashCode(*static_cast<Object* const*>(bytes));
            return BytesHash(bytes, element.size);
        }

        // Value types cannot be null, so an Int32 key of 0 is an ordinary key.
        bool IsNullReference(const Element& element, const void* bytes)
        {
            return element.reference && !*static_cast<Object* const*>(bytes);
        }

        [[noreturn]] void RaiseOutOfRange(const char* parameter)
        {
            Object* exception = ExceptionNewByName(GetCoreImage(), "System", "ArgumentOutOfRangeException",
                                                   "Index was out of range. Must be non-negative and less than the size of the collection.");
            // The parameter name is set afterwards because creating the exception by name takes
            // only the message. The cast relies on ArgumentOutOfRangeException having
            // ArgumentException's layout.
            static_cast<ArgumentException*>(exception)->m_ParamName = StringNew(parameter);
            RaiseException(exception);
        }

        [[noreturn]] void RaiseInvalidOperation(const char* message)
        {
            RaiseByName("System", "InvalidOperationException", message);
        }

        // A reference is returned as it stands; a value is boxed into a new object, so later
        // changes in the collection do not show in it.
        Object* BoxElement(const Element& element, const void* bytes)
        {
            if (element.reference)
                return *static_cast<Object* const*>(bytes);
            return ValueBox(element.klass, bytes);
        }

        // Copies the element's bytes to a thunk's result.
        void StoreElement(const Element& element, const void* bytes, void* result)
        {
            std::memcpy(result, bytes, element.size);
        }

        // Returns a larger array with the first used elements copied; the old array is untouched
        // and the caller stores the new one. Capacity doubles, starts at 4, and is raised to
        // minimum if still short: none with minimum 1 gives 4, 4 with minimum 5 gives 8, none with
        // minimum 10 gives 10.
        Array* GrowArray(Array* old, const Element& element, int32_t used, int32_t minimum)
        {
            int32_t capacity = old ? int32_t(old->Length()) : 0;
            capacity = capacity < 4 ? 4 : capacity * 2;
            if (capacity < minimum)
                capacity = minimum;
            Array* array = ArrayNew(element.klass, size_t(capacity));
            if (!array)
                RaiseByName("System", "OutOfMemoryException", "The collection cannot grow further.");
            // On first growth there is no old array to copy from.
            if (old && used)
                std::memcpy(array->Data(), old->Data(), element.size * size_t(used));
            return array;
        }

        // ---- Lists (List`1 and ArrayList) ----

        void ListEnsure(ListObject* list, const Element& element, int32_t size)
        {
            // The array is made on first need, so m_Items may be null while the list is empty. A
            // fifth element on a 4-slot array moves the list to 8 slots.
            if (!list->m_Items || int32_t(list->m_Items->Length()) < size)
                list->m_Items = GrowArray(list->m_Items, element, list->m_Size, size);
        }

        // All additions to a list end up here; Add passes m_Size as the index. bytes points at the
        // element's slot, as for the other functions in this section.
        void ListInsert(ListObject* list, int32_t index, const void* bytes)
        {
            const Element element = ElementOf(list, 0);
            // index equal to m_Size is allowed and appends. The check comes before any growth, so
            // a refused index leaves the list unchanged.
            if (index < 0 || index > list->m_Size)
                RaiseOutOfRange("index");
            ListEnsure(list, element, list->m_Size + 1);
            // The address is taken after ListEnsure, which may have replaced the array.
            char* at = ElementAddress(list->m_Items, element, index);
            // The ranges overlap, hence memmove. Inserting at 1 into three elements shifts the
            // last two one slot up; appending moves zero bytes.
            std::memmove(at + element.size, at, element.size * size_t(list->m_Size - index));
            std::memcpy(at, bytes, element.size);
            ++list->m_Size;
            // Every change to a collection raises its version; that is how a running enumerator
            // notices it.
            ++list->m_Version;
        }

        // Searches from the front and gives the first match, or -1. On an empty list the loop does
        // not run, so a null m_Items is never touched.
        int32_t ListIndexOf(ListObject* list, const void* bytes)
        {
            const Element element = ElementOf(list, 0);
            for (int32_t i = 0; i < list->m_Size; ++i)
                if (ElementEquals(element, ElementAddress(list->m_Items, element, i), bytes))
                    return i;
            return -1;
        }

        void ListRemoveAt(ListObject* list, int32_t index)
        {
            const Element element = ElementOf(list, 0);
            // Unlike ListInsert, index m_Size is refused here: there is no element in that slot.
            if (index < 0 || index >= list->m_Size)
                RaiseOutOfRange("index");
            char* at = ElementAddress(list->m_Items, element, index);
            // Closes the gap: removing index 1 of four elements moves the two behind it down by
            // one.
            std::memmove(at, at + element.size, element.size * size_t(list->m_Size - index - 1));
            --list->m_Size;
            // m_Size is already lowered, so this is the old last slot. Zeroing it drops the
            // leftover copy of a reference, which would otherwise keep its object reachable.
            std::memset(ElementAddress(list->m_Items, element, list->m_Size), 0, element.size);
            ++list->m_Version;
        }

        ListObject* ListTarget(void* target) { return static_cast<ListObject*>(static_cast<Object*>(target)); }

        // Has nothing to set: a null m_Items and a zero m_Size are already a working empty list.
        void ListConstruct(ListObject*) {}
        void ListConstructCapacity(ListObject* list, int32_t capacity)
        {
            // A capacity of 0 leaves m_Items null as with the plain constructor; any other is
            // allocated exactly, without rounding up to 4.
            if (capacity < 0)
                RaiseOutOfRange("capacity");
            if (capacity)
                list->m_Items = ArrayNew(ElementOf(list, 0).klass, size_t(capacity));
        }
        int32_t ListCount(ListObject* list) { return list->m_Size; }
        int32_t ListCapacity(ListObject* list) { return list->m_Items ? int32_t(list->m_Items->Length()) : 0; }
        void ListClear(ListObject* list)
        {
            // Keeps the array, so get_Capacity does not change. Clearing m_Size slots is enough,
            // because ListRemoveAt zeroes the ones it gives up.
            if (list->m_Items)
                std::memset(list->m_Items->Data(), 0, ElementOf(list, 0).size * size_t(list->m_Size));
            list->m_Size = 0;
            ++list->m_Version;
        }
        void ListRemoveAtMethod(ListObject* list, int32_t index) { ListRemoveAt(list, index); }

        // The thunks get their arguments raw: target is the collection, args holds one pointer per
        // parameter, and result points at storage for the return value. This is what lets one
        // function serve every element type.
        void ListAddThunk(Method*, void* target, void** args, void* result)
        {
            ListObject* list = ListTarget(target);
            // With m_Size as the index, ListInsert appends and its bounds check always passes.
            ListInsert(list, list->m_Size, ArgumentBytes(ElementOf(list, 0), args, 0));
            // An empty list of generic arguments marks an ArrayList. List`1.Add is declared void,
            // so nothing may be written for it.
            if (result && list->m_Class->genericArguments.empty())  // ArrayList.Add returns the index
                *static_cast<int32_t*>(result) = list->m_Size - 1;
        }
        void ListGetItemThunk(Method*, void* target, void** args, void* result)
        {
            ListObject* list = ListTarget(target);
            const int32_t index = *static_cast<int32_t*>(args[0]);
            // Checked against m_Size, not the array's length: slots beyond m_Size exist but hold
            // no element.
            if (index < 0 || index >= list->m_Size)
                RaiseOutOfRange("index");
            const Element element = ElementOf(list, 0);
            StoreElement(element, ElementAddress(list->m_Items, element, index), result);
        }
        void ListSetItemThunk(Method*, void* target, void** args, void*)
        {
            ListObject* list = ListTarget(target);
            const int32_t index = *static_cast<int32_t*>(args[0]);
            if (index < 0 || index >= list->m_Size)
                RaiseOutOfRange("index");
            const Element element = ElementOf(list, 0);
            std::memcpy(ElementAddress(list->m_Items, element, index), ArgumentBytes(element, args, 1), element.size);
            // Replacing an element counts as a change even though the size stays, so an enumerator
            // already running will raise on its next step.
            ++list->m_Version;
        }
        void ListInsertThunk(Method*, void* target, void** args, void*)
        {
            ListObject* list = ListTarget(target);
            ListInsert(list, *static_cast<int32_t*>(args[0]), ArgumentBytes(ElementOf(list, 0), args, 1));
        }
        void ListIndexOfThunk(Method*, void* target, void** args, void* result)
        {
            ListObject* list = ListTarget(target);
            *static_cast<int32_t*>(result) = ListIndexOf(list, ArgumentBytes(ElementOf(list, 0), args, 0));
        }
        void ListContainsThunk(Method*, void* target, void** args, void* result)
        {
            ListObject* list = ListTarget(target);
            *static_cast<bool*>(result) = ListIndexOf(list, ArgumentBytes(ElementOf(list, 0), args, 0)) >= 0;
        }
        void ListRemoveThunk(Method*, void* target, void** args, void* result)
        {
            ListObject* list = ListTarget(target);
            // Removes only the first match; a missing element is not an error.
            const int32_t index = ListIndexOf(list, ArgumentBytes(ElementOf(list, 0), args, 0));
            if (index >= 0)
                ListRemoveAt(list, index);
            // List`1.Remove is declared to return a boolean, ArrayList.Remove is void.
            if (result && !list->m_Class->genericArguments.empty())
                *static_cast<bool*>(result) = index >= 0;
        }
        void ListToArrayThunk(Method*, void* target, void**, void* result)
        {
            ListObject* list = ListTarget(target);
            const Element element = ElementOf(list, 0);
            // The array has the list's own element class and exactly m_Size slots, so spare
            // capacity is not copied out.
            Array* array = ArrayNew(element.klass, size_t(list->m_Size));
            // An empty list gives an array of length 0, and may have no m_Items to read from.
            if (list->m_Size)
                std::memcpy(array->Data(), list->m_Items->Data(), element.size * size_t(list->m_Size));
            *static_cast<Object**>(result) = array;
        }

        // ---- Keyed stores (Hashtable, Dictionary`2, HashSet`1) ----

        KeyedStoreObject* StoreTarget(void* target) { return static_cast<KeyedStoreObject*>(static_cast<Object*>(target)); }
        // The three store classes share KeyedStoreObject, so a set is told apart by its class
        // name. This string has to stay the same as the name given in DeclareLibraryCollections.
        bool StoreHasValues(KeyedStoreObject* store) { return store->m_Class->name != "HashSet`1"; }
        // For m_Buckets and m_Next, which are both Int32 arrays.
        int32_t* Ints(Array* array) { return array->Elements<int32_t>(); }

        // The key comparison of a store: its comparer's when it has one (a string comparer directly,
        // another IEqualityComparer`1 through its Equals and GetHashCode), else the keys' own.
        Method* ComparerMethod(Object* comparer, const char* name, int count)
        {
            // Starts at the comparer's own class and goes up, so the most derived method of that
            // name and parameter count is taken.
            for (Class* klass = ObjectGetClass(comparer); klass; klass = ClassGetParent(klass))
                if (Method* method = ClassGetMethodFromName(klass, name, count))
                    return method;
            RaiseByName("System", "InvalidOperationException", "The comparer has no equality members.");
        }
        // The reverse of ArgumentBytes: turns a stored slot back into an invoke argument, which is
        // the object itself for a reference and the address of the bytes for a value.
        void* ComparerArgument(const Element& element, const void* bytes)
        {
            return element.reference ? static_cast<void*>(*static_cast<Object* const*>(bytes)) : const_cast<void*>(bytes);
        }
        // RuntimeInvoke hands a managed exception back through its last argument. It is raised
        // again here so that it reaches whoever called the collection.
        Object* InvokeComparer(Method* method, Object* comparer, void** args)
        {
            Object* exception = nullptr;
            Object* result = RuntimeInvoke(method, comparer, args, &exception);
            if (exception)
                RaiseException(exception);
            return result;
        }
        // Decides whether two keys match, by the same route StoreKeyHash uses to hash them. The
        // two must stay in step, since keys that match but hash differently would not be found.
        bool StoreKeysEqual(KeyedStoreObject* store, const Element& element, const void* a, const void* b)
        {
            Object* comparer = store->m_Comparer;
            if (!comparer)
                return ElementEquals(element, a, b);
            // The library's own string comparer is called directly, which spares a managed invoke
            // per comparison. Both slots are read as String references, so such a comparer belongs
            // only with string keys.
            if (auto* strings = dynamic_cast<StringComparerObject*>(comparer))
                return StringComparerEquals(strings, *static_cast<String* const*>(a), *static_cast<String* const*>(b));
            void* args[] = {ComparerArgument(element, a), ComparerArgument(element, b)};
            Object* result = InvokeComparer(ComparerMethod(comparer, "Equals", 2), comparer, args);
            // The invoke returns the boolean boxed; a null result counts as not equal.
            return result && *static_cast<bool*>(ObjectUnbox(result));
        }
        // The result may be negative. Callers convert it to uint32_t before taking the bucket.
        int32_t StoreKeyHash(KeyedStoreObject* store, const Element& element, const void* key)
        {
            Object* comparer = store->m_Comparer;
            if (!comparer)
                return ElementHash(element, key);
            if (auto* strings = dynamic_cast<StringComparerObject*>(comparer))
                return StringComparerHash(strings, *static_cast<String* const*>(key));
            void* args[] = {ComparerArgument(element, key)};
            Object* result = InvokeComparer(ComparerMethod(comparer, "GetHashCode", 1), comparer, args);
            return result ? *static_cast<int32_t*>(ObjectUnbox(result)) : 0;
        }

        // The entry of a key whose hash is known.
        int32_t StoreFindHashed(KeyedStoreObject* store, const Element& keyElement, const void* key, int32_t hash)
        {
            if (!store->m_Buckets)
                return -1;
            // Without the unsigned conversion a negative hash would give a negative index. With 4
            // buckets, hash -1 becomes 4294967295 and lands in bucket 3.
            const uint32_t bucket = uint32_t(hash) % uint32_t(store->m_Buckets->Length());
            // Links hold the entry number plus one, so 0 ends a chain and a zeroed array means
            // empty buckets. If the bucket holds 3, entry 2 is tried; m_Next[2] of 1 leads to
            // entry 0; m_Next[0] of 0 ends the search. Hashes are not stored, so each entry on the
            // chain is compared by key.
            for (int32_t entry = Ints(store->m_Buckets)[bucket]; entry; entry = Ints(store->m_Next)[entry - 1])
                if (StoreKeysEqual(store, keyElement, ElementAddress(store->m_Keys, keyElement, entry - 1), key))
                    return entry - 1;
            return -1;
        }

        // Gives the entry index or -1. Null keys are the caller's business: the callers check for
        // them first.
        int32_t StoreFind(KeyedStoreObject* store, const void* key)
        {
            // A store without buckets is answered before hashing, so no comparer is run for it.
            if (!store->m_Buckets)
                return -1;
            const Element keyElement = ElementOf(store, 0);
            return StoreFindHashed(store, keyElement, key, StoreKeyHash(store, keyElement, key));
        }

        // Grows the arrays and rebuilds all chains, because a key's bucket depends on the
        // capacity. Entries keep their index; only the links change. It hashes each key in use
        // again, which can mean a managed call per key.
        void StoreRehash(KeyedStoreObject* store, int32_t capacity)
        {
            const Element keyElement = ElementOf(store, 0);
            const int32_t used = store->m_Used;
            store->m_Keys = GrowArray(store->m_Keys, keyElement, used, capacity);
            // GrowArray may give more than was asked for: from 4 slots, a request for 5 yields 8.
            // The actual length is then used for the other arrays, so that all have one slot per
            // entry.
            capacity = int32_t(store->m_Keys->Length());
            if (StoreHasValues(store))
                store->m_Values = GrowArray(store->m_Values, ElementOf(store, 1), used, capacity);
            // The links below rely on new arrays starting at zero, which reads as an empty bucket
            // and as the end of a chain.
            Array* next = ArrayNew(GetCoreClasses().int32, size_t(capacity));
            Array* buckets = ArrayNew(GetCoreClasses().int32, size_t(capacity));
            for (int32_t i = 0; i < used; ++i)
            {
                // -1 marks a removed entry. It keeps its mark and joins no chain, since its key is
                // zeroed and means nothing.
                if (Ints(store->m_Next)[i] == -1)
                {
                    Ints(next)[i] = -1;
                    continue;
                }
                const uint32_t bucket = uint32_t(StoreKeyHash(store, keyElement, ElementAddress(store->m_Keys, keyElement, i))) % uint32_t(capacity);
                // Each entry goes to the front of its bucket's chain: it takes over the old head
                // as its next, then becomes the head as i + 1.
                Ints(next)[i] = Ints(buckets)[bucket];
                Ints(buckets)[bucket] = i + 1;
            }
            // Replaced only now, because the loop still reads the removal marks from the old
            // array.
            store->m_Next = next;
            store->m_Buckets = buckets;
        }

        // Adds or replaces; false when the key exists and replacing is not allowed.
        bool StoreSet(KeyedStoreObject* store, const void* key, const void* value, bool replace)
        {
            const Element keyElement = ElementOf(store, 0);
            // Every store that goes through here refuses a null key, sets included.
            if (IsNullReference(keyElement, key))
            {
                RaiseArgumentNull("key");
            }
            // The key's hash once, for the search and for the bucket of a new entry.
            const int32_t hash = StoreKeyHash(store, keyElement, key);
            const int32_t found = StoreFindHashed(store, keyElement, key, hash);
            if (found >= 0)
            {
                // The existing entry is left as it was, and the version too, so a refused add does
                // not disturb an enumerator.
                if (!replace)
                    return false;
                // A set passes no value, as it has no m_Values to write to.
                if (value)
                {
                    const Element valueElement = ElementOf(store, 1);
                    std::memcpy(ElementAddress(store->m_Values, valueElement, found), value, valueElement.size);
                }
                ++store->m_Version;
                return true;
            }
            int32_t entry;
            if (store->m_FreeList)
            {
                // Freed entries are used up before the arrays grow. m_FreeList holds the lowest
                // free entry plus one, so only higher entries need searching for the next. With
                // entries 1 and 3 free it is 2: entry 1 is taken, the scan finds 3, and it becomes
                // 4.
                entry = store->m_FreeList - 1;
                store->m_FreeList = 0;
                // Free entries are marked in m_Next; the list's head is the lowest one.
                for (int32_t i = entry + 1; i < store->m_Used; ++i)
                    if (Ints(store->m_Next)[i] == -1)
                    {
                        store->m_FreeList = i + 1;
                        break;
                    }
            }
            else
            {
                // Reached with no free entry left, so the arrays are full exactly when m_Used
                // equals their length.
                if (!store->m_Keys || store->m_Used == int32_t(store->m_Keys->Length()))
                    StoreRehash(store, store->m_Used + 1);
                entry = store->m_Used++;
            }
            std::memcpy(ElementAddress(store->m_Keys, keyElement, entry), key, keyElement.size);
            if (value)
            {
                const Element valueElement = ElementOf(store, 1);
                std::memcpy(ElementAddress(store->m_Values, valueElement, entry), value, valueElement.size);
            }
            // Worked out after a possible StoreRehash, since the number of buckets may just have
            // changed. Only the hash itself carries over from the search.
            const uint32_t bucket = uint32_t(hash) % uint32_t(store->m_Buckets->Length());
            // Puts the entry at the head of its chain. For a reused entry this also overwrites the
            // -1 that marked it as free.
            Ints(store->m_Next)[entry] = Ints(store->m_Buckets)[bucket];
            Ints(store->m_Buckets)[bucket] = entry + 1;
            ++store->m_Count;
            ++store->m_Version;
            return true;
        }

        // Unlinks the entry and marks it free without moving others, so the remaining entries keep
        // their indices. m_Used does not go down; m_Count does.
        bool StoreRemove(KeyedStoreObject* store, const void* key)
        {
            const Element keyElement = ElementOf(store, 0);
            if (IsNullReference(keyElement, key))
                RaiseArgumentNull("key");
            const int32_t found = StoreFind(store, key);
            if (found < 0)
                return false;
            const uint32_t bucket = uint32_t(StoreKeyHash(store, keyElement, key)) % uint32_t(store->m_Buckets->Length());
            // link points at whichever slot names the entry, a bucket or an m_Next, so unlinking
            // is a single write in either case. To remove entry 0 from a bucket holding 3, link
            // steps from the bucket to m_Next[2], which holds 1, and that slot receives m_Next[0].
            // The walk ends because StoreFind has just found the entry on this chain.
            int32_t* link = &Ints(store->m_Buckets)[bucket];
            while (*link != found + 1)
                link = &Ints(store->m_Next)[*link - 1];
            *link = Ints(store->m_Next)[found];
            // Only after its old link has been read above. From here on enumeration, rehashing and
            // value searches skip the entry.
            Ints(store->m_Next)[found] = -1;
            // Drops the references, so that a removed key and value can be collected.
            std::memset(ElementAddress(store->m_Keys, keyElement, found), 0, keyElement.size);
            if (StoreHasValues(store))
            {
                const Element valueElement = ElementOf(store, 1);
                std::memset(ElementAddress(store->m_Values, valueElement, found), 0, valueElement.size);
            }
            // Keeps the head at the lowest free entry, which the upward scan in StoreSet depends
            // on.
            if (!store->m_FreeList || found + 1 < store->m_FreeList)
                store->m_FreeList = found + 1;
            --store->m_Count;
            ++store->m_Version;
            return true;
        }

        // Empty, since null arrays and zero counters already make an empty store; StoreSet
        // allocates on the first add.
        void StoreConstruct(KeyedStoreObject*) {}
        // A null comparer is accepted and means the keys' own equality. A capacity from 1 to 3
        // still gives 4 slots, because GrowArray does not go below that.
        void StoreConstructWithComparer(KeyedStoreObject* store, int32_t capacity, Object* comparer)
        {
            if (capacity < 0)
                RaiseOutOfRange("capacity");
            store->m_Comparer = comparer;
            if (capacity > 0)
                StoreRehash(store, capacity);
        }
        void StoreConstructComparerOnly(KeyedStoreObject* store, Object* comparer) { store->m_Comparer = comparer; }

        // ---- StringComparer ----

        char16_t FoldChar(char16_t c)
        {
            // Upper-cases a to z and the Latin-1 letters 0xe0 to 0xfe, whose capitals lie 32
            // below: 0xe9 becomes 0xc9. 0xf7 is the division sign and has no capital. Characters
            // outside these ranges compare as they are.
            if ((c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7))
                return char16_t(c - 32);
            return c;
        }
        // Looks the class up by name, so StringComparer must have been declared before a comparer
        // is asked for.
        StringComparerObject* NewStringComparer(bool ignoreCase)
        {
            auto* comparer = static_cast<StringComparerObject*>(ObjectNew(ClassFromName(GetCoreImage(), "System", "StringComparer")));
            comparer->m_IgnoreCase = ignoreCase;
            return comparer;
        }
        StringComparerObject* StringComparerOrdinal() { return NewStringComparer(false); }
        bool StringComparerEqualsThunk(StringComparerObject* self, String* a, String* b) { return StringComparerEquals(self, a, b); }
        int32_t StringComparerHashThunk(StringComparerObject* self, String* text) { return StringComparerHash(self, text); }
        int32_t StoreCount(KeyedStoreObject* store) { return store->m_Count; }
        // Empties the store but keeps its arrays, so that filling it again to the same size
        // allocates nothing.
        void StoreClear(KeyedStoreObject* store)
        {
            // Entries from m_Used up have not been written, so clearing can stop there, while any
            // bucket may hold a link and all of them are reset. The count is read here because
            // m_Used is zeroed below.
            const int32_t used = store->m_Used;
            if (store->m_Buckets)
                std::memset(store->m_Buckets->Data(), 0, sizeof(int32_t) * store->m_Buckets->Length());
            if (store->m_Next)
                std::memset(store->m_Next->Data(), 0, sizeof(int32_t) * size_t(used));
            if (store->m_Keys)
                std::memset(store->m_Keys->Data(), 0, ElementOf(store, 0).size * size_t(used));
            // A set has no value array to clear.
            if (store->m_Values && StoreHasValues(store))
                std::memset(store->m_Values->Data(), 0, ElementOf(store, 1).size * size_t(used));
            store->m_Used = store->m_Count = store->m_FreeList = 0;
            ++store->m_Version;
        }

        void StoreAddThunk(Method*, void* target, void** args, void*)
        {
            KeyedStoreObject* store = StoreTarget(target);
            // StoreSet answers false only for a key that is already present, and the stored value
            // is then untouched.
            if (!StoreSet(store, ArgumentBytes(ElementOf(store, 0), args, 0), ArgumentBytes(ElementOf(store, 1), args, 1), false))
                RaiseException(ExceptionNewArgument("An item with the same key has already been added.", "key"));
        }
        // The indexer's setter. With replacing allowed StoreSet has no false answer to report, so
        // the result is dropped.
        void StoreSetItemThunk(Method*, void* target, void** args, void*)
        {
            KeyedStoreObject* store = StoreTarget(target);
            (void)StoreSet(store, ArgumentBytes(ElementOf(store, 0), args, 0), ArgumentBytes(ElementOf(store, 1), args, 1), true);
        }
        // Dictionary`2 raises KeyNotFoundException; Hashtable answers null.
        void StoreGetItemThunk(Method*, void* target, void** args, void* result)
        {
            KeyedStoreObject* store = StoreTarget(target);
            const Element keyElement = ElementOf(store, 0);
            const void* key = ArgumentBytes(keyElement, args, 0);
            if (IsNullReference(keyElement, key))
                RaiseArgumentNull("key");
            const int32_t found = StoreFind(store, key);
            if (found < 0)
            {
                // Returns without writing to result, so the null a Hashtable answers is the one
                // the caller's slot must already hold.
                if (store->m_Class->genericArguments.empty())
                    return;
                RaiseByName("System.Collections.Generic", "KeyNotFoundException", "The given key was not present in the dictionary.");
            }
            const Element valueElement = ElementOf(store, 1);
            StoreElement(valueElement, ElementAddress(store->m_Values, valueElement, found), result);
        }
        // args[1] is the out parameter, the address of the caller's variable. It is written in
        // both cases: the value if found, otherwise zero bytes, which read as 0 or null.
        void StoreTryGetValueThunk(Method*, void* target, void** args, void* result)
        {
            KeyedStoreObject* store = StoreTarget(target);
            const Element keyElement = ElementOf(store, 0);
            const void* key = ArgumentBytes(keyElement, args, 0);
            if (IsNullReference(keyElement, key))
                RaiseArgumentNull("key");
            const int32_t found = StoreFind(store, key);
            const Element valueElement = ElementOf(store, 1);
            if (found >= 0)
                std::memcpy(args[1], ElementAddress(store->m_Values, valueElement, found), valueElement.size);
            else
                std::memset(args[1], 0, valueElement.size);
            *static_cast<bool*>(result) = found >= 0;
        }
        // Also bound as Contains for Hashtable and HashSet`1. Asking for a null key raises instead
        // of answering false.
        void StoreContainsKeyThunk(Method*, void* target, void** args, void* result)
        {
            KeyedStoreObject* store = StoreTarget(target);
            const Element keyElement = ElementOf(store, 0);
            const void* key = ArgumentBytes(keyElement, args, 0);
            if (IsNullReference(keyElement, key))
                RaiseArgumentNull("key");
            *static_cast<bool*>(result) = StoreFind(store, key) >= 0;
        }
        // Walks all entries, as values have no index. The store's comparer is for keys only;
        // values are compared by ElementEquals.
        void StoreContainsValueThunk(Method*, void* target, void** args, void* result)
        {
            KeyedStoreObject* store = StoreTarget(target);
            const Element valueElement = ElementOf(store, 1);
            const void* value = ArgumentBytes(valueElement, args, 0);
            bool found = false;
            // Free entries must be skipped: their zeroed values would otherwise match a search for
            // 0 or null.
            for (int32_t i = 0; i < store->m_Used && !found; ++i)
                found = Ints(store->m_Next)[i] != -1 && ElementEquals(valueElement, ElementAddress(store->m_Values, valueElement, i), value);
            *static_cast<bool*>(result) = found;
        }
        // Dictionary`2.Remove and HashSet`1.Remove answer whether the key was there; Hashtable's is void.
        void StoreRemoveThunk(Method*, void* target, void** args, void* result)
        {
            KeyedStoreObject* store = StoreTarget(target);
            const bool removed = StoreRemove(store, ArgumentBytes(ElementOf(store, 0), args, 0));
            if (!store->m_Class->genericArguments.empty())
                *static_cast<bool*>(result) = removed;
        }
        // Answers true if the element was new. A duplicate leaves the set and its version
        // unchanged.
        void SetAddThunk(Method*, void* target, void** args, void* result)
        {
            KeyedStoreObject* store = StoreTarget(target);
            *static_cast<bool*>(result) = StoreSet(store, ArgumentBytes(ElementOf(store, 0), args, 0), nullptr, false);
        }

        // ---- Queue`1 and Stack`1 ----

        QueueObject* QueueTarget(void* target) { return static_cast<QueueObject*>(static_cast<Object*>(target)); }
        StackObject* StackTarget(void* target) { return static_cast<StackObject*>(static_cast<Object*>(target)); }

        void QueueConstruct(QueueObject*) {}
        int32_t QueueCount(QueueObject* queue) { return queue->m_Size; }
        // Gives up the array, unlike ListClear, so the next Enqueue allocates a new one.
        void QueueClear(QueueObject* queue)
        {
            queue->m_Array = nullptr;
            queue->m_Head = queue->m_Size = 0;
            ++queue->m_Version;
        }
        // Position i counted from the front of the ring. With head 3 in 4 slots, i = 2 gives (3 +
        // 2) % 4 = slot 1. The array must exist, so callers make sure the queue is not empty.
        char* QueueAt(QueueObject* queue, const Element& element, int32_t i)
        {
            return ElementAddress(queue->m_Array, element, (queue->m_Head + i) % int32_t(queue->m_Array->Length()));
        }
        void QueueEnqueueThunk(Method*, void* target, void** args, void*)
        {
            QueueObject* queue = QueueTarget(target);
            const Element element = ElementOf(queue, 0);
            if (!queue->m_Array || queue->m_Size == int32_t(queue->m_Array->Length()))
            {
                // GrowArray gets no old array here because a plain copy would keep the elements
                // wrapped round the old end. They are copied in queue order instead, which lets
                // m_Head start again at 0. A full queue of 4 moves to 8 slots.
                Array* grown = GrowArray(nullptr, element, 0, queue->m_Array ? 2 * queue->m_Size : 4);
                for (int32_t i = 0; i < queue->m_Size; ++i)
                    std::memcpy(ElementAddress(grown, element, i), QueueAt(queue, element, i), element.size);
                queue->m_Array = grown;
                queue->m_Head = 0;
            }
            // The first free slot lies m_Size places after the head, wrapping at the end: head 3
            // and size 2 in 4 slots write to slot 1.
            std::memcpy(ElementAddress(queue->m_Array, element, (queue->m_Head + queue->m_Size) % int32_t(queue->m_Array->Length())),
                        ArgumentBytes(element, args, 0), element.size);
            ++queue->m_Size;
            ++queue->m_Version;
        }
        void QueuePeekThunk(Method*, void* target, void**, void* result)
        {
            QueueObject* queue = QueueTarget(target);
            if (!queue->m_Size)
                RaiseInvalidOperation("Queue empty.");
            const Element element = ElementOf(queue, 0);
            StoreElement(element, QueueAt(queue, element, 0), result);
        }
        // Peeks first, which both raises on an empty queue before anything has changed and copies
        // the element out before its slot is zeroed.
        void QueueDequeueThunk(Method* method, void* target, void** args, void* result)
        {
            QueuePeekThunk(method, target, args, result);
            QueueObject* queue = QueueTarget(target);
            const Element element = ElementOf(queue, 0);
            std::memset(QueueAt(queue, element, 0), 0, element.size);
            // The head moves on and wraps; no elements are shifted.
            queue->m_Head = (queue->m_Head + 1) % int32_t(queue->m_Array->Length());
            --queue->m_Size;
            ++queue->m_Version;
        }
        void QueueContainsThunk(Method*, void* target, void** args, void* result)
        {
            QueueObject* queue = QueueTarget(target);
            const Element element = ElementOf(queue, 0);
            bool found = false;
            // Goes from front to back through QueueAt, since the used slots need not be
            // contiguous.
            for (int32_t i = 0; i < queue->m_Size && !found; ++i)
                found = ElementEquals(element, QueueAt(queue, element, i), ArgumentBytes(element, args, 0));
            *static_cast<bool*>(result) = found;
        }

        void StackConstruct(StackObject*) {}
        void StackConstructWithCapacity(StackObject* stack, int32_t capacity)
        {
            if (capacity < 0)
                RaiseOutOfRange("initialCapacity");
            // The array is made for Object elements, which fits because only the non-generic Stack
            // declares this constructor. Capacity 0 gives an empty array, and the first Push then
            // grows it to 4.
            stack->m_Array = ArrayNew(GetCoreClasses().object, size_t(capacity));
        }
        int32_t StackCount(StackObject* stack) { return stack->m_Size; }
        void StackClear(StackObject* stack)
        {
            stack->m_Array = nullptr;
            stack->m_Size = 0;
            ++stack->m_Version;
        }
        void StackPushThunk(Method*, void* target, void** args, void*)
        {
            StackObject* stack = StackTarget(target);
            const Element element = ElementOf(stack, 0);
            // Covers both a stack without an array and a full one; GrowArray takes a null old
            // array and otherwise doubles it.
            if (!stack->m_Array || stack->m_Size == int32_t(stack->m_Array->Length()))
                stack->m_Array = GrowArray(stack->m_Array, element, stack->m_Size, stack->m_Size + 1);
            std::memcpy(ElementAddress(stack->m_Array, element, stack->m_Size), ArgumentBytes(element, args, 0), element.size);
            ++stack->m_Size;
            ++stack->m_Version;
        }
        void StackPeekThunk(Method*, void* target, void**, void* result)
        {
            StackObject* stack = StackTarget(target);
            if (!stack->m_Size)
                RaiseInvalidOperation("Stack empty.");
            // The top is the last used slot, m_Size - 1, so pushing and popping move no other
            // element.
            const Element element = ElementOf(stack, 0);
            StoreElement(element, ElementAddress(stack->m_Array, element, stack->m_Size - 1), result);
        }
        void StackPopThunk(Method* method, void* target, void** args, void* result)
        {
            // Copies the element out, or raises on an empty stack, before the size changes.
            StackPeekThunk(method, target, args, result);
            StackObject* stack = StackTarget(target);
            const Element element = ElementOf(stack, 0);
            --stack->m_Size;
            // m_Size is already lowered and so names the popped slot; zeroing it lets go of the
            // reference.
            std::memset(ElementAddress(stack->m_Array, element, stack->m_Size), 0, element.size);
            ++stack->m_Version;
        }
        void StackContainsThunk(Method*, void* target, void** args, void* result)
        {
            StackObject* stack = StackTarget(target);
            const Element element = ElementOf(stack, 0);
            bool found = false;
            for (int32_t i = 0; i < stack->m_Size && !found; ++i)
                found = ElementEquals(element, ElementAddress(stack->m_Array, element, i), ArgumentBytes(element, args, 0));
            *static_cast<bool*>(result) = found;
        }

        // ---- The enumerator of every collection ----

        // System.Collections.DictionaryEntry: what enumerating a Hashtable or Dictionary`2 gives.
        struct DictionaryEntry
        {
            Object* key;
            Object* value;
        };

        // One enumerator class serves all the collections; EnumeratorMoveNext finds out which kind
        // it holds at each step. It keeps a position and the collection's version, not a copy of
        // the elements.
        class CollectionEnumerator : public Object
        {
        public:
            Object* m_Collection;
            // The current element, boxed if it is a value. It is null before the first MoveNext
            // and again after the end.
            Object* m_Current;
            int32_t m_Index;    // position of the next element (entry index for keyed stores)
            // The collection's version when the enumeration began; a difference means it was
            // changed since.
            int32_t m_Version;
        };

        // Tells the collection kinds apart by their native class. Anything that is not a list,
        // store or queue is taken for a stack, so a new kind of collection needs its own test
        // before the last line.
        int32_t CollectionVersion(Object* collection)
        {
            if (auto* list = dynamic_cast<ListObject*>(collection))
                return list->m_Version;
            if (auto* store = dynamic_cast<KeyedStoreObject*>(collection))
                return store->m_Version;
            if (auto* queue = dynamic_cast<QueueObject*>(collection))
                return queue->m_Version;
            return static_cast<StackObject*>(collection)->m_Version;
        }

        Class* DictionaryEntryClass()
        {
            static Class* klass = ClassFromName(GetCoreImage(), "System.Collections", "DictionaryEntry");
            return klass;
        }

        bool EnumeratorMoveNext(CollectionEnumerator* self)
        {
            Object* collection = self->m_Collection;
            // Checked before any element is read, since a change may have moved elements or
            // replaced the array the index refers to.
            if (CollectionVersion(collection) != self->m_Version)
                RaiseInvalidOperation("Collection was modified; enumeration operation may not execute.");
            // Cleared first, so that get_Current gives null once the end has been reached.
            self->m_Current = nullptr;
            const Element element = ElementOf(collection, 0);
            if (auto* list = dynamic_cast<ListObject*>(collection))
            {
                if (self->m_Index >= list->m_Size)
                    return false;
                self->m_Current = BoxElement(element, ElementAddress(list->m_Items, element, self->m_Index++));
                return true;
            }
            if (auto* store = dynamic_cast<KeyedStoreObject*>(collection))
            {
                // Passes over removed entries, which are still counted in m_Used. What comes out
                // is in entry order; since freed entries are reused, that need not be the order of
                // adding.
                while (self->m_Index < store->m_Used && Ints(store->m_Next)[self->m_Index] == -1)
                    ++self->m_Index;
                if (self->m_Index >= store->m_Used)
                    return false;
                const int32_t i = self->m_Index++;
                Object* key = BoxElement(element, ElementAddress(store->m_Keys, element, i));
                // A set yields its elements themselves, not key and value pairs.
                if (!StoreHasValues(store))
                {
                    self->m_Current = key;
                    return true;
                }
                const Element valueElement = ElementOf(collection, 1);
                DictionaryEntry entry{key, nullptr};
                entry.value = BoxElement(valueElement, ElementAddress(store->m_Values, valueElement, i));
                // Boxing copies the pair into a managed object, so the local entry need not
                // outlive this call. Dictionary`2 yields the same DictionaryEntry as Hashtable.
                self->m_Current = ValueBox(DictionaryEntryClass(), &entry);
                return true;
            }
            if (auto* queue = dynamic_cast<QueueObject*>(collection))
            {
                if (self->m_Index >= queue->m_Size)
                    return false;
                self->m_Current = BoxElement(element, QueueAt(queue, element, self->m_Index++));
                return true;
            }
            // A stack enumerates from the top.
            auto* stack = static_cast<StackObject*>(collection);
            if (self->m_Index >= stack->m_Size)
                return false;
            // With three elements, index 0 reads slot 2, then 1, then 0.
            self->m_Current = BoxElement(element, ElementAddress(stack->m_Array, element, stack->m_Size - 1 - self->m_Index++));
            return true;
        }
        Object* EnumeratorCurrent(CollectionEnumerator* self) { return self->m_Current; }
        // Takes the collection's present version, so after a change Reset starts a valid new pass
        // where MoveNext would have raised.
        void EnumeratorReset(CollectionEnumerator* self)
        {
            self->m_Index = 0;
            self->m_Current = nullptr;
            self->m_Version = CollectionVersion(self->m_Collection);
        }
        // Holds nothing to release; it is there to fulfil IDisposable, which the class declares.
        void EnumeratorDispose(CollectionEnumerator*) {}

        // The position is not set here: a new object starts with m_Index 0 and a null m_Current.
        Object* GetEnumerator(Object* collection)
        {
            static Class* klass = ClassFromName(GetCoreImage(), "System.Collections", "CollectionEnumerator");
            auto* enumerator = static_cast<CollectionEnumerator*>(ObjectNew(klass));
            enumerator->m_Collection = collection;
            enumerator->m_Version = CollectionVersion(collection);
            return enumerator;
        }
        Object* ListGetEnumerator(ListObject* self) { return GetEnumerator(self); }
        Object* StoreGetEnumerator(KeyedStoreObject* self) { return GetEnumerator(self); }
        Object* QueueGetEnumerator(QueueObject* self) { return GetEnumerator(self); }
        Object* StackGetEnumerator(StackObject* self) { return GetEnumerator(self); }
    }

    // For native callers. element points at the bytes to store: the value, or the variable holding
    // the reference.
    void ListAddRaw(ListObject* list, const void* element)
    {
        collections::ListInsert(list, list->m_Size, element);
    }

    // Describes the collection classes to the runtime and binds their methods to the functions
    // above. InstanceMethod takes its signature from a typed function; RawMethod takes a thunk and
    // an explicit signature, needed wherever a parameter or result has the element type.
    void DeclareLibraryCollections(Image* image, const LibraryInterfaces& interfaces)
    {
        using namespace collections;
        CoreClasses& core = GetCoreClasses();
        const TypeRef object{core.object};
        const TypeRef int32{core.int32};
        const TypeRef boolean{core.boolean};
        const TypeRef voidType{core.voidClass};
        const TypeRef t0 = GenericParameter(0);
        const TypeRef t1 = GenericParameter(1);
        const TypeRef enumeratorType{interfaces.enumerator};
        const uint32_t serializable = kClassPublic | kClassSerializable;

        auto entry = DeclareValueType<DictionaryEntry>(image, "System.Collections", "DictionaryEntry", serializable | kClassSealed);
        // The field declarations tie managed fields to members of the native struct, so the two
        // layouts are one and the same memory.
        entry.Field("_key", &DictionaryEntry::key, kFieldPrivate);
        entry.Field("_value", &DictionaryEntry::value, kFieldPrivate);

        auto enumerator = DeclareClass<CollectionEnumerator>(image, "System.Collections", "CollectionEnumerator", nullptr, kClassSealed);
        enumerator.Implements(interfaces.enumerator).Implements(interfaces.disposable);
        enumerator.Field("_collection", &CollectionEnumerator::m_Collection, kFieldPrivate);
        enumerator.Field("_current", &CollectionEnumerator::m_Current, kFieldPrivate);
        enumerator.Field("_index", &CollectionEnumerator::m_Index, kFieldPrivate);
        enumerator.Field("_version", &CollectionEnumerator::m_Version, kFieldPrivate);
        enumerator.InstanceMethod<&EnumeratorMoveNext>("MoveNext", kMethodPublic | kMethodVirtual);
        enumerator.InstanceMethod<&EnumeratorCurrent>("get_Current", kMethodPublic | kMethodVirtual);
        enumerator.InstanceMethod<&EnumeratorReset>("Reset", kMethodPublic | kMethodVirtual);
        enumerator.InstanceMethod<&EnumeratorDispose>("Dispose", kMethodPublic | kMethodVirtual);

        // Lists: ArrayList (Object elements) and List`1 share the code.
        const auto declareList = [&](ClassBuilder<ListObject>& list, const TypeRef& item, const TypeRef& itemArray, bool generic) {
            // The interfaces are listed in full, the inherited ones too.
            list.Implements(interfaces.list).Implements(interfaces.collection).Implements(interfaces.enumerable);
            // The item array's type is passed in because it differs per class: Object[] for
            // ArrayList, an array of the type parameter for List`1. The native member is just an
            // Array pointer and cannot tell.
            list.FieldOf("_items", &ListObject::m_Items, itemArray, kFieldPrivate);
            list.Field("_size", &ListObject::m_Size, kFieldPrivate);
            list.Field("_version", &ListObject::m_Version, kFieldPrivate);
            // Both constructors carry the name .ctor and are told apart by the parameters of the
            // bound functions.
            list.InstanceMethod<&ListConstruct>(".ctor");
            list.InstanceMethod<&ListConstructCapacity>(".ctor");
            list.InstanceMethod<&ListCount>("get_Count", kMethodPublic | kMethodVirtual);
            list.InstanceMethod<&ListCapacity>("get_Capacity");
            list.InstanceMethod<&ListClear>("Clear", kMethodPublic | kMethodVirtual);
            list.InstanceMethod<&ListRemoveAtMethod>("RemoveAt", kMethodPublic | kMethodVirtual);
            // The return types chosen by generic must match what the thunks write: ListAddThunk
            // stores an index only for ArrayList, ListRemoveThunk a boolean only for List`1.
            list.RawMethod("Add", kMethodPublic | kMethodVirtual, &ListAddThunk, {item}, generic ? voidType : int32);
            list.RawMethod("get_Item", kMethodPublic | kMethodVirtual, &ListGetItemThunk, {int32}, item);
            list.RawMethod("set_Item", kMethodPublic | kMethodVirtual, &ListSetItemThunk, {int32, item}, voidType);
            list.RawMethod("Insert", kMethodPublic | kMethodVirtual, &ListInsertThunk, {int32, item}, voidType);
            list.RawMethod("IndexOf", kMethodPublic | kMethodVirtual, &ListIndexOfThunk, {item}, int32);
            list.RawMethod("Contains", kMethodPublic | kMethodVirtual, &ListContainsThunk, {item}, boolean);
            list.RawMethod("Remove", kMethodPublic | kMethodVirtual, &ListRemoveThunk, {item}, generic ? boolean : voidType);
            list.RawMethod("ToArray", kMethodPublic, &ListToArrayThunk, {}, itemArray);
            // The native function returns a plain Object, so the managed return type is stated
            // separately.
            list.InstanceMethod<&ListGetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual).Returns(enumeratorType);
        };
        auto arrayList = DeclareClass<ArrayListObject>(image, "System.Collections", "ArrayList", nullptr, serializable);
        // A second builder on the same class, typed for ListObject, so that declareList can take
        // ArrayList as well as List`1.
        ClassBuilder<ListObject> arrayListBuilder(arrayList.Get());
        declareList(arrayListBuilder, object, TypeRef{ArrayClassOf(core.object, 1)}, false);
        // The last argument is the number of type parameters, matching the suffix of the name: 1
        // here, 2 for Dictionary`2.
        auto list = DeclareClass<ListObject>(image, "System.Collections.Generic", "List`1", nullptr, serializable, nullptr, 1);
        declareList(list, t0, ArrayOfGenericParameter(0), true);

        // Keyed stores.
        const auto declareStore = [&](ClassBuilder<KeyedStoreObject>& store, const TypeRef& key, const TypeRef& keyArray, const TypeRef* value,
                                      const TypeRef& valueArray) {
            store.Implements(interfaces.collection).Implements(interfaces.enumerable);
            store.FieldOf("_buckets", &KeyedStoreObject::m_Buckets, TypeRef{ArrayClassOf(core.int32, 1)}, kFieldPrivate);
            store.FieldOf("_next", &KeyedStoreObject::m_Next, TypeRef{ArrayClassOf(core.int32, 1)}, kFieldPrivate);
            store.FieldOf("_keys", &KeyedStoreObject::m_Keys, keyArray, kFieldPrivate);
            store.FieldOf("_values", &KeyedStoreObject::m_Values, valueArray, kFieldPrivate);
            store.Field("_used", &KeyedStoreObject::m_Used, kFieldPrivate);
            store.Field("_count", &KeyedStoreObject::m_Count, kFieldPrivate);
            store.Field("_freeList", &KeyedStoreObject::m_FreeList, kFieldPrivate);
            store.Field("_version", &KeyedStoreObject::m_Version, kFieldPrivate);
            store.InstanceMethod<&StoreConstruct>(".ctor");
            store.InstanceMethod<&StoreCount>("get_Count", kMethodPublic | kMethodVirtual);
            store.InstanceMethod<&StoreClear>("Clear", kMethodPublic | kMethodVirtual);
            store.InstanceMethod<&StoreGetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual).Returns(enumeratorType);
            // No value type means a set: it gets its own Add, which returns a boolean, and none of
            // the methods that deal in values.
            if (!value)
            {
                store.RawMethod("Add", kMethodPublic, &SetAddThunk, {key}, boolean);
                store.RawMethod("Contains", kMethodPublic, &StoreContainsKeyThunk, {key}, boolean);
                store.RawMethod("Remove", kMethodPublic, &StoreRemoveThunk, {key}, boolean);
                return;
            }
            store.RawMethod("Add", kMethodPublic | kMethodVirtual, &StoreAddThunk, {key, *value}, voidType);
            store.RawMethod("get_Item", kMethodPublic | kMethodVirtual, &StoreGetItemThunk, {key}, *value);
            store.RawMethod("set_Item", kMethodPublic | kMethodVirtual, &StoreSetItemThunk, {key, *value}, voidType);
            store.RawMethod("ContainsKey", kMethodPublic | kMethodVirtual, &StoreContainsKeyThunk, {key}, boolean);
            store.RawMethod("ContainsValue", kMethodPublic | kMethodVirtual, &StoreContainsValueThunk, {*value}, boolean);
        };
        const TypeRef objectArray{ArrayClassOf(core.object, 1)};
        auto hashtable = DeclareClass<KeyedStoreObject>(image, "System.Collections", "Hashtable", nullptr, serializable);
        // Only Hashtable takes on IDictionary, whose members are typed in Object.
        hashtable.Implements(interfaces.dictionary);
        declareStore(hashtable, object, objectArray, &object, objectArray);
        hashtable.RawMethod("Contains", kMethodPublic | kMethodVirtual, &StoreContainsKeyThunk, {object}, boolean);
        // Remove is declared outside declareStore because its return type differs: void here, a
        // boolean for Dictionary`2. StoreRemoveThunk makes the same distinction by the generic
        // arguments.
        hashtable.RawMethod("Remove", kMethodPublic | kMethodVirtual, &StoreRemoveThunk, {object}, voidType);
        // IEqualityComparer`1 and the string comparers that implement it for strings.
        ClassDefinition comparerDefinition = detail::NamedDefinition(image, "System.Collections.Generic", "IEqualityComparer`1", nullptr);
        comparerDefinition.kind = ClassKind::Interface;
        comparerDefinition.flags = kClassPublic | kClassInterface | kClassAbstract;
        comparerDefinition.genericParameterCount = 1;
        // Must be defined before the next lines, which inflate it for String and use it as a
        // parameter type.
        Class* comparerInterface = DefineClass(comparerDefinition);
        auto stringComparer = DeclareClass<StringComparerObject>(image, "System", "StringComparer", nullptr, kClassPublic | kClassSerializable);
        // Implements the interface for String only, so the class itself needs no type parameter.
        stringComparer.Implements(ClassInflate(comparerInterface, &core.string, 1));
        stringComparer.Field("_ignoreCase", &StringComparerObject::m_IgnoreCase, kFieldPrivate);
        stringComparer.InstanceMethod<&StringComparerEqualsThunk>("Equals", kMethodPublic | kMethodVirtual);
        stringComparer.InstanceMethod<&StringComparerHashThunk>("GetHashCode", kMethodPublic | kMethodVirtual);
        // Bound with Method and not InstanceMethod: the two getters are static and take no
        // comparer.
        stringComparer.Method<&StringComparerOrdinalIgnoreCase>("get_OrdinalIgnoreCase");
        stringComparer.Method<&StringComparerOrdinal>("get_Ordinal");
        auto dictionary = DeclareClass<KeyedStoreObject>(image, "System.Collections.Generic", "Dictionary`2", nullptr, serializable, nullptr, 2);
        declareStore(dictionary, t0, ArrayOfGenericParameter(0), &t1, ArrayOfGenericParameter(1));
        dictionary.RawMethod("Remove", kMethodPublic | kMethodVirtual, &StoreRemoveThunk, {t0}, boolean);
        dictionary.RawMethod("TryGetValue", kMethodPublic | kMethodVirtual, &StoreTryGetValueThunk, {t0, TypeRef{nullptr, true, 1, false}}, boolean);
        // Of the keyed stores only Dictionary`2 declares the comparer field and the constructors
        // that set it. Hashtables and sets made through their declared constructors therefore
        // compare keys by ElementEquals.
        dictionary.FieldOf("_comparer", &KeyedStoreObject::m_Comparer, TypeRef{comparerInterface}, kFieldPrivate);
        // The native parameter is a plain Object, so its managed type is given by position: 1
        // here, after the capacity, and 0 in the constructor that takes the comparer alone.
        dictionary.InstanceMethod<&StoreConstructWithComparer>(".ctor").Param(1, comparerInterface);
        dictionary.InstanceMethod<&StoreConstructComparerOnly>(".ctor").Param(0, comparerInterface);
        auto hashSet = DeclareClass<KeyedStoreObject>(image, "System.Collections.Generic", "HashSet`1", nullptr, serializable, nullptr, 1);
        // The null value type selects the set's methods. The _values field is still declared, with
        // an Object array as its type, but stays null for a set.
        declareStore(hashSet, t0, ArrayOfGenericParameter(0), nullptr, objectArray);

        auto queue = DeclareClass<QueueObject>(image, "System.Collections.Generic", "Queue`1", nullptr, serializable, nullptr, 1);
        queue.Implements(interfaces.collection).Implements(interfaces.enumerable);
        queue.FieldOf("_array", &QueueObject::m_Array, ArrayOfGenericParameter(0), kFieldPrivate);
        queue.Field("_head", &QueueObject::m_Head, kFieldPrivate);
        queue.Field("_size", &QueueObject::m_Size, kFieldPrivate);
        queue.Field("_version", &QueueObject::m_Version, kFieldPrivate);
        queue.InstanceMethod<&QueueConstruct>(".ctor");
        queue.InstanceMethod<&QueueCount>("get_Count", kMethodPublic | kMethodVirtual);
        queue.InstanceMethod<&QueueClear>("Clear");
        queue.RawMethod("Enqueue", kMethodPublic, &QueueEnqueueThunk, {t0}, voidType);
        queue.RawMethod("Dequeue", kMethodPublic, &QueueDequeueThunk, {}, t0);
        queue.RawMethod("Peek", kMethodPublic, &QueuePeekThunk, {}, t0);
        queue.RawMethod("Contains", kMethodPublic, &QueueContainsThunk, {t0}, boolean);
        queue.InstanceMethod<&QueueGetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual).Returns(enumeratorType);

        auto stack = DeclareClass<StackObject>(image, "System.Collections.Generic", "Stack`1", nullptr, serializable, nullptr, 1);
        stack.Implements(interfaces.collection).Implements(interfaces.enumerable);
        stack.FieldOf("_array", &StackObject::m_Array, ArrayOfGenericParameter(0), kFieldPrivate);
        stack.Field("_size", &StackObject::m_Size, kFieldPrivate);
        stack.Field("_version", &StackObject::m_Version, kFieldPrivate);
        stack.InstanceMethod<&StackConstruct>(".ctor");
        stack.InstanceMethod<&StackCount>("get_Count", kMethodPublic | kMethodVirtual);
        stack.InstanceMethod<&StackClear>("Clear");
        stack.RawMethod("Push", kMethodPublic, &StackPushThunk, {t0}, voidType);
        stack.RawMethod("Pop", kMethodPublic, &StackPopThunk, {}, t0);
        stack.RawMethod("Peek", kMethodPublic, &StackPeekThunk, {}, t0);
        stack.RawMethod("Contains", kMethodPublic, &StackContainsThunk, {t0}, boolean);
        stack.InstanceMethod<&StackGetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual).Returns(enumeratorType);

        // System.Collections.Stack: the same code over Object elements, with a starting capacity.
        auto objectStack = DeclareClass<StackObject>(image, "System.Collections", "Stack", nullptr, serializable);
        objectStack.Implements(interfaces.collection).Implements(interfaces.enumerable);
        // The element type is fixed here, so the field is an Object array and not an array of a
        // type parameter.
        objectStack.FieldOf("_array", &StackObject::m_Array, ArrayOf(core.object), kFieldPrivate);
        objectStack.Field("_size", &StackObject::m_Size, kFieldPrivate);
        objectStack.Field("_version", &StackObject::m_Version, kFieldPrivate);
        objectStack.InstanceMethod<&StackConstruct>(".ctor");
        objectStack.InstanceMethod<&StackConstructWithCapacity>(".ctor");
        objectStack.InstanceMethod<&StackCount>("get_Count", kMethodPublic | kMethodVirtual);
        objectStack.InstanceMethod<&StackClear>("Clear", kMethodPublic | kMethodVirtual);
        objectStack.RawMethod("Push", kMethodPublic | kMethodVirtual, &StackPushThunk, {object}, voidType);
        objectStack.RawMethod("Pop", kMethodPublic | kMethodVirtual, &StackPopThunk, {}, object);
        objectStack.RawMethod("Peek", kMethodPublic | kMethodVirtual, &StackPeekThunk, {}, object);
        objectStack.RawMethod("Contains", kMethodPublic | kMethodVirtual, &StackContainsThunk, {object}, boolean);
        objectStack.InstanceMethod<&StackGetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual).Returns(enumeratorType);
    }

    // Compares unit by unit without regard to culture. Two nulls are equal; a null and a string
    // are not.
    bool StringComparerEquals(StringComparerObject* comparer, String* a, String* b)
    {
        if (a == b)
            return true;
        // Comparing lengths first is valid even when case is ignored, since FoldChar replaces one
        // unit by exactly one other.
        if (!a || !b || StringGetLength(a) != StringGetLength(b))
            return false;
        const char16_t* x = StringGetChars(a);
        const char16_t* y = StringGetChars(b);
        for (int32_t i = 0; i < StringGetLength(a); ++i)
            if (comparer->m_IgnoreCase ? collections::FoldChar(x[i]) != collections::FoldChar(y[i]) : x[i] != y[i])
                return false;
        return true;
    }

    // Raises on null, although StringComparerEquals accepts it. The stores do not get that far
    // with a null key.
    int32_t StringComparerHash(StringComparerObject* comparer, String* text)
    {
        if (!text)
            RaiseArgumentNull("obj");
        uint32_t hash = 2166136261u;
        const char16_t* chars = StringGetChars(text);
        for (int32_t i = 0; i < StringGetLength(text); ++i)
        {
            // Folds exactly as StringComparerEquals does. With case ignored, "a" and "A" both hash
            // the unit 0x41 and so reach the same bucket.
            const char16_t c = comparer->m_IgnoreCase ? collections::FoldChar(chars[i]) : chars[i];
            // Each unit goes in as low byte, then high byte, by shifting, so the result does not
            // depend on the machine's byte order.
            hash = (hash ^ uint32_t(c & 0xff)) * 16777619u;
            hash = (hash ^ uint32_t(c >> 8)) * 16777619u;
        }
        return int32_t(hash);
    }

    // A comparer is a few bytes: each call gives a new one rather than one kept across runtimes.
    StringComparerObject* StringComparerOrdinalIgnoreCase() { return collections::NewStringComparer(true); }

    // Builds the object without running a managed constructor; the native one is called directly.
    // dictionaryClass has to be an inflated class, because the element types are read from its
    // generic arguments. A null comparer means default key equality.
    KeyedStoreObject* DictionaryNew(Class* dictionaryClass, int32_t capacity, Object* comparer)
    {
        auto* store = static_cast<KeyedStoreObject*>(ObjectNew(dictionaryClass));
        collections::StoreConstructWithComparer(store, capacity, comparer);
        return store;
    }

    // Only for dictionaries whose keys and values are both references: the addresses of the two
    // parameters serve as the slots to copy. An existing key raises and keeps its old value.
    void DictionaryAddRef(KeyedStoreObject* dictionary, Object* key, Object* value)
    {
        if (!collections::StoreSet(dictionary, &key, &value, false))
            RaiseException(ExceptionNewArgument("An item with the same key has already been added.", "key"));
    }

    // A missing key and a stored null give the same answer; DictionaryFindRaw tells them apart.
    Object* DictionaryGetRefOrNull(KeyedStoreObject* dictionary, Object* key)
    {
        if (!key)
            RaiseArgumentNull("key");
        const int32_t found = collections::StoreFind(dictionary, &key);
        if (found < 0)
            return nullptr;
        // Reads the slot as a reference, so the dictionary's value type must be a reference type.
        return *reinterpret_cast<Object**>(collections::ElementAddress(dictionary->m_Values, collections::ElementOf(dictionary, 1), found));
    }

    void ListRemoveAtRaw(ListObject* list, int32_t index) { collections::ListRemoveAt(list, index); }
    void ListClearRaw(ListObject* list) { collections::ListClear(list); }

    // Gives the entry index, or -1 if the key is missing. Growth keeps the index valid, as
    // StoreRehash moves no entry, but removing the key or clearing the dictionary ends its
    // meaning.
    int32_t DictionaryFindRaw(KeyedStoreObject* dictionary, const void* key)
    {
        if (collections::IsNullReference(collections::ElementOf(dictionary, 0), key))
            RaiseArgumentNull("key");
        return collections::StoreFind(dictionary, key);
    }

    // key and value point at the bytes themselves, not at thunk arguments. An existing key raises;
    // DictionarySetRaw overwrites instead.
    void DictionaryAddRaw(KeyedStoreObject* dictionary, const void* key, const void* value)
    {
        if (!collections::StoreSet(dictionary, key, value, false))
            RaiseException(ExceptionNewArgument("An item with the same key has already been added.", "key"));
    }

    void DictionarySetRaw(KeyedStoreObject* dictionary, const void* key, const void* value)
    {
        (void)collections::StoreSet(dictionary, key, value, true);
    }

    // Answers whether the key was present; a null reference key raises.
    bool DictionaryRemoveRaw(KeyedStoreObject* dictionary, const void* key) { return collections::StoreRemove(dictionary, key); }
    void DictionaryClearRaw(KeyedStoreObject* dictionary) { collections::StoreClear(dictionary); }

    void StackPushRaw(StackObject* stack, const void* element)
    {
        // The thunk's argument convention: the reference itself, or the value's address.
        void* args[] = {collections::ElementOf(stack, 0).reference ? static_cast<void*>(*static_cast<Object* const*>(element)) : const_cast<void*>(element)};
        // The method and result arguments are null because the push thunk uses neither.
        collections::StackPushThunk(nullptr, stack, args, nullptr);
    }

    // element must have room for one element and receives its bytes. An empty stack raises before
    // anything is written; args is null because the pop thunk does not read it.
    void StackPopRaw(StackObject* stack, void* element) { collections::StackPopThunk(nullptr, stack, nullptr, element); }
}
