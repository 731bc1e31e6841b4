// The texture blitter on Mesa: its sources per level, forced alpha, the texture-to-viewport mapping
// and the linear-to-sRGB conversion, drawn into a framebuffer the test reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

namespace
{
    // A 2 x 2 RGBA8 texture sampled without filtering, and a 2 x 2 framebuffer to draw into.
    struct Target
    {
        // The destructor deletes through this same entry table, so the device that owns it must
        // outlive the target.
        ApiGLES& api;
        uint32_t source = 0, color = 0, framebuffer = 0;

        // Leaves the new framebuffer bound and the viewport set to 2 x 2, so a blit that follows
        // lands in the colour texture with no further setup. A context must be current before this
        // runs.
        Target(ApiGLES& a, const uint8_t texels[16]) : api(a)
        {
            source = MakeTexture(texels);
            // A null pointer allocates storage with undefined contents, so the expected pixels
            // have to come from the blit.
            color = MakeTexture(nullptr);
            auto gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
            auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
            auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api.GetEntry(kGL_glFramebufferTexture2D));
            gen(1, &framebuffer);
            bind(GL_FRAMEBUFFER, framebuffer);
            // The attach call works on the bound framebuffer, hence the bind just before it.
            attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
            // The viewport has the size of the source, so pixel centres meet texel centres: pixel
            // 0 has its centre at 0.5 / 2 = 0.25, which is also the centre of texel 0. The values
            // can then be compared one to one.
            reinterpret_cast<PFNGLVIEWPORTPROC>(api.GetEntry(kGL_glViewport))(0, 0, 2, 2);
        }
        ~Target()
        {
            // The default framebuffer is bound first and the framebuffer deleted next, so the two
            // textures are no longer attached to anything when they go.
            reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer))(GL_FRAMEBUFFER, 0);
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(api.GetEntry(kGL_glDeleteFramebuffers))(1, &framebuffer);
            api.DeleteTexture(source);
            api.DeleteTexture(color);
        }
        // Makes level 0 of a texture and leaves it bound on unit 0. The caller owns the returned
        // name.
        uint32_t MakeTexture(const uint8_t* texels)
        {
            uint32_t name = api.GenTexture();
            api.BindTexture(0, name, GL_TEXTURE_2D);
            // A row is 2 * 4 = 8 bytes, a multiple of GL's default unpack alignment of 4, so the
            // 16 bytes are read without padding.
            reinterpret_cast<PFNGLTEXIMAGE2DPROC>(api.GetEntry(kGL_glTexImage2D))(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            auto parameter = reinterpret_cast<PFNGLTEXPARAMETERIPROC>(api.GetEntry(kGL_glTexParameteri));
            // The default minification filter wants mipmaps. With level 0 alone the texture would
            // be incomplete and would sample as black.
            parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            return name;
        }
        // Reads whatever framebuffer is bound, so it belongs after the blit and before the
        // destructor. Rows come bottom first, the order in which the texels were uploaded.
        void Read(uint8_t out[16])
        {
            reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels))(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out);
        }
    };

    const float kWhole[4] = {0, 0, 1, 1};
}

