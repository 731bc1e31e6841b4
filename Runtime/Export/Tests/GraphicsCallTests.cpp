// The calls of VeltoEngine.GL and the Renderer's material and lightmap calls, reached through their
// full names as the managed side binds them.
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/Tests/CameraCallTestSupport.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include <memory>
#include <string>

#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Looks up a native function by its full managed name and casts it to the signature given as
    // the template argument. The cast checks nothing, so that signature must agree with the native
    // function in its argument types and result. A name that is not registered fails the test with
    // the name printed.
    template<class Function>
    Function* GraphicsCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        // The lookup gives a const void*, and reinterpret_cast may not drop const, hence the
        // second cast.
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }

    // Runs the graphics calls against a recording test device. The services are installed first
    // and the device is made from them; TearDown goes the opposite way, so the device is destroyed
    // while the services that made it are still in place.
    class GraphicsCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // Must come before InitializeGfxDevice: the cast to TestGfxDevice below holds only for
            // a device made by the doubles.
            services = std::make_unique<ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>>(MakeDoubleGfxDeviceServices());
            GetGfxServiceDoubles().renderingAPI = 3;
            devicePointer = static_cast<TestGfxDevice*>(InitializeGfxDevice());
            // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown
            // checks the pointer again.
            ASSERT_NE(devicePointer, nullptr);
        }
        void TearDown() override
        {
            if (devicePointer != nullptr)
                DestroyGfxDevice();
            // Released by hand, because members are destroyed only after TearDown has returned,
            // which would be after the base fixture has been taken down.
            services.reset();
            ExportCallTest::TearDown();
        }
        std::unique_ptr<ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>> services;
        // Not owned through this pointer: the device is made by InitializeGfxDevice and freed by
        // DestroyGfxDevice.
        TestGfxDevice* devicePointer = nullptr;
        TestGfxDevice& Device() { return *devicePointer; }
    };
}

TEST_F(GraphicsCallTest, GLBeginRefusesModesOutsideTheTableWithTheMode)
{
    auto* begin = GraphicsCall<void(int32_t)>("VeltoEngine.GL::Begin");
    auto* end = GraphicsCall<void()>("VeltoEngine.GL::End");
    for (int mode : {3, 6, 0, 8})
    {
        // The message ends with the number passed in, so mode 6 gives "Invalid mode for GL.Begin:
        // 6".
        const RaisedException raised = CatchManaged([&] { begin(mode); });
        EXPECT_EQ(raised.className, "System.ArgumentException") << mode;
        EXPECT_EQ(raised.message, "Invalid mode for GL.Begin: " + std::to_string(mode));
    }
    // End is looked up but not called, since every Begin above raised and there is nothing to end.
    EXPECT_NE(end, nullptr);
}

TEST_F(GraphicsCallTest, GLClearWithDepthClearsStencilToo)
{
    // The first argument asks for a depth clear and the second for a colour clear. The colour goes
    // by address, the depth value by value.
    auto* clear = GraphicsCall<void(int32_t, int32_t, const void*, float)>("VeltoEngine.GL::GLClear_Injected");
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1);
    clear(1, 0, &color, 0.5f);
    clear(0, 1, &color, 1.0f);
    ASSERT_EQ(Device().clearCalls.size(), 2u);
    // Depth alone gives 6, which is 2 + 4, the depth and stencil bits together. Colour alone gives
    // 1 in the second call, so neither request pulls in the other.
    EXPECT_EQ(Device().clearCalls[0].flags, 6);
    EXPECT_EQ(Device().clearCalls[0].depth, 0.5f);
    EXPECT_EQ(Device().clearCalls[1].flags, 1);
    EXPECT_EQ(Device().clearCalls[1].color[2], 0.75f);
}

