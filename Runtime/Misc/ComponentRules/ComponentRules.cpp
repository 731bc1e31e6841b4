/*
 * Decides whether components may be added to or removed from a game object, and carries out both.
 * Adding has two phases: CheckComponentAdd walks the requirements recursively without changing the
 * object and yields an ordered list, then AddCheckedComponent creates the entries one by one.
 * Destruction enters through DestroyObjectChecked, which applies the refusal rules; a game
 * object's hierarchy is then deactivated, marked, unlinked and collected, for the batch worker if
 * it runs, otherwise for deletion in place. FillComponentRulesLayer installs these functions in
 * the service tables of other layers.
 */
#include "Runtime/Misc/ComponentRules/ComponentRules.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRelationTables.h"
#include "Runtime/Misc/ComponentRules/ComponentRulesServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    enum : int
    {
        kHideFlagNotEditable = 8,
        kHideFlagDestroyNotAllowed = 64,
        // The states in which an activation or deactivation pass is running. kBeingDestroyed is
        // not part of the mask and is tested on its own.
        kActivationInProgressMask = kActivatingChildren | kActivatingComponents | kDeactivatingChildren | kDeactivatingComponents,
    };

    // One component to create. Script behaviours share the type MonoBehaviour, and `klass` says
    // which script is meant; it is null for a component requested by engine type alone.
    struct PendingComponent
    {
        const TypeRecord* type;
        ScriptingClassPtr klass;
    };
    typedef std::vector<PendingComponent> PendingComponentList;

    // Appends instead of replacing, so one string can gather the messages of several failed
    // components. A null `error` means the caller wants only the result.
    void AppendError(core::string* error, const core::string& message)
    {
        if (error != nullptr)
            *error += message;
    }

    // `seen` also holds types whose own check is still running, so a requirement that leads back
    // to one of them counts as met.
    bool SeenDerivesFrom(const PendingComponentList& seen, const TypeRecord* type)
    {
        for (const PendingComponent& pending : seen)
            if (pending.type->IsDerivedFrom(type))
                return true;
        return false;
    }

    bool IsBeingActivatedOrDeactivated(const GameObject& gameObject) { return (gameObject.GetActivationState() & kActivationInProgressMask) != 0; }

    // Every concrete type derived from the type as 'Name', joined by " or ".
    core::string ConcreteCandidates(const TypeRecord* type)
    {
        std::vector<const TypeRecord*> derived;
        GetTypeRegistry().CollectDerivedTypes(type, derived, true);
        core::string text;
        for (const TypeRecord* each : derived)
        {
            // The separator goes before every name but the first: two candidates A and B give "'A'
            // or 'B'".
            if (!text.empty())
                text += " or ";
            text += Format("'%s'", each->className);
        }
        return text;
    }

    // Declared ahead because CheckScriptRules and CheckComponentAdd call each other.
    bool CheckComponentAdd(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass, PendingComponentList& adds,
                           PendingComponentList& seen, core::string* error);

    // Null on either side is a no, so a component without a script class never satisfies a script
    // requirement.
    bool IsClassOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr other)
    {
        return klass != nullptr && other != nullptr && (klass == other || ScriptingClassIsSubclassOf(klass, other));
    }

    // Null for a component that is not a script behaviour, and for all of them while the scripting
    // layer has not set its hook.
    ScriptingClassPtr ScriptClassOf(Component& component)
    {
        ScriptingClassPtr (*getScriptClass)(Object&) = GetMonoServices().getScriptClass;
        return getScriptClass != nullptr && component.Is(TYPEOF(MonoBehaviour)) ? getScriptClass(component) : nullptr;
    }

    // The engine component type a managed class stands for: a class of the engine's namespace whose
    // name is a registered component type.
    const TypeRecord* EngineComponentTypeOf(ScriptingClassPtr klass)
    {
        const char* space = ScriptingClassGetNamespace(klass);
        // The bare namespace matches in any letter case. The prefix comparison covers 12
        // characters including the dot, so "VeltoEngine.UI" passes and "VeltoEngineTools" does
        // not.
        if (space == nullptr || (strcasecmp(space, "VeltoEngine") != 0 && strncmp(space, "VeltoEngine.", 12) != 0))
            return nullptr;
        // The name alone may belong to a registered type that is not a component, hence the second
        // test.
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(ScriptingClassGetName(klass));
        return type != nullptr && type->IsDerivedFrom(TYPEOF(Component)) ? type : nullptr;
    }

    // An abstract requirement cannot be created automatically, since nothing says which derived
    // type is wanted. Callers come here only after finding that no present or pending component
    // satisfies it; the message then lists the concrete types to choose from.
    bool CheckRequiredAbstractType(const GameObject& gameObject, const TypeRecord* requirement, core::string* error)
    {
        if (!requirement->isAbstract)
            return true;
        AppendError(error, Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                                  ConcreteCandidates(requirement).c_str(), gameObject.GetName()));
        return false;
    }

    // The script asset of the class, when there is one.
    bool GetScriptOfClass(ScriptingClassPtr klass, ScriptAttachInfo& info)
    {
        // An unset hook gives the same answer as a class without a script asset.
        bool (*get)(ScriptingClassPtr, ScriptAttachInfo&) = GetComponentRulesServices().getScriptOfClass;
        return get != nullptr && get(klass, info);
    }

    // Null means the script can be attached. Each format takes exactly one %s, the script's name,
    // so a new message must keep to that.
    const char* ScriptRefusalFormat(ScriptAttachRefusal refusal)
    {
        switch (refusal)
        {
            case kScriptAttachable: return nullptr;
            case kScriptNameMismatch: return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
            case kScriptEditorOnly:
                return "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.";
            case kScriptIsInterface: return "Can't add script behaviour %s. The script can't be an interface!";
            case kScriptIsAbstract: return "Can't add script behaviour %s. The script class can't be abstract!";
            case kScriptNotCompiled:
                return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
            case kScriptIsGeneric: return "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
            // Leaves the switch for the general message below, which also serves a value outside
            // the listed cases.
            case kScriptNotABehaviour: break;
        }
        return "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    }

    // A script behaviour's own rules: its script must be attachable, a class may forbid a second
    // instance, and its class may require further components.
    bool CheckScriptRules(GameObject& gameObject, ScriptingClassPtr klass, PendingComponentList& adds, PendingComponentList& seen, core::string* error)
    {
        ScriptAttachInfo script;
        // A class without a script asset is not refused at this point; the remaining rules still
        // apply to it.
        if (GetScriptOfClass(klass, script))
            if (const char* format = ScriptRefusalFormat(script.refusal))
            {
                AppendError(error, Format(format, script.scriptName));
                return false;
            }

        // `single` is the class in the inheritance chain that forbids repetition, not necessarily
        // `klass`. If Base forbids it and A and B derive from Base, an object holding A refuses B
        // with the longer message naming Base; an object holding Base itself gives the short one.
        if (ScriptingClassPtr single = InvokeGetParentTypeDisallowingMultipleInclusion(klass))
            for (const ComponentPair& pair : gameObject.GetComponentContainer())
            {
                ScriptingClassPtr existing = pair.component != nullptr ? ScriptClassOf(*pair.component) : nullptr;
                if (!IsClassOrSubclass(existing, single))
                    continue;
                const char* name = ScriptingClassGetName(klass);
                if (existing == single)
                    AppendError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!", name, gameObject.GetName(),
                                              ScriptingClassGetName(existing)));
                else
                    AppendError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only "
                                              "contain one '%s' component.",
                                              name, gameObject.GetName(), ScriptingClassGetName(existing), ScriptingClassGetName(single)));
                return false;
            }

        ScriptingArrayPtr required = InvokeGetRequiredComponents(klass);
        const size_t count = ScriptingArrayLengthOrZero(required);
        for (size_t i = 0; i < count; ++i)
        {
            ScriptingClassPtr requirement = ScriptingClassFromSystemType(ScriptingArrayGetRef(required, i));
            // An array element that yields no class is passed over and does not make the add fail.
            if (requirement == nullptr)
                continue;
            // A requirement can be met by a pending script, by a script already on the object or,
            // for an engine class, by an existing or pending engine component. An engine
            // requirement usually fails the first two tests and is settled by the third.
            bool present = false;
            for (const PendingComponent& pending : seen)
                present |= IsClassOrSubclass(pending.klass, requirement);
            for (const ComponentPair& pair : gameObject.GetComponentContainer())
                present |= pair.component != nullptr && IsClassOrSubclass(ScriptClassOf(*pair.component), requirement);
            const TypeRecord* engineType = EngineComponentTypeOf(requirement);
            if (engineType != nullptr)
                present |= gameObject.QueryComponent(engineType) != nullptr || SeenDerivesFrom(seen, engineType);
            if (present)
                continue;
            if (engineType != nullptr)
            {
                // The recursion appends the requirement to `adds` before the script that asked for
                // it, and fails the whole add if the requirement itself cannot be added.
                if (!CheckRequiredAbstractType(gameObject, engineType, error) || !CheckComponentAdd(gameObject, engineType, nullptr, adds, seen, error))
                    return false;
            }
            else
            {
                ScriptAttachInfo requiredScript;
                if (!GetScriptOfClass(requirement, requiredScript))
                    continue;  // a class without a script asset cannot be added
                // Passed on as MonoBehaviour with its class, so the required script goes through
                // its own attach, repetition and requirement rules.
                if (!CheckComponentAdd(gameObject, TYPEOF(MonoBehaviour), requirement, adds, seen, error))
                    return false;
            }
        }
        return true;
    }

    // Checks one type and, depth first, everything it requires. A type enters `seen` before its
    // requirements are examined and `adds` after them. On an object with neither Transform nor
    // MeshRenderer, TextMesh therefore comes after both in `adds`, provided the types are
    // registered. Nothing on the game object changes; after a false result both lists are partly
    // filled and must be thrown away.
    bool CheckComponentAdd(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass, PendingComponentList& adds,
                           PendingComponentList& seen, core::string* error)
    {
        const char* typeName = type->className;
        const char* objectName = gameObject.GetName();
        if (gameObject.GetActivationState() == kBeingDestroyed)
        {
            AppendError(error, "Can't add component to object that is being destroyed.");
            return false;
        }
        if (!type->IsDerivedFrom(TYPEOF(Component)))
        {
            AppendError(error, Format("Can't add component because '%s' is not derived from Component.", typeName));
            return false;
        }
        const ComponentTypeList& conflicts = GetConflictingComponents(type);
        // Compared with Is, so an existing component derived from a conflicting type blocks the
        // add as well.
        for (const ComponentPair& pair : gameObject.GetComponentContainer())
            for (const TypeRecord* conflict : conflicts)
                if (pair.component != nullptr && pair.component->Is(conflict))
                {
                    AppendError(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!", typeName,
                                              objectName, pair.component->GetClassName()));
                    return false;
                }
        // Components pulled in by the same request are compared too; otherwise a requirement could
        // clash with the very type that asked for it.
        for (const PendingComponent& pending : seen)
            for (const TypeRecord* conflict : conflicts)
                if (pending.type->IsDerivedFrom(conflict))
                {
                    AppendError(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", typeName,
                                              objectName, pending.type->className));
                    return false;
                }
        // MonoBehaviour is in the multiple-inclusion set, so a second script gets past this test;
        // whether its class allows a repeat is decided in CheckScriptRules.
        if (gameObject.QueryComponent(type) != nullptr && !IsMultipleInclusionAllowed(type))
        {
            AppendError(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!", typeName, objectName));
            return false;
        }
        // The flags must equal 8 exactly. With another bit set, for example 8 + 64 = 72, this
        // refusal does not apply.
        if (gameObject.IsPersistent() && gameObject.GetHideFlags() == kHideFlagNotEditable)
        {
            AppendError(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an "
                                      "AssetPostprocessor.",
                                      typeName, objectName));
            return false;
        }
        if (type->isAbstract)
        {
            AppendError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                      typeName, typeName));
            return false;
        }
        // Must come before the requirements are walked: if A requires B and B requires A, checking
        // B finds A here and the recursion ends.
        seen.push_back(PendingComponent{type, klass});

        // Copied: checking a requirement may build the tables' entries of other types.
        const ComponentTypeList required = GetRequiredComponents(type);
        for (const TypeRecord* requirement : required)
        {
            // Tested again for each requirement, because checking the previous one may have added
            // this one to `seen`.
            if (gameObject.QueryComponent(requirement) != nullptr || SeenDerivesFrom(seen, requirement))
                continue;
            if (!CheckRequiredAbstractType(gameObject, requirement, error) || !CheckComponentAdd(gameObject, requirement, nullptr, adds, seen, error))
                return false;
        }
        // Runs before the type joins `adds`, so components required by the script class are also
        // created ahead of the script.
        if (type == TYPEOF(MonoBehaviour) && klass != nullptr && !CheckScriptRules(gameObject, klass, adds, seen, error))
            return false;
        // Appending last puts the type behind all its requirements, and puts the type originally
        // asked for at the very end.
        adds.push_back(PendingComponent{type, klass});
        return true;
    }

    // Creates, attaches and awakens one component that CheckComponentAdd has already accepted; the
    // rules are not checked again. Returns null when creation fails or the component does not
    // survive its set-up.
    Component* AddCheckedComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass, core::string* error)
    {
        // Only a second plain Transform is refused here. A type derived from Transform goes on and
        // takes the existing one's place further down.
        if (type == TYPEOF(Transform) && gameObject.QueryComponentExactType(TYPEOF(Transform)) != nullptr)
        {
            AppendError(error, Format("Can't add a %s component because one is already added.", type->className));
            return nullptr;
        }
        Object* object = ProduceObjectFromType(TYPEOF(Component), type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
        {
            AppendError(error, Format("Failure to create component of type '%s' (0x%08X)", type->className, uint32_t(type->persistentTypeID)));
            return nullptr;
        }
        Component* component = static_cast<Component*>(object);
        component->Reset();
        // An object has one transform. If one exists, the new component replaces it through
        // SetTransformComponent; otherwise it is inserted at the front of the component list.
        if (type->IsDerivedFrom(TYPEOF(Transform)))
        {
            if (gameObject.QueryComponent(TYPEOF(Transform)) != nullptr)
            {
                gameObject.SetTransformComponent(component);
                static_cast<Transform*>(component)->ResetReplacement();
            }
            else
            {
                gameObject.InsertComponentFirst(component);
                component->Reset();
                component->ResetWithContext();
            }
        }
        else
        {
            gameObject.AddComponentInternal(component);
            if (klass != nullptr && component->Is(TYPEOF(MonoBehaviour)))
            {
                // Read beforehand because setting the script class can destroy the component,
                // after which its memory must not be touched.
                const int32_t instanceID = component->GetInstanceID();
                if (GetMonoServices().setScriptClass != nullptr)
                    GetMonoServices().setScriptClass(*component, klass, nullptr);
                // Looks up the saved id and compares addresses only, so a dead component is never
                // dereferenced. This path returns null without adding a message.
                if (FindRegisteredObject(instanceID) != component)
                    return nullptr;  // setting the script destroyed it
            }
            // The first Reset ran on a detached component; this one runs when it belongs to the
            // game object and has its script class.
            component->Reset();
            component->ResetWithContext();
        }
        // Sent before AwakeAfterLoad, so receivers see the new component attached but not yet
        // awake.
        MessageData data;
        data.SetData(component, TYPEOF(Component));
        gameObject.SendEngineMessage(kOnDidAddComponentMessage, data);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return component;
    }

    // The class that makes two components the same kind: the script class for script behaviours.
    bool IsSameKind(Component& a, Component& b)
    {
        // All script behaviours have the same engine type, so for them the script classes decide.
        // Without the hook, equal types are enough.
        if (a.GetType() != b.GetType())
            return false;
        if (!a.Is(TYPEOF(MonoBehaviour)) || GetMonoServices().getScriptClass == nullptr)
            return true;
        return GetMonoServices().getScriptClass(a) == GetMonoServices().getScriptClass(b);
    }

    void LogDestroyRefusal(const char* message, const Object& object) { ErrorStringObject(message, object.GetInstanceID()); }

    // Uses the pointer only as a value, so it may be asked about an object that has already been
    // freed.
    bool IsStillRegistered(int32_t instanceID, const Object* object) { return FindRegisteredObject(instanceID) == object; }

    // False means refused, with a message logged. True means the component is gone, including when
    // its own callbacks destroyed it before this function got to the deletion.
    bool DestroyComponentChecked(Component& component, bool skipDependencyCheck)
    {
        bool (*beingDestroyed)(Object&) = GetComponentRulesServices().isBehaviourBeingDestroyed;
        if (beingDestroyed != nullptr && component.Is(TYPEOF(MonoBehaviour)) && beingDestroyed(component))
        {
            LogDestroyRefusal("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.", component);
            return false;
        }
        GameObject* gameObject = component.GetGameObjectPtr();
        // A component without a game object has no list to leave and no dependents, so it is
        // deleted before the remaining refusals are considered.
        if (gameObject == nullptr)
        {
            component.WillDestroyComponent();
            DeleteEngineObject(&component);
            return true;
        }
        if ((GetDisallowedOperationFlags() & kDisallowImmediateDestruction) != 0)
        {
            LogDestroyRefusal("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or "
                              "OnValidate. You must use Destroy instead.",
                              component);
            return false;
        }
        if (gameObject->GetActivationState() == kBeingDestroyed)
        {
            LogDestroyRefusal("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.", component);
            return false;
        }
        if (IsBeingActivatedOrDeactivated(*gameObject))
        {
            LogDestroyRefusal("Cannot destroy Component while GameObject is being activated or deactivated.", component);
            return false;
        }
        if (!skipDependencyCheck)
        {
            // CanRemoveComponent can refuse without writing a message, for instance when the
            // component is missing from its object's list.
            core::string error;
            if (!CanRemoveComponent(component, &error))
            {
                LogDestroyRefusal(error.c_str(), component);
                return false;
            }
        }
        // Still needed after the dependency check: that check can be skipped, and it refuses
        // outright only the exact Transform type, while this test also catches derived ones.
        if (component.Is(TYPEOF(Transform)))
        {
            const char* className = component.GetClassName();
            LogDestroyRefusal(Format("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game "
                                     "object instead. Destroying the %s component is not allowed.",
                                     className, gameObject->GetName(), className)
                                  .c_str(),
                              component);
            return false;
        }
        // Deactivate and WillDestroyComponent may both lead to the component's destruction, so the
        // id is saved now and checked after each of them.
        const int32_t instanceID = component.GetInstanceID();
        if (gameObject->IsActiveInHierarchy())
            component.Deactivate(1);
        if (!IsStillRegistered(instanceID, &component))
            return true;
        component.WillDestroyComponent();
        if (!IsStillRegistered(instanceID, &component))
            return true;
        // Looked up only now, since the calls above may have changed the component list. The
        // component leaves the list before it is deleted, so the game object keeps no pointer to
        // freed memory.
        const int index = gameObject->GetComponentIndex(&component);
        if (index < 0)
            ErrorString("Component Removing internal failure");
        else
            gameObject->RemoveComponentAtIndex(size_t(index));
        DeleteEngineObject(&component);
        return true;
    }

    Transform* TransformOf(const GameObject& gameObject) { return static_cast<Transform*>(gameObject.QueryComponent(TYPEOF(Transform))); }

    void LogActivationRefusal(const GameObject& gameObject)
    {
        LogDestroyRefusal("Cannot destroy GameObject while it is being activated or deactivated.", gameObject);
    }

    // Marks the object and its descendants and returns how many objects that makes: a root with
    // two components and one child with one component give (1 + 2) + (1 + 1) = 5. An object in the
    // middle of activation is logged, counts as 0 and hides its whole subtree.
    size_t MarkForDestruction(GameObject& gameObject)
    {
        if (IsBeingActivatedOrDeactivated(gameObject))
        {
            LogActivationRefusal(gameObject);
            return 0;
        }
        // From here on CheckComponentAdd and the destroy checks refuse this object, so it can
        // neither gain components nor be destroyed a second time.
        gameObject.MarkBeingDestroyed();
        size_t count = 1 + gameObject.GetComponentCount();
        if (Transform* transform = TransformOf(gameObject))
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    count += MarkForDestruction(*child);
        return count;
    }

    // Fills batches as the walk goes; without the worker the objects are collected for deleting here.
    struct HierarchyCollector
    {
        BatchDelete batch;
        // Chosen once before the first Add. When true, a batch must have been begun already.
        bool batched = false;
        size_t remaining = 0;  // marked objects not yet in a batch
        std::vector<Object*> direct;

        void Add(Object* object)
        {
            if (object == nullptr)
                return;
            if (!batched)
            {
                direct.push_back(object);
                return;
            }
            // Detached from its file on this thread, before the object is placed in a slot that
            // will be handed to the worker.
            if (object->IsPersistent())
                if (ObjectPersistenceInterface* persistence = GetObjectPersistence())
                    persistence->MakeObjectUnpersistent(object->GetInstanceID(), 1);
            if (batch.size == batch.capacity)
            {
                // The next batch is sized for what is left, so no slots travel empty.
                CommitBatchDelete(batch);
                // For 600 marked objects the batches hold 256, 256 and 88 slots, as `remaining` is
                // 600, 344 and 88 when each begins. At least 1 is requested because a batch of 0
                // gets no slots, and the write below needs one.
                BeginBatchDelete(batch, remaining > 0 ? remaining : 1);
            }
            batch.slots[batch.size++] = object;
            if (remaining > 0)
                --remaining;
        }
    };

    // Adds the children first, then the components, then the game object itself. The worker
    // destroys in commit order, so a game object goes after its components and its descendants.
    void CollectForDestruction(GameObject& gameObject, HierarchyCollector& collector)
    {
        // The same test as in MarkForDestruction, so a subtree that was not counted there is left
        // out here as well.
        if (IsBeingActivatedOrDeactivated(gameObject))
        {
            LogActivationRefusal(gameObject);
            return;
        }
        if (Transform* transform = TransformOf(gameObject))
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    CollectForDestruction(*child, collector);
        for (const ComponentPair& pair : gameObject.GetComponentContainer())
            collector.Add(pair.component);
        collector.Add(&gameObject);
    }

    // Applies the refusals for a game object; the actual work is left to
    // DestroyGameObjectHierarchy. False means nothing was destroyed and the reason was logged.
    bool DestroyGameObjectChecked(GameObject& gameObject)
    {
        if ((GetDisallowedOperationFlags() & kDisallowImmediateDestruction) != 0)
        {
            LogDestroyRefusal("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or "
                              "OnValidate. You must use Destroy instead.",
                              gameObject);
            return false;
        }
        if (gameObject.GetActivationState() == kBeingDestroyed)
        {
            LogDestroyRefusal("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.", gameObject);
            return false;
        }
        if (IsBeingActivatedOrDeactivated(gameObject))
        {
            LogActivationRefusal(gameObject);
            return false;
        }
        if (Transform* transform = TransformOf(gameObject))
            if (Transform* parent = transform->GetParent())
                if (GameObject* parentObject = parent->GetGameObjectPtr())
                {
                    const int state = parentObject->GetActivationState();
                    // Only the direct parent's passes over its children matter, since taking a
                    // child away would change the list being walked. A parent busy with its own
                    // components does not block this.
                    if (state == kActivatingChildren || state == kDeactivatingChildren)
                    {
                        LogDestroyRefusal("Cannot destroy GameObject while it's parent is being activated or deactivated.", gameObject);
                        return false;
                    }
                }
        DestroyGameObjectHierarchy(gameObject);
        return true;
    }

    Component* AddComponentForObjectModel(GameObject& gameObject, const TypeRecord* type)
    {
        core::string error;
        Component* component = AddComponentWithRequirements(gameObject, type, nullptr, &error);
        // A null type fails without a message, and then nothing is logged.
        if (component == nullptr && !error.empty())
            ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
        return component;
    }

    void DestroyForDelayedCall(Object* object) { (void)DestroyObjectChecked(object, false); }  // refusals are logged

    void DestroyForSceneLoading(Object* object) { (void)DestroyObjectChecked(object, false); }  // refusals are logged

    Component* AddComponentForScripts(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass, core::string& error)
    {
        return AddComponentWithRequirements(gameObject, type, klass, &error);
    }

    bool CheckDestroyAllowedForScripts(Object& object) { return CheckDestroyAllowed(object); }

    // The dependency check is made whatever the second argument says.
    bool DestroyForScripts(Object& object, bool) { return DestroyObjectChecked(&object, false); }
}