TEST(BlitterGLESMesa, SourcesFollowTheContextLevel)
{
    char vertex[1024], fragment[1536];
    // With the second argument true the source alpha is kept, and with the third false no
    // conversion is added, which is why the output line is a plain copy of c.
    GetBlitterSourcesGLES(1, true, false, vertex, sizeof(vertex), fragment, sizeof(fragment));
    // A shader without a version line is GLSL ES 1.00, the language that still has the attribute
    // and varying keywords.
    EXPECT_EQ(std::string(vertex).find("#version"), std::string::npos);
    EXPECT_NE(std::string(vertex).find("#define ATTRIBUTE_IN attribute\n"), std::string::npos);
    EXPECT_NE(std::string(fragment).find("#define VARYING_IN varying\n"), std::string::npos);
    EXPECT_NE(std::string(fragment).find("FRAG_COLOR = c;"), std::string::npos);
    GetBlitterSourcesGLES(2, false, true, vertex, sizeof(vertex), fragment, sizeof(fragment));
    // Searching backwards from position 0 can match just at the very start, where a version
    // directive has to stand.
    EXPECT_EQ(std::string(vertex).rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(std::string(fragment).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"), std::string::npos);
}

TEST(BlitterGLESMesa, TheTextureCoversTheViewportCornerToCornerWithAlphaForced)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    // The alpha of 64 differs from the 255 expected after the blit, so a blit that merely copied
    // alpha would fail.
    const uint8_t texels[16] = {255, 0, 0, 64, 0, 255, 0, 64, 0, 0, 255, 64, 255, 255, 255, 64};
    Target target(device->GetApi(), texels);
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(*device, false, false));
    blitter.BlitGLTexture(*device, target.source, GL_TEXTURE_2D, kWhole);
    uint8_t pixels[16] = {};
    target.Read(pixels);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixels[i * 4 + 0], texels[i * 4 + 0]);
        EXPECT_EQ(pixels[i * 4 + 1], texels[i * 4 + 1]);
        EXPECT_EQ(pixels[i * 4 + 2], texels[i * 4 + 2]);
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }

    // A second preparation keeps the first program whatever it asks for.
    const uint32_t program = blitter.program;
    // Both flags differ from the first call, yet the call succeeds and the program name stays, so
    // a prepared blitter keeps its first choice of alpha and conversion.
    EXPECT_TRUE(blitter.Prepare(*device, true, true));
    EXPECT_EQ(blitter.program, program);
    blitter.Release();
    EXPECT_EQ(blitter.program, 0u);
    EXPECT_EQ(blitter.vertexBuffer, 0u);
}

TEST(BlitterGLESMesa, LinearGreyBecomesItsSRGBValue)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    uint8_t texels[16];
    // This fills alpha with 128 as well, which lets the last check show that the conversion leaves
    // alpha alone.
    std::memset(texels, 128, sizeof(texels));
    Target target(device->GetApi(), texels);
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(*device, true, true));
    blitter.BlitGLTexture(*device, target.source, GL_TEXTURE_2D, kWhole);
    uint8_t pixels[16] = {};
    target.Read(pixels);
    // 128 / 255 is 0.502, and 1.055 * 0.502^(1 / 2.4) - 0.055 gives 0.737, or 188 of 255. The
    // tolerance of 1 allows for shader precision.
    EXPECT_NEAR(pixels[0], 188, 1);
    EXPECT_NEAR(pixels[2], 188, 1);
    EXPECT_EQ(pixels[3], 128);
    blitter.Release();
}

TEST(BlitterGLESMesa, ARegionBlitPutsViewportAndScissorBack)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    TextureID id;
    id.id = 5001;
    RenderSurfaceBase* color = device->CreateRenderColorSurface(id, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup target;
    target.color[0] = color;
    target.colorCount = 1;
    device->SetRenderTargets(target);
    RectInt viewport;
    viewport.width = 8;
    viewport.height = 8;
    device->SetViewport(viewport);
    // The rectangle differs from both the viewport and the blit's destination, so a value left
    // behind by either would show in the checks.
    RectInt scissor;
    scissor.x = 1;
    scissor.y = 2;
    scissor.width = 3;
    scissor.height = 4;
    device->SetScissorRect(scissor);
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    TextureID source;
    source.id = 5002;
    device->UploadTexture2D(source, 2, texels.data(), (int)texels.size(), 4, 4, 8, 1, 0, 0);
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.Prepare(*device, true, false));
    RectInt destination;
    destination.width = 2;
    destination.height = 2;
    // A 2 x 2 region of the 4 x 4 source goes to a 2 x 2 destination, smaller than the 8 x 8
    // viewport, so the blit needs a viewport of its own and has to put the old one back.
    blitter.BlitRegion(*device, 4, 4, source, 0, 0, 2, 2, destination);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(device->GetScissorRect().x, 1);
    EXPECT_EQ(device->GetScissorRect().height, 4);
    EXPECT_EQ(device->GetViewport().width, 8);

    // The second blit starts with the scissor off. Restoring has to bring back the enabled state
    // too, not just the rectangle.
    device->DisableScissor();
    blitter.BlitRegion(*device, 4, 4, source, 0, 0, 2, 2, destination);
    EXPECT_FALSE(device->IsScissorEnabled());
    blitter.Release();
    device->DestroyRenderSurface(color);
}
