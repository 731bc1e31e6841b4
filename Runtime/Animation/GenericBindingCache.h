#pragma once
// The binding of property curves: a curve's hashed key (path, attribute, class, script) bound against
// the transform found at its path gives the address of the animated value and how to write it. The
// cache knows the game object's active state, the numeric fields of engine components (found through
// their type trees), the serialized fields of scripts (found through their serialization commands)
// and Animator curves; every other class is served by the binding handlers that classes register
// through the animation module. One field table per engine class and per script class, built on first
// use, sorted by the CRC-32 of each field's dotted path.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/TypeTree.h"

class GameObject;
class MonoBehaviour;
class Transform;
struct TypeRecord;
namespace managed
{
    struct Class;
}

namespace jorvane
{
    struct FieldBinding
    {
        uint32_t hash = 0;
        // In the engine object, or in the managed instance of a script (its header counted).
        uint32_t offset = 0;
        int32_t bindType = kUnbound;
        // The managed class an object-reference field holds, else null.
        managed::Class* fieldClass = nullptr;
    };

    struct FieldBindingTable
    {
        // The script class of a script table; null for an engine class.
        managed::Class* managedClass = nullptr;
        uint32_t count = 0;
        FieldBinding* entries = nullptr;  // ascending hash
    };

    // The bind type of a type-tree field: "float" 5, "bool" (or "UInt8" flagged as a boolean) 6,
    // "int" 10, anything else 0.
    int32_t ClassifyField(const TypeTreeIterator& node);
    // The numeric native fields of the tree (offsets without the script bit): the CRC-32 of each
    // field's dotted path below the root, its offset and bind type; sorted by hash.
    void CollectFieldBindings(const TypeTree& tree, dynamic_array<FieldBinding>& out);
    // The serialized fields of a script class that curves can animate: floats 5, bools 6, ints 10,
    // enums over int 11, engine object references 9 (with their class), and the fields of serializable
    // structs inside the instance by their dotted paths; sorted by hash.
    void CollectScriptFieldBindings(managed::Class* klass, dynamic_array<FieldBinding>& out);

    // A handler binding kind is below this.
    constexpr int kMaxBindingHandlers = 36;
    // The custom type of an Animator muscle curve.
    constexpr uint8_t kAnimatorMuscleCustomType = 8;

    // An Animator human curve: class Animator with custom type 8.
    inline bool IsAnimatorHumanCurve(const GenericBinding& binding)
    {
        return binding.typeID == ClassID::Animator && binding.customType == kAnimatorMuscleCustomType;
    }

    class GenericBindingCache
    {
    public:
        GenericBindingCache();
        ~GenericBindingCache();
        GenericBindingCache(const GenericBindingCache&) = delete;
        GenericBindingCache& operator=(const GenericBindingCache&) = delete;

        // A handler for the class (and its subclasses) under the kind; a kind outside 0 to 35 is
        // refused with an error.
        void RegisterBindingHandler(const TypeRecord* type, int kind, const IAnimationBinding* handler);
        // Drops the class's entry of the kind, and the handler when no other class uses the kind.
        void UnregisterBinding(const TypeRecord* type, int kind);
        const IAnimationBinding* GetHandler(int kind) const;
        // The registered (class, kind) pairs in registration order.
        size_t GetHandlerClassCount() const { return m_HandlerClasses.size(); }
        const TypeRecord* GetHandlerClass(size_t index) const { return m_HandlerClasses[index].type; }
        int GetHandlerClassKind(size_t index) const { return m_HandlerClasses[index].kind; }

        // The hashed key of a curve: "path" and "attribute" the CRC-32 of their texts, the script's id
        // and the class's persistent id; discrete when the script's field of that name is an enum. An
        // Animator curve whose attribute names a human curve becomes that slot with custom type 8;
        // otherwise the first handler of the class (or a base) that takes the attribute gives its kind.
        GenericBinding CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute, bool isPPtrCurve) const;

        // The value type of the bound curve, or null with `out` cleared. `transform` is the one at the
        // binding's path below the animated root.
        const TypeRecord* Bind(const GenericBinding& binding, Transform& transform, BoundCurve& out);
        // Handler and script curves only.
        const TypeRecord* BindScriptsOnly(const GenericBinding& binding, Transform& transform, BoundCurve& out);

        // The table of a component's class (built on first use).
        const FieldBindingTable* TableOf(Object& component);
        // The table of a script class (built on first use).
        const FieldBindingTable* ScriptTableOf(managed::Class* klass);
        size_t GetScriptTableCount() const { return m_ScriptTables.size(); }

    private:
        struct HandlerClass
        {
            const TypeRecord* type;
            int kind;
        };

        const TypeRecord* BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& out);
        const TypeRecord* BindScriptField(const GenericBinding& binding, Transform& transform, BoundCurve& out);
        const TypeRecord* BindNativeField(const GenericBinding& binding, Transform& transform, BoundCurve& out);

        dynamic_array<HandlerClass> m_HandlerClasses;
        const IAnimationBinding* m_Handlers[kMaxBindingHandlers] = {};
        dynamic_array<FieldBindingTable*> m_NativeTables;
        dynamic_array<FieldBindingTable*> m_ScriptTables;
        uint32_t m_IsActiveHash;
    };

    // The script component of the game object whose script has the id (a script id that names no
    // script finds none).
    MonoBehaviour* FindScriptComponent(const GameObject& gameObject, int32_t scriptID);

    // The value access through a bound curve (the float operations are Get/SetBoundFloatValue).
    // Object references: type 9 sets the script field to the wrapper of the object with the id (null
    // for none, or for an object the field's class cannot hold) and answers whether it changed; other
    // types go to the handler (answering false).
    bool SetObjectValue(const BoundCurve& bound, int32_t instanceID);
    int32_t GetObjectValue(const BoundCurve& bound);

    // The process's cache, between the animation layer's start-up and clean-up (null outside).
    GenericBindingCache* GetGenericBindingCache();
    void CreateGenericBindingCache();
    void DestroyGenericBindingCache();
    // Through the process's cache: without it no handler is asked and no enum is found.
    GenericBinding CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* attribute, bool isPPtrCurve);
    // The animation services' bind members.
    void BindGenericThroughCache(const GenericBinding& binding, Transform& transform, BoundCurve& out);
}
