/*
 * Implements materials as two layers: saved values held by the object, and a reference-counted
 * snapshot, SharedMaterialData, that drawing reads. BuildProperties fills the snapshot from the
 * shader's defaults and lays the saved values over them. Setters update both layers where they
 * can, then OnPropertyChanged marks the state keys stale if the shader depends on that name.
 * Others may hold the snapshot, so setters call UnshareMaterialData before writing to it. Transfer
 * handles the stored form, after which AwakeAfterLoad rebuilds the snapshot; SetPass and
 * AcquireSharedMaterialData bring a stale one up to date before use.
 */
#include "Runtime/Shaders/Material/Material.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/MaterialStoredForm.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The stored text for property id -1. PropertyNameText writes it and PropertyIdOfText turns it
    // back into -1, so the pair has to stay in step.
    const char kNoPropertyName[] = "<noninit>";

    // Plain pointers that keep nothing alive. The destructor and CleanupBeforeDelete clear
    // whichever one points at the dying material, so the getters do not answer a deleted object.
    Material* s_DefaultMaterial = nullptr;
    Material* s_DefaultStandardMaterial = nullptr;
    Material* s_StencilWriteMaterial = nullptr;
    MaterialSetPassMemory s_SetPassMemory;

    // The sheet's view of a texture object.
    class TextureAsSource : public ShaderTextureSource
    {
    public:
        const Texture* texture = nullptr;
        int32_t GetOwnTextureID() const override { return int32_t(texture->GetTextureID().id); }
        int32_t GetSamplingTextureID() const override { return int32_t(texture->GetTextureID().id); }
        int32_t GetDimension() const override { return texture->GetDimension(); }
        int32_t GetGPUWidth() const override { return texture->GetDeviceWidth(); }
        int32_t GetGPUHeight() const override { return texture->GetDeviceHeight(); }
        int32_t GetDataWidth() const override { return texture->GetDataWidth(); }
        int32_t GetDataHeight() const override { return texture->GetDataHeight(); }
        float GetTexelSizeX() const override
        {
            float x, y;
            texture->GetTexelSize(x, y);
            return x;
        }
        float GetTexelSizeY() const override
        {
            float x, y;
            texture->GetTexelSize(x, y);
            return y;
        }
        Vector4f GetHDRDecodeValues(bool) const override { return Vector4f(1, 1, 0, 0); }
        int32_t IsMultisampledBinding() const override { return texture->IsBoundMultisampled() ? 1 : 0; }
    };
    // One view per thread, pointed at another texture by each SourceOf call. A pointer from
    // SourceOf or ResolveMaterialTexture describes its texture only until the next such call on
    // the same thread.
    thread_local TextureAsSource t_TextureSource;

    const ShaderTextureSource* SourceOf(const Texture* texture)
    {
        if (texture == nullptr)
            return nullptr;
        t_TextureSource.texture = texture;
        return &t_TextureSource;
    }

    // Id 0 means no texture, and an id whose object is not a texture also gives null.
    Texture* DereferenceTexture(int32_t instanceID) { return instanceID != 0 ? dynamic_engine_cast<Texture>(PPtr<Object>(instanceID)) : nullptr; }

    const char* PropertyNameText(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return id == -1 ? kNoPropertyName : name.GetName();
    }

    int32_t PropertyIdOfText(const core::string& text)
    {
        if (std::strcmp(text.c_str(), kNoPropertyName) == 0)
            return -1;
        FastPropertyName name;
        name.Init(text.c_str());
        return name.index;
    }

    // Gives a bare object; the callers run AwakeAfterLoad on it, which makes sure it has a
    // snapshot.
    Material* NewMaterialFromCode()
    {
        return static_cast<Material*>(ProduceObjectFromType(TYPEOF(Material), TYPEOF(Material), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A new material as created by engine code: reset, then awake.
    Material* CreateFreshMaterial()
    {
        Material* material = NewMaterialFromCode();
        material->Reset();
        material->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return material;
    }

    // --- Stored form of the saved values -------------------------------------------------------
    typedef MaterialLegacyPropertyKey LegacyPropertyKey;
    typedef MaterialStoredTexEnv StoredTexEnv;
    template<class Key, class Value>
    using StoredPair = MaterialStoredPair<Key, Value>;

    // These overloads let TransferSavedMap use one body for both plain string keys and the legacy
    // key that wraps the name.
    const core::string& KeyText(const core::string& key) { return key; }
    const core::string& KeyText(const LegacyPropertyKey& key) { return key.name; }
    void SetKeyText(core::string& key, const char* text) { key.assign(text); }
    void SetKeyText(LegacyPropertyKey& key, const char* text) { key.name.assign(text); }

    StoredTexEnv ToStored(const SavedTextureEnv& env)
    {
        StoredTexEnv stored;
        stored.m_Texture = TextureReference(env.textureInstanceID);
        stored.m_Scale = env.scale;
        stored.m_Offset = env.offset;
        return stored;
    }
    SavedTextureEnv FromStored(const StoredTexEnv& stored)
    {
        SavedTextureEnv env;
        env.textureInstanceID = stored.m_Texture.GetInstanceID();
        env.scale = stored.m_Scale;
        env.offset = stored.m_Offset;
        return env;
    }
    float ToStored(float value) { return value; }
    float FromStored(float value) { return value; }
    ColorRGBAf ToStored(const Vector4f& value) { return ColorRGBAf(value.x, value.y, value.z, value.w); }
    Vector4f FromStored(const ColorRGBAf& value) { return Vector4f(value.r, value.g, value.b, value.a); }

    // One saved map: written as a list sorted by the name text, read into an emptied map where a
    // repeated name keeps its first value.
    template<class Key, class Stored, class TransferFunction, class Map>
    void TransferSavedMap(TransferFunction& transfer, Map& map, const char* name)
    {
        dynamic_array<StoredPair<Key, Stored>> pairs(kMemTempAlloc);
        // The list is filled only for writing. A read replaces it, and a type tree needs just the
        // layout of its elements.
        if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
        {
            for (const auto& entry : map)
            {
                StoredPair<Key, Stored> pair;
                SetKeyText(pair.first, PropertyNameText(entry.first));
                pair.second = ToStored(entry.second);
                pairs.push_back(pair);
            }
            // Sorting by text makes the written order independent of the numeric ids the map is
            // keyed by.
            std::sort(pairs.begin(), pairs.end(), [](const StoredPair<Key, Stored>& a, const StoredPair<Key, Stored>& b) {
                return CoreStringLess()(KeyText(a.first), KeyText(b.first));
            });
        }
        transfer.TransferWithTypeString(pairs, name, "map");
        // When the data lacks this property the map keeps what it held, rather than being emptied.
        if (!transfer.IsReading() || !transfer.DidReadLastProperty())
            return;
        map.clear();
        for (const StoredPair<Key, Stored>& pair : pairs)
            map.emplace(PropertyIdOfText(KeyText(pair.first)), FromStored(pair.second));
    }

    template<class Key, class TransferFunction>
    void TransferSavedMaps(TransferFunction& transfer, SavedShaderProperties& saved)
    {
        TransferSavedMap<Key, StoredTexEnv>(transfer, saved.textures, "m_TexEnvs");
        TransferSavedMap<Key, float>(transfer, saved.floats, "m_Floats");
        TransferSavedMap<Key, ColorRGBAf>(transfer, saved.colors, "m_Colors");
    }

    // Groups the three saved maps under one named node in the stored form. It only points at the
    // material's values and so must not outlive them.
    struct StoredPropertySheet
    {
        SavedShaderProperties* saved;
        static const char* GetTypeString() { return "VeltoPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            // Older data wraps each name in a key struct. Both forms end up in the same maps, so
            // the rest of the code does not see the difference.
            if (transfer.IsOldVersion(2))
                TransferSavedMaps<LegacyPropertyKey>(transfer, *saved);
            else
                TransferSavedMaps<core::string>(transfer, *saved);
        }
    };

    typedef MaterialStoredPair<core::string, core::string> StringPair;
}

// --- Construction ----------------------------------------------------------------------------

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

// Covers objects destroyed without CleanupBeforeDelete. When that has already run, m_SharedData is
// null and nothing is released twice.
Material::~Material()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
    if (s_DefaultMaterial == this)
        s_DefaultMaterial = nullptr;
    if (s_DefaultStandardMaterial == this)
        s_DefaultStandardMaterial = nullptr;
    if (s_StencilWriteMaterial == this)
        s_StencilWriteMaterial = nullptr;
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = CreateSharedMaterialData();
}

// Copy on write: with a count of 1 this material is the only holder and goes on in place. With 2
// or more, the other holders keep the old snapshot unchanged while this material moves to a copy.
// A reference to the snapshot taken before the call may therefore point at the old one, so take it
// afterwards.
void Material::UnshareMaterialData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = CopySharedMaterialData(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::CleanupBeforeDelete()
{
    if (m_SharedData != nullptr)
    {
        // In place even when shared: holders keep drawing, but no new acquisition succeeds.
        m_SharedData->SetFlag(SharedMaterialData::kValid, false);
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    if (s_DefaultMaterial == this)
        s_DefaultMaterial = nullptr;
    if (s_DefaultStandardMaterial == this)
        s_DefaultStandardMaterial = nullptr;
    if (s_StencilWriteMaterial == this)
        s_StencilWriteMaterial = nullptr;
    NamedObject::CleanupBeforeDelete();
}

// Drops what was chosen for the previous shader, the custom queue and the RenderType override,
// then rebuilds the snapshot for the present one.
void Material::ApplyShaderChange()
{
    m_CustomRenderQueue = -1;
    // A value of 0 leaves the tag without an override in effect, since GetTagValueID accepts only
    // values above 0.
    SetOverrideTag(kShaderTagRenderType, 0);
    UnshareMaterialData();
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
    BuildProperties();
}

void Material::Reset()
{
    NamedObject::Reset();
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.Clear(true);
    m_SharedData->SetFlag(SharedMaterialData::kValid, false);
    m_SavedProperties = SavedShaderProperties();
    m_SharedData->shader = m_Shader;
    // With neither a shader nor a default one there is nothing to build from. The snapshot stays
    // marked invalid, so a later MakeValid tries again.
    if (static_cast<Shader*>(m_Shader) == nullptr && Shader::GetDefault() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ApplyShaderChange();
}

void Material::SetEnableInstancingVariants(bool enable)
{
    m_EnableInstancingVariants = enable;
    // Without a snapshot only the field is kept; AwakeAfterLoad copies it into the snapshot's
    // flag.
    if (m_SharedData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kInstancing, enable);
}

// Rebuilds the snapshot from the loaded fields. Tag overrides and disabled passes are left alone,
// because Transfer has already put them into the snapshot directly.
void Material::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    EnsureSharedData();
    UnshareMaterialData();
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_SharedData->keywords);
    m_SharedData->properties.Clear(true);
    // Cleared before the build, since BuildProperties returns early without a runtime shader. The
    // material then still counts as unbuilt and MakeValid will try again.
    m_SharedData->SetFlag(SharedMaterialData::kValid, false);
    m_SharedData->SetFlag(SharedMaterialData::kInstancing, m_EnableInstancingVariants);
    BuildProperties();
}

size_t Material::GetAdditionalMemorySize() const
{
    size_t size = NamedObject::GetAdditionalMemorySize();
    // A valid snapshot is counted in full even when others hold it too; an invalid one is not
    // counted.
    if (m_SharedData != nullptr && m_SharedData->IsValid())
        size += m_SharedData->properties.GetFlatSize() + sizeof(ShaderPropertySheet);
    return size;
}

// --- Stored form -----------------------------------------------------------------------------

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Shader, "m_Shader");
    // A remap visits object references only: the shader above and the saved textures here. Texture
    // ids are plain integers, so each is wrapped in a TextureReference for the transfer to replace
    // and then written back.
    if (transfer.IsRemapPPtrTransfer())
    {
        for (auto& entry : m_SavedProperties.textures)
        {
            TextureReference texture(entry.second.textureInstanceID);
            transfer.Transfer(texture, "m_Texture");
            entry.second.textureInstanceID = texture.GetInstanceID();
        }
        return;
    }

    // A written material lists every property its shader declares.
    if (transfer.IsWriting() && (m_SharedData == nullptr || !m_SharedData->IsValid()))
    {
        // Needed only for a snapshot that is not valid, as BuildProperties has already added the
        // missing names for a valid one.
        Shader* shader = GetShader();
        if (shader != nullptr && shader->GetRuntimeShader() != nullptr && shader->GetRuntimeShader()->m_DefaultProperties != nullptr)
            shader->GetRuntimeShader()->m_DefaultProperties->AddMissingSavedProperties(m_SavedProperties);
    }

    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    // Tags and pass names are ids in memory but text in the stored form, so they pass through
    // these temporary lists and ShaderTagRegistry in both directions.
    dynamic_array<StringPair> tags(kMemTempAlloc);
    dynamic_array<core::string> disabledPasses(kMemTempAlloc);
    if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree() && m_SharedData != nullptr)
    {
        for (const SharedMaterialData::TagOverride& entry : m_SharedData->tagOverrides)
            tags.push_back(StringPair{core::string(ShaderTagRegistry::GetName(entry.first)), core::string(ShaderTagRegistry::GetName(entry.second))});
        // Tags are written in name order; the disabled passes below keep the order they have in
        // the snapshot.
        std::sort(tags.begin(), tags.end(), [](const StringPair& a, const StringPair& b) { return CoreStringLess()(a.first, b.first); });
        for (int32_t value : m_SharedData->disabledPasses)
            disabledPasses.push_back(core::string(ShaderTagRegistry::GetName(value)));
    }
    transfer.TransferWithTypeString(tags, "stringTagMap", "map");
    // Asked right after its own transfer, because the next transfer changes what
    // DidReadLastProperty refers to.
    const bool readTags = transfer.IsReading() && transfer.DidReadLastProperty();
    transfer.Transfer(disabledPasses, "disabledShaderPasses");
    const bool readPasses = transfer.IsReading() && transfer.DidReadLastProperty();
    transfer.Align();

    StoredPropertySheet sheet{&m_SavedProperties};
    transfer.Transfer(sheet, "m_SavedProperties");

    if (transfer.IsReading())
    {
        EnsureSharedData();
        UnshareMaterialData();
        // In a safe read, data without this property leaves the present overrides as they are. In
        // any other read the list is taken as it came, so an empty one clears them. The disabled
        // passes follow the same rule.
        if (readTags || !transfer.IsSafeRead())
        {
            m_SharedData->tagOverrides.clear();
            for (const StringPair& pair : tags)
                m_SharedData->SetTagOverride(ShaderTagRegistry::GetID(pair.first.c_str()), ShaderTagRegistry::GetID(pair.second.c_str()));
        }
        if (readPasses || !transfer.IsSafeRead())
        {
            m_SharedData->disabledPasses.clear();
            for (const core::string& name : disabledPasses)
                m_SharedData->disabledPasses.push_back(ShaderTagRegistry::GetID(name.c_str()));
        }
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Material)

