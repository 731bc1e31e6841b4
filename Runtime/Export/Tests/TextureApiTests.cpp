// The managed Texture, Texture2D, Texture3D and ImageConversion members over the engine's texture
// calls: defaults, mip-level sizes, the readability checks, creation failures, the built-in white
// texture, the volume texture hooks and PNG round trips.
#include <cstring>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ExportLayer.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Export/Tests/TextureCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Math/Color.h"
#include "Testing/Harness/ScopedServices.h"

namespace ve = VeltoEngine;

namespace
{
    // The fixed tail of the message the engine raises. The tests put the texture's name in front
    // of it, which tells this text from the one raised by the managed check.
    const char kNativeNotReadable[] = "is not readable, the texture memory can not be accessed from scripts";

    // Most tests call the managed API functions directly instead of looking bound calls up by
    // name, and use the native object only to check or prepare state. The helpers record each
    // wrapper they make in the base fixture's created list.
    class TextureApiTest : public TextureCallTestBase
    {
    protected:
        // Runs the managed constructor and then names the native texture. The name matters in the
        // readability tests, whose expected messages quote it.
        ve::Texture2D* New(int32_t width, int32_t height, const char* name = "Script Texture")
        {
            ve::Texture2D* texture = ve::Texture2D_New(width, height);
            created.push_back(texture);
            Native(texture)->SetName(name);
            return texture;
        }
        // Allocates the wrapper without running its constructor. A test can then call the
        // constructor itself inside CatchManaged and still hold the wrapper afterwards to see that
        // a failure left m_CachedPtr null.
        template<class T>
        T* Allocate()
        {
            auto* wrapper = static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
            created.push_back(wrapper);
            return wrapper;
        }

        // Copies native colours byte for byte into a managed Color array, which relies on both
        // types being the same four floats in the same order. An empty list gives an array of
        // length zero, not null.
        static managed::Array* Colors(std::initializer_list<ColorRGBAf> colors)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Color>(), colors.size());
            size_t i = 0;
            for (const ColorRGBAf& c : colors)
                std::memcpy(managed::ArrayElementAddress(array, sizeof(ColorRGBAf), i++), &c, sizeof c);
            return array;
        }
        // Copies the element out by the same shared layout. The index must lie within the array's
        // length.
        static ColorRGBAf ColorAt(managed::Array* array, size_t index)
        {
            ColorRGBAf c;
            std::memcpy(&c, managed::ArrayElementAddress(array, sizeof(ColorRGBAf), index), sizeof c);
            return c;
        }

    };
}

TEST_F(TextureApiTest, ANewTextureHasTheDefaultsAndARefusedOneRaisesAndLeavesNothing)
{
    ve::Texture2D* texture = New(16, 8);
    ASSERT_NE(nullptr, Native(texture));
    EXPECT_EQ(4, ve::Texture2D_get_format(texture));
    // The full chain of a 16 by 8 texture is 16x8, 8x4, 4x2, 2x1 and 1x1, five levels.
    EXPECT_EQ(5, ve::Texture2D_get_mipmapCount(texture));
    EXPECT_EQ(1, Native(texture)->GetStoredColorSpace());  // not linear
    EXPECT_EQ(16, ve::Texture_get_width(texture));
    EXPECT_EQ(8, ve::Texture_get_height(texture));
    const ve::Vector2 texel = ve::Texture_get_texelSize(texture);
    EXPECT_FLOAT_EQ(1.0f / 16, texel.x);
    EXPECT_FLOAT_EQ(1.0f / 8, texel.y);
    ve::Texture_set_filterMode(texture, 2);
    EXPECT_EQ(2, ve::Texture_get_filterMode(texture));

    // The script's class is the texture's most derived one.
    EXPECT_EQ(managed::ClassOf<ve::Texture2D>(), managed::ObjectGetClass(texture));
    EXPECT_EQ(managed::ClassOf<ve::Texture>(), managed::ClassGetParent(managed::ClassOf<ve::Texture2D>()));

    // Counted before the failing constructor runs, so an equal count afterwards shows that no
    // half-made native texture stayed registered.
    const size_t objects = GetRegisteredObjectCount();
    auto* refused = Allocate<ve::Texture2D>();
    // Only the width is out of range; the height of 4 is fine, so one bad side is enough to refuse
    // the texture.
    const RaisedException raised = CatchManaged([&] { ve::Texture2D_ctor(refused, 16385, 4); });
    EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find("Failed to create the texture")) << raised.message;
    EXPECT_EQ(nullptr, refused->m_CachedPtr);
    EXPECT_EQ(objects, GetRegisteredObjectCount());
}

