// The managed ComputeBuffer and ComputeShader members over the engine's compute calls on a headless
// OpenGL ES 3.1 device: uploads read back through the device, a kernel that doubles a buffer
// dispatched from script, and the failures scripts see.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/ComputeApi.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/EGL/EGLShell.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"

namespace ve = VeltoEngine;

// Runs compute shaders written as GLSL strings on a real headless device and reads the buffers
// back to see what the kernels wrote. The fixture's SetUp redirects one device query, creates the
// device and builds the doubling shader, while TearDown undoes this in reverse, releasing buffers
// before the device they live on. Tests act through the managed functions, but ReadBack asks the
// device directly, so a result does not depend on the managed read path. Where the device or
// compute support is absent, the tests are skipped.
class ComputeCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideComputeShaderClassImplementation();
        ProvideTextureClassImplementations();
    }
};
VELTO_TEST_ENVIRONMENT(ComputeCallEnvironment);

namespace compute_api_device_tests
{
    // "CSDouble" doubles each unsigned element of "_Data" (binding 0), four invocations a group.
    void FillDoublingShader(ComputeShader& shader)
    {
        // The block binding and the local size in this source are repeated by hand in the kernel
        // description below. Changing one without the other makes the engine bind or dispatch
        // something the program does not expect.
        static const char kSource[] = "#version 310 es\nlayout(local_size_x = 4) in;\n"
                                      "layout(std430, binding = 0) buffer _Data { uint data[]; } values;\n"
                                      "void main() { values.data[gl_GlobalInvocationID.x] *= 2u; }\n";
        ComputeShaderKernel kernel;
        // Kernels and resources are known by property id, not by text. A script's string gets the
        // same id for the same spelling, which is how FindKernel and SetBuffer reach these
        // entries.
        kernel.name = ShaderPropertyNameToID("CSDouble");
        // The minus one drops the string literal's terminating zero, so the code holds only the
        // source text.
        kernel.code.assign(reinterpret_cast<const uint8_t*>(kSource), reinterpret_cast<const uint8_t*>(kSource) + sizeof kSource - 1);
        ComputeShaderResource output;
        output.name = ShaderPropertyNameToID("_Data");
        output.bindPoint = 0;
        kernel.outBuffers.push_back(output);
        kernel.threadGroupSize[0] = 4;
        kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
        ComputeShaderVariant variant;
        // The renderer and level have to suit the device made in SetUp, which is an ES 3.x device
        // told to use level 3; a variant for another target would not match it.
        variant.targetRenderer = kGfxRendererOpenGLES3x;
        variant.targetLevel = 3;
        variant.kernels.push_back(kernel);
        // Clearing first leaves exactly one variant, so there is no doubt about which one is used.
        shader.GetVariants().clear();
        shader.GetVariants().push_back(variant);
    }

    // "CSRead" writes, for element i, the red of texel i of "_Source" (0..255) times "_Scale" plus
    // "_Offset".y into "_Result": a float, a vector and a texture the script sets, all loose uniforms
    // and a sampler on this device.
    void FillReadingShader(ComputeShader& shader)
    {
        // Converting to uint truncates, so 0.5 is added to round to nearest. A red that comes back
        // as 9.9999 with scale 2 and offset 3 gives 23.4998 and is written as 23; without the
        // addition it would be 22.
        static const char kSource[] = "#version 310 es\nlayout(local_size_x = 4) in;\n"
                                      "layout(binding = 3) uniform highp sampler2D _Source;\n"
                                      "uniform highp float _Scale;\nuniform highp vec4 _Offset;\n"
                                      "layout(std430, binding = 0) buffer _Result { uint data[]; } result;\n"
                                      "void main() {\n"
                                      "  highp float red = texelFetch(_Source, ivec2(int(gl_GlobalInvocationID.x), 0), 0).r * 255.0;\n"
                                      "  result.data[gl_GlobalInvocationID.x] = uint(red * _Scale + _Offset.y + 0.5); }\n";
        ComputeShaderKernel kernel;
        kernel.name = ShaderPropertyNameToID("CSRead");
        kernel.code.assign(reinterpret_cast<const uint8_t*>(kSource), reinterpret_cast<const uint8_t*>(kSource) + sizeof kSource - 1);
        ComputeShaderResource output;
        output.name = ShaderPropertyNameToID("_Result");
        output.bindPoint = 0;
        kernel.outBuffers.push_back(output);
        ComputeShaderResource source;
        source.name = ShaderPropertyNameToID("_Source");
        // Matches binding = 3 in the source. _Scale and _Offset get no entry in this description;
        // the kernel declares them only in its GLSL text.
        source.bindPoint = 3;
        kernel.textures.push_back(source);
        kernel.threadGroupSize[0] = 4;
        kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLES3x;
        variant.targetLevel = 3;
        variant.kernels.push_back(kernel);
        shader.GetVariants().clear();
        shader.GetVariants().push_back(variant);
    }

