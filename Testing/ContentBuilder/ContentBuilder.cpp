/*
 * Builds a whole player bundle in memory and writes it as one archive, "Data/data.velto3d", with a
 * few loose files beside it. WriteSampleBundle makes real engine objects through BuiltObjects,
 * hands them to one SerializedFileWriter per bundle file, and builds those writers at the end.
 * References between files work by pairs: MapObjectToFile names a file and local id for an
 * instance id, and the object has to be added to that file under the same id. While script fields
 * are written, the bundle's own script manager may sit in the engine's manager slot; it leaves
 * again before the built objects are deleted. Optional samples have a structure that carries their
 * objects from the scene step to the shared assets step.
 */
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/LaunchScreenWriter.h"
#include "Testing/ContentBuilder/GUISkinWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <sys/stat.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Modules/Networking/MasterServerInterface.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "ManagedApi/AnalyticsTracker/AnalyticsEventTracker.h"
#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Misc/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Testing/AnimationWriter/LegacyClipWriter.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/ContentBuilder/CharacterSampleWriter.h"
#include "Testing/ContentBuilder/DeferredSampleWriter.h"
#include "Testing/ContentBuilder/ParticleSystemWriter.h"
#include "Testing/ContentBuilder/LineTrailSampleWriter.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/ContentBuilder/FlareSampleWriter.h"
#include "Testing/ContentBuilder/ReflectionProbeSampleWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"
#include "Testing/ContentBuilder/StreamedTextureWriter.h"
#include "Testing/ContentBuilder/ProbeSampleWriter.h"
#include "Testing/ContentBuilder/RealtimeGISampleWriter.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"
#include "Testing/ContentBuilder/SpriteSampleWriter.h"
#include "Testing/ContentBuilder/ControlsSceneWriter.h"
#include "Testing/ContentBuilder/LogViewerSampleWriter.h"
#include "Testing/ContentBuilder/WaterSampleWriter.h"
#include "Testing/ContentBuilder/TextSampleWriter.h"
#include "Testing/ContentBuilder/UISampleWriter.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Testing/ContentBuilder/UIShaderWriter.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // Fills a texture the caller made; nothing is created or owned here. On false the texture may
    // already be reset or have storage, but its colours have not been written.
    bool MakeSampleTextureContent(Texture2D& texture)
    {
        texture.Reset();
        // The storage has to exist before the image reference below can point into it.
        if (!texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1))
            return false;
        texture.SetName("SampleTexture");
        // Filter mode 0 is point filtering, so the five colours keep hard edges however large the
        // quad is drawn. Wrap mode 1 differs from the repeating 0 that the texture resources use.
        texture.GetSettingsForWrite().m_FilterMode = 0;
        texture.GetSettingsForWrite().m_WrapU = texture.GetSettingsForWrite().m_WrapV = texture.GetSettingsForWrite().m_WrapW = 1;
        ImageReference pixels;
        // The reference points at the texture's own pixels, so the loop writes straight into them
        // and nothing is copied back.
        if (!texture.GetWritableImageReference(pixels, 0, 0))
            return false;
        static const uint8_t kOrange[4] = {255, 128, 0, 255}, kRed[4] = {255, 0, 0, 255}, kGreen[4] = {0, 255, 0, 255}, kBlue[4] = {0, 0, 255, 255},
                             kWhite[4] = {255, 255, 255, 255};
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                // The four inner texels are orange and the rim is split into quadrants: texel (0,
                // 0) is red, (3, 0) green, (0, 3) blue and (3, 3) white. Each corner has its own
                // colour, which makes a flipped or turned picture recognisable.
                const bool centre = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                const uint8_t* colour = centre ? kOrange : y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
                memcpy(pixels.GetRowPtr(y) + x * 4, colour, 4);
            }
        }
        return true;
    }
}

namespace contentbuilder
{
    namespace
    {
        // The manager slots a player's "globalgamemanagers" holds.
        const int kBundleManagerSlots[] = {kPlayerSettingsSlot, kInputManagerSlot, kTagManagerSlot, kMonoManagerSlot, kGraphicsSettingsSlot,
                                           kTimeManagerSlot, kDelayedCallManagerSlot, kBuildSettingsSlot, kQualitySettingsSlot,
                                           kResourceManagerSlot, kRuntimeInitializeOnLoadManagerSlot, kAudioManagerSlot, kPhysicsManagerSlot,
                                           kScriptMapperSlot, kCloudWebServicesManagerSlot, kVeltoAnalyticsManagerSlot,
                                           kPerformanceReportingManagerSlot};

        // Deletes what the builder produced, in reverse, once the files are built.
        class BuiltObjects
        {
        public:
            // Deletes the objects as one group, because components belong to game objects and a
            // plain loop over the list could delete one twice.
            ~BuiltObjects() { DeleteObjectsTogether(m_Objects); }
            // Makes an object of the type and keeps it for deletion, so callers must not delete
            // what they get. A null type, as a lookup by name may give for an unregistered class,
            // yields null, and nulls are not kept.
            Object* Make(const TypeRecord* type)
            {
                Object* object = type != nullptr ? ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
                if (object != nullptr)
                    m_Objects.push_back(object);
                return object;
            }

        private:
            // In the order of making; DeleteObjectsTogether relies on it to go backwards.
            std::vector<Object*> m_Objects;
        };

        // Null when the class is not registered or the pixels could not be made. A texture that
        // failed halfway still belongs to the built objects.
        Texture2D* MakeSampleTexture(BuiltObjects& built)
        {
            Texture2D* texture = static_cast<Texture2D*>(built.Make(TYPEOF(Texture2D)));
            return texture != nullptr && MakeSampleTextureContent(*texture) ? texture : nullptr;
        }

        // The sample's view, the same in every scene of the sample: the main camera five units back
        // looking along +Z, clearing to blue, forward rendering; the white directional light shining
        // along +Z; the render settings with fog off and a flat black ambient.
        void ConfigureSampleCamera(Camera& camera)
        {
            // Reset supplies every setting that is not named below, so the camera does not depend
            // on how it was produced.
            camera.Reset();
            camera.SetClearFlags(kCameraClearSolidColor);
            camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
            camera.SetAllowHDR(false);
            camera.SetAllowMSAA(false);
            camera.SetRenderingPath(1);
        }
        const Vector3f kSampleCameraPosition(0, 0, -5);
        const Vector3f kSampleSunPosition(0, 3, -3);
        void ConfigureSampleSun(Light& light)
        {
            light.Reset();
            // The type is set on the light's shared data after Reset, which would put the default
            // type back.
            light.GetSharedLightData()->m_Type = kLightDirectional;
            light.SetEnabledFlagInternal(true);
        }
        void ConfigureSampleRenderSettings(RenderSettings& settings)
        {
            settings.Reset();
            settings.m_Fog = false;
            settings.m_AmbientMode = kAmbientFlat;
            // With black ambient and no fog, what a lit object shows comes from the scene's
            // lights.
            settings.m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
            settings.m_AmbientEquatorColor = ColorRGBAf(0, 0, 0, 1);
            settings.m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        }

        // A game object with its transform at the given place.
        GameObject* MakePlacedObject(BuiltObjects& built, const char* name, const Vector3f& position)
        {
            // Makes a root object: no parent is set. Callers add further components and the active
            // flag themselves.
            GameObject* go = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
            Transform* transform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
            if (go == nullptr || transform == nullptr)
                return nullptr;
            go->SetName(name);
            transform->Reset();
            transform->SetSerializedLocalValues(position, Quaternionf::identity, Vector3f::one);
            go->AddComponentInternal(transform);
            return go;
        }

        // The post-processing stack and its eye adaptation profile on the sample's cameras
        // (SampleOptions::eyeAdaptation): the two scripts and the profile asset, kept by
        // "globalgamemanagers.assets".
        struct EyeAdaptationStack
        {
            // These pointers do not own their objects. They stay null unless eye adaptation is
            // asked for, and the methods below use them unchecked, so they may be called only in
            // that case.
            MonoScript* stackScript = nullptr;
            MonoScript* profileScript = nullptr;
            MonoBehaviour* profile = nullptr;

            // The profile's settings once its script's class is loaded: eye adaptation alone, with
            // its default settings.
            void ConfigureProfile()
            {
                // Must run after the profile script's AfterReload, when the script can find its
                // class. Reset drops the name given when the profile was made, which is why the
                // name is set once more.
                profile->Reset();
                profile->SetScript(profileScript->GetInstanceID());
                profile->SetName("SampleEyeAdaptation");
                // Without a managed instance the profile keeps its script and name but stores no
                // settings.
                if (auto* settings = static_cast<PostProcessing::PostProcessingProfile*>(profile->GetInstance()))
                {
                    // The constructor makes the models, so it runs only when the eye adaptation
                    // model is not there yet; enabling a null model would fail.
                    if (settings->eyeAdaptation == nullptr)
                        PostProcessing::PostProcessingProfile_ctor(settings);
                    PostProcessing::PostProcessingModel_set_enabled(settings->eyeAdaptation, true);
                }
            }
            // A camera's stack behaviour drawing with the profile; null when the classes are missing.
            MonoBehaviour* MakeBehaviour(BuiltObjects& built) const
            {
                // Makes a new behaviour on each call, one per camera, while the profile it points
                // at is shared.
                auto* behaviour = static_cast<MonoBehaviour*>(built.Make(TYPEOF(MonoBehaviour)));
                if (behaviour == nullptr)
                    return nullptr;
                behaviour->Reset();
                // The script comes before GetInstance, since the instance is made from the
                // script's class.
                behaviour->SetScript(stackScript->GetInstanceID());
                behaviour->SetEnabledFlagInternal(true);
                // This is a managed reference. For the scene file to store it, the profile must
                // also be mapped there with MapInto.
                if (auto* stack = static_cast<PostProcessing::PostProcessingBehaviour*>(behaviour->GetInstance()))
                    stack->profile = static_cast<PostProcessing::PostProcessingProfile*>(profile->GetInstance());
                return behaviour;
            }
            // Where a scene finds the scripts and the profile.
            void MapInto(serializedwriter::SerializedFileWriter& file, int32_t managerAssets) const
            {
                // The ids are those under which WriteSampleBundle adds the three objects to
                // "globalgamemanagers.assets". The file index belongs to the given writer, so each
                // scene passes its own.
                file.MapObjectToFile(stackScript->GetInstanceID(), managerAssets, kPostStackScriptLocalID);
                file.MapObjectToFile(profileScript->GetInstanceID(), managerAssets, kPostProfileScriptLocalID);
                file.MapObjectToFile(profile->GetInstanceID(), managerAssets, kEyeAdaptationProfileLocalID);
            }
        };

        // The sample's view for a later scene: "Main Camera" (with its audio listener), "Directional
        // Light" and the "Quad" drawing the given mesh and material (the first scene's shared assets),
        // each active, and the render settings; added to the scene from the given local id on. False
        // when a class is missing.
        bool AddSampleView(BuiltObjects& built, serializedwriter::SerializedFileWriter& scene, int32_t meshID, int32_t materialID, int64_t& localID,
                           Component* cameraScript = nullptr)
        {
            // Everything is made before the check, so a false return has added nothing to the
            // scene and left localID as it was. The optional camera script must already be made
            // and configured.
            GameObject* camera = MakePlacedObject(built, "Main Camera", kSampleCameraPosition);
            GameObject* sun = MakePlacedObject(built, "Directional Light", kSampleSunPosition);
            GameObject* quad = MakePlacedObject(built, "Quad", Vector3f(0, 0, 0));
            Camera* cameraComponent = static_cast<Camera*>(built.Make(TYPEOF(Camera)));
            Light* light = static_cast<Light*>(built.Make(TYPEOF(Light)));
            MeshFilter* filter = static_cast<MeshFilter*>(built.Make(TYPEOF(MeshFilter)));
            MeshRenderer* renderer = static_cast<MeshRenderer*>(built.Make(TYPEOF(MeshRenderer)));
            RenderSettings* settings = static_cast<RenderSettings*>(built.Make(TYPEOF(RenderSettings)));
            AudioListener* listener = static_cast<AudioListener*>(built.Make(TYPEOF(AudioListener)));
            if (camera == nullptr || sun == nullptr || quad == nullptr || cameraComponent == nullptr || light == nullptr || filter == nullptr ||
                renderer == nullptr || settings == nullptr || listener == nullptr)
                return false;
            camera->SetTag(kMainCameraTag);
            ConfigureSampleCamera(*cameraComponent);
            camera->AddComponentInternal(cameraComponent);
            // The script is attached before the listener, and components are kept in the order
            // they were added.
            if (cameraScript != nullptr)
                camera->AddComponentInternal(cameraScript);
            // The main camera listens, as in the first scene: a speaker kept across the load is heard.
            listener->Reset();
            listener->SetEnabledFlagInternal(true);
            camera->AddComponentInternal(listener);
            ConfigureSampleSun(*light);
            sun->AddComponentInternal(light);
            filter->Reset();
            // Mesh and material are given as instance ids; the caller must have mapped both into
            // this scene, or the file has no place to refer to.
            filter->SetSharedMesh(meshID);
            quad->AddComponentInternal(filter);
            renderer->Reset();
            renderer->ResetWithContext();
            // The slot count comes before the material, because slot 0 has to exist to be set.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, materialID);
            quad->AddComponentInternal(renderer);
            ConfigureSampleRenderSettings(*settings);
            // AddActiveGameObject moves localID past each object and its components, so the render
            // settings take the first free id afterwards.
            for (GameObject* go : {camera, sun, quad})
                AddActiveGameObject(scene, *go, localID);
            scene.AddObject(*settings, localID++);
            return true;
        }

        bool MakeFolder(const std::string& path)
        {
            // An existing folder counts as success, so a bundle can be written over an earlier
            // one. mkdir makes a single level, so parents must be made first.
            return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
        }
    }