TEST_F(GraphicsCallTest, PushLoadOrthoAndPopBringBackTheMatrices)
{
    // A perspective projection and a moved view differ from what LoadOrtho sets, so a PopMatrix
    // that restored nothing would be noticed.
    Matrix4x4f projection;
    projection.SetPerspective(60, 1.5f, 0.3f, 1000);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(view);
    // Switched on before LoadOrtho so that the matrices of both eyes can be checked as well as the
    // plain ones.
    Device().SetSinglePassStereoMode(2);
    GraphicsCall<void()>("VeltoEngine.GL::PushMatrix")();
    GraphicsCall<void()>("VeltoEngine.GL::LoadOrtho")();
    Matrix4x4f ortho;
    // What LoadOrtho has to produce: x and y run from 0 to 1, with the depth range from -1 to 100.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(SameMatrix(Device().GetProjectionMatrix(), ortho));
    EXPECT_TRUE(SameMatrix(Device().GetViewMatrix(), Matrix4x4f::identity));
    for (int eye = 0; eye < 2; ++eye)
    {
        // The second index picks the matrix: 0 is the projection and 1 the view. Both eyes must
        // get the same pair as the mono matrices.
        EXPECT_TRUE(SameMatrix(Device().GetStereoMatrix(eye, 0), Device().GetProjectionMatrix()));
        EXPECT_TRUE(SameMatrix(Device().GetStereoMatrix(eye, 1), Matrix4x4f::identity));
    }
    GraphicsCall<void()>("VeltoEngine.GL::PopMatrix")();
    // One PopMatrix brings back both matrices, so PushMatrix has to save the projection along with
    // the view.
    EXPECT_TRUE(SameMatrix(Device().GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(Device().GetProjectionMatrix(), projection));
    Device().SetSinglePassStereoMode(0);
}

// ---- Render targets, texture drawing, property blocks and created textures ----------------------

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"

namespace graphics_calls
{
    // Answers MeshRenderer both from an instance and from the static record, so creation and type
    // queries agree on the class. The two must be changed together.
    class GraphicsRendererDouble : public Renderer
    {
    public:
        GraphicsRendererDouble(MemLabelId label, ObjectCreationMode mode) : Renderer(1, label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    };
    // A named object that reports itself as a Material. The tests need only its identity, its name
    // and its wrapper, so it also serves as the native object behind render textures and volume
    // textures further down.
    class GraphicsMaterialDouble : public NamedObject
    {
    public:
        GraphicsMaterialDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(Material); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }
    };

    // The managed RenderBuffer and the record of Graphics.DrawTexture.
    struct RenderBufferValue
    {
        // This id is what reaches ScriptRenderTargets as colorTextures and depthTexture. The tests
        // give screen buffers 0.
        int32_t renderTextureInstanceID;
        // On a 64-bit target the pointer starts at offset 8, after four bytes of padding, which
        // makes the value 16 bytes. A null surface is what makes a buffer bad in the validation
        // test.
        RenderSurfaceBase* surface;
    };
    // Passed as a bare pointer, so field order and sizes are the whole contract. The fields up to
    // pass take 16 + 16 + 16 + 4 + 16 + 16 + 4 = 88 bytes, which puts the two references at offset
    // 88 without padding on a 64-bit target.
    struct DrawTextureRecord
    {
        float screenRect[4];
        float sourceRect[4];
        int32_t borders[4];
        uint8_t color[4];
        float borderWidths[4];
        float cornerRadii[4];
        int32_t pass;
        // This field and the next hold managed objects; the call turns them into native ones
        // before the drawing service sees them.
        ScriptingObjectPtr texture;
        ScriptingObjectPtr material;
    };

    using SetMRTCall = void(ScriptingArrayPtr, const void*, int32_t, int32_t, int32_t);

    // The service lambdas below capture nothing and report through these variables, which outlive
    // a single test. SetUp therefore clears the three vectors.
    std::vector<ScriptRenderTargets> s_Activations;
    // ScriptRenderTargets only points at its setup, so the setup is copied here while the call is
    // still running.
    std::vector<RenderTargetSetup> s_ActivatedSetups;
    std::vector<ScriptTextureDraw> s_Draws;
    int s_Texture3DApplies = 0;
    bool s_LastDropCopy = false;
}

// Registers the two doubles as the implementations of MeshRenderer and Material, with the Renderer
// base provided first. This has to happen before a test creates either double by type.
void ProvideGraphicsCallDoubles()
{
    ProvideRendererClassImplementation();
    ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<graphics_calls::GraphicsRendererDouble>());
    ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<graphics_calls::GraphicsMaterialDouble>());
}

