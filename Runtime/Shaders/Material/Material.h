#pragma once
// Material (class 21): a shader paired with the values of its properties, a set of enabled shader
// keywords, a render-queue override, per-material tag overrides and a list of disabled passes.
// It keeps two forms of its values: the saved maps (what is stored and what a copy inherits) and the
// render-side snapshot (SharedMaterialData) whose property sheet is what drawing reads. Setters write
// the snapshot's sheet directly; the saved map is touched only where it has the entry. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/CoreString.h"

class ComputeBuffer;
class Texture;
struct ShaderPassContext;
namespace Prism
{
    class Pass;
}

enum { kMaterialEngineHideFlags = 61 };

class Material : public NamedObject
{
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    const TypeRecord* GetType() const override { return TYPEOF(Material); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetAdditionalMemorySize() const override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- Creation and copies --------------------------------------------------------------------
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateMaterialFromMaterial(Material& source, int hideFlags);
    void CopySettingsFromOther(Material& source);
    void CopyPropertiesFromMaterial(Material& source);
    // The renderer's own copy of the material (null: the pipeline default), made on first use.
    static Material* GetInstantiatedMaterial(Material* material, const Object& renderer, bool skipWarning);

    // --- Built-in materials ---------------------------------------------------------------------
    static void CreateDefault();
    static Material* GetDefault();
    static Material* GetDefaultStandard();
    static Material* GetDefaultForPipeline();
    static Material* GetStencilWriteMaterial();
    // Forgets the cached built-in materials (they are not destroyed here).
    static void ForgetDefaults();

    // --- Shader, queue and passes ---------------------------------------------------------------
    // The shader, or the error shader when it names none.
    Shader* GetShader() const;
    Shader* GetShaderPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetActualRenderQueue() const;
    int GetPassCount() const;
    int SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex);
    int SetPassWithShader(Prism::Pass& pass, ShaderPassContext& context, Shader* shader, int passIndex);

    // --- Properties (name ids) ------------------------------------------------------------------
    void SetFloatFromScript(int32_t name, float value);
    void SetColorFromScript(int32_t name, const Vector4f& color);
    void SetColorIndexed(int32_t name, int component, float value);
    void SetVectorUnsaved(int32_t name, const Vector4f& value);
    void SetMatrixFromScript(int32_t name, const Matrix4x4f& value);
    void SetFloatArray(int32_t name, const float* values, int count);
    void SetVectorArray(int32_t name, const Vector4f* values, int count);
    void SetMatrixArray(int32_t name, const Matrix4x4f* values, int count);
    void SetTextureFromScript(int32_t name, Texture* texture);
    void SetTextureScaleAndOffset(int32_t name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetIndexed(int32_t name, int component, float value);
    void SetTextureOffsetFromScript(int32_t name, const Vector2f& offset);
    void SetTextureScaleFromScript(int32_t name, const Vector2f& scale);
    // The buffer's id (0 for null or a buffer without device buffer).
    void SetBufferFromScript(int32_t name, const ComputeBuffer* buffer);
    void SetComputeBuffer(int32_t name, int32_t bufferID);
    bool HasPropertyFromScript(int32_t name);
    float GetFloatFromScript(int32_t name);
    Vector4f GetColorFromScript(int32_t name);
    Texture* GetTextureFromScript(int32_t name);
    Vector4f GetTextureScaleAndOffsetFromScript(int32_t name);

    // --- Keywords, tags, misc -------------------------------------------------------------------
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name);
    void SetShaderKeywords(const ShaderKeywordSet& keywords);
    void SetShaderKeywordNames(const std::vector<core::string>& names);
    const core::string& GetShaderKeywordString() const { return m_ShaderKeywords; }
    // How the material's emission takes part in global illumination (stored as is).
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    core::string GetTag(const char* tagName, bool activeSubShaderOnly, const char* defaultValue);
    int32_t GetTagValueID(int32_t tag, bool activeSubShaderOnly);
    void SetOverrideTag(int32_t tag, int32_t value);
    uint32_t ComputeCRC();
    void ClearProperties();
    // Every live material whose snapshot names the shader (null: snapshots without shader) moves to
    // the error shader.
    static void OnShaderDeleted(Shader* shader);

    // --- Snapshots ------------------------------------------------------------------------------
    SharedMaterialData* TryAcquireSharedMaterialData();
    SharedMaterialData* AcquireSharedMaterialData();
    const SharedMaterialData* GetSharedMaterialData() const { return m_SharedData; }
    void BuildProperties();
    void UpdateStateKeys();
    void UnshareMaterialData();

    SavedShaderProperties& GetSavedProperties() { return m_SavedProperties; }
    int32_t GetOwnerRenderer() const { return m_OwnerRenderer; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    // The snapshot's instancing flag follows, so the next draw sees the change.
    void SetEnableInstancingVariants(bool enable);

private:
    void EnsureSharedData();
    void MakeValid();
    void OnPropertyChanged(int32_t name);
    void OnKeywordsChanged();
    void ApplyShaderChange();
    bool ShouldReportMissingProperty() const;
    void ReportMissingProperty(const char* format, int32_t name) const;

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRenderer = 0;
    SavedShaderProperties m_SavedProperties;
    core::string m_ShaderKeywords;
    SharedMaterialData* m_SharedData = nullptr;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
};

// The texture object of a saved texture reference as the property sheet reads it (null for none).
const ShaderTextureSource* ResolveMaterialTexture(int32_t instanceID);

// What the scripting Material.SetPass did last: the shader it applied and the pass result (-1 on
// failure). A shader that is rebuilt, demoted or deleted forgets it.
struct MaterialSetPassMemory
{
    int32_t shaderID = 0;
    int32_t result = -1;
};
MaterialSetPassMemory& GetMaterialSetPassMemory();
// The scripting Material.SetPass: a pass index outside the material's passes is refused with an
// error; else the pass of subshader 0 is applied with the global pass context and remembered. True
// when the pass was applied.
bool SetMaterialPassFromScript(Material& material, int passIndex);
void ForgetMaterialSetPassOfShader(int32_t shaderID);

// Hands the class's factory to the object model.
void ProvideMaterialClassImplementation();
