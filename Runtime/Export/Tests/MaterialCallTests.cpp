// The calls of VeltoEngine.Material, ComputeShader and ComputeBuffer, reached through their full names
// as the managed side binds them.
#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace ve = VeltoEngine;

// Adds the shader and materials class implementations to the base environment. The tests below
// create Shader and ComputeShader objects and make a Material through a script call, so these
// classes must be provided before the engine's classes are set up.
class MaterialCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        // The base step runs first and must stay. This override adds to it, and without the call
        // the base's own preparation would be lost.
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideShaderClassImplementation();
        ProvideMaterialsClassImplementations();
    }
};
VELTO_TEST_ENVIRONMENT(MaterialCallEnvironment);

namespace material_calls
{
    // Finds a call by its full name and casts it to the signature given as the template argument.
    // Nothing checks that signature, so it must match the registered function exactly. An unknown
    // name fails the expectation but still returns null, and calling the result would then crash.
    template<class Function>
    Function* MaterialCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }
}
using material_calls::MaterialCall;

class MaterialCallTest : public ExportCallTest
{
};

TEST_F(MaterialCallTest, AScriptMaterialKeepsItsValuesAndRefusesAPassItDoesNotHave)
{
    Shader* shader = CreateObjectOfType<Shader>();
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    // A plain managed Object serves as the wrapper, because the call needs just its m_CachedPtr
    // field, where it stores the new native material.
    auto* wrapper = static_cast<ve::Object*>(managed::ObjectNew(managed::ClassOf<ve::Object>()));
    MaterialCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VeltoEngine.Material::CreateWithShader")(wrapper, Wrap<ve::Object>(shader));
    Material* material = static_cast<Material*>(wrapper->m_CachedPtr);
    ASSERT_NE(nullptr, material);
    // The name is set because the pass error below quotes it.
    material->SetName("Scripted");
    const int32_t gloss = ShaderPropertyNameToID("_Glossiness");
    MaterialCall<void(ScriptingObjectPtr, int32_t, float)>("VeltoEngine.Material::SetFloatImpl")(wrapper, gloss, 0.25f);
    // 0.25 is exact in binary floating point, so the value read back can be compared without a
    // tolerance.
    EXPECT_EQ(0.25f, MaterialCall<float(ScriptingObjectPtr, int32_t)>("VeltoEngine.Material::GetFloatImpl")(wrapper, gloss));
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr)>("VeltoEngine.Material::EnableKeyword")(wrapper, ScriptingStringNew("FOG_LINEAR"));
    EXPECT_STREQ("FOG_LINEAR", material->GetShaderKeywordString().c_str());

    ScriptLogCapture log;
    // The shader was created empty and has 0 valid passes, so index 3 is out of range. The call
    // logs that and returns 0 rather than raising.
    EXPECT_EQ(0, MaterialCall<int32_t(ScriptingObjectPtr, int32_t)>("VeltoEngine.Material::SetPass")(wrapper, 3));
    EXPECT_TRUE(log.Contains("Trying to access pass 3, but material 'Scripted' subshader (0) has only 0 valid passes."));

    // A null receiver becomes a managed exception, which CatchManaged turns into a class name and
    // message to compare.
    const RaisedException raised = CatchManaged([&] { MaterialCall<void(ScriptingObjectPtr, int32_t, float)>("VeltoEngine.Material::SetFloatImpl")(nullptr, gloss, 1.0f); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    // The material goes before the shader it was created with.
    DeleteEngineObject(material);
    DeleteEngineObject(shader);
}

TEST_F(MaterialCallTest, AnUnknownKernelIsReportedAndRaises)
{
    ComputeShader* shader = CreateObjectOfType<ComputeShader>();
    shader->AwakeAfterLoad(kDidLoadFromDisk);
    ScriptingObjectPtr wrapper = Wrap<ve::Object>(shader);
    ScriptLogCapture log;
    // A missing kernel has two effects: the engine logs the kernel's name, and the call raises a
    // VeltoException with a general message.
    const RaisedException raised =
        CatchManaged([&] { (void)MaterialCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("VeltoEngine.ComputeShader::FindKernel")(wrapper, ScriptingStringNew("Nope")); });
    EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
    EXPECT_EQ("FindKernel failed", raised.message);
    EXPECT_TRUE(log.Contains("Kernel 'Nope' not found"));

    // A managed compute buffer owns its native record until destroyed.
    auto* buffer = static_cast<ve::Object*>(managed::ObjectNew(managed::ClassOf<ve::Object>()));
    MaterialCall<void(ScriptingObjectPtr, int32_t, int32_t, int32_t)>("VeltoEngine.ComputeBuffer::InitBuffer")(buffer, 4, 16, 0);
    ASSERT_NE(nullptr, buffer->m_CachedPtr);
    // The cast through void* takes the stored address as it is. It is valid because InitBuffer put
    // a ComputeBuffer there. The 16 is the second number passed to InitBuffer.
    EXPECT_EQ(16u, static_cast<ComputeBuffer*>(static_cast<void*>(buffer->m_CachedPtr))->GetStride());
    MaterialCall<void(ScriptingObjectPtr)>("VeltoEngine.ComputeBuffer::DestroyBuffer")(buffer);
    EXPECT_EQ(nullptr, buffer->m_CachedPtr);
    DeleteEngineObject(shader);
}
