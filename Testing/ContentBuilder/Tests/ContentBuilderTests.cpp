#include <gtest/gtest.h>

#include <map>

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/ContentBuilder/ParticleSystemWriter.h"
#include "Testing/ContentBuilder/GUISkinWriter.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/UI/Canvas.h"
#include "Modules/Physics/PhysicsScripting.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/CharacterSampleWriter.h"
#include "Testing/ContentBuilder/DeferredSampleWriter.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Testing/ContentBuilder/GIMetaShaderWriter.h"
#include "Testing/ContentBuilder/UISampleWriter.h"
#include "Testing/ContentBuilder/UIShaderWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class ContentBuilderTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { contentbuilder::ProvideBundleClassImplementations(); }
        void AfterEngineClasses() override { contentbuilder::InstallBundleLayerServices(); }
    };

    int RemoveBundleEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // A bundle written into a temporary folder and its archive mounted over the data folder with the
    // engine's file system and persistent manager, so that objects are read the way the player reads them.
    class SampleBundleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/velto-bundle-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Bundle = pattern;
            m_Data = m_Bundle + "/Data";
        }

        void Write(const contentbuilder::SampleOptions& options)
        {
            std::string error;
            ASSERT_TRUE(contentbuilder::WriteSampleBundle(m_Bundle, options, error)) << error;
            CreateFileSystem();
            CreateAsyncReadManager();
            CreatePersistentManager();
            InstallPersistentLayer();
            m_Mounted = true;
            ASSERT_TRUE(GetFileSystem()->MountDataArchive(m_Data.c_str(), (m_Data + "/data.velto3d").c_str()));
            // References between the files are relative to the data folder, as in the player.
            m_PreviousDirectory = GetFileSystem()->SetCurrentDirectory(m_Data.c_str());
        }

        void TearDown() override
        {
            if (m_Mounted)
            {
                std::vector<Object*> objects;
                Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
                std::vector<Object*> gameObjects;
                for (Object* object : objects)
                    if (object->Is(TYPEOF(GameObject)))
                        gameObjects.push_back(object);
                    else
                        DeleteEngineObject(object);
                for (Object* object : gameObjects)
                    DeleteEngineObject(object);
                GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
                DestroyPersistentManager();
                DestroyAsyncReadManager();
                DestroyFileSystem();
            }
            nftw(m_Bundle.c_str(), RemoveBundleEntry, 16, FTW_DEPTH | FTW_PHYS);
        }

        Object* Read(const char* file, int64_t localID)
        {
            ObjectPersistenceInterface* persistence = GetObjectPersistence();
            return persistence == nullptr ? nullptr : ResolveInstanceID(persistence->GetInstanceIDFromPathAndLocalID(file, localID));
        }

        bool Exists(const std::string& path) const
        {
            struct stat info;
            return stat(path.c_str(), &info) == 0;
        }

        std::string m_Bundle;
        std::string m_Data;
        core::string m_PreviousDirectory;
        bool m_Mounted = false;
    };
}

VELTO_TEST_ENVIRONMENT(ContentBuilderTestEnvironment);

