// What the managed RenderTexture asks of the engine: the temporary-texture request it builds and
// checks before the pool sees it, and the sRGB choice of its constructor. Stand-ins record the
// engine calls; the members over the real engine calls are tested with the engine's bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Bits of the descriptor's _flags that the tests look at on their own. The 0x04 bit follows
    // the read-write mode, and the 0x20 bit is expected on requests that come from script code.
    constexpr int32_t kSRGB = 0x04, kFromScript = 0x20;

    std::vector<ve::RenderTextureDescriptor> s_Requests;
    std::vector<std::string> s_Calls;
    int32_t s_ColorSpace = 0;

    // Records the request and answers null, so the callers in these tests discard the result and
    // look at s_Requests instead.
    managed::Object* GetTemporary(const void* desc)
    {
        ve::RenderTextureDescriptor copy;
        // The call hands over an untyped pointer. Copying the bytes keeps the request readable
        // after the caller's descriptor is gone.
        std::memcpy(&copy, desc, sizeof copy);
        s_Requests.push_back(copy);
        return nullptr;
    }
    // The setters log as text in one list, so a single comparison checks which calls were made,
    // their values and their order.
    void InternalCreate(managed::Object*) { s_Calls.push_back("create"); }
    void SetWidth(managed::Object*, int32_t value) { s_Calls.push_back("width " + std::to_string(value)); }
    void SetHeight(managed::Object*, int32_t value) { s_Calls.push_back("height " + std::to_string(value)); }
    void SetDepth(managed::Object*, int32_t value) { s_Calls.push_back("depth " + std::to_string(value)); }
    void SetFormat(managed::Object*, int32_t value) { s_Calls.push_back("format " + std::to_string(value)); }
    // Any non-zero value counts as on, since the flag arrives as a 32-bit integer.
    void SetSRGB(managed::Object*, int32_t value) { s_Calls.push_back(std::string("sRGB ") + (value != 0 ? "on" : "off")); }
    int32_t ColorSpace() { return s_ColorSpace; }

    const std::pair<const char*, const void*> kStandIns[] = {
        {"VeltoEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal", reinterpret_cast<const void*>(&GetTemporary)},
        {"VeltoEngine.RenderTexture::Internal_Create", reinterpret_cast<const void*>(&InternalCreate)},
        {"VeltoEngine.RenderTexture::set_width", reinterpret_cast<const void*>(&SetWidth)},
        {"VeltoEngine.RenderTexture::set_height", reinterpret_cast<const void*>(&SetHeight)},
        {"VeltoEngine.RenderTexture::set_depth", reinterpret_cast<const void*>(&SetDepth)},
        {"VeltoEngine.RenderTexture::set_format", reinterpret_cast<const void*>(&SetFormat)},
        {"VeltoEngine.RenderTexture::SetSRGBReadWrite", reinterpret_cast<const void*>(&SetSRGB)},
        {"VeltoEngine.QualitySettings::get_activeColorSpace", reinterpret_cast<const void*>(&ColorSpace)},
    };

    class RenderTextureRequestTest : public testing::Test
    {
    protected:
        // Clears the records as well as registering, because file-scope lists would otherwise
        // carry the calls of one test into the next.
        void SetUp() override
        {
            s_Requests.clear();
            s_Calls.clear();
            for (const auto& [name, function] : kStandIns)
                managed::AddInternalCall(name, function);
        }
        // The other tests of this program find these calls missing, as without the engine.
        void TearDown() override
        {
            for (const auto& [name, function] : kStandIns)
                managed::AddInternalCall(name, nullptr);
        }

        // The one request the call made.
        static ve::RenderTextureDescriptor Only()
        {
            // A fatal assertion needs a function returning void, so this one only reports. The
            // empty check on the next line then keeps back() off an empty list.
            EXPECT_EQ(1u, s_Requests.size());
            return s_Requests.empty() ? ve::RenderTextureDescriptor{} : s_Requests.back();
        }
    };

    using coremoduletests::ArgumentRaisedBy;
}