TEST_F(TextureApiTest, WholeImageReadsTakeTheLevelsSizeClampedToOne)
{
    ve::Texture2D* texture = New(256, 64);
    struct Level
    {
        int32_t level;
        size_t pixels;
    };
    // Each side is halved once per level and never drops below 1. At level 6 the sides are 256 >>
    // 6 = 4 and 64 >> 6 = 1; at level 7 the height would shift to 0 and is held at 1, giving 2
    // pixels; level 8 is a single pixel.
    for (const Level& c : {Level{0, 256 * 64}, Level{2, 64 * 16}, Level{6, 4 * 1}, Level{7, 2 * 1}, Level{8, 1}})
    {
        managed::Array* pixels = ve::Texture2D_GetPixels(texture, c.level);
        ASSERT_NE(nullptr, pixels) << c.level;
        EXPECT_EQ(c.pixels, managed::ArrayGetLength(pixels)) << c.level;
    }
    // Without a level argument the read takes level 0.
    EXPECT_EQ(size_t(256 * 64), managed::ArrayGetLength(ve::Texture2D_GetPixels(texture)));

    managed::Array* level1 = ve::Texture2D_GetPixels32(texture, 1);
    ASSERT_NE(nullptr, level1);
    EXPECT_EQ(size_t(128 * 32), managed::ArrayGetLength(level1));
    ScriptLogCapture log;
    // A side of 256 gives nine levels, 0 to 8, so 9 is the first invalid one. The number in the
    // message is the level count. This failure is logged and answered with null, not raised.
    EXPECT_EQ(nullptr, ve::Texture2D_GetPixels32(texture, 9));
    EXPECT_TRUE(log.Contains("GetPixels32 failed: invalid miplevel, must be between 0 and 9"));
}

TEST_F(TextureApiTest, PixelWritesCheckReadabilityAndApplyKeepsTheCopyUnlessAsked)
{
    ve::Texture2D* texture = New(2, 2, "Painted");
    const ColorRGBAf green(0, 1, 0, 1), red(1, 0, 0, 1);
    // With all four pixels green, a bilinear sample is green wherever it falls, so the check below
    // does not depend on filter or wrap rules.
    ve::Texture2D_SetPixels(texture, Colors({green, green, green, green}));
    const ve::Color sampled = ve::Texture2D_GetPixelBilinear(texture, 0.3f, 0.6f);
    EXPECT_FLOAT_EQ(0.0f, sampled.r);
    EXPECT_FLOAT_EQ(1.0f, sampled.g);
    // Pixel (1, 1) of a 2 by 2 texture is element 1 * 2 + 1 = 3 of the array, the one checked for
    // red below, while element 0 must stay green.
    ve::Texture2D_SetPixel(texture, 1, 1, ve::Color{1, 0, 0, 1});
    ve::Texture2D_Apply(texture);
    ASSERT_TRUE(ve::Texture2D_IsReadable(texture)) << "Apply() is Apply(true, false)";
    managed::Array* pixels = ve::Texture2D_GetPixels(texture);
    ASSERT_EQ(4u, managed::ArrayGetLength(pixels));
    EXPECT_FLOAT_EQ(1.0f, ColorAt(pixels, 0).g);
    EXPECT_FLOAT_EQ(red.r, ColorAt(pixels, 3).r);

    // The last argument gives up the CPU copy. From here on the texture is unreadable, which both
    // loops below depend on.
    ve::Texture2D_Apply(texture, true, true);
    EXPECT_FALSE(ve::Texture2D_IsReadable(texture));
    // The managed check names the texture; the members that leave it to the engine raise its text.
    for (auto call : {+[](ve::Texture2D* t) { ve::Texture2D_SetPixel(t, 0, 0, ve::Color{}); },
                      +[](ve::Texture2D* t) { ve::Texture2D_SetPixels(t, 0, 0, 1, 1, nullptr); },
                      +[](ve::Texture2D* t) { (void)ve::Texture2D_GetPixelBilinear(t, 0, 0); },
                      +[](ve::Texture2D* t) { ve::Texture2D_Apply(t); }})
    {
        // The unary plus turns each lambda into a plain function pointer, so the list has one
        // element type. SetPixels gets a null array here and still has to raise the readability
        // message, so that check must come before the array is used.
        const RaisedException raised = CatchManaged([&] { call(texture); });
        EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
        EXPECT_NE(std::string::npos, raised.message.find("Texture 'Painted' is not readable: scripts may not")) << raised.message;
    }
    // The whole-image reads raise the same exception class but with the engine's own wording, so
    // the two groups are told apart by message only.
    for (auto call : {+[](ve::Texture2D* t) { (void)ve::Texture2D_GetPixels(t); }, +[](ve::Texture2D* t) { (void)ve::Texture2D_GetPixels32(t); }})
    {
        const RaisedException raised = CatchManaged([&] { call(texture); });
        EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
        EXPECT_NE(std::string::npos, raised.message.find(std::string("Texture 'Painted' ") + kNativeNotReadable)) << raised.message;
    }
}

