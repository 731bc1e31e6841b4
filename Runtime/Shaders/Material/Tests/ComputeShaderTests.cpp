// Compute shader values, globals and stored kernels on a device double that records its uploads.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace compute_shader_tests
{
    // An arbitrary non-null address serves as the program: the device double hands it out and
    // drops it again without ever reading through it, so it must never be dereferenced.
    ComputeProgramHandle* s_Program = reinterpret_cast<ComputeProgramHandle*>(0x40);

    // A device of another family (constant buffers kept) that records what it uploads.
    class ComputeDevice : public TestGfxDevice
    {
    public:
        // The same 16 is given as targetRenderer in the fixture's variant and in the stored stream
        // below; keep the three in step.
        ComputeDevice() : TestGfxDevice(16) {}
        // One call of UpdateComputeConstantBuffers. The bytes are copied because the pointer
        // belongs to the caller, who may change them for the next dispatch.
        struct Upload
        {
            uint32_t dirtyMask;
            std::vector<uint8_t> data;
        };
        std::vector<Upload> uploads;
        int dispatches = 0;
        // Byte counts of the buffer writes in call order; the offsets are not kept.
        std::vector<size_t> dataWrites;

        ComputeProgramHandle* CreateComputeProgram(const uint8_t*, size_t, const char*) override { return s_Program; }
        void DestroyComputeProgram(ComputeProgramHandle*& handle) override { handle = nullptr; }
        void CreateComputeConstantBuffers(int count, const uint32_t*, void** handles) override
        {
            // Handles count from 1 so that the first buffer's handle is not a null pointer.
            for (int i = 0; i < count; ++i)
                handles[i] = reinterpret_cast<void*>(uintptr_t(i + 1));
        }
        void UpdateComputeConstantBuffers(int, void* const*, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes, const uint32_t*,
                                          const int*) override
        {
            // Only sizes[0] bytes are kept, which is enough because the fixture's shader has a
            // single constant buffer. A call with a mask of 0 is recorded too, and the upload test
            // relies on that.
            uploads.push_back({dirtyMask, std::vector<uint8_t>(data, data + sizes[0])});
        }
        void DispatchComputeProgram(ComputeProgramHandle*, int, int, int) override { ++dispatches; }
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t) override { return new GfxBuffer(desc); }
        void DeleteBuffer(GfxBuffer* buffer) override { delete buffer; }
        void SetComputeBufferData(GfxBuffer*, const void*, size_t size, size_t) override { dataWrites.push_back(size); }
    };

    int32_t Id(const char* name) { return ShaderPropertyNameToID(name); }

    float FloatAt(const std::vector<uint8_t>& data, size_t offset)
    {
        float value;
        // The offset counts bytes, so 4 is the second float of a vector; nothing checks that
        // offset + 4 lies inside the data.
        std::memcpy(&value, data.data() + offset, 4);
        return value;
    }
}
using namespace compute_shader_tests;

class ComputeShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device goes in before the shader is made and woken, so whatever the shader creates
        // on it lands on the double.
        SetGfxDeviceForTests(&device);
        // The caps are shared by the whole process, so they are saved before the compute bit is
        // added and written back in TearDown.
        caps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
        CreateGlobalPassContext();

        shader = CreateObjectOfType<ComputeShader>();
        ComputeShaderVariant variant;
        variant.targetRenderer = 16;
        ComputeShaderCB globals;
        globals.name = Id("$Globals");
        globals.byteSize = 32;
        ComputeShaderParam tint;
        tint.name = Id("_Tint");
        // _Tint keeps the default offset and fills bytes 0 to 15 as four floats; _Scale follows at
        // byte 16, and the rest of the 32 bytes stays unused.
        tint.colCount = 4;
        ComputeShaderParam scale;
        scale.name = Id("_Scale");
        scale.offset = 16;
        globals.params.push_back(tint);
        globals.params.push_back(scale);
        // Each part is finished before it is pushed into its parent, because the parent holds a
        // copy and later changes to the local would not reach it.
        variant.constantBuffers.push_back(globals);
        ComputeShaderKernel kernel;
        kernel.name = Id("CSMain");
        ComputeShaderResource binding;
        binding.name = Id("$Globals");
        kernel.cbs.push_back(binding);
        variant.kernels.push_back(kernel);
        shader->GetVariants().push_back(variant);
        shader->AwakeAfterLoad(kDidLoadFromDisk);
    }
    void TearDown() override
    {
        // The shader goes while its device is still installed; the device itself is a fixture
        // member and outlives this call.
        DeleteEngineObject(shader);
        DestroyGlobalPassContext();
        GetGraphicsCaps().shaderCaps = caps;
        SetGfxDeviceForTests(nullptr);
    }

    ComputeDevice device;
    ComputeShader* shader = nullptr;
    uint32_t caps = 0;
};

