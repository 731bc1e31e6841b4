/*
 * Looks resources up on demand and keeps them in file-level PPtr slots: a filled slot is answered
 * at once, an empty one is filled by loading or building the object. Making any of the four
 * materials also fetches the clip texture, whose creation binds it as a global shader property. A
 * failed lookup leaves its slot empty, so the next call tries again. The runtime's clean-up
 * empties the texture and material slots but leaves the font and skin slots alone.
 */
#include "Modules/IMGUI/GUIManagerDrawing.h"

#include <algorithm>

#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "Modules/IMGUI/GUITexture.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

using TextRendering::Font;

namespace
{
    // The values index both kGUIMaterialDescriptions and s_GUIMaterials, so a new kind goes before
    // kGUIMaterialCount and needs its description at the same position.
    enum GUIMaterialKind
    {
        kGUIMaterialTextureBlit,
        kGUIMaterialTextureClip,
        kGUIMaterialTextureClipText,
        kGUIMaterialRoundedRect,
        kGUIMaterialCount
    };

    struct GUIMaterialDescription
    {
        const char* shaderName;
        // When set, the new material gets "_ManualTex2SRGB": 1 if GetActiveColorSpace() answers 1,
        // else 0. When clear, the property is not touched.
        bool manualTex2SRGB;
    };

    const GUIMaterialDescription kGUIMaterialDescriptions[kGUIMaterialCount] = {
        {"Hidden/Internal-GUITextureBlit", true},
        {"Hidden/Internal-GUITextureClip", true},
        {"Hidden/Internal-GUITextureClipText", false},
        {"Hidden/Internal-GUIRoundedRect", true},
    };

    PPtr<Texture2D> s_GUIClipTexture;
    PPtr<Material> s_GUIMaterials[kGUIMaterialCount];
    PPtr<Font> s_DefaultStyleFont;
    PPtr<Font> s_BuiltinDefaultFont;
    // By skin mode; only mode 0 (the game skin) is ever filled.
    PPtr<MonoBehaviour> s_BuiltinSkins[1];

    constexpr int kGUIClipTextureSize = 16;
    constexpr const char* kGUIDefaultSkinName = "GameSkin/GameSkin.guiskin";

    // Builds the texture in memory and uploads it once. The caller stores the result; on a failed
    // InitTexture the half-made object is deleted here and null comes back.
    Texture2D* CreateGUIClipTexture()
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        texture->SetHideFlags(kMaterialEngineHideFlags);
        if (!texture->InitTexture(kGUIClipTextureSize, kGUIClipTextureSize, kTexFormatAlpha8, 0, 1, -1))
        {
            DeleteEngineObject(texture);
            return nullptr;
        }
        texture->SetName("VeltoGUIClip");
        // The texels are written in place below, so the image data must be unshared first.
        texture->UnshareImageData();
        uint8_t* texels = texture->GetImageData()->GetData();
        for (int y = 0; y < kGUIClipTextureSize; ++y)
            for (int x = 0; x < kGUIClipTextureSize; ++x)
            {
                // One byte per texel, row after row: x = 15, y = 3 is on the ring and writes 0 at
                // index 63, while x = 1, y = 1 writes 255 at index 17. That leaves 14 x 14 opaque
                // texels.
                const bool ring = x == 0 || y == 0 || x == kGUIClipTextureSize - 1 || y == kGUIClipTextureSize - 1;
                texels[y * kGUIClipTextureSize + x] = ring ? 0 : 255;
            }
        GLTextureSettings& settings = texture->GetSettingsForWrite();
        settings.m_FilterMode = 0;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        texture->UploadImageData();
        texture->ApplySettings();
        return texture;
    }

    // Finds the shader by name and creates the material once per kind. Without a script mapper or
    // shader nothing is stored, so a call made too early does no lasting harm.
    Material* GetGUIMaterial(GUIMaterialKind kind)
    {
        if (Material* material = s_GUIMaterials[kind])
            return material;
        const GUIMaterialDescription& description = kGUIMaterialDescriptions[kind];
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(description.shaderName) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kMaterialEngineHideFlags);
        // The colour space is read only here, at creation; a kept material holds the value until
        // its slot is emptied and the material made anew.
        if (description.manualTex2SRGB)
            material->SetFloatFromScript(ShaderPropertyNameToID("_ManualTex2SRGB"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
        (void)GetGUIClipTexture();
        s_GUIMaterials[kind] = material;
        return material;
    }

    // Each channel clamped to 0..1, times 255, plus 0.5, truncated.
    uint8_t GUIDrawingChannelToByte(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }
    // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.7 is clamped first and gives
    // 255.
    ColorRGBA32 GUIDrawingToRGBA32(const ColorRGBAf& c)
    {
        return ColorRGBA32(GUIDrawingChannelToByte(c.r), GUIDrawingChannelToByte(c.g), GUIDrawingChannelToByte(c.b), GUIDrawingChannelToByte(c.a));
    }

    void CleanupGUIDrawingResources(void*) { ForgetGUIDrawingResources(); }

    // Static registration with a clean-up callback and no initialize callback, as everything here
    // is made on demand.
    RegisterRuntimeInitializeAndCleanup s_GUIDrawingResourcesCleanup(nullptr, &CleanupGUIDrawingResources);
}

