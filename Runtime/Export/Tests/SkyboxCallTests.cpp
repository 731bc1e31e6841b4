// Scripts read and set a camera's own sky through VeltoEngine.Skybox on real Skybox components: the
// material comes back as the script's object, none reads null and writes 0, and a destroyed
// component is refused.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    class SkyboxCallTest : public ExportCallTest
    {
    protected:
        Skybox* NewSkybox()
        {
            GameObject* go = NewGameObject("Sky camera");
            return static_cast<Skybox*>(CreateAndAddComponentUnchecked(*go, TYPEOF(Skybox)));
        }
    };
}

TEST_F(SkyboxCallTest, TheMaterialIsStoredAsItsIdAndReadBackAsTheScriptObject)
{
    Skybox* skybox = NewSkybox();
    VeltoEngine::Skybox* script = Wrap<VeltoEngine::Skybox>(skybox);
    EXPECT_EQ(nullptr, VeltoEngine::Skybox_get_material(script));

    Material* material = Material::CreateMaterial(nullptr, 0);
    VeltoEngine::Material* scriptMaterial = Wrap<VeltoEngine::Material>(material);
    VeltoEngine::Skybox_set_material(script, scriptMaterial);
    EXPECT_EQ(material->GetInstanceID(), skybox->GetMaterialInstanceID());
    EXPECT_EQ(scriptMaterial, VeltoEngine::Skybox_get_material(script));

    VeltoEngine::Skybox_set_material(script, nullptr);
    EXPECT_EQ(0, skybox->GetMaterialInstanceID());
    EXPECT_EQ(nullptr, VeltoEngine::Skybox_get_material(script));

    // A material that no longer resolves reads as none.
    skybox->SetMaterial(material);
    VeltoEngine::Object_DestroyImmediate(scriptMaterial);
    EXPECT_EQ(nullptr, VeltoEngine::Skybox_get_material(script));

    VeltoEngine::Object_DestroyImmediate(script);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)VeltoEngine::Skybox_get_material(script); }).className);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { VeltoEngine::Skybox_set_material(script, nullptr); }).className);
}
