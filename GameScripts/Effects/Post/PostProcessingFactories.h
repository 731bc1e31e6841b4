#pragma once
// The post-processing stack's shared services ("Assembly-CSharp.dll", global namespace):
// the material factory (one material per shader name until Dispose), the render-texture factory
// (temporaries from the engine's pool, every one handed back at the end of the image) and the
// graphics utilities (a shared white texture and full-screen quad, immediate full-screen draws).
//
// The stack's fixed texts (shader names, keywords, command-buffer names) are managed strings made
// once and kept for the program's life (PostText), so warm frames allocate nothing.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace PostProcessing
{
    namespace ve = VeltoEngine;

    // The managed string of a fixed text, made on first use and never collected.
    managed::String* PostText(const char* text);
    // The property id of a fixed name (resolved once per name).
    int32_t PostPropertyID(const char* name);
    // Clears the material's keyword list (no allocation).
    void ClearKeywords(ve::Material* material);
    void EnableKeyword(ve::Material* material, const char* keyword);
    // Whether the engine object is alive (not null, not destroyed).
    bool Alive(ve::Object* object);

    // The fixed name prefix of factory materials ("<prefix><shader name after its last '/'>") and
    // the default name of factory temporaries.
    inline constexpr const char* kFactoryMaterialPrefix = "PostFX - ";
    inline constexpr const char* kFactoryTextureName = "FactoryTempTexture";
    inline constexpr int32_t kHideAndDontSave = 52;

    class MaterialFactory : public managed::Object
    {
    public:
        managed::KeyedStoreObject* m_Materials;  // Dictionary<string, Material>
    };
    MaterialFactory* NewMaterialFactory();
    // The cached material of the shader name; an unknown shader raises System.ArgumentException
    // naming it and caches nothing.
    ve::Material* MaterialFactory_Get(MaterialFactory* self, managed::String* shaderName);
    // The same for a fixed name (its string made once).
    ve::Material* MaterialFactory_Get(MaterialFactory* self, const char* shaderName);
    void MaterialFactory_Dispose(MaterialFactory* self);
    int32_t MaterialFactory_Count(MaterialFactory* self);

    class RenderTextureFactory : public managed::Object
    {
    public:
        managed::ListObject* m_TemporaryRTs;  // List<RenderTexture>: handed out, not released
    };
    RenderTextureFactory* NewRenderTextureFactory();
    ve::RenderTexture* RenderTextureFactory_Get(RenderTextureFactory* self, int32_t width, int32_t height, int32_t depthBuffer,
                                                ve::RenderTextureFormat format, int32_t filterMode, int32_t wrapMode, managed::String* name);
    // Like the base: its size, depth bits, format, filter and wrap modes; the default name.
    ve::RenderTexture* RenderTextureFactory_Get(RenderTextureFactory* self, ve::RenderTexture* baseRenderTexture);
    // Null does nothing; a texture not handed out (or already released) raises
    // System.ArgumentException naming it and leaves the pool alone.
    void RenderTextureFactory_Release(RenderTextureFactory* self, ve::RenderTexture* rt);
    void RenderTextureFactory_ReleaseAll(RenderTextureFactory* self);
    void RenderTextureFactory_Dispose(RenderTextureFactory* self);
    int32_t RenderTextureFactory_Count(RenderTextureFactory* self);

    // GraphicsUtils (static).
    bool GraphicsUtils_get_isLinearColorSpace();
    bool GraphicsUtils_get_supportsDX11();
    // A 1 x 1 white texture, made again when destroyed.
    ve::Texture2D* GraphicsUtils_get_whiteTexture();
    // The full-screen quad (-1..1), made again when destroyed.
    ve::Mesh* GraphicsUtils_get_quad();
    // A full-screen quad through the material's pass into the current target (immediate mode).
    void GraphicsUtils_Blit(ve::Material* material, int32_t pass);
    void GraphicsUtils_ClearAndBlit(ve::Texture* source, ve::RenderTexture* destination, ve::Material* material, int32_t pass,
                                    bool clearColor);
    void GraphicsUtils_Destroy(ve::Object* object);
    // Destroys the quad only (the white texture stays).
    void GraphicsUtils_Dispose();
}

void DeclarePostProcessingFactoryClasses(managed::Image* image);