    // Builds a square of side 2 in the XY plane, centred on the origin. A second uv set is stored
    // only on request, and then equals the first.
    void BuildSampleQuad(Mesh& quad, bool secondUVSet)
    {
        quad.SetName("Quad");
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0) |
                                  (secondUVSet ? 1u << kShaderChannelTexCoord1 : 0u);
        quad.ResizeVertices(4, channels);
        // The corners run anticlockwise from the lower left. Mapping -1..1 to 0..1 turns corner
        // (1, -1) into uv (1, 0), so the texture fills the quad exactly once.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        VertexData& data = quad.GetWritableSharedData().m_VertexData;
        for (uint32_t v = 0; v < 4; ++v)
        {
            const float position[3] = {corners[v][0], corners[v][1], 0.0f};
            // The normal points to -Z, where the sample camera stands, and against the light that
            // shines along +Z.
            const float normal[3] = {0.0f, 0.0f, -1.0f};
            const float uv[2] = {(corners[v][0] + 1.0f) / 2.0f, (corners[v][1] + 1.0f) / 2.0f};
            std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
            std::memcpy(data.GetChannelPointer(kShaderChannelNormal, v), normal, sizeof(normal));
            std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), uv, sizeof(uv));
            if (secondUVSet)
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord1, v), uv, sizeof(uv));
        }
        // Two triangles wound to face -Z.
        const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        SharedMeshData& shared = quad.GetWritableSharedData();
        shared.m_IndexFormat = kIndexFormat16;
        // The buffer is not cleared because the copy below fills all of it: six 16-bit indices, 12
        // bytes.
        shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
        // Set before the vertex range and bounds, which depend on what the submesh covers.
        shared.m_SubMeshes[0].indexCount = 6;
        quad.RecalculateSubMeshVertexRange(0);
        quad.RecalculateBounds();
        quad.SetIsReadable(true);
    }

    void ProvideBundleClassImplementations()
    {
        // The bundle holds what the player reads: the same classes.
        ProvidePlayerClassImplementations();
    }

    void InstallBundleLayerServices() { InstallMonoLayer(); }

    // A script with an "onScore" event field (the sample's) gets one persistent call in it: the
    // script itself as target, method "OnScore", the fixed int argument 7. Nothing for other scripts.
    static void StoreSamplePersistentCall(MonoBehaviour& behaviour)
    {
        // Needs a behaviour whose script is already set. When the script's class is not loaded
        // there is no instance, the field lookup is skipped and the function does nothing.
        managed::Object* instance = behaviour.GetInstance();
        managed::Field* field = instance != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(instance), "onScore") : nullptr;
        if (field == nullptr)
            return;
        managed::Object* exception = nullptr;
        // The event is made from the field's declared type, so the function need not know the
        // event class. If its constructor throws, the field keeps what it had.
        managed::Object* event = managed::ObjectNewAndConstruct(managed::ClassFromType(managed::FieldGetType(field)), &exception);
        if (exception != nullptr || event == nullptr)
            return;
        *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(instance) + managed::FieldGetOffset(field)) = event;
        // Added once the event is stored in the script's field. The script instance is both the
        // owner of the event and the target of the call.
        managed::Object* record = AddStoredCall(event, instance, "OnScore", 3);  // the fixed int argument
        if (record == nullptr)
            return;
        // The number sits two objects deep: the call record's "m_Arguments" refers to an argument
        // object, whose "m_IntArgument" becomes 7. The offsets are looked up by field name, so
        // they follow the class's real layout.
        managed::Field* arguments = managed::ClassGetFieldFromName(managed::ObjectGetClass(record), "m_Arguments");
        managed::Object* cache = *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(record) + managed::FieldGetOffset(arguments));
        *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(cache) + managed::FieldGetOffset(managed::ClassGetFieldFromName(managed::ObjectGetClass(cache), "m_IntArgument"))) = 7;
    }

    // Stops at the first rule broken and names it in error; with several conflicts the others
    // appear one at a time. Nothing is written or made here, so WriteSampleBundle can refuse
    // before touching the disk.
    bool CheckSampleOptions(const SampleOptions& options, std::string& error)
    {
        // Both are required: "--ui-sample" without a driver class is refused as well.
        if (options.controlsScene && (!options.uiSample || options.driverClass.empty()))
        {
            error = "--controls-scene needs --ui-sample (the controls stand on its canvas) and --driver (the cube's script is a test script)";
            return false;
        }
        // An empty skin means none was asked for. Otherwise the value must be one of the two words
        // and the log viewer must be on.
        if (!options.sceneSkin.empty() && (!options.logViewer || (options.sceneSkin != "builtin" && options.sceneSkin != "copy")))
        {
            error = "--scene-skin takes builtin or copy and needs --log-viewer (the skin is the viewer's scroller skin)";
            return false;
        }
        // The emitter's extra switches would do nothing without the emitter, so they are refused
        // rather than ignored.
        if (options.emitterMotion && !options.emitter)
        {
            error = "--emitter-motion needs --emitter: the motion modules belong to the emitter's particle system";
            return false;
        }
        if (options.emitterCollision && !options.emitter)
        {
            error = "--emitter-collision needs --emitter: the collision module belongs to the emitter's particle system";
            return false;
        }
        if (options.emitterTrails && !options.emitter)
        {
            error = "--emitter-trails needs --emitter: the trail module belongs to the emitter's particle system";
            return false;
        }
        if (options.emitterMesh && !options.emitter)
        {
            error = "--emitter-mesh needs --emitter: the mesh is drawn by the emitter's particle renderer";
            return false;
        }
        if (options.emitterLights && !options.emitter)
        {
            error = "--emitter-lights needs --emitter: the lights module belongs to the emitter's particle system";
            return false;
        }
        if (options.connectTestPerformanceReporting && !options.connectTest)
        {
            error = "--performance-reporting needs --connect-test: it is a switch of the connect settings";
            return false;
        }
        // Samples with objects of their own take the "Quad" out of the scene's object list, which
        // can be done once.
        if (options.probes && options.shadows)
        {
            error = "--probes and --shadows each put their own objects in place of the sample's \"Quad\"";
            return false;
        }
        // The sky sample changes the "Quad" renderer's look, so the quad must still be in the
        // scene.
        if (options.sky && (options.shadows || options.probes))
        {
            error = "--sky draws the sample's \"Quad\" reflective, which --shadows and --probes replace";
            return false;
        }
        if (options.flare && options.deferred)
        {
            error = "--flare puts its own flare layer on the camera, which --deferred also gives it";
            return false;
        }
        // Since "--sky" in turn excludes "--shadows", "--probes" and "--deferred", a reflection
        // probe excludes them too without a rule of its own.
        if (options.reflectionProbe != ReflectionProbeSampleMode::kNone && !options.sky)
        {
            error = "--reflection-probe puts its probe around the reflective \"Quad\" of --sky";
            return false;
        }
        // Adds the sky to the exclusions, because both samples would give the one "Quad" renderer
        // their own material.
        if (options.deferred && (options.shadows || options.probes || options.sky))
        {
            error = "--deferred draws the sample's \"Quad\" with its own shader, which --shadows, --probes and --sky replace";
            return false;
        }
        // Checked before the realtime GI rule, so the pair of water and realtime GI is reported
        // here and the later rule need not list water.
        if (options.water && (options.shadows || options.probes || options.sky || options.deferred || options.realtimeGI))
        {
            error = "--water puts its own objects in place of the sample's \"Quad\", which --shadows, --probes, --sky, --deferred and --realtime-gi use";
            return false;
        }
        // The plain water is a variant of the water sample and has no objects of its own.
        if (options.waterPlain && !options.water)
        {
            error = "the plain water needs the water sample";
            return false;
        }
        if (options.realtimeGI && (options.shadows || options.probes || options.sky || options.deferred))
        {
            error = "--realtime-gi puts its room in place of the sample's \"Quad\", which --shadows, --probes, --sky and --deferred also replace";
            return false;
        }
        // The logo is only a reference to the sprite in the first scene's shared assets; without
        // the sprite sample nothing would stand at that place.
        if (options.splash && !options.sprites)
        {
            error = "--splash needs --sprites: its logo is the sprite sample's \"SampleSprite\"";
            return false;
        }
        return true;
    }

    // Works in this order: options, folders and loose files, scripts, resources, managers, the
    // first scene, its shared assets, the default resources, then the archive. False comes with a
    // reason in error. The archive is written near the end, so an earlier failure leaves at most
    // folders, the boot configuration and launch images changed.
    bool WriteSampleBundle(const std::string& bundleFolder, const SampleOptions& options, std::string& error)
    {
        if (!CheckSampleOptions(options, error))
            return false;
        const std::string data = bundleFolder + "/Data";
        // The bundle folder comes first because MakeFolder creates one level; "Data" could not be
        // made without it.
        if (!MakeFolder(bundleFolder) || !MakeFolder(data))
        {
            error = "cannot create the bundle folder " + data;
            return false;
        }
        if (options.bootConfig)
        {
            // The size less one leaves the string's closing zero out of the file.
            static const char kBootConfig[] = "player-connection-debug=0\n";
            if (!serializedwriter::WriteBytes(data + "/boot.config", std::vector<uint8_t>(kBootConfig, kBootConfig + sizeof(kBootConfig) - 1)))
            {
                error = "cannot write " + data + "/boot.config";
                return false;
            }
        }
        else
            (void)remove((data + "/boot.config").c_str());  // a copy without it: absence is the point
        // Written as loose files in the bundle folder, not into the archive.
        if (options.launchScreen && !WriteLaunchImages(bundleFolder, error))
            return false;

        // Declared before the file writers and the script manager slot. Locals go in reverse
        // order, so the objects outlive the writers that refer to them and the slot is restored
        // before the manager is deleted.
        BuiltObjects built;
        // While the scene is written, the bundle's script manager stands in the engine's slot when the
        // script's assembly is compiled in, so that the script's fields are written with it; the
        // previous manager is back before the built objects go.
        struct ScriptManagerSlot
        {
            // A separate flag is needed because the previous manager may be null: null alone could
            // not tell an empty slot from one that was not taken.
            bool taken = false;
            GameManager* previous = nullptr;
            ~ScriptManagerSlot()
            {
                // Runs on each way out of the function, early failures included, so the engine
                // does not keep pointing at the bundle's manager once that is deleted.
                if (taken)
                    SetManagerInSlot(kMonoManagerSlot, previous);
            }
        } scriptManagerSlot;

        // The sample script's asset, kept by "globalgamemanagers.assets" at local id 2.
        MonoScript* script = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
        // Lists what loads together with the managers. Each script or asset put into
        // "globalgamemanagers.assets" below, except the driver-independent preload list itself, is
        // pushed here as well.
        PreloadData* managerPreload = static_cast<PreloadData*>(built.Make(TYPEOF(PreloadData)));
        if (script == nullptr || managerPreload == nullptr)
        {
            error = "the script or preload classes are not registered";
            return false;
        }
        // Stores the class, namespace and assembly as names. The class itself is looked up by
        // AfterReload further down, when the assembly is available.
        script->Init(core::string(), core::string(options.scriptClass.c_str()), core::string(options.scriptNamespace.c_str()),
                     core::string(options.scriptAssembly.c_str()), false);
        script->SetName(options.scriptClass.c_str());
        managerPreload->GetAssets().push_back(PPtr<Object>(script));
        // The crate's script, at local id 3.
        MonoScript* crateScript = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
        // The crate's class sits in the sample assembly whatever script assembly the options name,
        // which is why the manager's assembly list must include that assembly.
        crateScript->Init(core::string(), core::string(kCrateClass), core::string(kSampleNamespace), core::string(kSampleAssembly), false);
        crateScript->SetName(kCrateClass);
        managerPreload->GetAssets().push_back(PPtr<Object>(crateScript));
        // The driver's script, at local id 6 when asked for.
        MonoScript* driverScript = nullptr;
        // From here on a null driver script means no driver was asked for, and later steps test
        // the pointer instead of the option.
        if (!options.driverClass.empty())
        {
            driverScript = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
            driverScript->Init(core::string(), core::string(options.driverClass.c_str()), core::string(kDriverNamespace), core::string(kDriverAssembly),
                               false);
            driverScript->SetName(options.driverClass.c_str());
            managerPreload->GetAssets().push_back(PPtr<Object>(driverScript));
        }
        // The log viewer's and its receiver's scripts, when asked for.
        LogViewerSample logViewerSample;
        if (options.logViewer)
        {
            // The helper makes its objects through this function, so they join the built objects
            // and are deleted with the rest.
            if (!logViewerSample.MakeScripts([&built](const TypeRecord* type) { return built.Make(type); }, error))
                return false;
            managerPreload->GetAssets().push_back(PPtr<Object>(logViewerSample.GetViewerScript()));
            managerPreload->GetAssets().push_back(PPtr<Object>(logViewerSample.GetReceiverScript()));
        }
        // The water surface's script, when asked for.
        WaterSample waterSample;
        if (options.water)
        {
            // The sample structure is filled in three steps: the script here, the scene objects
            // after level0's own, the assets with the shared file.
            if (!MakeWaterScript([&built](const TypeRecord* type) { return built.Make(type); }, waterSample, error))
                return false;
            managerPreload->GetAssets().push_back(PPtr<Object>(waterSample.script));
        }
        // The post-processing stack's scripts and the eye adaptation profile, when asked for.
        EyeAdaptationStack eyeStack;
        if (options.eyeAdaptation)
        {
            eyeStack.stackScript = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
            eyeStack.profileScript = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
            eyeStack.profile = static_cast<MonoBehaviour*>(built.Make(TYPEOF(MonoBehaviour)));
            // The three are checked together because the later steps use them without further
            // tests.
            if (eyeStack.stackScript == nullptr || eyeStack.profileScript == nullptr || eyeStack.profile == nullptr)
            {
                error = "the script classes are not registered";
                return false;
            }
            // Both classes differ only in name, so one loop sets up the two scripts and lists them
            // for preloading.
            for (auto [stackScript, className] : {std::pair{eyeStack.stackScript, "PostProcessingBehaviour"}, std::pair{eyeStack.profileScript, "PostProcessingProfile"}})
            {
                stackScript->Init(core::string(), core::string(className), core::string(), core::string(kSampleAssembly), false);
                stackScript->SetName(className);
                managerPreload->GetAssets().push_back(PPtr<Object>(stackScript));
            }
            // A plain profile with a name, which is what gets written when the script's assembly
            // is not compiled in. Otherwise ConfigureProfile does this again and adds the
            // settings.
            eyeStack.profile->Reset();
            eyeStack.profile->SetName("SampleEyeAdaptation");
            managerPreload->GetAssets().push_back(PPtr<Object>(eyeStack.profile));
        }
        // The on-screen controls' scripts, when asked for.
        ControlsScene controlsScene;
        if (options.controlsScene)
        {
            // Later loops run over GetScripts() without testing the option, because the list has
            // entries only after this call.
            if (!controlsScene.MakeScripts([&built](const TypeRecord* type) { return built.Make(type); }, error))
                return false;
            for (MonoScript* controlsScript : controlsScene.GetScripts())
                managerPreload->GetAssets().push_back(PPtr<Object>(controlsScript));
        }
        // The analytics event tracker's script, when asked for.
        MonoScript* trackerScript = nullptr;
        if (options.quadTracker)
        {
            // The tracker's class comes from its own package image rather than from the game's
            // script assembly, so it can be loaded when the latter is not.
            trackerScript = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
            trackerScript->Init(core::string(), core::string("AnalyticsEventTracker"), core::string(VeltoEngine::Analytics::kAnalyticsTrackerNamespace),
                                core::string(VeltoEngine::Analytics::kAnalyticsTrackerImageName), false);
            trackerScript->SetName("AnalyticsEventTracker");
            managerPreload->GetAssets().push_back(PPtr<Object>(trackerScript));
        }
        // The file beside the managers: the preload list is object 1, the sample script 2 and the
        // crate's script 3. The same numbers appear again in the mappings of the managers and of
        // level0.
        serializedwriter::SerializedFileWriter managerAssets;
        // More entries are pushed to the list after this line, such as the UI scripts and the
        // network cube. That relies on the writer reading the object when Build runs, not here.
        managerAssets.AddObject(*managerPreload, 1);
        managerAssets.AddObject(*script, 2);
        managerAssets.AddObject(*crateScript, 3);
        // The UI sample's scripts (UISampleWriter.h).
        UISampleControls uiControls;
        // One table drives the UI scripts throughout. Its slot is a pointer to a member of
        // uiControls, so this loop stores each script where the mapping loops below read it back.
        if (options.uiSample)
            for (const UISampleScript& place : UISampleScripts())
            {
                MonoScript* uiScript = static_cast<MonoScript*>(built.Make(TYPEOF(MonoScript)));
                uiScript->Init(core::string(), core::string(place.className), core::string(place.nameSpace), core::string(place.assembly), false);
                uiScript->SetName(place.className);
                managerPreload->GetAssets().push_back(PPtr<Object>(uiScript));
                managerAssets.AddObject(*uiScript, place.localID);
                uiControls.*place.slot = uiScript;
            }
        if (driverScript != nullptr)
            managerAssets.AddObject(*driverScript, kDriverScriptLocalID);
        if (trackerScript != nullptr)
            managerAssets.AddObject(*trackerScript, kQuadTrackerScriptLocalID);
        // The id comes from the script's index in the list, and the mapping loops use the same
        // function of the same index; the list's order must not change in between.
        for (size_t i = 0; i < controlsScene.GetScripts().size(); ++i)
            managerAssets.AddObject(*controlsScene.GetScripts()[i], ControlsScene::LocalIDOf(i));
        if (options.logViewer)
        {
            managerAssets.AddObject(*logViewerSample.GetViewerScript(), kLogViewerScriptLocalID);
            managerAssets.AddObject(*logViewerSample.GetReceiverScript(), kLogViewerReceiverScriptLocalID);
        }
        if (options.water)
            managerAssets.AddObject(*waterSample.script, kWaterSurfaceScriptLocalID);
        if (options.eyeAdaptation)
        {
            managerAssets.AddObject(*eyeStack.stackScript, kPostStackScriptLocalID);
            managerAssets.AddObject(*eyeStack.profileScript, kPostProfileScriptLocalID);
            managerAssets.AddObject(*eyeStack.profile, kEyeAdaptationProfileLocalID);
        }
        // The network bundle's prefab: its view stays out of the state sends until a clone's
        // synchronisation is switched on.
        GameObject* networkCube = nullptr;
        // The cube is an asset, not an object of a scene: it goes into the managers' asset file,
        // and the network manager later refers to it by its asset id.
        if (options.network)
        {
            networkCube = MakePlacedObject(built, "NetworkCube", Vector3f(0, 0, 0));
            auto* view = static_cast<NetworkView*>(built.Make(TYPEOF(NetworkView)));
            if (networkCube == nullptr || view == nullptr)
            {
                error = "cannot produce the network cube";
                return false;
            }
            view->Reset();
            view->SetStateSynchronization(kNetworkStateSyncOff);
            // The view watches the cube's own Transform, taken from the object just placed.
            view->SetObserved(networkCube->QueryComponent<Transform>());
            view->SetEnabledFlagInternal(true);
            networkCube->AddComponentInternal(view);
            networkCube->SetActiveFlagInternal(true);
            // Object, Transform and view get an id each. The references between them stay within
            // this file, so no mapping is needed here.
            managerAssets.AddObject(*networkCube, kNetworkCubeLocalID);
            managerAssets.AddObject(*networkCube->QueryComponent<Transform>(), kNetworkCubeTransformLocalID);
            managerAssets.AddObject(*view, kNetworkCubeViewLocalID);
            // Listed for preloading, so the prefab is in memory before a scene asks for a clone.
            managerPreload->GetAssets().push_back(PPtr<Object>(networkCube));
        }

        // The text resources, each at its index + 1 of "resources.assets"; the resource manager lists
        // them by path (its lookups lower-case the path asked for).
        serializedwriter::SerializedFileWriter resources;
        // The entry at index i stands for object i + 1 of the file. Text, compute and texture
        // resources share this list, so with two texts a first compute shader gets id 3.
        dynamic_array<ResourceContainerEntry> container(kMemResource);
        for (const SampleOptions::TextResource& resource : options.textResources)
        {
            TextAsset* text = static_cast<TextAsset*>(built.Make(TYPEOF(TextAsset)));
            if (text == nullptr)
            {
                error = "the text asset class is not registered";
                return false;
            }
            text->SetName(resource.path.c_str());
            text->SetScriptText(core::string(resource.text.c_str()));
            // The id is taken from the container's size before the entry is pushed; pushing first
            // would shift it by one.
            resources.AddObject(*text, int64_t(container.size()) + 1);
            ResourceContainerEntry entry;
            // Lower-cases the letters A to Z for the key while the asset's name keeps its case:
            // "Data/Level" is listed as "data/level".
            for (char c : resource.path)
                entry.first.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            entry.second = PPtr<Object>(text);
            container.push_back(entry);
        }
        for (const SampleOptions::ComputeResource& resource : options.computeResources)
        {
            ComputeShader* compute = static_cast<ComputeShader*>(built.Make(TYPEOF(ComputeShader)));
            if (compute == nullptr)
            {
                error = "the compute shader class is not registered";
                return false;
            }
            compute->SetName(resource.path.c_str());
            // The variants come from the options and fill the object in place, so it can be added
            // like an ordinary asset.
            FillComputeShader(*compute, resource.variants);
            resources.AddObject(*compute, int64_t(container.size()) + 1);
            ResourceContainerEntry entry;
            for (char c : resource.path)
                entry.first.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            entry.second = PPtr<Object>(compute);
            container.push_back(entry);
        }
        // The texture resources (RGBA32, no mipmaps, point filtered, repeating), listed the same way.
        for (const SampleOptions::TextureResource& resource : options.textureResources)
        {
            Texture2D* texture = static_cast<Texture2D*>(built.Make(TYPEOF(Texture2D)));
            // The byte count must be width * height * 4, so 8 x 4 needs 128. The sizes are tested
            // for being positive before they are turned into size_t, where a negative one would
            // become huge.
            if (texture == nullptr || resource.width <= 0 || resource.height <= 0 ||
                resource.rgba.size() != size_t(resource.width) * size_t(resource.height) * 4u)
            {
                error = "cannot make the texture resource " + resource.path;
                return false;
            }
            texture->Reset();
            if (!texture->InitTexture(resource.width, resource.height, kTexFormatRGBA32, 0, 1, 1))
            {
                error = "cannot make the texture resource " + resource.path;
                return false;
            }
            texture->SetName(resource.path.c_str());
            // Point filtering and repeating, as opposed to the sample texture's wrap mode 1.
            texture->GetSettingsForWrite().m_FilterMode = 0;
            texture->GetSettingsForWrite().m_WrapU = texture->GetSettingsForWrite().m_WrapV = texture->GetSettingsForWrite().m_WrapW = 0;
            ImageReference pixels;
            if (!texture->GetWritableImageReference(pixels, 0, 0))
            {
                error = "cannot fill the texture resource " + resource.path;
                return false;
            }
            // Copied row by row through GetRowPtr, so the copy does not depend on rows lying next
            // to each other in the texture.
            for (int y = 0; y < resource.height; ++y)
                std::memcpy(pixels.GetRowPtr(y), resource.rgba.data() + size_t(y) * size_t(resource.width) * 4u, size_t(resource.width) * 4u);
            resources.AddObject(*texture, int64_t(container.size()) + 1);
            ResourceContainerEntry entry;
            for (char c : resource.path)
                entry.first.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            entry.second = PPtr<Object>(texture);
            container.push_back(entry);
        }

        // The built-in shaders of the default resources, which the shader name table names: objects
        // standing for them give the table its references into that file.
        Shader* errorShaderReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        // These objects are not filled or added to a file; their instance ids are what the shader
        // table stores. The shaders' data goes into the default resources later, under the local
        // ids mapped below.
        Shader* clearShaderReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Shader* blitCopyReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Shader* blitCopyDepthReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Shader* convertTextureReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Shader* uiDefaultReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Shader* uiDefaultETC1Reference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Shader* screenSpaceShadowsReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        // The cube-map shaders, found by name.
        const std::tuple<const char*, int64_t, ShaderAssetDescription> cubeShaders[] = {
            {kCubeBlendShaderName, kCubeBlendShaderLocalID, MakeCubeBlendShaderDescription()},
            {kCubeCopyShaderName, kCubeCopyShaderLocalID, MakeCubeCopyShaderDescription()},
            {kCubeBlurShaderName, kCubeBlurShaderLocalID, MakeCubeBlurShaderDescription()}};
        // Runs parallel to cubeShaders: the same index gives the name for the table, the local id
        // for the mapping and the description for the data.
        Shader* cubeShaderReferences[3] = {};
        for (Shader*& reference : cubeShaderReferences)
            if ((reference = static_cast<Shader*>(built.Make(TYPEOF(Shader)))) == nullptr)
            {
                error = "the shader class is not registered";
                return false;
            }
        // The built-in shaders of the deferred paths and the camera's later passes.
        const std::vector<DeferredBuiltinShader>& deferredShaders = DeferredBuiltinShaders();
        // Kept in the order of deferredShaders, because the mapping, the shader name table and the
        // graphics settings use one index for both.
        std::vector<Shader*> deferredShaderReferences;
        for (size_t i = 0; i < deferredShaders.size(); ++i)
        {
            deferredShaderReferences.push_back(static_cast<Shader*>(built.Make(TYPEOF(Shader))));
            if (deferredShaderReferences.back() == nullptr)
            {
                error = "the shader class is not registered";
                return false;
            }
        }
        // One check for the eight references made above, before their instance ids are used.
        if (errorShaderReference == nullptr || clearShaderReference == nullptr || blitCopyReference == nullptr || blitCopyDepthReference == nullptr ||
            convertTextureReference == nullptr || uiDefaultReference == nullptr || uiDefaultETC1Reference == nullptr || screenSpaceShadowsReference == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }

        // The managers, each at its slot + 1.
        serializedwriter::SerializedFileWriter managers;
        // The index returned belongs to this writer alone: level0 and the shared assets add the
        // default resources for themselves. The reference carries the "Library/" prefix, while the
        // archive entry is called "velto default resources".
        const int32_t managerDefaultResources = managers.AddExternal("Library/velto default resources");
        // Each pair here has its counterpart where the default resources are written; a shader
        // written under another id would leave the table with a broken reference.
        managers.MapObjectToFile(errorShaderReference->GetInstanceID(), managerDefaultResources, kErrorShaderLocalID);
        managers.MapObjectToFile(clearShaderReference->GetInstanceID(), managerDefaultResources, kClearShaderLocalID);
        managers.MapObjectToFile(blitCopyReference->GetInstanceID(), managerDefaultResources, kBlitCopyShaderLocalID);
        managers.MapObjectToFile(blitCopyDepthReference->GetInstanceID(), managerDefaultResources, kBlitCopyDepthShaderLocalID);
        managers.MapObjectToFile(convertTextureReference->GetInstanceID(), managerDefaultResources, kConvertTextureShaderLocalID);
        managers.MapObjectToFile(uiDefaultReference->GetInstanceID(), managerDefaultResources, kUIDefaultShaderLocalID);
        managers.MapObjectToFile(uiDefaultETC1Reference->GetInstanceID(), managerDefaultResources, kUIDefaultETC1ShaderLocalID);
        // The screen-space shadows shader, named by the graphics settings' m_ScreenSpaceShadows.
        managers.MapObjectToFile(screenSpaceShadowsReference->GetInstanceID(), managerDefaultResources, kScreenSpaceShadowsShaderLocalID);
        for (size_t i = 0; i < 3; ++i)
            managers.MapObjectToFile(cubeShaderReferences[i]->GetInstanceID(), managerDefaultResources, std::get<1>(cubeShaders[i]));
        // The whole list is mapped, including shaders that have no slot in the graphics settings
        // and are found by name.
        for (size_t i = 0; i < deferredShaders.size(); ++i)
            managers.MapObjectToFile(deferredShaderReferences[i]->GetInstanceID(), managerDefaultResources, deferredShaders[i].localID);
        // The image-effect test's invert shader, named in the shader name table.
        Shader* invertReference = options.scriptOnCamera ? static_cast<Shader*>(built.Make(TYPEOF(Shader))) : nullptr;
        // Null when the script is not on the camera; the shader is then neither mapped, named nor
        // written.
        if (invertReference != nullptr)
            managers.MapObjectToFile(invertReference->GetInstanceID(), managerDefaultResources, kInvertShaderLocalID);
        // The shaders scripts find by name.
        std::vector<Shader*> mapperShaderReferences;
        // The shader at index i gets the first id plus i. The step that writes the data repeats
        // the sum, so both must use the order of options.mapperShaders.
        for (size_t i = 0; i < options.mapperShaders.size(); ++i)
        {
            Shader* reference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
            if (reference == nullptr)
            {
                error = "the shader class is not registered";
                return false;
            }
            managers.MapObjectToFile(reference->GetInstanceID(), managerDefaultResources, kMapperShaderFirstLocalID + int64_t(i));
            mapperShaderReferences.push_back(reference);
        }
        // The splash's GUI texture shader, named in the shader name table, and the sprite sample's
        // sprite its logo list names.
        Shader* guiTextureReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        // The type is looked up by name. The object is not filled: it lends its instance id to the
        // logo list while the sprite sample writes the real sprite.
        Object* splashLogoReference = options.splash ? built.Make(FindTypeByName("Sprite")) : nullptr;
        // The GUI texture shader is needed in each bundle, the logo only for the splash, so a null
        // logo is an error only then.
        if (guiTextureReference == nullptr || (options.splash && splashLogoReference == nullptr))
        {
            error = "the GUI texture shader's or the splash's sprite class is not registered";
            return false;
        }
        // The immediate-mode GUI's hidden shaders, named in the shader name table.
        std::vector<Shader*> guiShaderReferences;
        // In the order of GUIBuiltinShaders(), which the shader name table below relies on when it
        // pairs references and names by index.
        for (const GUIBuiltinShader& guiShader : GUIBuiltinShaders())
        {
            guiShaderReferences.push_back(static_cast<Shader*>(built.Make(TYPEOF(Shader))));
            if (guiShaderReferences.back() == nullptr)
            {
                error = "the shader class is not registered";
                return false;
            }
            managers.MapObjectToFile(guiShaderReferences.back()->GetInstanceID(), managerDefaultResources, guiShader.localID);
        }
        if (guiTextureReference != nullptr)
            managers.MapObjectToFile(guiTextureReference->GetInstanceID(), managerDefaultResources, kGUITextureShaderLocalID);
        // Points into the first scene's shared assets, where the sprite sample puts the sprite.
        if (splashLogoReference != nullptr)
            managers.MapObjectToFile(splashLogoReference->GetInstanceID(), managers.AddExternal("sharedassets0.assets"), kSampleSpriteLocalID);
        // The sample shader, named in the shader name table when asked.
        Shader* sampleShaderName = options.nameSampleShader ? static_cast<Shader*>(built.Make(TYPEOF(Shader))) : nullptr;
        if (sampleShaderName != nullptr)
            managers.MapObjectToFile(sampleShaderName->GetInstanceID(), managers.AddExternal("sharedassets0.assets"), kSampleShaderLocalID);
        // The managers refer to scripts by instance id, and these mappings say where in the asset
        // file each one lies. A script in the manager's list without a mapping would have no place
        // to be loaded from.
        const int32_t managerAssetsFile = managers.AddExternal("globalgamemanagers.assets");
        managers.MapObjectToFile(script->GetInstanceID(), managerAssetsFile, 2);
        managers.MapObjectToFile(crateScript->GetInstanceID(), managerAssetsFile, 3);
        if (options.uiSample)
            for (const UISampleScript& place : UISampleScripts())
                managers.MapObjectToFile((uiControls.*place.slot)->GetInstanceID(), managerAssetsFile, place.localID);
        if (driverScript != nullptr)
            managers.MapObjectToFile(driverScript->GetInstanceID(), managerAssetsFile, kDriverScriptLocalID);
        if (trackerScript != nullptr)
            managers.MapObjectToFile(trackerScript->GetInstanceID(), managerAssetsFile, kQuadTrackerScriptLocalID);
        for (size_t i = 0; i < controlsScene.GetScripts().size(); ++i)
            managers.MapObjectToFile(controlsScene.GetScripts()[i]->GetInstanceID(), managerAssetsFile, ControlsScene::LocalIDOf(i));
        if (options.logViewer)
        {
            managers.MapObjectToFile(logViewerSample.GetViewerScript()->GetInstanceID(), managerAssetsFile, kLogViewerScriptLocalID);
            managers.MapObjectToFile(logViewerSample.GetReceiverScript()->GetInstanceID(), managerAssetsFile, kLogViewerReceiverScriptLocalID);
        }
        if (options.water)
            managers.MapObjectToFile(waterSample.script->GetInstanceID(), managerAssetsFile, kWaterSurfaceScriptLocalID);
        if (options.eyeAdaptation)
            eyeStack.MapInto(managers, managerAssetsFile);
        if (networkCube != nullptr)
            managers.MapObjectToFile(networkCube->GetInstanceID(), managerAssetsFile, kNetworkCubeLocalID);
        // The external file is named only when there are resources, under the same condition as
        // its archive entry; otherwise the managers would refer to a file that is not in the
        // bundle.
        if (!container.empty())
        {
            const int32_t resourcesFile = managers.AddExternal("resources.assets");
            // The same rule as when the resources were added: index i is object i + 1.
            for (size_t i = 0; i < container.size(); ++i)
                managers.MapObjectToFile(container[i].second.GetInstanceID(), resourcesFile, int64_t(i) + 1);
        }
        // The sprite sample's material, named by the graphics settings.
        SpriteSample spriteSample;
        // Made before the managers because the graphics settings store its id. The sprites
        // themselves are added after the shared file exists.
        if (options.sprites && !spriteSample.MakeMaterial(error))
            return false;
        if (options.sprites)
            managers.MapObjectToFile(spriteSample.GetMaterialID(), managers.AddExternal("sharedassets0.assets"), kSpriteMaterialLocalID);
        // Remembered for the GUI skin near the end, which may still have to put this manager into
        // the engine's slot.
        MonoManager* bundleScriptManager = nullptr;
        // Makes a manager for each slot, resets it, adjusts it and writes it. The chain of tests
        // runs at most one branch per manager, and its order matters: with scenes of its own, the
        // bundle's quality levels come from them and the sample's quality branch is not reached.
        for (int slot : kBundleManagerSlots)
        {
            const TypeRecord* type = FindTypeByName(GetManagerSlotClassName(slot));
            // Puts another class into the build settings' place when asked. The tests below go by
            // the object's real class, so the build settings branch is then passed over.
            if (slot == kBuildSettingsSlot && options.managerInBuildSettingsSlot != 0)
                type = FindTypeByPersistentID(options.managerInBuildSettingsSlot);
            Object* manager = built.Make(type);
            // A slot whose class is not registered ends the build; a bundle with a manager left
            // out is not written.
            if (manager == nullptr)
            {
                error = std::string("cannot produce the manager of slot ") + std::to_string(slot);
                return false;
            }
            // Everything the branches do not set keeps its default from here.
            manager->Reset();
            if (manager->Is(TYPEOF(PlayerSettings)))
            {
                PlayerSettingsValues& values = static_cast<PlayerSettings&>(*manager).Values();
                // The size and orientation are stored as the options give them, without a check
                // here.
                values.defaultScreenWidth = options.defaultScreenWidth;
                values.defaultScreenHeight = options.defaultScreenHeight;
                values.defaultScreenOrientation = options.defaultScreenOrientation;
                // A reset leaves 0, below the range the load keeps (30 to 1000): stored as the lowest
                // density, so that the load has nothing to correct (and warns of nothing).
                values.targetPixelDensity = 30;
                // The option's style counts only together with the launch images; otherwise -1 is
                // stored whatever the option says.
                values.iosShowActivityIndicatorOnLoading = options.launchScreen ? options.launchIndicatorStyle : -1;
                // The splash is shown only in the splash bundle, whose picture it is.
                SplashScreenSettings& splash = static_cast<PlayerSettings&>(*manager).GetSplashScreen();
                // Written in both cases, since the settings' default need not be off.
                splash.m_ShowVeltoSplashScreen = options.splash;
                if (options.splash)
                {
                    splash.m_SplashScreenBackgroundColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
                    splash.m_SplashScreenLogoStyle = 1;
                    splash.m_SplashScreenOverlayOpacity = 1.0f;
                    SplashScreenLogo logo;
                    // The logo is held by instance id and was mapped into the shared assets above,
                    // so the splash adds no picture of its own.
                    logo.logo.instanceID = splashLogoReference->GetInstanceID();
                    logo.duration = 3.0f;
                    splash.m_SplashScreenLogos.push_back(logo);
                }
            }
            else if (manager->Is(TYPEOF(ScriptMapper)))
            {
                // Ties each shader reference to the name under which it is found. Where a name is
                // taken from the shader's own description, table and shader data cannot drift
                // apart.
                ScriptMapper& mapper = static_cast<ScriptMapper&>(*manager);
                mapper.AddShader(errorShaderReference, core::string(MakeErrorShaderDescription().name.c_str()));
                mapper.AddShader(clearShaderReference, core::string(MakeClearShaderDescription().name.c_str()));
                mapper.AddShader(blitCopyReference, core::string("Hidden/BlitCopy"));
                mapper.AddShader(blitCopyDepthReference, core::string("Hidden/BlitCopyDepth"));
                mapper.AddShader(convertTextureReference, core::string("Hidden/ConvertTexture"));
                mapper.AddShader(uiDefaultReference, core::string(kUIDefaultShaderName));
                mapper.AddShader(uiDefaultETC1Reference, core::string(kUIDefaultETC1ShaderName));
                mapper.AddShader(screenSpaceShadowsReference, core::string(kScreenSpaceShadowsShaderName));
                for (size_t i = 0; i < 3; ++i)
                    mapper.AddShader(cubeShaderReferences[i], core::string(std::get<0>(cubeShaders[i])));
                for (size_t i = 0; i < deferredShaders.size(); ++i)
                    mapper.AddShader(deferredShaderReferences[i], core::string(deferredShaders[i].name));
                // The reference is null unless asked for, and a null entry must not get into the
                // table.
                if (invertReference != nullptr)
                    mapper.AddShader(invertReference, core::string(kInvertShaderName));
                // Names come from the options and references from the parallel list made above,
                // paired by index.
                for (size_t i = 0; i < mapperShaderReferences.size(); ++i)
                    mapper.AddShader(mapperShaderReferences[i], core::string(options.mapperShaders[i].name.c_str()));
                if (sampleShaderName != nullptr)
                    mapper.AddShader(sampleShaderName, core::string(MakeLitTextureShaderDescription().name.c_str()));
                // Added without a test, as a bundle without this reference has already been
                // refused.
                mapper.AddShader(guiTextureReference, core::string(kGUITextureShaderName));
                for (size_t i = 0; i < guiShaderReferences.size(); ++i)
                    mapper.AddShader(guiShaderReferences[i], core::string(GUIBuiltinShaders()[i].name));
            }
            else if (manager->Is(TYPEOF(BuildSettings)))
            {
                BuildSettings& build = static_cast<BuildSettings&>(*manager);
                dynamic_array<core::string> scenes(kMemBaseObject);
                // The position of a path is the scene's number, so the order has to match the
                // level files. With one more scene "Second", "Assets/Scenes/Second.scene" is
                // number 1 and its file is "level1".
                if (options.scenes != nullptr)
                    for (const std::string& scene : options.scenes->ScenePaths())
                        scenes.push_back(core::string(scene.c_str()));
                else
                {
                    scenes.push_back(core::string(options.uiSample ? "Assets/Scenes/UISample.scene" : "Assets/Scenes/Sample.scene"));
                    for (const std::string& scene : options.moreScenes)
                        scenes.push_back(core::string(("Assets/Scenes/" + scene + ".scene").c_str()));
                }
                build.SetScenePaths(scenes);
                // A bundle of its own scenes is a release build unless asked for a development one;
                // the sample keeps the settings' default.
                if (options.development || options.scenes != nullptr)
                    build.SetSwitch(BuildSettings::kIsDebugBuild, options.development);
                build.SetVersion(core::string("2018.1.4f1"));
                // Cleared first, so the list holds exactly the APIs asked for, in that order, and
                // none from the defaults.
                build.GetGraphicsAPIs().clear();
                for (int32_t api : options.graphicsAPIs)
                    build.GetGraphicsAPIs().push_back(api);
                // The scenes' own shadows set the switch as well, because the player is to expect
                // shadows in either case.
                if (options.shadows || options.sceneShadows)
                    build.SetSwitch(BuildSettings::kHasShadows, true);
                // Only together with the shadow sample: the option for local lights alone changes
                // nothing here.
                if (options.shadows && options.localShadowLights)
                    build.SetSwitch(BuildSettings::kHasLocalLightShadows, true);
            }
            else if (manager->Is(TYPEOF(MonoManager)))
            {
                MonoManager& mono = static_cast<MonoManager&>(*manager);
                // The pointer stays usable to the end of the function, because the manager belongs
                // to the built objects.
                bundleScriptManager = &mono;
                // The engine assembly first: engine classes missing there are looked up in the modules.
                mono.GetAssemblies().assemblyNames = {core::string("VeltoEngine.dll"), core::string("VeltoEngine.CoreModule.dll"),
                                                      core::string("VeltoEngine.PhysicsModule.dll"),
                                                      core::string("VeltoEngine.VeltoWebRequestModule.dll"), core::string("VeltoEngine.AudioModule.dll"),
                                                      core::string("VeltoEngine.UIModule.dll"), core::string("VeltoEngine.TextRenderingModule.dll"),
                                                      core::string("VeltoEngine.AnimationModule.dll"), core::string("VeltoEngine.ParticleSystemModule.dll"),
                                                      core::string(options.scriptAssembly.c_str()), core::string(kUIToolkitImageName),
                                                      core::string("VeltoEngine.IMGUIModule.dll"), core::string("VeltoEngine.VeltoConnectModule.dll"),
                                                      core::string("VeltoEngine.Analytics.dll"), core::string("VeltoEngine.StandardEvents.dll"),
                                                      core::string("VeltoEngine.GameCenterModule.dll"), core::string("VeltoEngine.NetworkModule.dll")};
                // One number per assembly name above, in the same order, 17 of each. The tenth, 0,
                // belongs to the script assembly. An assembly put into one list needs its entry at
                // the same place in the other.
                mono.GetAssemblies().assemblyTypes = {0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2};
                // The crate's script lives in the sample assembly. It is added only when the
                // script assembly is a different one, so the name does not appear twice.
                if (options.scriptAssembly != kSampleAssembly)
                {
                    mono.GetAssemblies().assemblyNames.push_back(core::string(kSampleAssembly));
                    mono.GetAssemblies().assemblyTypes.push_back(0);
                }
                // The same for the driver's assembly, and only when there is a driver.
                if (driverScript != nullptr && options.scriptAssembly != kDriverAssembly)
                {
                    mono.GetAssemblies().assemblyNames.push_back(core::string(kDriverAssembly));
                    mono.GetAssemblies().assemblyTypes.push_back(0);
                }
                // Whether the script's assembly is compiled in decides if script fields can be
                // written. If it is not, the scripts are still stored by name, but their classes
                // are not looked up here.
                if (managed::ImageFromName(options.scriptAssembly.c_str()) != nullptr)
                {
                    mono.AwakeAfterLoad(kDidLoadFromDisk);
                    // The current manager is read before the slot is overwritten; afterwards it
                    // could not be put back.
                    scriptManagerSlot.previous = GetMonoManagerPtr();
                    scriptManagerSlot.taken = true;
                    // The manager has to be in the slot before the scripts are reloaded, because
                    // they search its assemblies for their classes.
                    SetManagerInSlot(kMonoManagerSlot, &mono);
                    script->AfterReload();  // the scripts find their classes in the manager's assemblies
                    crateScript->AfterReload();
                    if (trackerScript != nullptr)
                        trackerScript->AfterReload();
                    if (options.logViewer)
                    {
                        logViewerSample.GetViewerScript()->AfterReload();
                        logViewerSample.GetReceiverScript()->AfterReload();
                    }
                    if (options.water)
                        static_cast<MonoScript*>(waterSample.script)->AfterReload();
                    // Goes through the same table that stored the scripts, so each slot is known
                    // to be set.
                    if (options.uiSample)
                        for (const UISampleScript& place : UISampleScripts())
                            (uiControls.*place.slot)->AfterReload();
                    for (MonoScript* controlsScript : controlsScene.GetScripts())
                        controlsScript->AfterReload();
                    if (options.eyeAdaptation)
                    {
                        eyeStack.stackScript->AfterReload();
                        eyeStack.profileScript->AfterReload();
                        // Follows the two reloads, since it needs an instance of the profile's
                        // class.
                        eyeStack.ConfigureProfile();
                    }
                }
                else if (trackerScript != nullptr && managed::ImageFromName(VeltoEngine::Analytics::kAnalyticsTrackerImageName) != nullptr)
                {
                    // The tracker's package is compiled in even when the game's script is not: its
                    // settings are written with the manager all the same.
                    mono.AwakeAfterLoad(kDidLoadFromDisk);
                    // The same takeover as above, and the same guard undoes it. The two branches
                    // exclude each other, so the previous manager is saved once.
                    scriptManagerSlot.previous = GetMonoManagerPtr();
                    scriptManagerSlot.taken = true;
                    SetManagerInSlot(kMonoManagerSlot, &mono);
                    trackerScript->AfterReload();
                }
                // The manager's list of scripts, held by instance id. One variable is reused for
                // each entry; the list takes a copy. The scripts added here are the ones mapped
                // into "globalgamemanagers.assets" above.
                ScriptAssetReference reference;
                reference.instanceID = script->GetInstanceID();
                mono.GetScripts().push_back(reference);
                reference.instanceID = crateScript->GetInstanceID();
                mono.GetScripts().push_back(reference);
                if (options.uiSample)
                    for (const UISampleScript& place : UISampleScripts())
                    {
                        reference.instanceID = (uiControls.*place.slot)->GetInstanceID();
                        mono.GetScripts().push_back(reference);
                    }
                // A null script must not be listed, so each optional one has the same test here as
                // at its mapping.
                if (driverScript != nullptr)
                {
                    reference.instanceID = driverScript->GetInstanceID();
                    mono.GetScripts().push_back(reference);
                }
                if (trackerScript != nullptr)
                {
                    reference.instanceID = trackerScript->GetInstanceID();
                    mono.GetScripts().push_back(reference);
                }
                for (MonoScript* controlsScript : controlsScene.GetScripts())
                {
                    reference.instanceID = controlsScript->GetInstanceID();
                    mono.GetScripts().push_back(reference);
                }
                if (options.logViewer)
                    for (MonoScript* viewerScript : {logViewerSample.GetViewerScript(), logViewerSample.GetReceiverScript()})
                    {
                        reference.instanceID = viewerScript->GetInstanceID();
                        mono.GetScripts().push_back(reference);
                    }
                if (options.water)
                {
                    reference.instanceID = waterSample.script->GetInstanceID();
                    mono.GetScripts().push_back(reference);
                }
                if (options.eyeAdaptation)
                    for (MonoScript* stackScript : {eyeStack.stackScript, eyeStack.profileScript})
                    {
                        reference.instanceID = stackScript->GetInstanceID();
                        mono.GetScripts().push_back(reference);
                    }
            }
            else if (manager->Is(TYPEOF(GraphicsSettings)))
            {
                GraphicsSettings& graphics = static_cast<GraphicsSettings&>(*manager);
                // The material belongs to the sprite sample, and its place in the shared assets
                // was mapped before this loop.
                if (options.sprites)
                    graphics.SetSpritesDefaultMaterial(spriteSample.GetMaterialID());
                // Looks up each wanted name among the mapper shaders and stores the matching
                // reference. A name without a match adds nothing and raises no error.
                for (const std::string& name : options.alwaysIncludedMapperShaders)
                    for (size_t i = 0; i < options.mapperShaders.size(); ++i)
                        if (options.mapperShaders[i].name == name)
                        {
                            ShaderRef shader;
                            shader.instanceID = mapperShaderReferences[i]->GetInstanceID();
                            graphics.GetAlwaysIncludedShaders().push_back(shader);
                        }
                // The shader has to be set along with the mode; the reference was mapped into the
                // default resources above.
                BuiltinShaderSettings& screenSpaceShadows = graphics.GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
                screenSpaceShadows.mode = 1;
                screenSpaceShadows.shader.instanceID = screenSpaceShadowsReference->GetInstanceID();
                // A negative slot marks a shader that has no entry in the graphics settings and is
                // reached through the name table alone.
                for (size_t i = 0; i < deferredShaders.size(); ++i)
                    if (deferredShaders[i].slot >= 0)
                    {
                        BuiltinShaderSettings& builtin = graphics.GetBuiltinShaderSettings(GraphicsSettings::BuiltinShaderType(deferredShaders[i].slot));
                        builtin.mode = 1;
                        builtin.shader.instanceID = deferredShaderReferences[i]->GetInstanceID();
                    }
                // The shadow sample's directional light, and the scenes' lights unless their receivers
                // read the map itself, are collected into the screen-space texture the receivers read.
                if (options.shadows || (options.sceneShadows && options.sceneShadowsCollected))
                    for (int tier = 0; tier < 3; ++tier)
                        graphics.GetTierSettings(tier).useCascadedShadowMaps = true;
                // The water sample's auxiliary cameras take the tiers' path: forward, as the sample
                // camera's own.
                if (options.water)
                    for (int tier = 0; tier < 3; ++tier)
                        graphics.GetTierSettings(tier).renderingPath = 1;
            }
            else if (options.scenes != nullptr && manager->Is(TYPEOF(QualitySettings)))
            {
                // With scenes of its own the bundle takes its quality settings from them. The
                // sample's adjustments for shadows and frame pacing do not apply.
                QualitySettings& quality = static_cast<QualitySettings&>(*manager);
                const int32_t count = options.scenes->QualityLevelCount();
                // The list is only ever shortened: a count of 0 or one not below the present
                // number leaves it alone.
                if (count > 0 && count < quality.GetLevelCount())
                    quality.GetLevels().resize(size_t(count));
                // Set after the list has its final length. The setter does not check the index, so
                // the scenes must name a level that is still there.
                quality.SetCurrentIndexUnchecked(options.scenes->CurrentQualityLevel());
                options.scenes->ConfigureQuality(quality);
            }
            else if (options.scenes != nullptr && manager->Is(TYPEOF(TagManager)))
                options.scenes->ConfigureTags(static_cast<TagManager&>(*manager));
            else if (options.scenes != nullptr && manager->Is(TYPEOF(InputManager)))
                options.scenes->ConfigureInput(static_cast<InputManager&>(*manager));
            else if ((options.shadows || options.noVSync || options.reflectionProbe == ReflectionProbeSampleMode::kRealtime) &&
                     manager->Is(TYPEOF(QualitySettings)))
            {
                // Each level is changed, so the result does not depend on the level the player
                // runs at.
                for (QualitySetting& quality : static_cast<QualitySettings&>(*manager).GetLevels())
                {
                    if (options.shadows)
                    {
                        quality.shadows = 1;
                        // The shadow camera stands at (0, 6, -6), about 8.5 from the origin, so
                        // objects there are well within 20.
                        quality.shadowDistance = 20.0f;
                        quality.shadowCascades = 1;
                        // More pixel lights only for the sample whose shadows come from local
                        // lights.
                        if (options.localShadowLights)
                            quality.pixelLightCount = 4;
                    }
                    if (options.noVSync)
                        quality.vSyncCount = 0;
                    // A realtime probe renders only where the level allows realtime probes.
                    if (options.reflectionProbe == ReflectionProbeSampleMode::kRealtime)
                        quality.realtimeReflectionProbes = true;
                }
            }
            else if (manager->Is(TYPEOF(ResourceManager)))
                static_cast<ResourceManager&>(*manager).SetTables(container, dynamic_array<ResourceManager_Dependency>(kMemResource));
            else if (manager->Is(TYPEOF(TimeManager)) && options.maximumDeltaTime > 0.0f)
                static_cast<TimeManager&>(*manager).SetMaximumDeltaTime(options.maximumDeltaTime);
            // Added after its branch has run. Object ids start at 1 while slots start at 0, hence
            // the one added.
            managers.AddObject(*manager, slot + 1);
        }
        // ---- connect test settings (--connect-test) ----
        if (options.connectTest)
        {
            // Not among the slots of the loop above: a bundle without the connect test holds no
            // such settings at all.
            auto* connect = static_cast<VeltoConnectSettings*>(built.Make(TYPEOF(VeltoConnectSettings)));
            if (connect == nullptr)
            {
                error = "cannot produce the connect settings";
                return false;
            }
            connect->Reset();
            connect->m_Enabled = true;
            connect->m_TestMode = true;
            connect->m_TestInitMode = 0;
            connect->m_TestConfigUrl = options.connectTestConfigUrl.c_str();
            connect->m_TestEventUrl = options.connectTestEventsUrl.c_str();
            // CheckSampleOptions has made sure this switch is not asked for without the connect
            // test.
            connect->m_PerformanceReportingSettings.SetEnabled(options.connectTestPerformanceReporting);
            managers.AddObject(*connect, kVeltoConnectSettingsSlot + 1);
        }

        // ---- the network manager (--network, --master-server) ----
        if (options.network || options.masterServer)
        {
            // Also made for the master server alone, since that works with the network manager. It
            // is not among the slots of the loop above.
            auto* network = static_cast<NetworkManager*>(built.Make(TYPEOF(NetworkManager)));
            if (network == nullptr)
            {
                error = "cannot produce the network manager";
                return false;
            }
            network->Reset();
            network->m_DebugLevel = kNetworkLogInformational;
            GUID cubeAsset;
            // The asset id consists of four numbers, which are the key under which the prefab is
            // found.
            for (int i = 0; i < 4; ++i)
                cubeAsset.data[i] = kNetworkCubeAsset[i];
            // The cube exists only with the network option; for the master server alone the entry
            // holds null.
            network->m_AssetToPrefab[cubeAsset] = networkCube;
            managers.AddObject(*network, kNetworkManagerSlot + 1);
        }
        // ---- the master server interface (--master-server) ----
        if (options.masterServer)
        {
            // Stored as made, without settings; what counts is that the bundle has this manager.
            auto* master = static_cast<MasterServerInterface*>(built.Make(TYPEOF(MasterServerInterface)));
            if (master == nullptr)
            {
                error = "cannot produce the master server interface";
                return false;
            }
            managers.AddObject(*master, kMasterServerInterfaceSlot + 1);
        }

        // level0: the main camera, the game object running the sample script, and the physics
        // sample: a static "Ground" box and a "Crate" that falls onto it.
        serializedwriter::SerializedFileWriter level;
        // A new index for the same file: external files are counted separately in each writer, so
        // the managers' index must not be used here.
        const int32_t levelManagerAssets = level.AddExternal("globalgamemanagers.assets");
        level.MapObjectToFile(script->GetInstanceID(), levelManagerAssets, 2);
        level.MapObjectToFile(crateScript->GetInstanceID(), levelManagerAssets, 3);
        if (options.uiSample)
            for (const UISampleScript& place : UISampleScripts())
                level.MapObjectToFile((uiControls.*place.slot)->GetInstanceID(), levelManagerAssets, place.localID);
        // Mapped in each case where the script exists, including bundles whose scene is later
        // replaced by their own.
        if (driverScript != nullptr)
            level.MapObjectToFile(driverScript->GetInstanceID(), levelManagerAssets, kDriverScriptLocalID);
        if (trackerScript != nullptr)
            level.MapObjectToFile(trackerScript->GetInstanceID(), levelManagerAssets, kQuadTrackerScriptLocalID);
        for (size_t i = 0; i < controlsScene.GetScripts().size(); ++i)
            level.MapObjectToFile(controlsScene.GetScripts()[i]->GetInstanceID(), levelManagerAssets, ControlsScene::LocalIDOf(i));
        if (options.logViewer)
        {
            level.MapObjectToFile(logViewerSample.GetViewerScript()->GetInstanceID(), levelManagerAssets, kLogViewerScriptLocalID);
            level.MapObjectToFile(logViewerSample.GetReceiverScript()->GetInstanceID(), levelManagerAssets, kLogViewerReceiverScriptLocalID);
        }
        if (options.water)
            level.MapObjectToFile(waterSample.script->GetInstanceID(), levelManagerAssets, kWaterSurfaceScriptLocalID);
        if (options.eyeAdaptation)
            eyeStack.MapInto(level, levelManagerAssets);
        // The next free id in level0. The helpers below take it by reference and move it on, so
        // objects added in turn cannot share an id. A change in the order of the calls changes the
        // ids.
        int64_t localID = 1;
        GameObject* camera = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        GameObject* sample = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        Object* cameraTransform = built.Make(TYPEOF(Transform));
        Object* sampleTransform = built.Make(TYPEOF(Transform));
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(built.Make(TYPEOF(MonoBehaviour)));
        // Checked before the first use, as the lines below work on these pointers directly.
        if (camera == nullptr || sample == nullptr || cameraTransform == nullptr || sampleTransform == nullptr || behaviour == nullptr)
        {
            error = "the scene classes are not registered";
            return false;
        }
        camera->SetName("Main Camera");
        camera->SetTag(kMainCameraTag);
        cameraTransform->Reset();
        camera->AddComponentInternal(static_cast<Component*>(cameraTransform));
        // Five units back, looking along +Z.
        static_cast<Transform*>(cameraTransform)->SetSerializedLocalValues(kSampleCameraPosition, Quaternionf::identity, Vector3f::one);
        // The shadow sample's camera looks down at the origin from (0, 6, -6).
        float shadowCameraRotation[4];
        // Replaces the placement just given. If the rotation cannot be computed, the default view
        // from five units back stays.
        if ((options.shadows || options.water) && ShadowCameraRotation(shadowCameraRotation))
            static_cast<Transform*>(cameraTransform)
                ->SetSerializedLocalValues(Vector3f(kShadowCameraPosition[0], kShadowCameraPosition[1], kShadowCameraPosition[2]),
                                           Quaternionf(shadowCameraRotation[0], shadowCameraRotation[1], shadowCameraRotation[2], shadowCameraRotation[3]),
                                           Vector3f::one);
        float realtimeGICameraRotation[4];
        // Cannot meet the shadow or water placement above, because the option check refuses
        // realtime GI together with either.
        if (options.realtimeGI && RealtimeGICameraRotation(realtimeGICameraRotation))
            static_cast<Transform*>(cameraTransform)
                ->SetSerializedLocalValues(Vector3f(kRealtimeGICameraPosition[0], kRealtimeGICameraPosition[1], kRealtimeGICameraPosition[2]),
                                           Quaternionf(realtimeGICameraRotation[0], realtimeGICameraRotation[1], realtimeGICameraRotation[2],
                                                       realtimeGICameraRotation[3]),
                                           Vector3f::one);
        // The camera component comes with the rendering classes; this build may produce none.
        Camera* mainCamera = static_cast<Camera*>(built.Make(TYPEOF(Camera)));
        // Without the component the object still goes into the scene as a named, tagged place that
        // also carries the listener.
        if (mainCamera != nullptr)
        {
            ConfigureSampleCamera(*mainCamera);
            camera->AddComponentInternal(mainCamera);
            if (options.eyeAdaptation)
                if (MonoBehaviour* stack = eyeStack.MakeBehaviour(built))
                    camera->AddComponentInternal(stack);
        }
        sample->SetName("Sample");
        sampleTransform->Reset();
        sample->AddComponentInternal(static_cast<Component*>(sampleTransform));
        behaviour->Reset();
        // The script is set first, because storing the event call needs an instance of its class.
        behaviour->SetScript(script->GetInstanceID());
        StoreSamplePersistentCall(*behaviour);
        behaviour->SetEnabledFlagInternal(true);
        // There is one behaviour, and it goes on a single object. When an option names another
        // carrier, "Sample" stays in the scene without the script and a later step attaches it.
        if (!options.scriptOnSpeaker && !options.scriptOnCamera && !options.scriptOnTrail && !options.scriptOnSlider && !options.scriptOnCharacter &&
            !options.scriptOnEmitter)
            sample->AddComponentInternal(behaviour);
        if (options.scriptOnCamera)
            camera->AddComponentInternal(behaviour);
        GameObject* ground = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        GameObject* crate = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        Transform* groundTransform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
        Transform* crateTransform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
        // The collider and rigid body types are looked up by name; an unregistered one gives a
        // null type, for which Make returns null, and the check below reports it.
        Object* groundBox = built.Make(FindTypeByName("BoxCollider"));
        Object* crateBox = built.Make(FindTypeByName("BoxCollider"));
        Object* crateBody = built.Make(FindTypeByName("Rigidbody"));
        MonoBehaviour* crateBehaviour = static_cast<MonoBehaviour*>(built.Make(TYPEOF(MonoBehaviour)));
        if (ground == nullptr || crate == nullptr || groundBox == nullptr || crateBox == nullptr || crateBody == nullptr)
        {
            error = "the physics classes are not registered";
            return false;
        }
        ground->SetName("Ground");
        groundTransform->Reset();
        // The scale stretches the ground's box sideways to 20, wide enough to lie under the crate
        // at x = 5.
        groundTransform->SetSerializedLocalValues(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(20, 1, 20));
        ground->AddComponentInternal(groundTransform);
        groundBox->Reset();
        ground->AddComponentInternal(static_cast<Component*>(groundBox));
        crate->SetName("Crate");
        crateTransform->Reset();
        // Beside the quad, which stands at the origin: it falls onto the ground, not onto the quad.
        crateTransform->SetSerializedLocalValues(Vector3f(5, 3, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        crate->AddComponentInternal(crateTransform);
        crateBox->Reset();
        crate->AddComponentInternal(static_cast<Component*>(crateBox));
        crateBody->Reset();
        crate->AddComponentInternal(static_cast<Component*>(crateBody));
        crateBehaviour->Reset();
        // The crate's own script, found through the mapping to object 3 of the managers' asset
        // file.
        crateBehaviour->SetScript(crateScript->GetInstanceID());
        crateBehaviour->SetEnabledFlagInternal(true);
        crate->AddComponentInternal(crateBehaviour);
        // The sound sample: the main camera listens; "Speaker" plays the "Tone" clip in 2D, looping,
        // from its awake.
        AudioClip* tone = static_cast<AudioClip*>(built.Make(TYPEOF(AudioClip)));
        AudioListener* listener = static_cast<AudioListener*>(built.Make(TYPEOF(AudioListener)));
        GameObject* speaker = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        Transform* speakerTransform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
        AudioSource* speakerSource = static_cast<AudioSource*>(built.Make(TYPEOF(AudioSource)));
        if (tone == nullptr || listener == nullptr || speaker == nullptr || speakerTransform == nullptr || speakerSource == nullptr)
        {
            error = "the audio classes are not registered";
            return false;
        }
        // One second of sine. The figures must agree with the clip's fields below: one channel,
        // 48000 per second and a length of 1.0.
        const std::vector<uint8_t> toneBank = WriteSoundBank({{BankSignal::kSine, 48000, 1, false, 48000}});
        tone->Reset();
        tone->SetName("Tone");
        tone->m_LoadType = kDecompressOnLoad;
        tone->m_Channels = 1;
        tone->m_Frequency = 48000;
        tone->m_BitsPerSample = 16;
        tone->m_Length = 1.0f;
        tone->m_PreloadAudioData = true;
        // Names the archive entry under which the bank is stored at the end, with the size of the
        // whole bank. Both have to match that entry, as the clip carries no samples itself.
        tone->m_Resource.m_Source = kToneResource;
        tone->m_Resource.m_Size = toneBank.size();
        listener->Reset();
        listener->SetEnabledFlagInternal(true);
        camera->AddComponentInternal(listener);
        speaker->SetName("Speaker");
        speakerTransform->Reset();
        speaker->AddComponentInternal(speakerTransform);
        speakerSource->Reset();
        // Without a clip the source keeps looping and playing on awake switched on but has nothing
        // to play. The clip is written into the shared assets all the same.
        speakerSource->SetAudioClip(options.speakerWithoutClip ? nullptr : tone);
        speakerSource->SetLoop(true);
        speakerSource->m_PlayOnAwake = true;
        speakerSource->SetEnabledFlagInternal(true);
        speaker->AddComponentInternal(speakerSource);
        // The script joins after the source, so the source already stands before it in the
        // component order.
        if (options.scriptOnSpeaker)
            speaker->AddComponentInternal(behaviour);
        // The light sample: a white directional light shining along +Z onto the quad, and the scene's
        // render settings with fog off and a flat black ambient.
        GameObject* sun = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        Transform* sunTransform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
        Light* sunLight = static_cast<Light*>(built.Make(TYPEOF(Light)));
        RenderSettings* renderSettings = static_cast<RenderSettings*>(built.Make(TYPEOF(RenderSettings)));
        // Checked before the light is placed, so the configuration below can work on references.
        if (sun == nullptr || sunTransform == nullptr || sunLight == nullptr || renderSettings == nullptr)
        {
            error = "the light classes are not registered";
            return false;
        }
        sun->SetName("Directional Light");
        sunTransform->Reset();
        sunTransform->SetSerializedLocalValues(kSampleSunPosition, Quaternionf::identity, Vector3f::one);
        sun->AddComponentInternal(sunTransform);
        ConfigureSampleSun(*sunLight);
        // The shadow sample's sun shines down along (1, -1, 0) with shadows at full strength.
        float shadowLightRotation[4];
        // Only the rotation changes; the position of a directional light has no effect on its
        // direction.
        if (options.shadows && ShadowLightRotation(shadowLightRotation))
        {
            sunTransform->SetSerializedLocalValues(kSampleSunPosition,
                                                   Quaternionf(shadowLightRotation[0], shadowLightRotation[1], shadowLightRotation[2], shadowLightRotation[3]),
                                                   Vector3f::one);
            // With local lights the sun casts no shadows and its intensity is set to 0 below, so
            // the light and the shadows in the picture come from those lights alone.
            sunLight->GetSharedLightData()->m_Shadows.m_Type = options.localShadowLights ? 0 : options.shadowType;
            sunLight->GetSharedLightData()->m_Shadows.m_Strength = 1.0f;
            // The local lights' sample lights the scene by them alone.
            if (options.localShadowLights)
                sunLight->GetSharedLightData()->m_Intensity = 0.0f;
        }
        float realtimeGISunRotation[4];
        if (options.realtimeGI && RealtimeGISunRotation(realtimeGISunRotation))
        {
            sunTransform->SetSerializedLocalValues(
                kSampleSunPosition, Quaternionf(realtimeGISunRotation[0], realtimeGISunRotation[1], realtimeGISunRotation[2], realtimeGISunRotation[3]),
                Vector3f::one);
            // Without bounce the direct light stays the same, which leaves the indirect part as
            // the only difference between the two pictures.
            sunLight->GetSharedLightData()->m_BounceIntensity = options.realtimeGINoBounce ? 0.0f : 1.0f;
        }
        sun->AddComponentInternal(sunLight);
        ConfigureSampleRenderSettings(*renderSettings);
        // The index of the first scene's shared assets within level0. The helpers receive it to
        // map their own assets.
        const int32_t levelShared = level.AddExternal("sharedassets0.assets");
        level.MapObjectToFile(tone->GetInstanceID(), levelShared, kToneClipLocalID);
        // The "Quad" mesh, with its triangles baked for physics, and the "Quad" object colliding with
        // it beside the crate and drawing it.
        Mesh* quad = static_cast<Mesh*>(built.Make(TYPEOF(Mesh)));
        if (quad == nullptr)
        {
            error = "the mesh class is not registered";
            return false;
        }
        // The realtime GI room's floor and wall are this quad: their lightmap layout is its second UV set.
        BuildSampleQuad(*quad, options.realtimeGI);
        // The physics module's baking (what IPhysics::BakeMeshCollisionData runs), called directly:
        // the builder's engine need not have started the modules.
        std::vector<uint8_t> bakedQuad;
        // Works on the finished mesh, so the quad has to be complete before. False comes for a
        // mesh that cannot be baked and ends the build.
        if (!CookMeshToBytes(*quad, false, false, false, bakedQuad))
        {
            error = "cannot bake the Quad's collision mesh";
            return false;
        }
        // Copies the baked bytes into the mesh, which then carries them into the shared assets;
        // the local buffer is not needed afterwards.
        quad->GetCollisionData().bakedTriangles.assign(bakedQuad.data(), bakedQuad.data() + bakedQuad.size());
        // Moves the start of the position channel in the stored vertex layout. It comes after the
        // bounds and the baking, which therefore used the positions as built. Zero leaves the
        // layout alone.
        if (options.quadPositionOffset != 0)
            quad->GetWritableSharedData().m_VertexData.GetChannels()[kShaderChannelVertex].offset = options.quadPositionOffset;
        // The quad is object 2 of the shared assets. The number appears again where the mesh is
        // added and where the later scenes map it.
        level.MapObjectToFile(quad->GetInstanceID(), levelShared, 2);
        GameObject* quadObject = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
        Transform* quadTransform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
        MeshCollider* quadCollider = static_cast<MeshCollider*>(built.Make(TYPEOF(MeshCollider)));
        if (quadObject == nullptr || quadTransform == nullptr || quadCollider == nullptr)
        {
            error = "the mesh collider class is not registered";
            return false;
        }
        quadObject->SetName("Quad");
        quadTransform->Reset();
        // At the origin, facing the main camera five units back: the middle of the picture.
        quadTransform->SetSerializedLocalValues(Vector3f(0, 0, 0), Quaternionf::identity, Vector3f::one);
        quadObject->AddComponentInternal(quadTransform);
        quadCollider->Reset();
        // Refers to the mesh by instance id, as the filter does, so one mapping serves both.
        quadCollider->SetSharedMesh(quad->GetInstanceID());
        quadObject->AddComponentInternal(quadCollider);
        // It is drawn too: a filter on the "Quad" mesh and a renderer whose one material slot holds
        // "SampleMaterial": the "Sample/LitTexture" shader drawing "SampleTexture".
        MeshFilter* quadFilter = static_cast<MeshFilter*>(built.Make(TYPEOF(MeshFilter)));
        MeshRenderer* quadRenderer = static_cast<MeshRenderer*>(built.Make(TYPEOF(MeshRenderer)));
        if (quadFilter == nullptr || quadRenderer == nullptr)
        {
            error = "the mesh renderer classes are not registered";
            return false;
        }
        // The sample texture loads with the scene's shared assets, so the player uploads it at start.
        Texture2D* sampleTexture = MakeSampleTexture(built);
        // Covers both the class not being registered and the pixels failing.
        if (sampleTexture == nullptr)
        {
            error = "cannot make the sample texture";
            return false;
        }
        // Declared outside the condition, because its resource bytes go into the archive at the
        // very end.
        StreamedTextureSample streamedTextures;
        if (options.streamedTextures &&
            !MakeStreamedTextureSample([&built](const TypeRecord* type) { return built.Make(type); }, *sampleTexture, streamedTextures, error))
            return false;
        // The shader is written from its description; this object stands for it in references.
        Shader* sampleShaderReference = static_cast<Shader*>(built.Make(TYPEOF(Shader)));
        Material* sampleMaterial = static_cast<Material*>(built.Make(TYPEOF(Material)));
        if (sampleShaderReference == nullptr || sampleMaterial == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        sampleMaterial->Reset();
        sampleMaterial->SetName("SampleMaterial");
        sampleMaterial->SetShader(sampleShaderReference);
        // Saved properties are keyed by the name's index, so the name has to be initialised before
        // the index is used.
        FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        // Material and texture end up in the same file, so this reference needs no mapping in
        // level0.
        sampleMaterial->GetSavedProperties().textures[mainTex.index].textureInstanceID = sampleTexture->GetInstanceID();
        level.MapObjectToFile(sampleMaterial->GetInstanceID(), levelShared, kSampleMaterialLocalID);
        quadFilter->Reset();
        quadFilter->SetSharedMesh(quad->GetInstanceID());
        quadObject->AddComponentInternal(quadFilter);
        quadRenderer->Reset();
        quadRenderer->ResetWithContext();
        quadRenderer->SetMaterialCount(1);
        // The slider, the character and the later scenes draw with this material too; changing it
        // changes their pictures.
        quadRenderer->SetMaterial(0, sampleMaterial->GetInstanceID());
        quadObject->AddComponentInternal(quadRenderer);
        // The sky sample: the camera clears with the sample's sky, the scene reflects its cube map and
        // the "Quad" is drawn reflective.
        SkySample skySample;
        if (options.sky)
        {
            // The sky's objects must exist before the scene is set up with them. The second step
            // receives the camera as a pointer, which may be null.
            if (!MakeSkySample([&built](const TypeRecord* type) { return built.Make(type); }, level, levelShared, skySample, error))
                return false;
            ConfigureSkySampleScene(skySample, mainCamera, *renderSettings, *quadRenderer);
        }
        // The reflection probe sample: a probe whose box holds the reflective "Quad".
        ReflectionProbeSample reflectionProbeSample;
        // Its objects are added before level0's own, so they take the first local ids.
        if (options.reflectionProbe != ReflectionProbeSampleMode::kNone &&
            !AddReflectionProbeSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, options.reflectionProbe, level, levelShared,
                                             localID, reflectionProbeSample, error))
            return false;
        // The deferred sample: the camera on path 3 with a flare layer, the "Quad" drawn with the
        // deferred sample shader, and a point light with its halo above it.
        DeferredSample deferredSample;
        if (options.deferred)
        {
            // Uses the sample texture's id for its own material. The second step then changes the
            // camera and the quad's renderer, which is possible because neither has been written
            // yet.
            if (!AddDeferredSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, sampleTexture->GetInstanceID(), level, levelShared,
                                          localID, deferredSample, error))
                return false;
            ConfigureDeferredSampleScene([&built](const TypeRecord* type) { return built.Make(type); }, deferredSample, mainCamera, *camera, *quadRenderer);
        }
        // The lens-flare sample: a point light with a flare before the camera's flare layer.
        FlareSample flareSample;
        if (options.flare && !AddFlareSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, level, levelShared, localID, *camera,
                                                    *ground, flareSample, error))
            return false;
        // What level0 will hold. Objects made above but not in this list are left out of the file,
        // and are still deleted at the end. The UI sample keeps only the camera.
        std::vector<GameObject*> levelObjects = {camera, sample, ground, crate, speaker, quadObject, sun};
        if (options.uiSample)
            levelObjects = {camera};
        // The legacy animation sample: "Slider", the quad at half size drawn with "SampleMaterial" in
        // place of the sample's "Quad" (so that the places it leaves show the clear colour), whose
        // Animation holds "SlideRight" (its default clip) and "SlideUp", not played on awake.
        jorvane::AnimationClip* slideRight = nullptr;
        jorvane::AnimationClip* slideUp = nullptr;
        if (options.legacySlider)
        {
            // Shares the quad mesh and the sample material with the "Quad" it replaces, so it
            // needs no mesh or material of its own.
            GameObject* slider = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
            Transform* sliderTransform = static_cast<Transform*>(built.Make(TYPEOF(Transform)));
            MeshFilter* sliderFilter = static_cast<MeshFilter*>(built.Make(TYPEOF(MeshFilter)));
            MeshRenderer* sliderRenderer = static_cast<MeshRenderer*>(built.Make(TYPEOF(MeshRenderer)));
            Animation* sliderAnimation = static_cast<Animation*>(built.Make(TYPEOF(Animation)));
            slideRight = static_cast<jorvane::AnimationClip*>(built.Make(TYPEOF(AnimationClip)));
            slideUp = static_cast<jorvane::AnimationClip*>(built.Make(TYPEOF(AnimationClip)));
            if (slider == nullptr || sliderTransform == nullptr || sliderAnimation == nullptr || slideRight == nullptr || slideUp == nullptr)
            {
                error = "the legacy animation classes are not registered";
                return false;
            }
            // Fills both clips at once. They are referred to by instance id below, so they could
            // be filled before or after the component.
            animationwriter::FillSlideClips(*slideRight, *slideUp);
            slider->SetName("Slider");
            sliderTransform->Reset();
            // The quad reaches from -1 to 1, so at half size around x = -1 the slider covers -1.5
            // to -0.5 at the start.
            sliderTransform->SetSerializedLocalValues(Vector3f(-1, 0, 0), Quaternionf::identity, Vector3f(0.5f, 0.5f, 0.5f));
            slider->AddComponentInternal(sliderTransform);
            sliderFilter->Reset();
            sliderFilter->SetSharedMesh(quad->GetInstanceID());
            slider->AddComponentInternal(sliderFilter);
            sliderRenderer->Reset();
            sliderRenderer->ResetWithContext();
            sliderRenderer->SetMaterialCount(1);
            sliderRenderer->SetMaterial(0, sampleMaterial->GetInstanceID());
            slider->AddComponentInternal(sliderRenderer);
            sliderAnimation->SetPlayAutomatically(false);
            // The default clip is set separately and is also an entry in the clip list.
            sliderAnimation->SetClip(slideRight);
            dynamic_array<PPtr<jorvane::AnimationClip>> clips(kMemTempAlloc);
            clips.push_back(PPtr<jorvane::AnimationClip>(slideRight->GetInstanceID()));
            clips.push_back(PPtr<jorvane::AnimationClip>(slideUp->GetInstanceID()));
            sliderAnimation->SetClips(clips);
            slider->AddComponentInternal(sliderAnimation);
            if (options.scriptOnSlider)
                slider->AddComponentInternal(behaviour);
            // The same ids as in the loop that writes the clips into the shared assets. The
            // mapping stands here because the clips exist only with the slider.
            level.MapObjectToFile(slideRight->GetInstanceID(), levelShared, kSlideRightLocalID);
            level.MapObjectToFile(slideUp->GetInstanceID(), levelShared, kSlideUpLocalID);
            // Takes the quad's object out of the scene. Its mesh stays in use, since it is a
            // shared asset.
            levelObjects.erase(std::find(levelObjects.begin(), levelObjects.end(), quadObject));
            levelObjects.push_back(slider);
        }
        // The animator sample: "Character" in place of the sample's "Quad" (so that the places its tip
        // leaves show the clear colour).
        if (options.character)
            levelObjects.erase(std::find(levelObjects.begin(), levelObjects.end(), quadObject));
        // The shadow sample: its floor and cube in place of the sample's "Quad".
        if (options.shadows)
            levelObjects.erase(std::find(levelObjects.begin(), levelObjects.end(), quadObject));
        // The water sample: the water and the cube in place of the sample's "Quad".
        if (options.water)
            levelObjects.erase(std::find(levelObjects.begin(), levelObjects.end(), quadObject));
        // The probe sample: its two quads in place of the sample's "Quad".
        if (options.probes)
            levelObjects.erase(std::find(levelObjects.begin(), levelObjects.end(), quadObject));
        // The realtime GI sample: its floor and wall in place of the sample's "Quad".
        if (options.realtimeGI)
            levelObjects.erase(std::find(levelObjects.begin(), levelObjects.end(), quadObject));
        // The tracker on "Quad", its settings stored as the tracker's serialized fields.
        if (trackerScript != nullptr)
        {
            // Attached to the quad before level0's objects are written. A component added after
            // that would not be in the file.
            MonoBehaviour* trackerBehaviour = static_cast<MonoBehaviour*>(built.Make(TYPEOF(MonoBehaviour)));
            trackerBehaviour->Reset();
            trackerBehaviour->SetScript(trackerScript->GetInstanceID());
            trackerBehaviour->SetEnabledFlagInternal(true);
            quadObject->AddComponentInternal(trackerBehaviour);
            // The settings live in the managed instance, so its class must be loaded; otherwise
            // the build ends here instead of storing an empty tracker.
            auto* tracker = reinterpret_cast<VeltoEngine::Analytics::AnalyticsEventTracker*>(trackerBehaviour->GetInstance());
            if (tracker == nullptr)
            {
                error = "the analytics event tracker's class is not loaded";
                return false;
            }
            // On start the tracker reports "quad_started" with a parameter "x" that is read from
            // "position.x" of the quad's transform. The target has to be a managed object, so the
            // transform is passed as its scripting wrapper.
            VeltoEngine::Analytics::AnalyticsEventTracker_SetUpMomentEvent(
                tracker, VeltoEngine::Analytics::LifecycleMoment::Start, "quad_started", "x",
                reinterpret_cast<VeltoEngine::Object*>(GetOrCreateScriptingWrapper(quadTransform)), "position.x");
        }
        // The driver: a "Driver" object carrying the driver script.
        if (driverScript != nullptr)
        {
            // The object's name is fixed, only the script's class comes from the options.
            GameObject* driver = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
            Object* driverTransform = built.Make(TYPEOF(Transform));
            MonoBehaviour* driverBehaviour = static_cast<MonoBehaviour*>(built.Make(TYPEOF(MonoBehaviour)));
            driver->SetName(kDriverObjectName);
            driverTransform->Reset();
            driver->AddComponentInternal(static_cast<Component*>(driverTransform));
            driverBehaviour->Reset();
            driverBehaviour->SetScript(driverScript->GetInstanceID());
            driverBehaviour->SetEnabledFlagInternal(true);
            driver->AddComponentInternal(driverBehaviour);
            levelObjects.push_back(driver);
        }
        // The log viewer's object with its pictures.
        if (options.logViewer)
        {
            // Adds the assets' mappings to level0 but leaves the object to the loop below, so it
            // is written in the same way as the others.
            GameObject* viewer = logViewerSample.AddToScene([&built](const TypeRecord* type) { return built.Make(type); }, level, levelShared, error);
            if (viewer == nullptr)
                return false;
            levelObjects.push_back(viewer);
        }
        // Writes the objects in list order, each made active and followed by its components, and
        // moves localID past them.
        for (GameObject* go : levelObjects)
            AddActiveGameObject(level, *go, localID);
        level.AddObject(*renderSettings, localID++);
        // Returns the canvas through uiControls, where the controls find their parent later on.
        if (options.uiSample && !AddUISampleCanvas([&built](const TypeRecord* type) { return built.Make(type); }, level, localID, error, &uiControls.canvas))
            return false;
        // Outlives the condition, because its assets are written once the shared file exists. The
        // other samples below follow the same pattern.
        CharacterSample character;
        if (options.character &&
            !AddCharacterObjects([&built](const TypeRecord* type) { return built.Make(type); }, options.scriptOnCharacter ? behaviour : nullptr,
                                 quad->GetInstanceID(), sampleMaterial->GetInstanceID(), options.optimizedCharacter, level, levelShared, localID, character,
                                 error))
            return false;
        // The two flags must be set before the call: the function reads trails and lights from the
        // sample, and motion, collision and mesh from its arguments.
        EmitterSample emitter;
        emitter.trails = options.emitterTrails;
        emitter.lights = options.emitterLights;
        if (options.emitter && !AddEmitterObjects([&built](const TypeRecord* type) { return built.Make(type); }, options.scriptOnEmitter ? behaviour : nullptr,
                                                  options.emitterMotion, options.emitterCollision, options.emitterMesh ? quad : nullptr, level, levelShared,
                                                  localID, emitter, error))
            return false;
        ShadowSample shadowSample;
        // Tells the helper to bring its own shadowed lights in place of the sun's shadows, and has
        // to be set before the call.
        shadowSample.localLights = options.localShadowLights;
        if (options.shadows && !AddShadowSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, quad->GetInstanceID(), level,
                                                       levelShared, localID, shadowSample, error))
            return false;
        // Continues with the structure that already holds the water's script from the beginning of
        // the build.
        if (options.water && !AddWaterSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, options.waterPlain,
                                                     level, levelShared, localID, waterSample, error))
            return false;
        ProbeSample probeSample;
        if (options.probes && !AddProbeSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, quad->GetInstanceID(), level,
                                                     levelShared, localID, probeSample, error))
            return false;
        RealtimeGISample realtimeGISample;
        // Takes the quad's id for floor and wall, which is why the quad was built with its second
        // uv set.
        if (options.realtimeGI && !AddRealtimeGISampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, quad->GetInstanceID(),
                                                              level, levelShared, localID, realtimeGISample, error))
            return false;
        TextSample textSample;
        LineTrailSample lineTrail;
        if (options.lineTrailSample &&
            !AddLineTrailSampleObjects([&built](const TypeRecord* type) { return built.Make(type); }, options.scriptOnTrail ? behaviour : nullptr, level,
                                       levelShared, localID, lineTrail, error))
            return false;

        // The first scene's shared assets: the preload list names the "Quad" mesh, the sample
        // texture, the animation and sound samples, then the sample shader and material.
        PreloadData* sharedPreload = static_cast<PreloadData*>(built.Make(TYPEOF(PreloadData)));
        // The list that loads with the first scene. Each asset put into the file below is pushed
        // here too, by this function or by the sample's own step.
        sharedPreload->GetAssets().push_back(PPtr<Object>(quad));
        sharedPreload->GetAssets().push_back(PPtr<Object>(sampleTexture));
        serializedwriter::SerializedFileWriter shared;
        shared.MapObjectToFile(sampleShaderReference->GetInstanceID(), 0, kSampleShaderLocalID);
        // Added first and still filled afterwards, so it relies on the writer reading its contents
        // when the file is built.
        shared.AddObject(*sharedPreload, 1);
        shared.AddObject(*quad, 2);
        TypeTree shaderTree;
        // One layout describes every raw shader in this function. The raw objects keep a pointer
        // to it, so it has to stay alive until both files are built.
        GenerateShaderTypeTree(shaderTree);
        serializedwriter::RawObject sampleShader;
        sampleShader.localID = kSampleShaderLocalID;
        sampleShader.classID = ClassID::Shader;
        // The data is produced from the description, so no shader has to be loaded or compiled in
        // the builder's engine.
        sampleShader.data = WriteShaderObjectData(MakeLitTextureShaderDescription());
        sampleShader.tree = &shaderTree;
        shared.AddRawObject(sampleShader);
        shared.AddObject(*sampleTexture, kSampleTextureLocalID);
        // The material is written under the id that level0 and the later scenes have mapped for
        // it.
        shared.AddObject(*sampleMaterial, kSampleMaterialLocalID);
        if (options.logViewer)
            logViewerSample.AddPictures(shared, *sharedPreload);
        // From here each sample writes the assets its scene step mapped. The conditions must be
        // the same in both places, or level0 would refer to assets that are not in the file.
        if (options.lineTrailSample)
            AddLineTrailSampleAssets(lineTrail, shared, *sharedPreload, shaderTree);
        if (options.emitter)
            AddEmitterAssets(emitter, shared, *sharedPreload, shaderTree);
        if (options.shadows)
            AddShadowSampleAssets(shadowSample, shared, *sharedPreload, shaderTree);
        if (options.probes)
            AddProbeSampleAssets(probeSample, shared, *sharedPreload, shaderTree);
        if (options.water)
            AddWaterSampleAssets(waterSample, shared, *sharedPreload, shaderTree);
        if (options.realtimeGI)
            AddRealtimeGISampleAssets(realtimeGISample, shared, *sharedPreload, shaderTree);
        if (options.sky)
            AddSkySampleAssets(skySample, shared, *sharedPreload, shaderTree);
        if (options.flare)
            AddFlareSampleAssets(flareSample, shared, *sharedPreload);
        // Called without a test: when no probe was asked for, the sample is still as it was
        // constructed.
        AddReflectionProbeSampleAssets(reflectionProbeSample, shared, *sharedPreload);
        if (options.deferred)
            AddDeferredSampleAssets(deferredSample, shared, *sharedPreload, shaderTree);
        if (options.streamedTextures)
            AddStreamedTextureAssets(streamedTextures, shared, *sharedPreload);
        // Writes into both the scene and the shared assets, so it has to wait until the shared
        // file exists.
        if (options.uiSample && !textSample.AddTitle(level, levelShared, localID, shared, *sharedPreload, error))
            return false;
        if (options.uiSample)
        {
            // The controls use the sample texture and the title's font, so the title comes first.
            uiControls.texture = sampleTexture;
            uiControls.font = textSample.GetTitleFont();
            // The material reaches the texture within the shared file; only the controls refer to
            // it directly from the scene, so the mapping is made just for them.
            level.MapObjectToFile(sampleTexture->GetInstanceID(), levelShared, kSampleTextureLocalID);
            if (!AddUISampleControls([&built](const TypeRecord* type) { return built.Make(type); }, level, localID, uiControls, error))
                return false;
            // Needs the canvas made above and the image script from the UI table; the option check
            // guarantees that the UI sample is on.
            if (options.controlsScene &&
                !controlsScene.AddToScene([&built](const TypeRecord* type) { return built.Make(type); }, level, localID, *uiControls.canvas,
                                          *uiControls.graphicImageScript, error))
                return false;
        }
        // No object of level0 is given this clip. The preload list names it, so it loads with the
        // scene and can be found there.
        jorvane::AnimationClip* sampleSpin = static_cast<jorvane::AnimationClip*>(built.Make(TYPEOF(AnimationClip)));
        if (sampleSpin == nullptr)
        {
            error = "the animation clip class is not registered";
            return false;
        }
        animationwriter::FillSampleSpin(*sampleSpin);
        sharedPreload->GetAssets().push_back(PPtr<Object>(sampleSpin));
        shared.AddObject(*sampleSpin, kSampleSpinLocalID);
        sharedPreload->GetAssets().push_back(PPtr<Object>(tone));
        shared.AddObject(*tone, kToneClipLocalID);
        jorvane::AnimatorController* sampleController = static_cast<jorvane::AnimatorController*>(built.Make(TYPEOF(AnimatorController)));
        jorvane::Avatar* sampleRig = static_cast<jorvane::Avatar*>(built.Make(TYPEOF(Avatar)));
        if (sampleController == nullptr || sampleRig == nullptr)
        {
            error = "the animator controller or avatar class is not registered";
            return false;
        }
        // The controller refers to the clip by instance id. Both are in the same file, so no
        // mapping is needed.
        animationwriter::FillSampleController(*sampleController, sampleSpin->GetInstanceID());
        sampleRig->SetName("SampleRig");
        animationwriter::FillRig3(*sampleRig);
        sharedPreload->GetAssets().push_back(PPtr<Object>(sampleController));
        sharedPreload->GetAssets().push_back(PPtr<Object>(sampleRig));
        shared.AddObject(*sampleController, kSampleControllerLocalID);
        shared.AddObject(*sampleRig, kSampleRigLocalID);
        sharedPreload->GetAssets().push_back(PPtr<Object>(sampleShaderReference));
        sharedPreload->GetAssets().push_back(PPtr<Object>(sampleMaterial));
        // Both pointers are null unless the slider was asked for, so the loop then writes nothing.
        for (const auto& [clip, clipLocalID] : {std::pair{slideRight, kSlideRightLocalID}, std::pair{slideUp, kSlideUpLocalID}})
            if (clip != nullptr)
            {
                sharedPreload->GetAssets().push_back(PPtr<Object>(clip));
                shared.AddObject(*clip, clipLocalID);
            }
        if (options.character)
            AddCharacterAssets(character, shared, *sharedPreload);
        // Comes after the shared file and its preload list, since the sprites are added to scene
        // and assets in one step.
        if (options.sprites &&
            !spriteSample.AddToScene(*sampleTexture, level, levelShared, localID, shared, *sharedPreload, shaderTree, error))
            return false;
        // The engine's built-in assets. Object 1 is an empty preload list, as the other asset
        // files begin with one too.
        serializedwriter::SerializedFileWriter defaultResources;
        defaultResources.AddObject(*built.Make(TYPEOF(PreloadData)), 1);
        // The ids are the ones mapped in the managers file. The two blit shaders come from one
        // description that differs by name, and the two UI shaders from one that differs by a
        // flag.
        for (const auto& [builtinLocalID, description] : {std::pair{kErrorShaderLocalID, MakeErrorShaderDescription()},
                                                   std::pair{kClearShaderLocalID, MakeClearShaderDescription()},
                                                   std::pair{kBlitCopyShaderLocalID, MakeBlitCopyShaderDescription("Hidden/BlitCopy")},
                                                   std::pair{kBlitCopyDepthShaderLocalID, MakeBlitCopyShaderDescription("Hidden/BlitCopyDepth")},
                                                   std::pair{kConvertTextureShaderLocalID, MakeConvertTextureShaderDescription()},
                                                   std::pair{kUIDefaultShaderLocalID, MakeUIDefaultShaderDescription(false)},
                                                   std::pair{kUIDefaultETC1ShaderLocalID, MakeUIDefaultShaderDescription(true)},
                                                   std::pair{kScreenSpaceShadowsShaderLocalID, MakeScreenSpaceShadowsShaderDescription()}})
        {
            serializedwriter::RawObject builtinShader;
            builtinShader.localID = builtinLocalID;
            builtinShader.classID = ClassID::Shader;
            builtinShader.data = WriteShaderObjectData(description);
            // Shared with the scene's assets: the tree describes the class, not a single shader.
            builtinShader.tree = &shaderTree;
            defaultResources.AddRawObject(builtinShader);
        }
        // The light volumes and the probes' box the deferred paths load by name.
        for (const DeferredBuiltinMesh& entry : kDeferredBuiltinMeshes)
        {
            Mesh* volume = static_cast<Mesh*>(built.Make(TYPEOF(Mesh)));
            if (volume == nullptr || !BuildDeferredBuiltinMesh(entry.name, *volume))
            {
                error = std::string("cannot make the built-in mesh ") + entry.name;
                return false;
            }
            defaultResources.AddObject(*volume, entry.localID);
        }
        for (const DeferredBuiltinShader& deferredShader : deferredShaders)
        {
            // Writes the data for the references mapped earlier; the same list supplies the id in
            // both places.
            serializedwriter::RawObject builtinShader;
            builtinShader.localID = deferredShader.localID;
            builtinShader.classID = ClassID::Shader;
            builtinShader.data = WriteShaderObjectData(deferredShader.describe());
            builtinShader.tree = &shaderTree;
            defaultResources.AddRawObject(builtinShader);
        }
        // The third use of the table: ids and names have served the mapping and the name table,
        // now the descriptions become data.
        for (const auto& [cubeName, cubeLocalID, description] : cubeShaders)
        {
            serializedwriter::RawObject cubeShader;
            cubeShader.localID = cubeLocalID;
            cubeShader.classID = ClassID::Shader;
            cubeShader.data = WriteShaderObjectData(description);
            cubeShader.tree = &shaderTree;
            defaultResources.AddRawObject(cubeShader);
        }
        {
            serializedwriter::RawObject guiTextureShader;
            guiTextureShader.localID = kGUITextureShaderLocalID;
            guiTextureShader.classID = ClassID::Shader;
            guiTextureShader.data = WriteShaderObjectData(MakeGUITextureShaderDescription());
            guiTextureShader.tree = &shaderTree;
            defaultResources.AddRawObject(guiTextureShader);
        }
        for (size_t i = 0; i < options.mapperShaders.size(); ++i)
        {
            serializedwriter::RawObject shader;
            // The same sum as at the mapping, so index i meets its reference again.
            shader.localID = kMapperShaderFirstLocalID + int64_t(i);
            shader.classID = ClassID::Shader;
            shader.data = WriteShaderObjectData(options.mapperShaders[i]);
            shader.tree = &shaderTree;
            defaultResources.AddRawObject(shader);
        }
        // Under the same condition as the reference in the name table.
        if (options.scriptOnCamera)
        {
            serializedwriter::RawObject invertShader;
            invertShader.localID = kInvertShaderLocalID;
            invertShader.classID = ClassID::Shader;
            invertShader.data = WriteShaderObjectData(MakeInvertShaderDescription());
            invertShader.tree = &shaderTree;
            defaultResources.AddRawObject(invertShader);
        }
        for (const GUIBuiltinShader& guiShader : GUIBuiltinShaders())
        {
            // Uses the id that the managers file mapped for this entry.
            serializedwriter::RawObject shader;
            shader.localID = guiShader.localID;
            shader.classID = ClassID::Shader;
            shader.data = WriteShaderObjectData(guiShader.describe());
            shader.tree = &shaderTree;
            defaultResources.AddRawObject(shader);
        }
        // The built-in font with its material, texture and shader, and the GUI's built-in skin.
        if (!textSample.AddDefaultFont(defaultResources, shaderTree, error))
            return false;
        // The skin's instance is made through the bundle's script manager, which knows the GUI
        // module's classes, also where the scene's script is not compiled in (the scene's objects
        // were bound before, so they stay as they are).
        if (!scriptManagerSlot.taken && bundleScriptManager != nullptr)
        {
            // Reached only when neither script branch took the slot. The guard restores the
            // previous manager here too, because it goes by the flag set below.
            bundleScriptManager->AwakeAfterLoad(kDidLoadFromDisk);
            scriptManagerSlot.previous = GetMonoManagerPtr();
            scriptManagerSlot.taken = true;
            SetManagerInSlot(kMonoManagerSlot, bundleScriptManager);
        }
        // Collects the skin, its script and its textures, which the copied scene skin below has to
        // map one by one.
        GUISkinObjects skinObjects;
        if (!AddGUISkin([&built](const TypeRecord* type) { return built.Make(type); }, defaultResources, *textSample.GetDefaultFont(), error, &skinObjects))
            return false;
        if (!options.sceneSkin.empty())
        {
            // The log viewer's scroller skin, as a scene of a build refers to a skin it uses.
            if (skinObjects.skin == nullptr || !logViewerSample.SetScrollerSkin(*skinObjects.skin))
            {
                error = "--scene-skin needs the GUI skin and the log viewer's pictures";
                return false;
            }
            // The viewer refers straight to the skin in the default resources, so no second copy
            // is needed.
            if (options.sceneSkin == "builtin")
                level.MapObjectToFile(skinObjects.skin->GetInstanceID(), level.AddExternal("Library/velto default resources"), kGUISkinLocalID);
            else
            {
                // The same skin written once more into the shared assets, pointing at the default
                // resources for everything else.
                const int32_t sharedDefaults = shared.AddExternal("Library/velto default resources");
                // The object is now in two files under different ids. Its references are resolved
                // by each writer separately, so the mappings below concern this copy alone.
                shared.AddObject(*skinObjects.skin, kSceneSkinCopyLocalID);
                shared.MapObjectToFile(skinObjects.script->GetInstanceID(), sharedDefaults, kGUISkinScriptLocalID);
                shared.MapObjectToFile(textSample.GetDefaultFont()->GetInstanceID(), sharedDefaults, kDefaultFontLocalID);
                // The textures have consecutive ids in the default resources, so the index in the
                // list gives the id.
                for (size_t i = 0; i < skinObjects.textures.size(); ++i)
                    shared.MapObjectToFile(skinObjects.textures[i]->GetInstanceID(), sharedDefaults, kGUISkinFirstTextureLocalID + int64_t(i));
                // Leads the scene to the copy in its own shared assets instead of the built-in
                // skin.
                level.MapObjectToFile(skinObjects.skin->GetInstanceID(), levelShared, kSceneSkinCopyLocalID);
            }
            // In both variants the skin loads with the scene; in the built-in one the entry refers
            // into the default resources.
            sharedPreload->GetAssets().push_back(PPtr<Object>(skinObjects.skin));
        }

        // The files are built from here on, after the last object and mapping were added. What is
        // changed in an object after its file is built does not reach the bundle.
        archivewriter::ArchiveWriter archive;
        // This file and the next can be left out on request, to get a bundle that lacks one of
        // them. The rest is written unchanged.
        if (options.globalGameManagers)
            archive.AddFile("globalgamemanagers", managers.Build());
        if (options.globalGameManagerAssets)
            archive.AddFile("globalgamemanagers.assets", managerAssets.Build());
        if (options.scenes != nullptr)
        {
            // The bundle's own scenes in place of the sample's.
            BundleSceneContext context;
            // Gives the scenes the same maker, so their objects are deleted with the others, and
            // the same shader layout.
            context.make = [&built](const TypeRecord* type) { return built.Make(type); };
            context.driverScript = driverScript;
            context.shaderTree = &shaderTree;
            // The sample's level0 and shared assets have been made by now but are not put into the
            // archive.
            if (!options.scenes->WriteScenes(context, archive, error))
                return false;
        }
        else
        {
            archive.AddFile("level0", level.Build());
            // The name has to be the one the scene and the managers gave as their external file.
            archive.AddFile("sharedassets0.assets", shared.Build());
            archive.AddFile(kToneResource, toneBank, 0);
        }
        // Halves the stored bytes after the texture assets were made, so the assets go on
        // describing the full data.
        if (options.streamedTextures && options.streamedTexturesTruncated)
            streamedTextures.resource.resize(streamedTextures.resource.size() / 2);
        if (options.streamedTextures)
            archive.AddFile(kStreamedTextureResource, streamedTextures.resource, 0);
        archive.AddFile("velto default resources", defaultResources.Build());
        // The same condition as for the managers' reference to this file.
        if (!container.empty())
            archive.AddFile("resources.assets", resources.Build());
        // Does nothing for a bundle with scenes of its own, which writes its levels itself.
        for (size_t i = 0; options.scenes == nullptr && i < options.moreScenes.size(); ++i)
        {
            // One game object named after the scene, with its transform, and the sample's view
            // drawing the first scene's quad mesh and material; empty shared assets.
            GameObject* go = static_cast<GameObject*>(built.Make(TYPEOF(GameObject)));
            Object* transform = built.Make(TYPEOF(Transform));
            go->SetName(options.moreScenes[i].c_str());
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            go->SetActiveFlagInternal(true);
            serializedwriter::SerializedFileWriter scene;
            // The object and its transform have the ids 1 and 2, so the view's objects start at 3.
            scene.AddObject(*go, 1);
            scene.AddObject(*transform, 2);
            const int32_t sceneShared0 = scene.AddExternal("sharedassets0.assets");
            // The later scenes borrow the quad and the material from the first scene's shared
            // assets, so they need the ids used there.
            scene.MapObjectToFile(quad->GetInstanceID(), sceneShared0, 2);
            scene.MapObjectToFile(sampleMaterial->GetInstanceID(), sceneShared0, kSampleMaterialLocalID);
            int64_t viewLocalID = 3;
            MonoBehaviour* stack = nullptr;
            if (options.eyeAdaptation)
            {
                // Each scene maps the scripts and the profile for itself and gets its own stack
                // behaviour; the profile is one for the whole bundle.
                eyeStack.MapInto(scene, scene.AddExternal("globalgamemanagers.assets"));
                stack = eyeStack.MakeBehaviour(built);
            }
            if (!AddSampleView(built, scene, quad->GetInstanceID(), sampleMaterial->GetInstanceID(), viewLocalID, stack))
            {
                error = "the classes of the sample's view are not registered";
                return false;
            }
            serializedwriter::SerializedFileWriter sceneShared;
            sceneShared.AddObject(*built.Make(TYPEOF(PreloadData)), 1);
            // Counting starts after the first scene: moreScenes[0] becomes "level1" and
            // "sharedassets1.assets", in step with the scene paths in the build settings.
            const std::string index = std::to_string(i + 1);
            archive.AddFile("level" + index, scene.Build());
            archive.AddFile("sharedassets" + index + ".assets", sceneShared.Build());
        }
        // Until here the bundle's data existed only in memory; this call puts all entries into one
        // file.
        if (!archive.WriteFile(data + "/data.velto3d", archivewriter::kLayoutVeltoFS))
        {
            error = "cannot write " + data + "/data.velto3d";
            return false;
        }
        // Loose files beside the archive. A failure here returns false although the archive has
        // already been written.
        if (options.realtimeGI && !WriteRealtimeGIDataFiles(bundleFolder, error))
            return false;
        return true;
    }

    // Deletes a group of objects that refer to one another, each of them once. It unties the
    // transform hierarchy, then deletes components through their game objects, then the remaining
    // objects backwards with the managers last.
    void DeleteObjectsTogether(const std::vector<Object*>& objects)
    {
        // Done for all transforms before the first deletion, so deleting a parent does not reach
        // into children that are in the list themselves.
        for (Object* object : objects)
            if (object->Is(TYPEOF(Transform)))
                static_cast<Transform*>(object)->GetChildrenInternal().clear();
        // Remembers what is gone. Components are in the given list as well as in their game
        // object, so they would otherwise be met twice.
        std::unordered_set<Object*> deleted;
        for (Object* object : objects)
        {
            // The lookup must stand before the type test: for an object already deleted, asking
            // for its type would read freed memory.
            if (deleted.count(object) != 0 || !object->Is(TYPEOF(GameObject)))
                continue;
            GameObject::Container& components = static_cast<GameObject*>(object)->GetComponentContainerInternal();
            // Works from the back until nothing is left. The container is read anew in each round,
            // because a deletion may change it.
            while (!components.empty())
            {
                Component* component = components.back().component;
                // The insertion tells whether the component is new, so one that was already
                // deleted is not deleted again.
                if (component != nullptr && deleted.insert(component).second)
                    DeleteEngineObject(component);
                // Deleting a component may or may not remove its entry. Popping only when the
                // entry is still last avoids dropping another component, and makes sure that the
                // loop moves on.
                if (!components.empty() && components.back().component == component)
                    components.pop_back();
            }
        }
        // Collected in full before the first of them is deleted, so the type tests run on living
        // objects. It includes the game objects, which have lost their components by now.
        std::vector<Object*> rest;
        // Two passes, managers in the second, so they still exist while the other objects go.
        // Within a pass the order is the reverse of the making.
        for (bool managers : {false, true})
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                if (deleted.count(*it) == 0 && (*it)->Is(TYPEOF(GameManager)) == managers)
                    rest.push_back(*it);
        for (Object* object : rest)
            DeleteEngineObject(object);
    }

    // The shortcut for the plain sample with default options. The engine is started here but not
    // stopped, whether the writing succeeds or not.
    bool StartEngineAndWriteSampleBundle(const std::string& bundleFolder, std::string& error)
    {
        // Has to come first, because the classes the builder makes its objects from are there only
        // once the engine has started.
        if (!StartEngine(EngineStartProfile::kEngine))
        {
            error = "the engine did not start";
            return false;
        }
        return WriteSampleBundle(bundleFolder, SampleOptions(), error);
    }
}
