/*
 * Holds the process-wide plug-in state: a GUID-to-interface map, the shader-compiler
 * configuration, an event-id counter and two lists of extension plug-ins. A runtime initialisation
 * pass creates the map and configuration and registers the graphics interface in the map; cleanup
 * empties the lists and frees both objects. Plug-ins reach the map through a constant function
 * table, handed out only while the map exists. The lists are separate from the map's lifetime:
 * records can be added before it is created, and destruction clears them.
 */
#include "Runtime/GfxDevice/PluginInterface.h"

#include <atomic>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    typedef std::map<PluginInterfaceGUID, IPluginInterface*> InterfaceMap;
    InterfaceMap* s_Interfaces = nullptr;
    VeltoShaderCompilerExtPluginConfigure* s_Configure = nullptr;
    // Counts from 9, and creating the registry sets it back to 9. A first reservation of 4 ids
    // returns 13, and the next one counts on from 13.
    std::atomic<int> s_NextEventId{9};
    std::vector<RenderEventPluginRecord> s_RenderEventPlugins;
    std::vector<ShaderCompilerExtPluginRecord> s_ShaderCompilerExtPlugins;

    IPluginInterface* FindInterfaceByWords(uint64_t high, uint64_t low)
    {
        if (s_Interfaces == nullptr)
            return nullptr;
        InterfaceMap::const_iterator it = s_Interfaces->find(PluginInterfaceGUID{high, low});
        return it == s_Interfaces->end() ? nullptr : it->second;
    }

    // Without a registry the interface is dropped silently.
    void AddInterfaceByWords(uint64_t high, uint64_t low, IPluginInterface* ptr)
    {
        if (s_Interfaces != nullptr)
            s_Interfaces->emplace(PluginInterfaceGUID{high, low}, ptr);  // keeps a GUID's first interface
    }

    IPluginInterface* FindInterface(const PluginInterfaceGUID* guid) { return guid == nullptr ? nullptr : FindInterfaceByWords(guid->high, guid->low); }

    void AddInterface(const PluginInterfaceGUID* guid, IPluginInterface* ptr)
    {
        if (guid != nullptr)
            AddInterfaceByWords(guid->high, guid->low, ptr);
    }

    const PluginInterfaces s_InterfacesTable = {&FindInterface, &AddInterface, &FindInterfaceByWords, &AddInterfaceByWords};

    void AddDeviceEventListener(GraphicsDeviceEventCallback callback)
    {
        GetGlobalCallbacks().onGfxDeviceEvent.Register(callback);
    }

    void RemoveDeviceEventListener(GraphicsDeviceEventCallback callback)
    {
        GetGlobalCallbacks().onGfxDeviceEvent.Unregister(callback);
    }

    // Wraps like the atomic counter itself rather than overflowing.
    int AllocateEventIds(int count) { return int(uint32_t(s_NextEventId.fetch_add(count)) + uint32_t(count)); }

    // The add and remove listener entries have the same type, so swapping them would still
    // compile; keep the order of the struct's fields.
    PluginGraphicsInterface s_GraphicsInterface = {&QueryRendererId, &AddDeviceEventListener, &RemoveDeviceEventListener, &AllocateEventIds};

    void CreateRegistryCallback(void*) { CreatePluginInterfaceRegistry(); }
    void DestroyRegistryCallback(void*) { DestroyPluginInterfaceRegistry(); }
    RegisterRuntimeInitializeAndCleanup s_PluginInterfaceRegistration(&CreateRegistryCallback, &DestroyRegistryCallback);
}

// A table pointer kept past shutdown still points at static storage: its finds then return null
// and its adds do nothing.
const PluginInterfaces* GetPluginInterfaces() { return s_Interfaces != nullptr ? &s_InterfacesTable : nullptr; }