TEST_F(TextureApiTest, SizesAreReadOnlyAndTheWhiteTextureReadsWhite)
{
    ve::Texture2D* texture = New(4, 4);
    // Both setters must raise whatever the value, and the width read afterwards shows that nothing
    // was changed on the way.
    for (auto set : {&ve::Texture_set_width, &ve::Texture_set_height})
        EXPECT_EQ("System.NotImplementedException", CatchManaged([&] { set(texture, 5); }).className);
    EXPECT_EQ(4, ve::Texture_get_width(texture));

    EXPECT_EQ(nullptr, ve::Texture2D_get_whiteTexture()) << "no built-in textures yet";
    CreateBuiltinTextures();
    ve::Texture2D* white = ve::Texture2D_get_whiteTexture();
    ASSERT_NE(nullptr, white);
    // Asking twice must give the same wrapper: scripts compare textures by reference, and a second
    // wrapper for one native texture would break that.
    EXPECT_EQ(white, ve::Texture2D_get_whiteTexture());
    EXPECT_EQ(managed::ClassOf<ve::Texture2D>(), managed::ObjectGetClass(white));
    managed::Array* pixels = ve::Texture2D_GetPixels(white);
    ASSERT_NE(nullptr, pixels);
    ASSERT_NE(0u, managed::ArrayGetLength(pixels));
    for (size_t i = 0; i < managed::ArrayGetLength(pixels); ++i)
    {
        const ColorRGBAf c = ColorAt(pixels, i);
        EXPECT_TRUE(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1) << i;
    }
    // Each built-in texture is looked up before CleanupBuiltinTextures and deleted after it, so
    // the cleanup still sees live objects. Names that give null are skipped.
    std::vector<Texture2D*> made;
    for (const char* name : {"VeltoNormalMap", "VeltoWhite", "VeltoBlack", "VeltoRandomRotation", "VeltoRed", "VeltoGrey", "VeltoGrayscaleRamp", "VeltoHalo",
                             "VeltoAttenuation", "VeltoDefault2D", "VeltoDitherMask2D", "VeltoNHxRoughness"})
        if (Texture2D* builtin = GetBuiltinTexture(name))
            made.push_back(builtin);
    CleanupBuiltinTextures();
    for (Texture2D* builtin : made)
        DeleteEngineObject(builtin);
}

