/*
 * Builds, shares and counts the per-class record that says whether a managed class can be a script
 * and which of its methods answer which message. AcquireMonoScriptCache takes a record from the
 * script manager's map or builds one, and the first Retain puts a new one into the map. Building
 * classifies the class, gathers its instance methods by name, then fills the fixed script slots
 * followed by one slot for each registered engine message; a method with a wrong signature is
 * logged and its slot stays null. Release deletes the record with its last reference and lets the
 * manager drop it when only the map still holds one.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    struct ScriptMessageEntry
    {
        const char* name;
        ScriptMessageValidator validator;
    };

    // The core module is asked first and VeltoEngine.dll only when it lacks the class; null when
    // neither has it.
    ScriptingClassPtr ModuleOrCoreClass(const char* name)
    {
        ScriptingClassPtr klass = FindClassInLoadedAssemblies("VeltoEngine.CoreModule.dll", "VeltoEngine", name);
        return klass != nullptr ? klass : FindClassInLoadedAssemblies("VeltoEngine.dll", "VeltoEngine", name);
    }

    ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
    {
        ScriptingClassPtr renderTexture = ModuleOrCoreClass("RenderTexture");
        const ScriptingClassPtr expected[] = {renderTexture, renderTexture};
        return CheckMessageMethodParameters(method, klass, expected, 2, context) ? method : nullptr;
    }
    ScriptingMethodPtr ValidateOnSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
    {
        const ScriptingClassPtr expected[] = {ModuleOrCoreClass("BitStream"), ModuleOrCoreClass("NetworkMessageInfo")};
        // A single parameter is checked against BitStream alone. Any other count is checked as
        // two, so a method without parameters is refused with a message asking for exactly 2.
        const int count = ScriptingMethodGetParamCount(method) == 1 ? 1 : 2;
        return CheckMessageMethodParameters(method, klass, expected, count, context) ? method : nullptr;
    }
    ScriptingMethodPtr ValidateOnNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
    {
        const ScriptingClassPtr expected[] = {ModuleOrCoreClass("NetworkMessageInfo")};
        return CheckMessageMethodParameters(method, klass, expected, 1, context) ? method : nullptr;
    }
    ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
    {
        ScriptingClassPtr single = GetCorlibClassRequired("System", "Single");
        // Expects a one-dimensional float array and an int. If a class is missing its entry is
        // null, and then only a System.Object parameter fits that position.
        const ScriptingClassPtr expected[] = {single != nullptr ? ScriptingArrayClassOf(single, 1) : nullptr,
                                              GetCorlibClassRequired("System", "Int32")};
        return CheckMessageMethodParameters(method, klass, expected, 2, context) ? method : nullptr;
    }

    // The position in this table is the slot number used in a cache's method list, so entries
    // can't be reordered freely. Start and Main stand twice, at 5 and 6 and again at 11 and 12;
    // the build treats the pairs differently when the method is a coroutine.
    ScriptMessageEntry g_ScriptMessages[kScriptMessageCount] = {
        {"Update", nullptr},
        {"LateUpdate", nullptr},
        {"FixedUpdate", nullptr},
        {"Awake", nullptr},
        {"__internalAwake", nullptr},
        {"Start", nullptr},
        {"Main", nullptr},
        {"OnRenderObject", nullptr},
        {"OnEnable", nullptr},
        {"OnDisable", nullptr},
        {"OnDisableINTERNAL", nullptr},
        {"Start", nullptr},
        {"Main", nullptr},
        {"OnRenderImage", &ValidateOnRenderImage},
        {"OnDrawGizmos", nullptr},
        {"OnGUI", nullptr},
        {"OnValidate", nullptr},
        {"OnSerializeNetworkView", &ValidateOnSerializeNetworkView},
        {"OnNetworkInstantiate", &ValidateOnNetworkInstantiate},
        {"OnDestroy", nullptr},
        {"OnAudioFilterRead", &ValidateOnAudioFilterRead},
        {"OnDidApplyAnimationProperties", nullptr},
    };
    const char kLevelLoadedName[] = "OnLevelWasLoaded";
    const char kLevelLoadedDeprecation[] =
        "This message has been deprecated and will be removed in a later version of Velto.\n"
        "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed";

    int ContextID(Object* context) { return context != nullptr ? context->GetInstanceID() : 0; }

    void LogBuildError(const std::string& message, Object* context)
    {
        PostLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, ContextID(context));
    }

    bool ReturnsEnumerator(ScriptingMethodPtr method)
    {
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        // The common-classes record may be absent or not filled yet, so the core library is the
        // fallback. The return type must be exactly IEnumerator; a class that implements it, or
        // the generic form, does not count as a coroutine.
        ScriptingClassPtr enumerator = common != nullptr && common->iEnumerator != nullptr ? common->iEnumerator
                                                                                          : GetCorlibClassRequired("System.Collections", "IEnumerator");
        ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
        return returnType != nullptr && enumerator != nullptr && ScriptingClassFromType(returnType) == enumerator;
    }

    ScriptingClassPtr ObjectClass()
    {
        MonoManager* manager = GetMonoManagerPtr();
        // With a manager its stored class is used even if it is null, which it is until the type
        // table has been built; the lookup by name serves only the case without a manager.
        return manager != nullptr ? manager->GetEngineObjectClass() : ModuleOrCoreClass("Object");
    }

    ScriptingClassPtr ScriptBaseClass(bool behaviour)
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager != nullptr)
            return behaviour ? manager->GetMonoBehaviourClass() : manager->GetScriptableObjectClass();
        return ModuleOrCoreClass(behaviour ? "MonoBehaviour" : "ScriptableObject");
    }

    // The instance methods by name, the most derived class's first-listed overload winning.
    void CollectInstanceMethods(ScriptingClassPtr klass, std::unordered_map<std::string, ScriptingMethodPtr>& byName)
    {
        std::vector<ScriptingMethodPtr> gathered;
        std::vector<ScriptingMethodPtr> own;
        ScriptingClassPtr stop = ObjectClass();
        for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        {
            own.clear();
            ScriptingClassGetMethods(current, own);
            // The methods are added before the stop test, so those of the engine's Object class
            // are included. With a null stop the walk goes on to the root class.
            gathered.insert(gathered.end(), own.begin(), own.end());
            if (current == stop)
                break;
        }
        // Classes were gathered from the most derived upwards, so going backwards lets the derived
        // method overwrite the base one: with Update in both, the base's is written first and the
        // derived one stays. Static methods are skipped and therefore don't hide an inherited
        // instance method.
        for (auto it = gathered.rbegin(); it != gathered.rend(); ++it)
            if (ScriptingMethodIsInstance(*it))
                byName[ScriptingMethodGetName(*it)] = *it;
    }

    ScriptingMethodPtr ValidateEngineMessage(const MessageDescriptor& descriptor, ScriptingMethodPtr method, Object* context)
    {
        const int count = ScriptingMethodGetParamCount(method);
        const std::string name = descriptor.name;
        if (count > 1)
        {
            LogBuildError("Script error: " + name + "\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", context);
            return nullptr;
        }
        // A method may always leave out the message's parameter.
        if (count == 0)
            return method;
        if (descriptor.parameterType == nullptr)
        {
            LogBuildError("Script error: " + name + "\nThe message may not have any parameters.\nThe message will be ignored.", context);
            return nullptr;
        }
        ScriptingClassPtr parameterClass = ScriptingClassFromType(ScriptingMethodGetParamType(method, 0));
        const char* declaredName = descriptor.parameterClassName != nullptr && descriptor.parameterClassName[0] != '\0'
                                       ? descriptor.parameterClassName
                                       : descriptor.parameterType->className;
        // The built-in types are not classes of the engine assembly, so each is matched with its
        // core library class.
        ScriptingClassPtr declaredClass = nullptr;
        if (descriptor.parameterType == TYPEOF_BUILTIN(int))
            declaredClass = GetCorlibClassRequired("System", "Int32");
        else if (descriptor.parameterType == TYPEOF_BUILTIN(float))
            declaredClass = GetCorlibClassRequired("System", "Single");
        else if (descriptor.parameterType == TYPEOF_BUILTIN(bool))
            declaredClass = GetCorlibClassRequired("System", "Boolean");
        else
            declaredClass = FindClassInLoadedAssemblies("VeltoEngine.dll", "VeltoEngine", declaredName);
        // A message that carries a managed object takes a parameter of whatever type; nothing is
        // checked here against the object sent.
        if (descriptor.parameterType == TYPEOF_BUILTIN(MonoObject))
            return method;
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ScriptingClassPtr systemObject = common != nullptr ? common->systemObject : nullptr;
        bool accepted = parameterClass != nullptr && (parameterClass == declaredClass || parameterClass == systemObject);
        if (!accepted && parameterClass != nullptr)
        {
            MonoManager* manager = GetMonoManagerPtr();
            const TypeRecord* engineType = manager != nullptr ? manager->FindNativeTypeForClass(parameterClass) : nullptr;
            // The parameter may be a base of what the message carries, not the reverse. For a
            // message carrying a Collider, a Component parameter is accepted because Collider
            // derives from Component, but a parameter of a class derived from Collider is refused.
            accepted = engineType != nullptr && descriptor.parameterType->IsDerivedFrom(engineType);
        }
        if (!accepted)
        {
            LogBuildError("Script error: " + name + "\nThis message parameter has to be of type: " + declaredName + "\nThe message will be ignored.",
                          context);
            return nullptr;
        }
        return method;
    }
}

void RegisterScriptMessageMethod(int slot, ScriptMessageValidator validator, const char* name)
{
    if (slot < 0 || slot >= kScriptMessageCount)
        return;
    // Only the pointer is kept, so the name must stay alive. Caches built earlier keep their
    // methods; a null name makes later builds skip the slot.
    g_ScriptMessages[slot].name = name;
    g_ScriptMessages[slot].validator = validator;
}

const char* GetScriptMessageName(int slot) { return slot >= 0 && slot < kScriptMessageCount ? g_ScriptMessages[slot].name : nullptr; }

core::string GetScriptClassErrorMessage(int scriptType, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    const char* format = nullptr;
    switch (scriptType)
    {
        case kScriptTypeNotInitialized: format = "The class named '%s' is not yet initialized!"; break;
        case kScriptTypeClassNotDerivedFromMonoBehaviour: format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!"; break;
        case kScriptTypeClassDoesNotExist: format = "The class named '%s' does not exist!"; break;
        case kScriptTypeClassIsAbstract: format = "The class named '%s' is abstract. The script class can't be abstract!"; break;
        case kScriptTypeClassIsInterface: format = "The class named '%s' is an interface. The script can't be an interface!"; break;
        case kScriptTypeClassIsGeneric: format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!"; break;
        case kScriptTypeNoClass: format = "The referenced script (%s) on this Behaviour is missing!"; break;
        // The usable script types have no error, so they give an empty string.
        default: return core::string(kMemString);
    }
    return Format(format, name);
}

bool CheckMessageMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count,
                                  Object* context)
{
    const char* className = klass != nullptr ? ScriptingClassGetName(klass) : "";
    const char* methodName = ScriptingMethodGetName(method);
    const int actual = ScriptingMethodGetParamCount(method);
    // The count is compared before the types are read, so the loop below can ask for each of the
    // expected parameters.
    if (actual != count)
    {
        const core::string line = Format("Script error (%s): %s.\n", className, methodName);
        LogBuildError(Format("%sThe function must have exactly %i parameters.\n%s", line.c_str(), count, "The function will be ignored.").c_str(),
                      context);
        return false;
    }
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassPtr systemObject = common != nullptr ? common->systemObject : nullptr;
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr declared = ScriptingClassFromType(ScriptingMethodGetParamType(method, i));
        // A parameter fits when it is System.Object or when the expected class derives from it, so
        // a handler may declare a more general type. A null expected class leaves only the first
        // way.
        if (declared == systemObject || (expected[i] != nullptr && declared != nullptr && ScriptingClassIsSubclassOf(expected[i], declared)))
            continue;
        std::string message = Format("Script error(%s): %s.\n", className, methodName).c_str();
        message += "The function parameters have to be of type: ";
        // The message lists all the expected types, not just the failing one, and the function
        // returns after it, so a method with several wrong parameters is reported once.
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                message += " and ";
            message += expected[j] != nullptr ? ScriptingClassGetName(expected[j]) : "?";
        }
        message += ".\nThe function will be ignored.";
        LogBuildError(message, context);
        return false;
    }
    return true;
}

// Always answers a new cache, also for an unusable class: then scriptType holds the reason, the
// method list stays empty and the callback at the end is not run. The caller has to Retain the
// result.
MonoScriptCache* BuildMonoScriptCache(ScriptingClassPtr klass, Object* context, int executionOrder)
{
    MonoScriptCache* cache = new MonoScriptCache();
    cache->klass = klass;
    // A null class has a key too, with all 64 bits set, so scripts whose class is missing share
    // one map entry.
    cache->key = ~uint64_t(uintptr_t(klass));
    cache->executionOrder = executionOrder;

    if (klass == nullptr)
    {
        cache->scriptType = kScriptTypeNoClass;
        return cache;
    }
    // Tested before the base classes, so an abstract class derived from MonoBehaviour is reported
    // as abstract. Interfaces get the same type value.
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
    {
        cache->scriptType = kScriptTypeClassIsAbstract;
        return cache;
    }
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
    {
        cache->scriptType = kScriptTypeClassIsGeneric;
        return cache;
    }
    ScriptingClassPtr behaviourBase = ScriptBaseClass(true);
    ScriptingClassPtr scriptableBase = ScriptBaseClass(false);
    if (behaviourBase != nullptr && ScriptingClassIsSubclassOf(klass, behaviourBase))
        cache->scriptType = kScriptTypeMonoBehaviourDerived;
    else if (scriptableBase != nullptr && ScriptingClassIsSubclassOf(klass, scriptableBase))
        cache->scriptType = kScriptTypeScriptableObjectDerived;
    else
    {
        cache->scriptType = kScriptTypeClassNotDerivedFromMonoBehaviour;
        return cache;
    }

    const int messageCount = int(GetMessageDescriptorList().size());
    // Script slots come first and engine message i sits at kScriptMessageCount + i. The size is
    // fixed here, so a message registered after this has no slot in this cache.
    cache->methods.assign(size_t(kScriptMessageCount + messageCount), nullptr);
    std::unordered_map<std::string, ScriptingMethodPtr> byName;
    CollectInstanceMethods(klass, byName);
    const std::string className = ScriptingClassGetName(klass);

    for (int slot = 0; slot < kScriptMessageCount; ++slot)
    {
        const ScriptMessageEntry& entry = g_ScriptMessages[slot];
        if (entry.name == nullptr)
            continue;
        auto found = byName.find(entry.name);
        if (found == byName.end())
            continue;
        ScriptingMethodPtr method = found->second;
        // A validator decides alone; the parameter and coroutine checks below apply only to slots
        // without one.
        if (entry.validator != nullptr)
            cache->methods[size_t(slot)] = entry.validator(method, klass, context);
        else if (ScriptingMethodGetParamCount(method) != 0)
            LogBuildError("Script error (" + className + "): " + entry.name + "() can not take parameters.", context);
        else if (ReturnsEnumerator(method))
        {
            // A coroutine Start or Main is kept in kSlotStart or kSlotMain, while slots 5 and 6
            // stay null without an error. One that returns no enumerator passes to the last branch
            // and fills both slots of its name. A coroutine under another name is an error.
            if (slot == kSlotStart || slot == kSlotMain)
                cache->methods[size_t(slot)] = method;
            else if (slot != 5 && slot != 6)
                LogBuildError("Script error (" + className + "): " + entry.name + "() can not be a coroutine.", context);
        }
        else
            cache->methods[size_t(slot)] = method;
    }

    for (int i = 0; i < messageCount; ++i)
    {
        const MessageDescriptor* descriptor = GetMessageDescriptor(i);
        // Messages not meant for scripts keep a null slot, so their indexes don't shift the
        // others.
        if (descriptor == nullptr || (descriptor->options & kSendToScripts) == 0)
            continue;
        auto found = byName.find(descriptor->name);
        if (found == byName.end())
            continue;
        // This only warns; the method is still validated and stored below.
        if (std::strcmp(descriptor->name, kLevelLoadedName) == 0)
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, ContextID(context), "%s was found on %s\n%s", descriptor->name,
                                 className.c_str(), kLevelLoadedDeprecation);
        cache->methods[size_t(kScriptMessageCount + i)] = ValidateEngineMessage(*descriptor, found->second, context);
    }

    // Zero counts as "no order given", so the class is asked for its default; a non-zero order
    // from the script wins over it.
    if (cache->executionOrder == 0)
        cache->executionOrder = InvokeGetDefaultExecutionOrderFor(klass);
    // The animation module marks state machine behaviours here.
    GetGlobalCallbacks().onScriptCacheBuilt.Invoke(cache);
    return cache;
}

MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, Object* context, int executionOrder)
{
    const uint64_t key = ~uint64_t(uintptr_t(klass));
    MonoManager* manager = GetMonoManagerPtr();
    if (manager != nullptr)
    {
        if (MonoScriptCache* found = manager->FindScriptCache(key))
        {
            // The cache is shared, so a non-zero order changes it for all scripts of the class,
            // while zero leaves the present order alone.
            if (executionOrder != 0)
                found->executionOrder = executionOrder;
            return found;
        }
    }
    // The new cache is not in the map yet. Until the caller retains it, a second call for the same
    // class would build another one.
    return BuildMonoScriptCache(klass, context, executionOrder);
}

void MonoScriptCache::Retain()
{
    // The count before the addition tells a new cache from one in use. With a manager, the first
    // Retain takes it from 1 to 2: the map takes over the builder's reference and the caller has
    // the other. Without one it goes to 2 and back to 1, so the caller's Release alone ends it.
    const int previous = referenceCount.fetch_add(1, std::memory_order_relaxed);
    MonoManager* manager = GetMonoManagerPtr();
    // A newly built cache (count 1 held by the map-to-be) enters the map with its first holder.
    if (manager != nullptr && manager->FindScriptCache(key) == nullptr && previous == 1)
        manager->RegisterScriptCache(key, this);
    else if (manager == nullptr && previous == 1)
        referenceCount.fetch_sub(1, std::memory_order_relaxed);  // without a map nobody holds the builder's reference
}

MonoScriptCache::~MonoScriptCache()
{
    // The commands are an untyped pointer here, so only the hook of the mono services can destroy
    // them.
    if (void* commands = serializationCommands.load(std::memory_order_acquire))
        if (void (*destroy)(void*) = GetMonoServices().destroySerializationCommands)
            destroy(commands);
}

void MonoScriptCache::Release()
{
    // The local result is what decides, as another thread may change the count at once. The
    // acquire-release order makes writes done under other references visible before the delete.
    const int remaining = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
    {
        delete this;
        return;
    }
    // With one script left the count falls from 2 to 1 and the manager, seeing only the map's
    // reference, may release it too, which deletes this object within the call. Nothing after it
    // may touch a member.
    if (MonoManager* manager = GetMonoManagerPtr())
        if (manager->FindScriptCache(key) == this)
            manager->ReleaseScriptCacheIfLast(key);
}

// The count includes the map's own reference, so 1 means that no script holds the cache. The cache
// must not be null.
int GetMonoScriptCacheReferenceCount(MonoScriptCache* cache) { return cache->referenceCount.load(std::memory_order_relaxed); }

// Gives up one reference instead of deleting, so a cache that still has another holder survives.
void FreeMonoScriptCache(MonoScriptCache* cache) { cache->Release(); }
