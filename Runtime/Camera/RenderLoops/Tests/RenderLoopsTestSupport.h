#pragma once
// The render loops tests' world: a recording device (the per-draw sheets it is handed, the world
// matrices it is given), render nodes filled in code whose callbacks log what they are asked to draw,
// and a shader pass with one vertex program that applies on that device; for the tests on the Mesa
// device, the world below a camera render, the settings managers and a camera object.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

class BatchRenderer;
class BuildSettings;
class Camera;
class GameObject;
class GfxDevice;
class GraphicsSettings;
class QualitySettings;
class Shader;
struct RenderSurfaceBase;
struct SharedMaterialData;

namespace render_loops_tests
{
    // The shader's runtime-shader slot (a private member), where tests put the shaders they build.
    Prism::RuntimeShader*& RuntimeShaderSlot(Shader& shader);

    // The device of the tests: what the per-draw sheets carried and the world matrices set.
    class RecordingDevice : public TestGfxDevice
    {
    public:
        RecordingDevice();
        void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
        void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
        void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override;
        void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}
        // Every program is made, as a supported program without code.
        GpuProgram* CreateGpuProgram(int programType, const void* source, int* outResult) override;

        // One map per sheet handed over: built-in vector index -> value.
        std::vector<std::map<int, Vector4f>> copiedSheets;
        int sharedSheets = 0;
        std::vector<float> worldMatrixX;  // the translation's x of every world matrix set
    };

    // What the node callbacks were asked to draw, in order: "single <node> <sub-mesh>",
    // "alternate <node> <sub-mesh>", "batch <node> <node> ... options <o>".
    extern std::vector<std::string> g_Draws;
    // The last batched draw's context: whether it was instanced and its instance slots.
    extern bool g_LastBatchInstanced;
    extern std::vector<uint64_t> g_LastInstanceSlots;
    void SingleDraw(const RenderNode* nodes, int nodeIndex, int subMesh, void* extra);
    void AlternateDraw(const RenderNode* nodes, int nodeIndex, int subMesh, void* extra);
    void BatchDraw(const RenderNode* nodes, const BatchedDrawItem* items, int count, int options, void* extra);

    // A dynamically batchable node at x with the test callbacks.
    RenderNode MakeNode(float x);

    // A normal pass with one vertex program whose variant reads the channels, and a grab pass.
    class TestPass
    {
    public:
        // The vertex variant reads the parameters when given (an instancing buffer, ...).
        explicit TestPass(int channels = 0x13, const GpuProgramParameters* parameters = nullptr);
        ~TestPass();
        Prism::Pass& Get() { return *m_Pass; }

    private:
        Prism::Pass* m_Pass;
    };

    class RenderLoopsTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;
        void AddNodes(const std::vector<RenderNode>& nodes);

        RecordingDevice device;
        std::unique_ptr<RenderNodeQueue> queue;
        SharedMaterialData* material = nullptr;
        ShaderPassContext state;
    };

    // What a camera render on the Mesa device needs below the camera: the shader asset and materials
    // layers, the built-in keywords and tags, the global pass context, the render textures' surface
    // map, the temporary pool and camera services answering the given screen size.
    void StartMesaRenderWorld(int screenWidth, int screenHeight);

    // The build, quality and graphics settings, made (quality and graphics reset) and put in their
    // manager slots; DestroyTestSettings empties the slots and deletes them.
    void CreateTestSettings(BuildSettings*& build, QualitySettings*& quality, GraphicsSettings*& graphics);
    void DestroyTestSettings(BuildSettings*& build, QualitySettings*& quality, GraphicsSettings*& graphics);

    // A game object with a reset transform and a reset camera, not activated.
    Camera* CreateTestCamera(GameObject*& cameraObject);

    // A size x size colour (RGBA8) and depth target made with the two texture ids and bound with a
    // viewport over all of it; the caller destroys both surfaces.
    void BindSquareTestTarget(GfxDevice& device, int size, int colorTextureID, int depthTextureID, RenderSurfaceBase*& color,
                              RenderSurfaceBase*& depth);

    // For the tests' object model environments: the classes a camera render makes and reads
    // (transforms, cameras, shaders, materials, textures, render textures and the build, quality and
    // graphics settings).
    void ProvideCameraRenderClasses();

    // The RGBA8 bytes of a rectangle of the bound target, row by row (0xEE where nothing was read).
    std::vector<uint8_t> ReadTargetBytes(GfxDevice& device, int x, int y, int width, int height);
}