    // A 4 x 1 point-filtered texture whose texel i has the red (i + 1) * step / 255.
    Texture2D* MakeRamp(int step)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        // On failure the texture is still returned, without pixels, so the caller has an object to
        // delete in either case.
        if (!texture->InitTexture(4, 1, kTexFormatRGBA32, 0, 1, 1, 0, 2))
            return texture;
        // With step 10 the reds are 10, 20, 30 and 40 out of 255, which the 8-bit format stores
        // exactly. The step has to stay at 63 or below, since 4 * 64 = 256 would pass the top of
        // the range.
        for (int x = 0; x < 4; ++x)
            texture->SetPixel(0, x, 0, ColorRGBAf(float(step * (x + 1)) / 255.0f, 0, 0, 1));
        texture->GetSettingsForWrite().m_FilterMode = 0;
        texture->Apply(false, false);
        return texture;
    }

    // The device answers level 3 (ES 3.1, with compute) to the renderer choice.
    int64_t (*s_ShellAnswer)(GfxShellQuery) = nullptr;
    int64_t LevelThreeShell(GfxShellQuery query)
    {
        // Changes the answer to one query and forwards the others to the handler saved in SetUp,
        // or answers 0 if there was none.
        return query == GfxShellQuery::SelectedRenderingAPI ? 4 : s_ShellAnswer != nullptr ? s_ShellAnswer(query) : 0;
    }

    class ComputeApiTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            InstallEGLLayer();
            InitializeGraphicsCaps();
            GfxDeviceServices services = GetGfxDeviceServices();
            // The earlier handler is saved before it is replaced, because LevelThreeShell forwards
            // to it. The replacement has to be installed before the device is created, so that
            // queries made during creation get the level 3 answer.
            s_ShellAnswer = services.queryShell;
            services.queryShell = &LevelThreeShell;
            InstallGfxDeviceServices(services);
            device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
            // A skip leaves SetUp at once, but GoogleTest still calls TearDown, so the members not
            // yet set have to stay null for its checks.
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            // Textures find their device records through the id map.
            TextureIdMap::Create();
            SetGfxDeviceForTests(device);
            // By this point the device and the id map exist, and TearDown removes them even though
            // the test body does not run.
            if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
                GTEST_SKIP() << "no ES 3.1 compute on this context";
            shader = CreateObjectOfType<ComputeShader>();
            shader->SetName("Doubling");
            FillDoublingShader(*shader);
            // Awake comes after the variants are filled in, since it has to find the kernels
            // already present.
            shader->AwakeAfterLoad(kDidLoadFromDisk);
        }
        void TearDown() override
        {
            for (managed::GCHandle handle : buffers)
            {
                // Releasing goes through the managed object, so the handle is freed only
                // afterwards. Buffers a test has released itself come through here a second time.
                ve::ComputeBuffer_Release(static_cast<ve::ComputeBuffer*>(managed::GCHandleGetTarget(handle)));
                managed::GCHandleFree(handle);
            }
            buffers.clear();
            if (shader != nullptr)
                DeleteEngineObject(shader);
            if (device != nullptr)
            {
                // The global device pointer is cleared before the device is deleted, so nothing
                // can reach a deleted device through it. The display is shut down after the device
                // and the id map goes last, under the same condition that created them.
                SetGfxDeviceForTests(nullptr);
                VELTO_DELETE(device, kMemGfxDevice);
                ShutdownDisplayForGLES();
                TextureIdMap::Destroy();
            }
            ResetGfxDeviceServices();
            ExportCallTest::TearDown();
        }

        // The shader's wrapper, asked for at each use (the test keeps no managed reference).
        ve::ComputeShader* Script() { return Wrap<ve::ComputeShader>(shader); }
        ve::ComputeBuffer* NewBuffer(int32_t count, int32_t stride)
        {
            auto* buffer = static_cast<ve::ComputeBuffer*>(managed::ObjectNew(managed::ClassOf<ve::ComputeBuffer>()));
            ve::ComputeBuffer_ctor(buffer, count, stride);
            // Without the handle the collector could reclaim a buffer that only native code refers
            // to.
            buffers.push_back(managed::GCHandleNew(buffer, false));
            return buffer;
        }
        // Null once the buffer has been released, so tests call it on live buffers only.
        static ::ComputeBuffer* Native(ve::ComputeBuffer* buffer) { return static_cast<::ComputeBuffer*>(buffer->m_Ptr); }
        static managed::Array* UInts(const std::vector<uint32_t>& values)
        {
            managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "UInt32"), values.size());
            std::memcpy(managed::ArrayElementAddress(array, 4, 0), values.data(), values.size() * 4);
            return array;
        }
        std::vector<uint8_t> ReadBack(ve::ComputeBuffer* buffer, size_t bytes)
        {
            // The bytes are preset to 0xEE so that a read that fills too little shows up as a
            // mismatch and does not pass as zeros.
            std::vector<uint8_t> data(bytes, 0xEE);
            device->GetComputeBufferData(Native(buffer)->GetGfxBuffer(), data.data(), bytes, 0);
            return data;
        }
        std::vector<uint32_t> ReadBackUInts(ve::ComputeBuffer* buffer, size_t count)
        {
            const std::vector<uint8_t> bytes = ReadBack(buffer, count * 4);
            std::vector<uint32_t> values(count);
            std::memcpy(values.data(), bytes.data(), bytes.size());
            return values;
        }

        // Owned by the fixture and deleted in TearDown; null means that no device could be
        // created.
        GfxDevice* device = nullptr;
        ComputeShader* shader = nullptr;
        // The test's buffers, kept alive and released after the test, before the device goes.
        std::vector<managed::GCHandle> buffers;
    };
}
using namespace compute_api_device_tests;