// Everything is checked before anything is created, so a refusal leaves the game object as it was.
// The requested type is the last entry of `adds`, which makes the last result the one to return; a
// failed creation earlier in the list does not stop the loop.
Component* AddComponentWithRequirements(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass, core::string* error)
{
    PendingComponentList adds, seen;
    if (type == nullptr || !CheckComponentAdd(gameObject, type, klass, adds, seen, error))
        return nullptr;
    Component* last = nullptr;
    for (const PendingComponent& pending : adds)
        last = AddCheckedComponent(gameObject, pending.type, pending.klass, error);
    return last;
}

// The object is named, awake and active before its first component arrives, so components are
// added to a live object. A type that cannot be added is logged and skipped, and the others still
// follow.
GameObject* CreateGameObjectWithComponents(const char* name, const TypeRecord* const* types, int count)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    if (gameObject == nullptr)
        return nullptr;
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    gameObject->Activate();
    for (int i = 0; i < count; ++i)
    {
        core::string error;
        if (AddComponentWithRequirements(*gameObject, types[i], nullptr, &error) == nullptr)
            ErrorStringObject(error.c_str(), gameObject->GetInstanceID());
    }
    return gameObject;
}

// A component may go unless another one requires it and no second component of its kind is there
// to take over. Returns false without a message when the component is not attached to a game
// object or not in its list.
bool CanRemoveComponent(Component& component, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const TypeRecord* type = component.GetType();
    if (type == TYPEOF(Transform))
    {
        AppendError(error, Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the "
                                  "game object instead. Destroying the transform component is not allowed.",
                                  gameObject->GetName()));
        return false;
    }
    const bool isTransform = type->IsDerivedFrom(TYPEOF(Transform));
    core::string dependents;
    int sameKind = 0;
    for (const ComponentPair& pair : gameObject->GetComponentContainer())
    {
        Component* other = pair.component;
        if (other == nullptr)
            continue;
        // The component meets itself in this loop, so a count of 1 means it is the only one of its
        // kind.
        if (IsSameKind(*other, component))
            ++sameKind;
        for (const TypeRecord* requirement : GetRequiredComponents(other->GetType()))
        {
            // For a type derived from Transform, requirements that a plain Transform would also
            // satisfy are ignored. A Collider, which needs Transform, is thus no dependent, while
            // a Canvas, which needs RectTransform, is one when a RectTransform is to be removed.
            if (!type->IsDerivedFrom(requirement) || (isTransform && TYPEOF(Transform)->IsDerivedFrom(requirement)))
                continue;
            if (!dependents.empty())
                dependents += ", ";
            dependents += other->GetClassName();
            // One matching requirement is enough; stopping here lists each dependent component
            // once.
            break;
        }
    }
    // With two or more of the kind, one remains to satisfy the dependents.
    if (dependents.empty() || sameKind >= 2)
        return true;
    core::string name(component.GetClassName());
    if (component.Is(TYPEOF(MonoBehaviour)))
    {
        if (ScriptingClassPtr klass = ScriptClassOf(component))
            name = ScriptingClassGetName(klass);
        // For a script class named Mover the message says "Mover (Script)", since the engine type
        // name would not tell which script is meant.
        name += " (Script)";
    }
    AppendError(error, Format("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str()));
    return false;
}

// Null gives false. The dependency flag matters only for components; an object that is neither a
// component nor a game object is deleted without further checks.
bool DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return false;
    if (object->Is(TYPEOF(Component)))
        return DestroyComponentChecked(*static_cast<Component*>(object), skipDependencyCheck);
    if (object->Is(TYPEOF(GameObject)))
        return DestroyGameObjectChecked(*static_cast<GameObject*>(object));
    DeleteEngineObject(object);
    return true;
}

