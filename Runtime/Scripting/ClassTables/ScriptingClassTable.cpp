/*
 * Resolves managed class and method names into one block of handles per engine module and hands
 * that block out as a typed struct. The getters share s_ClassTables: a null entry makes them
 * allocate a block, fill it from the module's description and register the module's two functions;
 * a set entry is returned as it is. Clearing frees the blocks but leaves the callback lists alone,
 * so a later rebuild covers the same modules. A table pointer is valid until the next clear or
 * rebuild, so fetch it again instead of keeping it.
 */
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"

#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ClassTableServices)

namespace
{
    constexpr size_t kClassTableAlignment = 16;

    // Indexed by module; null means not built or cleared, and the getters take null as the signal
    // to build.
    void* s_ClassTables[kScriptingTableModuleCount] = {};
    CallbackArray<> s_ClassTableBuilders;
    CallbackArray<> s_ClassTableClears;

    void FreeClassTable(ScriptingClassTableModule module)
    {
        if (s_ClassTables[module] != nullptr)
            VELTO_FREE(kMemScriptManager, s_ClassTables[module]);
        // Null must follow the free: the getters and PeekScriptingClassTable would otherwise hand
        // out the freed block.
        s_ClassTables[module] = nullptr;
    }

    void BuildClassTable(ScriptingClassTableModule module)
    {
        // A rebuild may run without a clear before it, so the old block is released here first; on
        // a first build this does nothing.
        FreeClassTable(module);
        const ScriptingClassTableDescription& description = GetScriptingClassTableDescription(module);
        // One pointer-sized slot per member: 40 members take 320 bytes where pointers have 8
        // bytes.
        const size_t bytes = description.count * sizeof(void*);
        void* block = VELTO_MALLOC_ALIGNED(kMemScriptManager, bytes, kClassTableAlignment);
        std::memset(block, 0, bytes);
        // The block is published zeroed and before it is filled, so a getter reached during the
        // lookups returns this block, with null in the slots still to come, and does not start a
        // second build.
        s_ClassTables[module] = block;
        FillScriptingClassTable(static_cast<void**>(block), description);
    }

    // One builder and one clear function per module: the lists hold plain functions.
    template<ScriptingClassTableModule Module>
    void BuildModuleClassTable()
    {
        BuildClassTable(Module);
    }
    // Each instantiation is a function of its own, which lets the IsRegistered checks tell the
    // modules apart.
    template<ScriptingClassTableModule Module>
    void ClearModuleClassTable()
    {
        FreeClassTable(Module);
    }

    template<ScriptingClassTableModule Module>
    void* GetModuleClassTable()
    {
        // After a clear this branch runs again on the next use; the module's functions are then
        // already in the lists and are not added twice.
        if (s_ClassTables[Module] == nullptr)
        {
            BuildModuleClassTable<Module>();
            RegisterScriptingClassTable(&BuildModuleClassTable<Module>, &ClearModuleClassTable<Module>);
        }
        return s_ClassTables[Module];
    }

    typedef void* (*ModuleTableGetter)();
    // Indexed by the enum value, so the entries must stand in enum order; a new module needs its
    // entry at the matching position.
    constexpr ModuleTableGetter kModuleTableGetters[kScriptingTableModuleCount] = {
        &GetModuleClassTable<kScriptingTableCore>,
        &GetModuleClassTable<kScriptingTablePhysics>,
        &GetModuleClassTable<kScriptingTableAnimation>,
        &GetModuleClassTable<kScriptingTableUI>,
        &GetModuleClassTable<kScriptingTableAudio>,
        &GetModuleClassTable<kScriptingTableIMGUI>,
        &GetModuleClassTable<kScriptingTableTextRendering>,
        &GetModuleClassTable<kScriptingTableVeltoConnect>,
        &GetModuleClassTable<kScriptingTableVeltoWebRequest>,
        &GetModuleClassTable<kScriptingTableXR>,
    };
}

// Slot i receives the handle of member i. The typed getters read the same block as a struct, so a
// struct's fields and its description's members must keep the same order and count.
void FillScriptingClassTable(void** slots, const ScriptingClassTableDescription& description)
{
    const char* assembly = description.assembly;
    for (size_t i = 0; i < description.count; ++i)
    {
        const ScriptingClassTableMember& m = description.members[i];
        // The two flag bits are independent: 0 is an optional class, 1 an optional method, 2 a
        // required class and 3 a required method.
        const bool required = (m.flags & kScriptingTableRequired) != 0;
        if ((m.flags & kScriptingTableMethod) == 0)
            slots[i] = required ? FindScriptingClassRequired(assembly, m.nameSpace, m.className)
                                : FindScriptingClass(assembly, m.nameSpace, m.className);
        else
            slots[i] = required ? FindScriptingMethodRequired(assembly, m.nameSpace, m.className, m.methodName)
                                : FindScriptingMethod(assembly, m.nameSpace, m.className, m.methodName);
    }
}