// --- Creation and copies ---------------------------------------------------------------------

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = CreateFreshMaterial();
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    material->m_SharedData->shader = shader;
    // The fresh material was awakened without a shader of its own and so was built from the
    // default one. This second build uses the given shader; if that is null, it works from the
    // default again.
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialFromMaterial(Material& source, int hideFlags)
{
    Material* material = CreateFreshMaterial();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    // Only saved values are taken over, and the rebuild below starts from them. Values the source
    // holds in its snapshot alone, such as matrices, arrays and buffers, do not reach the new
    // material; CopyPropertiesFromMaterial does copy them.
    MergeSavedShaderProperties(material->m_SavedProperties, source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

void Material::CopySettingsFromOther(Material& source)
{
    // Keywords, tags and disabled passes are copied from snapshot to snapshot, so both materials
    // must have one first. The source's snapshot is only read, hence only this material's is
    // unshared.
    MakeValid();
    source.MakeValid();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_LightmapFlags = source.m_LightmapFlags;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    UnshareMaterialData();
    m_SharedData->keywords = source.m_SharedData->keywords;
    m_SharedData->tagOverrides = source.m_SharedData->tagOverrides;
    m_SharedData->disabledPasses = source.m_SharedData->disabledPasses;
    m_SharedData->SetFlag(SharedMaterialData::kInstancing, (source.m_SharedData->flags & SharedMaterialData::kInstancing) != 0);
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    if (&source == this)
        return;
    // The shader is not copied: the source's values are taken over under the shader this material
    // already has.
    m_SavedProperties = source.m_SavedProperties;
    EnsureSharedData();
    UnshareMaterialData();
    source.MakeValid();
    m_SharedData->properties.CopyFrom(source.m_SharedData->properties);
    // Marked valid before CopySettingsFromOther, whose MakeValid would otherwise rebuild from the
    // saved values and lose the sheet just copied.
    m_SharedData->SetFlag(SharedMaterialData::kValid, true);
    CopySettingsFromOther(source);
    UnshareMaterialData();
    // The state keys still belong to the earlier values, so they are marked stale for the next
    // SetPass or acquisition to recompute.
    m_SharedData->SetFlag(SharedMaterialData::kStateDirty, true);
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& renderer, bool skipWarning)
{
    if (material == nullptr)
        material = GetDefaultForPipeline();
    if (material == nullptr)
        return nullptr;
    // The material is already this renderer's own instance, so repeated calls answer the same
    // object instead of making further copies.
    if (material->m_OwnerRenderer == renderer.GetInstanceID())
        return material;
    if (!skipWarning && !IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. You "
                          "most likely want to use renderer.sharedMaterial instead.",
                          renderer.GetInstanceID());
    // The snapshot is copied below, so the original must be built before that.
    material->MakeValid();
    Material* instance = NewMaterialFromCode();
    instance->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    instance->SetName(Format("%s (Instance)", material->GetName()).c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_OwnerRenderer = renderer.GetInstanceID();
    // Awakening gave the instance a snapshot of its own. That reference has to be released before
    // the pointer is replaced, or the snapshot would never be freed.
    if (instance->m_SharedData != nullptr)
        instance->m_SharedData->Release();
    instance->m_SharedData = CopySharedMaterialData(*material->m_SharedData);
    // The snapshot now belongs to the instance, so its owner id is set to the instance's rather
    // than the original's.
    instance->m_SharedData->ownerMaterial = instance->GetInstanceID();
    instance->CopySettingsFromOther(*material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

// --- Built-in materials ----------------------------------------------------------------------

void Material::CreateDefault()
{
    // Called when graphics have been initialized; should that happen again, the existing material
    // is kept.
    if (s_DefaultMaterial != nullptr)
        return;
    s_DefaultMaterial = CreateFreshMaterial();
    s_DefaultMaterial->SetHideFlags(kMaterialEngineHideFlags);
}

Material* Material::GetDefault() { return s_DefaultMaterial; }

namespace
{
    // Falls back to the default shader when the named one cannot be found. The callers keep the
    // resulting material, so the name is not looked up again until their pointer is cleared.
    Material* CreateForShaderName(const char* name)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(name)) : nullptr;
        if (shader == nullptr)
            shader = Shader::GetDefault();
        return Material::CreateMaterial(shader, kMaterialEngineHideFlags);
    }
}

Material* Material::GetDefaultStandard()
{
    if (s_DefaultStandardMaterial == nullptr)
        s_DefaultStandardMaterial = CreateForShaderName("Standard");
    return s_DefaultStandardMaterial;
}

// No render pipeline supplies a default material in this player.
Material* Material::GetDefaultForPipeline() { return GetDefaultStandard(); }

Material* Material::GetStencilWriteMaterial()
{
    if (s_StencilWriteMaterial == nullptr)
        s_StencilWriteMaterial = CreateForShaderName("Hidden/Internal-StencilWrite");
    return s_StencilWriteMaterial;
}

// Only clears the pointers; the materials are not destroyed here.
void Material::ForgetDefaults()
{
    s_DefaultMaterial = nullptr;
    s_DefaultStandardMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
}

// --- Shader, queue and passes ----------------------------------------------------------------

Shader* Material::GetShader() const
{
    // The answer can still be null when no default shader exists. Code that must tell a shader of
    // its own from the fallback reads m_Shader directly, as GetTagValueID and UpdateStateKeys do.
    Shader* shader = m_Shader;
    return shader != nullptr ? shader : Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    // Saved values survive the change, so those under names the new shader shares with the old one
    // apply again in the rebuild.
    m_Shader = shader;
    EnsureSharedData();
    ApplyShaderChange();
}

int Material::GetActualRenderQueue() const
{
    // Any custom queue from 0 upwards wins, 0 included. The -1 set by ApplyShaderChange hands the
    // choice to the shader, and 2000 is the answer without a runtime shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    return shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->m_Queue : 2000;
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetActiveSubShader().GetPassCount();
}

int Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A sub-shader or pass out of range answers -1 without logging, which lets a blit skip the
    // pass and carry on.
    if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return -1;
    Prism::SubShader& sub = runtime->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= sub.GetPassCount())
        return -1;
    return SetPassWithShader(*sub.GetPass(passIndex), context, shader, passIndex);
}

int Material::SetPassWithShader(Prism::Pass& pass, ShaderPassContext& context, Shader* shader, int passIndex)
{
    EnsureSharedData();
    // Puts the context's keywords back on every way out of the function, so the material's
    // keywords count for this one pass only.
    struct KeywordRestore
    {
        ShaderPassContext& context;
        ShaderKeywordSet saved;
        ~KeywordRestore() { context.keywords = saved; }
    } restore{context, context.keywords};
    // The sets are joined, so a keyword already on in the context stays on; a material can add
    // keywords here but not switch them off.
    context.keywords |= m_SharedData->keywords;
    // Build first, then refresh the keys: BuildProperties changes the values the keys are computed
    // from. For a snapshot that is already valid, the second test catches property changes made
    // since the last draw.
    if (!m_SharedData->IsValid() || m_SharedData->shader == nullptr)
        BuildProperties();
    if (m_SharedData->IsStateDirty())
        UpdateStateKeys();
    return ApplyPassWithMaterialData(*m_SharedData, context, shader, pass, passIndex, nullptr);
}

// --- Snapshot building -----------------------------------------------------------------------

const ShaderTextureSource* ResolveMaterialTexture(int32_t instanceID) { return SourceOf(DereferenceTexture(instanceID)); }

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The snapshot is left as it was, possibly invalid. MakeValid thus guarantees that a snapshot
    // exists, but not that it is valid.
    if (runtime == nullptr)
        return;
    EnsureSharedData();
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    if (runtime->m_DefaultProperties != nullptr)
    {
        // Defaults go in first and the saved values are laid over them below. The saved maps also
        // receive the names they lack, which matters to the setters: they update a saved value
        // only where an entry already exists.
        data.properties.CopyFrom(*runtime->m_DefaultProperties);
        runtime->m_DefaultProperties->AddMissingSavedProperties(m_SavedProperties);
    }
    else
        data.properties.Clear(true);
    data.properties.ApplySavedProperties(m_SavedProperties, &ResolveMaterialTexture);
    data.shader = shader;
    // Shader and flag must both be set before the calls below. UpdateStateKeys computes nothing
    // for an invalid snapshot, and SetTextureFromScript calls MakeValid, which would enter this
    // function again.
    data.SetFlag(SharedMaterialData::kValid, true);
    data.ownerMaterial = GetInstanceID();
    UpdateStateKeys();
    // Written last, so these textures of the shader win over a saved texture of the same name.
    for (auto& entry : shader->GetNonModifiableTextures())
    {
        Texture* texture = DereferenceTexture(entry.second.GetInstanceID());
        SetTextureFromScript(ShaderPropertyNameToID(entry.first.c_str()), texture);
    }
}

