/*
 * Stores the start-up methods the build listed and runs them at two points of the first scene's
 * load. The data is linked by index: an order list names a method entry, the method names its
 * class, and the class names its assembly and namespace strings. The "before" run comes through
 * the onBeforeSceneAwake callback that the class's initialise step registers, the "after" run
 * through a function pointer placed in LoadingServices. Both fetch the manager from its slot at
 * the time of the call, so a manager replaced by a later load is the one that runs.
 */
#include "Runtime/Misc/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Misc/RuntimeInitialize/StartupMethodInvoke.h"
#include "Runtime/Serialize/ObjectTransfer.h"

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so a reordered or inserted field changes what
    // existing data reads as.
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Transfer(m_IsVeltoClass, "m_IsVeltoClass");
    // The bool just before can leave the position off its boundary; aligning here lets the next
    // array element start on one.
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    // An index into m_ClassInfos. The read does not check it; ExecuteList does before each use.
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() {}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    // Each element is an index into m_ClassMethodInfos, and its place in the list is its place in
    // the run. The lists hold plain int32 values, so one Align after the fourth is enough.
    transfer.Transfer(m_BeforeVeltoMethodExecutionOrders, "m_BeforeVeltoMethodExecutionOrders");
    transfer.Transfer(m_AfterVeltoMethodExecutionOrders, "m_AfterVeltoMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(RuntimeInitializeOnLoadManager)

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool before)
{
    // Copies: a method may load data that replaces the lists.
    const dynamic_array<int32_t> engineOrder(before ? m_BeforeVeltoMethodExecutionOrders : m_AfterVeltoMethodExecutionOrders);
    const dynamic_array<int32_t> gameOrder(before ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders);
    // The engine's list runs to its end first, so game methods can rely on what the engine's
    // start-up methods set up.
    ExecuteList(engineOrder);
    ExecuteList(gameOrder);
}

void RuntimeInitializeOnLoadManager::ExecuteList(const dynamic_array<int32_t>& order)
{
    // The name tables are looked up afresh for each entry, with the bounds checked again, because
    // the method just invoked may have replaced them. The sign test stands before the cast: -1
    // cast to size_t would be a huge number.
    for (int32_t methodIndex : order)
    {
        // The build writes indices inside their arrays; damaged data skips the entry.
        if (methodIndex < 0 || size_t(methodIndex) >= m_ClassMethodInfos.size())
            continue;
        // These references, and the strings taken through them, serve for the lookup that precedes
        // the invocation. Nothing may read them after the call, when the arrays can have changed.
        const ClassMethodInfo& method = m_ClassMethodInfos[size_t(methodIndex)];
        if (method.m_ClassIndex < 0 || size_t(method.m_ClassIndex) >= m_ClassInfos.size())
            continue;
        const ClassInfo& info = m_ClassInfos[size_t(method.m_ClassIndex)];
        if (info.m_AssemblyNameIndex < 0 || size_t(info.m_AssemblyNameIndex) >= m_AssemblyNames.size() ||
            info.m_NamespaceIndex < 0 || size_t(info.m_NamespaceIndex) >= m_NamespaceNames.size())
            continue;

        // A class or method the build stripped is skipped silently.
        (void)InvokeStartupMethod(m_AssemblyNames[size_t(info.m_AssemblyNameIndex)].c_str(),
                                  m_NamespaceNames[size_t(info.m_NamespaceIndex)].c_str(), info.m_ClassName.c_str(),
                                  method.m_MethodName.c_str());
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    // The cast does not check the type, so the slot must hold this class or null; null stays null
    // and the callers below test for it.
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerInSlot(kRuntimeInitializeOnLoadManagerSlot));
}

namespace
{
    void OnBeforeSceneAwakeRunInitializers(int /*sceneHandle*/, AwakeFromLoadQueue& /*loaded*/, int loadMode)
    {
        // The first scene (mode 2) and mode 4 only: each group runs once per process.
        if (loadMode != 2 && loadMode != 4)
            return;
        if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
            manager->ExecuteInitializeOnLoad(true);
    }

    void RunAfterSceneLoadInitializers()
    {
        // Nothing here looks at the load mode: the caller in the scene loading decides when the
        // "after" groups are due.
        if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
            manager->ExecuteInitializeOnLoad(false);
    }

    void InitializeRuntimeInitializeOnLoadClass()
    {
        CallbackArray<int, AwakeFromLoadQueue&, int>& list = GetGlobalCallbacks().onBeforeSceneAwake;
        // The check keeps a repeated initialisation from adding the callback twice, which would
        // run the "before" groups twice in one load.
        if (!list.IsRegistered(&OnBeforeSceneAwakeRunInitializers))
            list.Register(&OnBeforeSceneAwakeRunInitializers);
    }

    void CleanupRuntimeInitializeOnLoadClass()
    {
        GetGlobalCallbacks().onBeforeSceneAwake.Unregister(&OnBeforeSceneAwakeRunInitializers);
    }
}

void ProvideRuntimeInitializeOnLoadManagerClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::RuntimeInitializeOnLoadManager,
                                     ConcreteClassImplementation<RuntimeInitializeOnLoadManager>(&InitializeRuntimeInitializeOnLoadClass,
                                                                                                  &CleanupRuntimeInitializeOnLoadClass));
}

void FillRuntimeInitializeLayer(LoadingServices& services)
{
    // Sets one entry and leaves the rest of the record as the caller passed it.
    services.runAfterSceneLoadInitializers = &RunAfterSceneLoadInitializers;
}
