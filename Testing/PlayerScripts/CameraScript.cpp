// PlayerTests.CameraScript: on "Sample"; its Start, through the managed camera, render-texture,
// command-buffer and immediate-drawing classes:
//   - sets the main camera's background colour to red;
//   - renders the main camera once into a 64 x 64 render texture, reads it back through the active
//     render texture into a texture and logs "CameraScript: texture centre R,G,B corner R,G,B";
//   - attaches, after everything the camera draws (event 20), a command buffer drawing the sample's
//     "Quad" mesh at (0, -1.8, 0) with a material of "Hidden/BlitCopy" over a magenta texture, and
//     logs where that point lands on the screen: "CameraScript: command buffer quad at X,Y";
//   - adds a post-render handler that draws, with a second such material over a green texture, a
//     quad over the view's top-left tenth after GL.LoadOrtho;
// its OnDestroy detaches both and disposes of the command buffer.
// The frames then show the red clear, the orange sample quad, the magenta quad below it and the
// green corner.
#include "Testing/PlayerScripts/CameraScript.h"

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CameraCommandBufferApi.h"
#include "ManagedApi/CoreModule/CommandBufferApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        using namespace VeltoEngine;

        class CameraScript : public VeltoEngine::MonoBehaviour
        {
        public:
            Rendering::CommandBuffer* m_Buffer;
            Material* m_Overlay;
        };

        void LogLine(const std::string& text) { Debug_Log(managed::StringNew(text.c_str())); }

        // A new material of the blit copy shader showing the texture, or null without the shader.
        Material* BlitCopyMaterial(Texture2D* texture)
        {
            Shader* shader = Shader_Find(managed::StringNew("Hidden/BlitCopy"));
            if (shader == nullptr)
                return nullptr;
            auto* material = static_cast<Material*>(managed::ObjectNew(managed::ClassOf<Material>()));
            Material_ctor(material, shader);
            Material_set_mainTexture(material, texture);
            return material;
        }

        std::string ChannelsOf(const Color32& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

        // The camera's image at 64 x 64: rendered into a render texture, read back through the active
        // render texture; the centre and the bottom-left corner are logged.
        void LogRenderedTexture(Camera* camera)
        {
            RenderTexture* target = RenderTexture_New(64, 64, 24);
            Camera_set_targetTexture(camera, target);
            Camera_Render(camera);
            Camera_set_targetTexture(camera, nullptr);

            RenderTexture* previous = RenderTexture_get_active();
            RenderTexture_set_active(target);
            Texture2D* copy = Texture2D_New(64, 64);
            Texture2D_ReadPixels(copy, Rect{0, 0, 64, 64}, 0, 0);
            Texture2D_Apply(copy);
            RenderTexture_set_active(previous);

            managed::Array* pixels = Texture2D_GetPixels32(copy);
            const Color32 centre = *static_cast<Color32*>(managed::ArrayElementAddress(pixels, sizeof(Color32), 32 * 64 + 32));
            const Color32 corner = *static_cast<Color32*>(managed::ArrayElementAddress(pixels, sizeof(Color32), 0));
            LogLine("CameraScript: texture centre " + ChannelsOf(centre) + " corner " + ChannelsOf(corner));
            Object_Destroy(copy);
            Object_Destroy(target);
        }

        // Draws the sample quad's mesh again, 1.8 below it, after everything the camera draws.
        void AttachCommandBuffer(CameraScript* self, Camera* camera)
        {
            GameObject* quad = GameObject_Find(managed::StringNew("Quad"));
            MeshFilter* filter = quad != nullptr ? GameObject_GetComponent<MeshFilter>(quad) : nullptr;
            Mesh* mesh = filter != nullptr ? MeshFilter_get_sharedMesh(filter) : nullptr;
            Material* material = BlitCopyMaterial(SolidTexture(Color{1, 0, 1, 1}));
            if (mesh == nullptr || material == nullptr)
            {
                Debug_LogError(managed::StringNew(mesh == nullptr ? "CameraScript: no \"Quad\" mesh" : "CameraScript: no blit copy shader"));
                return;
            }
            const Vector3 position{0, -1.8f, 0};
            Matrix4x4 matrix = Matrix4x4_get_identity();
            Matrix4x4_set_ItemRowColumn(&matrix, 0, 3, position.x);
            Matrix4x4_set_ItemRowColumn(&matrix, 1, 3, position.y);
            Matrix4x4_set_ItemRowColumn(&matrix, 2, 3, position.z);

            auto* buffer = static_cast<Rendering::CommandBuffer*>(managed::ObjectNew(managed::ClassOf<Rendering::CommandBuffer>()));
            Rendering::CommandBuffer_ctor(buffer);
            Rendering::CommandBuffer_DrawMesh(buffer, mesh, matrix, material, 0, 0);
            Camera_AddCommandBuffer(camera, 20, buffer);
            self->m_Buffer = buffer;

            const Vector3 screen = Camera_WorldToScreenPoint(camera, position);
            LogLine("CameraScript: command buffer quad at " + std::to_string(int(std::lround(screen.x))) + "," +
                    std::to_string(int(std::lround(screen.y))));
        }

        // The post-render handler: a quad over the view's top-left tenth.
        void DrawOverlay(CameraScript* self, Camera*)
        {
            if (self->m_Overlay == nullptr || !Material_SetPass(self->m_Overlay, 0))
                return;
            GL_PushMatrix();
            GL_LoadOrtho();
            GL_Begin(kGLQuads);
            const float corners[4][2] = {{0.0f, 0.9f}, {0.0f, 1.0f}, {0.1f, 1.0f}, {0.1f, 0.9f}};
            for (const auto& corner : corners)
            {
                GL_TexCoord2(corner[0] * 10.0f, (corner[1] - 0.9f) * 10.0f);
                GL_Vertex3(corner[0], corner[1], 0.0f);
            }
            GL_End();
            GL_PopMatrix();
        }

        void CameraStart(CameraScript* self)
        {
            Camera* camera = Camera_get_main();
            if (camera == nullptr)
            {
                Debug_LogError(managed::StringNew("CameraScript: no main camera"));
                return;
            }
            Camera_set_backgroundColor(camera, Color{1, 0, 0, 1});
            LogRenderedTexture(camera);
            AttachCommandBuffer(self, camera);

            self->m_Overlay = BlitCopyMaterial(SolidTexture(Color{0, 1, 0, 1}));
            managed::Delegate* handler = managed::DelegateNew(Camera_CameraRenderHandlerClass(), self,
                                                              managed::ClassGetMethodFromName(managed::ClassOf<CameraScript>(), "DrawOverlay", 1));
            Camera_postRenderHandlers() = managed::DelegateCombine(Camera_postRenderHandlers(), handler);
        }

        // Detaches what Start attached and gives the command buffer back.
        void CameraDestroy(CameraScript* self)
        {
            Camera* camera = Camera_get_main();
            if (self->m_Buffer != nullptr)
            {
                if (camera != nullptr)
                    Camera_RemoveCommandBuffer(camera, 20, self->m_Buffer);
                Rendering::CommandBuffer_Dispose(self->m_Buffer);
                self->m_Buffer = nullptr;
            }
            managed::Delegate* handler = managed::DelegateNew(Camera_CameraRenderHandlerClass(), self,
                                                              managed::ClassGetMethodFromName(managed::ClassOf<CameraScript>(), "DrawOverlay", 1));
            Camera_postRenderHandlers() = managed::DelegateRemove(Camera_postRenderHandlers(), handler);
        }
    }

    void DeclareCameraScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<CameraScript>(image, "PlayerTests", "CameraScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Buffer", &CameraScript::m_Buffer, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Overlay", &CameraScript::m_Overlay, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&CameraStart>("Start", kMethodPrivate);
        script.InstanceMethod<&DrawOverlay>("DrawOverlay", kMethodPrivate);
        script.InstanceMethod<&CameraDestroy>("OnDestroy", kMethodPrivate);
    }
}
