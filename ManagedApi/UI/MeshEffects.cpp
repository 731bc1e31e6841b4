/*
 * Rewrites a graphic's triangles after they are built and registers the effect classes with the
 * managed runtime. The mesh form of ModifyMesh wraps the mesh in a vertex helper and dispatches to
 * the effect's own override. The shadow and the outline unpack the helper into a pooled triangle
 * list, grow that list in place and load it back, while the position effect edits the helper's
 * vertices directly. Setters and enable hooks touch no mesh; they only mark the graphic dirty.
 * DeclareUIMeshEffects has to run first, because it fills the class and method handles that the
 * rest relies on.
 */
#include "ManagedApi/UI/MeshEffects.h"

#include <algorithm>
#include <cstring>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_BaseMeshEffect = nullptr;
        // Null until registration; the vertex-helper form of ModifyMesh is called through this
        // slot.
        managed::Method* g_ModifyVertices = nullptr;  // BaseMeshEffect.ModifyMesh(VertexHelper)

        // Reads m_Items afresh on each call, because growing the list replaces the array and a
        // pointer kept from before would still refer to the old one.
        UIVertex* Vertices(managed::ListObject* list) { return list->m_Items->Elements<UIVertex>(); }

        // Raises the list's capacity to at least `capacity` (one new array, the vertices copied).
        void ReserveVertices(managed::ListObject* list, int32_t capacity)
        {
            // A list without an array counts as capacity 0.
            const int32_t current = list->m_Items != nullptr ? int32_t(managed::ArrayGetLength(list->m_Items)) : 0;
            if (current >= capacity)
                return;
            managed::Array* items = managed::ArrayNew(managed::ClassOf<UIVertex>(), size_t(capacity));
            // Only the m_Size vertices in use are carried over. The test also keeps an empty list
            // that has no array yet from being read.
            if (list->m_Size > 0)
                std::memcpy(items->Elements<UIVertex>(), Vertices(list), sizeof(UIVertex) * size_t(list->m_Size));
            list->m_Items = items;
            ++list->m_Version;
        }

        // The helper's triangles as one vertex per index, in a list lent by the pool.
        managed::ListObject* LendTriangleStream(VertexHelper* vh)
        {
            // The list is on loan until ReturnTriangleStream hands it back.
            managed::ListObject* stream = ListPool_Get(managed::ClassOf<UIVertex>());
            VertexHelper_GetVertexStream(vh, stream);
            return stream;
        }
        // Replaces the helper's contents with the stream's triangles and gives the list back.
        void ReturnTriangleStream(VertexHelper* vh, managed::ListObject* stream)
        {
            // The stream already contains the original triangles, so without clearing first they
            // would be in the helper twice.
            VertexHelper_Clear(vh);
            VertexHelper_AddTriangleStream(vh, stream);
            // The pool may lend the list out again from here on, so callers must not touch it
            // afterwards.
            ListPool_Release(managed::ClassOf<UIVertex>(), stream);
        }

        void MarkGraphic(BaseMeshEffect* self)
        {
            if (Graphic* graphic = BaseMeshEffect_get_graphic(self))
                Graphic_SetVerticesDirty(graphic);
        }

        void EffectConstruct(BaseMeshEffect* self) { self->m_Graphic = nullptr; }
        void ShadowConstruct(Shadow* self)
        {
            // Half-transparent black, one unit along x and minus one along y. Outline is
            // registered with this constructor too and so starts with the same values.
            self->m_EffectColor = Color{0.0f, 0.0f, 0.0f, 0.5f};
            self->m_EffectDistance = Vector2{1.0f, -1.0f};
            self->m_UseGraphicAlpha = true;
            EffectConstruct(self);
        }
        void ShadowApplyShadow(Shadow* self, managed::Object* verts, Color32 color, int32_t start, int32_t end, float x, float y)
        {
            Shadow_ApplyShadowZeroAlloc(self, verts, color, start, end, x, y);
        }
    }

    managed::Class* BaseMeshEffectClass() { return g_BaseMeshEffect; }

    Graphic* BaseMeshEffect_get_graphic(BaseMeshEffect* self)
    {
        RequireReceiver(self);
        // Alive also rejects a destroyed graphic whose pointer is not null. A failed lookup is not
        // remembered, so an object without a graphic is searched again on each call.
        if (!Alive(self->m_Graphic))
            self->m_Graphic = static_cast<Graphic*>(Component_GetComponent(self, managed::ClassGetSystemType(GraphicClass())));
        return Alive(self->m_Graphic) ? self->m_Graphic : nullptr;
    }

    void BaseMeshEffect_ModifyMesh(BaseMeshEffect* self, Mesh* mesh)
    {
        RequireReceiver(self);
        VertexHelper* vh = VertexHelper_New(mesh);
        try
        {
            // An exception here skips the write back to the mesh; the handler disposes of the
            // helper and passes the exception on.
            BaseMeshEffect_ModifyMesh(self, vh);
            VertexHelper_WriteToMesh(vh, mesh);
        }
        catch (...)
        {
            VertexHelper_Dispose(vh);
            throw;
        }
        VertexHelper_Dispose(vh);
    }

    void BaseMeshEffect_ModifyMesh(BaseMeshEffect* self, VertexHelper* vh) { CallVirtual<void>(g_ModifyVertices, self, vh); }

    void BaseMeshEffect_OnEnable(BaseMeshEffect* self) { MarkGraphic(self); }
    void BaseMeshEffect_OnDisable(BaseMeshEffect* self) { MarkGraphic(self); }
    void BaseMeshEffect_OnDidApplyAnimationProperties(BaseMeshEffect* self) { MarkGraphic(self); }

    Color Shadow_get_effectColor(Shadow* self) { return self->m_EffectColor; }
    void Shadow_set_effectColor(Shadow* self, Color value)
    {
        self->m_EffectColor = value;
        MarkGraphic(self);
    }
    Vector2 Shadow_get_effectDistance(Shadow* self) { return self->m_EffectDistance; }
    void Shadow_set_effectDistance(Shadow* self, Vector2 value)
    {
        // Clamping comes before the comparison, so an out-of-range value set twice marks the
        // graphic once: 700 is stored as 600, and the second 700 becomes 600 and compares equal.
        value.x = std::clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
        value.y = std::clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
        if (Vector2_op_Equality(self->m_EffectDistance, value))
            return;
        self->m_EffectDistance = value;
        MarkGraphic(self);
    }
    bool Shadow_get_useGraphicAlpha(Shadow* self) { return self->m_UseGraphicAlpha; }
    void Shadow_set_useGraphicAlpha(Shadow* self, bool value)
    {
        self->m_UseGraphicAlpha = value;
        MarkGraphic(self);
    }

    void Shadow_ApplyShadowZeroAlloc(Shadow* self, managed::Object* verts, Color32 color, int32_t start, int32_t end, float x, float y)
    {
        RequireReceiver(self);
        RequireReceiver(verts);
        auto* list = static_cast<managed::ListObject*>(verts);
        // The range is checked before the empty test, so a bad start or end raises even if the
        // range is empty. A reversed range inside the list, such as 5 to 2, does nothing.
        if (start < 0 || end > list->m_Size)
            managed::RaiseByName("System", "ArgumentOutOfRangeException", "The shadow's range lies outside the vertex list.");
        if (end <= start)
            return;
        // Makes room for all the appended vertices at once, so the array is replaced at most once
        // per call.
        ReserveVertices(list, list->m_Size + end - start);
        for (int32_t i = start; i < end; ++i)
        {
            UIVertex vertex = Vertices(list)[i];
            // The untouched vertex must be appended before the edits below. Vertices A B C with
            // range 0 to 3 end as A' B' C' A B C: the shadows come first in the list and are drawn
            // first, behind the originals. The loop stops at end, so appended vertices are not
            // visited.
            managed::ListAddRaw(list, &vertex);
            vertex.position.x += x;
            vertex.position.y += y;
            Color32 shadow = color;
            // The vertex's own red, green and blue are dropped; only its alpha has a say. An
            // effect alpha of 128 on a vertex alpha of 128 gives 16384 / 255, cut to 64, and a
            // vertex alpha of 255 leaves the effect's alpha as it is.
            if (self->m_UseGraphicAlpha)
                shadow.a = uint8_t(int32_t(color.a) * int32_t(vertex.color.a) / 255);
            vertex.color = shadow;
            Vertices(list)[i] = vertex;
        }
    }

    void Shadow_ModifyMesh(Shadow* self, VertexHelper* vh)
    {
        // An inactive effect leaves the helper as it was.
        if (!UIBehaviour_IsActive(self))
            return;
        managed::ListObject* stream = LendTriangleStream(vh);
        Shadow_ApplyShadowZeroAlloc(self, stream, Color32_FromColor(self->m_EffectColor), 0, stream->m_Size, self->m_EffectDistance.x,
                                    self->m_EffectDistance.y);
        ReturnTriangleStream(vh, stream);
    }

    void Outline_ModifyMesh(Outline* self, VertexHelper* vh)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        managed::ListObject* stream = LendTriangleStream(vh);
        const int32_t n = stream->m_Size;
        // Room for the originals and four copies, so the reservations inside the four passes find
        // enough capacity and replace no array.
        ReserveVertices(stream, n * 5);
        const float dx = self->m_EffectDistance.x;
        const float dy = self->m_EffectDistance.y;
        const float offsets[4][2] = {{dx, dy}, {dx, -dy}, {-dx, dy}, {-dx, -dy}};
        // Each pass works on the originals that the previous pass appended, not on shifted copies,
        // so offsets and alpha scaling don't add up. With n = 6, pass 0 turns 0 to 6 into a shadow
        // and moves the originals to 6 to 12; after pass 3 they sit at 24 to 30, last and
        // therefore on top.
        for (int32_t copy = 0; copy < 4; ++copy)
            Shadow_ApplyShadowZeroAlloc(self, stream, Color32_FromColor(self->m_EffectColor), copy * n, (copy + 1) * n, offsets[copy][0], offsets[copy][1]);
        ReturnTriangleStream(vh, stream);
    }

    void PositionAsUV1_ModifyMesh(PositionAsUV1*, VertexHelper* vh)
    {
        UIVertex vertex{};
        const int32_t count = VertexHelper_get_vertexCount(vh);
        for (int32_t i = 0; i < count; ++i)
        {
            // The whole vertex is read and written back so that its other fields survive. Vertices
            // are changed in place, so their number and the triangles stay the same.
            VertexHelper_ReadVertex(vh, vertex, i);
            vertex.uv1 = Vector2{vertex.position.x, vertex.position.y};
            VertexHelper_WriteVertex(vh, vertex, i);
        }
    }
}