// The sample: every manager at its slot + 1, the build's scene and graphics APIs, the script manager
// naming the assemblies and the script, whose asset the managers' assets file preloads; the first
// scene's camera and scripted game object.
TEST_F(SampleBundleTest, TheSampleHoldsTheManagersTheScriptAndTheFirstScene)
{
    Write(contentbuilder::SampleOptions());
    EXPECT_TRUE(Exists(m_Data + "/boot.config"));
    EXPECT_FALSE(Exists(m_Data + "/globalgamemanagers"));  // only inside the archive

    for (int slot : {0, 1, 2, 5, 6, 7, 8, 10, 11, 12, 18, 19})
    {
        Object* manager = Read("globalgamemanagers", slot + 1);
        ASSERT_NE(nullptr, manager) << "slot " << slot;
        EXPECT_STREQ(GetManagerSlotClassName(slot), manager->GetType()->className) << "slot " << slot;
    }
    BuildSettings* build = static_cast<BuildSettings*>(Read("globalgamemanagers", kBuildSettingsSlot + 1));
    EXPECT_EQ(1, build->GetSceneCount());
    EXPECT_EQ((std::vector<int32_t>{16, 11, 8}), std::vector<int32_t>(build->GetGraphicsAPIs().begin(), build->GetGraphicsAPIs().end()));

    PreloadData* preload = dynamic_cast<PreloadData*>(Read("globalgamemanagers.assets", 1));
    ASSERT_NE(nullptr, preload);
    // The sample script and the crate's script.
    ASSERT_EQ(2u, preload->GetAssets().size());
    MonoScript* script = dynamic_cast<MonoScript*>(Read("globalgamemanagers.assets", 2));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(script->GetInstanceID(), preload->GetAssets()[0].GetInstanceID());
    EXPECT_EQ(contentbuilder::kSampleClass, std::string(script->GetScriptClassName().c_str()));
    EXPECT_EQ(contentbuilder::kSampleAssembly, std::string(script->GetAssemblyName().c_str()));

    MonoManager* mono = static_cast<MonoManager*>(Read("globalgamemanagers", kMonoManagerSlot + 1));
    ASSERT_EQ(17u, mono->GetAssemblies().assemblyNames.size());
    EXPECT_EQ("VeltoEngine.NetworkModule.dll", std::string(mono->GetAssemblies().assemblyNames[16].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[16]);
    EXPECT_EQ("VeltoEngine.VeltoConnectModule.dll", std::string(mono->GetAssemblies().assemblyNames[12].c_str()));
    EXPECT_EQ("VeltoEngine.Analytics.dll", std::string(mono->GetAssemblies().assemblyNames[13].c_str()));
    EXPECT_EQ("VeltoEngine.StandardEvents.dll", std::string(mono->GetAssemblies().assemblyNames[14].c_str()));
    EXPECT_EQ("VeltoEngine.GameCenterModule.dll", std::string(mono->GetAssemblies().assemblyNames[15].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[15]);  // the social platform's module
    EXPECT_EQ("VeltoEngine.AnimationModule.dll", std::string(mono->GetAssemblies().assemblyNames[7].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[7]);
    EXPECT_EQ("VeltoEngine.dll", std::string(mono->GetAssemblies().assemblyNames[0].c_str()));
    EXPECT_EQ("VeltoEngine.PhysicsModule.dll", std::string(mono->GetAssemblies().assemblyNames[2].c_str()));
    EXPECT_EQ("VeltoEngine.VeltoWebRequestModule.dll", std::string(mono->GetAssemblies().assemblyNames[3].c_str()));
    EXPECT_EQ("VeltoEngine.AudioModule.dll", std::string(mono->GetAssemblies().assemblyNames[4].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[4]);  // an engine module
    EXPECT_EQ("VeltoEngine.TextRenderingModule.dll", std::string(mono->GetAssemblies().assemblyNames[6].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[6]);
    EXPECT_EQ("VeltoEngine.UIModule.dll", std::string(mono->GetAssemblies().assemblyNames[5].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[5]);
    EXPECT_EQ("VeltoEngine.ParticleSystemModule.dll", std::string(mono->GetAssemblies().assemblyNames[8].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[8]);
    EXPECT_EQ(contentbuilder::kSampleAssembly, std::string(mono->GetAssemblies().assemblyNames[9].c_str()));
    EXPECT_EQ("VeltoEngine.UI.dll", std::string(mono->GetAssemblies().assemblyNames[10].c_str()));
    EXPECT_EQ("VeltoEngine.IMGUIModule.dll", std::string(mono->GetAssemblies().assemblyNames[11].c_str()));
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[11]);
    EXPECT_EQ(2, mono->GetAssemblies().assemblyTypes[12]);  // the connect module's
    ASSERT_EQ(2u, mono->GetScripts().size());
    EXPECT_EQ(script->GetInstanceID(), mono->GetScripts()[0].instanceID);
    MonoScript* crateScript = dynamic_cast<MonoScript*>(Read("globalgamemanagers.assets", 3));
    ASSERT_NE(nullptr, crateScript);
    EXPECT_EQ(contentbuilder::kCrateClass, std::string(crateScript->GetScriptClassName().c_str()));
    EXPECT_EQ(crateScript->GetInstanceID(), mono->GetScripts()[1].instanceID);

    GameObject* camera = dynamic_cast<GameObject*>(Read("level0", 1));
    ASSERT_NE(nullptr, camera);
    EXPECT_STREQ("Main Camera", camera->GetName());
    EXPECT_EQ(kMainCameraTag, camera->GetTag());
    // The scripted game object follows the camera's components.
    GameObject* sample = dynamic_cast<GameObject*>(Read("level0", 1 + 1 + int64_t(camera->GetComponentCount())));
    ASSERT_NE(nullptr, sample);
    EXPECT_STREQ("Sample", sample->GetName());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(sample->QueryComponent(TYPEOF(MonoBehaviour)));
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(script->GetInstanceID(), behaviour->GetScriptInstanceID());

    PreloadData* sharedPreload = dynamic_cast<PreloadData*>(Read("sharedassets0.assets", 1));
    ASSERT_NE(nullptr, sharedPreload);
    Texture2D* texture = dynamic_cast<Texture2D*>(Read("sharedassets0.assets", contentbuilder::kSampleTextureLocalID));
    ASSERT_NE(nullptr, texture);
    // The shared assets load it with the scene.
    ASSERT_EQ(8u, sharedPreload->GetAssets().size());
    EXPECT_EQ(texture->GetInstanceID(), sharedPreload->GetAssets()[1].GetInstanceID());
    // And the "SampleSpin" clip: two seconds of one streamed curve, an event at 1.
    jorvane::AnimationClip* spin = dynamic_cast<jorvane::AnimationClip*>(Read("sharedassets0.assets", contentbuilder::kSampleSpinLocalID));
    ASSERT_NE(nullptr, spin);
    EXPECT_EQ(spin->GetInstanceID(), sharedPreload->GetAssets()[2].GetInstanceID());
    EXPECT_STREQ("SampleSpin", spin->GetName());
    ASSERT_NE(nullptr, spin->GetMuscleConstant());
    EXPECT_EQ(1u, spin->GetMuscleConstant()->m_Clip->m_StreamedClip.curveCount);
    EXPECT_EQ(2.0f, spin->GetMuscleConstant()->m_StopTime);
    ASSERT_EQ(1u, spin->GetEvents().size());
    EXPECT_EQ(1.0f, spin->GetEvents()[0].time);
    EXPECT_STREQ("OnSpin", spin->GetEvents()[0].functionName.c_str());
    // And the "Tone" clip, whose bank is the archive's "sharedassets0.resource".
    AudioClip* tone = dynamic_cast<AudioClip*>(Read("sharedassets0.assets", contentbuilder::kToneClipLocalID));
    ASSERT_NE(nullptr, tone);
    EXPECT_EQ(tone->GetInstanceID(), sharedPreload->GetAssets()[3].GetInstanceID());
    EXPECT_STREQ("Tone", tone->GetName());
    EXPECT_EQ(1, tone->m_Channels);
    EXPECT_EQ(48000, tone->m_Frequency);
    EXPECT_EQ(kDecompressOnLoad, tone->m_LoadType);
    EXPECT_STREQ(contentbuilder::kToneResource, tone->m_Resource.m_Source.c_str());
    // "SampleController" plays it from "Spin"; "SampleRig" is the three-node generic rig.
    jorvane::AnimatorController* controller =
        dynamic_cast<jorvane::AnimatorController*>(Read("sharedassets0.assets", contentbuilder::kSampleControllerLocalID));
    ASSERT_NE(nullptr, controller);
    EXPECT_STREQ("SampleController", controller->GetName());
    EXPECT_EQ(controller->GetInstanceID(), sharedPreload->GetAssets()[4].GetInstanceID());
    ASSERT_EQ(1u, controller->GetAnimationClips().size());
    EXPECT_EQ(spin->GetInstanceID(), controller->GetAnimationClips()[0].GetInstanceID());
    ASSERT_NE(nullptr, controller->GetControllerConstant(false));
    EXPECT_EQ(2u, controller->GetControllerConstant(false)->m_StateMachineArray[0]->m_StateConstantCount);
    EXPECT_STREQ("Spin", controller->StringFromID(animationwriter::NameID("Spin")).c_str());
    EXPECT_STREQ("Go", controller->StringFromID(animationwriter::NameID("Go")).c_str());
    jorvane::Avatar* rig = dynamic_cast<jorvane::Avatar*>(Read("sharedassets0.assets", contentbuilder::kSampleRigLocalID));
    ASSERT_NE(nullptr, rig);
    EXPECT_STREQ("SampleRig", rig->GetName());
    ASSERT_NE(nullptr, rig->GetAvatarConstant());
    EXPECT_EQ(3u, rig->GetAvatarConstant()->GetAvatarNodeCount());
    EXPECT_FALSE(rig->IsHuman());
    EXPECT_STREQ("SampleTexture", texture->GetName());
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
    EXPECT_EQ(1, texture->CountMipmaps());
    EXPECT_EQ(0, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(1, texture->GetSettings().m_WrapU);
    ASSERT_NE(nullptr, texture->GetImageData());
    const uint8_t* texels = texture->GetImageData()->GetData();
    auto texel = [&](int x, int y) { return std::vector<uint8_t>(texels + (y * 4 + x) * 4, texels + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), texel(1, 2));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), texel(0, 0));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), texel(3, 1));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), texel(0, 3));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), texel(3, 3));
    EXPECT_NE(nullptr, Read("velto default resources", 1));
    // The conversion's cube-face shader is a built-in of the default resources.
    Shader* convert = dynamic_cast<Shader*>(Read("velto default resources", contentbuilder::kConvertTextureShaderLocalID));
    ASSERT_NE(nullptr, convert);
    EXPECT_STREQ("Hidden/ConvertTexture", convert->GetName());
    EXPECT_FALSE(IsFileCreated(core::string((m_Data + "/resources.assets").c_str())));  // no text resources asked for

    // The sample shader, read through its stored layout and built at its awake (the parsed form and
    // the program blob are released then; without a device no pass of it can run).
    Shader* shader = dynamic_cast<Shader*>(Read("sharedassets0.assets", contentbuilder::kSampleShaderLocalID));
    ASSERT_NE(nullptr, shader);
    EXPECT_STREQ("Sample/LitTexture", shader->GetName());
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    EXPECT_TRUE(shader->GetDecompressedBlob().empty());
    EXPECT_TRUE(shader->IsBaked());
    EXPECT_EQ(shader->GetInstanceID(), sharedPreload->GetAssets()[6].GetInstanceID());
    // "SampleMaterial" draws the sample texture with it, and is the "Quad" renderer's one material.
    Material* material = dynamic_cast<Material*>(Read("sharedassets0.assets", contentbuilder::kSampleMaterialLocalID));
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("SampleMaterial", material->GetName());
    EXPECT_EQ(material->GetInstanceID(), sharedPreload->GetAssets()[7].GetInstanceID());
    EXPECT_EQ(shader, material->GetShader());
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    ASSERT_EQ(1u, material->GetSavedProperties().textures.count(mainTex.index));
    EXPECT_EQ(texture->GetInstanceID(), material->GetSavedProperties().textures[mainTex.index].textureInstanceID);
    MeshRenderer* renderer = nullptr;
    for (int64_t id = 1; id < 64 && renderer == nullptr; ++id)
        renderer = dynamic_cast<MeshRenderer*>(Read("level0", id));
    ASSERT_NE(nullptr, renderer);
    EXPECT_STREQ("Quad", renderer->GetGameObject().GetName());
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
}

// The "Quad" mesh carries its triangles baked for physics, which load into a kit mesh without
// cooking; level0's "Quad" object collides with it through a mesh collider.
// Every bundle's default resources hold the GUI's hidden shaders and
// the skin's 26 textures: 16 x 16 of one colour inside a one-pixel border at half that colour; with
// the GUI module's style class there, the skin itself with its script and its font.
TEST_F(SampleBundleTest, TheDefaultResourcesHoldTheGUIShadersAndTheSkin)
{
    Write(contentbuilder::SampleOptions());
    std::vector<std::pair<const char*, int64_t>> shaders = {{contentbuilder::kGUITextureShaderName, contentbuilder::kGUITextureShaderLocalID}};
    for (const contentbuilder::GUIBuiltinShader& shader : contentbuilder::GUIBuiltinShaders())
        shaders.push_back({shader.name, shader.localID});
    for (const auto& [name, localID] : shaders)
    {
        Shader* shader = dynamic_cast<Shader*>(Read("velto default resources", localID));
        ASSERT_NE(nullptr, shader) << name;
        EXPECT_STREQ(name, shader->GetName()) << name;
    }

    for (int i = 0; i < contentbuilder::kGUISkinTextureCount; ++i)
    {
        Texture2D* texture = dynamic_cast<Texture2D*>(Read("velto default resources", contentbuilder::kGUISkinFirstTextureLocalID + i));
        ASSERT_NE(nullptr, texture) << i;
        EXPECT_STREQ(contentbuilder::GUISkinTextureName(i), texture->GetName());
        ASSERT_EQ(16, texture->GetDataWidth());
        std::vector<ColorRGBA32> pixels(256);
        ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int64_t(pixels.size() * sizeof(ColorRGBA32))));
        uint8_t fill[3];
        contentbuilder::GUISkinTextureColour(i, fill);
        for (auto [x, y, half] : {std::tuple{0, 0, true}, std::tuple{15, 7, true}, std::tuple{1, 1, false}, std::tuple{8, 8, false}})
        {
            const ColorRGBA32& p = pixels[size_t(y * 16 + x)];
            EXPECT_EQ(half ? fill[0] / 2 : fill[0], p.r) << contentbuilder::GUISkinTextureName(i) << " at " << x << ", " << y;
            EXPECT_EQ(half ? fill[2] / 2 : fill[2], p.b) << contentbuilder::GUISkinTextureName(i) << " at " << x << ", " << y;
            EXPECT_EQ(255, p.a);
        }
    }

    if (GetIIMGUI() == nullptr || GetIIMGUI()->GetGUIStyleClass() == nullptr)
        GTEST_SKIP() << "the GUI module's style class is not in this process: the bundle has no skin";
    MonoBehaviour* skin = dynamic_cast<MonoBehaviour*>(Read("velto default resources", contentbuilder::kGUISkinLocalID));
    ASSERT_NE(nullptr, skin);
    EXPECT_STREQ(contentbuilder::kGUISkinName, skin->GetName());
    MonoScript* script = dynamic_cast<MonoScript*>(Read("velto default resources", contentbuilder::kGUISkinScriptLocalID));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("GUISkin", std::string(script->GetScriptClassName().c_str()));
    EXPECT_EQ("VeltoEngine.IMGUIModule.dll", std::string(script->GetAssemblyName().c_str()));

    // The custom styles the scrollbars find by suffix come back with their names and 16-point sizes;
    // the toolbar's segments with the button's look and no margin.
    managed::Object* instance = skin->GetInstance();
    ASSERT_NE(nullptr, instance);
    managed::Field* customField = managed::ClassGetFieldFromName(managed::ObjectGetClass(instance), "m_CustomStyles");
    ASSERT_NE(nullptr, customField);
    auto* customs = *reinterpret_cast<managed::Array**>(reinterpret_cast<char*>(instance) + managed::FieldGetOffset(customField));
    ASSERT_NE(nullptr, customs);
    std::map<std::string, GUIStyleData> byName;
    for (size_t i = 0; i < managed::ArrayGetLength(customs); ++i)
    {
        managed::Object* style = managed::ArrayGetRef(customs, i);
        ASSERT_NE(nullptr, style) << i;
        GUIStyleData data;
        GetIIMGUI()->GetGUIStyleData(*reinterpret_cast<void**>(reinterpret_cast<char*>(style) + sizeof(managed::Object)), data);
        byName[data.name.c_str()] = data;
    }
    for (const char* name : {"horizontalscrollbar thumb", "horizontalscrollbar left", "horizontalscrollbar right", "verticalscrollbar thumb",
                             "verticalscrollbar up", "verticalscrollbar down"})
    {
        ASSERT_EQ(1u, byName.count(name)) << name;
        EXPECT_EQ(16.0f, byName[name].fixedWidth) << name;
        EXPECT_EQ(16.0f, byName[name].fixedHeight) << name;
    }
    for (const char* name : {"buttonleft", "buttonmid", "buttonright"})
    {
        ASSERT_EQ(1u, byName.count(name)) << name;
        const GUIStyleData& segment = byName[name];
        EXPECT_EQ(0, segment.margin.left) << name;
        EXPECT_EQ(0, segment.margin.right) << name;
        EXPECT_EQ(0.0f, segment.fixedWidth) << name;
        EXPECT_NE(0, segment.states[0].background) << name;
        EXPECT_NE(0, segment.states[4].background) << name;  // on: the selected segment
    }
}

