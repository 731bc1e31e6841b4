#pragma once
// The binding of property curves: a curve's hashed key (path, attribute, class) bound against the
// transform found at its path gives the address of the animated value and how to write it. This
// share knows the game object's active state and the numeric fields of engine components, found
// through their type trees (one table per class, built on first use, sorted by the CRC-32 of each
// field's dotted path). Script fields and classes with binding handlers are not bound here yet.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/TypeTree.h"

class Transform;
struct TypeRecord;

namespace jorvane
{
    struct FieldBinding
    {
        uint32_t hash = 0;
        uint32_t offset = 0;
        int32_t bindType = kUnbound;
    };

    struct FieldBindingTable
    {
        uint32_t count = 0;
        FieldBinding* entries = nullptr;  // ascending hash
    };

    // The bind type of a type-tree field: "float" 5, "bool" (or "UInt8" flagged as a boolean) 6,
    // "int" 10, anything else 0.
    int32_t ClassifyField(const TypeTreeIterator& node);
    // The numeric native fields of the tree (offsets without the script bit): the CRC-32 of each
    // field's dotted path below the root, its offset and bind type; sorted by hash.
    void CollectFieldBindings(const TypeTree& tree, dynamic_array<FieldBinding>& out);

    // The hashed key of a curve: "path" and "attribute" the CRC-32 of their texts, the script's id and
    // the class's persistent id. An Animator curve whose attribute names a human curve becomes that
    // slot with custom type 8. Classes with binding handlers and script enum fields are not told
    // apart yet: custom type 0 and not discrete.
    GenericBinding CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute, bool isPPtrCurve);
    // An Animator human curve: class Animator with custom type 8.
    inline bool IsAnimatorHumanCurve(const GenericBinding& binding) { return binding.typeID == ClassID::Animator && binding.customType == 8; }

    class GenericBindingCache
    {
    public:
        GenericBindingCache();
        ~GenericBindingCache();
        GenericBindingCache(const GenericBindingCache&) = delete;
        GenericBindingCache& operator=(const GenericBindingCache&) = delete;

        // The value type (float, bool or int record) of the bound curve, or null with `out` cleared.
        // `transform` is the one at the binding's path below the animated root.
        const TypeRecord* Bind(const GenericBinding& binding, Transform& transform, BoundBinding& out);
        // The table of a component's class (built on first use).
        const FieldBindingTable* TableOf(Object& component);

    private:
        dynamic_array<FieldBindingTable*> m_NativeTables;
        uint32_t m_IsActiveHash;
    };

    // The process's cache, between the animation layer's start-up and clean-up (null outside).
    GenericBindingCache* GetGenericBindingCache();
    void CreateGenericBindingCache();
    void DestroyGenericBindingCache();
    // The animation services' bind members.
    void BindGenericThroughCache(const GenericBinding& binding, Transform& transform, BoundBinding& out);
}