void DeclareUIMeshEffects(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* vertex = ClassOf<UIVertex>();
    Class* vertexList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &vertex, 1);
    using MeshForm = void (*)(BaseMeshEffect*, Mesh*);

    auto base = DeclareClass<BaseMeshEffect>(image, ns, "BaseMeshEffect", ClassOf<UIBehaviour>(), kClassPublic | kClassAbstract);
    g_BaseMeshEffect = base.Get();
    base.Implements(IMeshModifierClass());
    // Only a cache, found again on demand, so it is kept out of serialization.
    base.Field("m_Graphic", &BaseMeshEffect::m_Graphic, kFieldPrivate | kFieldNotSerialized);
    base.InstanceMethod<&EffectConstruct>(".ctor");
    base.InstanceMethod<&BaseMeshEffect_get_graphic>("get_graphic");
    DeclareVirtual<&BaseMeshEffect_OnEnable>(base, "OnEnable");
    DeclareVirtual<&BaseMeshEffect_OnDisable>(base, "OnDisable");
    DeclareVirtual<&BaseMeshEffect_OnDidApplyAnimationProperties>(base, "OnDidApplyAnimationProperties");
    // The cast picks the mesh overload, since both forms share one C++ name.
    DeclareVirtual<static_cast<MeshForm>(&BaseMeshEffect_ModifyMesh)>(base, "ModifyMesh");
    // The base class gives this form no body; each concrete effect below supplies one under the
    // same name, and the saved handle is what dispatch goes through.
    g_ModifyVertices = base.AbstractMethod("ModifyMesh", {TypeRef{VertexHelperClass()}}, TypeRef{GetCoreClass("System", "Void")}).Get();

    auto shadow = DeclareClass<Shadow>(image, ns, "Shadow", g_BaseMeshEffect);
    shadow.Field("m_EffectColor", &Shadow::m_EffectColor, kFieldPrivate).Attribute(serializeField);
    shadow.Field("m_EffectDistance", &Shadow::m_EffectDistance, kFieldPrivate).Attribute(serializeField);
    shadow.Field("m_UseGraphicAlpha", &Shadow::m_UseGraphicAlpha, kFieldPrivate).Attribute(serializeField);
    shadow.InstanceMethod<&ShadowConstruct>(".ctor");
    shadow.InstanceMethod<&Shadow_get_effectColor>("get_effectColor");
    shadow.InstanceMethod<&Shadow_set_effectColor>("set_effectColor");
    shadow.InstanceMethod<&Shadow_get_effectDistance>("get_effectDistance");
    shadow.InstanceMethod<&Shadow_set_effectDistance>("set_effectDistance");
    shadow.InstanceMethod<&Shadow_get_useGraphicAlpha>("get_useGraphicAlpha");
    shadow.InstanceMethod<&Shadow_set_useGraphicAlpha>("set_useGraphicAlpha");
    // The C++ parameter is a plain object, so the managed signature is given its real type, a list
    // of UIVertex, here.
    shadow.InstanceMethod<&Shadow_ApplyShadowZeroAlloc>("ApplyShadowZeroAlloc").Param(0, vertexList);
    shadow.InstanceMethod<&ShadowApplyShadow>("ApplyShadow").Param(0, vertexList);
    DeclareVirtual<&Shadow_ModifyMesh>(shadow, "ModifyMesh");

    // Declared after Shadow because it needs that class as its parent; it inherits the fields and
    // accessors and replaces only the constructor and ModifyMesh.
    auto outline = DeclareClass<Outline>(image, ns, "Outline", shadow.Get());
    outline.InstanceMethod<&ShadowConstruct>(".ctor");
    DeclareVirtual<&Outline_ModifyMesh>(outline, "ModifyMesh");

    auto uv1 = DeclareClass<PositionAsUV1>(image, ns, "PositionAsUV1", g_BaseMeshEffect);
    uv1.InstanceMethod<&EffectConstruct>(".ctor");
    DeclareVirtual<&PositionAsUV1_ModifyMesh>(uv1, "ModifyMesh");
}
