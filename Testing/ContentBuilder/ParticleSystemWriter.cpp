/*
 * Builds a sample particle emitter for a content build: its scene objects go into a level file,
 * its shader and materials into a shared file. AddEmitterObjects runs first, creating the objects
 * and leaving the shared ones in an EmitterSample; AddEmitterAssets then writes those and lists
 * them for preloading. The particle system has no live object here: a plain Component stands in
 * for it on the game object, while StoredParticleSystem holds its settings and modules and writes
 * them under the particle system's class. The two files meet through fixed local IDs, which both
 * sides must agree on.
 */
#include "Testing/ContentBuilder/ParticleSystemWriter.h"

#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/LineTrailSampleWriter.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Opaque red at the start of a particle's life to opaque blue at its end.
        void SetRedToBlue(Gradient& gradient)
        {
            // Keys are (value, time), with time as a fraction of the particle's life. In blend
            // mode a particle halfway through its life is an even mix of red and blue.
            const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
            const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
            gradient.SetColorKeys(colors, 2);
            gradient.SetAlphaKeys(alphas, 2);
            gradient.SetMode(kGradientModeBlend);
        }

        // A straight line from 1 at birth to 0.3 at death.
        void SetShrinking(MinMaxCurve& curve)
        {
            curve.Reset(kMinMaxCurveCurve, 1.0f);
            AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, 1.0f), AnimationCurve::Keyframe(1.0f, 0.3f)};
            // The slope of the straight line between the two keys: (0.3 - 1) / (1 - 0) = -0.7.
            // Changing either key's value means changing this too, or the curve bends between
            // them.
            for (AnimationCurve::Keyframe& key : keys)
                key.inSlope = key.outSlope = -0.7f;
            curve.GetOrCreateMaxCurve().Assign(keys, keys + 2);
            // Comes after the keys are assigned, so that what is rebuilt matches the new curve.
            curve.RebuildOptimized();
        }

        // The motion modules: an orbit about y with a push outwards, a sideways force, a stirring
        // noise field and a speed limit that the limit stage enforces in full each step.
        void SetMotion(ParticleModuleBlock& modules)
        {
            VelocityModule& velocity = modules.velocity;
            velocity.enabled = true;
            velocity.orbitalY.Reset(kMinMaxCurveScalar, 2.0f);
            velocity.radial.Reset(kMinMaxCurveScalar, 0.5f);
            ForceModule& force = modules.force;
            force.enabled = true;
            force.x.Reset(kMinMaxCurveScalar, 1.0f);
            NoiseModule& noise = modules.noise;
            noise.enabled = true;
            noise.strength.Reset(kMinMaxCurveScalar, 1.0f);
            noise.quality = 2;
            ClampVelocityModule& limit = modules.clampVelocity;
            limit.enabled = true;
            limit.magnitude.Reset(kMinMaxCurveScalar, 1.5f);
            // With full dampening a particle moving at 4 units a second is brought down to 1.5 in
            // one step rather than easing towards it.
            limit.dampen = 1.0f;
        }

        // Collision with the physics scene, half the speed along the normal kept at each bounce, and
        // messages for scripts; the particles live long enough to fall onto the ground below.
        void SetWorldCollision(ParticleModuleBlock& modules)
        {
            CollisionModule& collision = modules.collision;
            collision.enabled = true;
            collision.type = CollisionModule::kCollisionWorld;
            collision.m_Bounce.Reset(kMinMaxCurveScalar, 0.5f);
            collision.collisionMessages = true;
            // Replaces the one-second lifetime AddEmitterObjects gives every variant, so this must
            // run after that value is set. Under a gravity of 9.81, halved by the modifier, a
            // particle leaving y = 2 upwards at 0.5 is still at about 2 + 0.5 - 2.45 = 0.05 after
            // one second; the second one lets it fall well past that.
            modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
        }

        // Per-particle trails of points that live half the particle's life, opaque green: the
        // trail's colour alone, not tinted by the particle's.
        void SetTrails(TrailModule& trail)
        {
            trail.enabled = true;
            trail.mode = kParticleTrailPerParticle;
            // A fraction of the particle's own lifetime: 0.5 seconds for the usual one-second
            // particle, one second when collision has raised the lifetime to two.
            trail.lifetime.Reset(kMinMaxCurveScalar, 0.5f);
            trail.inheritParticleColor = false;
            // The reset selects the single-colour mode, in which maxColor is the colour used; it
            // comes first so that it cannot undo the green.
            trail.colorOverTrail.Reset(kMinMaxGradientColor);
            trail.colorOverTrail.maxColor = ColorRGBAf(0, 1, 0, 1);
        }

        // The template of the particles' lights: a white point light of range 3, drawn per pixel on
        // every object it reaches. Its component is off, so it lights nothing itself; the module
        // reads its settings all the same.
        void ConfigureParticleLightTemplate(Light& light)
        {
            // Goes before the settings below, which would otherwise be lost to the defaults.
            light.Reset();
            SharedLightData& data = *light.GetSharedLightData();
            data.m_Type = kLightPoint;
            data.m_Color = ColorRGBAf(1, 1, 1, 1);
            data.m_Intensity = kEmitterLightIntensity;
            data.m_Range = kEmitterLightRange;
            data.m_RenderMode = kLightRenderModeImportant;
            light.SetEnabledFlagInternal(false);
        }

        // Every particle carries a copy of the template in the template's own colour, its range
        // not scaled by the particle's size (a particle is far smaller than the light's reach).
        void SetLights(LightsModule& lights, Light& templateLight)
        {
            lights.enabled = true;
            lights.ratio = 1.0f;
            // Stored as a reference, so the template must itself be an object of the level;
            // AddEmitterObjects adds it there along with its game object.
            lights.light = PPtr<Light>(&templateLight);
            lights.useParticleColor = false;
            // Scaled by the starting size of 0.15, a range of 3 would come down to 0.45 and shrink
            // further as the particle does.
            lights.sizeAffectsRange = false;
        }

        // The system's fields in the transfers' terms; only written and described, never read.
        struct ParticleSystemStoredFields
        {
            // All three are borrowed: the struct is made on the stack for one transfer and owns
            // nothing.
            Component* standIn;
            PlaybackSettings* settings;
            ParticleModuleBlock* modules;

            static const char* GetTypeString() { return "ParticleSystem"; }

            // The same template describes the type tree and writes the data, so the two agree on
            // the order and types of the fields. A field added for one must go through here to
            // reach the other.
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                standIn->Component::Transfer(transfer);
                transfer.SetVersion(5);
                settings->Transfer(transfer);
                modules->TransferModules(transfer);
            }
        };
    }

    StoredParticleSystem::StoredParticleSystem(Component& standIn)
        : m_StandIn(&standIn), m_Settings(std::make_unique<PlaybackSettings>(kMemParticles)),
          m_Modules(std::make_unique<ParticleModuleBlock>(kMemParticles))
    {
    }

    // Defined here because unique_ptr needs the complete PlaybackSettings and ParticleModuleBlock
    // to delete them.
    StoredParticleSystem::~StoredParticleSystem() = default;

    // Runs the stored fields through the tree generator instead of a stream; the tree is what
    // AddTo later attaches to the written object.
    void StoredParticleSystem::GenerateTypeTree(TypeTree& tree)
    {
        ParticleSystemStoredFields fields{m_StandIn, m_Settings.get(), m_Modules.get()};
        GenerateTypeTreeOf(fields, tree, kTransferReadWriteFromSerializedFile);
    }

    // Writes the system under localID. The tree is passed on by address, so it must stay alive
    // while the writer may still use it.
    void StoredParticleSystem::AddTo(serializedwriter::SerializedFileWriter& file, int64_t localID, const TypeTree& tree)
    {
        serializedwriter::RawObject raw;
        raw.localID = localID;
        raw.classID = ClassID::ParticleSystem;
        raw.tree = &tree;
        file.MapObjectToFile(m_StandIn->GetInstanceID(), 0, localID);
        // The callback captures this, so the StoredParticleSystem must stay alive and in place for
        // as long as the writer can call it.
        file.AddWrittenObject(raw, [this](StreamWriteTransfer& transfer) {
            ParticleSystemStoredFields fields{m_StandIn, m_Settings.get(), m_Modules.get()};
            TransferRoot(transfer, fields);
        });
    }

    // Defined where StoredParticleSystem and TypeTree are complete, since the sample owns one of
    // each.
    EmitterSample::EmitterSample() = default;
    EmitterSample::~EmitterSample() = default;

    ShaderAssetDescription MakeParticleShaderDescription()
    {
        // The line sample's vertex-colour program and pass, blended over what lies beneath.
        ShaderAssetDescription description = MakeVertexColorShaderDescription();
        description.name = "Sample/Particle";
        // Refers into the sub-shader that is replaced at the end, so the name, tags and variants
        // are copied out of it before then.
        const ShaderPassDescription& unlit = description.subShaders[0].passes[0];
        ShaderPassDescription pass = AlphaBlendedPass();
        pass.name = unlit.name;
        pass.tags = unlit.tags;
        pass.variants = unlit.variants;

        // Mesh particles drawn instanced: the renderer's mesh once per particle, placed by the
        // particle's record in "velto_ParticleInstanceData" (three placement axes and the origin,
        // twelve floats; the colour, four bytes red first; the texture-sheet frame, one float: the
        // record of the default streams, 56 bytes), from the draw's first record on. The mesh's own
        // colours tint the particle's when "velto_ParticleUseMeshColors" says it has them.
        ShaderVariantDescription instanced;
        instanced.keywords = {"PROCEDURAL_INSTANCING_ON"};
        // Compute is required along with instancing because the vertex stage reads its records
        // from a storage buffer.
        instanced.requirements = int32_t(kShaderCapsInstancing | kShaderCapsCompute);
        // gl_InstanceID starts at 0 in each draw, so the base is added to reach the draw's own
        // records. A record is 14 floats: with base 10 and instance 2 it starts at value 12 * 14 =
        // 168, its axes at 168, 171 and 174, its origin at 177, its colour at 180 and its frame at
        // 181, which goes unread. The colour's bits are reinterpreted, not converted: 0xFF0000FF
        // gives red 255 from the lowest byte and alpha 255 from the highest, so opaque red. A
        // change to the record's layout must change the stride and these offsets together.
        instanced.programText =
            "#version 310 es\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp float velto_BaseInstanceID;\n"
            "uniform highp float velto_ParticleUseMeshColors;\n"
            "#ifdef VERTEX\n"
            "layout(std430, binding = 0) readonly buffer velto_ParticleInstanceData { highp float values[]; } velto_Records;\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "out lowp vec4 v_Color;\n"
            "highp vec3 RecordVector(int at)\n"
            "{\n"
            "    return vec3(velto_Records.values[at], velto_Records.values[at + 1], velto_Records.values[at + 2]);\n"
            "}\n"
            "void main()\n"
            "{\n"
            "    int at = (int(velto_BaseInstanceID) + gl_InstanceID) * 14;\n"
            "    highp vec3 p = in_POSITION0.xyz;\n"
            "    highp vec3 world = RecordVector(at) * p.x + RecordVector(at + 3) * p.y + RecordVector(at + 6) * p.z + RecordVector(at + 9);\n"
            "    uint bits = floatBitsToUint(velto_Records.values[at + 12]);\n"
            "    lowp vec4 color = vec4(float(bits & 255u), float((bits >> 8u) & 255u), float((bits >> 16u) & 255u), float(bits >> 24u)) / 255.0;\n"
            "    v_Color = velto_ParticleUseMeshColors > 0.5 ? color * in_COLOR0 : color;\n"
            "    gl_Position = velto_MatrixVP * vec4(world, 1.0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "in lowp vec4 v_Color;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n"
            "void main() { out_Color = v_Color; }\n"
            "#endif\n";
        instanced.channels = {{0, 0}, {3, 3}};
        // Names must match the uniforms in the text. The matrix is sixteen floats, bytes 0 to 63,
        // so the next parameter starts at 64.
        instanced.parameters = {{"velto_MatrixVP", 0, 4, 4}, {"velto_BaseInstanceID", 64, 1, 0}, {"velto_ParticleUseMeshColors", 80, 1, 0}};
        // Added beside the copied variants, which go on serving draws without the instancing
        // keyword.
        pass.variants.push_back(instanced);
        pass.instancingVariant = true;
        pass.proceduralInstancingVariant = true;
        // Takes the place of the sub-shader that unlit refers to; unlit must not be used after
        // this.
        description.subShaders[0] = TransparentSubShader(pass);
        return description;
    }

    // The caller sets sample.trails and sample.lights beforehand, since they decide which objects
    // are made. On success localID has moved past every object added: by four for the emitter, its
    // transform, system and renderer, one more with a behaviour and three more with lights. On
    // failure error holds the reason and neither the level nor localID has been touched.
    bool AddEmitterObjects(const std::function<Object*(const TypeRecord*)>& make, MonoBehaviour* behaviour, bool motion, bool collision,
                           Mesh* particleMesh, serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                           EmitterSample& sample, std::string& error)
    {
        GameObject* emitter = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        // Stands for the particle system on the game object.
        Component* standIn = static_cast<Component*>(make(TYPEOF(Component)));
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(make(TYPEOF(ParticleSystemRenderer)));
        // Serves as an identity for references to point at; the shader's contents are written
        // separately by AddEmitterAssets.
        sample.particleShader = static_cast<Shader*>(make(TYPEOF(Shader)));
        sample.particleMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        if (sample.trails)
            sample.trailMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        GameObject* lightObject = nullptr;
        Transform* lightTransform = nullptr;
        Light* templateLight = nullptr;
        if (sample.lights)
        {
            lightObject = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            lightTransform = static_cast<Transform*>(make(TYPEOF(Transform)));
            templateLight = static_cast<Light*>(make(TYPEOF(Light)));
        }
        // Everything is checked together before any object is used, so a class that cannot be made
        // leaves no half-written emitter in the level.
        if (emitter == nullptr || transform == nullptr || standIn == nullptr || renderer == nullptr || sample.particleShader == nullptr ||
            sample.particleMaterial == nullptr || (sample.trails && sample.trailMaterial == nullptr) ||
            (sample.lights && (lightObject == nullptr || lightTransform == nullptr || templateLight == nullptr)))
        {
            error = "the emitter's scene classes are not registered";
            return false;
        }
        sample.particleMaterial->Reset();
        sample.particleMaterial->SetName("SampleParticleMaterial");
        sample.particleMaterial->SetShader(sample.particleShader);
        // Lets the renderer in the level refer to a material stored in the shared file.
        // AddEmitterAssets must write it under this same local ID, or the reference points at
        // nothing.
        level.MapObjectToFile(sample.particleMaterial->GetInstanceID(), levelShared, kParticleMaterialLocalID);
        // Camera-facing billboards drawn with the particle material.
        renderer->ResetWithContext();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, sample.particleMaterial->GetInstanceID());
        if (sample.trails)
        {
            // The renderer's second slot draws the trails.
            sample.trailMaterial->Reset();
            sample.trailMaterial->SetName("SampleTrailMaterial");
            sample.trailMaterial->SetShader(sample.particleShader);
            level.MapObjectToFile(sample.trailMaterial->GetInstanceID(), levelShared, kParticleTrailMaterialLocalID);
            // The count is raised first, because slot 1 does not exist while the renderer has one
            // material.
            renderer->SetMaterialCount(2);
            renderer->SetMaterial(1, sample.trailMaterial->GetInstanceID());
        }
        if (particleMesh != nullptr)
        {
            // Each particle a copy of the mesh (already placed in the shared assets).
            renderer->GetWritableSettings().m_RenderMode = kParticleRenderMesh;
            renderer->SetMeshReference(0, PPtr<Mesh>(particleMesh));
        }
        emitter->SetName("Emitter");
        transform->Reset();
        transform->SetSerializedLocalValues(Vector3f(0, 2, -1), Quaternionf::identity, Vector3f::one);
        emitter->AddComponentInternal(transform);
        emitter->AddComponentInternal(standIn);
        emitter->AddComponentInternal(renderer);
        if (behaviour != nullptr)
            emitter->AddComponentInternal(behaviour);
        emitter->SetActiveFlagInternal(true);

        sample.system = std::make_unique<StoredParticleSystem>(*standIn);
        PlaybackSettings& settings = sample.system->Settings();
        settings.looping = true;
        settings.lengthInSec = 3.0f;
        // With the automatic seed off, the fixed seed gives the same random sequence on each run,
        // so results can be compared between runs.
        settings.autoRandomSeed = false;
        settings.randomSeed = 12345;
        InitialModule& initial = sample.system->Modules().initial;
        // The base values are set before the optional modules below, as collision overrides this
        // lifetime.
        initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.5f);
        initial.startSize.Reset(kMinMaxCurveScalar, 0.15f);
        initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
        // Far above what is needed: the burst of 30 plus 20 a second over a one-second life gives
        // about 50 live particles, or about 70 with the two-second life of collision, so the cap
        // does not cut emission short.
        initial.maxNumParticles = 500;
        EmissionModule& emission = sample.system->Modules().emission;
        emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
        // Says how many entries of m_Bursts are in use; the entry filled in below counts because
        // of it. The burst falls at the start of the three-second loop, by which time the previous
        // loop's burst has died.
        emission.m_BurstCount = 1;
        emission.m_Bursts[0].time = 0.0f;
        emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 30.0f);
        // The particles start on an edge of radius 1: a line 2 units wide along x, leaving upwards.
        ShapeModule& shape = sample.system->Modules().shape;
        shape.enabled = true;
        shape.type = kShapeSingleSidedEdge;
        shape.radius.value = 1.0f;
        ColorModule& color = sample.system->Modules().color;
        color.enabled = true;
        // Selects the gradient mode before the gradient is fetched and filled.
        color.gradient.Reset(kMinMaxGradientGradient);
        SetRedToBlue(color.gradient.GetOrCreateMaxGradient());
        SizeModule& size = sample.system->Modules().size;
        size.enabled = true;
        SetShrinking(size.curve);
        if (motion)
            SetMotion(sample.system->Modules());
        if (collision)
            SetWorldCollision(sample.system->Modules());
        if (sample.trails)
            SetTrails(sample.system->Modules().trail);
        if (sample.lights)
        {
            // "ParticleLight" sits at the emitter; its light is the module's template.
            lightObject->SetName("ParticleLight");
            lightTransform->Reset();
            // The light's transform is not parented to the emitter's, so the position is repeated
            // here; moving the emitter means changing both.
            lightTransform->SetSerializedLocalValues(Vector3f(0, 2, -1), Quaternionf::identity, Vector3f::one);
            lightObject->AddComponentInternal(lightTransform);
            ConfigureParticleLightTemplate(*templateLight);
            lightObject->AddComponentInternal(templateLight);
            lightObject->SetActiveFlagInternal(true);
            SetLights(sample.system->Modules().lights, *templateLight);
        }
        // Kept in the sample rather than in a local because the written system holds the tree's
        // address after this function returns.
        sample.tree = std::make_unique<TypeTree>();
        sample.system->GenerateTypeTree(*sample.tree);

        // If localID comes in as 10, the emitter is 10, its transform 11, the system 12, the
        // renderer 13, a behaviour 14 and the light's three objects 15 to 17, and the caller
        // continues at 18. Without a behaviour the light's objects move up to 14.
        level.AddObject(*emitter, localID++);
        level.AddObject(*transform, localID++);
        sample.system->AddTo(level, localID++, *sample.tree);
        level.AddObject(*renderer, localID++);
        if (behaviour != nullptr)
            level.AddObject(*behaviour, localID++);
        if (sample.lights)
        {
            level.AddObject(*lightObject, localID++);
            level.AddObject(*lightTransform, localID++);
            level.AddObject(*templateLight, localID++);
        }
        return true;
    }

    // Needs a sample that AddEmitterObjects has filled successfully, as the shader and material
    // are used without a check. shaderTree is held by address and must outlast the writer's use of
    // it.
    void AddEmitterAssets(const EmitterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree)
    {
        // Here the shader lies in the file being written, hence file 0; the mapping lets the
        // materials' references to it resolve.
        shared.MapObjectToFile(sample.particleShader->GetInstanceID(), 0, kParticleShaderLocalID);
        serializedwriter::RawObject shader;
        shader.localID = kParticleShaderLocalID;
        shader.classID = ClassID::Shader;
        // The shader is written from its description as ready-made bytes, not transferred from the
        // Shader object, so the tree given below must describe that same layout.
        shader.data = WriteShaderObjectData(MakeParticleShaderDescription());
        shader.tree = &shaderTree;
        shared.AddRawObject(shader);
        shared.AddObject(*sample.particleMaterial, kParticleMaterialLocalID);
        // The shader is listed ahead of the materials that use it.
        preload.GetAssets().push_back(PPtr<Object>(sample.particleShader));
        preload.GetAssets().push_back(PPtr<Object>(sample.particleMaterial));
        // Set when the sample asked for trails; otherwise there is no second material to write or
        // preload.
        if (sample.trailMaterial != nullptr)
        {
            shared.AddObject(*sample.trailMaterial, kParticleTrailMaterialLocalID);
            preload.GetAssets().push_back(PPtr<Object>(sample.trailMaterial));
        }
    }
}