// The four slots cover a readable texture, a null entry, an unreadable texture and a repeat of the
// first. The result must keep one rectangle per slot in the same order, so a caller can match them
// by index.
TEST_F(TextureApiTest, PackTexturesPacksTheReadableTexturesAndGivesTheOthersEmptyRectangles)
{
    ve::Texture2D* atlas = New(4, 4, "Atlas");
    ve::Texture2D* packed = New(16, 16, "Packed");
    ve::Texture2D* locked = New(16, 16, "Locked");
    Native(locked)->SetIsReadable(false);
    // Slot 1 is never assigned and stays null, since a new managed array starts zeroed.
    managed::Array* textures = managed::ArrayNew(managed::ClassOf<ve::Texture2D>(), 4);
    managed::ArraySetRef(textures, 0, packed);
    managed::ArraySetRef(textures, 2, locked);
    managed::ArraySetRef(textures, 3, packed);

    GfxLogCapture log;
    managed::Array* rects = ve::Texture2D_PackTextures(atlas, textures, 0, 2048, true);
    ASSERT_NE(nullptr, rects);
    ASSERT_EQ(4u, managed::ArrayGetLength(rects));
    // Copies the rectangle into a vector of floats, which compares with == and prints its values
    // when a check fails.
    auto rectAt = [&](size_t i) {
        ve::Rect rect;
        std::memcpy(&rect, managed::ArrayElementAddress(rects, sizeof(ve::Rect), i), sizeof rect);
        return std::vector<float>{rect.x, rect.y, rect.width, rect.height};
    };
    // The only texture placed is 16 by 16 and the atlas becomes 16 by 16, so its normalised
    // rectangle is the full unit square.
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), rectAt(0));
    // The repeated texture shares the first one's rectangle. Packed twice, the two could not both
    // cover the whole atlas.
    EXPECT_EQ(rectAt(0), rectAt(3));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), rectAt(1));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), rectAt(2));
    EXPECT_TRUE(log.Contains("Texture atlas needs textures to have Readable flag set!"));
    // The atlas took the packed texture's size and was finished without a CPU copy.
    EXPECT_EQ(16, ve::Texture_get_width(atlas));
    EXPECT_FALSE(Native(atlas)->IsReadable());
}

namespace
{
    // Holds what the volume hooks below were called with, plus the readable answer they give back,
    // so the test can steer one side and check the other.
    struct VolumeCalls
    {
        bool readable = true;
        int readableQueries = 0;
        std::vector<ColorRGBAf> written;
        int32_t writtenLevel = -1;
        int applies = 0;
        bool droppedCopy = false;
    };
    // The hooks capture nothing, so they reach the running test's record through this pointer. It
    // must be set before a hook runs and must not outlive the record it points to.
    VolumeCalls* s_Volume = nullptr;

    // A named engine object standing in for the volume texture the module would make.
    Object* NewVolumeDouble(int32_t width, int32_t, int32_t, int32_t, bool)
    {
        // A null return is how the hook reports a failed creation; the constructor has to turn it
        // into an exception.
        if (width > 2048)
            return nullptr;
        // The object is a Material underneath, so hooks may use it only as a plain Object. Its
        // name is what the error messages quote.
        Object* volume = ProduceObjectFromType(TYPEOF(Material), TYPEOF(Material), 0, kMemBaseObject, kCreateObjectDefault);
        volume->SetName("Volume");
        return volume;
    }
}

