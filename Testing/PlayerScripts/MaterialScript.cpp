// PlayerTests.MaterialScript: on "Sample"; its Start, through the managed renderer, material, texture
// and mesh classes:
//   - finds "Quad" and logs "MaterialScript: <sharedMaterial name> -> <material name>" (the second
//     read makes the quad's own instance of its material);
//   - makes a green 2 x 2 texture (SetPixels, Apply) and sets it as that instance's main texture;
//   - builds a mesh of one quad spanning x -10 to 10, y -10 to -2 at z 0, wound as the sample's quad
//     (facing the camera), with uv, triangles and recalculated normals, and draws it from a new game
//     object "Band" with a mesh filter and a mesh renderer whose shared material is a new material of
//     "Sample/LitTexture" showing a magenta texture.
// The sample camera then sees the green quad in the middle and the magenta band along the bottom.
#include "Testing/PlayerScripts/MaterialScript.h"

#include <initializer_list>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        using namespace VeltoEngine;

        class MaterialScript : public VeltoEngine::MonoBehaviour
        {
        };

        std::string NameOf(VeltoEngine::Object* object)
        {
            if (object == nullptr)
                return "<none>";
            char* utf8 = managed::StringToUtf8(Object_get_name(object));
            std::string text = utf8;
            managed::FreeText(utf8);
            return text;
        }

        template <class T>
        managed::Array* ValueArray(std::initializer_list<T> values, managed::Class* elementClass = managed::ClassOf<T>())
        {
            managed::Array* array = managed::ArrayNew(elementClass, values.size());
            size_t i = 0;
            for (const T& value : values)
                *static_cast<T*>(managed::ArrayElementAddress(array, sizeof(T), i++)) = value;
            return array;
        }

        void MaterialStart(MaterialScript*)
        {
            GameObject* quad = GameObject_Find(managed::StringNew("Quad"));
            Renderer* quadRenderer = quad != nullptr ? GameObject_GetComponent<MeshRenderer>(quad) : nullptr;
            if (quadRenderer == nullptr)
            {
                Debug_LogError(managed::StringNew("MaterialScript: no renderer on \"Quad\""));
                return;
            }
            const std::string shared = NameOf(Renderer_get_sharedMaterial(quadRenderer));
            Material* own = Renderer_get_material(quadRenderer);
            Debug_Log(managed::StringNew(("MaterialScript: " + shared + " -> " + NameOf(own)).c_str()));
            Material_set_mainTexture(own, SolidTexture(Color{0, 1, 0, 1}));

            Mesh* band = Mesh_New();
            Mesh_set_vertices(band, ValueArray<Vector3>({{-10, -10, 0}, {10, -10, 0}, {10, -2, 0}, {-10, -2, 0}}));
            Mesh_set_uv(band, ValueArray<Vector2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
            Mesh_set_triangles(band, ValueArray<int32_t>({0, 2, 1, 0, 3, 2}, managed::GetCoreClass("System", "Int32")));
            Mesh_RecalculateNormals(band);

            GameObject* bandObject = GameObject_New(managed::StringNew("Band"));
            MeshFilter* filter = GameObject_AddComponent<MeshFilter>(bandObject);
            Renderer* bandRenderer = GameObject_AddComponent<MeshRenderer>(bandObject);
            Shader* shader = Shader_Find(managed::StringNew("Sample/LitTexture"));
            if (filter == nullptr || bandRenderer == nullptr || shader == nullptr)
            {
                const std::string missing = filter == nullptr ? "mesh filter" : bandRenderer == nullptr ? "mesh renderer" : "shader";
                Debug_LogError(managed::StringNew(("MaterialScript: the band has no " + missing).c_str()));
                return;
            }
            MeshFilter_set_sharedMesh(filter, band);
            auto* material = static_cast<Material*>(managed::ObjectNew(managed::ClassOf<Material>()));
            Material_ctor(material, shader);
            Material_set_mainTexture(material, SolidTexture(Color{1, 0, 1, 1}));
            Renderer_set_sharedMaterial(bandRenderer, material);
        }
    }

    void DeclareMaterialScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<MaterialScript>(image, "PlayerTests", "MaterialScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.InstanceMethod<&MaterialStart>("Start", kMethodPrivate);
    }
}