TEST_F(SampleBundleTest, TheQuadCarriesItsBakedCollisionMeshAndACollider)
{
    // The physics module's start-up, as the player's module initialisation runs it.
    CreatePhysicsModule();
    struct ModuleCleanup
    {
        ~ModuleCleanup() { DestroyPhysicsModule(); }
    } cleanup;
    Write(contentbuilder::SampleOptions());
    Mesh* quad = dynamic_cast<Mesh*>(Read("sharedassets0.assets", 2));
    ASSERT_NE(nullptr, quad);
    EXPECT_STREQ("Quad", quad->GetName());
    // Read bytes became the cached triangle mesh when the mesh woke up.
    EXPECT_TRUE(quad->GetCollisionData().bakedTriangles.empty());
    ASSERT_NE(nullptr, quad->GetCollisionData().triangleMesh);
    EXPECT_EQ(2u, static_cast<physkit::TriangleMesh*>(quad->GetCollisionData().triangleMesh)->getNbTriangles());

    MeshCollider* collider = nullptr;
    for (size_t id = 1; id < 64 && collider == nullptr; ++id)
        collider = dynamic_cast<MeshCollider*>(Read("level0", int64_t(id)));
    ASSERT_NE(nullptr, collider);
    EXPECT_STREQ("Quad", collider->GetGameObject().GetName());
    EXPECT_EQ(quad->GetInstanceID(), collider->GetSharedMesh());
    // The mesh hands its kit mesh back through the module while the module is there.
    DeleteEngineObject(quad);
}

// A later scene holds its named object and the sample's view: the main camera, the sun and the
// "Quad" drawing the first scene's mesh and "SampleMaterial", so that the picture outlives the
// sample script's move to it.
TEST_F(SampleBundleTest, ALaterSceneHoldsItsObjectAndTheSamplesView)
{
    contentbuilder::SampleOptions options;
    options.moreScenes = {"Second"};
    Write(options);
    GameObject* named = dynamic_cast<GameObject*>(Read("level1", 1));
    ASSERT_NE(nullptr, named);
    EXPECT_STREQ("Second", named->GetName());
    Mesh* mesh = dynamic_cast<Mesh*>(Read("sharedassets0.assets", 2));
    Material* material = dynamic_cast<Material*>(Read("sharedassets0.assets", contentbuilder::kSampleMaterialLocalID));
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, material);
    std::vector<std::string> names;
    MeshRenderer* renderer = nullptr;
    MeshFilter* filter = nullptr;
    Camera* camera = nullptr;
    for (int64_t id = 3; id < 20; ++id)
    {
        Object* object = Read("level1", id);
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            names.push_back(go->GetName());
        renderer = renderer != nullptr ? renderer : dynamic_cast<MeshRenderer*>(object);
        filter = filter != nullptr ? filter : dynamic_cast<MeshFilter*>(object);
        camera = camera != nullptr ? camera : dynamic_cast<Camera*>(object);
    }
    EXPECT_EQ((std::vector<std::string>{"Main Camera", "Directional Light", "Quad"}), names);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(kMainCameraTag, camera->GetGameObject().GetTag());
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(mesh->GetInstanceID(), filter->GetSharedMesh()->GetInstanceID());
    ASSERT_NE(nullptr, renderer);
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
}

// The damaged copies tests start the player on: no boot configuration, no managers file, another
// manager in the build settings' slot.
TEST_F(SampleBundleTest, DamagedCopiesLackWhatTheyAreAskedToLack)
{
    contentbuilder::SampleOptions options;
    options.bootConfig = false;
    options.globalGameManagers = false;
    options.graphicsAPIs = {16, 8};
    Write(options);
    EXPECT_FALSE(Exists(m_Data + "/boot.config"));
    EXPECT_FALSE(IsFileCreated(core::string((m_Data + "/globalgamemanagers").c_str())));
    EXPECT_TRUE(IsFileCreated(core::string((m_Data + "/level0").c_str())));
}

// The emitter's motion, collision, trails, lights or mesh without the emitter, the splash without
// the sprite sample, and the probe sample with the shadow sample (both replace the "Quad") are
// refused before anything is written.
TEST_F(SampleBundleTest, TheEmittersMotionCollisionTrailsLightsOrMeshWithoutTheEmitterAreRefused)
{
    struct Case
    {
        bool contentbuilder::SampleOptions::* option;
        const char* message;
        bool contentbuilder::SampleOptions::* with = nullptr;
    };
    const Case cases[] = {
        {&contentbuilder::SampleOptions::emitterMotion, "--emitter-motion needs --emitter"},
        {&contentbuilder::SampleOptions::emitterCollision, "--emitter-collision needs --emitter"},
        {&contentbuilder::SampleOptions::emitterTrails, "--emitter-trails needs --emitter"},
        {&contentbuilder::SampleOptions::emitterLights, "--emitter-lights needs --emitter"},
        {&contentbuilder::SampleOptions::emitterMesh, "--emitter-mesh needs --emitter"},
        {&contentbuilder::SampleOptions::splash, "--splash needs --sprites"},
        {&contentbuilder::SampleOptions::probes, "--probes and --shadows", &contentbuilder::SampleOptions::shadows},
        {&contentbuilder::SampleOptions::sky, "--sky draws the sample's \"Quad\" reflective", &contentbuilder::SampleOptions::shadows},
        {&contentbuilder::SampleOptions::sky, "--sky draws the sample's \"Quad\" reflective", &contentbuilder::SampleOptions::probes},
        {&contentbuilder::SampleOptions::deferred, "--deferred draws the sample's \"Quad\" with its own shader", &contentbuilder::SampleOptions::sky},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        contentbuilder::SampleOptions options;
        options.*c.option = true;
        if (c.with != nullptr)
            options.*c.with = true;
        std::string error;
        EXPECT_FALSE(contentbuilder::WriteSampleBundle(m_Bundle, options, error));
        EXPECT_NE(std::string::npos, error.find(c.message)) << error;
        EXPECT_FALSE(Exists(m_Data));
    }
}