const void* PeekScriptingClassTable(ScriptingClassTableModule module)
{
    return s_ClassTables[module];
}

void* GetScriptingClassTable(ScriptingClassTableModule module)
{
    // No range check: module must be below kScriptingTableModuleCount.
    return kModuleTableGetters[module]();
}

void RegisterScriptingClassTable(ScriptingClassTableFunction builder, ScriptingClassTableFunction clear)
{
    if (!s_ClassTableBuilders.IsRegistered(builder))
        (void)s_ClassTableBuilders.Register(builder);
    if (!s_ClassTableClears.IsRegistered(clear))
        (void)s_ClassTableClears.Register(clear);
}

const CallbackArray<>& GetScriptingClassTableBuilders()
{
    return s_ClassTableBuilders;
}

const CallbackArray<>& GetScriptingClassTableClears()
{
    return s_ClassTableClears;
}

// Modules whose getter has not run yet are not in the list and stay unbuilt until their first use.
void RebuildScriptingClassTables()
{
    s_ClassTableBuilders.Invoke();
}

void ClearScriptingClassTables()
{
    s_ClassTableClears.Invoke();
}

CoreScriptingClasses* GetCoreScriptingClasses()
{
    return static_cast<CoreScriptingClasses*>(GetModuleClassTable<kScriptingTableCore>());
}
PhysicsScriptingClasses* GetPhysicsScriptingClasses()
{
    return static_cast<PhysicsScriptingClasses*>(GetModuleClassTable<kScriptingTablePhysics>());
}
AnimationScriptingClasses* GetAnimationScriptingClasses()
{
    return static_cast<AnimationScriptingClasses*>(GetModuleClassTable<kScriptingTableAnimation>());
}
UIScriptingClasses* GetUIScriptingClasses()
{
    return static_cast<UIScriptingClasses*>(GetModuleClassTable<kScriptingTableUI>());
}
AudioScriptingClasses* GetAudioScriptingClasses()
{
    return static_cast<AudioScriptingClasses*>(GetModuleClassTable<kScriptingTableAudio>());
}
IMGUIScriptingClasses* GetIMGUIScriptingClasses()
{
    return static_cast<IMGUIScriptingClasses*>(GetModuleClassTable<kScriptingTableIMGUI>());
}
TextRenderingScriptingClasses* GetTextRenderingScriptingClasses()
{
    return static_cast<TextRenderingScriptingClasses*>(GetModuleClassTable<kScriptingTableTextRendering>());
}
VeltoConnectScriptingClasses* GetVeltoConnectScriptingClasses()
{
    return static_cast<VeltoConnectScriptingClasses*>(GetModuleClassTable<kScriptingTableVeltoConnect>());
}
VeltoWebRequestScriptingClasses* GetVeltoWebRequestScriptingClasses()
{
    return static_cast<VeltoWebRequestScriptingClasses*>(GetModuleClassTable<kScriptingTableVeltoWebRequest>());
}
XRScriptingClasses* GetXRScriptingClasses()
{
    return static_cast<XRScriptingClasses*>(GetModuleClassTable<kScriptingTableXR>());
}

// Compares the whole className, outer part included, within the player-loop range of the core
// table, building the table if needed. Null means that the name is not in that range or that its
// class was not found in the assembly.
ScriptingClassPtr FindCorePlayerLoopClass(const char* nestedName)
{
    const ScriptingClassTableDescription& description = GetScriptingClassTableDescription(kScriptingTableCore);
    // Views the struct as plain slots so that one index serves both the member list and the
    // handles.
    void* const* slots = reinterpret_cast<void* const*>(GetCoreScriptingClasses());
    for (int i = kCorePlayerLoopFirstSlot; i < kCorePlayerLoopFirstSlot + kCorePlayerLoopTypeCount; ++i)
        if (std::strcmp(description.members[i].className, nestedName) == 0)
            return static_cast<ScriptingClassPtr>(slots[i]);
    return nullptr;
}