TEST_F(TextureApiTest, VolumeTexturesReachTheirHooksAndRaiseWithoutThem)
{
    {
        // This block runs before any volume hook is installed, so the constructor has nothing to
        // make the texture with and must raise.
        auto* volume = Allocate<ve::Texture3D>();
        const RaisedException raised = CatchManaged([&] { ve::Texture3D_ctor(volume, 4, 4, 4, 4, false); });
        EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
        EXPECT_EQ(nullptr, volume->m_CachedPtr);
    }

    VolumeCalls calls;
    s_Volume = &calls;
    // Starts from the installed services and replaces only the four volume hooks, so the others
    // keep working.
    ExportServices services = GetExportServices();
    services.newTexture3D = &NewVolumeDouble;
    services.applyTexture3D = [](Object&, bool, bool dropCopy) { ++s_Volume->applies, s_Volume->droppedCopy = dropCopy; };
    services.isTexture3DReadable = [](Object&) {
        ++s_Volume->readableQueries;
        return s_Volume->readable;
    };
    services.setTexture3DPixels = [](Object&, const ColorRGBAf* colors, size_t count, int32_t mip) {
        // Copies the colours, because the source array is only known to be valid during the call.
        // Null with a count of zero is an empty range and simply clears the record.
        s_Volume->written.assign(colors, colors + count);
        s_Volume->writtenLevel = mip;
    };
    ScopedServices<ExportServices, GetExportServices, InstallExportServices> scope(services);

    auto* refused = Allocate<ve::Texture3D>();
    // 4096 is over the 2048 limit of NewVolumeDouble, so the hook returns null. This is the second
    // way to fail: the hook exists but refuses.
    EXPECT_EQ("VeltoEngine.VeltoException", CatchManaged([&] { ve::Texture3D_ctor(refused, 4096, 4, 4, 4, false); }).className);
    EXPECT_EQ(nullptr, refused->m_CachedPtr);

    auto* volume = Allocate<ve::Texture3D>();
    ve::Texture3D_ctor(volume, 2, 1, 1, 4, false);
    ASSERT_NE(nullptr, volume->m_CachedPtr);
    EXPECT_TRUE(ve::Texture3D_IsReadable(volume));
    // One managed query must reach the hook exactly once; the count is read before SetPixels,
    // which may ask again.
    EXPECT_EQ(1, calls.readableQueries);
    // Two colours fill the 2 by 1 by 1 volume, and with no level given they must arrive for level
    // 0.
    ve::Texture3D_SetPixels(volume, Colors({ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1)}));
    ASSERT_EQ(2u, calls.written.size());
    EXPECT_FLOAT_EQ(1.0f, calls.written[1].b);
    EXPECT_EQ(0, calls.writtenLevel);
    // A null array is not an error here: it reaches the hook as zero colours, still with the
    // requested level.
    ve::Texture3D_SetPixels(volume, nullptr, 1);
    EXPECT_TRUE(calls.written.empty());
    EXPECT_EQ(1, calls.writtenLevel);
    ve::Texture3D_Apply(volume);
    EXPECT_EQ(1, calls.applies);
    // Apply without arguments keeps the CPU copy, as it does for Texture2D.
    EXPECT_FALSE(calls.droppedCopy);

    // With the answer switched to unreadable, SetPixels raises the engine's wording and Apply the
    // managed one.
    calls.readable = false;
    const RaisedException pixels = CatchManaged([&] { ve::Texture3D_SetPixels(volume, Colors({})); });
    EXPECT_NE(std::string::npos, pixels.message.find(std::string("Texture 'Volume' ") + kNativeNotReadable)) << pixels.message;
    const RaisedException apply = CatchManaged([&] { ve::Texture3D_Apply(volume, true, true); });
    EXPECT_NE(std::string::npos, apply.message.find("Texture 'Volume' is not readable: scripts may not")) << apply.message;
    // Still 1 from the earlier call, so the refused Apply stopped before it reached the hook.
    EXPECT_EQ(1, calls.applies);
    // The record is a local of this test, so the pointer is cleared before it goes out of scope.
    s_Volume = nullptr;
}

TEST_F(TextureApiTest, AScriptVolumeTextureIsMadeWrittenAndAppliedByTheEngine)
{
    // Installs the engine's own services, so the same managed calls now end in a real Texture3D
    // whose bytes can be inspected.
    InstallExportLayer();
    // Support for volume textures is switched on by hand, so the result does not depend on what
    // the test's graphics device reports.
    GetGraphicsCaps().features.has3DTextures = true;
    GfxLogCapture log;
    auto* refused = Allocate<ve::Texture3D>();
    EXPECT_EQ("VeltoEngine.VeltoException", CatchManaged([&] { ve::Texture3D_ctor(refused, 4096, 1, 1, 4, false); }).className);
    EXPECT_EQ(nullptr, refused->m_CachedPtr);
    EXPECT_TRUE(log.Contains("(4096x1x1, max allowed 2048)")) << log.Text();

    auto* volume = Allocate<ve::Texture3D>();
    ve::Texture3D_ctor(volume, 2, 2, 2, 4, true);
    // The checked cast proves that the constructor made a Texture3D and gives access to its level
    // count and raw data.
    Texture3D* native = dynamic_engine_cast<Texture3D>(static_cast<Object*>(volume->m_CachedPtr));
    ASSERT_NE(nullptr, native);
    // Sides of 2 give two levels, 2x2x2 and 1x1x1.
    EXPECT_EQ(2, native->CountMipmaps());
    EXPECT_TRUE(ve::Texture3D_IsReadable(volume));
    ve::Texture3D_SetPixels(volume, Colors({ColorRGBAf(0, 0, 1, 1)}), 1);
    // Level 0 holds 2 * 2 * 2 = 8 texels of 4 bytes, 32 in all, so the single texel of level 1 is
    // bytes 32 to 35. Blue with full alpha is stored as 0, 0, 255, 255.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(native->GetData() + 32, native->GetData() + 36)) << "level 1 follows 8 texels";
    // One colour is too few for level 0. The engine logs this and does not raise, so the call can
    // stand outside CatchManaged.
    ve::Texture3D_SetPixels(volume, Colors({ColorRGBAf(1, 0, 0, 1)}), 0);
    EXPECT_TRUE(log.Contains("Array size must be at least width*height")) << "level 0 takes 8 colours";

    ve::Texture3D_Apply(volume, false, true);
    EXPECT_TRUE(native->IsUploaded());
    EXPECT_FALSE(ve::Texture3D_IsReadable(volume));
    // Once the copy is dropped the data pointer is null, so code holding an earlier GetData result
    // must not use it after such an Apply.
    EXPECT_EQ(nullptr, native->GetData());
}