void Material::UpdateStateKeys()
{
    EnsureSharedData();
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    // Cleared before the early returns too, so a material without a shader is not recomputed at
    // every draw; its keys simply stay 0.
    data.SetFlag(SharedMaterialData::kStateDirty, false);
    data.shadowCasterKey = 0;
    data.stateKey = 0;
    // The default-shader fallback is left out on purpose of the test below: a material without a
    // shader of its own keeps key 0.
    Shader* shader = m_Shader;
    if (shader == nullptr || !data.IsValid() || shader->GetRuntimeShader() == nullptr)
        return;
    Prism::RuntimeShader& runtime = *shader->GetRuntimeShader();
    ShaderPassContext* global = GetGlobalPassContext();
    const ShaderPropertySheet* globalSheet = global != nullptr ? &global->properties : nullptr;
    // The key is derived from the properties the shader's states depend on, with both the
    // material's sheet and the global one at hand. The global sheet is null when there is no
    // global context.
    data.stateKey = int32_t(Prism::ComputeStateKey(runtime.m_StatePropertyIds, &data.properties, globalSheet));
    // Every pass gets the device states of these values now rather than at its first draw, from the
    // device that draws with them: the engine's device (a threaded client makes its own records),
    // else the real device alone.
    GfxDevice* device = GetGfxDevicePointer() != nullptr ? GetGfxDevicePointer() : GetRealGfxDevicePointer();
    if (device == nullptr)
        return;
    for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
    {
        Prism::SubShader& sub = runtime.GetSubShader(s);
        for (int p = 0; p < sub.GetPassCount(); ++p)
            (void)sub.GetPass(p)->m_State.AddStateVariant(*device, uint32_t(data.stateKey), &data.properties, globalSheet);
    }
}