// Makes no refusal checks for the root up front; DestroyGameObjectChecked does that. Deactivation
// comes first, while the hierarchy is whole and not yet marked. The root is then unlinked, but its
// children must stay reachable from it, because the collection below walks them.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(2);
    const size_t marked = MarkForDestruction(gameObject);
    if (Transform* transform = TransformOf(gameObject))
        RemoveFromHierarchyForDestroy(*transform);

    HierarchyCollector collector;
    collector.batched = IsBatchDeleteThreadRunning();
    collector.remaining = marked;
    // `marked` is 0 if the root itself was skipped; one slot is then still requested, and the
    // commit fills it with null.
    if (collector.batched)
        BeginBatchDelete(collector.batch, marked > 0 ? marked : 1);
    CollectForDestruction(gameObject, collector);
    // Hands over the last batch, which Add leaves open even when it is full.
    if (collector.batched)
        CommitBatchDelete(collector.batch);
    // Deleted only after the walk has ended; deleting during it would free transforms and
    // component lists the recursion is still reading.
    for (Object* object : collector.direct)
        DeleteEngineObject(object);
}

// A bit test, so other flags make no difference: 8 + 64 = 72 is refused like 64.
// DestroyObjectChecked does not ask this, so a caller that must respect the flag has to call it
// first.
bool CheckDestroyAllowed(Object& object)
{
    if ((object.GetHideFlags() & kHideFlagDestroyNotAllowed) == 0)
        return true;
    ErrorStringObject(Format("Destroying object \"%s\" is not allowed at this time.", object.GetName()).c_str(), object.GetInstanceID());
    return false;
}

