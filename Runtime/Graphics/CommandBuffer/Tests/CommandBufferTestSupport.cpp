/*
 * Sets up and takes down the small rendering world the command buffer tests run in, and registers
 * the environment that provides the engine classes they use. SetUp installs the test device,
 * raises the graphics limits, makes back buffer surfaces and creates the texture pool; TearDown
 * releases the buffers first and then undoes these steps. The device's copy methods write their
 * arguments to a list as text instead of copying, so a test can compare whole calls.
 */
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"

#include <initializer_list>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// Declared here because the function is defined elsewhere and SetUp calls it directly.
void InstallImageLayer();

void CommandBufferFixture::SetUp()
{
    InstallImageLayer();
    SetGfxDeviceForTests(&device);
    // The capabilities are global, so a full copy is taken before the edits below, which go
    // through a reference and take effect at once. TearDown writes the copy back.
    savedCaps = new GraphicsCaps(GetGraphicsCaps());
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    caps.maxRenderTextureSize = 4096;
    // Sets the render bit for all formats, so that a test's choice of format is not turned down as
    // unsupported.
    for (uint32_t& bits : caps.formatCaps)
        bits |= 1u << kFormatRenderBit;
    RenderTexture::InitializeSurfaceMap();
    backColor = device.AllocRenderSurface(true);
    backDepth = device.AllocRenderSurface(false);
    // Marks both surfaces as back buffers by hand before the device receives them.
    backColor->isBackBuffer = backDepth->isBackBuffer = 1;
    device.SetBackBufferColorDepthSurface(backColor, backDepth);
    CreateRenderBufferManager();
    if (!LoggedOnceMessagesExist())
        CreateLoggedOnceMessages();
    // Messages posted once are remembered across tests. Forgetting them here lets each test count
    // its own first message, whatever ran before it.
    ClearLoggedOnceMessages();
}

namespace
{
    // Joins the name and the values with single spaces, so copying texture 3 to texture 4 is
    // recorded as "CopyTexture 3 4".
    std::string CopyCallText(const char* name, std::initializer_list<int> values)
    {
        std::string text = name;
        for (int value : values)
            text += " " + std::to_string(value);
        return text;
    }
}

void CommandBufferDevice::CopyTexture(TextureID source, TextureID destination)
{
    copies.push_back(CopyCallText("CopyTexture", {int(source.id), int(destination.id)}));
}

// The values are recorded in parameter order, source first and destination after it. Expected
// strings in tests depend on that order.
void CommandBufferDevice::CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                                int destinationMip)
{
    copies.push_back(CopyCallText("CopyTextureElementMip", {int(source.id), sourceElement, sourceMip, int(destination.id), destinationElement, destinationMip}));
}

void CommandBufferDevice::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                                            int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    copies.push_back(CopyCallText("CopyTextureRegion", {int(source.id), sourceElement, sourceMip, x, y, width, height, int(destination.id), destinationElement,
                                                        destinationMip, destinationX, destinationY}));
}

void CommandBufferFixture::TearDown()
{
    // Clean-up returns temporaries to the pool, so it must happen while the render buffer manager
    // still exists, and before Release can destroy the buffer.
    for (RenderingCommandBuffer* buffer : buffers)
    {
        buffer->CleanupAfterExecution();
        buffer->Release();
    }
    GetRenderBufferManager()->Cleanup();
    DestroyRenderBufferManager();
    RenderTexture::CleanupSurfaceMap();
    // The device lets go of the two surfaces before they are deallocated, so it is not left with
    // pointers to freed ones.
    device.SetBackBufferColorDepthSurface(nullptr, nullptr);
    device.DeallocRenderSurface(backColor);
    device.DeallocRenderSurface(backDepth);
    // Puts back the saved limits and format bits; otherwise the raised values would leak into
    // tests that run later in the same process.
    GetGraphicsCaps() = *savedCaps;
    delete savedCaps;
    SetGfxDeviceForTests(nullptr);
    ResetTextureServices();
}

namespace
{
    class CommandBufferTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // The list covers what the tests create directly, such as cameras and render textures, and
        // what those depend on. A test that needs another engine class needs its implementation
        // provided here too.
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
            ProvideShaderAssetClassImplementations();
            ProvideMaterialsClassImplementations();
            ProvideMeshClassImplementation();
            ProvideCameraClassImplementation();
            // Renderers, for buffers that draw a renderer's own node.
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideRendererClassImplementation();
            ProvideMeshRendererClassImplementations();
        }
    };
}

VELTO_TEST_ENVIRONMENT(CommandBufferTestEnvironment);