// The global property is set only on the call that makes the texture; later calls return from the
// slot. The slot is filled before the binding, which is skipped when there is no global pass
// context.
Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = s_GUIClipTexture)
        return texture;
    Texture2D* texture = CreateGUIClipTexture();
    if (texture == nullptr)
        return nullptr;
    s_GUIClipTexture = texture;
    if (ShaderPassContext* global = GetGlobalPassContext())
        global->properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID("_GUIClipTexture")), ResolveMaterialTexture(texture->GetInstanceID()));
    return texture;
}

Material* GetGUITextureBlitMaterial() { return GetGUIMaterial(kGUIMaterialTextureBlit); }
Material* GetGUITextureClipMaterial() { return GetGUIMaterial(kGUIMaterialTextureClip); }
Material* GetGUITextureClipTextMaterial() { return GetGUIMaterial(kGUIMaterialTextureClipText); }
Material* GetGUIRoundedRectMaterial() { return GetGUIMaterial(kGUIMaterialRoundedRect); }

// The source rectangle 0, 0, 1, 1 covers the whole texture; the float colour is packed to bytes
// before the call.
void DrawGUITextureClipped(const Rectf& rect, Texture* texture, const ColorRGBAf& color, int left, int right, int top, int bottom)
{
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, GUIDrawingToRGBA32(color), 1.0f, GetGUITextureClipMaterial(), -1);
}

void SetDefaultStyleFont(Font* font) { s_DefaultStyleFont = font; }
Font* GetDefaultStyleFont() { return s_DefaultStyleFont; }

// A null font is stored like any other result, so while the text module has none, each call asks
// again and logs the error again.
Font* GetDefaultGUIFont()
{
    if (Font* font = s_BuiltinDefaultFont)
        return font;
    Font* font = TextRendering::GetDefaultFont();
    s_BuiltinDefaultFont = font;
    if (font == nullptr)
        ErrorString("Couldn't load default font or font material!");
    return font;
}

// The slot for mode 0 is filled before the mode is checked, so a call with another mode may load
// the skin and still answer null.
MonoBehaviour* GetDefaultGUISkin(int skinMode)
{
    if (static_cast<MonoBehaviour*>(s_BuiltinSkins[0]) == nullptr)
    {
        // The skin is a script component whose class is the managed GUISkin.
        MonoBehaviour* skin = dynamic_engine_cast<MonoBehaviour>(GetBuiltinResourceManager().GetResource(TYPEOF(MonoBehaviour), kGUIDefaultSkinName));
        ScriptingClassPtr klass = skin != nullptr ? skin->GetClass() : nullptr;
        ScriptingClassPtr skinClass = VeltoEngine::GUISkinClass();
        // Only a component whose class is the managed GUISkin or derives from it is kept. If
        // either class is not available yet, the slot stays empty and a later call repeats the
        // check.
        if (klass != nullptr && skinClass != nullptr && (klass == skinClass || ScriptingClassIsSubclassOf(klass, skinClass)))
            s_BuiltinSkins[0] = skin;
    }
    if (skinMode < 0 || skinMode >= int(sizeof(s_BuiltinSkins) / sizeof(s_BuiltinSkins[0])))
        return nullptr;
    return s_BuiltinSkins[skinMode];
}

void LoadDefaultGUISkinBeforeScenes()
{
    // Bundles without a skin (or without default resources) stay quiet here; the GUI says so when
    // it first asks for the skin.
    const int32_t instanceID = GetBuiltinResourceManager().FindResourceInstanceID(TYPEOF(MonoBehaviour), kGUIDefaultSkinName);
    // An id of 0 means the resource was not found. Testing loadability first keeps
    // GetDefaultGUISkin from being called for a skin that cannot be read.
    ObjectPersistenceInterface* persistence = GetObjectPersistence();
    if (instanceID == 0 || persistence == nullptr || !persistence->IsInstanceIDLoadable(instanceID))
        return;
    (void)GetDefaultGUISkin(0);
}

// The error covers two cases: no skin, and a skin component without a managed object.
ScriptingObjectPtr GetDefaultGUISkinScriptingObject()
{
    MonoBehaviour* skin = GetDefaultGUISkin(0);
    ScriptingObjectPtr object = skin != nullptr ? skin->GetCachedScriptingObject() : nullptr;
    if (object == nullptr)
        ErrorString("Failed to find default skin in editor resources!");
    return object;
}

// Empties the slots without destroying the objects they refer to; the next getter call builds or
// finds new ones.
void ForgetGUIDrawingResources()
{
    s_GUIClipTexture = PPtr<Texture2D>();
    for (PPtr<Material>& material : s_GUIMaterials)
        material = PPtr<Material>();
    ForgetGUITextureMaterials();
}