void Material::MakeValid()
{
    EnsureSharedData();
    // A missing shader also forces a build, even on a valid snapshot, because OnShaderDeleted can
    // set the snapshot's shader to null.
    if (!m_SharedData->IsValid() || m_SharedData->shader == nullptr)
        BuildProperties();
}

// Called after a value has been written, to decide whether the state keys must be recomputed. A
// name matters if the shadow caster pass uses it or a render state depends on it; any other name
// leaves the keys as they are. The flag is only set here, so several changes in a row cost one
// recomputation.
void Material::OnPropertyChanged(int32_t name)
{
    Shader* shader = m_Shader;
    if (shader == nullptr || m_SharedData == nullptr || !m_SharedData->IsValid())
        return;
    UnshareMaterialData();
    m_SharedData->shader = shader;
    Prism::RuntimeShader* runtime = shader->GetRuntimeShader();
    bool affectsState = false;
    int shadowPassIndex = 0;
    Prism::Pass* shadowPass = shader->GetShadowCasterPassToUse(shader->GetActiveSubShaderIndex(), shadowPassIndex);
    // The binary search needs the pass's used ids in ascending order. The state property ids are
    // searched one by one and may be in any order.
    if (shadowPass != nullptr)
        affectsState = std::binary_search(shadowPass->m_UsedPropertyIds.begin(), shadowPass->m_UsedPropertyIds.end(), name);
    if (!affectsState && runtime != nullptr)
        affectsState = std::find(runtime->m_StatePropertyIds.begin(), runtime->m_StatePropertyIds.end(), name) != runtime->m_StatePropertyIds.end();
    if (affectsState)
        m_SharedData->SetFlag(SharedMaterialData::kStateDirty, true);
}

