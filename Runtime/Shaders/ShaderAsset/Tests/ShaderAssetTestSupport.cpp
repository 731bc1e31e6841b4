/*
 * Captures log messages and sets up the environment that the shader asset tests run in. The
 * environment supplies the shader and script mapper implementations ahead of the engine classes,
 * and selects renderer 4 after a test so that the test's own choice does not carry over.
 */
#include "Runtime/Shaders/ShaderAsset/Tests/ShaderAssetTestSupport.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

ShaderLogCapture::ShaderLogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
}
ShaderLogCapture::~ShaderLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }

void ShaderLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The callback hands its receiver back as const; the constructor registered a non-const
    // object, so casting the const away here is valid.
    const_cast<ShaderLogCapture*>(static_cast<const ShaderLogCapture*>(self))->m_Messages.push_back(entry.message);
}

void SelectRenderer(int renderer) { NotifyGfxDeviceCreated(nullptr, renderer, 0); }

namespace
{
    class ShaderAssetTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideShaderClassImplementation();
            ProvideScriptMapperClassImplementation();
        }
        void ResetAfterTest() override
        {
            SelectRenderer(4);
            ObjectModelTestEnvironment::ResetAfterTest();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ShaderAssetTestEnvironment);
