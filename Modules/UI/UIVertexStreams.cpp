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
        managed::ListObject* AsList(ScriptingObjectPtr list) { return static_cast<managed::ListObject*>(list); }

        size_t ListSize(ScriptingObjectPtr list) { return size_t(AsList(list)->m_Size); }

        template<class T>
        const T* Items(ScriptingObjectPtr list)
        {
            managed::ListObject* l = AsList(list);
            return l->m_Size > 0 ? static_cast<const T*>(ScriptingArrayElementAddress(l->m_Items, 0, sizeof(T))) : nullptr;
        }

        // Room for n elements of the class in the list's array (a new array when it is shorter).
        template<class T>
        T* PrepareList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, size_t n)
        {
            managed::ListObject* l = AsList(list);
            if (GetScriptingArraySize(l->m_Items) < n)
                l->m_Items = ScriptingArrayNew(elementClass, sizeof(T), n);
            return n != 0 ? static_cast<T*>(ScriptingArrayElementAddress(l->m_Items, 0, sizeof(T))) : nullptr;
        }
        void FinishList(ScriptingObjectPtr list, size_t n)
        {
            managed::ListObject* l = AsList(list);
            l->m_Size = int32_t(n);
            l->m_Version += 1;
        }

        // One field of every vertex into the list.
        template<class T, T UIVertex::*Member>
        void WriteStream(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const UIVertex* vertices, size_t n)
        {
            T* out = PrepareList<T>(list, elementClass, n);
            for (size_t i = 0; i < n; ++i)
                out[i] = vertices[i].*Member;
            FinishList(list, n);
        }

        void RequireLists(std::initializer_list<ScriptingObjectPtr> lists)
        {
            for (ScriptingObjectPtr list : lists)
                if (list == nullptr)
                    RaiseArgumentException("A UI vertex stream list is missing");
        }

        struct StreamClasses
        {
            ScriptingClassPtr vertex = nullptr, vector2 = nullptr, vector3 = nullptr, vector4 = nullptr, color32 = nullptr, int32 = nullptr;
        };
        StreamClasses Classes()
        {
            StreamClasses classes;
            if (const CoreScriptingClasses* core = GetCoreScriptingClasses())
            {
                classes.vector2 = core->vector2;
                classes.vector3 = core->vector3;
                classes.vector4 = core->vector4;
                classes.color32 = core->color32;
            }
            if (const TextRenderingScriptingClasses* text = GetTextRenderingScriptingClasses())
                classes.vertex = text->uiVertex;
            if (const CommonScriptingClasses* common = GetCommonScriptingClasses())
                classes.int32 = common->int32;
            return classes;
        }
    }

    dynamic_array<UIVertex> MakeUIVertexArray(size_t count, MemLabelId label) { return dynamic_array<UIVertex>(count, UIVertex(), label); }

    void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                              ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                              ScriptingObjectPtr tangents)
    {
        RequireLists({vertices, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents});
        const StreamClasses classes = Classes();
        const size_t n = ListSize(vertices);
        const UIVertex* in = Items<UIVertex>(vertices);
        WriteStream<Vector3f, &UIVertex::position>(positions, classes.vector3, in, n);
        WriteStream<Vector3f, &UIVertex::normal>(normals, classes.vector3, in, n);
        WriteStream<ColorRGBA32, &UIVertex::color>(colors, classes.color32, in, n);
        WriteStream<Vector2f, &UIVertex::uv0>(uv0S, classes.vector2, in, n);
        WriteStream<Vector2f, &UIVertex::uv1>(uv1S, classes.vector2, in, n);
        WriteStream<Vector2f, &UIVertex::uv2>(uv2S, classes.vector2, in, n);
        WriteStream<Vector2f, &UIVertex::uv3>(uv3S, classes.vector2, in, n);
        WriteStream<Vector4f, &UIVertex::tangent>(tangents, classes.vector4, in, n);
    }

    void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
    {
        RequireLists({vertices, indices});
        const size_t n = ListSize(vertices);
        int32_t* out = PrepareList<int32_t>(indices, Classes().int32, n);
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
        for (ScriptingObjectPtr stream : {colors, uv0S, uv1S, uv2S, uv3S, normals, tangents})
            limit = std::min(limit, ListSize(stream));
        const size_t n = ListSize(indices);
        const int32_t* index = Items<int32_t>(indices);
        for (size_t j = 0; j < n; ++j)
            if (index[j] < 0 || size_t(index[j]) >= limit)
                RaiseArgumentException("Index %d of the UI vertex stream is outside its streams (%d elements)", int(index[j]), int(limit));

        const Vector3f* position = Items<Vector3f>(positions);
        const Vector3f* normal = Items<Vector3f>(normals);
        const Vector4f* tangent = Items<Vector4f>(tangents);
        const ColorRGBA32* color = Items<ColorRGBA32>(colors);
        const Vector2f* uv[4] = {Items<Vector2f>(uv0S), Items<Vector2f>(uv1S), Items<Vector2f>(uv2S), Items<Vector2f>(uv3S)};
        dynamic_array<UIVertex> built = MakeUIVertexArray(n, kMemTempAlloc);
        for (size_t j = 0; j < n; ++j)
        {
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
        UIVertex* out = PrepareList<UIVertex>(vertices, Classes().vertex, n);
        if (n != 0)
            std::memcpy(out, built.data(), n * sizeof(UIVertex));
        FinishList(vertices, n);
    }
}
