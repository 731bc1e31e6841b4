/*
 * Holds a texture and a UV rect and turns them into a single textured quad. The setters only store
 * a value and mark the graphic dirty; the geometry is written when RawImage_OnPopulateMesh is
 * called. Both that function and RawImage_SetNativeSize ask Graphic_get_mainTexture for the
 * texture instead of reading the field. The class has to be declared before its members, which are
 * added to the class kept in g_RawImageClass.
 */
#include "ManagedApi/UI/RawImage.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareRawImageClasses has run.
        managed::Class* g_RawImageClass = nullptr;

        // These three are the bodies bound to the virtual members below; they only forward to the
        // functions of the header.
        Texture* RawImageMainTextureOwn(RawImage* self) { return RawImage_get_mainTexture(self); }
        void RawImageNativeSizeOwn(RawImage* self) { RawImage_SetNativeSize(self); }
        void RawImagePopulateOwn(RawImage* self, VertexHelper* vh) { RawImage_OnPopulateMesh(self, vh); }
    }

    managed::Class* RawImageClass() { return g_RawImageClass; }

    void RawImage_ctor(RawImage* self)
    {
        // The fields get their defaults before the base constructor runs, the order C# uses for
        // field initialisers. The UV rect (0, 0, 1, 1) shows the whole texture.
        self->m_Texture = nullptr;
        self->m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
        MaskableGraphic_ctor(self);
        // Comes after the base constructor so that this value stands whatever the base stored.
        Graphic_set_useLegacyMeshGeneration(self, false);
    }

    Texture* RawImage_get_texture(RawImage* self) { return self->m_Texture; }
    void RawImage_set_texture(RawImage* self, Texture* value)
    {
        // Under engine-object equality a destroyed texture equals null, so assigning null over one
        // returns here and the old reference stays. RawImage_get_mainTexture tests for life and
        // still falls back.
        if (Object_op_Equality(self->m_Texture, value))
            return;
        self->m_Texture = value;
        // The vertices depend on the texture too: its size and texel size scale the UVs in
        // RawImage_OnPopulateMesh.
        Graphic_SetVerticesDirty(self);
        Graphic_SetMaterialDirty(self);
    }

    Rect RawImage_get_uvRect(RawImage* self) { return self->m_UVRect; }
    void RawImage_set_uvRect(RawImage* self, Rect value)
    {
        const Rect& current = self->m_UVRect;
        // Compares exactly, without a tolerance, so even a tiny UV step in an animation rebuilds
        // the quad. The material is left alone because the UVs live in the vertices.
        if (current.x == value.x && current.y == value.y && current.width == value.width && current.height == value.height)
            return;
        self->m_UVRect = value;
        Graphic_SetVerticesDirty(self);
    }

    Texture* RawImage_get_mainTexture(RawImage* self)
    {
        if (Alive(self->m_Texture))
            return self->m_Texture;
        return GraphicMaterialTextureOrWhite(self);
    }

    void RawImage_SetNativeSize(RawImage* self)
    {
        Texture* texture = Graphic_get_mainTexture(self);
        if (!Alive(texture))
            return;
        // Native size covers just the part shown: a texture 256 wide with a UV width of 0.5 gives
        // 128.
        const int32_t w = Mathf_RoundToInt(float(Texture_get_width(texture)) * self->m_UVRect.width);
        const int32_t h = Mathf_RoundToInt(float(Texture_get_height(texture)) * self->m_UVRect.height);
        RectTransform* rectTransform = Graphic_get_rectTransform(self);
        // Bringing the anchors together makes sizeDelta the rect's own size. With anchors apart it
        // would be added to the span between them.
        RectTransform_set_anchorMax(rectTransform, RectTransform_get_anchorMin(rectTransform));
        RectTransform_set_sizeDelta(rectTransform, Vector2{float(w), float(h)});
    }

    void RawImage_OnPopulateMesh(RawImage* self, VertexHelper* vh)
    {
        Texture* texture = Graphic_get_mainTexture(self);
        // Cleared before the texture test, so that a dead texture leaves an empty mesh and not the
        // previous quad.
        VertexHelper_Clear(vh);
        if (!Alive(texture))
            return;
        const Rect r = Graphic_GetPixelAdjustedRect(self);
        const Vector2 texel = Texture_get_texelSize(texture);
        // This factor is 1 when the texel size is the reciprocal of the width, as in 256 * (1 /
        // 256). It rescales the UVs when the two differ.
        const float kx = float(Texture_get_width(texture)) * texel.x;
        const float ky = float(Texture_get_height(texture)) * texel.y;
        const Color32 color = Color32_FromColor(Graphic_get_color(self));
        const Rect uv = self->m_UVRect;
        const float left = r.x, right = r.x + r.width, bottom = r.y, top = r.y + r.height;
        // With a factor of 1, a UV rect with x 0.25 and width 0.5 runs from 0.25 to 0.75. With x 1
        // and width -1 it runs from 1 to 0, which mirrors the picture.
        const float uLeft = uv.x * kx, uRight = (uv.x + uv.width) * kx, vBottom = uv.y * ky, vTop = (uv.y + uv.height) * ky;
        // The corners go round from bottom left over top left and top right to bottom right. The
        // triangles name them as 0 to 3, which holds because the helper was just cleared, and
        // share the diagonal between corners 0 and 2.
        VertexHelper_AddVertex(vh, Vector3{left, bottom, 0.0f}, color, Vector2{uLeft, vBottom});
        VertexHelper_AddVertex(vh, Vector3{left, top, 0.0f}, color, Vector2{uLeft, vTop});
        VertexHelper_AddVertex(vh, Vector3{right, top, 0.0f}, color, Vector2{uRight, vTop});
        VertexHelper_AddVertex(vh, Vector3{right, bottom, 0.0f}, color, Vector2{uRight, vBottom});
        VertexHelper_AddTriangle(vh, 0, 1, 2);
        VertexHelper_AddTriangle(vh, 2, 3, 0);
    }

    namespace
    {
        void DeclareRawImageClasses(managed::Image* image)
        {
            g_RawImageClass = managed::DeclareClass<RawImage>(image, "VeltoEngine.UI", "RawImage", MaskableGraphicClass()).Get();
        }

        void DeclareRawImageMembers()
        {
            using namespace managed;
            managed::Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
            Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
            Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
            ClassBuilder<RawImage> klass(g_RawImageClass);
            // Data saved under the former name m_Tex still loads into this field.
            klass.FieldOf("m_Texture", &RawImage::m_Texture, TypeRef{ClassOf<Texture>()}, kFieldPrivate)
                .Attribute(serializeField)
                .Attribute(formerly, {"m_Tex"});
            klass.Field("m_UVRect", &RawImage::m_UVRect, kFieldPrivate).Attribute(serializeField);
            klass.InstanceMethod<&RawImage_ctor>(".ctor");
            klass.InstanceMethod<&RawImage_get_texture>("get_texture");
            klass.InstanceMethod<&RawImage_set_texture>("set_texture");
            klass.InstanceMethod<&RawImage_get_uvRect>("get_uvRect");
            klass.InstanceMethod<&RawImage_set_uvRect>("set_uvRect");
            DeclareVirtual<&RawImageMainTextureOwn>(klass, "get_mainTexture");
            DeclareVirtual<&RawImageNativeSizeOwn>(klass, "SetNativeSize");
            DeclareVirtual<&RawImagePopulateOwn>(klass, "OnPopulateMesh");
        }
    }
}

void DeclareUIRawImageClasses(managed::Image* image) { VeltoEngine::UI::DeclareRawImageClasses(image); }
// The image is not needed here, since the class already exists in g_RawImageClass.
void DeclareUIRawImageMembers(managed::Image*) { VeltoEngine::UI::DeclareRawImageMembers(); }
