#pragma once
// VeltoEngine.UI.RawImage in "VeltoEngine.UI.dll": a maskable graphic drawing any texture as one
// quad over its pixel-adjusted rect, showing the part of the texture its UV rect selects (a negative
// width or height mirrors). Without a texture it draws its material's main texture, else the shared
// white texture; a texture that is gone at mesh time leaves the mesh empty.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    class Texture;
}

namespace VeltoEngine::UI
{
    class VertexHelper;

    class RawImage : public MaskableGraphic
    {
    public:
        Texture* m_Texture;
        Rect m_UVRect;
    };

    managed::Class* RawImageClass();

    void RawImage_ctor(RawImage* self);
    Texture* RawImage_get_texture(RawImage* self);
    // A different texture dirties the vertices, then the material.
    void RawImage_set_texture(RawImage* self, Texture* value);
    Rect RawImage_get_uvRect(RawImage* self);
    // A rect differing in any of its four values dirties the vertices.
    void RawImage_set_uvRect(RawImage* self, Rect value);
    // Overrides of the graphic.
    Texture* RawImage_get_mainTexture(RawImage* self);
    void RawImage_SetNativeSize(RawImage* self);
    void RawImage_OnPopulateMesh(RawImage* self, VertexHelper* vh);
}

// Declares the raw image's class once the maskable graphic is declared, and its members.
void DeclareUIRawImageClasses(managed::Image* image);
void DeclareUIRawImageMembers(managed::Image* image);
