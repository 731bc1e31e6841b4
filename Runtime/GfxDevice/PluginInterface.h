#pragma once
// The interfaces native plug-ins and engine modules exchange: a registry of function tables keyed by
// 128-bit GUIDs, the graphics interface registered in it (renderer id, device-event listeners,
// event-id reservation), and the two lists of extension plug-ins that rendering and the shader loader
// consult (render-event plug-ins and shader-compiler-extension plug-ins). No plug-in loader exists
// yet: outside tests both lists stay empty and every query answers as for an empty list.
#include <cstdint>

struct ShaderKeywordSet;

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};
inline bool operator<(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

struct IPluginInterface;

// The registry's entry points, in the order plug-ins receive them.
struct PluginInterfaces
{
    IPluginInterface* (*FindInterface)(const PluginInterfaceGUID* guid);
    // A second registration of a GUID keeps the first interface.
    void (*AddInterface)(const PluginInterfaceGUID* guid, IPluginInterface* ptr);
    IPluginInterface* (*FindInterfaceByWords)(uint64_t high, uint64_t low);
    void (*AddInterfaceByWords)(uint64_t high, uint64_t low, IPluginInterface* ptr);
};

typedef void (*GraphicsDeviceEventCallback)(int eventType);

// The graphics interface, registered under kGraphicsInterfaceGUID.
struct PluginGraphicsInterface
{
    // The renderer id recorded by the last device-initialise event (event 0).
    int (*QueryRendererId)();
    void (*AddDeviceEventListener)(GraphicsDeviceEventCallback callback);
    void (*RemoveDeviceEventListener)(GraphicsDeviceEventCallback callback);
    // Reserves `count` event ids; the counter's value after the reservation (the counter starts at 9).
    int (*AllocateEventIds)(int count);
};
constexpr PluginInterfaceGUID kGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

// The registry's table; null before start-up and after shutdown.
const PluginInterfaces* GetPluginInterfaces();
// Start-up and shutdown of the registry, the compiler-extension configuration and the graphics
// interface (run with the runtime initialisation passes; tests call them to start afresh).
void CreatePluginInterfaceRegistry();
void DestroyPluginInterfaceRegistry();

// Render-event plug-ins.
struct RenderEventPluginRecord
{
    void* handle;
    void (*onEvent)(int eventID, void* data);
    bool (*onQuery)(int queryID, void* data);
};
void AddRenderEventPlugin(const RenderEventPluginRecord& record);
// Calls every plug-in's event callback, in list order.
void DispatchRenderEvent(int eventID, void* data);
// False for an empty list. Mode 1: whether some plug-in answers true; mode 0: whether none does;
// mode 2: asks them all and answers false; other modes: false.
bool AskRenderEventPlugins(int queryID, int mode);

// Shader-compiler-extension plug-ins.
struct ShaderCompilerExtPluginRecord
{
    void* handle;
    void* reserved;
    uint32_t gpuProgramTypeMask;  // bit n: program type n
    uint32_t programKindMask;     // bit n: program kind n
};
static_assert(sizeof(void*) != 8 || sizeof(ShaderCompilerExtPluginRecord) == 24);
void AddShaderCompilerExtPlugin(const ShaderCompilerExtPluginRecord& record);
bool AnyPluginHandlesProgramKind(int kind);
bool AnyPluginHandlesGpuProgramType(int programType);

// What compiler-extension plug-ins configure: keywords they reserve and two masks.
class IVeltoShaderCompilerExtPluginConfigure
{
public:
    virtual ~IVeltoShaderCompilerExtPluginConfigure() = default;
    virtual void ClaimKeyword(const char* name) = 0;
    virtual void OrMaskA(uint32_t value) = 0;
    virtual void OrMaskB(uint32_t value) = 0;
};

class VeltoShaderCompilerExtPluginConfigure final : public IVeltoShaderCompilerExtPluginConfigure
{
public:
    void ClaimKeyword(const char* name) override;
    void OrMaskA(uint32_t value) override { m_MaskA |= value; }
    void OrMaskB(uint32_t value) override { m_MaskB |= value; }

    const uint64_t* GetReservedKeywords() const { return m_ReservedKeywords; }
    uint32_t GetMaskA() const { return m_MaskA; }
    uint32_t GetMaskB() const { return m_MaskB; }

private:
    uint64_t m_ReservedKeywords[4] = {};
    uint32_t m_MaskA = 0;
    uint32_t m_MaskB = 0;
};
// Null before start-up and after shutdown.
VeltoShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure();
// Whether the set holds a keyword a plug-in reserved.
bool KeywordSetHasReservedKeywords(const ShaderKeywordSet& keywords);

// Empties both plug-in lists (shutdown, and tests).
void ClearExtensionPlugins();

// What a plug-in's custom blit callback receives (event 6): the source texture (0: none), the
// destination colour surface (null: none), the command word and the two argument words.
struct RenderSurfaceBase;
struct PluginCustomBlitParams
{
    uint32_t sourceTexture;
    RenderSurfaceBase* destination;
    uint32_t command;
    uint32_t argument0;
    uint32_t argument1;
};

// What a plug-in's texture update callback receives (events 7 and 8): the data it supplies, the
// caller's word, the texture and, filled by the device, its format, size and bytes per pixel.
struct PluginTextureUpdateParams
{
    void* data;
    uint32_t userData;
    uint32_t textureID;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
};
static_assert(sizeof(PluginTextureUpdateParams) == 32, "the record plug-ins read");
