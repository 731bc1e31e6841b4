/*
 * Calls the method an animation event names on the script behaviours of the target's game object,
 * choosing the argument from the type of the method's single parameter. FireAnimationEvent gathers
 * the behaviours' ids, finds each behaviour again just before its call, and lends the sender
 * pointers to the event for that call. A method that asks for the whole record gets a managed
 * object filled by CreateManagedAnimationEvent. An object returned by the script is offered to the
 * behaviour as a coroutine. An unsupported signature or a script exception ends only that
 * behaviour's turn, and the loop goes on.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Utilities/StringFormat.h"

namespace jorvane
{
    namespace
    {
        // The value is stored directly at the field's offset from the start of the object, so T
        // must have the size and layout of the managed field.
        template<class T>
        void WriteField(ScriptingObjectPtr object, ScriptingFieldPtr field, const T& value)
        {
            *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field)) = value;
        }

        // The managed class of a resolved reference: a script component's script class, else its
        // wrapper's class.
        ScriptingClassPtr ManagedClassOf(Object& object, ScriptingObjectPtr wrapper)
        {
            // The component is asked first, so a script reference yields its class even when it
            // has no wrapper.
            if (MonoBehaviour* behaviour = DirectorManager::FindMonoBehaviour(object.GetInstanceID()))
                return behaviour->GetClass();
            return wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
        }

        bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr parent)
        {
            // Equality is accepted as well as descent, and a null class derives from nothing.
            return klass != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
        }

        // The managed AnimationEvent of the event (null without the animation module's class).
        ScriptingObjectPtr CreateManagedAnimationEvent(const AnimationEvent& event)
        {
            AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
            ScriptingClassPtr klass = classes != nullptr ? classes->animationEvent : nullptr;
            ScriptingObjectPtr object = ScriptingObjectNewIfClass(klass);
            if (object == nullptr)
                return nullptr;
            std::vector<ScriptingFieldPtr> fields;
            ScriptingClassGetFields(klass, fields);
            // Fields are filled by position, not by name, so indices 0 to 8 must follow the field
            // order of the managed class. With fewer than nine fields the object is returned
            // unfilled.
            if (fields.size() < 9)
                return object;
            WriteField(object, fields[0], event.time);
            WriteField(object, fields[1], ScriptingStringNew(event.functionName.c_str()));
            WriteField(object, fields[2], ScriptingStringNew(event.data.c_str()));
            WriteField(object, fields[3], GetOrCreateScriptingWrapper(event.objectReferenceParameter.Resolve()));
            WriteField(object, fields[4], event.floatParameter);
            WriteField(object, fields[5], event.intParameter);
            WriteField(object, fields[6], event.messageOptions);
            // A state takes precedence: with both pointers set the source is 1, with only clip
            // information it is 2, with neither it is 0.
            const int32_t source = event.stateSender != nullptr ? 1 : (event.clipInformation != nullptr ? 2 : 0);
            WriteField(object, fields[7], source);
            ScriptingObjectPtr sender = nullptr;
            // Only a state gets a sender object; for clip information the field stays null.
            // stateSender is a void pointer, so whoever fires the event must pass an
            // AnimationState there.
            if (event.stateSender != nullptr)
                sender = GetOrCreateTrackedReferenceWrapper(&static_cast<AnimationState*>(event.stateSender)->GetScriptingHandle(),
                                                            classes->animationState);
            WriteField(object, fields[8], sender);
            return object;
        }
    }

    bool FireAnimationEvent(AnimationEvent& event, Object* target, void* state, void* stateInformation, void* clipInformation)
    {
        // A target that is not a component has no game object here and gives the same false as an
        // inactive one.
        Component* component = dynamic_engine_cast<Component>(target);
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            return false;
        // Each of these tables may be null. The tests below check for that, so a missing table
        // only removes the parameter kinds it describes.
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        MonoManager* mono = GetMonoManagerPtr();
        AnimationScriptingClasses* animationClasses = GetAnimationScriptingClasses();
        // The component list may change inside a callback: walk a copy of the behaviours' ids.
        std::vector<int32_t> behaviours;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = dynamic_engine_cast<MonoBehaviour>(gameObject->GetComponentPtrAtIndex(i)))
                behaviours.push_back(behaviour->GetInstanceID());
        for (int32_t id : behaviours)
        {
            // An earlier callback may have destroyed this behaviour, in which case the lookup
            // fails and it is skipped. Behaviours added during the loop are not in the list and
            // are not called.
            MonoBehaviour* behaviour = DirectorManager::FindMonoBehaviour(id);
            if (behaviour == nullptr)
                continue;
            ScriptingClassPtr klass = behaviour->GetClass();
            ScriptingObjectPtr instance = behaviour->GetInstance();
            if (klass == nullptr || instance == nullptr)
                continue;
            ScriptingMethodPtr method = FindMethodCached(klass, event.functionName.c_str());
            if (method == nullptr)
                continue;
            // Set before the argument is built, because CreateManagedAnimationEvent reads the
            // sender and clip pointers.
            event.stateSender = state;
            event.stateInformation = stateInformation;
            event.clipInformation = clipInformation;
            ScriptingInvocation invocation(instance, method);
            invocation.instanceID = id;
            // A method without parameters skips both branches below and is invoked with no
            // argument.
            bool supported = true;
            const int parameters = ScriptingMethodGetParamCount(method);
            if (parameters == 1)
            {
                ScriptingClassPtr parameter = ScriptingTypeGetClassOrElementClass(ScriptingMethodGetParamType(method, 0));
                ScriptingClassPtr objectClass = mono != nullptr ? mono->GetEngineObjectClass() : nullptr;
                bool matched = false;
                if (common != nullptr && parameter == common->single)
                    invocation.arguments.AddFloat(event.floatParameter), matched = true;
                else if (common != nullptr && parameter == common->int32)
                    invocation.arguments.AddInt(event.intParameter), matched = true;
                else if (common != nullptr && parameter == common->string)
                    invocation.arguments.AddString(event.data.c_str()), matched = true;
                else if (animationClasses != nullptr && parameter != nullptr && parameter == animationClasses->animationEvent)
                    invocation.arguments.AddObject(CreateManagedAnimationEvent(event)), matched = true;
                else if (objectClass != nullptr && DerivesFrom(parameter, objectClass))
                {
                    // An empty reference is passed as null to a parameter of any engine object
                    // class. A resolved one must derive from the parameter's class; if it does
                    // not, matched stays false and the error below is logged.
                    Object* reference = event.objectReferenceParameter.Resolve();
                    if (reference == nullptr)
                        invocation.arguments.AddObject(nullptr), matched = true;
                    else
                    {
                        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(reference);
                        if (DerivesFrom(ManagedClassOf(*reference, wrapper), parameter))
                            invocation.arguments.AddObject(wrapper), matched = true;
                    }
                }
                // An enum has a class of its own that the tests above do not name, so it is tried
                // last and takes the int parameter: an intParameter of 3 arrives as the enum value
                // 3.
                if (!matched && parameter != nullptr && ScriptingClassIsEnum(parameter))
                    invocation.arguments.AddEnum(event.intParameter), matched = true;
                supported = matched;
            }
            else if (parameters > 1)
                supported = false;
            if (!supported)
            {
                // Logged for every behaviour whose method does not fit, with its id as the context
                // object.
                ErrorStringObject(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                         ScriptingMethodGetName(method), behaviour->GetScriptClassName().c_str())
                                      .c_str(),
                                  id);
            }
            else
            {
                const uint32_t saved = SetDisallowedOperationFlags(1);
                ScriptingObjectPtr exception = nullptr;
                ScriptingObjectPtr result = invocation.Invoke(&exception);
                // The exception comes back through a pointer, so this line also runs after a
                // failed call. The old flags are back before a coroutine is started.
                SetDisallowedOperationFlags(saved);
                if (exception == nullptr && result != nullptr)
                    if (MonoBehaviour* alive = DirectorManager::FindMonoBehaviour(id))
                        (void)alive->TryStartCoroutine(method, result);
            }
            // The event belongs to the caller and may outlive these pointers, so none is left in
            // it after the call.
            event.stateSender = nullptr;
            event.stateInformation = nullptr;
            event.clipInformation = nullptr;
        }
        // True says only that the game object was active; it is returned even when no behaviour
        // had the method.
        return true;
    }

    void DeliverAnimationEvent(AnimationEvent& event, Object* target, void* state, void* stateInformation, void* clipInformation)
    {
        (void)FireAnimationEvent(event, target, state, stateInformation, clipInformation);
    }
}