namespace
{
    // Adds recorded service calls and managed RenderBuffer arrays to the device fixture. Tests
    // start without the optional export services and install those they need, often after checking
    // what a call does without them.
    class GraphicsTargetCallTest : public GraphicsCallTest
    {
    protected:
        void SetUp() override
        {
            GraphicsCallTest::SetUp();
            graphics_calls::s_Activations.clear();
            graphics_calls::s_ActivatedSetups.clear();
            graphics_calls::s_Draws.clear();
            const CoreScriptingClasses* classes = GetCoreScriptingClasses();
            ASSERT_NE(classes, nullptr);
            bufferClass = classes->vector4;  // any 16-byte value type carries the two fields
            ASSERT_NE(bufferClass, nullptr);
        }
        void TearDown() override
        {
            // Takes out the lambdas a test installed. The checks that nothing happens without a
            // service depend on the previous test having left none behind.
            ResetExportServices();
            GraphicsCallTest::TearDown();
        }
        // Copies the values bytewise into a managed array. The surfaces they point to stay with
        // the caller and must outlive each use of the array. An empty list gives an array of
        // length 0, which is a different input from a null array.
        ScriptingArrayPtr Buffers(std::initializer_list<graphics_calls::RenderBufferValue> values)
        {
            ScriptingArrayPtr array = ScriptingArrayNew(bufferClass, sizeof(graphics_calls::RenderBufferValue), values.size());
            size_t i = 0;
            for (const graphics_calls::RenderBufferValue& value : values)
                *static_cast<graphics_calls::RenderBufferValue*>(ScriptingArrayElementAddress(array, i++, sizeof(value))) = value;
            return array;
        }
        ScriptingClassPtr bufferClass = nullptr;
    };
}