TEST_F(RenderTextureRequestTest, TheShortRequestAsksTheDefaultFormatWithoutDepthOneSampleAndSRGB)
{
    // Through the managed class, as a script calls it.
    managed::Class* klass = managed::ClassOf<ve::RenderTexture>();
    int32_t width = 256, height = 256;
    // Value arguments are passed to the invocation by address, so both integers must stay alive
    // until it returns.
    void* arguments[] = {&width, &height};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, "GetTemporary", 2), nullptr, arguments, &exception);
    // An exception raised by the managed method comes back through this pointer rather than as a
    // C++ exception, so it has to be checked before the request is read.
    ASSERT_EQ(nullptr, exception);
    const ve::RenderTextureDescriptor desc = Only();
    EXPECT_EQ(256, desc._width);
    EXPECT_EQ(256, desc._height);
    EXPECT_EQ(7, desc._colorFormat);
    EXPECT_EQ(0, desc._depthBufferBits);
    EXPECT_EQ(1, desc._msaaSamples);
    EXPECT_EQ(1, desc._volumeDepth);
    EXPECT_EQ(0, desc._mipCount);
    EXPECT_EQ(2, desc._dimension);
    EXPECT_EQ(2, desc._shadowSamplingMode);
    EXPECT_EQ(0, desc._vrUsage);
    EXPECT_EQ(0, desc._memoryless);
    // Compares the whole value, 0x82 | 0x04 | 0x20 = 0xA6, so a surplus bit fails the test as well
    // as a missing one.
    EXPECT_EQ(0x82 | kSRGB | kFromScript, desc._flags);
}

// The depth argument is a bit count, while the descriptor stores an index: 0 or less gives 0, the
// cases 1 and 16 give 1, and 17 and 24 give 2.
TEST_F(RenderTextureRequestTest, DepthBitsBecomeTheIndexAndOnlyLinearDropsSRGB)
{
    struct Case
    {
        int32_t depth;
        ve::RenderTextureReadWrite readWrite;
        int32_t index;
        bool sRGB;
    };
    using RW = ve::RenderTextureReadWrite;
    // The cases sit on both sides of the steps: 16 still gives index 1 while 17 already gives 2,
    // and -1 is treated like 0 instead of being refused.
    for (const Case& c : {Case{24, RW::Linear, 2, false}, Case{17, RW::Default, 2, true}, Case{16, RW::Default, 1, true}, Case{1, RW::sRGB, 1, true},
                          Case{-1, RW::Default, 0, true}, Case{0, RW::Linear, 0, false}})
    {
        // Only() expects exactly one request, so the one from the previous case has to go first.
        s_Requests.clear();
        (void)ve::RenderTexture_GetTemporary(64, 32, c.depth, ve::RenderTextureFormat::ARGBHalf, c.readWrite);
        const ve::RenderTextureDescriptor desc = Only();
        EXPECT_EQ(c.index, desc._depthBufferBits) << c.depth;
        // Masks the single bit, because other flags are set in the same value.
        EXPECT_EQ(c.sRGB, (desc._flags & kSRGB) != 0) << c.depth;
        EXPECT_EQ(2, desc._colorFormat);
    }
    // The four-argument form is the default read-write mode.
    s_Requests.clear();
    (void)ve::RenderTexture_GetTemporary(8, 8, 24, ve::RenderTextureFormat::ARGB32);
    EXPECT_EQ(kSRGB, Only()._flags & kSRGB);
    // The full form: dynamic scale, samples, memoryless mode and VR usage are passed on.
    s_Requests.clear();
    (void)ve::RenderTexture_GetTemporaryImpl(8, 8, 0, ve::RenderTextureFormat::Default, ve::RenderTextureReadWrite::Linear, 4, 1, 2, true);
    const ve::RenderTextureDescriptor full = Only();
    // Linear leaves out 0x04 and the final true adds 0x400, which makes 0x4A2 in all.
    EXPECT_EQ(0x82 | 0x400 | kFromScript, full._flags);
    // The samples, memoryless mode and VR usage are given as 4, 1 and 2. All three differ, so two
    // swapped arguments would show here.
    EXPECT_EQ(4, full._msaaSamples);
    EXPECT_EQ(1, full._memoryless);
    EXPECT_EQ(2, full._vrUsage);
}

