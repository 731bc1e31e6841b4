#pragma once
// The UI toolkit's generic collections, in "VeltoEngine.UI.dll":
// - IndexedSet<T>: a list with an item-to-position dictionary, so that membership, position lookup
//   and removal take constant time (removal moves the last item into the freed place). Callers walk
//   it by position: enumerating raises System.NotImplementedException.
// - ObjectPool<T>: a stack of idle elements with optional get and release actions.
// - ListPool<T>: one shared ObjectPool of List<T> per element type, whose release empties the list.
// IndexedSet and ObjectPool take reference elements only; ListPool takes any element type. One C++
// implementation serves every instance; the element class is the instance's generic argument.
#include <cstdint>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    class IndexedSet : public managed::Object
    {
    public:
        managed::ListObject* m_List;              // List<T>: the items
        managed::KeyedStoreObject* m_Dictionary;  // Dictionary<T, int>: each item's position
    };

    // A new set of the IndexedSet<T> instance for the element class (a reference class).
    IndexedSet* IndexedSet_New(managed::Class* elementClass);
    void IndexedSet_ctor(IndexedSet* self);
    // Appends the item and records its position; a present item raises System.ArgumentException, a
    // null one System.ArgumentNullException, and either way the set is left as it was.
    void IndexedSet_Add(IndexedSet* self, managed::Object* item);
    bool IndexedSet_AddUnique(IndexedSet* self, managed::Object* item);
    bool IndexedSet_Remove(IndexedSet* self, managed::Object* item);
    // Removes the item at the position; the last item moves into it.
    void IndexedSet_RemoveAt(IndexedSet* self, int32_t position);
    void IndexedSet_Clear(IndexedSet* self);
    bool IndexedSet_Contains(IndexedSet* self, managed::Object* item);
    int32_t IndexedSet_IndexOf(IndexedSet* self, managed::Object* item);  // -1 when absent
    int32_t IndexedSet_get_Count(IndexedSet* self);
    bool IndexedSet_get_IsReadOnly(IndexedSet* self);
    managed::Object* IndexedSet_get_Item(IndexedSet* self, int32_t position);
    // Replaces the item at the position; an item present elsewhere (or null) raises the dictionary's
    // error and leaves the set as it was.
    void IndexedSet_set_Item(IndexedSet* self, int32_t position, managed::Object* item);
    void IndexedSet_CopyTo(IndexedSet* self, managed::Array* array, int32_t start);
    [[noreturn]] void IndexedSet_Insert(IndexedSet* self, int32_t position, managed::Object* item);
    [[noreturn]] managed::Object* IndexedSet_GetEnumerator(IndexedSet* self);
    // Removes every item the predicate (a Predicate<T>) holds for.
    void IndexedSet_RemoveAll(IndexedSet* self, managed::Delegate* predicate);
    // Sorts the items with the comparison (a Comparison<T>), then records every new position. An
    // exception of the comparison leaves the items in some order with their positions recorded.
    void IndexedSet_Sort(IndexedSet* self, managed::Delegate* comparison);

    class ObjectPool : public managed::Object
    {
    public:
        managed::StackObject* m_Stack;         // Stack<T>: the idle elements
        managed::Delegate* m_ActionOnGet;      // VeltoAction<T> or null
        managed::Delegate* m_ActionOnRelease;  // VeltoAction<T> or null
        int32_t m_CountAll;                    // elements the pool created
    };

    // A new pool of the ObjectPool<T> instance for the element class (a reference class).
    ObjectPool* ObjectPool_New(managed::Class* elementClass, managed::Delegate* actionOnGet, managed::Delegate* actionOnRelease);
    void ObjectPool_ctor(ObjectPool* self, managed::Delegate* actionOnGet, managed::Delegate* actionOnRelease);
    int32_t ObjectPool_get_countAll(ObjectPool* self);
    int32_t ObjectPool_get_countActive(ObjectPool* self);
    int32_t ObjectPool_get_countInactive(ObjectPool* self);
    // Pops an idle element or creates one with the element class's parameterless constructor, then
    // runs the get action.
    managed::Object* ObjectPool_Get(ObjectPool* self);
    // Runs the release action and pushes the element. The element on top of the stack already is
    // logged as an error and neither passed to the action nor pushed again.
    void ObjectPool_Release(ObjectPool* self, managed::Object* element);

    // ListPool<T>: an empty List<T> of the element class, reused or new, and its return (emptied).
    managed::ListObject* ListPool_Get(managed::Class* elementClass);
    void ListPool_Release(managed::Class* elementClass, managed::ListObject* list);
    // The shared pool of the element class's lists.
    ObjectPool* ListPool_SharedPool(managed::Class* elementClass);

    // The generic definitions (inflate them with ClassInflate).
    managed::Class* IndexedSetDefinition();
    managed::Class* ObjectPoolDefinition();
    managed::Class* ListPoolDefinition();
}

void DeclareUICollections(managed::Image* image);
