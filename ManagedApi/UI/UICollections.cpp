/*
 * Builds two managed generic containers and a family of shared list pools for the toolkit, and
 * declares them to the runtime. An indexed set keeps its items in a list and each item's position
 * in a dictionary, so lookup and removal need no scan; every change has to touch both. An object
 * pool keeps released elements on a stack and constructs a new one when the stack is empty. The
 * list pools are object pools of List`1, one for each element class, made on first request and
 * clearing a list as it comes back. DeclareUICollections has to run first, since it fills the
 * class and method pointers that the constructors and pools inflate or bind.
 */
#include "ManagedApi/UI/UICollections.h"

#include <cstring>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Generic definitions, null until DeclareUICollections stores them. They are never
        // instantiated as they stand: Inflate first closes them over an element class.
        managed::Class* g_IndexedSet = nullptr;
        managed::Class* g_ObjectPool = nullptr;
        managed::Class* g_ListPool = nullptr;
        // The one clear method behind every list pool's release callback. It takes a plain object,
        // so the same method serves every element type.
        managed::Method* g_ClearList = nullptr;

        // Closes a one-parameter generic of System.Collections.Generic over the argument, for
        // example "List`1" with Int32 gives List<Int32>. The overload below does the same for a
        // definition already at hand.
        managed::Class* Inflate(const char* name, managed::Class* argument)
        {
            return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", name), &argument, 1);
        }
        managed::Class* Inflate(managed::Class* definition, managed::Class* argument) { return managed::ClassInflate(definition, &argument, 1); }

        // The element class of an object of a generic instance (its only generic argument).
        managed::Class* ElementClassOf(managed::Class* instance)
        {
            // The constructors find their element type through the object's own class, so that
            // class has to be a closed instance such as IndexedSet<Graphic>. The open definition
            // has no argument to read and raises here.
            if (instance == nullptr || !managed::ClassIsInflated(instance))
                managed::RaiseByName("System", "InvalidOperationException", "A generic definition has no element type.");
            return managed::ClassGetGenericArgument(instance, 0);
        }

        // ExceptionNewByName takes only the message, so the parameter name is stored afterwards.
        // The cast holds because ArgumentOutOfRangeException derives from ArgumentException.
        [[noreturn]] void RaiseOutOfRange(const char* parameter)
        {
            managed::Object* exception = managed::ExceptionNewByName(managed::GetCoreImage(), "System", "ArgumentOutOfRangeException",
                                                                     "Index was out of range. Must be non-negative and less than the size of the collection.");
            static_cast<managed::ArgumentException*>(exception)->m_ParamName = managed::StringNew(parameter);
            managed::RaiseException(exception);
        }

        // The list's array can be null, and then so is the result. Callers compare a position with
        // m_Size before they read through it. Fetch the pointer again after an add, which may
        // replace the array.
        managed::Object** Items(IndexedSet* self) { return self->m_List->m_Items != nullptr ? self->m_List->m_Items->Elements<managed::Object*>() : nullptr; }

        managed::Object* ItemAt(IndexedSet* self, int32_t position)
        {
            // Position equal to the count is refused too: a set of 3 items accepts 0 to 2. The
            // test uses m_Size and not the array's length, since slots past m_Size hold no items.
            if (position < 0 || position >= self->m_List->m_Size)
                RaiseOutOfRange("index");
            return Items(self)[position];
        }

        // The recorded position of the item, -1 when absent (a null item raises ArgumentNullException).
        int32_t Lookup(IndexedSet* self, managed::Object* item)
        {
            // The raw find yields the entry's slot in the dictionary, not the item's position; the
            // position is the value stored in that slot.
            const int32_t entry = managed::DictionaryFindRaw(self->m_Dictionary, &item);
            return entry < 0 ? -1 : self->m_Dictionary->m_Values->Elements<int32_t>()[entry];
        }

        bool PredicateHolds(managed::Delegate* predicate, managed::Object* item)
        {
            // An invoke argument of a reference type is the object pointer itself, whereas the raw
            // list and dictionary calls take the address of the variable holding it. The result
            // comes back as a boxed Boolean, and no result counts as false.
            void* args[] = {item};
            managed::Object* result = managed::DelegateInvoke(predicate, args, nullptr);
            return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result));
        }

        // Follows the Comparison convention: negative when a comes before b, 0 when they rank
        // equal. A missing result counts as equal, so the merge then leaves the two in their
        // present order.
        int32_t Compare(managed::Delegate* comparison, managed::Object* a, managed::Object* b)
        {
            void* args[] = {a, b};
            managed::Object* result = managed::DelegateInvoke(comparison, args, nullptr);
            return result != nullptr ? *static_cast<int32_t*>(managed::ObjectUnbox(result)) : 0;
        }

        // A stable merge sort between the items and a scratch array of the collected heap, so that
        // every item stays reachable while the comparison runs managed code, and a comparison that
        // orders inconsistently still never reads outside the two arrays.
        void MergeSort(managed::Object** items, int32_t count, managed::Object** scratch, managed::Delegate* comparison)
        {
            managed::Object** from = items;
            managed::Object** to = scratch;
            // Merges runs of 1, 2, 4 and so on, swapping the roles of the two arrays after each
            // pass. Five items take three passes, with widths 1, 2 and 4; width 8 ends the loop.
            for (int32_t width = 1; width < count; width *= 2)
            {
                for (int32_t left = 0; left < count; left += 2 * width)
                {
                    // Both ends are cut to count, so the last run may be short or have no partner.
                    // With 5 items, width 2 and left 4, middle and right are both 5 and the single
                    // item is just copied across.
                    const int32_t middle = left + width < count ? left + width : count;
                    const int32_t right = left + 2 * width < count ? left + 2 * width : count;
                    int32_t i = left, j = middle, k = left;
                    // The right item goes first only when it is strictly smaller. On a tie the
                    // left one is taken, which is what makes the sort stable. The bounds tests on
                    // i and j limit the reads whatever the comparison answers.
                    while (i < middle && j < right)
                        to[k++] = Compare(comparison, from[j], from[i]) < 0 ? from[j++] : from[i++];
                    while (i < middle)
                        to[k++] = from[i++];
                    while (j < right)
                        to[k++] = from[j++];
                }
                managed::Object** swap = from;
                from = to;
                to = swap;
            }
            // After an odd number of passes the sorted run lies in the scratch array and has to be
            // copied back. Three items take two passes and end in place; five take three and need
            // the copy.
            if (from != items)
                std::memcpy(items, from, sizeof(managed::Object*) * size_t(count));
        }

        // Rebuilds the dictionary from the list's present order. Sorting moves items without
        // touching their recorded positions, so Lookup would answer with old positions until this
        // has run.
        void RecordAllPositions(IndexedSet* self)
        {
            managed::DictionaryClearRaw(self->m_Dictionary);
            for (int32_t position = 0; position < self->m_List->m_Size; ++position)
                managed::DictionarySetRaw(self->m_Dictionary, &Items(self)[position], &position);
        }
    }

    // ---- IndexedSet<T> ----

    IndexedSet* IndexedSet_New(managed::Class* elementClass)
    {
        auto* set = static_cast<IndexedSet*>(managed::ObjectNew(Inflate(g_IndexedSet, elementClass)));
        IndexedSet_ctor(set);
        return set;
    }

    void IndexedSet_ctor(IndexedSet* self)
    {
        // The object must already be of a closed class, which IndexedSet_New and a managed
        // constructor call both provide. The list gets the element type and the dictionary maps
        // the element type to Int32.
        managed::Class* element = ElementClassOf(managed::ObjectGetClass(self));
        self->m_List = static_cast<managed::ListObject*>(managed::ObjectNew(Inflate("List`1", element)));
        managed::Class* pair[] = {element, managed::GetCoreClass("System", "Int32")};
        managed::Class* dictionary = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), pair, 2);
        self->m_Dictionary = managed::DictionaryNew(dictionary, 0, nullptr);
    }

    // Adding an item already present raises from the dictionary; AddUnique is the variant that
    // answers false instead. A null item is refused as well.
    void IndexedSet_Add(IndexedSet* self, managed::Object* item)
    {
        managed::ListAddRaw(self->m_List, &item);
        // The list is extended first, so the new item's position is the last index: the fourth
        // item is recorded at 3. If the dictionary raises, that same index is taken off again.
        int32_t position = self->m_List->m_Size - 1;
        try
        {
            managed::DictionaryAddRaw(self->m_Dictionary, &item, &position);
        }
        catch (const managed::Raised&)
        {
            // The dictionary refused the item: the list gives it back, so both hold the same items.
            managed::ListRemoveAtRaw(self->m_List, position);
            throw;
        }
    }

    bool IndexedSet_AddUnique(IndexedSet* self, managed::Object* item)
    {
        // The lookup comes before any change, so a duplicate or a null item leaves list and
        // dictionary as they were.
        if (Lookup(self, item) >= 0)
            return false;
        IndexedSet_Add(self, item);
        return true;
    }

    bool IndexedSet_Remove(IndexedSet* self, managed::Object* item)
    {
        const int32_t position = Lookup(self, item);
        if (position < 0)
            return false;
        IndexedSet_RemoveAt(self, position);
        return true;
    }

    // Fills the gap with the last item instead of shifting the rest, so only one recorded position
    // changes but the order is not kept. Removing position 1 from A, B, C, D gives A, D, C, with D
    // now recorded at 1.
    void IndexedSet_RemoveAt(IndexedSet* self, int32_t position)
    {
        // Reads the item before anything changes, so a position out of range raises with the set
        // intact.
        managed::Object* item = ItemAt(self, position);
        (void)managed::DictionaryRemoveRaw(self->m_Dictionary, &item);
        const int32_t last = self->m_List->m_Size - 1;
        // When the item removed is the last one there is nothing to move. Without this test its
        // dictionary entry, just removed, would be written back.
        if (position != last)
        {
            managed::Object* moved = Items(self)[last];
            Items(self)[position] = moved;
            // The moved item already has an entry, so its position is overwritten; an add would
            // raise for the existing key.
            managed::DictionarySetRaw(self->m_Dictionary, &moved, &position);
        }
        // The last slot is now either the removed item or a second copy of the moved one. Dropping
        // it shifts nothing, so the other positions stay valid.
        managed::ListRemoveAtRaw(self->m_List, last);
    }

    // Both halves are emptied together. An entry left in the dictionary would make Contains answer
    // true and IndexOf give a position past the end of the list.
    void IndexedSet_Clear(IndexedSet* self)
    {
        managed::ListClearRaw(self->m_List);
        managed::DictionaryClearRaw(self->m_Dictionary);
    }

    bool IndexedSet_Contains(IndexedSet* self, managed::Object* item) { return Lookup(self, item) >= 0; }
    int32_t IndexedSet_IndexOf(IndexedSet* self, managed::Object* item) { return Lookup(self, item); }
    int32_t IndexedSet_get_Count(IndexedSet* self) { return self->m_List->m_Size; }
    bool IndexedSet_get_IsReadOnly(IndexedSet*) { return false; }
    managed::Object* IndexedSet_get_Item(IndexedSet* self, int32_t position) { return ItemAt(self, position); }

    // Replaces the item in place. The old entry is removed first, so storing the same item over
    // itself succeeds. In A, B, storing B at 0 raises because B is recorded at 1, and A is put
    // back at 0.
    void IndexedSet_set_Item(IndexedSet* self, int32_t position, managed::Object* item)
    {
        managed::Object* old = ItemAt(self, position);
        (void)managed::DictionaryRemoveRaw(self->m_Dictionary, &old);
        Items(self)[position] = item;
        // The slot was written directly, not through a list call, so the version is advanced by
        // hand; List enumerators use it to notice that the list changed under them.
        ++self->m_List->m_Version;
        try
        {
            managed::DictionaryAddRaw(self->m_Dictionary, &item, &position);
        }
        catch (const managed::Raised&)
        {
            // Undoes both halves, the slot and the dictionary entry, before the exception goes on,
            // so the refused item leaves no trace in either.
            Items(self)[position] = old;
            managed::DictionarySetRaw(self->m_Dictionary, &old, &position);
            throw;
        }
    }

    void IndexedSet_CopyTo(IndexedSet* self, managed::Array* array, int32_t start)
    {
        if (array == nullptr)
            managed::RaiseArgumentNull("array");
        if (start < 0)
            RaiseOutOfRange("arrayIndex");
        const int32_t count = self->m_List->m_Size;
        // The signed 64-bit subtraction gives a negative room when start lies past the end,
        // instead of a huge unsigned one. With length 5 and 2 items, start 3 fits and start 4
        // raises; start 6 raises even for an empty set.
        if (int64_t(managed::ArrayGetLength(array)) - start < count)
            managed::RaiseException(managed::ExceptionNewArgument("Destination array was not long enough.", "array"));
        for (int32_t i = 0; i < count; ++i)
            managed::ArraySetRef(array, size_t(start + i), Items(self)[i]);
    }

    void IndexedSet_Insert(IndexedSet*, int32_t, managed::Object*)
    {
        managed::RaiseByName("System", "NotSupportedException", "An indexed set keeps no order to insert into: use Add.");
    }

    // The set declares IEnumerable but cannot be walked with foreach, which ends in this
    // exception. Callers go by index through get_Count and get_Item.
    managed::Object* IndexedSet_GetEnumerator(IndexedSet*)
    {
        managed::RaiseByName("System", "NotImplementedException", "The method or operation is not implemented.");
    }

    // Since removal moves the last item into the gap, the position advances only past items that
    // stay, and the size is read again each turn. From A, B, C, D with B and D matching: D moves
    // to 1 and is removed next, C moves to 1 and stays, leaving A, C. The survivors' order can
    // change.
    void IndexedSet_RemoveAll(IndexedSet* self, managed::Delegate* predicate)
    {
        int32_t position = 0;
        while (position < self->m_List->m_Size)
        {
            managed::Object* item = Items(self)[position];
            if (PredicateHolds(predicate, item))
                (void)IndexedSet_Remove(self, item);  // the last item moved here: look at it next
            else
                ++position;
        }
    }

    void IndexedSet_Sort(IndexedSet* self, managed::Delegate* comparison)
    {
        const int32_t count = self->m_List->m_Size;
        // Sorting writes straight into the list's array, so the version is advanced here, even
        // when there are too few items to reorder.
        ++self->m_List->m_Version;
        // Fewer than two items need no sorting, and the test also keeps an empty set, whose array
        // may be null, away from the element class query below.
        if (count > 1)
        {
            // The scratch array takes its element class from the list's own array, so both hold
            // the same type of reference.
            managed::Array* scratch = managed::ArrayNew(managed::ArrayGetElementClass(self->m_List->m_Items), size_t(count));
            try
            {
                MergeSort(Items(self), count, scratch->Elements<managed::Object*>(), comparison);
            }
            catch (const managed::Raised&)
            {
                RecordAllPositions(self);
                throw;
            }
        }
        RecordAllPositions(self);
    }

    // ---- ObjectPool<T> ----

    ObjectPool* ObjectPool_New(managed::Class* elementClass, managed::Delegate* actionOnGet, managed::Delegate* actionOnRelease)
    {
        auto* pool = static_cast<ObjectPool*>(managed::ObjectNew(Inflate(g_ObjectPool, elementClass)));
        ObjectPool_ctor(pool, actionOnGet, actionOnRelease);
        return pool;
    }

    // Either callback may be null and is then skipped by Get and Release. The stack's element type
    // comes from the pool's own closed class.
    void ObjectPool_ctor(ObjectPool* self, managed::Delegate* actionOnGet, managed::Delegate* actionOnRelease)
    {
        self->m_Stack = static_cast<managed::StackObject*>(managed::ObjectNew(Inflate("Stack`1", ElementClassOf(managed::ObjectGetClass(self)))));
        self->m_ActionOnGet = actionOnGet;
        self->m_ActionOnRelease = actionOnRelease;
        self->m_CountAll = 0;
    }

    int32_t ObjectPool_get_countAll(ObjectPool* self) { return self->m_CountAll; }
    int32_t ObjectPool_get_countInactive(ObjectPool* self) { return self->m_Stack->m_Size; }
    // Elements constructed minus elements waiting on the stack. After three Gets on a new pool and
    // one Release, the counts are 3 in all, 1 inactive and 2 active.
    int32_t ObjectPool_get_countActive(ObjectPool* self) { return self->m_CountAll - self->m_Stack->m_Size; }

    // Hands out the most recently released element, or a new one when none waits. The get callback
    // runs in both cases, so it must suit a fresh element as well as a reused one.
    managed::Object* ObjectPool_Get(ObjectPool* self)
    {
        managed::Object* element = nullptr;
        if (self->m_Stack->m_Size == 0)
        {
            managed::Object* exception = nullptr;
            element = managed::ObjectNewAndConstruct(ElementClassOf(managed::ObjectGetClass(self)), &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            // Counted only after the constructor has succeeded, so one that raises does not leave
            // an element counted as active for good.
            ++self->m_CountAll;
        }
        else
        {
            managed::StackPopRaw(self->m_Stack, &element);
        }
        if (self->m_ActionOnGet != nullptr)
        {
            void* args[] = {element};
            (void)managed::DelegateInvoke(self->m_ActionOnGet, args, nullptr);
        }
        return element;
    }

    void ObjectPool_Release(ObjectPool* self, managed::Object* element)
    {
        // The top of the stack is compared before the callback runs, so an element refused here is
        // logged but neither reset nor pushed.
        managed::StackObject* stack = self->m_Stack;
        if (stack->m_Size > 0 && stack->m_Array->Elements<managed::Object*>()[stack->m_Size - 1] == element)
        {
            // Pushing it again would let two Get calls hand out the same element.
            Debug_LogError(managed::StringNew("Internal error. Trying to release an object that is already released to the pool."));
            return;
        }
        if (self->m_ActionOnRelease != nullptr)
        {
            void* args[] = {element};
            (void)managed::DelegateInvoke(self->m_ActionOnRelease, args, nullptr);
        }
        // Pushed after the release callback, so the element is already reset while it waits and
        // Get can hand it out directly.
        managed::StackPushRaw(stack, &element);
    }

    // ---- ListPool<T> ----

    namespace
    {
        // Builds an ObjectPool<List<T>>. The clear delegate is closed over the list type, not over
        // T, because the pool's elements are the lists. It has no target, as the method is static,
        // and there is no get callback since lists are emptied on release.
        ObjectPool* NewListPool(managed::Class* elementClass)
        {
            managed::Class* list = Inflate("List`1", elementClass);
            managed::Delegate* clear = managed::DelegateNew(Inflate(Events::VeltoAction1Definition(), list), nullptr, g_ClearList);
            return ObjectPool_New(list, nullptr, clear);
        }

        // The pools of the instances the toolkit's mesh building uses, each a static of its own C++
        // instance (static data is a root of the collector).
        template <class T>
        struct ListPoolStatics
        {
            // DeclareListPoolInstance publishes this variable as the static field of the managed
            // ListPool instance, so C++ and managed code see the same pointer. It stays null until
            // the first Get or Release for T.
            static inline ObjectPool* s_Pool = nullptr;
            static ObjectPool* Get(managed::Class* elementClass)
            {
                // The argument has to be the class of T, because only the first call uses it.
                // ListPool_SharedPool compares the two before it comes here.
                if (s_Pool == nullptr)
                    s_Pool = NewListPool(elementClass);
                return s_Pool;
            }
        };
        // Every other instance (reference elements and other value types): its pool keyed by the
        // element type's System.Type object.
        managed::KeyedStoreObject* g_OtherListPools = nullptr;

        // The static class's objects (none are made).
        class ListPoolClass : public managed::Object
        {
        };

        void ClearList(managed::Object* list)
        {
            // A null list raises here, before the pool's push, so no null ever waits in a list
            // pool.
            if (list == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            managed::ListClearRaw(static_cast<managed::ListObject*>(list));
        }

        // A static method has no object to ask for its type, so the element class is read from the
        // closed class that owns the invoked method. The same holds for the release thunk.
        void ListPoolGetThunk(managed::Method* method, void*, void**, void* result)
        {
            *static_cast<managed::Object**>(result) = ListPool_Get(ElementClassOf(managed::MethodGetClass(method)));
        }
        void ListPoolReleaseThunk(managed::Method* method, void*, void** args, void*)
        {
            // The argument slot holds the list reference itself, not its address, and is therefore
            // cast without a dereference.
            ListPool_Release(ElementClassOf(managed::MethodGetClass(method)), static_cast<managed::ListObject*>(static_cast<managed::Object*>(args[0])));
        }

        // Gives the closed ListPool<T> its private static field, typed ObjectPool<List<T>> and
        // stored in the C++ static. It reads g_ObjectPool, so that definition has to be declared
        // first.
        template <class T>
        void DeclareListPoolInstance(managed::Class* listPool, const char* poolName)
        {
            managed::Class* element = managed::ClassOf<T>();
            managed::Class* instance = Inflate(listPool, element);
            managed::Class* poolClass = Inflate(g_ObjectPool, Inflate("List`1", element));
            managed::ClassBuilder<void>(instance).StaticFieldOf(poolName, &ListPoolStatics<T>::s_Pool, managed::TypeRef{poolClass}, managed::kFieldPrivate);
        }
    }

    ObjectPool* ListPool_SharedPool(managed::Class* elementClass)
    {
        using namespace managed;
        // The five classes tested here are the five that DeclareUICollections gives a static
        // field. A type moved to a static pool needs a branch here and a declaration there.
        if (elementClass == ClassOf<int32_t>())
            return ListPoolStatics<int32_t>::Get(elementClass);
        if (elementClass == ClassOf<Vector3>())
            return ListPoolStatics<Vector3>::Get(elementClass);
        if (elementClass == ClassOf<Color32>())
            return ListPoolStatics<Color32>::Get(elementClass);
        if (elementClass == ClassOf<Vector2>())
            return ListPoolStatics<Vector2>::Get(elementClass);
        if (elementClass == ClassOf<Vector4>())
            return ListPoolStatics<Vector4>::Get(elementClass);
        if (elementClass == nullptr)
            RaiseArgumentNull("elementClass");
        // The store is made only when a class outside those five is first asked for. Both its type
        // arguments are Object, so it can hold a Type as key and a pool as value.
        if (g_OtherListPools == nullptr)
        {
            Class* object = GetCoreClass("System", "Object");
            Class* pair[] = {object, object};
            g_OtherListPools = DictionaryNew(ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), pair, 2), 0, nullptr);
        }
        managed::Object* key = ClassGetSystemType(elementClass);
        auto* pool = static_cast<ObjectPool*>(DictionaryGetRefOrNull(g_OtherListPools, key));
        // The new pool is recorded before it is returned. Otherwise the next call would build
        // another pool, and released lists would not be found again.
        if (pool == nullptr)
        {
            pool = NewListPool(elementClass);
            DictionaryAddRef(g_OtherListPools, key, pool);
        }
        return pool;
    }

    managed::ListObject* ListPool_Get(managed::Class* elementClass)
    {
        return static_cast<managed::ListObject*>(ObjectPool_Get(ListPool_SharedPool(elementClass)));
    }

    // The class alone selects the pool, so it must be the one the list was obtained with. Under
    // another class, a later ListPool_Get would hand out a list of the wrong element type.
    void ListPool_Release(managed::Class* elementClass, managed::ListObject* list) { ObjectPool_Release(ListPool_SharedPool(elementClass), list); }

    managed::Class* IndexedSetDefinition() { return g_IndexedSet; }
    managed::Class* ObjectPoolDefinition() { return g_ObjectPool; }
    managed::Class* ListPoolDefinition() { return g_ListPool; }
}