// Changes nothing in the material: a snapshot that is missing, invalid or stale gives null, and
// the caller can turn to AcquireSharedMaterialData instead. On success the caller owns a reference
// and must release it.
SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    if (m_SharedData == nullptr || !m_SharedData->IsValid() || m_SharedData->IsStateDirty())
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}

// Brings the snapshot up to date and adds a reference for the caller to release. While that
// reference is held the count is above 1, so later setters write to a copy and the holder's values
// stay as they were.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    MakeValid();
    if (m_SharedData->IsStateDirty())
        UpdateStateKeys();
    m_SharedData->AddRef();
    return m_SharedData;
}

// --- Properties ------------------------------------------------------------------------------

void Material::SetFloatFromScript(int32_t name, float value)
{
    // The saved value changes only if the name has an entry, so a name unknown to both shader and
    // saved data lives in the snapshot alone and is lost at the next rebuild. It is written before
    // MakeValid, so a build started there already uses the new value.
    auto it = m_SavedProperties.floats.find(name);
    if (it != m_SavedProperties.floats.end())
        it->second = value;
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetFloat(name, 0, value);
    OnPropertyChanged(name);
}

void Material::SetColorFromScript(int32_t name, const Vector4f& color)
{
    auto it = m_SavedProperties.colors.find(name);
    if (it != m_SavedProperties.colors.end())
        it->second = color;
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetVector(name, color, 0);
    OnPropertyChanged(name);
}

