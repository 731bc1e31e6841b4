#pragma once
// The runtime shader a loaded Shader draws with: subshaders, each a list of passes, each pass a render
// state with its programs. Built once from the parsed form (BuildRuntimeShader); afterwards the passes
// the device cannot run are removed and the active subshader, the per-lighting-path choices and the
// render queue are decided on it. Passes are shared by reference between subshaders and the copies a
// fallback contributes. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class ShaderPropertySheet;
class GrabPassCache;
struct ShaderPassContext;
struct RenderStateOverride;
struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;

namespace Prism
{
    enum PassKind
    {
        kPassKindNormal = 0,
        kPassKindGrab = 2,
    };
    enum
    {
        kLightingPathCount = 6,
        kPassLightingSoftVegetation = 1,
        kPassLightingOnlyDirectional = 2,
    };

    // The lighting path bit of a pass type, or -1.
    int GetPassTypeLightingPath(int passType);

    class Pass
    {
    public:
        explicit Pass(int kind);
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        void AddRef() { ++m_RefCount; }
        // The last reference destroys the pass.
        void Release();
        int GetRefCount() const { return m_RefCount; }

        // The pass type from the LIGHTMODE tag and the lighting flags from "REQUIREOPTIONS" and
        // "PASSFLAGS".
        void ComputePassInfo();
        // Whether the device can run the pass; a normal pass lacking a vertex or fragment program says
        // so on the console.
        bool IsSupported(const char* shaderName) const;
        bool HasTag(int32_t name) const { return m_Tags.find(name) != m_Tags.end(); }
        int32_t GetTag(int32_t name) const;

        // Makes the engine's device ready to draw with the pass. A normal pass chooses its
        // sub-programs for the context's keywords (the error shader's first pass's when it cannot
        // draw, `shader` then queued for the error shader or a subshader recheck), binds them with the
        // local and global sheets and sets its states; the result is the vertex sub-program's required
        // channels, or -1 without one. A grab pass grabs through the cache, or directly without one,
        // and gives -1. The chosen sub-programs go to `outPrograms` when given (cleared for a grab).
        int ApplyPass(uint32_t stateKey, const ShaderPropertySheet* local, ShaderPassContext& context, const Shader* shader, GrabPassCache* grabCache,
                      SubProgram* outPrograms[kShaderStageSlotCount], const RenderStateOverride* stateOverride);

        PassState m_State;
        core::string m_Name;
        int m_Kind;
        uint8_t m_LightingFlags = 0;
        ShaderTagMap m_Tags;
        FastPropertyName m_GrabTextureName;
        std::vector<int32_t> m_UsedPropertyIds;
        int m_PassType = kPassAlways;
        bool m_HasInstancingVariant = false;
        bool m_HasProceduralInstancingVariant = false;

        // Called through Release only (public for the allocator).
        ~Pass() = default;

    private:
        int m_RefCount = 1;
    };

    class SubShader
    {
    public:
        SubShader() = default;
        ~SubShader();
        SubShader(const SubShader&) = delete;
        SubShader& operator=(const SubShader&) = delete;

        // Takes over the caller's reference.
        void AppendPass(Pass* pass);
        // True when the subshader stays usable; unsupported passes are removed (with every pass of
        // their type and lighting path), a lone grab pass too.
        bool CheckAndRemoveUnsupportedPasses(const char* shaderName);
        // Appends every pass of the name (byte-exact), each with one more reference.
        void FindPassesByName(const char* name, dynamic_array<Pass*>& out) const;
        static SubShader* CloneForFallback(const SubShader& source);
        int FindFirstPassOfLightMode(int32_t valueId) const;
        int32_t GetTag(int32_t name) const;
        // Rebuilds m_PassIndexByLightMode from the passes' LIGHTMODE values.
        void BuildPassIndexByLightMode();

        Pass* GetPass(int index) const { return m_Passes[index]; }
        int GetPassCount() const { return m_PassCount; }

        dynamic_array<Pass*> m_Passes;
        dynamic_array<uint16_t> m_PassIndexByLightMode;
        int m_PassCount = 0;
        ShaderTagMap m_Tags;
        int32_t m_LOD = 0;
        uint32_t m_PathMask = 0;
        bool m_HasForwardAddPass = false;
        bool m_ForwardBaseOnlyDirectional = false;
        bool m_ForwardAddSupportsShadows = false;
        bool m_HasLightingPasses = false;
        bool m_CanCastShadows = true;
        int32_t m_ShadowCasterPassIndex = -1;
        int32_t m_Queue = -1;
    };

    struct NamedDependency
    {
        core::string name;
        core::string shaderName;
    };

    class RuntimeShader
    {
    public:
        RuntimeShader();
        ~RuntimeShader();
        RuntimeShader(const RuntimeShader&) = delete;
        RuntimeShader& operator=(const RuntimeShader&) = delete;

        // Recomputes the subshaders' derived fields, the per-path choices, the active subshader, the
        // queue and the projector and batching flags. `shader` (may be null) names the messages.
        void ChooseActiveSubShader(const Shader* shader);
        void SetMaximumLOD(const Shader* shader, int32_t lod);
        void ResolveFallback(const SerializedShader& parsed, const Shader* owner, dynamic_array<PPtr<Shader>>& dependencies, bool baked);
        void ResolveDependencies(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked);
        void MoveUnsupportedSubShaders();
        void RemoveUnsupportedSubShaders();
        int32_t GetTag(int32_t name, bool activeOnly) const;
        int32_t GetQueue(int subShaderIndex) const;

        int GetSubShaderCount() const { return int(m_SubShaders.size()); }
        SubShader& GetSubShader(int index) const { return *m_SubShaders[index]; }
        SubShader& GetActiveSubShader() const { return *m_SubShaders[m_ActiveSubShaderIndex]; }

        std::vector<SubShader*> m_SubShaders;
        std::vector<SubShader*> m_RemovedSubShaders;
        int32_t m_BestSubShaderForPath[kLightingPathCount] = {-1, -1, -1, -1, -1, -1};
        int32_t m_ActiveSubShaderIndex = 0;
        int32_t m_Queue = 2000;
        int32_t m_MaximumLOD = -1;
        bool m_IgnoreProjector = false;
        uint8_t m_DisableBatching = 0;
        bool m_HasLightingPasses = false;
        dynamic_array<int32_t> m_StatePropertyIds;
        ShaderPropertySheet* m_DefaultProperties = nullptr;
        core::string m_Name, m_CustomEditorName, m_FallbackName;
        std::vector<NamedDependency> m_Dependencies;
    };

    // The global maximum level of detail (a runtime shader whose own maximum is -1 uses it).
    int32_t GetGlobalMaximumLOD();
    void SetGlobalMaximumLOD(int32_t lod);
}

// The runtime shader of a parsed form, or null when no subshader survives (with a console line unless
// the form disables it). Without `baked` the dependency list is emptied and refilled with the shaders
// found by name.
Prism::RuntimeShader* BuildRuntimeShader(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader& shader);

// The shader a runtime shader build names (fallback, use-pass, named dependency). Baked: only among
// the listed dependencies, by their names or the name's current built-in name. Otherwise through the
// shader name table, the found shader joining the dependency list. A found shader not yet built is
// built first.
Shader* FindShaderDependency(const core::string& name, dynamic_array<PPtr<Shader>>& dependencies, bool baked);