// Declares the three generic classes in dependency order: the closed ListPool instances at the end
// need both the ObjectPool and the ListPool definition already stored.
void DeclareUICollections(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    // Stands for the class's own T. The C++ functions take and return plain object pointers, so
    // each such parameter or result is declared as T explicitly; position parameters need no such
    // override.
    const TypeRef t0 = GenericParameter(0);
    Class* object = GetCoreClass("System", "Object");
    Class* action = VeltoEngine::Events::VeltoAction1Definition();

    auto set = DeclareClass<IndexedSet>(image, ns, "IndexedSet`1", nullptr, kClassPublic, nullptr, 1);
    g_IndexedSet = set.Get();
    set.Implements(ClassFromName(GetCoreImage(), "System.Collections", "IList"));
    set.Implements(ClassFromName(GetCoreImage(), "System.Collections", "ICollection"));
    set.Implements(ClassFromName(GetCoreImage(), "System.Collections", "IEnumerable"));
    set.FieldOf("m_List", &IndexedSet::m_List, TypeRef{GetCoreClass("System.Collections.Generic", "List`1")}, kFieldPrivate | kFieldInitOnly);
    set.FieldOf("m_Dictionary", &IndexedSet::m_Dictionary, TypeRef{GetCoreClass("System.Collections.Generic", "Dictionary`2")},
                kFieldPrivate | kFieldInitOnly);
    set.InstanceMethod<&IndexedSet_ctor>(".ctor");
    set.InstanceMethod<&IndexedSet_Add>("Add", kMethodPublic | kMethodVirtual).Param(0, t0);
    set.InstanceMethod<&IndexedSet_AddUnique>("AddUnique").Param(0, t0);
    set.InstanceMethod<&IndexedSet_Remove>("Remove", kMethodPublic | kMethodVirtual).Param(0, t0);
    set.InstanceMethod<&IndexedSet_RemoveAt>("RemoveAt", kMethodPublic | kMethodVirtual);
    set.InstanceMethod<&IndexedSet_Clear>("Clear", kMethodPublic | kMethodVirtual);
    set.InstanceMethod<&IndexedSet_Contains>("Contains", kMethodPublic | kMethodVirtual).Param(0, t0);
    set.InstanceMethod<&IndexedSet_IndexOf>("IndexOf", kMethodPublic | kMethodVirtual).Param(0, t0);
    set.InstanceMethod<&IndexedSet_get_Count>("get_Count", kMethodPublic | kMethodVirtual);
    set.InstanceMethod<&IndexedSet_get_IsReadOnly>("get_IsReadOnly", kMethodPublic | kMethodVirtual);
    set.InstanceMethod<&IndexedSet_get_Item>("get_Item", kMethodPublic | kMethodVirtual).Returns(t0);
    // T is parameter 1 here, since the position comes first; Insert below is declared the same
    // way.
    set.InstanceMethod<&IndexedSet_set_Item>("set_Item", kMethodPublic | kMethodVirtual).Param(1, t0);
    set.InstanceMethod<&IndexedSet_CopyTo>("CopyTo", kMethodPublic | kMethodVirtual).Param(0, ArrayOfGenericParameter(0));
    set.InstanceMethod<&IndexedSet_Insert>("Insert", kMethodPublic | kMethodVirtual).Param(1, t0);
    set.InstanceMethod<&IndexedSet_GetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual)
        .Returns(ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator"));
    set.InstanceMethod<&IndexedSet_RemoveAll>("RemoveAll").Param(0, GetCoreClass("System", "Predicate`1"));
    set.InstanceMethod<&IndexedSet_Sort>("Sort").Param(0, GetCoreClass("System", "Comparison`1"));

    auto pool = DeclareClass<ObjectPool>(image, ns, "ObjectPool`1", nullptr, kClassPublic, nullptr, 1);
    g_ObjectPool = pool.Get();
    pool.FieldOf("m_Stack", &ObjectPool::m_Stack, TypeRef{GetCoreClass("System.Collections.Generic", "Stack`1")}, kFieldPrivate | kFieldInitOnly);
    pool.FieldOf("m_ActionOnGet", &ObjectPool::m_ActionOnGet, TypeRef{action}, kFieldPrivate | kFieldInitOnly);
    pool.FieldOf("m_ActionOnRelease", &ObjectPool::m_ActionOnRelease, TypeRef{action}, kFieldPrivate | kFieldInitOnly);
    pool.Field("m_CountAll", &ObjectPool::m_CountAll, kFieldPrivate);
    pool.InstanceMethod<&ObjectPool_ctor>(".ctor").Param(0, action).Param(1, action);
    pool.InstanceMethod<&ObjectPool_get_countAll>("get_countAll");
    pool.InstanceMethod<&ObjectPool_get_countActive>("get_countActive");
    pool.InstanceMethod<&ObjectPool_get_countInactive>("get_countInactive");
    pool.InstanceMethod<&ObjectPool_Get>("Get").Returns(t0);
    pool.InstanceMethod<&ObjectPool_Release>("Release").Param(0, t0);

    // A static class; its list type is a generic instance the declarations cannot name, so Get and
    // Release declare System.Object.
    auto lists = DeclareClass<ListPoolClass>(image, ns, "ListPool`1", nullptr, kClassPublic | kClassAbstract | kClassSealed, nullptr, 1);
    g_ListPool = lists.Get();
    lists.RawMethod("Get", kMethodPublic | kMethodStatic, &ListPoolGetThunk, {}, TypeRef{object});
    lists.RawMethod("Release", kMethodPublic | kMethodStatic, &ListPoolReleaseThunk, {TypeRef{object}}, TypeRef{GetCoreClass("System", "Void")});
    // Kept for NewListPool, which binds it into each pool's release delegate; it has to be stored
    // before the first list pool is requested.
    g_ClearList = lists.Method<&ClearList>("ClearList", kMethodPrivate).Get();

    // Only the field is declared at this point. The pools themselves are still built on first use.
    DeclareListPoolInstance<int32_t>(g_ListPool, "s_ListPool");
    DeclareListPoolInstance<VeltoEngine::Vector3>(g_ListPool, "s_ListPool");
    DeclareListPoolInstance<VeltoEngine::Color32>(g_ListPool, "s_ListPool");
    DeclareListPoolInstance<VeltoEngine::Vector2>(g_ListPool, "s_ListPool");
    DeclareListPoolInstance<VeltoEngine::Vector4>(g_ListPool, "s_ListPool");
}
