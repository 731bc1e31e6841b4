#pragma once
// The runtime-initialize-on-load manager (class 300, manager slot 18): the static managed methods
// the build collected to run by themselves when the game starts, the engine's and the game's, each
// split into a group that runs before the first scene's objects are awakened and one that runs after
// the first scene has loaded, in the order the build gave.
#include <cstdint>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsVeltoClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;  // the build's sort key; not used at run time

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(RuntimeInitializeOnLoadManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RuntimeInitializeOnLoadManager); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Runs the "before" groups (before = true) or the "after" groups: the engine's list, then the
    // game's. An entry whose class or method is missing, or whose index leaves its array, is skipped
    // without a message; an exception is logged by the invocation and the next entry runs.
    void ExecuteInitializeOnLoad(bool before);

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeVeltoMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterVeltoMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;

private:
    void ExecuteList(const dynamic_array<int32_t>& order);
};

// The manager in slot 18, or null.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// The class's factory, size and type callbacks (the initialise callback adds the "before" run to the
// scene loading's before-awake event list, the clean-up callback removes it), handed to the
// registration before the engine classes register.
void ProvideRuntimeInitializeOnLoadManagerClassImplementation();
// The layer's one wiring call at start-up: the scene loading runs the "after" groups when the first
// scene's load completes.
void InstallRuntimeInitializeLayer();
// What InstallRuntimeInitializeLayer writes into the records of the layers below (RuntimeInitializeLayer.cpp writes them).
struct LoadingServices;
void FillRuntimeInitializeLayer(LoadingServices& services);