TEST_F(TextureApiTest, ImageConversionRoundTripsPngAndKeepsOrDropsReadability)
{
    ve::Texture2D* source = New(3, 2);
    // Each channel is 0 or 1, which becomes exactly 0 or 255 in eight bits. PNG is lossless, so
    // the decoded colours can be compared with == and no tolerance.
    const std::vector<ColorRGBAf> colors = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                            ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1), ColorRGBAf(1, 0, 1, 1)};
    managed::Array* input = Colors({colors[0], colors[1], colors[2], colors[3], colors[4], colors[5]});
    ve::Texture2D_SetPixels(source, input);
    managed::Array* png = ve::ImageConversion_EncodeToPNG(source);
    ASSERT_NE(nullptr, png);

    ve::Texture2D* kept = New(8, 8);
    EXPECT_TRUE(ve::ImageConversion_LoadImage(kept, png));
    EXPECT_TRUE(ve::Texture2D_IsReadable(kept));
    // The target began as 8 by 8, so a width of 3 shows that loading resizes the texture to the
    // image.
    EXPECT_EQ(3, ve::Texture_get_width(kept));
    managed::Array* decoded = ve::Texture2D_GetPixels(kept);
    ASSERT_EQ(colors.size(), managed::ArrayGetLength(decoded));
    for (size_t i = 0; i < colors.size(); ++i)
    {
        // Equal colours at equal indices also show that the row order survives, since the two rows
        // of the source differ.
        const ColorRGBAf c = ColorAt(decoded, i);
        EXPECT_TRUE(c.r == colors[i].r && c.g == colors[i].g && c.b == colors[i].b && c.a == colors[i].a) << i;
    }

    ve::Texture2D* sealed = New(8, 8, "Sealed");
    // The third argument asks for the CPU copy to be dropped after loading. The load still
    // succeeds, but a later encode needs the pixels and must raise.
    EXPECT_TRUE(ve::ImageConversion_LoadImage(sealed, png, true));
    EXPECT_FALSE(ve::Texture2D_IsReadable(sealed));
    const RaisedException raised = CatchManaged([&] { (void)ve::ImageConversion_EncodeToPNG(sealed); });
    EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find(std::string("Texture 'Sealed' ") + kNativeNotReadable)) << raised.message;

    // Bytes of neither format leave the 8 by 8 placeholder.
    ve::Texture2D* placeholder = New(3, 2);
    // Sixteen equal bytes of 0x5a cannot begin a PNG, whose signature starts with 0x89.
    managed::Array* junk = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 16);
    std::memset(managed::ArrayElementAddress(junk, 1, 0), 0x5a, 16);
    (void)ve::ImageConversion_LoadImage(placeholder, junk);
    // The texture began as 3 by 2, so 8 by 8 can only come from the failed load and is not a size
    // left over from before.
    EXPECT_EQ(8, ve::Texture_get_width(placeholder));
    EXPECT_EQ(8, ve::Texture_get_height(placeholder));
}