TEST_F(ComputeApiTest, ScriptsUploadDispatchTheDoublingKernelAndTheDeviceHoldsTheDoubledValues)
{
    EXPECT_EQ(managed::ClassOf<ve::ComputeShader>(), managed::ObjectGetClass(Script())) << "the wrapper's class is the compute shader's";
    ve::ComputeBuffer* buffer = NewBuffer(8, 4);
    ASSERT_NE(nullptr, Native(buffer));
    EXPECT_EQ(8u, Native(buffer)->GetCount());
    ASSERT_TRUE(Native(buffer)->GetBufferID().IsValid());
    // 100000 needs more than 16 bits, so the last element also shows that full 32-bit values
    // survive the upload and the doubling.
    ve::ComputeBuffer_SetData(buffer, UInts({1, 2, 3, 4, 5, 6, 7, 100000}));

    const int32_t kernel = ve::ComputeShader_FindKernel(Script(), managed::StringNew("CSDouble"));
    EXPECT_EQ(0, kernel);
    ve::ComputeShader_SetBuffer(Script(), kernel, managed::StringNew("_Data"), buffer);
    // Two groups of four invocations cover the eight elements; a single group would leave the last
    // four as uploaded.
    ve::ComputeShader_Dispatch(Script(), kernel, 2, 1, 1);
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 14, 200000}), ReadBackUInts(buffer, 8));

    // No thread groups in x: reported, and nothing runs.
    ScriptLogCapture log;
    ve::ComputeShader_Dispatch(Script(), kernel, 0, 1, 1);
    EXPECT_EQ(1, log.Count("Thread group size must be above zero"));
    // Had the refused dispatch run, the values would have doubled again, to 4, 8 and so on.
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 6, 8, 10, 12, 14, 200000}), ReadBackUInts(buffer, 8));
}