// The emitter's trails: the particle renderer's second material, "SampleTrailMaterial", on the
// particle shader, in the shared assets beside the particle material.
TEST_F(SampleBundleTest, TheEmittersTrailsAreDrawnWithASecondMaterialOnTheParticleShader)
{
    contentbuilder::SampleOptions options;
    options.emitter = true;
    options.emitterTrails = true;
    Write(options);
    Material* particles = dynamic_cast<Material*>(Read("sharedassets0.assets", contentbuilder::kParticleMaterialLocalID));
    Material* trails = dynamic_cast<Material*>(Read("sharedassets0.assets", contentbuilder::kParticleTrailMaterialLocalID));
    ASSERT_NE(nullptr, particles);
    ASSERT_NE(nullptr, trails);
    EXPECT_STREQ("SampleTrailMaterial", trails->GetName());
    ASSERT_NE(nullptr, trails->GetShader());
    EXPECT_STREQ("Sample/Particle", trails->GetShader()->GetName());
    EXPECT_EQ(particles->GetShader(), trails->GetShader());
    PreloadData* sharedPreload = dynamic_cast<PreloadData*>(Read("sharedassets0.assets", 1));
    ASSERT_NE(nullptr, sharedPreload);
    const auto& assets = sharedPreload->GetAssets();
    EXPECT_TRUE(std::any_of(assets.begin(), assets.end(), [trails](const PPtr<Object>& asset) { return asset.GetInstanceID() == trails->GetInstanceID(); }))
        << "the trail material is preloaded";
}

TEST_F(SampleBundleTest, AnotherManagerCanTakeTheBuildSettingsSlot)
{
    contentbuilder::SampleOptions options;
    options.managerInBuildSettingsSlot = ClassID::TagManager;
    Write(options);
    Object* wrong = Read("globalgamemanagers", kBuildSettingsSlot + 1);
    ASSERT_NE(nullptr, wrong);
    EXPECT_TRUE(wrong->Is(TYPEOF(TagManager)));
}

// Every bundle holds the analytics manager in slot 20, with or without connect settings.
TEST_F(SampleBundleTest, EveryBundleHoldsTheAnalyticsManager)
{
    Write(contentbuilder::SampleOptions());
    Object* analytics = Read("globalgamemanagers", kVeltoAnalyticsManagerSlot + 1);
    ASSERT_NE(nullptr, analytics);
    EXPECT_TRUE(analytics->Is(TYPEOF(VeltoAnalyticsManager)));
}

// Connect settings only on request: test mode, init mode 0 and the two endpoints, in slot 21.
TEST_F(SampleBundleTest, TheSampleCarriesNoConnectSettings)
{
    Write(contentbuilder::SampleOptions());
    EXPECT_EQ(nullptr, Read("globalgamemanagers", kVeltoConnectSettingsSlot + 1));
}

TEST_F(SampleBundleTest, AConnectTestBundleCarriesTestModeSettingsWithItsEndpoints)
{
    contentbuilder::SampleOptions options;
    options.connectTest = true;
    options.connectTestConfigUrl = "http://127.0.0.1:8123/config";
    options.connectTestEventsUrl = "http://127.0.0.1:8123/v1/events";
    Write(options);
    auto* connect = dynamic_cast<VeltoConnectSettings*>(Read("globalgamemanagers", kVeltoConnectSettingsSlot + 1));
    ASSERT_NE(nullptr, connect);
    EXPECT_TRUE(connect->m_TestMode);
    EXPECT_EQ(0, connect->m_TestInitMode);
    EXPECT_EQ(connect->m_TestConfigUrl, "http://127.0.0.1:8123/config");
    EXPECT_EQ(connect->m_TestEventUrl, "http://127.0.0.1:8123/v1/events");
    EXPECT_FALSE(connect->m_PerformanceReportingSettings.IsEnabled());
}

// Every bundle holds the performance reporting manager in slot 23; --performance-reporting turns
// performance reporting on in the connect test settings, and needs them; --no-vsync leaves the
// frames to the target frame rate.
TEST_F(SampleBundleTest, EveryBundleHoldsThePerformanceReportingManagerAndTheConnectTestCanEnableIt)
{
    contentbuilder::SampleOptions options;
    options.connectTest = true;
    options.connectTestConfigUrl = "http://127.0.0.1:8123/config";
    options.connectTestEventsUrl = "http://127.0.0.1:8123/v1/events";
    options.connectTestPerformanceReporting = true;
    options.noVSync = true;
    Write(options);
    auto* quality = dynamic_cast<QualitySettings*>(Read("globalgamemanagers", kQualitySettingsSlot + 1));
    ASSERT_NE(nullptr, quality);
    for (const QualitySetting& level : quality->GetLevels())
        EXPECT_EQ(level.vSyncCount, 0) << level.name.c_str();
    Object* performance = Read("globalgamemanagers", kPerformanceReportingManagerSlot + 1);
    ASSERT_NE(nullptr, performance);
    EXPECT_TRUE(performance->Is(TYPEOF(PerformanceReportingManager)));
    auto* connect = dynamic_cast<VeltoConnectSettings*>(Read("globalgamemanagers", kVeltoConnectSettingsSlot + 1));
    ASSERT_NE(nullptr, connect);
    EXPECT_TRUE(connect->m_PerformanceReportingSettings.IsEnabled());
    EXPECT_FALSE(connect->m_VeltoAnalyticsSettings.IsEnabled());

    contentbuilder::SampleOptions alone;
    alone.connectTestPerformanceReporting = true;
    std::string error;
    EXPECT_FALSE(contentbuilder::CheckSampleOptions(alone, error));
    EXPECT_EQ(error, "--performance-reporting needs --connect-test: it is a switch of the connect settings");
}

// Text resources: each a text asset of "resources.assets" that the resource manager lists under its
// path lower-cased, read back with its name and text.
TEST_F(SampleBundleTest, TextResourcesAreListedByTheResourceManagerUnderTheirPaths)
{
    contentbuilder::SampleOptions options;
    options.textResources = {{"Texts/Held", "held text"}, {"Dropped", "dropped text"}};
    Write(options);
    ResourceManager* resources = static_cast<ResourceManager*>(Read("globalgamemanagers", kResourceManagerSlot + 1));
    ASSERT_NE(nullptr, resources);
    for (const contentbuilder::SampleOptions::TextResource& resource : options.textResources)
    {
        const ResourceManager::Range range = resources->FindResource(core::string(resource.path.c_str()));
        ASSERT_EQ(1, range.second - range.first) << resource.path;
        TextAsset* text = dynamic_cast<TextAsset*>(ResolveInstanceID(range.first->second.GetInstanceID()));
        ASSERT_NE(nullptr, text) << resource.path;
        EXPECT_EQ(resource.path, text->GetName());
        EXPECT_EQ(resource.text, std::string(text->GetScriptText().c_str()));
        EXPECT_TRUE(text->IsPersistent());
    }
    EXPECT_TRUE(IsFileCreated(core::string((m_Data + "/resources.assets").c_str())));
}

namespace
{
    // Compiles one stage of a program text (the stage's define follows the version line); "" when it
    // compiles, else the info log.
    std::string CompileStage(ApiGLES& api, GLenum kind, const std::string& text, const char* stage, GLuint& shader)
    {
        auto createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(api.GetEntry(kGL_glCreateShader));
        auto shaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(api.GetEntry(kGL_glShaderSource));
        auto compileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(api.GetEntry(kGL_glCompileShader));
        auto getShaderiv = reinterpret_cast<PFNGLGETSHADERIVPROC>(api.GetEntry(kGL_glGetShaderiv));
        auto getShaderInfoLog = reinterpret_cast<PFNGLGETSHADERINFOLOGPROC>(api.GetEntry(kGL_glGetShaderInfoLog));
        const size_t firstLine = text.find('\n') + 1;
        const std::string source = text.substr(0, firstLine) + "#define " + stage + "\n" + text.substr(firstLine);
        const char* sources[] = {source.c_str()};
        shader = createShader(kind);
        shaderSource(shader, 1, sources, nullptr);
        compileShader(shader);
        GLint compiled = 0;
        getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled)
            return "";
        char log[2048] = {};
        getShaderInfoLog(shader, sizeof(log), nullptr, log);
        return std::string(stage) + ": " + log;
    }
}