void SendEngineMessageToAllActiveGameObjects(const MessageDescriptor& message, MessageData& data)
{
    // Ids are gathered before the first message because a receiver may destroy or create objects.
    // Each is looked up again: destroyed or deactivated objects are skipped, and objects created
    // meanwhile do not get this message.
    std::vector<int32_t> instanceIDs;
    Object::CollectInstanceIDsOfType(TYPEOF(GameObject), instanceIDs, false);
    for (int32_t instanceID : instanceIDs)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindRegisteredObject(instanceID));
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->SendEngineMessage(message, data);
    }
}

// Sets only these entries and leaves the rest of the three tables as they are. The small adapters
// above exist to fit the signatures the tables expect.
void FillComponentRulesLayer(ObjectServices& objects, LoadingServices& loading, MonoServices& mono)
{
    objects.createAndAddComponent = &AddComponentForObjectModel;
    objects.delayedDestroy = &DestroyForDelayedCall;

    loading.destroyObject = &DestroyForSceneLoading;
    loading.sendMessageToAllActiveGameObjects = &SendEngineMessageToAllActiveGameObjects;

    mono.addComponentWithRequirements = &AddComponentForScripts;
    mono.createGameObjectWithComponents = &CreateGameObjectWithComponents;
    mono.checkDestroyAllowed = &CheckDestroyAllowedForScripts;
    mono.destroyObjectChecked = &DestroyForScripts;
}