// What a script sets on a compute shader reaches the kernel: a float and a vector (loose uniforms
// on this device) and a texture, each changing what the kernel writes.
TEST_F(ComputeApiTest, ScriptSetFloatVectorAndTextureChangeWhatTheKernelWrites)
{
    // This shader, unlike the fixture's, belongs to the test, as do the two ramps, so they are
    // deleted at its end.
    ComputeShader* reading = CreateObjectOfType<ComputeShader>();
    reading->SetName("Reading");
    FillReadingShader(*reading);
    reading->AwakeAfterLoad(kDidLoadFromDisk);
    Texture2D* tens = MakeRamp(10);
    Texture2D* fives = MakeRamp(5);
    auto* script = Wrap<ve::ComputeShader>(reading);
    ve::ComputeBuffer* result = NewBuffer(4, 4);
    const int32_t kernel = ve::ComputeShader_FindKernel(script, managed::StringNew("CSRead"));
    ASSERT_EQ(0, kernel);
    ve::ComputeShader_SetBuffer(script, kernel, managed::StringNew("_Result"), result);
    ve::ComputeShader_SetTexture(script, kernel, managed::StringNew("_Source"), Wrap<ve::Texture>(tens));
    ScriptLogCapture log;
    // The script's only setter is the vector one: the float takes its x.
    ve::ComputeShader_SetVector(script, managed::StringNew("_Scale"), ve::Vector4{2, 0, 0, 0});
    EXPECT_EQ(1, log.Count("ComputeShader: Trying to set uniform with 4 elements whereas only 1 were expected. The excess data is being discarded."));
    ve::ComputeShader_SetVector(script, managed::StringNew("_Offset"), ve::Vector4{0, 3, 0, 0});
    ve::ComputeShader_Dispatch(script, kernel, 1, 1, 1);
    // Each value is red * scale + offset: 10 * 2 + 3 = 23, 20 * 2 + 3 = 43, then 63 and 83.
    EXPECT_EQ((std::vector<uint32_t>{23, 43, 63, 83}), ReadBackUInts(result, 4));

    struct Step
    {
        const char* what;
        std::function<void()> set;
        std::vector<uint32_t> expected;
    };
    // The steps build on one another, so their order matters. Scale 3 gives 10 * 3 + 3 = 33, then
    // offset 7 gives 10 * 3 + 7 = 37, and the second ramp gives 5 * 3 + 7 = 22. The 100 in the
    // offset's x has no effect, since the kernel reads only y. The vector step also passes a
    // property id in place of a string.
    const Step steps[] = {
        {"float", [&] { ve::ComputeShader_SetVector(script, managed::StringNew("_Scale"), ve::Vector4{3, 0, 0, 0}); }, {33, 63, 93, 123}},
        {"vector", [&] { ve::ComputeShader_SetVector(script, ShaderPropertyNameToID("_Offset"), ve::Vector4{100, 7, 0, 0}); }, {37, 67, 97, 127}},
        {"texture", [&] { ve::ComputeShader_SetTexture(script, kernel, managed::StringNew("_Source"), Wrap<ve::Texture>(fives)); }, {22, 37, 52, 67}},
    };
    for (const Step& step : steps)
    {
        step.set();
        ve::ComputeShader_Dispatch(script, kernel, 1, 1, 1);
        EXPECT_EQ(step.expected, ReadBackUInts(result, 4)) << step.what;
    }
    EXPECT_EQ(0, log.Count("Could not set uniform"));
    DeleteEngineObject(fives);
    DeleteEngineObject(tens);
    DeleteEngineObject(reading);
}

