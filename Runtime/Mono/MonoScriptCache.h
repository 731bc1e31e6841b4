#pragma once
// The per-class script cache: what kind of script a managed class is, the managed methods the engine
// calls by message (found and validated once per class), the class's execution order and, later, its
// serialization commands. Every behaviour and script asset of one class shares one cache through the
// script manager's map; the count is changed atomically.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

class Object;

// Script kinds: 0 and 1 are usable.
enum ScriptType : int
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerivedFromMonoBehaviour = -2,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeNoClass = -7,
};

// The fixed message slots of a cache's method table; engine messages follow at kScriptMessageCount.
enum ScriptMessageSlot : int
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotInternalAwake = 4,
    kSlotOnRenderObject = 7,
    kSlotOnEnable = 8,
    kSlotOnDisable = 9,
    kSlotOnDisableInternal = 10,
    kSlotStart = 11,
    kSlotMain = 12,
    kSlotOnRenderImage = 13,
    kSlotOnGUI = 15,
    kSlotOnDestroy = 19,
    kSlotOnAudioFilterRead = 20,
    kSlotOnDidApplyAnimationProperties = 21,
    kScriptMessageCount = 29,
};

// Checks a method found by a slot's name; answers the method to keep, or null (after logging).
typedef ScriptingMethodPtr (*ScriptMessageValidator)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);

class MonoScriptCache
{
public:
    std::atomic<int> referenceCount{1};
    ScriptingClassPtr klass = nullptr;
    std::vector<ScriptingMethodPtr> methods;  // empty for unusable classes
    int scriptType = kScriptTypeNotInitialized;
    uint64_t key = 0;
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;
    int executionOrder = 0;
    std::atomic<void*> serializationCommands{nullptr};

    MonoScriptCache() = default;
    MonoScriptCache(const MonoScriptCache&) = delete;
    MonoScriptCache& operator=(const MonoScriptCache&) = delete;
    // Frees the serialization commands through the script manager's services.
    ~MonoScriptCache();

    ScriptingMethodPtr GetMethod(int slot) const { return size_t(slot) < methods.size() ? methods[size_t(slot)] : nullptr; }
    bool IsUsable() const { return scriptType == kScriptTypeMonoBehaviourDerived || scriptType == kScriptTypeScriptableObjectDerived; }

    // +1, and enters the cache in the script manager's map when the map has no entry for its key.
    void Retain();
    // -1; frees the cache at 0, and hands it back to the map for its last release when only the
    // map's reference is left.
    void Release();
};

// The shared cache of the class (found in the map or newly built), not yet retained by the caller; a
// non-zero order overwrites the shared cache's order.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, Object* context, int executionOrder);
// A new cache with count 1; rejected message methods are logged here, once per build.
MonoScriptCache* BuildMonoScriptCache(ScriptingClassPtr klass, Object* context, int executionOrder);
// Fills a slot of the message table (modules at start-up).
void RegisterScriptMessageMethod(int slot, ScriptMessageValidator validator, const char* name);
const char* GetScriptMessageName(int slot);
// The message for an unusable script type ("Unknown" for an empty name); empty for other types.
core::string GetScriptClassErrorMessage(int scriptType, const char* className);
// True when the method takes exactly these parameter classes (System.Object or a base of each);
// logs why not.
bool CheckMessageMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                                  int count, Object* context);

// The script-manager hooks on caches.
int GetMonoScriptCacheReferenceCount(MonoScriptCache* cache);
void FreeMonoScriptCache(MonoScriptCache* cache);
