#pragma once
// VeltoEngine.UI.Image in "VeltoEngine.UI.dll": a maskable graphic drawing a sprite in its rect,
// simple, sliced, tiled or filled (the geometry is ImageMesh.h's). Setting the sprite or the override
// sprite dirties layout, vertices and material; the mode and fill settings dirty the vertices only.
// The active sprite (the override while it is alive, else the sprite) decides the texture, the
// material (the ETC1 default for a sprite with an alpha-split texture), the preferred size as a
// layout element and the alpha hit test: with a positive threshold a hit counts where the sprite's
// texture is at least that opaque (an unreadable texture logs an error and accepts). After loading,
// an out-of-range fill origin becomes 0 and the fill amount is clamped.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/ImageMesh.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    class Camera;
    class Material;
    class Sprite;
    class Texture;
}

namespace VeltoEngine::UI
{
    class VertexHelper;

    // VeltoEngine.UI.Image (named apart from the runtime's managed::Image in C++).
    class ImageGraphic : public MaskableGraphic
    {
    public:
        Sprite* m_Sprite;
        Sprite* m_OverrideSprite;
        ImageType m_Type;
        bool m_PreserveAspect;
        bool m_FillCenter;
        ImageFillMethod m_FillMethod;
        float m_FillAmount;
        bool m_FillClockwise;
        int32_t m_FillOrigin;
        float m_AlphaHitTestMinimumThreshold;
    };

    // What an unreadable sprite texture's hit test logs around the exception's message.
    inline constexpr const char* kImageUnreadablePrefix = "Using the image's alpha hit test needs a readable sprite texture: ";
    inline constexpr const char* kImageUnreadableSuffix = " The hit is accepted.";

    managed::Class* ImageClass();

    void Image_ctor(ImageGraphic* self);
    Sprite* Image_get_sprite(ImageGraphic* self);
    void Image_set_sprite(ImageGraphic* self, Sprite* value);
    // The active sprite: the override while it is alive, else the sprite.
    Sprite* Image_get_overrideSprite(ImageGraphic* self);
    void Image_set_overrideSprite(ImageGraphic* self, Sprite* value);
    ImageType Image_get_type(ImageGraphic* self);
    void Image_set_type(ImageGraphic* self, ImageType value);
    bool Image_get_preserveAspect(ImageGraphic* self);
    void Image_set_preserveAspect(ImageGraphic* self, bool value);
    bool Image_get_fillCenter(ImageGraphic* self);
    void Image_set_fillCenter(ImageGraphic* self, bool value);
    ImageFillMethod Image_get_fillMethod(ImageGraphic* self);
    void Image_set_fillMethod(ImageGraphic* self, ImageFillMethod value);  // a change also resets the origin to 0
    float Image_get_fillAmount(ImageGraphic* self);
    void Image_set_fillAmount(ImageGraphic* self, float value);  // clamped to 0..1 first
    bool Image_get_fillClockwise(ImageGraphic* self);
    void Image_set_fillClockwise(ImageGraphic* self, bool value);
    int32_t Image_get_fillOrigin(ImageGraphic* self);
    void Image_set_fillOrigin(ImageGraphic* self, int32_t value);
    float Image_get_alphaHitTestMinimumThreshold(ImageGraphic* self);
    void Image_set_alphaHitTestMinimumThreshold(ImageGraphic* self, float value);
    float Image_get_eventAlphaThreshold(ImageGraphic* self);  // 1 - the threshold
    void Image_set_eventAlphaThreshold(ImageGraphic* self, float value);
    bool Image_get_hasBorder(ImageGraphic* self);
    // The active sprite's pixels per unit (100 without) over the canvas's reference (100 without).
    float Image_get_pixelsPerUnit(ImageGraphic* self);
    Material* Image_get_defaultETC1GraphicMaterial();

    // Overrides of the graphic.
    Material* Image_get_material(ImageGraphic* self);
    void Image_set_material(ImageGraphic* self, Material* value);
    Texture* Image_get_mainTexture(ImageGraphic* self);
    void Image_UpdateMaterial(ImageGraphic* self);
    void Image_OnPopulateMesh(ImageGraphic* self, VertexHelper* toFill);
    void Image_SetNativeSize(ImageGraphic* self);

    // Loading.
    void Image_OnBeforeSerialize(ImageGraphic* self);
    void Image_OnAfterDeserialize(ImageGraphic* self);

    // The layout element's values.
    float Image_get_preferredWidth(ImageGraphic* self);
    float Image_get_preferredHeight(ImageGraphic* self);

    bool Image_IsRaycastLocationValid(ImageGraphic* self, Vector2 screenPoint, Camera* eventCamera);

    // What an image or raw image without its own texture draws: the material's main texture while
    // both are alive, else the graphics' white texture.
    Texture* GraphicMaterialTextureOrWhite(Graphic* self);
}

// Declares the image's class (with its two enumerations) once the maskable graphic is declared, and
// its members.
void DeclareUIImageClasses(managed::Image* image);
void DeclareUIImageMembers(managed::Image* image);