// The sample shaders' texts (the colored one, every pass of the sample scene's lit texture, every
// variant of the two UI shaders, the splash's GUI texture shader, the shadow sample's lit shader,
// the screen-space shadows shader, the three cube-map shaders, the sky sample's sky and reflective
// shaders, the deferred sample's shader and the built-in shaders of the deferred paths, motion vectors,
// halos and flares) each hold both stages as GLSL ES 3.00 that the headless Mesa context compiles and links.
TEST(SampleShaderProgram, BothStagesCompileAndLinkOnTheHeadlessContext)
{
    InstallEGLLayer();
    GetGlobalBootConfig().Parse("force-gfx-direct=1\n", nullptr, 0);
    GfxDevice* device = InitializeGfxDevice();
    ASSERT_NE(nullptr, device);
    ApiGLES& api = static_cast<GfxDeviceGLES*>(device)->GetApi();
    std::vector<std::pair<std::string, std::string>> programs;
    for (const contentbuilder::ShaderAssetDescription& description :
         {contentbuilder::MakeSampleShaderDescription(), contentbuilder::MakeLitTextureShaderDescription(),
          contentbuilder::MakeUIDefaultShaderDescription(false), contentbuilder::MakeUIDefaultShaderDescription(true),
          contentbuilder::MakeGUITextureShaderDescription(), contentbuilder::MakeShadowLitShaderDescription(),
          contentbuilder::MakeScreenSpaceShadowsShaderDescription(), contentbuilder::MakeCubeCopyShaderDescription(),
          contentbuilder::MakeCubeBlurShaderDescription(), contentbuilder::MakeCubeBlendShaderDescription(),
          contentbuilder::MakeSixSidedSkyShaderDescription(), contentbuilder::MakeReflectiveShaderDescription(),
          contentbuilder::MakeDeferredLitTextureShaderDescription(), contentbuilder::MakeDeferredShadingShaderDescription(),
          contentbuilder::MakeDeferredReflectionsShaderDescription(), contentbuilder::MakeLegacyDeferredLightingShaderDescription(),
          contentbuilder::MakeDepthNormalsShaderDescription(), contentbuilder::MakeMotionVectorsShaderDescription(),
          contentbuilder::MakeLightHaloShaderDescription(), contentbuilder::MakeLensFlareShaderDescription(),
          contentbuilder::MakeStencilWriteShaderDescription(), contentbuilder::MakeCombineDepthNormalsShaderDescription(),
          contentbuilder::GUIBuiltinShaders()[0].describe(), contentbuilder::GUIBuiltinShaders()[1].describe(),
          contentbuilder::GUIBuiltinShaders()[2].describe(), contentbuilder::GUIBuiltinShaders()[3].describe(),
          contentbuilder::MakeGIDebugTextureUVShaderDescription(), contentbuilder::MakeGIUnlitColorShaderDescription(),
          contentbuilder::MakeGIDebugUVsAsPositionsShaderDescription()})
        for (const contentbuilder::ShaderPassDescription& pass : description.subShaders[0].passes)
            for (const contentbuilder::ShaderVariantDescription& variant : pass.variants)
            {
                std::string name = description.name + " " + pass.name;
                for (const auto& [tag, value] : pass.tags)
                    name += " " + value;
                for (const std::string& keyword : variant.keywords)
                    name += " " + keyword;
                programs.push_back({name, variant.programText});
            }
    for (const auto& [name, text] : programs)
    {
        SCOPED_TRACE(name);
        GLuint vertex = 0, fragment = 0;
        EXPECT_EQ("", CompileStage(api, GL_VERTEX_SHADER, text, "VERTEX", vertex));
        EXPECT_EQ("", CompileStage(api, GL_FRAGMENT_SHADER, text, "FRAGMENT", fragment));

        auto createProgram = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(api.GetEntry(kGL_glCreateProgram));
        auto attachShader = reinterpret_cast<PFNGLATTACHSHADERPROC>(api.GetEntry(kGL_glAttachShader));
        auto linkProgram = reinterpret_cast<PFNGLLINKPROGRAMPROC>(api.GetEntry(kGL_glLinkProgram));
        auto getProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVPROC>(api.GetEntry(kGL_glGetProgramiv));
        auto deleteProgram = reinterpret_cast<PFNGLDELETEPROGRAMPROC>(api.GetEntry(kGL_glDeleteProgram));
        auto deleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(api.GetEntry(kGL_glDeleteShader));
        const GLuint program = createProgram();
        attachShader(program, vertex);
        attachShader(program, fragment);
        linkProgram(program);
        GLint linked = 0;
        getProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(GL_TRUE, linked);
        deleteProgram(program);
        deleteShader(vertex);
        deleteShader(fragment);
    }

    DestroyGfxDevice();
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThread(CurrentThreadID());
    ShutdownDisplayForGLES();
    ResetGfxDeviceServices();
    ResetGLESServices();
    GetGlobalBootConfig().Clear();
    CleanupGraphicsCaps();
    InitializeGraphicsCaps();
}

// The splash bundle's player settings show the splash with its background, style, overlay and one
// 3-second logo (the GUI texture shader it draws with is shown in use by the player's process test).
TEST_F(SampleBundleTest, TheSplashBundleShowsTheSplashWithItsOneLogo)
{
    contentbuilder::SampleOptions options;
    options.sprites = true;
    options.splash = true;
    Write(options);
    PlayerSettings* settings = static_cast<PlayerSettings*>(Read("globalgamemanagers", kPlayerSettingsSlot + 1));
    ASSERT_NE(nullptr, settings);
    const SplashScreenSettings& read = settings->GetSplashScreen();
    EXPECT_TRUE(read.m_ShowVeltoSplashScreen);
    EXPECT_TRUE(read.m_SplashScreenBackgroundColor == ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f));
    EXPECT_EQ(read.m_SplashScreenLogoStyle, 1);
    EXPECT_EQ(read.m_SplashScreenOverlayOpacity, 1.0f);
    ASSERT_EQ(read.m_SplashScreenLogos.size(), 1u);
    EXPECT_NE(read.m_SplashScreenLogos[0].logo.instanceID, 0);
    EXPECT_EQ(read.m_SplashScreenLogos[0].duration, 3.0f);
}

// The cube-map rendering finds its three shaders by name in every bundle, the deferred paths their
// meshes: the default resources hold them under their names (the name table's references into that file resolve only where the
// player mounts it, under the library folder).
TEST_F(SampleBundleTest, TheCubeMapShadersAndTheLightVolumesAreBuiltinsOfTheDefaultResources)
{
    Write(contentbuilder::SampleOptions());
    for (const auto& [name, localID] : {std::pair{contentbuilder::kCubeBlendShaderName, contentbuilder::kCubeBlendShaderLocalID},
                                        std::pair{contentbuilder::kCubeCopyShaderName, contentbuilder::kCubeCopyShaderLocalID},
                                        std::pair{contentbuilder::kCubeBlurShaderName, contentbuilder::kCubeBlurShaderLocalID}})
    {
        SCOPED_TRACE(name);
        Shader* stored = dynamic_cast<Shader*>(Read("velto default resources", localID));
        ASSERT_NE(nullptr, stored);
        EXPECT_STREQ(name, stored->GetName());
    }
    // So do the light volumes and the probes' box, at the ids the built-in resource table gives them.
    for (const contentbuilder::DeferredBuiltinMesh& entry : contentbuilder::kDeferredBuiltinMeshes)
    {
        SCOPED_TRACE(entry.name);
        Mesh* stored = dynamic_cast<Mesh*>(Read("velto default resources", entry.localID));
        ASSERT_NE(nullptr, stored);
        EXPECT_STREQ(entry.name, stored->GetName());
        EXPECT_GT(stored->GetSharedData().m_IndexBuffer.size(), 0u);
    }
}

// Every other bundle keeps the splash off, so that its pictures show its scenes from the first frame.
TEST_F(SampleBundleTest, TheSpriteSampleAloneKeepsTheSplashOff)
{
    contentbuilder::SampleOptions options;
    options.sprites = true;
    Write(options);
    PlayerSettings* settings = static_cast<PlayerSettings*>(Read("globalgamemanagers", kPlayerSettingsSlot + 1));
    ASSERT_NE(nullptr, settings);
    EXPECT_FALSE(settings->GetSplashScreen().m_ShowVeltoSplashScreen);
}

// The UI sample's first scene is "UISample": the sample's camera, then "Canvas", an enabled overlay
// canvas of scale factor 1 on a rect transform in the UI layer, and none of the sample's other objects.
TEST_F(SampleBundleTest, TheUISampleHoldsTheCameraAndAnOverlayCanvas)
{
    contentbuilder::SampleOptions options;
    options.uiSample = true;
    Write(options);
    BuildSettings* build = static_cast<BuildSettings*>(Read("globalgamemanagers", kBuildSettingsSlot + 1));
    ASSERT_NE(nullptr, build);
    ASSERT_EQ(1, build->GetSceneCount());
    EXPECT_STREQ("Assets/Scenes/UISample.scene", build->GetScenePath(0).c_str());
    std::vector<std::string> names;
    GameObject* canvasObject = nullptr;
    for (int64_t id = 1; id < 20; ++id)
    {
        if (GameObject* go = dynamic_cast<GameObject*>(Read("level0", id)))
        {
            names.push_back(go->GetName());
            if (names.back() == contentbuilder::kUISampleCanvasName)
                canvasObject = go;
        }
    }
    // Later UI samples add their objects after these two.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{"Main Camera", "Canvas"}), std::vector<std::string>(names.begin(), names.begin() + 2));
    for (const char* sampleObject : {"Sample", "Ground", "Crate", "Speaker", "Quad"})
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), sampleObject)) << sampleObject;
    // The canvas's two controls.
    for (const char* control : {"Image", "Label"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), control)) << control;
    ASSERT_NE(nullptr, canvasObject);
    EXPECT_EQ(5u, canvasObject->GetLayer());
    EXPECT_NE(nullptr, canvasObject->QueryComponent(TYPEOF(RectTransform)));
    UI::Canvas* canvas = canvasObject->QueryComponent<UI::Canvas>();
    ASSERT_NE(nullptr, canvas);
    EXPECT_EQ(UI::kRenderModeScreenSpaceOverlay, canvas->GetStoredRenderMode());
    EXPECT_EQ(1.0f, canvas->GetScaleFactor());
    EXPECT_TRUE(canvas->GetEnabled());
}

