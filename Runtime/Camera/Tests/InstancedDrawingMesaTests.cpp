// Instanced and batched drawing on the OpenGL ES device over a real Mesa context: the instancing
// capabilities, 1200 instances of one quad with their own matrices and colours, and a dynamic batch
// against node-by-node drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/MeshBatching.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/InstancingMesaScene.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    struct MesaInstancing : ::testing::Test
    {
        void SetUp() override
        {
            device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            ASSERT_NE(nullptr, device);
            InitInstancingCaps();
            if (!IsJobQueueCreated())
                CreateJobQueue("Test Job System", "Worker Thread", 2);
        }
        void TearDown() override
        {
            if (IsJobQueueCreated())
                DestroyJobSystem();
            ResetCameraServices();
            SetInstancingCapsForTests(0, 0);
        }
        GfxDeviceGLES* device = nullptr;
    };

    std::vector<uint8_t> ReadBack(GfxDevice& device, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width * height * 4), 0xEE);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
        return pixels;
    }
}

TEST_F(MesaInstancing, TheOpenGLES3RendererHasVariableCountsRoundedTo32)
{
    EXPECT_EQ(kGfxRendererOpenGLES3x, GetGraphicsCaps().renderer);
    EXPECT_EQ(0x7u, GetInstancingCaps());
    EXPECT_EQ(65536u, GetMaxInstancingBufferSize());
}

TEST_F(MesaInstancing, TwelveHundredQuadsLightTheirOwnCellsInTheirOwnColours)
{
    InstancingMesaScene scene(*device, kInstancingMesaColumns, kInstancingMesaRows);
    ASSERT_TRUE(scene.program->IsSupported()) << MesaLog();
    ASSERT_EQ(500u, scene.layout.instancesPerDraw);
    EXPECT_FALSE(scene.layout.variableCount);

    const int count = kInstancingMesaColumns * kInstancingMesaRows;
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<InstanceEntrySlot> entries;
    scene.FillNodes(queue, entries, count);
    DrawInstancedBatch(scene.layout, queue, entries.data(), int(entries.size()), 1, &InstancingMesaScene::GetDrawBuffers);
    queue.WaitForFences();

    const std::vector<uint8_t> pixels = ReadBack(*device, kInstancingMesaColumns, kInstancingMesaRows);
    int wrong = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* pixel = pixels.data() + size_t(i) * 4;
        uint8_t expected[4];
        InstancingMesaScene::ColorBytes(i, expected);
        if (std::memcmp(pixel, expected, 3) != 0 && ++wrong < 5)
            ADD_FAILURE() << "cell " << i << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
    EXPECT_EQ(0, wrong) << MesaLog();
    EXPECT_EQ(3, device->GetFrameStats().drawCalls);
}