void CreatePluginInterfaceRegistry()
{
    // A repeated call changes nothing, so ids already reserved are not handed out again by a
    // counter reset.
    if (s_Interfaces != nullptr)
        return;
    s_Interfaces = VELTO_NEW(InterfaceMap, kMemPermanent);
    s_Configure = VELTO_NEW(VeltoShaderCompilerExtPluginConfigure, kMemShader);
    s_NextEventId.store(9);
    // Goes through the map, so it has to follow the map's creation or the registration would be
    // lost.
    AddInterface(&kGraphicsInterfaceGUID, reinterpret_cast<IPluginInterface*>(&s_GraphicsInterface));
}

void DestroyPluginInterfaceRegistry()
{
    ClearExtensionPlugins();
    if (s_Configure != nullptr)
    {
        VELTO_DELETE(s_Configure, kMemShader);
        s_Configure = nullptr;
    }
    if (s_Interfaces != nullptr)
    {
        // Frees the map alone; the interfaces it points to remain their registrants' property.
        VELTO_DELETE(s_Interfaces, kMemPermanent);
        s_Interfaces = nullptr;
    }
}

void AddRenderEventPlugin(const RenderEventPluginRecord& record) { s_RenderEventPlugins.push_back(record); }

void DispatchRenderEvent(int eventID, void* data)
{
    // The list is walked in place, so a callback must not add or clear render-event plug-ins.
    for (const RenderEventPluginRecord& plugin : s_RenderEventPlugins)
        if (plugin.onEvent != nullptr)
            plugin.onEvent(eventID, data);
}

bool AskRenderEventPlugins(int queryID, int mode)
{
    // Needed for mode 0, which would otherwise answer true for an empty list.
    if (s_RenderEventPlugins.empty())
        return false;
    bool anyTrue = false;
    for (const RenderEventPluginRecord& plugin : s_RenderEventPlugins)
    {
        if (plugin.onQuery == nullptr)
            continue;
        // Asked before the results are combined, so an earlier true does not short-circuit the
        // later plug-ins' callbacks.
        const bool answer = plugin.onQuery(queryID, nullptr);
        anyTrue = anyTrue || answer;
    }
    switch (mode)
    {
        case 0: return !anyTrue;
        case 1: return anyTrue;
        default: return false;
    }
}

void AddShaderCompilerExtPlugin(const ShaderCompilerExtPluginRecord& record) { s_ShaderCompilerExtPlugins.push_back(record); }

bool AnyPluginHandlesProgramKind(int kind)
{
    // The masks have 32 bits, and shifting by a negative amount or by 32 or more is undefined.
    if (kind < 0 || kind >= 32)
        return false;
    for (const ShaderCompilerExtPluginRecord& plugin : s_ShaderCompilerExtPlugins)
        if ((plugin.programKindMask >> kind) & 1u)
            return true;
    return false;
}

bool AnyPluginHandlesGpuProgramType(int programType)
{
    if (programType < 0 || programType >= 32)
        return false;
    for (const ShaderCompilerExtPluginRecord& plugin : s_ShaderCompilerExtPlugins)
        if ((plugin.gpuProgramTypeMask >> programType) & 1u)
            return true;
    return false;
}

void VeltoShaderCompilerExtPluginConfigure::ClaimKeyword(const char* name)
{
    if (name == nullptr)
        return;
    const int index = ShaderKeywordMap::Create(name);
    // Four 64-bit words cover indices 0 to 255, and an index outside that range is not recorded.
    // Index 70 sets bit 6 of word 1 (70 >> 6 is 1, 70 & 63 is 6).
    if (index >= 0 && index < 256)
        m_ReservedKeywords[index >> 6] |= uint64_t(1) << (index & 63);
}

VeltoShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure() { return s_Configure; }

bool KeywordSetHasReservedKeywords(const ShaderKeywordSet& keywords)
{
    if (s_Configure == nullptr)
        return false;
    const uint64_t* reserved = s_Configure->GetReservedKeywords();
    // Compares word by word, which relies on the keyword set using the same index-to-bit layout as
    // the reserved words.
    for (int i = 0; i < 4; ++i)
        if ((keywords.words[i] & reserved[i]) != 0)
            return true;
    return false;
}

void ClearExtensionPlugins()
{
    // Drops the records only; their handles are not released here.
    s_RenderEventPlugins.clear();
    s_ShaderCompilerExtPlugins.clear();
}