// A pass state value taken from a named property is stored under that name and reads back as it.
TEST(UIShaderDescription, TheDepthTestReadsTheGlobalGUIModeByName)
{
    const contentbuilder::ShaderAssetDescription description = contentbuilder::MakeUIDefaultShaderDescription(false);
    SerializedShader shader;
    contentbuilder::FillSerializedShader(description, shader);
    const SerializedShaderState& state = shader.m_SubShaders[0].m_Passes[0].m_State;
    FastPropertyName mode;
    mode.Init("velto_GUIZTestMode");
    EXPECT_EQ(mode.index, state.zTest.name);
    EXPECT_EQ(-1, state.zWrite.name);
    EXPECT_EQ(0.0f, state.zWrite.val);
    EXPECT_EQ(0.0f, state.culling.val);

    const std::vector<uint8_t> bytes = contentbuilder::WriteShaderObjectData(description);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryStreamReader reader(stored.data(), stored.size());
    StreamReadTransfer transfer(reader);
    core::string name;
    transfer.Transfer(name, "m_Name");
    SerializedShader readBack;
    readBack.Transfer(transfer);
    EXPECT_EQ(mode.index, readBack.m_SubShaders[0].m_Passes[0].m_State.zTest.name);
    EXPECT_EQ(-1, readBack.m_SubShaders[0].m_Passes[0].m_State.zWrite.name);
}

// The character's body: the cylinder "Body" in the shared assets, skinned to the three bones by
// their bind poses (each bone 2/3 above the last) and path name hashes, every vertex fully weighted
// to the bone its ring lies on (half each at the joints); and "Body" under "Character".
namespace
{
    class CharacterBundleTest : public SampleBundleTest
    {
    protected:
        void ExpectBody(bool optimized);
    };
}

void CharacterBundleTest::ExpectBody(bool optimized)
{
    contentbuilder::SampleOptions options;
    options.character = true;
    options.optimizedCharacter = optimized;
    Write(options);
    Mesh* body = dynamic_cast<Mesh*>(Read("sharedassets0.assets", contentbuilder::kCharacterBodyMeshLocalID));
    ASSERT_NE(nullptr, body);
    EXPECT_STREQ("Body", body->GetName());
    constexpr int columns = contentbuilder::kCharacterBodySides + 1, rows = contentbuilder::kCharacterBodyRings + 1;
    ASSERT_EQ(uint32_t(columns * rows), body->GetVertexCount());
    EXPECT_EQ(uint32_t(6 * contentbuilder::kCharacterBodySides * contentbuilder::kCharacterBodyRings), body->GetSubMesh(0).indexCount);
    const AABB bounds = body->GetLocalAABB();
    EXPECT_NEAR(1.0f, bounds.m_Center.y, 1e-5f);
    EXPECT_NEAR(1.0f, bounds.m_Extent.y, 1e-5f);
    EXPECT_NEAR(0.15f, bounds.m_Extent.x, 1e-5f);
    ASSERT_EQ(3u, body->GetBindposes().size());
    ASSERT_EQ(3u, body->GetBoneNameHashes().size());
    const char* const paths[] = {"Bone0", "Bone0/Bone1", "Bone0/Bone1/Bone2"};
    for (int bone = 0; bone < 3; ++bone)
    {
        EXPECT_NEAR(-2.0f / 3.0f * float(bone), body->GetBindposes()[size_t(bone)].GetPosition().y, 1e-5f) << bone;
        EXPECT_EQ(animationwriter::NameID(paths[bone]), body->GetBoneNameHashes()[size_t(bone)]) << bone;
    }
    EXPECT_EQ(animationwriter::NameID("Bone0"), body->GetRootBoneNameHash());
    const BoneWeights4* weights = static_cast<const BoneWeights4*>(body->GetBoneWeights(4));
    ASSERT_NE(nullptr, weights);
    // A ring on Bone0, a joint and a ring on Bone2.
    for (const auto& [ring, first, second, weight] : {std::tuple{1, 0, 0, 1.0f}, std::tuple{4, 0, 1, 0.5f}, std::tuple{11, 2, 0, 1.0f}})
    {
        const BoneWeights4& w = weights[ring * columns + 5];
        EXPECT_EQ(first, w.boneIndex[0]) << "ring " << ring;
        EXPECT_FLOAT_EQ(weight, w.weight[0]) << "ring " << ring;
        EXPECT_FLOAT_EQ(1.0f - weight, w.weight[1]) << "ring " << ring;
        if (weight < 1.0f)
            EXPECT_EQ(second, w.boneIndex[1]) << "ring " << ring;
    }

    std::vector<std::string> names;
    std::vector<int32_t> boneIDs;
    GameObject* bodyObject = nullptr;
    Animator* animator = nullptr;
    for (int64_t id = 1; id < 96; ++id)
    {
        Object* object = Read("level0", id);
        if (GameObject* go = dynamic_cast<GameObject*>(object))
        {
            names.push_back(go->GetName());
            bodyObject = names.back() == "Body" ? go : bodyObject;
            if (names.back().rfind("Bone", 0) == 0)
                boneIDs.push_back(go->QueryComponent<Transform>()->GetInstanceID());
        }
        animator = animator != nullptr ? animator : dynamic_cast<Animator*>(object);
    }
    ASSERT_NE(nullptr, bodyObject);
    ASSERT_NE(nullptr, animator);
    EXPECT_EQ(!optimized, animator->GetHasTransformHierarchy());
    EXPECT_EQ(optimized ? 0 : 1, int(std::count(names.begin(), names.end(), "Bone2")));
    EXPECT_EQ(optimized ? 0 : 1, int(std::count(names.begin(), names.end(), "Tip")));
    Transform* parent = bodyObject->QueryComponent<Transform>()->GetParent();
    ASSERT_NE(nullptr, parent);
    EXPECT_STREQ("Character", parent->GetGameObject().GetName());

    // The stored renderer, read through the engine's own class: the body's mesh and material, the
    // three bones in bind-pose order with Bone0 as the root (none optimized), the straight body's
    // bounds in the root's space, computed.
    SkinnedMeshRenderer* skinned = bodyObject->QueryComponent<SkinnedMeshRenderer>();
    ASSERT_NE(nullptr, skinned);
    EXPECT_EQ(body->GetInstanceID(), skinned->GetMeshID());
    Material* material = dynamic_cast<Material*>(Read("sharedassets0.assets", contentbuilder::kSampleMaterialLocalID));
    ASSERT_NE(nullptr, material);
    ASSERT_EQ(1, skinned->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), skinned->GetMaterial(0));
    ASSERT_EQ(optimized ? 0u : 3u, boneIDs.size());
    EXPECT_EQ(boneIDs, std::vector<int32_t>(skinned->GetBones().begin(), skinned->GetBones().end()));
    EXPECT_EQ(optimized ? 0 : boneIDs[0], skinned->GetRootBoneID());
    EXPECT_EQ(0, skinned->GetQuality());
    EXPECT_FALSE(skinned->GetUpdateWhenOffscreen());
    EXPECT_TRUE(skinned->GetSkinnedMotionVectors());
    EXPECT_TRUE(skinned->GetBlendShapeWeights().empty());
    EXPECT_FALSE(skinned->GetDirtyAABB());
    EXPECT_EQ(Vector3f(0, 1, 0), skinned->GetStoredAABB().m_Center);
    EXPECT_EQ(Vector3f(0.15f, 1, 0.15f), skinned->GetStoredAABB().m_Extent);
    EXPECT_TRUE(skinned->GetEnabled());
}

TEST_F(CharacterBundleTest, TheBodyIsSkinnedToTheBoneTransforms)
{
    ExpectBody(false);
}

TEST_F(CharacterBundleTest, OptimizedTheBodyHasNoBoneTransformsToFollow)
{
    ExpectBody(true);
}