TEST_F(ComputeShaderTest, AnEqualValueLeavesItsBufferCleanSoItUploadsOnce)
{
    const Vector4f tint(1, 2, 3, 4);
    EXPECT_TRUE(shader->SetValueParam(Id("_Tint"), 16, &tint, false));
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_TRUE(shader->SetValueParam(Id("_Tint"), 16, &tint, false));
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    // Both dispatches call the update, so the second one shows up as an upload with an empty mask
    // rather than as a missing entry. Bit 0 stands for the first and only constant buffer.
    ASSERT_EQ(2u, device.uploads.size());
    EXPECT_EQ(1u, device.uploads[0].dirtyMask);
    EXPECT_EQ(0u, device.uploads[1].dirtyMask);
    EXPECT_EQ(2.0f, FloatAt(device.uploads[0].data, 4));
}

TEST_F(ComputeShaderTest, GlobalsFillOnlyValuesNoScriptHasSet)
{
    ShaderPropertySheet& globals = GetGlobalPassContext()->properties;
    globals.SetFloat(Id("_Scale"), 0, 2.0f);
    globals.SetVector(Id("_Tint"), Vector4f(5, 6, 7, 8), 0);
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_EQ(2.0f, FloatAt(device.uploads.back().data, 16));
    EXPECT_EQ(5.0f, FloatAt(device.uploads.back().data, 0));

    // From here _Scale belongs to the script: the later global 9 must not replace the 3, while
    // _Tint still follows its global from 5 to 1.
    const float scale = 3.0f;
    EXPECT_TRUE(shader->SetValueParam(Id("_Scale"), 4, &scale, false));
    globals.SetFloat(Id("_Scale"), 0, 9.0f);
    globals.SetVector(Id("_Tint"), Vector4f(1, 1, 1, 1), 0);
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_EQ(3.0f, FloatAt(device.uploads.back().data, 16));  // set once, never replaced
    EXPECT_EQ(1.0f, FloatAt(device.uploads.back().data, 0));   // never set: the global each time
    // Only _Scale went through SetValueParam; filling _Tint from the globals does not add to the
    // count.
    EXPECT_EQ(1u, shader->GetPendingValueCount());
}

TEST_F(ComputeShaderTest, AStoredThreadGroupSizeOfFourEntriesKeepsTheFirstThree)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // The stream is written by hand in the order the shader reads it. The order carries the
        // layout and the labels do not, as the one label shared by six different lists shows.
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer);
        core::string name("Stored"), kernelName("CSMain");
        // A list is stored as a 32-bit count followed by its entries, so these integers serve as
        // counts as well as plain values.
        int32_t one = 1, none = 0, renderer = 16, level = 0, four = 4;
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(one, "variants");
        transfer.Transfer(renderer, "targetRenderer");
        transfer.Transfer(level, "targetLevel");
        transfer.Transfer(one, "kernels");
        transfer.Transfer(kernelName, "name");
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(none, "empty list");  // cbs, textures, samplers, inputs, outputs, code
        transfer.Transfer(four, "threadGroupSize");
        // The 99 has to be read and dropped. If it were left in the stream, the next field would
        // take it as the number of constant buffers and everything after would shift by four
        // bytes.
        for (uint32_t size : {8u, 4u, 2u, 99u})
            transfer.Transfer(size, "data");
        transfer.Transfer(none, "constantBuffers");
        bool resolved = true;
        transfer.Transfer(resolved, "resourcesResolved");
        transfer.Align();
    }
    ComputeShader* stored = CreateObjectOfType<ComputeShader>();
    MemoryStreamReader reader(bytes.data(), bytes.size(), "compute data");
    StreamReadTransfer transfer(reader);
    stored->TransferStreamedRead(transfer);
    ASSERT_EQ(1u, stored->GetVariants().size());
    const ComputeShaderVariant& variant = stored->GetVariants()[0];
    ASSERT_EQ(1u, variant.kernels.size());
    EXPECT_EQ(8u, variant.kernels[0].threadGroupSize[0]);
    EXPECT_EQ(4u, variant.kernels[0].threadGroupSize[1]);
    EXPECT_EQ(2u, variant.kernels[0].threadGroupSize[2]);
    EXPECT_TRUE(variant.resourcesResolved);
    // Ending exactly at the last byte shows that the fourth entry and the padding after the
    // one-byte bool were consumed too.
    EXPECT_EQ(int64_t(bytes.size()), reader.GetPosition());
    DeleteEngineObject(stored);
}

TEST_F(ComputeShaderTest, BufferDataLandsOnlyAtWholeElementsInsideTheBuffer)
{
    // Four elements of 8 bytes make 32 bytes, so offset 32 is already the end, offset 8 leaves 24
    // bytes, and a 12-byte write holds one whole element.
    ComputeBuffer buffer(4, 8, 0);
    ASSERT_NE(nullptr, buffer.GetGfxBuffer());
    const uint8_t data[64] = {};
    buffer.SetData(device, false, data, 16, 4);   // off the stride
    buffer.SetData(device, false, data, 16, 32);  // past the end
    EXPECT_TRUE(device.dataWrites.empty());
    buffer.SetData(device, false, data, 64, 8);   // cut to the 24 bytes left
    buffer.SetData(device, false, data, 12, 0);   // rounded down to one element
    EXPECT_EQ((std::vector<size_t>{24, 8}), device.dataWrites);
}
