/*
 * Converts between one managed list of UIVertex and eight parallel lists of fields, working
 * directly on the lists' item arrays. Each operation first rejects null lists, then reads its
 * input through Items, makes room through PrepareList, writes the elements and only then publishes
 * the new size with FinishList. SplitUIVertexStreams and CreateUIVertexStream are opposite
 * directions of the same mapping, so a field added to one belongs in the other too.
 */
#include "Modules/UI/UIVertexStreams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Modules/TextRendering/TextGenerator.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace UI
{
    namespace
    {
        // An unchecked cast: callers pass lists that RequireLists has already tested for null.
        managed::ListObject* AsList(ScriptingObjectPtr list) { return static_cast<managed::ListObject*>(list); }

        size_t ListSize(ScriptingObjectPtr list) { return size_t(AsList(list)->m_Size); }

        template<class T>
        const T* Items(ScriptingObjectPtr list)
        {
            managed::ListObject* l = AsList(list);
            // An empty list gives null, as there may be no element 0 to address. Callers loop up
            // to the list's size, so they never read through that null. The bound is m_Size, not
            // the array's length, which may be larger.
            return l->m_Size > 0 ? static_cast<const T*>(ScriptingArrayElementAddress(l->m_Items, 0, sizeof(T))) : nullptr;
        }

        // Room for n elements in the list's array (a new array of the element class when it is shorter;
        // the class tables are asked only then).
        using ElementClass = ScriptingClassPtr (*)();
        // The old elements are not copied to a new array, since callers overwrite all n. An array
        // of 8 is kept for n = 5, while an array of 4 is replaced by one of exactly 5. The list's
        // size stays as it was until FinishList, and n = 0 gives null.
        template<class T>
        T* PrepareList(ScriptingObjectPtr list, ElementClass elementClass, size_t n)
        {
            managed::ListObject* l = AsList(list);
            if (GetScriptingArraySize(l->m_Items) < n)
                l->m_Items = ScriptingArrayNew(elementClass(), sizeof(T), n);
            return n != 0 ? static_cast<T*>(ScriptingArrayElementAddress(l->m_Items, 0, sizeof(T))) : nullptr;
        }
        void FinishList(ScriptingObjectPtr list, size_t n)
        {
            managed::ListObject* l = AsList(list);
            l->m_Size = int32_t(n);
            // Managed enumerators compare this number, so a foreach running over the list notices
            // that its contents were replaced.
            l->m_Version += 1;
        }

        void RequireLists(std::initializer_list<ScriptingObjectPtr> lists)
        {
            // Callers use every list without a further test, so they rely on the raise leaving the
            // calling function.
            for (ScriptingObjectPtr list : lists)
                if (list == nullptr)
                    RaiseArgumentException("A UI vertex stream list is missing");
        }

        ScriptingClassPtr VertexClass()
        {
            const TextRenderingScriptingClasses* text = GetTextRenderingScriptingClasses();
            return text != nullptr ? text->uiVertex : nullptr;
        }
        // The member pointer is a template argument so that each element class gets a plain
        // function of type ElementClass. The class table is then read when an array is needed, not
        // when the constants below are initialised.
        template<ScriptingClassPtr CoreScriptingClasses::*Member>
        ScriptingClassPtr CoreClass()
        {
            const CoreScriptingClasses* core = GetCoreScriptingClasses();
            return core != nullptr ? core->*Member : nullptr;
        }
        ScriptingClassPtr Int32Class()
        {
            const CommonScriptingClasses* common = GetCommonScriptingClasses();
            return common != nullptr ? common->int32 : nullptr;
        }
        constexpr ElementClass kVector2 = &CoreClass<&CoreScriptingClasses::vector2>;
        constexpr ElementClass kVector3 = &CoreClass<&CoreScriptingClasses::vector3>;
        constexpr ElementClass kVector4 = &CoreClass<&CoreScriptingClasses::vector4>;
        constexpr ElementClass kColor32 = &CoreClass<&CoreScriptingClasses::color32>;
    }

    dynamic_array<UIVertex> MakeUIVertexArray(size_t count, MemLabelId label) { return dynamic_array<UIVertex>(count, UIVertex(), label); }

    void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                              ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                              ScriptingObjectPtr tangents)
    {
        RequireLists({vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents});
        const size_t n = ListSize(vertices);
        // Null when the vertex list is empty. The loop below then runs zero times, and the outputs
        // still end up with size 0.
        const UIVertex* in = Items<UIVertex>(vertices);
        // One pass: every vertex is read once and written into all eight streams.
        Vector3f* __restrict position = PrepareList<Vector3f>(positions, kVector3, n);
        // __restrict promises the compiler that the output arrays do not overlap, so the caller
        // must pass eight different lists.
        Vector3f* __restrict normal = PrepareList<Vector3f>(normals, kVector3, n);
        ColorRGBA32* __restrict color = PrepareList<ColorRGBA32>(colors, kColor32, n);
        Vector2f* __restrict uv0 = PrepareList<Vector2f>(uv0S, kVector2, n);
        Vector2f* __restrict uv1 = PrepareList<Vector2f>(uv1S, kVector2, n);
        Vector2f* __restrict uv2 = PrepareList<Vector2f>(uv2S, kVector2, n);
        Vector2f* __restrict uv3 = PrepareList<Vector2f>(uv3S, kVector2, n);
        Vector4f* __restrict tangent = PrepareList<Vector4f>(tangents, kVector4, n);
        for (size_t i = 0; i < n; ++i)
        {
            const UIVertex& v = in[i];
            position[i] = v.position;
            normal[i] = v.normal;
            color[i] = v.color;
            uv0[i] = v.uv0;
            uv1[i] = v.uv1;
            uv2[i] = v.uv2;
            uv3[i] = v.uv3;
            tangent[i] = v.tangent;
        }
        // Sizes change only after all elements are written. The list must name the same eight
        // outputs as above; one left out would keep its old size and version.
        for (ScriptingObjectPtr list : {positions, normals, colors, uv0S, uv1S, uv2S, uv3S, tangents})
            FinishList(list, n);
    }

    void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
    {
        RequireLists({vertices, indices});
        // Only the number of vertices matters here; their contents are not read. Three vertices
        // give 0, 1, 2, so each vertex is used once and none is shared.
        const size_t n = ListSize(vertices);
        int32_t* out = PrepareList<int32_t>(indices, &Int32Class, n);
        for (size_t i = 0; i < n; ++i)
            out[i] = int32_t(i);
        FinishList(indices, n);
    }

    void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                              ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                              ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
    {
        RequireLists({vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices});
        // Every index must lie inside every stream: the streams are read in place.
        size_t limit = ListSize(positions);
        // The shortest stream sets the limit. With seven streams of 4 elements and uv1S of 3, the
        // limit is 3 and index 3 is refused.
        for (ScriptingObjectPtr stream : {colors, uv0S, uv1S, uv2S, uv3S, normals, tangents})
            limit = std::min(limit, ListSize(stream));
        const size_t n = ListSize(indices);
        const int32_t* index = Items<int32_t>(indices);
        // The whole index list is checked before any vertex is built, so a bad last index still
        // leaves the vertex list untouched. The sign is tested first because the cast to size_t
        // would turn -1 into a huge number.
        for (size_t j = 0; j < n; ++j)
            if (index[j] < 0 || size_t(index[j]) >= limit)
                RaiseArgumentException("Index %d of the UI vertex stream is outside its streams (%d elements)", int(index[j]), int(limit));

        // An empty stream gives a null pointer here. Its limit was 0, so any index at all has
        // already raised, and with no indices nothing is read.
        const Vector3f* position = Items<Vector3f>(positions);
        const Vector3f* normal = Items<Vector3f>(normals);
        const Vector4f* tangent = Items<Vector4f>(tangents);
        const ColorRGBA32* color = Items<ColorRGBA32>(colors);
        const Vector2f* uv[4] = {Items<Vector2f>(uv0S), Items<Vector2f>(uv1S), Items<Vector2f>(uv2S), Items<Vector2f>(uv3S)};
        // The vertices are gathered in native temporary memory, so all reading from the streams is
        // finished before the managed vertex list is resized or written.
        dynamic_array<UIVertex> built = MakeUIVertexArray(n, kMemTempAlloc);
        for (size_t j = 0; j < n; ++j)
        {
            // Indices may repeat, and each use gets its own copy. Indices 0, 1, 2, 2, 3, 0 over
            // four elements give six vertices, of which the fourth equals the third and the sixth
            // equals the first.
            const size_t k = size_t(index[j]);
            UIVertex& v = built[j];
            v.position = position[k];
            v.normal = normal[k];
            v.tangent = tangent[k];
            v.color = color[k];
            v.uv0 = uv[0][k];
            v.uv1 = uv[1][k];
            v.uv2 = uv[2][k];
            v.uv3 = uv[3][k];
        }
        UIVertex* out = PrepareList<UIVertex>(vertices, &VertexClass, n);
        // With no indices, out is null, and memcpy must not be given a null pointer even for zero
        // bytes. FinishList still runs and empties the list.
        if (n != 0)
            std::memcpy(out, built.data(), n * sizeof(UIVertex));
        FinishList(vertices, n);
    }
}
