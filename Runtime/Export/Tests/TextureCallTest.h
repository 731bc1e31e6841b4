// The fixture of the texture call tests: the engine's texture calls over a recording device, with
// the caps a 4096-texel, full non-power-of-two device gives, and the scripts' textures deleted after
// each test.
#pragma once

#include <vector>

#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

class TextureCallTestBase : public ExportCallTest
{
protected:
    void SetUp() override
    {
        ExportCallTest::SetUp();
        SetRealGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().features.npotSupport = 2;
    }
    void TearDown() override
    {
        for (VeltoEngine::Object* wrapper : created)
            if (wrapper->m_CachedPtr != nullptr)
                DeleteEngineObject(static_cast<Object*>(wrapper->m_CachedPtr));
        created.clear();
        SetRealGfxDevice(nullptr);
        Texture::ResetGlobalTextureSettings();
        ExportCallTest::TearDown();
    }

    static Texture2D* Native(VeltoEngine::Object* wrapper) { return static_cast<Texture2D*>(wrapper->m_CachedPtr); }

    TestGfxDevice device{8};
    // The managed wrappers made by the test, whose engine objects go at the end.
    std::vector<VeltoEngine::Object*> created;
};
