/*
 * Draws a sprite as a UI graphic, answers pointer hits against its alpha, and registers the class
 * and its members with the managed runtime. Almost every query starts from
 * Image_get_overrideSprite, so an override sprite governs mesh, material, texture, size and hit
 * test alike. Setters store a value and mark the graphic dirty; material and mesh are then rebuilt
 * through the virtual overrides declared near the end. The mesh and the hit test share one
 * settings snapshot, so both follow the same layout. DeclareUIImageClasses must run before
 * DeclareUIImageMembers, which builds on the class handle the first one stores.
 */
#include "ManagedApi/UI/Image.h"

#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareImageClasses stores the handle; DeclareImageMembers then adds the
        // fields and methods to it.
        managed::Class* g_ImageClass = nullptr;
        // Looked up in DeclareImageMembers and read by the hit test. While it is null, the hit
        // test passes every raised exception on to its caller.
        managed::Class* g_EngineException = nullptr;  // VeltoEngine.VeltoException
        // One material shared by all images, fetched on first use. DeclareImageMembers exposes
        // this same variable as a managed static field.
        Material* s_ETC1DefaultUI = nullptr;

        // Copies what mesh building and hit testing both need. pixelsPerUnit is the sprite to
        // canvas ratio from Image_get_pixelsPerUnit, not the sprite's own value.
        ImageMeshSettings ImageSettingsOf(ImageGraphic* self)
        {
            ImageMeshSettings settings;
            settings.type = self->m_Type;
            settings.preserveAspect = self->m_PreserveAspect;
            settings.fillCenter = self->m_FillCenter;
            settings.fillMethod = self->m_FillMethod;
            settings.fillAmount = self->m_FillAmount;
            settings.fillClockwise = self->m_FillClockwise;
            settings.fillOrigin = self->m_FillOrigin;
            settings.pixelsPerUnit = Image_get_pixelsPerUnit(self);
            return settings;
        }
        // A preferred size on one axis: the sprite's minimum size for sliced and tiled, else its rect.
        float PreferredSize(ImageGraphic* self, bool horizontal)
        {
            // Without a live sprite the preferred size is 0, so an empty image asks for no room.
            Sprite* sprite = Image_get_overrideSprite(self);
            if (!Alive(sprite))
                return 0.0f;
            if (self->m_Type == ImageType::Sliced || self->m_Type == ImageType::Tiled)
            {
                const Vector2 size = Sprites::DataUtility_GetMinSize(sprite);
                return (horizontal ? size.x : size.y) / Image_get_pixelsPerUnit(self);
            }
            const Rect rect = Sprite_get_rect(sprite);
            // The division turns sprite pixels into canvas units: a rect 64 wide with a ratio of 2
            // prefers a width of 32.
            return (horizontal ? rect.width : rect.height) / Image_get_pixelsPerUnit(self);
        }

        // The managed overrides' own code.
        Material* ImageMaterialOwn(ImageGraphic* self) { return Image_get_material(self); }
        // These wrappers are what DeclareVirtual registers as the overrides; each only forwards to
        // the matching Image function, so behaviour is changed there and not here.
        void ImageSetMaterialOwn(ImageGraphic* self, Material* value) { Image_set_material(self, value); }
        Texture* ImageMainTextureOwn(ImageGraphic* self) { return Image_get_mainTexture(self); }
        void ImageUpdateMaterialOwn(ImageGraphic* self) { Image_UpdateMaterial(self); }
        void ImagePopulateOwn(ImageGraphic* self, VertexHelper* toFill) { Image_OnPopulateMesh(self, toFill); }
        void ImageNativeSizeOwn(ImageGraphic* self) { Image_SetNativeSize(self); }
        float ImageZero(ImageGraphic*) { return 0.0f; }
        // Serves both flexible sizes. Being negative, it cannot be mistaken for a real size,
        // unlike the 0 returned for the minimum sizes.
        float ImageUnset(ImageGraphic*) { return -1.0f; }
        int32_t ImageLayoutPriority(ImageGraphic*) { return 0; }
        // Both layout calculation passes can be empty because PreferredSize works out its result
        // afresh on each call and keeps nothing between calls.
        void ImageNothing(ImageGraphic*) {}
    }

    managed::Class* ImageClass() { return g_ImageClass; }

    // Writes the fields directly and not through the setters, so nothing is marked dirty before
    // the base constructor has run.
    void Image_ctor(ImageGraphic* self)
    {
        self->m_Sprite = nullptr;
        self->m_OverrideSprite = nullptr;
        self->m_Type = ImageType::Simple;
        self->m_PreserveAspect = false;
        self->m_FillCenter = true;
        self->m_FillMethod = ImageFillMethod::Radial360;
        // A full amount, so an image switched to Filled starts out complete.
        self->m_FillAmount = 1.0f;
        self->m_FillClockwise = true;
        self->m_FillOrigin = 0;
        // At 0 the hit test accepts each point without reading the texture, so alpha testing is
        // off until a caller raises the threshold.
        self->m_AlphaHitTestMinimumThreshold = 0.0f;
        MaskableGraphic_ctor(self);
        // Comes after the base constructor so that nothing set there can override it.
        Graphic_set_useLegacyMeshGeneration(self, false);
    }

    Sprite* Image_get_sprite(ImageGraphic* self) { return self->m_Sprite; }
    // The sprite decides texture, material, preferred size and vertices, so a change marks
    // everything dirty and not just the vertices.
    void Image_set_sprite(ImageGraphic* self, Sprite* value)
    {
        if (SetPropertyUtility_SetClass(self->m_Sprite, value))
            Graphic_SetAllDirty(self);
    }
    // A destroyed override counts as none and the plain sprite takes its place. The result can
    // still be null or dead, which is why callers test it with Alive.
    Sprite* Image_get_overrideSprite(ImageGraphic* self) { return Alive(self->m_OverrideSprite) ? self->m_OverrideSprite : self->m_Sprite; }
    void Image_set_overrideSprite(ImageGraphic* self, Sprite* value)
    {
        if (SetPropertyUtility_SetClass(self->m_OverrideSprite, value))
            Graphic_SetAllDirty(self);
    }

    ImageType Image_get_type(ImageGraphic* self) { return self->m_Type; }
    void Image_set_type(ImageGraphic* self, ImageType value)
    {
        if (SetPropertyUtility_SetStruct(self->m_Type, value))
            Graphic_SetVerticesDirty(self);
    }
    bool Image_get_preserveAspect(ImageGraphic* self) { return self->m_PreserveAspect; }
    void Image_set_preserveAspect(ImageGraphic* self, bool value)
    {
        if (SetPropertyUtility_SetStruct(self->m_PreserveAspect, value))
            Graphic_SetVerticesDirty(self);
    }
    bool Image_get_fillCenter(ImageGraphic* self) { return self->m_FillCenter; }
    void Image_set_fillCenter(ImageGraphic* self, bool value)
    {
        if (SetPropertyUtility_SetStruct(self->m_FillCenter, value))
            Graphic_SetVerticesDirty(self);
    }
    ImageFillMethod Image_get_fillMethod(ImageGraphic* self) { return self->m_FillMethod; }
    // What an origin number means depends on the fill method, so a new method starts again from
    // origin 0. The field is written directly because the vertices are already marked dirty.
    void Image_set_fillMethod(ImageGraphic* self, ImageFillMethod value)
    {
        if (SetPropertyUtility_SetStruct(self->m_FillMethod, value))
        {
            Graphic_SetVerticesDirty(self);
            self->m_FillOrigin = 0;
        }
    }
    float Image_get_fillAmount(ImageGraphic* self) { return self->m_FillAmount; }
    void Image_set_fillAmount(ImageGraphic* self, float value)
    {
        // Clamping comes before the comparison: assigning 1.5 to an image already at 1 compares 1
        // with 1, so there is no change to store.
        if (SetPropertyUtility_SetStruct(self->m_FillAmount, Mathf_Clamp01(value)))
            Graphic_SetVerticesDirty(self);
    }
    bool Image_get_fillClockwise(ImageGraphic* self) { return self->m_FillClockwise; }
    void Image_set_fillClockwise(ImageGraphic* self, bool value)
    {
        if (SetPropertyUtility_SetStruct(self->m_FillClockwise, value))
            Graphic_SetVerticesDirty(self);
    }
    int32_t Image_get_fillOrigin(ImageGraphic* self) { return self->m_FillOrigin; }
    void Image_set_fillOrigin(ImageGraphic* self, int32_t value)
    {
        if (SetPropertyUtility_SetStruct(self->m_FillOrigin, value))
            Graphic_SetVerticesDirty(self);
    }
    float Image_get_alphaHitTestMinimumThreshold(ImageGraphic* self) { return self->m_AlphaHitTestMinimumThreshold; }
    // Marks nothing dirty, since the threshold affects hit testing and not the mesh or material.
    void Image_set_alphaHitTestMinimumThreshold(ImageGraphic* self, float value) { self->m_AlphaHitTestMinimumThreshold = value; }
    // The same stored field seen from the other end: a minimum threshold of 0.25 reads as 0.75
    // here, and setting 0.75 stores 0.25 again.
    float Image_get_eventAlphaThreshold(ImageGraphic* self) { return 1.0f - self->m_AlphaHitTestMinimumThreshold; }
    void Image_set_eventAlphaThreshold(ImageGraphic* self, float value) { self->m_AlphaHitTestMinimumThreshold = 1.0f - value; }

    bool Image_get_hasBorder(ImageGraphic* self)
    {
        Sprite* sprite = Image_get_overrideSprite(self);
        if (!Alive(sprite))
            return false;
        const Vector4 b = Sprite_get_border(sprite);
        // The squared length is positive as soon as one side has a border: (0, 0, 4, 0) gives 16.
        // Squaring also keeps sides of opposite sign from cancelling out.
        return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
    }

    // Sprite pixels per canvas unit. Each side falls back to 100 when its object is not alive, so
    // an image with neither sprite nor canvas gets 1.
    float Image_get_pixelsPerUnit(ImageGraphic* self)
    {
        Sprite* sprite = Image_get_overrideSprite(self);
        const float spritePixelsPerUnit = Alive(sprite) ? Sprite_get_pixelsPerUnit(sprite) : 100.0f;
        Canvas* canvas = Graphic_get_canvas(self);
        const float referencePixelsPerUnit = Alive(canvas) ? Canvas_get_referencePixelsPerUnit(canvas) : 100.0f;
        // A sprite at 200 on a canvas with a reference of 100 gives 2, so the sprite is laid out
        // at half its pixel size.
        return spritePixelsPerUnit / referencePixelsPerUnit;
    }

    Material* Image_get_defaultETC1GraphicMaterial()
    {
        // Testing with Alive, not just for null, fetches the material again if the cached one has
        // been destroyed.
        if (!Alive(s_ETC1DefaultUI))
            s_ETC1DefaultUI = Canvas_GetETC1SupportedCanvasMaterial();
        return s_ETC1DefaultUI;
    }

    // A material set on the image wins. Next comes the ETC1 material, for a sprite whose alpha
    // lies in a separate texture, and last the default material.
    Material* Image_get_material(ImageGraphic* self)
    {
        if (Alive(self->m_Material))
            return self->m_Material;
        Sprite* sprite = Image_get_overrideSprite(self);
        if (Alive(sprite) && Alive(Sprite_get_associatedAlphaSplitTexture(sprite)))
            return Image_get_defaultETC1GraphicMaterial();
        return Graphic_get_defaultMaterial(self);
    }
    void Image_set_material(ImageGraphic* self, Material* value) { Graphic_set_materialBase(self, value); }

    Texture* Image_get_mainTexture(ImageGraphic* self)
    {
        Sprite* sprite = Image_get_overrideSprite(self);
        // The sprite's texture takes precedence over the material's, which is used only when there
        // is no live sprite.
        if (Alive(sprite))
            return Sprite_get_texture(sprite);
        return GraphicMaterialTextureOrWhite(self);
    }

    // Takes any Graphic, not only an image. The white texture is the last resort when the material
    // or its main texture is not alive.
    Texture* GraphicMaterialTextureOrWhite(Graphic* self)
    {
        Material* material = Graphic_get_material(self);
        if (Alive(material))
        {
            Texture* texture = Material_get_mainTexture(material);
            if (Alive(texture))
                return texture;
        }
        return Graphic_get_whiteTexture();
    }

    void Image_UpdateMaterial(ImageGraphic* self)
    {
        // The base update goes first; the alpha texture is then set on the same renderer as an
        // extra on top of it.
        Graphic_UpdateMaterialBase(self);
        Sprite* sprite = Image_get_overrideSprite(self);
        if (!Alive(sprite))
        {
            // With no sprite, the renderer must not keep an alpha texture set for an earlier one.
            CanvasRenderer_SetAlphaTexture(Graphic_get_canvasRenderer(self), nullptr);
            return;
        }
        Texture2D* alphaTexture = Sprite_get_associatedAlphaSplitTexture(sprite);
        if (Alive(alphaTexture))
            CanvasRenderer_SetAlphaTexture(Graphic_get_canvasRenderer(self), alphaTexture);
    }

    void Image_OnPopulateMesh(ImageGraphic* self, VertexHelper* toFill)
    {
        Sprite* sprite = Image_get_overrideSprite(self);
        if (!Alive(sprite))
        {
            // Without a sprite the base class builds the mesh, so the image still shows as a plain
            // graphic.
            Graphic_OnPopulateMeshBase(self, toFill);
            return;
        }
        const ImageMeshSettings settings = ImageSettingsOf(self);
        const ImageSpriteData data = ImageSpriteDataOf(sprite, settings.type);
        ImageMeshFrame frame;
        frame.adjustedRect = Graphic_GetPixelAdjustedRect(self);
        RectTransform* rectTransform = Graphic_get_rectTransform(self);
        // Only sliced and tiled images get the unadjusted rect beside the pixel adjusted one.
        // Image_IsRaycastLocationValid makes the same choice, so keep the two in step.
        if (settings.type == ImageType::Sliced || settings.type == ImageType::Tiled)
            frame.baseRect = RectTransform_get_rect(rectTransform);
        // The pivot is fetched only where the aspect ratio may shrink the drawn area, since it
        // then matters where the smaller area sits in the rect.
        if (settings.preserveAspect && (settings.type == ImageType::Simple || settings.type == ImageType::Filled))
            frame.pivot = RectTransform_get_pivot(rectTransform);
        frame.color = Color32_FromColor(Graphic_get_color(self));
        GenerateImageMesh(toFill, data, settings, frame, self);
    }

    // Resizes the rect to the sprite's size in canvas units; without a live sprite the rect is
    // left as it is.
    void Image_SetNativeSize(ImageGraphic* self)
    {
        Sprite* sprite = Image_get_overrideSprite(self);
        if (!Alive(sprite))
            return;
        const Rect rect = Sprite_get_rect(sprite);
        const float pixelsPerUnit = Image_get_pixelsPerUnit(self);
        RectTransform* rectTransform = Graphic_get_rectTransform(self);
        // Putting both anchors at one point takes the parent's size out of the sum, so the
        // sizeDelta set next is the full size. A 128 by 64 sprite with a ratio of 2 becomes 64 by
        // 32.
        RectTransform_set_anchorMax(rectTransform, RectTransform_get_anchorMin(rectTransform));
        RectTransform_set_sizeDelta(rectTransform, Vector2{rect.width / pixelsPerUnit, rect.height / pixelsPerUnit});
        Graphic_SetAllDirty(self);
    }

    void Image_OnBeforeSerialize(ImageGraphic*) {}
    // Loaded values land in the fields without passing through the setters, so they are brought
    // into range here.
    void Image_OnAfterDeserialize(ImageGraphic* self)
    {
        const bool linear = self->m_FillMethod == ImageFillMethod::Horizontal || self->m_FillMethod == ImageFillMethod::Vertical;
        // Horizontal and vertical fills have two origins, 0 and 1; the radial ones have four, 0 to
        // 3. A loaded origin of 3 is kept for Radial90 but becomes 0 for Horizontal.
        if (self->m_FillOrigin < 0 || (linear && self->m_FillOrigin > 1) || (!linear && self->m_FillOrigin > 3))
            self->m_FillOrigin = 0;
        self->m_FillAmount = Mathf_Clamp(self->m_FillAmount, 0.0f, 1.0f);
    }

    float Image_get_preferredWidth(ImageGraphic* self) { return PreferredSize(self, true); }
    float Image_get_preferredHeight(ImageGraphic* self) { return PreferredSize(self, false); }

    // True means the point counts as a hit. The cheap answers come first, and the texture is read
    // only for a threshold above 0 and up to 1.
    bool Image_IsRaycastLocationValid(ImageGraphic* self, Vector2 screenPoint, Camera* eventCamera)
    {
        const float threshold = self->m_AlphaHitTestMinimumThreshold;
        if (threshold <= 0.0f)
            return true;
        // Alpha does not exceed 1, so no pixel could pass.
        if (threshold > 1.0f)
            return false;
        Sprite* sprite = Image_get_overrideSprite(self);
        // With no sprite there is no alpha to test, so the whole area counts.
        if (!Alive(sprite))
            return true;
        RectTransform* rectTransform = Graphic_get_rectTransform(self);
        Vector2 local{0.0f, 0.0f};
        if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera, local))
            return false;
        const Rect rect = Graphic_GetPixelAdjustedRect(self);
        const Vector2 pivot = RectTransform_get_pivot(rectTransform);
        // Moves the origin from the pivot to the lower left corner. With a width of 100 and a
        // pivot of 0.5, local x runs from -50 to 50 before and from 0 to 100 after.
        local.x += pivot.x * rect.width;
        local.y += pivot.y * rect.height;
        const ImageMeshSettings settings = ImageSettingsOf(self);
        ImageSpriteData data;
        data.rect = Sprite_get_rect(sprite);
        data.border = Sprite_get_border(sprite);
        // The same split as in Image_OnPopulateMesh: simple and filled images use the adjusted
        // rect, sliced and tiled ones the unadjusted rect.
        const Rect baseRect = settings.type == ImageType::Simple || settings.type == ImageType::Filled ? rect : RectTransform_get_rect(rectTransform);
        // From here on the point is in sprite pixels and no longer in rect units, with the image
        // type, border and aspect setting taken into account.
        local = ImageMapCoordinate(local, rect, data, settings, baseRect);
        const Rect t = Sprite_get_textureRect(sprite);
        Texture2D* texture = Sprite_get_texture(sprite);
        RequireReceiver(texture);
        // Goes from sprite pixels to a 0 to 1 texture coordinate, as the sprite may be one part of
        // a larger texture. With t.x 128, t.width 64, a texture 256 wide and local.x 16, it is 144
        // / 256 = 0.5625.
        const float u = Mathf_Lerp(t.x, t.x + t.width, local.x / t.width) / float(Texture_get_width(texture));
        const float v = Mathf_Lerp(t.y, t.y + t.height, local.y / t.height) / float(Texture_get_height(texture));
        try
        {
            // The comparison includes equality, so a threshold of 1 still accepts fully opaque
            // pixels.
            return Texture2D_GetPixelBilinear(texture, u, v).a >= threshold;
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            // Only the engine's own exception is turned into a log entry; any other kind goes on
            // to the caller unchanged.
            if (g_EngineException == nullptr || !managed::ObjectIsInstanceOf(exception, g_EngineException))
                throw;
            char* text = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            const std::string message = std::string(kImageUnreadablePrefix) + text + kImageUnreadableSuffix;
            // The text can be freed now because message holds its own copy.
            managed::FreeText(text);
            Debug_LogErrorContext(managed::StringNew(message.c_str()), self);
            // A texture that cannot be sampled counts as hit, so the image still receives the
            // pointer and the log tells why alpha was ignored.
            return true;
        }
    }

    namespace
    {
        // First phase: creates the class and its two nested enums. The class handle must be stored
        // before the enums, which name it as their enclosing class.
        void DeclareImageClasses(managed::Image* image)
        {
            using namespace managed;
            const char* ns = "VeltoEngine.UI";
            auto klass = DeclareClass<ImageGraphic>(image, ns, "Image", MaskableGraphicClass());
            g_ImageClass = klass.Get();
            auto type = DeclareEnum<ImageType>(image, ns, "Type", kClassNestedPublic | kClassSealed, g_ImageClass);
            const char* types[] = {"Simple", "Sliced", "Tiled", "Filled"};
            // The position in the array becomes the enum value, so the names must stay in the
            // order of ImageType: Simple is 0 and Filled is 3.
            for (int32_t i = 0; i < 4; ++i)
                type.Constant(types[i], ImageType(i), type.Get());
            auto method = DeclareEnum<ImageFillMethod>(image, ns, "FillMethod", kClassNestedPublic | kClassSealed, g_ImageClass);
            const char* methods[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};
            // The same rule applies to ImageFillMethod, from Horizontal at 0 to Radial360 at 4.
            for (int32_t i = 0; i < 5; ++i)
                method.Constant(methods[i], ImageFillMethod(i), method.Get());
        }

        // Second phase: needs g_ImageClass from the first, and looks up attribute, exception and
        // interface classes that other code declares.
        void DeclareImageMembers()
        {
            using namespace managed;
            managed::Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
            Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
            Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
            Class* obsolete = GetCoreClass("System", "ObsoleteAttribute");
            g_EngineException = ClassFromName(core, "VeltoEngine", "VeltoException");
            const TypeRef sprite{ClassOf<Sprite>()};

            ClassBuilder<ImageGraphic> klass(g_ImageClass);
            // The interface is added only if the lookup finds it; the two callbacks are declared
            // further down either way.
            if (Class* receiver = ClassFromName(core, "VeltoEngine", "ISerializationCallbackReceiver"))
                klass.Implements(receiver);
            klass.Implements(ICanvasRaycastFilterClass());
            klass.Implements(ILayoutElementClass());
            // The second attribute carries m_Frame as a former serialized name of this field, so
            // renaming or dropping it affects data saved under that name.
            klass.FieldOf("m_Sprite", &ImageGraphic::m_Sprite, sprite, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"m_Frame"});
            // Marked as not serialized, so an override lasts only at run time and m_Sprite is the
            // one that is saved.
            klass.FieldOf("m_OverrideSprite", &ImageGraphic::m_OverrideSprite, sprite, kFieldPrivate | kFieldNotSerialized);
            klass.Field("m_Type", &ImageGraphic::m_Type, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_PreserveAspect", &ImageGraphic::m_PreserveAspect, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_FillCenter", &ImageGraphic::m_FillCenter, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_FillMethod", &ImageGraphic::m_FillMethod, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_FillAmount", &ImageGraphic::m_FillAmount, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_FillClockwise", &ImageGraphic::m_FillClockwise, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_FillOrigin", &ImageGraphic::m_FillOrigin, kFieldPrivate).Attribute(serializeField);
            klass.Field("m_AlphaHitTestMinimumThreshold", &ImageGraphic::m_AlphaHitTestMinimumThreshold, kFieldPrivate | kFieldNotSerialized);
            // Registers the address of the C++ variable, so managed code and
            // Image_get_defaultETC1GraphicMaterial work on one and the same material.
            klass.StaticFieldOf("s_ETC1DefaultUI", &s_ETC1DefaultUI, TypeRef{ClassOf<Material>()}, kFieldPrivate | kFieldNotSerialized);

            klass.InstanceMethod<&Image_ctor>(".ctor");
            klass.InstanceMethod<&Image_get_sprite>("get_sprite");
            klass.InstanceMethod<&Image_set_sprite>("set_sprite");
            klass.InstanceMethod<&Image_get_overrideSprite>("get_overrideSprite");
            klass.InstanceMethod<&Image_set_overrideSprite>("set_overrideSprite");
            klass.InstanceMethod<&Image_get_type>("get_type");
            klass.InstanceMethod<&Image_set_type>("set_type");
            klass.InstanceMethod<&Image_get_preserveAspect>("get_preserveAspect");
            klass.InstanceMethod<&Image_set_preserveAspect>("set_preserveAspect");
            klass.InstanceMethod<&Image_get_fillCenter>("get_fillCenter");
            klass.InstanceMethod<&Image_set_fillCenter>("set_fillCenter");
            klass.InstanceMethod<&Image_get_fillMethod>("get_fillMethod");
            klass.InstanceMethod<&Image_set_fillMethod>("set_fillMethod");
            klass.InstanceMethod<&Image_get_fillAmount>("get_fillAmount");
            klass.InstanceMethod<&Image_set_fillAmount>("set_fillAmount");
            klass.InstanceMethod<&Image_get_fillClockwise>("get_fillClockwise");
            klass.InstanceMethod<&Image_set_fillClockwise>("set_fillClockwise");
            klass.InstanceMethod<&Image_get_fillOrigin>("get_fillOrigin");
            klass.InstanceMethod<&Image_set_fillOrigin>("set_fillOrigin");
            klass.InstanceMethod<&Image_get_alphaHitTestMinimumThreshold>("get_alphaHitTestMinimumThreshold");
            klass.InstanceMethod<&Image_set_alphaHitTestMinimumThreshold>("set_alphaHitTestMinimumThreshold");
            klass.InstanceMethod<&Image_get_eventAlphaThreshold>("get_eventAlphaThreshold").Attribute(obsolete);
            klass.InstanceMethod<&Image_set_eventAlphaThreshold>("set_eventAlphaThreshold").Attribute(obsolete);
            klass.InstanceMethod<&Image_get_hasBorder>("get_hasBorder");
            klass.InstanceMethod<&Image_get_pixelsPerUnit>("get_pixelsPerUnit");
            // Registered with Method and not InstanceMethod because the function takes no self.
            klass.Method<&Image_get_defaultETC1GraphicMaterial>("get_defaultETC1GraphicMaterial");

            // These six go through the Own wrappers, while the callbacks and preferred sizes below
            // register their Image functions directly.
            DeclareVirtual<&ImageMaterialOwn>(klass, "get_material");
            DeclareVirtual<&ImageSetMaterialOwn>(klass, "set_material");
            DeclareVirtual<&ImageMainTextureOwn>(klass, "get_mainTexture");
            DeclareVirtual<&ImageUpdateMaterialOwn>(klass, "UpdateMaterial");
            DeclareVirtual<&ImagePopulateOwn>(klass, "OnPopulateMesh");
            DeclareVirtual<&ImageNativeSizeOwn>(klass, "SetNativeSize");

            DeclareVirtual<&Image_OnBeforeSerialize>(klass, "OnBeforeSerialize");
            DeclareVirtual<&Image_OnAfterDeserialize>(klass, "OnAfterDeserialize");
            DeclareVirtual<&Image_IsRaycastLocationValid>(klass, "IsRaycastLocationValid");

            // The layout element's values.
            DeclareVirtual<&ImageNothing>(klass, "CalculateLayoutInputHorizontal");
            DeclareVirtual<&ImageNothing>(klass, "CalculateLayoutInputVertical");
            // Minimum sizes are 0 and flexible sizes -1, so only the preferred sizes depend on the
            // sprite.
            DeclareVirtual<&ImageZero>(klass, "get_minWidth");
            DeclareVirtual<&Image_get_preferredWidth>(klass, "get_preferredWidth");
            DeclareVirtual<&ImageUnset>(klass, "get_flexibleWidth");
            DeclareVirtual<&ImageZero>(klass, "get_minHeight");
            DeclareVirtual<&Image_get_preferredHeight>(klass, "get_preferredHeight");
            DeclareVirtual<&ImageUnset>(klass, "get_flexibleHeight");
            DeclareVirtual<&ImageLayoutPriority>(klass, "get_layoutPriority");
        }
    }
}

void DeclareUIImageClasses(managed::Image* image) { VeltoEngine::UI::DeclareImageClasses(image); }
// The image argument goes unused because the members attach to the class stored by
// DeclareUIImageClasses, which therefore has to be called first.
void DeclareUIImageMembers(managed::Image*) { VeltoEngine::UI::DeclareImageMembers(); }
