// The rendering-API choice's Metal entry at launch: the Metal framework's bundle loaded and its system
// default device made, else the bundle unloaded again and the next entry taken; the accessors answer
// the device only when Metal was chosen. A display connection's surface asked for as the other API's
// record fails its assertion.
#include <gtest/gtest.h>

#include <vector>

#include "AppShell/DisplayManager.h"
#include "AppShell/MetalFramework.h"
#include "Platform/EGL/EGLShell.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"

// Each row sets up the fake Metal framework, runs the launch choice on a renderer list, then
// compares the selected number, the bundle's loaded state and both accessors. The services and the
// selection are process-wide, so the end puts them back for tests that run later.
TEST(MetalApiChoice, TheMetalEntryIsTakenOnlyWhereItsBundleMakesADevice)
{
    // Held by value, so the installs below cannot change what is restored at the end. The working
    // copies start from the same contents, which keeps any entry FillEGLLayer does not set.
    const GfxDeviceServices keptGfx = GetGfxDeviceServices();
    const GLESServices keptGles = GetGLESServices();
    GfxDeviceServices gfx = keptGfx;
    GLESServices gles = keptGles;
    FillEGLLayer(gfx, gles);
    InstallGfxDeviceServices(gfx);
    InstallGLESServices(gles);

    struct Case
    {
        const char* name;
        bool present;
        bool deviceAnswers;
        std::vector<int32_t> renderers;
        // The API number expected from SelectRenderingAPI: 4 is Metal, 3 the OpenGL ES entry taken
        // instead.
        int chosen;
        bool loaded;
    };
    // In the second and third rows 16 comes first but yields no device, so the choice moves on and
    // ends at 3, as in the last row, whose list has no 16.
    const Case cases[] = {
        {"bundle and device", true, true, {16, 11, 8}, 4, true},
        {"no bundle", false, true, {16, 11, 8}, 3, false},
        {"no device: unloaded again", true, false, {16, 11, 8}, 3, false},
        {"no Metal in the list", true, true, {11, 8}, 3, false},
    };
    for (const Case& c : cases)
    {
        // Both switches must be set before the selection, which calls the loader. Forgetting the
        // device keeps the first row's Metal device from carrying over into the second.
        SetMetalFrameworkPresent(c.present);
        SetMetalSystemDeviceAvailable(c.deviceAnswers);
        ForgetMetalDevice();
        int apis[3] = {};
        const int count = RenderingAPIsFromRendererCodes(c.renderers.data(), int(c.renderers.size()), 3, apis);
        const int chosen = SelectRenderingAPI(apis, count, &LoadMetalFrameworkAndCreateDevice);
        if (chosen != 4)
            ForgetMetalDevice();
        EXPECT_EQ(c.chosen, chosen) << c.name;
        EXPECT_EQ(c.chosen, GetSelectedRenderingAPI()) << c.name;
        EXPECT_EQ(c.loaded, IsMetalFrameworkLoaded()) << c.name;
        EXPECT_EQ(c.chosen == 4, VeltoGetMetalDevice() != nullptr) << c.name;
        EXPECT_EQ(c.chosen == 4, VeltoGetMetalBundle() != nullptr) << c.name;
        // Not just any bundle: the accessor must hand out the very one the framework reports.
        if (c.chosen == 4)
            EXPECT_EQ(mtl::MetalBundle(), VeltoGetMetalBundle()) << c.name;
    }

    // With no framework present and only 3 on offer, this selection leaves OpenGL ES as the chosen
    // API. It runs before the kept services return.
    SetMetalFrameworkPresent(false);
    SetMetalSystemDeviceAvailable(true);
    ForgetMetalDevice();
    int es3 = 3;
    (void)SelectRenderingAPI(&es3, 1);
    InstallGfxDeviceServices(keptGfx);
    InstallGLESServices(keptGles);
}

TEST(MetalApiChoiceDeathTest, AConnectionsSurfaceOfTheOtherApiFailsItsAssertion)
{
    ShellScreen screen;
    // The surfaces and the layer are declared ahead of their connection, so they outlive it.
    VeltoDisplaySurfaceMTL metal;
    mtl::Layer layer;
    DisplayConnection metalConnection(&screen, true);
    metalConnection.CreateWithMainSurfaceMTL(&metal, &layer);
    EXPECT_EQ(4, metalConnection.Api());
    EXPECT_EQ(&metal, metalConnection.SurfaceMTL());
    // EXPECT_DEATH runs the call in a child process, so this one carries on. The pattern is a
    // regular expression, hence the escaped brackets, and it pins the message's function, file and
    // line text.
    EXPECT_DEATH((void)metalConnection.SurfaceGLES(),
                 "Assertion failed: \\(_surface->api != apiMetal\\), function -\\[DisplayConnection surfaceGLES\\], file DisplayManager, line 44\\.");

    VeltoDisplaySurfaceGLES gles;
    DisplayConnection glesConnection(&screen, true);
    glesConnection.CreateWithMainSurface(&gles);
    EXPECT_EQ(&gles, glesConnection.SurfaceGLES());
    EXPECT_DEATH((void)glesConnection.SurfaceMTL(),
                 "Assertion failed: \\(_surface->api == apiMetal\\), function -\\[DisplayConnection surfaceMTL\\], file DisplayManager, line 46\\.");
}