TEST_F(ComputeApiTest, TenSixteenByteStructuresFillTheFirst160Bytes)
{
    ve::ComputeBuffer* buffer = NewBuffer(12, 16);
    // 48 integers of 4 bytes fill the 12 * 16 = 192 bytes with zeros, so the bytes after the
    // later, shorter upload have a known value.
    ve::ComputeBuffer_SetData(buffer, UInts(std::vector<uint32_t>(48, 0)));
    managed::Array* vectors = managed::ArrayNew(managed::ClassOf<ve::Vector4>(), 10);
    for (size_t i = 0; i < 10; ++i)
    {
        // The four components differ for i above 0, so swapped components or shifted elements
        // would not compare equal.
        const ve::Vector4 value{float(i), float(i) + 0.25f, float(i) + 0.5f, -float(i)};
        std::memcpy(managed::ArrayElementAddress(vectors, sizeof value, i), &value, sizeof value);
    }
    ve::ComputeBuffer_SetData(buffer, vectors);
    const std::vector<uint8_t> bytes = ReadBack(buffer, 192);
    EXPECT_EQ(0, std::memcmp(bytes.data(), managed::ArrayElementAddress(vectors, 16, 0), 160)) << "the ten elements at offset 0";
    EXPECT_EQ(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(bytes.begin() + 160, bytes.end())) << "nothing past them";

    // An array larger than the buffer writes the whole elements that fit.
    ve::ComputeBuffer* small = NewBuffer(2, 16);
    ve::ComputeBuffer_SetData(small, vectors);
    EXPECT_EQ(0, std::memcmp(ReadBack(small, 32).data(), managed::ArrayElementAddress(vectors, 16, 0), 32));
}