void Material::SetColorIndexed(int32_t name, int component, float value)
{
    // Components 0 to 3 address x, y, z and w; anything else is ignored without an error.
    if (component < 0 || component > 3)
        return;
    auto it = m_SavedProperties.colors.find(name);
    // Indexing from x relies on the four floats of the vector lying one after another.
    if (it != m_SavedProperties.colors.end())
        (&it->second.x)[component] = value;
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetVectorComponent(name, component, Vector4f(0, 0, 0, 0), 0, value);
    OnPropertyChanged(name);
}

// Writes the snapshot only, so the value is not part of the stored form and is gone after a
// rebuild, such as the one in SetShader. The same goes for matrices, arrays and buffers below.
void Material::SetVectorUnsaved(int32_t name, const Vector4f& value)
{
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetVector(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetMatrixFromScript(int32_t name, const Matrix4x4f& value)
{
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetMatrix(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetFloatArray(int32_t name, const float* values, int count)
{
    MakeValid();
    UnshareMaterialData();
    (void)m_SharedData->properties.SetArray(name, kShaderPropertyFloat, values, count);
    OnPropertyChanged(name);
}

void Material::SetVectorArray(int32_t name, const Vector4f* values, int count)
{
    MakeValid();
    UnshareMaterialData();
    (void)m_SharedData->properties.SetArray(name, kShaderPropertyVector, values, count);
    OnPropertyChanged(name);
}

void Material::SetMatrixArray(int32_t name, const Matrix4x4f* values, int count)
{
    MakeValid();
    UnshareMaterialData();
    (void)m_SharedData->properties.SetArray(name, kShaderPropertyMatrix, values, count);
    OnPropertyChanged(name);
}

void Material::SetTextureFromScript(int32_t name, Texture* texture)
{
    auto it = m_SavedProperties.textures.find(name);
    // A null texture is saved as id 0, which DereferenceTexture reads back as none.
    if (it != m_SavedProperties.textures.end())
        it->second.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    Shader* shader = GetShader();
    // Without a runtime shader the snapshot is left alone; a saved id changed above still takes
    // effect at the next BuildProperties.
    if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
    {
        MakeValid();
        UnshareMaterialData();
        m_SharedData->properties.SetTexture(ShaderTexturePropertyNames(name), SourceOf(texture));
    }
    OnPropertyChanged(name);
}

void Material::SetTextureScaleAndOffset(int32_t name, const Vector2f& scale, const Vector2f& offset)
{
    auto it = m_SavedProperties.textures.find(name);
    if (it != m_SavedProperties.textures.end())
    {
        it->second.scale = scale;
        it->second.offset = offset;
    }
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetTextureScaleOffset(ShaderTexturePropertyNames(name), scale, offset);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleAndOffsetIndexed(int32_t name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto it = m_SavedProperties.textures.find(name);
    if (it != m_SavedProperties.textures.end())
    {
        // Components 0 and 1 are the scale's x and y, 2 and 3 the offset's, so component 3 with
        // value 0.5 sets offset.y to 0.5.
        float* fields[4] = {&it->second.scale.x, &it->second.scale.y, &it->second.offset.x, &it->second.offset.y};
        *fields[component] = value;
    }
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetTextureScaleOffsetComponent(ShaderTexturePropertyNames(name), component, value);
    OnPropertyChanged(name);
}

void Material::SetTextureOffsetFromScript(int32_t name, const Vector2f& offset)
{
    // Both halves are written together, so the present scale is read first and passed back
    // unchanged. For an unknown name the read gives a scale of (1, 1) and may log the missing
    // property.
    const Vector4f st = GetTextureScaleAndOffsetFromScript(name);
    SetTextureScaleAndOffset(name, Vector2f(st.x, st.y), offset);
}

void Material::SetTextureScaleFromScript(int32_t name, const Vector2f& scale)
{
    const Vector4f st = GetTextureScaleAndOffsetFromScript(name);
    SetTextureScaleAndOffset(name, scale, Vector2f(st.z, st.w));
}

void Material::SetBufferFromScript(int32_t name, const ComputeBuffer* buffer)
{
    // A null buffer is set as id 0.
    SetComputeBuffer(name, buffer != nullptr ? int32_t(buffer->GetBufferID().id) : 0);
}

void Material::SetComputeBuffer(int32_t name, int32_t bufferID)
{
    MakeValid();
    UnshareMaterialData();
    m_SharedData->properties.SetBuffer(name, bufferID, 0);
    OnPropertyChanged(name);
}

bool Material::HasPropertyFromScript(int32_t name)
{
    MakeValid();
    return m_SharedData->properties.HasProperty(name);
}

// A material without a supported shader of its own stays silent, since its properties cannot be
// expected to be there. The getters still answer their fallback values.
bool Material::ShouldReportMissingProperty() const
{
    Shader* shader = m_Shader;
    return shader != nullptr && shader->IsSupported();
}

void Material::ReportMissingProperty(const char* format, int32_t name) const
{
    if (ShouldReportMissingProperty())
        ErrorStringObject(Format(format, PropertyNameText(name)).c_str(), GetInstanceID());
}

float Material::GetFloatFromScript(int32_t name)
{
    MakeValid();
    // The search goes by name and type together, so a name held as a vector still counts as
    // missing for a float read.
    const int index = m_SharedData->properties.FindPropertyIndex(name, kShaderPropertyFloat);
    if (index >= 0)
        return m_SharedData->properties.GetFloat(index);
    ReportMissingProperty("Material doesn't have a float or range property '%s'", name);
    return 0.0f;
}

Vector4f Material::GetColorFromScript(int32_t name)
{
    MakeValid();
    const int index = m_SharedData->properties.FindPropertyIndex(name, kShaderPropertyVector);
    if (index >= 0)
        return m_SharedData->properties.GetVector(index);
    ReportMissingProperty("Material doesn't have a color property '%s'", name);
    return Vector4f(0, 0, 0, 0);
}

Texture* Material::GetTextureFromScript(int32_t name)
{
    MakeValid();
    // Reads the saved map, where the float and colour getters read the snapshot. A name without a
    // saved entry answers null, even if a texture was set under it in the snapshot.
    auto it = m_SavedProperties.textures.find(name);
    if (it != m_SavedProperties.textures.end())
        return DereferenceTexture(it->second.textureInstanceID);
    ReportMissingProperty("Material doesn't have a texture property '%s'", name);
    return nullptr;
}

Vector4f Material::GetTextureScaleAndOffsetFromScript(int32_t name)
{
    MakeValid();
    const ShaderPropertySheet& sheet = m_SharedData->properties;
    const int index = sheet.FindPropertyIndex(name, kShaderPropertyTexture);
    if (index >= 0)
    {
        const ShaderTextureRecord& record = *sheet.GetTextureValue(index);
        // An index of -1 means the texture has no scale and offset vector in the sheet, so the
        // neutral value is answered.
        if (record.companions[kTextureCompanionST] == -1)
            return Vector4f(1, 1, 0, 0);
        // The companion index counts from the sheet's first vector, hence the added type begin:
        // with vectors starting at 10 and a companion of 3, entry 13 is read.
        return *sheet.GetVectorValue(sheet.GetTypeBegin(kShaderPropertyVector) + record.companions[kTextureCompanionST]);
    }
    // Serves names the shader does not declare but the saved values still hold.
    auto it = m_SavedProperties.textures.find(name);
    if (it != m_SavedProperties.textures.end())
        return Vector4f(it->second.scale.x, it->second.scale.y, it->second.offset.x, it->second.offset.y);
    ReportMissingProperty("Material doesn't have a texture property '%s'", name);
    return Vector4f(1, 1, 0, 0);
}

// --- Keywords and tags -----------------------------------------------------------------------

void Material::EnableKeyword(const char* name)
{
    EnsureSharedData();
    UnshareMaterialData();
    const int index = ShaderKeywordMap::Create(name != nullptr ? name : "");
    // An unchanged set returns here, so the keyword text is not rebuilt and the state keys are not
    // marked stale for nothing.
    if (m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Enable(index);
    OnKeywordsChanged();
}

void Material::DisableKeyword(const char* name)
{
    EnsureSharedData();
    UnshareMaterialData();
    const int index = ShaderKeywordMap::Create(name != nullptr ? name : "");
    if (!m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Disable(index);
    OnKeywordsChanged();
}

bool Material::IsKeywordEnabled(const char* name)
{
    EnsureSharedData();
    return m_SharedData->keywords.IsEnabled(ShaderKeywordMap::Create(name != nullptr ? name : ""));
}

void Material::SetShaderKeywords(const ShaderKeywordSet& keywords)
{
    EnsureSharedData();
    UnshareMaterialData();
    if (m_SharedData->keywords == keywords)
        return;
    m_SharedData->keywords = keywords;
    OnKeywordsChanged();
}

// Goes through the joined text and the same parser as loaded keywords, so both sources follow the
// same rules. SetShaderKeywords then drops the call if the resulting set is the one already in
// place.
void Material::SetShaderKeywordNames(const std::vector<core::string>& names)
{
    core::string text;
    JoinKeywordNames(names, text);
    ShaderKeywordSet keywords;
    ParseShaderKeywordString(text.c_str(), keywords);
    SetShaderKeywords(keywords);
}

// Brings the text in line with the set after each change. ApplyShaderChange and AwakeAfterLoad
// parse that text back into the snapshot, so without this step the next shader change would undo
// the new keywords.
void Material::OnKeywordsChanged()
{
    ShaderKeywordSetToString(m_SharedData->keywords, m_ShaderKeywords);
    UnshareMaterialData();
    m_SharedData->SetFlag(SharedMaterialData::kStateDirty, true);
}

core::string Material::GetTag(const char* tagName, bool activeSubShaderOnly, const char* defaultValue)
{
    // An id of 0 or less means the tag was not found and gives the default text; a null default
    // gives an empty string.
    const int32_t value = GetTagValueID(ShaderTagRegistry::GetID(tagName != nullptr ? tagName : ""), activeSubShaderOnly);
    return core::string(value > 0 ? ShaderTagRegistry::GetName(value) : (defaultValue != nullptr ? defaultValue : ""));
}

int32_t Material::GetTagValueID(int32_t tag, bool activeSubShaderOnly)
{
    // An override on the material comes before the shader's own tag, but only when its value is
    // above 0.
    if (m_SharedData != nullptr)
    {
        const int32_t value = m_SharedData->GetTagOverride(tag);
        if (value > 0)
            return value;
    }
    Shader* shader = m_Shader;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return 0;
    return shader->GetRuntimeShader()->GetTag(tag, activeSubShaderOnly);
}

void Material::SetOverrideTag(int32_t tag, int32_t value)
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->SetTagOverride(tag, value);
}

// --- Misc ------------------------------------------------------------------------------------

namespace
{
    uint32_t Crc32Table(int i)
    {
        static uint32_t table[256];
        // The table is filled once, on the first call, by the initializer of this static.
        static bool built = [] {
            for (uint32_t n = 0; n < 256; ++n)
            {
                uint32_t c = n;
                // Eight steps of the reflected CRC-32 polynomial for one byte value. For n = 128,
                // seven shifts bring c down to 1 and the eighth step gives 0xEDB88320.
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                table[n] = c;
            }
            return true;
        }();
        (void)built;
        return table[i];
    }

    struct Crc32
    {
        // Starts with all bits set and is inverted in Finish, as CRC-32 asks. The running value
        // carries over between calls, so data added in pieces gives the same result as data added
        // at once.
        uint32_t value = 0xFFFFFFFFu;
        void Add(const void* data, size_t size)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < size; ++i)
                value = Crc32Table(int((value ^ bytes[i]) & 0xFF)) ^ (value >> 8);
        }
        // Hashes the raw bytes of the value, so it suits types without padding, such as the
        // integers and floats passed below.
        template<class T>
        void AddValue(const T& v) { Add(&v, sizeof(v)); }
        uint32_t Finish() const { return value ^ 0xFFFFFFFFu; }
    };
}

// Covers the shader, the keywords and the saved values, but not the queue, tags, disabled passes
// or values held only in the snapshot. Shader, property and texture ids go in as numbers, so two
// materials match only if those ids agree. Changing the order of the additions changes the result
// for every material.
uint32_t Material::ComputeCRC()
{
    EnsureSharedData();
    Crc32 crc;
    crc.AddValue(m_Shader.GetInstanceID());
    crc.Add(m_SharedData->keywords.words, sizeof(m_SharedData->keywords.words));
    for (const auto& entry : m_SavedProperties.textures)
    {
        crc.AddValue(entry.first);
        crc.AddValue(entry.second.scale.x);
        crc.AddValue(entry.second.scale.y);
        crc.AddValue(entry.second.offset.x);
        crc.AddValue(entry.second.offset.y);
        crc.AddValue(entry.second.textureInstanceID);
    }
    for (const auto& entry : m_SavedProperties.floats)
    {
        crc.AddValue(entry.first);
        crc.AddValue(entry.second);
    }
    for (const auto& entry : m_SavedProperties.colors)
    {
        crc.AddValue(entry.first);
        // The 16 bytes are the four floats from x to w.
        crc.Add(&entry.second.x, 16);
    }
    return crc.Finish();
}

// Empties the snapshot but keeps the saved values, so the next MakeValid builds from them again.
// Values that were never saved are lost.
void Material::ClearProperties()
{
    if (m_SharedData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedData->properties.Clear(true);
    m_SharedData->SetFlag(SharedMaterialData::kValid, false);
}

// Goes through the materials and moves snapshots that refer to the deleted shader to the current
// default. If the default itself is being deleted they get null, which makes MakeValid build
// again.
void Material::OnShaderDeleted(Shader* shader)
{
    std::vector<Object*> materials;
    Object::CollectObjectsOfType(TYPEOF(Material), materials, false);
    for (Object* object : materials)
    {
        Material& material = *static_cast<Material*>(object);
        if (material.m_SharedData == nullptr)
            continue;
        material.UnshareMaterialData();
        if (material.m_SharedData->shader == shader)
            material.m_SharedData->shader = shader == Shader::GetCurrentDefault() ? nullptr : Shader::GetCurrentDefault();
    }
}

MaterialSetPassMemory& GetMaterialSetPassMemory() { return s_SetPassMemory; }

bool SetMaterialPassFromScript(Material& material, int passIndex)
{
    const int passCount = material.GetPassCount();
    if (passIndex < 0 || passIndex >= passCount)
    {
        ErrorStringObject(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", passIndex, material.GetName(), passCount).c_str(),
                          material.GetInstanceID());
        return false;
    }
    ShaderPassContext* context = GetGlobalPassContext();
    if (context == nullptr)
        return false;
    Shader* shader = material.GetShader();
    // The shader's id is remembered with the result so that ForgetMaterialSetPassOfShader can tell
    // whether the result depends on a given shader.
    s_SetPassMemory.shaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    s_SetPassMemory.result = material.SetPass(passIndex, *context, 0);
    return s_SetPassMemory.result != -1;
}

void ForgetMaterialSetPassOfShader(int32_t shaderID)
{
    // Id 0 voids the result whatever shader it came from; another id does so only if it matches.
    // The value -1 is the same one a failed SetPass leaves.
    if (shaderID == 0 || s_SetPassMemory.shaderID == shaderID)
        s_SetPassMemory.result = -1;
}

namespace
{
    // The default material is made through this callback because it has to wait for graphics to be
    // initialized.
    void InitializeMaterialClass() { GetGlobalCallbacks().onGraphicsInitialized.Register(&Material::CreateDefault); }
    void CleanupMaterialClass()
    {
        // Unregistered before the pointers are cleared, so that no later graphics start-up creates
        // a default material for a class that has been shut down.
        GetGlobalCallbacks().onGraphicsInitialized.Unregister(&Material::CreateDefault);
        Material::ForgetDefaults();
    }
}

void ProvideMaterialClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<Material>(&InitializeMaterialClass, &CleanupMaterialClass));
}
