#pragma once
// The stored form of a particle system (node version 5), written without the component's class: the
// component's fields (taken from a stand-in component on the game object), then the playback
// settings' fields and the 22 module nodes in list order, each written by the engine's own
// transfers of the settings and the module block. And the emitter sample of a sample bundle: the
// game object "Emitter" at (0, 2, -1), in view before the quad, with a particle system that loops
// cycles of 3 s; its particles live 1 s, start at speed 0.5 and size 0.15, fall with half the
// gravity and number at most 500; it emits 20 a second and a burst of 30 at the start of each
// cycle, from an "Edge" shape of radius 1 (a line 2 units wide along x, leaving upwards); its random
// seed is 12345, chosen rather than drawn at each start. Its colour goes over each particle's life
// from opaque red to opaque blue and its size from 1 down to 0.3 of the start size. A particle
// renderer draws them as camera-facing billboards with "SampleParticleMaterial" ("Sample/Particle":
// the vertex colour, alpha-blended in the transparent queue, without depth writes). With its motion
// the particles also orbit the emitter's y axis at 2 rad/s while the radial velocity of 0.5 pushes
// them away from it, a force of 1 along x drives them sideways, a noise field of strength 1 in two
// dimensions stirs them, and a velocity limit of 1.5 with dampen 1 cuts every faster particle back
// to that speed in each step. With its trails every particle leaves a trail of the points it passed
// in the last half of its life, opaque green whatever the particle's colour, drawn with a second
// material "SampleTrailMaterial" on the same shader.
// With its lights every particle carries a white point light of range 3 and intensity 0.5, drawn per
// pixel, copied from the light of "ParticleLight" (at the emitter, its light component off, so that
// only the copies light the scene) by the lights module at a ratio of 1, in the template's colour and
// with a range that the particle's size leaves alone.
// With a particle mesh the renderer draws each particle as a copy of that mesh (Mesh mode,
// view-aligned, instancing left on where the device and the material allow it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Component;
class Material;
class Mesh;
class MonoBehaviour;
class Object;
class ParticleModuleBlock;
class PlaybackSettings;
class PreloadData;
class Shader;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    // "Sample/Particle": the vertex colour, alpha-blended in the transparent queue, no depth writes.
    ShaderAssetDescription MakeParticleShaderDescription();

    // Their places in the first scene's shared assets.
    inline constexpr int64_t kParticleShaderLocalID = 150;
    inline constexpr int64_t kParticleMaterialLocalID = 151;
    inline constexpr int64_t kParticleTrailMaterialLocalID = 155;
    // The particle lights' template.
    inline constexpr float kEmitterLightRange = 3.0f;
    inline constexpr float kEmitterLightIntensity = 0.5f;

    class StoredParticleSystem
    {
    public:
        // The settings and the modules at their defaults; standIn stands for the component in its
        // own fields (its game object) and stays out of the file.
        explicit StoredParticleSystem(Component& standIn);
        ~StoredParticleSystem();
        StoredParticleSystem(const StoredParticleSystem&) = delete;
        StoredParticleSystem& operator=(const StoredParticleSystem&) = delete;

        PlaybackSettings& Settings() { return *m_Settings; }
        ParticleModuleBlock& Modules() { return *m_Modules; }

        // The stored layout.
        void GenerateTypeTree(TypeTree& tree);
        // Adds the system to the file under localID with the given layout; this and the tree must
        // outlive the file's build. Pointers to the stand-in (its game object's component list)
        // reach the system.
        void AddTo(serializedwriter::SerializedFileWriter& file, int64_t localID, const TypeTree& tree);

    private:
        Component* m_StandIn;
        std::unique_ptr<PlaybackSettings> m_Settings;
        std::unique_ptr<ParticleModuleBlock> m_Modules;
    };

    struct EmitterSample
    {
        std::unique_ptr<StoredParticleSystem> system;
        std::unique_ptr<TypeTree> tree;
        Shader* particleShader = nullptr;  // stands for the shader written from its description
        Material* particleMaterial = nullptr;
        // Set before AddEmitterObjects: the particles leave trails, drawn with trailMaterial.
        bool trails = false;
        Material* trailMaterial = nullptr;
        // Set before AddEmitterObjects: the particles carry lights copied from "ParticleLight".
        bool lights = false;
        EmitterSample();
        ~EmitterSample();
    };

    // Makes "Emitter" with its particle system (with its motion modules when motion is set, with
    // world collision when collision is set, with "ParticleLight" and the lights module when the sample's
// lights are set), its renderer (drawing particleMesh's copies when it
    // is given, else billboards; and the behaviour, when given, after them) and adds them to the
    // scene from localID on; the material and the mesh are referenced in the shared assets file
    // levelShared. False with the reason when a class is missing.
    [[nodiscard]] bool AddEmitterObjects(const std::function<Object*(const TypeRecord*)>& make, MonoBehaviour* behaviour, bool motion,
                                         bool collision, Mesh* particleMesh, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                                         int64_t& localID,
                                         EmitterSample& sample, std::string& error);
    // Writes the particle shader and material into the shared assets and lists them for preloading.
    void AddEmitterAssets(const EmitterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree);
}