TEST_F(ComputeApiTest, AZeroStrideBufferIsMadeAndTakesNoData)
{
    ve::ComputeBuffer* buffer = NewBuffer(4, 0);
    ASSERT_NE(nullptr, Native(buffer));
    EXPECT_EQ(0u, Native(buffer)->GetStride());
    ScriptLogCapture log;
    // With a stride of 0 the buffer has room for 4 * 0 = 0 bytes, so the upload has nothing to
    // write and logs nothing.
    ve::ComputeBuffer_SetData(buffer, UInts({1, 2, 3, 4}));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(ComputeApiTest, AnUnknownKernelIsLoggedAndRaisesTheEngineException)
{
    ScriptLogCapture log;
    // The failure shows twice: the engine logs the kernel's name, and the script gets an exception
    // whose message does not include it.
    const RaisedException raised = CatchManaged([&] { (void)ve::ComputeShader_FindKernel(Script(), managed::StringNew("Nope")); });
    EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
    EXPECT_EQ("FindKernel failed", raised.message);
    EXPECT_EQ(1, log.Count("Kernel 'Nope' not found"));
    EXPECT_EQ("VeltoEngine.VeltoException", CatchManaged([&] { (void)ve::ComputeShader_FindKernel(Script(), nullptr); }).className) << "null is id -1";
}

TEST_F(ComputeApiTest, BindingsRefuseReleasedBuffersNullTexturesAndKernelsOutOfRange)
{
    ve::ComputeBuffer* buffer = NewBuffer(8, 4);
    ScriptLogCapture log;
    // The shader has one kernel, so 0 is the only valid index. SetBuffer reports a bad index only
    // in the log, while SetTexture below turns the same mistake into an exception.
    ve::ComputeShader_SetBuffer(Script(), 5, managed::StringNew("_Data"), buffer);
    EXPECT_EQ(1, log.Count("Kernel index (5) out of range"));

    Texture2D* texture = CreateObjectOfType<Texture2D>();
    auto* textureScript = Wrap<ve::Texture>(texture);
    const RaisedException outOfRange = CatchManaged([&] { ve::ComputeShader_SetTexture(Script(), 5, managed::StringNew("_Tex"), textureScript); });
    EXPECT_EQ("VeltoEngine.VeltoException", outOfRange.className);
    EXPECT_EQ("SetTexture failed", outOfRange.message);
    // An empty class name means that nothing was raised. The kernel declares no _Tex, so setting
    // an unknown name on a valid kernel is accepted.
    EXPECT_EQ("", CatchManaged([&] { ve::ComputeShader_SetTexture(Script(), 0, managed::StringNew("_Tex"), textureScript); }).className);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { ve::ComputeShader_SetTexture(Script(), 0, managed::StringNew("_Tex"), nullptr); }).className);
    DeleteEngineObject(texture);

    ve::ComputeBuffer_Release(buffer);
    EXPECT_EQ(nullptr, buffer->m_Ptr);
    // The three calls run while the list is being built, before the loop starts. A released buffer
    // and a null one end in the same exception, with the message GetRef.
    for (const RaisedException& raised : {CatchManaged([&] { ve::ComputeBuffer_SetData(buffer, UInts({1})); }),
                                          CatchManaged([&] { ve::ComputeShader_SetBuffer(Script(), 0, managed::StringNew("_Data"), buffer); }),
                                          CatchManaged([&] { ve::ComputeShader_SetBuffer(Script(), 0, managed::StringNew("_Data"), nullptr); })})
    {
        EXPECT_EQ("System.NullReferenceException", raised.className);
        EXPECT_EQ("GetRef", raised.message);
    }
}

TEST_F(ComputeApiTest, TheEngineReadsNoBytesPastTheArrayWhateverElementSizeItIsGiven)
{
    ve::ComputeBuffer* buffer = NewBuffer(4, 16);
    // Fills the 4 * 16 = 64 bytes with sevens, so a write by a call that should have been refused
    // would be visible at the end.
    ve::ComputeBuffer_SetData(buffer, UInts(std::vector<uint32_t>(16, 7)));
    using SetData = void(managed::Object*, managed::Array*, int32_t, int32_t, int32_t, int32_t);
    // Calls the engine function by its registered name, past the managed SetData, so the test can
    // pass an element size that disagrees with the array's real one.
    auto* call = reinterpret_cast<SetData*>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.ComputeBuffer::InternalSetData")));
    ASSERT_NE(nullptr, call);
    managed::Array* four = UInts({1, 2, 3, 4});  // 16 bytes
    struct Case
    {
        int32_t managedStart, count, elementSize;
        bool refused;
    };
    // The range must end within the array's 16 bytes. 4 * 16 = 64 is too long, 1 * 16 fits,
    // starting at element 1 of size 16 ends at 32, and starting at 3 with two of size 4 ends at (3
    // + 2) * 4 = 20. A negative start and a zero element size are refused as well.
    for (const Case& c : {Case{0, 4, 16, true}, Case{0, 1, 16, false}, Case{1, 1, 16, true}, Case{3, 2, 4, true}, Case{-1, 1, 4, true}, Case{0, 1, 0, true}})
    {
        const RaisedException raised = CatchManaged([&] { call(buffer, four, c.managedStart, 0, c.count, c.elementSize); });
        EXPECT_EQ(c.refused ? "System.ArgumentException" : "", raised.className) << c.managedStart << " " << c.count << " " << c.elementSize;
    }
    std::vector<uint32_t> expected(16, 7);
    for (uint32_t i = 0; i < 4; ++i)
        expected[i] = i + 1;  // only the one whole-array element the accepted case wrote
    EXPECT_EQ(expected, ReadBackUInts(buffer, 16));
}