TEST_F(RenderTextureRequestTest, ABadRequestRaisesForItsFieldAndThePoolIsNeverAsked)
{
    // Builds a fresh descriptor that passes the checks, so that each case fails only through the
    // fields it spoils.
    auto valid = [] {
        ve::RenderTextureDescriptor desc{};
        ve::RenderTextureDescriptor_ctor(&desc, 64, 64, 7, 24);
        return desc;
    };
    struct Case
    {
        const char* name;
        // The lambdas in the table capture nothing, which lets them convert to a plain function
        // pointer.
        void (*spoil)(ve::RenderTextureDescriptor&);
        const char* raised;
    };
    const Case cases[] = {
        {"width 0", [](ve::RenderTextureDescriptor& d) { d._width = 0; }, "ArgumentException desc.width"},
        {"height 0", [](ve::RenderTextureDescriptor& d) { d._height = 0; }, "ArgumentException desc.height"},
        {"volume depth 0", [](ve::RenderTextureDescriptor& d) { d._volumeDepth = 0; }, "ArgumentException desc.volumeDepth"},
        {"3 samples", [](ve::RenderTextureDescriptor& d) { d._msaaSamples = 3; }, "ArgumentException desc.msaaSamples"},
        // The depth field written directly, outside the table of 0, 16 and 24 bits.
        {"depth 8", [](ve::RenderTextureDescriptor& d) { d._depthBufferBits = 8; }, "ArgumentException desc.depthBufferBits"},
        {"depth -1", [](ve::RenderTextureDescriptor& d) { d._depthBufferBits = -1; }, "ArgumentException desc.depthBufferBits"},
        // The first failing rule names its field.
        {"width and samples", [](ve::RenderTextureDescriptor& d) { d._width = -4, d._msaaSamples = 0; }, "ArgumentException desc.width"},
    };
    // The records are not cleared in this loop: any request that slipped through would still be
    // there for the emptiness check below.
    for (const Case& c : cases)
    {
        ve::RenderTextureDescriptor desc = valid();
        c.spoil(desc);
        EXPECT_EQ(c.raised, ArgumentRaisedBy([&] { (void)ve::RenderTexture_GetTemporary(desc); })) << c.name;
    }
    // The forms taking separate numbers are refused under the same field names as the one taking a
    // descriptor, for zero and for negative sizes.
    EXPECT_EQ("ArgumentException desc.width", ArgumentRaisedBy([] { (void)ve::RenderTexture_GetTemporary(0, 64); }));
    EXPECT_EQ("ArgumentException desc.height", ArgumentRaisedBy([] { (void)ve::RenderTexture_GetTemporary(64, -1, 0, ve::RenderTextureFormat::Default); }));
    EXPECT_TRUE(s_Requests.empty()) << "the pool was asked";

    // Every sample count the rule allows goes through, marked as made from a script.
    for (int32_t samples : {1, 2, 4, 8})
    {
        ve::RenderTextureDescriptor desc = valid();
        desc._msaaSamples = samples;
        (void)ve::RenderTexture_GetTemporary(desc);
    }
    // Fatal, because the next lines index the list. One request is expected for each of the four
    // sample counts.
    ASSERT_EQ(4u, s_Requests.size());
    EXPECT_EQ(kFromScript, s_Requests[0]._flags & kFromScript);
    // The 24 depth bits given to the descriptor's constructor arrive as index 2.
    EXPECT_EQ(2, s_Requests[0]._depthBufferBits);
}

TEST_F(RenderTextureRequestTest, TheConstructorSetsSizeDepthFormatThenSRGBFromTheReadWriteModeAndColorSpace)
{
    auto* texture = static_cast<ve::RenderTexture*>(managed::ObjectNew(managed::ClassOf<ve::RenderTexture>()));
    ve::RenderTexture_ctor(texture, 64, 32, 16);
    // The order is part of the check: creation comes before any setter. The last entry is off
    // because the default mode meets colour space 0.
    EXPECT_EQ((std::vector<std::string>{"create", "width 64", "height 32", "depth 16", "format 7", "sRGB off"}), s_Calls);

    struct Case
    {
        ve::RenderTextureReadWrite readWrite;
        int32_t colorSpace;
        bool sRGB;
    };
    using RW = ve::RenderTextureReadWrite;
    // Default follows the colour space, off for 0 and on for 1. Linear stays off and sRGB stays on
    // in both spaces.
    for (const Case& c : {Case{RW::Default, 0, false}, Case{RW::Default, 1, true}, Case{RW::Linear, 1, false}, Case{RW::Linear, 0, false},
                          Case{RW::sRGB, 0, true}, Case{RW::sRGB, 1, true}})
    {
        s_ColorSpace = c.colorSpace;
        s_Calls.clear();
        ve::RenderTexture_ctor(texture, 64, 64, 0, ve::RenderTextureFormat::ARGB32, c.readWrite);
        // Guards back() on the next line, which relies on the sRGB choice being the constructor's
        // last engine call.
        ASSERT_FALSE(s_Calls.empty());
        EXPECT_EQ(std::string("sRGB ") + (c.sRGB ? "on" : "off"), s_Calls.back()) << int(c.readWrite) << " in colour space " << c.colorSpace;
    }
    s_ColorSpace = 0;
    // The first 29 characters are exactly the exception's type name, so the comparison ignores the
    // message after it.
    EXPECT_EQ("System.NullReferenceException", coremoduletests::RaisedBy([] { ve::RenderTexture_ctor(nullptr, 1, 1, 0); }).substr(0, 29));
}