// The cube mesh: 24 vertices on the unit cube about the origin, each face's two triangles wound to
// face outwards (the sample quad's winding: (a, b, c) faces along (b - a) x (c - a)) and its normals
// pointing the same way.
TEST(ShadowSampleMesh, TheCubesTrianglesAndNormalsFaceOutwards)
{
    Mesh* cube = static_cast<Mesh*>(ProduceObjectFromType(TYPEOF(Mesh), TYPEOF(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, cube);
    contentbuilder::BuildCubeMesh(*cube);
    const SharedMeshData& shared = cube->GetSharedData();
    ASSERT_EQ(24, int(shared.m_VertexData.GetVertexCount()));
    ASSERT_EQ(36u * sizeof(uint16_t), shared.m_IndexBuffer.size());
    EXPECT_EQ(Vector3f(0, 0, 0), cube->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), cube->GetLocalAABB().m_Extent);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(shared.m_IndexBuffer.data());
    const auto position = [&](uint16_t i) { return *reinterpret_cast<const Vector3f*>(shared.m_VertexData.GetChannelPointer(kShaderChannelVertex, i)); };
    const auto normal = [&](uint16_t i) { return *reinterpret_cast<const Vector3f*>(shared.m_VertexData.GetChannelPointer(kShaderChannelNormal, i)); };
    for (int t = 0; t < 12; ++t)
    {
        const Vector3f a = position(indices[t * 3]), b = position(indices[t * 3 + 1]), c = position(indices[t * 3 + 2]);
        const Vector3f facing = Cross(b - a, c - a);
        const Vector3f centroid = (a + b + c) / 3.0f;
        EXPECT_GT(Dot(facing, centroid), 0.0f) << "triangle " << t;
        for (int k = 0; k < 3; ++k)
            EXPECT_GT(Dot(normal(indices[t * 3 + k]), facing), 0.0f) << "triangle " << t;
    }
    DeleteEngineObject(cube);
}

// The deferred paths' light volumes, scaled by a light's range, must hold every point the light
// reaches: each face turned outwards, and the points of the unit sphere (the icosahedron and the
// icosphere) or of the unit-range cone of half-angle 45 degrees (the pyramid, scaled in x and y by
// the cone's tangent) inside every face's plane.
TEST(DeferredBuiltinMeshes, EachLightVolumeFacesOutwardsAndHoldsItsLightsReach)
{
    struct Case
    {
        const char* name;
        size_t triangles;
        bool cone;
    };
    const Case cases[] = {{"icosahedron", 20, false}, {"icosphere", 320, false}, {"pyramid", 6, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = static_cast<Mesh*>(ProduceObjectFromType(TYPEOF(Mesh), TYPEOF(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, mesh);
        ASSERT_TRUE(contentbuilder::BuildDeferredBuiltinMesh(c.name, *mesh));
        const SharedMeshData& shared = mesh->GetSharedData();
        ASSERT_EQ(c.triangles * 3 * sizeof(uint16_t), shared.m_IndexBuffer.size());
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(shared.m_IndexBuffer.data());
        const auto position = [&](uint16_t i) { return *reinterpret_cast<const Vector3f*>(shared.m_VertexData.GetChannelPointer(kShaderChannelVertex, i)); };
        // Points the light reaches: on the unit sphere, or on the cone's axis, rim and cap.
        std::vector<Vector3f> reached;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j < 16; ++j)
            {
                const float polar = (c.cone ? 0.785398f : 3.14159265f) * float(i) / 8.0f, azimuth = 6.2831853f * float(j) / 16.0f;
                const Vector3f direction(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar));
                reached.push_back(direction);
                if (c.cone)
                    reached.push_back(direction * 0.5f);
            }
        const Vector3f inside = c.cone ? Vector3f(0, 0, 0.75f) : Vector3f(0, 0, 0);
        for (size_t t = 0; t < c.triangles; ++t)
        {
            const Vector3f a = position(indices[t * 3]), b = position(indices[t * 3 + 1]), d = position(indices[t * 3 + 2]);
            const Vector3f facing = Normalize(Cross(b - a, d - a));
            EXPECT_GT(Dot(facing, a - inside), 0.0f) << "triangle " << t;
            for (const Vector3f& p : reached)
                EXPECT_LE(Dot(facing, p - a), 1e-4f) << "triangle " << t << " leaves out (" << p.x << ", " << p.y << ", " << p.z << ")";
        }
        DeleteEngineObject(mesh);
    }
    Mesh* unknown = static_cast<Mesh*>(ProduceObjectFromType(TYPEOF(Mesh), TYPEOF(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(contentbuilder::BuildDeferredBuiltinMesh("cone", *unknown));
    DeleteEngineObject(unknown);
}

namespace
{
    class ShadowBundleTest : public SampleBundleTest
    {
    protected:
        // A game object of the first scene by name (the scene's local ids are dense from 1).
        GameObject* Find(const char* name)
        {
            for (int64_t id = 1; id < 200; ++id)
                if (GameObject* go = dynamic_cast<GameObject*>(Read("level0", id)); go != nullptr && std::string(go->GetName()) == name)
                    return go;
            return nullptr;
        }
        void CheckShadowSample(int shadowType);
    };
}

// The shadow sample, lit and unshadowed: the settings that let shadows draw (every quality level's
// shadows 1 at distance 20 with one cascade, the build's "hasShadows", cascaded shadow maps on every
// tier, the screen-space shadows shader named by the graphics settings), the camera at (0, 6, -6)
// looking at the origin, the sun along (1, -1, 0) with the asked shadow type at full strength, the
// floor lying face up and the unit cube at (0, 1.5, 0) in place of the "Quad".
void ShadowBundleTest::CheckShadowSample(int shadowType)
{
    {
        contentbuilder::SampleOptions options;
        options.shadows = true;
        options.shadowType = shadowType;
        Write(options);
        QualitySettings* quality = dynamic_cast<QualitySettings*>(Read("globalgamemanagers", kQualitySettingsSlot + 1));
        ASSERT_NE(nullptr, quality);
        ASSERT_GT(quality->GetLevelCount(), 0);
        for (int level = 0; level < quality->GetLevelCount(); ++level)
        {
            EXPECT_EQ(1, quality->GetLevel(level).shadows);
            EXPECT_EQ(20.0f, quality->GetLevel(level).shadowDistance);
            EXPECT_EQ(1, quality->GetLevel(level).shadowCascades);
        }
        BuildSettings* build = dynamic_cast<BuildSettings*>(Read("globalgamemanagers", kBuildSettingsSlot + 1));
        ASSERT_NE(nullptr, build);
        EXPECT_TRUE(build->HasShadows());
        GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(Read("globalgamemanagers", kGraphicsSettingsSlot + 1));
        ASSERT_NE(nullptr, graphics);
        for (int tier = 0; tier < 3; ++tier)
            EXPECT_TRUE(graphics->GetTierSettings(tier).useCascadedShadowMaps);
        const BuiltinShaderSettings& screenSpace = graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
        EXPECT_EQ(1, screenSpace.mode);
        // The reference names the default resources, which the player mounts under the library folder.
        EXPECT_NE(0, screenSpace.shader.instanceID);
        Shader* collector = dynamic_cast<Shader*>(Read("velto default resources", contentbuilder::kScreenSpaceShadowsShaderLocalID));
        ASSERT_NE(nullptr, collector);
        EXPECT_STREQ(contentbuilder::kScreenSpaceShadowsShaderName, collector->GetName());

        GameObject* camera = Find("Main Camera");
        ASSERT_NE(nullptr, camera);
        Transform* cameraTransform = camera->QueryComponent<Transform>();
        EXPECT_EQ(Vector3f(0, 6, -6), cameraTransform->GetLocalPosition());
        const Vector3f view = RotateVectorByQuat(cameraTransform->GetLocalRotation(), Vector3f(0, 0, 1));
        EXPECT_NEAR(0.0f, view.x, 1e-5f);
        EXPECT_NEAR(-0.70710678f, view.y, 1e-5f);
        EXPECT_NEAR(0.70710678f, view.z, 1e-5f);

        GameObject* sun = Find("Directional Light");
        ASSERT_NE(nullptr, sun);
        const Vector3f shining = RotateVectorByQuat(sun->QueryComponent<Transform>()->GetLocalRotation(), Vector3f(0, 0, 1));
        EXPECT_NEAR(0.70710678f, shining.x, 1e-5f);
        EXPECT_NEAR(-0.70710678f, shining.y, 1e-5f);
        EXPECT_NEAR(0.0f, shining.z, 1e-5f);
        Light* light = sun->QueryComponent<Light>();
        ASSERT_NE(nullptr, light);
        EXPECT_EQ(shadowType, light->GetSharedLightData()->m_Shadows.m_Type);
        EXPECT_EQ(1.0f, light->GetSharedLightData()->m_Shadows.m_Strength);

        GameObject* floor = Find("Floor");
        ASSERT_NE(nullptr, floor);
        Transform* floorTransform = floor->QueryComponent<Transform>();
        const Vector3f up = RotateVectorByQuat(floorTransform->GetLocalRotation(), Vector3f(0, 0, -1));
        EXPECT_NEAR(1.0f, up.y, 1e-5f);
        EXPECT_EQ(Vector3f(0, 0, 0), floorTransform->GetLocalPosition());
        EXPECT_EQ(Vector3f(5, 5, 5), floorTransform->GetLocalScale());
        GameObject* cube = Find("Cube");
        ASSERT_NE(nullptr, cube);
        EXPECT_EQ(Vector3f(0, 1.5f, 0), cube->QueryComponent<Transform>()->GetLocalPosition());
        for (GameObject* drawn : {floor, cube})
        {
            MeshRenderer* renderer = drawn->QueryComponent<MeshRenderer>();
            ASSERT_NE(nullptr, renderer);
            Material* material = dynamic_cast<Material*>(ResolveInstanceID(renderer->GetMaterial(0)));
            ASSERT_NE(nullptr, material);
            ASSERT_NE(nullptr, material->GetShader());
            EXPECT_STREQ("Sample/ShadowLit", material->GetShader()->GetName());
        }
        EXPECT_EQ(nullptr, Find("Quad"));
    }
}

TEST_F(ShadowBundleTest, TheShadowSampleHoldsTheCubeTheFloorAndTheShadowedSun) { CheckShadowSample(1); }

TEST_F(ShadowBundleTest, TheUnshadowedVariantDiffersOnlyInTheSunsShadowType) { CheckShadowSample(0); }

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"

// The Metal platform blob of the sample's shaders and the built-in ones: each Metal sub-program of
// the parsed form names its own entry (vertex type 23, fragment type 24) holding the Metal program
// data, and what the entry declares (constant buffer binding, textures, vertex inputs) is what the
// source's functions name.
TEST(SampleShaderProgram, MetalEntriesHoldTheProgramsAndWhatTheirSourcesDeclare)
{
    const std::vector<contentbuilder::ShaderAssetDescription> descriptions = {
        contentbuilder::MakeLitTextureShaderDescription(), contentbuilder::MakeErrorShaderDescription(), contentbuilder::MakeClearShaderDescription(),
        contentbuilder::MakeBlitCopyShaderDescription("Hidden/BlitCopy"), contentbuilder::MakeBlitCopyShaderDescription("Hidden/BlitCopyDepth")};
    mtl::Device device;
    for (const contentbuilder::ShaderAssetDescription& description : descriptions)
    {
        SCOPED_TRACE(description.name);
        const contentbuilder::ShaderBlobArrays arrays = contentbuilder::BuildShaderBlobArrays(description);
        ASSERT_EQ((std::vector<uint32_t>{9, 5, contentbuilder::kMetalShaderPlatform}), arrays.platforms);
        const std::vector<uint8_t> blob = contentbuilder::BuildMetalProgramBlob(description);
        EXPECT_EQ(blob.size(), arrays.decompressedLengths[2]);
        SerializedShader parsed;
        contentbuilder::FillSerializedShader(description, parsed);
        int metalPrograms = 0;
        for (const SerializedPass& pass : parsed.m_SubShaders[0].m_Passes)
        {
            for (int stage : {int(kSerializedStageVertex), int(kSerializedStageFragment)})
            {
                const bool vertex = stage == kSerializedStageVertex;
                int glesPrograms = 0;
                for (const SerializedSubProgram& record : pass.m_Programs[stage].m_SubPrograms)
                {
                    if (record.m_GpuProgramType == int32_t(contentbuilder::kShaderBlobProgramType))
                    {
                        ++glesPrograms;
                        continue;
                    }
                    ++metalPrograms;
                    EXPECT_EQ(vertex ? 23 : 24, record.m_GpuProgramType);
                    const uint8_t* data = nullptr;
                    uint32_t length = 0;
                    ASSERT_TRUE(FindProgramBlobEntry(blob.data(), blob.size(), record.m_BlobIndex, data, length));
                    std::unique_ptr<SerializedSubProgram> entry(ParseSubProgramEntry(data, data + length, nullptr));
                    ASSERT_NE(nullptr, entry);
                    EXPECT_EQ(record.m_GpuProgramType, entry->m_GpuProgramType);
                    const dynamic_array<uint8_t>& code = entry->m_ProgramCode;
                    ASSERT_GT(code.size(), 36u);
                    uint32_t header[4];
                    std::memcpy(header, code.data(), sizeof(header));
                    EXPECT_EQ(0xF00DCAFEu, header[0]);
                    EXPECT_EQ(36u, header[1]);
                    EXPECT_EQ(2u, header[2]);
                    const std::string name(reinterpret_cast<const char*>(code.data() + 36));
                    EXPECT_EQ(header[3], 36u + name.size() + 1);
                    const std::string source(code.begin() + header[3], code.end());

                    mtl::ErrorRef error;
                    mtl::LibraryRef library = device.NewLibraryWithSource(source, nullptr, &error);
                    ASSERT_NE(nullptr, library) << (error != nullptr ? error->LocalizedFailureReason() : "") << "\n" << source;
                    mtl::FunctionRef function = library->NewFunctionWithName(name);
                    ASSERT_NE(nullptr, function) << source;
                    EXPECT_EQ(vertex ? mtl::kFunctionTypeVertex : mtl::kFunctionTypeFragment, function->GetFunctionType());
                    for (const mtl::FunctionArgument& argument : function->Arguments())
                    {
                        SCOPED_TRACE(argument.name);
                        if (argument.kind == mtl::kArgumentBuffer)
                        {
                            ASSERT_EQ(1u, entry->m_ConstantBufferBindings.size());
                            EXPECT_EQ(argument.index, entry->m_ConstantBufferBindings[0].m_Index);
                            EXPECT_EQ(vertex ? "VGlobals" : "FGlobals", std::string(entry->m_ConstantBufferBindings[0].m_Name.c_str()));
                            ASSERT_EQ(1u, entry->m_ConstantBuffers.size());
                            for (const VectorParameter& parameter : entry->m_ConstantBuffers[0].m_VectorParams)
                                EXPECT_LE(parameter.m_Index + 16, entry->m_ConstantBuffers[0].m_Size);
                            for (const MatrixParameter& parameter : entry->m_ConstantBuffers[0].m_MatrixParams)
                                EXPECT_LE(parameter.m_Index + 64, entry->m_ConstantBuffers[0].m_Size);
                        }
                        else
                        {
                            const bool found = std::any_of(entry->m_TextureParams.begin(), entry->m_TextureParams.end(), [&](const TextureParameter& texture) {
                                return (argument.kind == mtl::kArgumentTexture ? texture.m_Index : texture.m_SamplerIndex) == argument.index;
                            });
                            EXPECT_TRUE(found);
                        }
                    }
                    // Every stage-in attribute is a channel the vertex entry and its record bind, as vertex
                    // input (target 13 + attribute), the form the program loading maps to attributes.
                    for (const mtl::FunctionAttribute& attribute : function->VertexAttributes())
                    {
                        for (const ParserBindChannels* channels : {static_cast<const ParserBindChannels*>(&entry->m_Channels), &record.m_Channels})
                        {
                            const bool bound = std::any_of(channels->m_Channels.begin(), channels->m_Channels.end(),
                                                           [&](const ShaderBindChannel& channel) { return channel.target == 13 + attribute.attributeIndex; });
                            EXPECT_TRUE(bound) << attribute.name;
                        }
                    }
                }
                // The OpenGL ES programs stay one per variant.
                EXPECT_EQ(int(pass.m_Programs[stage].m_SubPrograms.size()) / 2, glesPrograms);
            }
        }
        EXPECT_GT(metalPrograms, 0);
    }
}

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/ShaderProgramLoad.h"

// What the engine's program loading makes of the lit texture's Metal entries: the stage's constant
// buffer with its binding, the built-in matrices found in it, and the fragment stage's texture.
TEST(SampleShaderProgram, MetalEntriesLoadIntoParameterTablesWithTheirBuffers)
{
    const contentbuilder::ShaderAssetDescription description = contentbuilder::MakeLitTextureShaderDescription();
    const std::vector<uint8_t> blob = contentbuilder::BuildMetalProgramBlob(description);
    SerializedShader parsed;
    contentbuilder::FillSerializedShader(description, parsed);
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    Shader* shader = CreateObjectOfType<Shader>();
    // Without a device no texture unit is known: the Metal device's count.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int textureUnits = caps.features.maxTextureUnits;
    caps.features.maxTextureUnits = 31;
    for (int stage : {int(kSerializedStageVertex), int(kSerializedStageFragment)})
    {
        const SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.back();
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(FindProgramBlobEntry(blob.data(), blob.size(), record.m_BlobIndex, data, length));
        std::unique_ptr<SerializedSubProgram> entry(ParseSubProgramEntry(data, data + length, nullptr));
        ASSERT_NE(nullptr, entry);
        std::vector<int32_t> used;
        Prism::SubProgram* sub = LoadGpuProgramFromShaderBlob(*entry, &used, *shader);
        ASSERT_NE(nullptr, sub);
        const GpuProgramParameters& table = sub->GetParameters();
        ASSERT_EQ(1u, table.m_ConstantBuffers.size());
        const GpuProgramParameters::ConstantBuffer& buffer = table.m_ConstantBuffers[0];
        EXPECT_EQ(0, buffer.bindIndex);
        if (stage == kSerializedStageVertex)
        {
            EXPECT_EQ(ShaderPropertyNameToID("VGlobals"), buffer.nameID);
            EXPECT_EQ(144u, buffer.size);
            const uint64_t key = (uint64_t)buffer.size << 32 | (uint32_t)buffer.nameID;
            EXPECT_EQ(0, table.m_BuiltinMatrices[0].location);   // object to world
            EXPECT_EQ(key, table.m_BuiltinMatrices[0].constantBufferKey);
            EXPECT_EQ(64, table.m_BuiltinMatrices[5].location);  // view-projection
            EXPECT_EQ(key, table.m_BuiltinMatrices[5].constantBufferKey);
            EXPECT_TRUE(table.m_Textures.empty());
            // Position, normal and texture coordinate bound to the attributes the function reads.
            EXPECT_EQ(0, sub->m_TexcoordForChannel[0]);
            EXPECT_EQ(1, sub->m_TexcoordForChannel[1]);
            EXPECT_EQ(4, sub->m_TexcoordForChannel[4]);
            EXPECT_EQ(-1, sub->m_TexcoordForChannel[3]);
        }
        else
        {
            EXPECT_EQ(ShaderPropertyNameToID("FGlobals"), buffer.nameID);
            EXPECT_EQ(144u, buffer.size);
            ASSERT_EQ(1u, table.m_Textures.size());
            EXPECT_EQ(ShaderPropertyNameToID("_MainTex"), table.m_Textures[0].nameID);
            EXPECT_EQ(0, table.m_Textures[0].index);
            EXPECT_EQ(0, table.m_Textures[0].samplerIndex);
        }
        Prism::DestroySubProgramObject(sub);
    }
    caps.features.maxTextureUnits = textureUnits;
    DeleteEngineObject(shader);
}