TEST_F(GraphicsTargetCallTest, RenderBufferValidationRaisesEachMessage)
{
    auto* setMRT = GraphicsCall<graphics_calls::SetMRTCall>("VeltoEngine.Graphics::Internal_SetMRTSimple");
    RenderSurfaceBase texture, texture2, screen, screenDepth, textureDepth;
    // The two depth surfaces keep isColor unset, and isBackBuffer below marks the surfaces that
    // belong to the screen.
    texture.isColor = texture2.isColor = screen.isColor = 1;
    screen.isBackBuffer = 1;
    screenDepth.isBackBuffer = 1;
    // The bad buffer has a texture id but no surface, so a check of the id alone would let it
    // through.
    const graphics_calls::RenderBufferValue rt{5, &texture}, rt2{6, &texture2}, fromScreen{0, &screen}, bad{5, nullptr};
    const graphics_calls::RenderBufferValue rtDepth{5, &textureDepth}, screenDepthBuffer{0, &screenDepth}, badDepth{5, nullptr};
    struct Case
    {
        ScriptingArrayPtr colors;
        const graphics_calls::RenderBufferValue* depth;
        const char* message;
    };
    // Null and empty colour arrays share one message, and so do a null depth pointer and a depth
    // buffer without a surface. The row with rt and fromScreen also pairs a screen colour with a
    // texture depth, yet the mix within the array is what gets reported.
    const Case cases[] = {
        {nullptr, &rtDepth, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {Buffers({}), &rtDepth, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {Buffers({rt}), &badDepth, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {Buffers({rt}), nullptr, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {Buffers({rt, bad}), &rtDepth, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {Buffers({rt, fromScreen}), &rtDepth, "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {Buffers({fromScreen}), &rtDepth, "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {Buffers({rt}), &screenDepthBuffer, "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    for (const Case& c : cases)
    {
        // The last three arguments are the mip level, the cubemap face and the depth slice.
        const RaisedException raised = CatchManaged([&] { setMRT(c.colors, c.depth, 0, -1, 0); });
        EXPECT_EQ(raised.className, "System.ArgumentException") << c.message;
        EXPECT_EQ(raised.message, c.message);
    }
    // Only the first eight colour buffers are looked at.
    ScriptingArrayPtr nine = Buffers({rt, rt2, rt, rt2, rt, rt2, rt, rt2, bad});
    // The bad buffer sits at index 8, the ninth place, and would raise if it were looked at.
    EXPECT_FALSE(CatchManaged([&] { setMRT(nine, &rtDepth, 0, -1, 0); }).raised);
    // One call in total: the eight refused cases above never reached the device.
    ASSERT_EQ(Device().renderTargetCalls.size(), 1u);
    EXPECT_EQ(Device().renderTargetCalls[0].colorCount, 8);
}

TEST_F(GraphicsTargetCallTest, RenderBuffersBecomeTheTargetsWithTheirPendingActionsUnlessMemorylessWouldLoadOrStore)
{
    auto* setMRT = GraphicsCall<graphics_calls::SetMRTCall>("VeltoEngine.Graphics::Internal_SetMRTSimple");
    RenderSurfaceBase colors[3], depth;
    for (RenderSurfaceBase& surface : colors)
        surface.loadAction = 1, surface.storeAction = 3, surface.isColor = 1;
    // The memoryless surface asks for load action 0, which counts as loading and is refused. Its
    // store action of 3 is acceptable, so the load action alone causes the message.
    colors[2].flags = kSurfaceMemoryless;
    colors[2].loadAction = 0;
    depth.loadAction = 2;
    depth.storeAction = 1;
    const graphics_calls::RenderBufferValue depthBuffer{9, &depth};
    // The first number of each pair is the texture id. Index 1 has an id of its own, 8, which is
    // checked at the end.
    ScriptingArrayPtr three = Buffers({{7, &colors[0]}, {8, &colors[1]}, {7, &colors[2]}});
    {
        ScriptLogCapture log;
        // The refusal is a log message and not an exception: the call returns normally without
        // setting a target.
        setMRT(three, &depthBuffer, 0, -1, 0);
        EXPECT_EQ(log.Count("Memoryless color RenderBuffer with index 2 can't be used with load/store action."), 1);
    }
    EXPECT_TRUE(Device().renderTargetCalls.empty()) << "no target set";
    // The check comes before any action is taken from a surface, so a refused call leaves even the
    // valid surfaces as they were.
    EXPECT_EQ(colors[0].loadAction, 1) << "nothing taken";

    // Load action 2 makes the colour acceptable. Now the depth surface is the offender: its load
    // action 2 passes, its store action 0 does not.
    colors[2].loadAction = 2;
    depth.flags = kSurfaceMemoryless;
    depth.storeAction = 0;
    {
        ScriptLogCapture log;
        setMRT(three, &depthBuffer, 0, -1, 0);
        EXPECT_EQ(log.Count("Memoryless depth RenderBuffer can't be used with load/store action."), 1);
    }
    // Back to an ordinary surface, with a store action other than 0 so that its being taken can be
    // seen below.
    depth.storeAction = 3;
    depth.flags = 0;

    // Without the render textures the setup goes to the device.
    setMRT(three, &depthBuffer, 2, 3, 1);
    // Still the first call to arrive, since both refused ones stopped before the device.
    ASSERT_EQ(Device().renderTargetCalls.size(), 1u);
    const RenderTargetSetup& active = Device().renderTargetCalls[0];
    ASSERT_EQ(active.colorCount, 3);
    EXPECT_EQ(active.color[1], &colors[1]);
    EXPECT_EQ(active.depth, &depth);
    EXPECT_EQ(active.mipLevel, 2);
    EXPECT_EQ(active.cubemapFace, 3);
    EXPECT_EQ(active.depthSlice, 1);
    // Taking an action moves it into the setup and leaves 0 on the surface, here from 1 to 0 for
    // the load and from 3 to 0 for the depth store.
    EXPECT_EQ(colors[0].loadAction, 0) << "the pending actions are taken";
    EXPECT_EQ(depth.storeAction, 0);

    // Through the render textures: the texture behind each buffer comes along.
    ExportServices services;
    services.setScriptRenderTargets = [](const ScriptRenderTargets& targets) {
        graphics_calls::s_Activations.push_back(targets);
        graphics_calls::s_ActivatedSetups.push_back(*targets.setup);
    };
    InstallExportServices(services);
    // The last call left 0 here. A value of 1 makes it visible that the setup carries the action
    // of this call.
    colors[1].loadAction = 1;
    colors[2].loadAction = 2, colors[2].storeAction = 3;  // taken by the last call: the memoryless one needs them again
    setMRT(three, &depthBuffer, 0, -1, 0);
    ASSERT_EQ(graphics_calls::s_Activations.size(), 1u);
    // The count is unchanged from the previous call: once the service is installed, the binding
    // goes to it instead of the device.
    EXPECT_EQ(Device().renderTargetCalls.size(), 1u) << "the render textures set the device";
    // The 8 comes from the buffer value at index 1, not from its surface.
    EXPECT_EQ(graphics_calls::s_Activations[0].colorTextures[1], 8);
    EXPECT_EQ(graphics_calls::s_Activations[0].depthTexture, 9);
    EXPECT_EQ(graphics_calls::s_ActivatedSetups[0].colorLoadAction[1], 1);
    EXPECT_EQ(graphics_calls::s_ActivatedSetups[0].colorCount, 3);
}

TEST_F(GraphicsTargetCallTest, DrawTextureHandsTheRecordWithNativeObjectsToTheTextureDrawing)
{
    auto* draw = GraphicsCall<void(const void*)>("VeltoEngine.Graphics::Internal_DrawTexture");
    // Zeroed first, so the fields not named below have known values and the texture is null.
    graphics_calls::DrawTextureRecord record = {};
    // Each array is marked at a different index with a different value, so a record read at
    // shifted offsets would not match.
    record.screenRect[2] = 64;
    record.borders[3] = 4;
    record.color[0] = 200;
    record.cornerRadii[1] = 2.5f;
    record.pass = 1;
    Object* material = CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>();
    record.material = Wrap<managed::Object>(material);
    draw(&record);  // no texture drawing yet: nothing happens
    ExportServices services;
    services.drawGUITexture = [](const ScriptTextureDraw& d) { graphics_calls::s_Draws.push_back(d); };
    InstallExportServices(services);
    draw(&record);
    // Two calls but one entry, which also shows that the call before the service was installed
    // drew nothing.
    ASSERT_EQ(graphics_calls::s_Draws.size(), 1u);
    const ScriptTextureDraw& seen = graphics_calls::s_Draws[0];
    EXPECT_EQ(seen.screenRect[2], 64);
    EXPECT_EQ(seen.borders[3], 4);
    EXPECT_EQ(seen.color[0], 200);
    EXPECT_EQ(seen.cornerRadii[1], 2.5f);
    EXPECT_EQ(seen.pass, 1);
    // A null texture is handed on as null and does not raise.
    EXPECT_EQ(seen.texture, nullptr);
    EXPECT_EQ(seen.material, material);
    DeleteEngineObject(material);
}

TEST_F(GraphicsTargetCallTest, PropertyBlocksDropOneReferenceAndVolumeAndRenderTexturesComeFromTheirModules)
{
    // A new block holds one reference and AddRef makes two. The first destroy brings the count to
    // 1, so the block can still be read; after the second it must not be touched.
    ShaderPropertySheet* block = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    block->AddRef();
    auto* destroy = GraphicsCall<void(void*)>("VeltoEngine.MaterialPropertyBlock::DestroyImpl");
    destroy(block);
    EXPECT_EQ(block->GetRefCount(), 1);
    destroy(block);  // the last reference frees it (the sanitizer build sees a leak otherwise)
    // Null has to be accepted quietly.
    destroy(nullptr);

    auto* createRT = GraphicsCall<void(ScriptingObjectPtr)>("VeltoEngine.RenderTexture::Internal_Create");
    auto* create3D = GraphicsCall<int32_t(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>("VeltoEngine.Texture3D::Internal_CreateImpl");
    auto* apply3D = GraphicsCall<void(ScriptingObjectPtr, int32_t, int32_t)>("VeltoEngine.Texture3D::ApplyImpl");
    // A bare wrapper with no native object behind it. The create calls are expected to fill in
    // m_CachedPtr.
    auto* wrapper = static_cast<VeltoEngine::Object*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::Object>()));
    createRT(wrapper);
    EXPECT_EQ(wrapper->m_CachedPtr, nullptr) << "no render textures yet";
    // 0 is the failure result of the volume call, and it raises nothing.
    EXPECT_EQ(create3D(wrapper, 4, 4, 4, 4, 0), 0) << "no volume textures yet";

    ExportServices services;
    services.newScriptRenderTexture = []() -> Object* { return CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>(); };
    // The limit of 2048 belongs to this lambda and plays a module that refuses a size. A width of
    // 4096 gives null, so the call returns 0 and leaves the wrapper unbound; 16 gives an object
    // and 1.
    services.newTexture3D = [](int32_t width, int32_t, int32_t, int32_t, bool) -> Object* {
        return width > 2048 ? nullptr : CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>();
    };
    services.applyTexture3D = [](Object&, bool, bool dropCopy) { ++graphics_calls::s_Texture3DApplies, graphics_calls::s_LastDropCopy = dropCopy; };
    InstallExportServices(services);
    createRT(wrapper);
    ASSERT_NE(wrapper->m_CachedPtr, nullptr);
    DeleteEngineObject(static_cast<Object*>(wrapper->m_CachedPtr));

    // A new wrapper, since the first one was bound to the object that has just been deleted.
    auto* volume = static_cast<VeltoEngine::Object*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::Object>()));
    EXPECT_EQ(create3D(volume, 4096, 4, 4, 4, 0), 0);
    EXPECT_EQ(volume->m_CachedPtr, nullptr);
    EXPECT_EQ(create3D(volume, 16, 16, 16, 4, 1), 1);
    ASSERT_NE(volume->m_CachedPtr, nullptr);
    graphics_calls::s_Texture3DApplies = 0;
    // Both integer flags reach the service as bools, and the last one arrives as dropCopy.
    apply3D(volume, 1, 1);
    EXPECT_EQ(graphics_calls::s_Texture3DApplies, 1);
    EXPECT_TRUE(graphics_calls::s_LastDropCopy);
    DeleteEngineObject(static_cast<Object*>(volume->m_CachedPtr));
}

namespace
{
    // Counts the instances made so far; it is not an id.
    int32_t s_GraphicsNextInstance = 0;
    // Takes the place of the camera service that turns a shared material into an instance, working
    // on ids. A material already marked as an instance comes back unchanged, which is what keeps
    // repeated calls from making more.
    int32_t InstantiateForCalls(int32_t material, Renderer&, int)
    {
        Object* source = FindRegisteredObject(material);
        // An empty slot has id 0 and finds no object, so it falls through and gets an instance as
        // well.
        if (source != nullptr && std::string(source->GetName()).find(" (Instance)") != std::string::npos)
            return material;
        Object* instance = CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>();
        // The name must contain " (Instance)", or the next call would not recognise this object
        // and would make another.
        instance->SetName("Made (Instance)");
        ++s_GraphicsNextInstance;
        return instance->GetInstanceID();
    }
}

TEST_F(GraphicsTargetCallTest, RendererMaterialSlotsThroughTheirCalls)
{
    auto* renderer = CreateObjectOfType<graphics_calls::GraphicsRendererDouble>();
    renderer->ResetWithContext();
    ScriptingObjectPtr self = Wrap<managed::Object>(renderer);
    Object* first = CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>();
    Object* second = CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>();

    auto* getShared = GraphicsCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.Renderer::GetSharedMaterial");
    auto* setArray = GraphicsCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("VeltoEngine.Renderer::SetMaterialArray");
    auto* getSharedArray = GraphicsCall<ScriptingArrayPtr(ScriptingObjectPtr)>("VeltoEngine.Renderer::GetSharedMaterialArray");
    auto* getArray = GraphicsCall<ScriptingArrayPtr(ScriptingObjectPtr)>("VeltoEngine.Renderer::GetMaterialArray");
    auto* getMaterial = GraphicsCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.Renderer::GetMaterial");
    auto* setMaterial = GraphicsCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VeltoEngine.Renderer::SetMaterial");

    EXPECT_EQ(getShared(self), nullptr) << "one empty slot";
    renderer->GetRendererData().worldBounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    AABB bounds;
    // The bounds come back through the pointer argument rather than as a result.
    GraphicsCall<void(ScriptingObjectPtr, void*)>("VeltoEngine.Renderer::get_bounds_Injected")(self, &bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(bounds.m_Extent, Vector3f(4, 5, 6));
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ScriptingArrayPtr materials = ScriptingArrayNew(classes->object, sizeof(ScriptingObjectPtr), 3);
    // Index 1 is left null on purpose, to see what becomes of a gap.
    ScriptingArraySetRef(materials, 0, Wrap<managed::Object>(first));
    ScriptingArraySetRef(materials, 2, Wrap<managed::Object>(second));
    setArray(self, materials);
    ASSERT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterial(0), first->GetInstanceID());
    // The null entry is stored as id 0 and keeps its slot, so the second material stays at index 2
    // instead of moving up.
    EXPECT_EQ(renderer->GetMaterial(1), 0);
    EXPECT_EQ(renderer->GetMaterial(2), second->GetInstanceID());
    EXPECT_EQ(getShared(self), Wrap<managed::Object>(first));
    ScriptingArrayPtr shared = getSharedArray(self);
    ASSERT_EQ(ScriptingArrayLength(shared), 3u);
    EXPECT_EQ(ScriptingArrayGetRef(shared, 1), nullptr);
    EXPECT_EQ(ScriptingArrayGetRef(shared, 2), Wrap<managed::Object>(second));

    // Instances for scripts: made once per slot and kept there.
    CameraServices camera = GetCameraServices();
    // A copy of the whole table is kept, because the test replaces one entry and has to put the
    // old one back.
    const CameraServices previous = camera;
    camera.getInstantiatedMaterial = &InstantiateForCalls;
    InstallCameraServices(camera);
    s_GraphicsNextInstance = 0;
    ScriptingObjectPtr instance = getMaterial(self);
    ASSERT_NE(instance, nullptr);
    // The instance is written back into slot 0. The next call finds it there, already marked, and
    // returns the same object.
    EXPECT_NE(renderer->GetMaterial(0), first->GetInstanceID());
    EXPECT_EQ(getMaterial(self), instance);
    ScriptingArrayPtr instances = getArray(self);
    ASSERT_EQ(ScriptingArrayLength(instances), 3u);
    EXPECT_EQ(ScriptingArrayGetRef(instances, 0), instance);
    // getMaterial made one for slot 0; getArray then kept that one and added one each for the
    // empty slot 1 and for slot 2.
    EXPECT_EQ(s_GraphicsNextInstance, 3) << "one instance for each slot";
    // Restored here because the fixture's TearDown resets the export services and not the camera
    // services.
    InstallCameraServices(previous);

    // SetMaterial on a renderer without slots gives it one.
    const RaisedException raised = CatchManaged([&] { setArray(self, nullptr); });
    EXPECT_EQ(raised.className, "System.ArgumentNullException");
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    setArray(self, ScriptingArrayNew(classes->object, sizeof(ScriptingObjectPtr), 0));
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    setMaterial(self, Wrap<managed::Object>(second));
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterial(0), second->GetInstanceID());

    for (int32_t id : {renderer->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()})
        DeleteEngineObject(FindRegisteredObject(id));
}

namespace
{
    // One shape for both blit services. The plain blit has no material, pass or slice, so its
    // lambda fills those in with fixed values.
    struct BlitRecord
    {
        Object* source;
        Object* destination;
        Object* material;
        int32_t pass;
        bool setRenderTarget;
        int32_t slice;
    };
    std::vector<BlitRecord> s_Blits;
}

TEST_F(GraphicsTargetCallTest, BlitsNeedAMaterialAndHandTheirObjectsToTheRenderTargets)
{
    auto* blit = GraphicsCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VeltoEngine.Graphics::Blit2");
    auto* blitMaterial = GraphicsCall<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t)>("VeltoEngine.Graphics::Internal_BlitMaterial");
    Object* material = CreateObjectOfType<graphics_calls::GraphicsMaterialDouble>();
    Texture2D* source = CreateObjectOfType<Texture2D>();
    blit(Wrap<managed::Object>(source), nullptr);  // no render targets yet: nothing happens

    // No blit service is installed at this point, so the check for a null material does not depend
    // on one.
    const RaisedException raised = CatchManaged([&] { blitMaterial(nullptr, nullptr, nullptr, 0, 1); });
    EXPECT_EQ(raised.className, "System.ArgumentNullException");

    ExportServices services;
    services.blitTexture = [](Object* from, Object* to) { s_Blits.push_back({from, to, nullptr, 0, false, 0}); };
    services.blitTextureWithMaterial = [](Object* from, Object* to, Object& mat, int32_t pass, bool setRT, int32_t slice) {
        s_Blits.push_back({from, to, &mat, pass, setRT, slice});
    };
    InstallExportServices(services);
    // The fixture does not clear this vector, so the test does it itself before counting.
    s_Blits.clear();
    blit(Wrap<managed::Object>(source), nullptr);
    // Pass -1 must arrive unchanged. The final argument becomes setRenderTarget, 1 here and 0 in
    // the next call.
    blitMaterial(Wrap<managed::Object>(source), nullptr, Wrap<managed::Object>(material), -1, 1);
    blitMaterial(nullptr, nullptr, Wrap<managed::Object>(material), 2, 0);
    ASSERT_EQ(s_Blits.size(), 3u);
    EXPECT_EQ(s_Blits[0].source, source);
    EXPECT_EQ(s_Blits[0].destination, nullptr);
    EXPECT_EQ(s_Blits[1].material, material);
    EXPECT_EQ(s_Blits[1].pass, -1);
    EXPECT_TRUE(s_Blits[1].setRenderTarget);
    // The slice is not among the arguments of the managed call; the binding supplies it, and a 2D
    // source gives 0.
    EXPECT_EQ(s_Blits[1].slice, 0) << "a 2D source";
    // A null source is allowed when there is a material, and reaches the service as null.
    EXPECT_EQ(s_Blits[2].source, nullptr);
    EXPECT_FALSE(s_Blits[2].setRenderTarget);
    DeleteEngineObject(source);
    DeleteEngineObject(material);
}

// One text gives one property id, asked twice; a null string gives -1.
TEST_F(GraphicsCallTest, ShaderPropertyIDFromScriptingStringIsStablePerText)
{
    const int32_t id = ShaderPropertyIDFromScriptingString(ManagedText("_PropertyIdTest"));
    // -1 is the answer for a null string, so a real property name must never get it.
    EXPECT_NE(-1, id);
    EXPECT_EQ(id, ShaderPropertyIDFromScriptingString(ManagedText("_PropertyIdTest")));
    // The two texts differ only in the last character, so the whole text has to count.
    EXPECT_NE(id, ShaderPropertyIDFromScriptingString(ManagedText("_PropertyIdTest2")));
    EXPECT_EQ(-1, ShaderPropertyIDFromScriptingString(nullptr));
}
