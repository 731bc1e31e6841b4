/*
 * Builds a line, a trail and a projector as game objects for a scene file, and the shaders and
 * materials they draw with for a shared assets file. The work comes in two steps tied together by
 * LineTrailSample: the scene step creates the objects and fills the sample, then the asset step
 * writes what the sample points to. The asset step dereferences those pointers unchecked, so it
 * needs a scene step that returned true. Both steps use the same local ID constants, which is how
 * a material reference in the scene finds its object in the shared file.
 */
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/LineTrailSampleWriter.h"

#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Graphics/LineRenderer/TrailRenderer.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // The pass states' numbers: blend factors 0 zero, 2 destination colour; depth test 4 less or
        // equal; culling 0 off.
        constexpr float kBlendZero = 0.0f;
        constexpr float kBlendDestinationColor = 2.0f;
        constexpr float kCullOff = 0.0f;

        // One text holds both stages: the VERTEX and FRAGMENT defines pick the half to compile,
        // while the version line and the uniforms above them belong to both. The out and in
        // declarations of v_Color must keep the same name and type for the stages to link.
        const char kVertexColorProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "out lowp vec4 v_Color;\n"
            "void main()\n"
            "{\n"
            "    v_Color = in_COLOR0;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "in lowp vec4 v_Color;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n"
            "void main() { out_Color = v_Color; }\n"
            "#endif\n";

        // The receiver's object-space position through "velto_Projector" gives the projector's
        // texture coordinates; inside 0..1 the output is one half, which the blend multiplies with
        // the colour beneath.
        const char kProjectorHalveProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp mat4 velto_Projector;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "out highp vec4 v_Projected;\n"
            "void main()\n"
            "{\n"
            "    v_Projected = velto_Projector * in_POSITION0;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "in highp vec4 v_Projected;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    highp vec2 uv = v_Projected.xy / v_Projected.w;\n"
            "    bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));\n"
            "    out_Color = inside ? vec4(0.5, 0.5, 0.5, 1.0) : vec4(1.0);\n"
            "}\n"
            "#endif\n";

        // Fills in what both shaders have in common: one subshader with one pass and one variant.
        // The vertex channels are left unset, so each caller adds those its program reads, along
        // with any blend or depth state of its own.
        ShaderAssetDescription OnePassShader(const char* name, const char* program, const ShaderTagList& subShaderTags)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            ShaderVariantDescription variant;
            variant.programText = program;
            // The names must match the program's uniforms. A 4 x 4 float matrix takes 64 bytes, so
            // the first lies at 0, the second at 64, and the next one a caller appends starts at
            // 128.
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            ShaderPassDescription pass;
            pass.name = "FORWARD";
            pass.tags = {{"LIGHTMODE", "Always"}};
            // With culling off the faces show from both sides, so the winding of the line and
            // trail geometry does not matter.
            pass.culling = kCullOff;
            pass.variants.push_back(variant);
            ShaderSubShaderDescription subShader;
            subShader.tags = subShaderTags;
            subShader.passes.push_back(pass);
            description.subShaders.push_back(subShader);
            return description;
        }

        // Makes a game object with a Transform, unrotated and at scale one. It sets no parent, so
        // the position is also the world position. It returns null when either object cannot be
        // made, which callers must check before adding components.
        GameObject* MakePlaced(const MakeBuiltObject& make, const char* name, const Vector3f& position)
        {
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
            if (go == nullptr || transform == nullptr)
                return nullptr;
            go->SetName(name);
            // Reset goes first, so that its defaults cannot replace the position, rotation and
            // scale set next.
            transform->Reset();
            transform->SetSerializedLocalValues(position, Quaternionf::identity, Vector3f::one);
            go->AddComponentInternal(transform);
            return go;
        }

        // Width 0.2 (the default width curve's one key at 1 times the multiplier) and a blended
        // gradient from the first colour to the second, opaque.
        void SetWidthAndColors(LineParameters& parameters, const ColorRGBAf& from, const ColorRGBAf& to)
        {
            parameters.Reset();
            parameters.widthMultiplier = 0.2f;
            // Each key pairs a value with its place from 0 to 1 along the length. From red to
            // blue, the middle at 0.5 is half red and half blue; both alpha keys are 1, so it
            // stays opaque throughout.
            const GradientColorKey colors[2] = {{from, 0.0f}, {to, 1.0f}};
            const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
            parameters.colorGradient.SetColorKeys(colors, 2);
            parameters.colorGradient.SetAlphaKeys(alphas, 2);
            parameters.colorGradient.SetMode(kGradientModeBlend);
        }

        // Resets the renderer and gives it a single material slot. The count is set before the
        // slot is filled, since index 0 has to exist first. The material is stored by instance ID,
        // the same ID the scene writer is given a file location for.
        void GiveOneMaterial(Renderer& renderer, const Material& material)
        {
            renderer.ResetWithContext();
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(0, material.GetInstanceID());
        }

        // "Line": world space from (-1.2, 1.8, 0) to (1.2, 1.8, 0), red to blue; "Trail": points
        // living 5 s, yellow.
        bool AddLineAndTrailRenderers(const MakeBuiltObject& make, GameObject& lineObject, GameObject& trailObject, const LineTrailSample& sample,
                                      std::string& error)
        {
            LineRenderer* line = static_cast<LineRenderer*>(make(TYPEOF(LineRenderer)));
            TrailRenderer* trail = static_cast<TrailRenderer*>(make(TYPEOF(TrailRenderer)));
            // Both renderers are checked before either is attached, so a missing class leaves the
            // two game objects as they were.
            if (line == nullptr || trail == nullptr)
            {
                error = "the line and trail renderer classes are not registered";
                return false;
            }
            line->Reset();
            GiveOneMaterial(*line, *sample.lineMaterial);
            line->SetUseWorldSpace(true);
            // The count makes room for indices 0 and 1 and so comes before the positions.
            line->SetPositionsCount(2);
            line->SetPosition(0, Vector3f(-1.2f, 1.8f, 0.0f));
            line->SetPosition(1, Vector3f(1.2f, 1.8f, 0.0f));
            SetWidthAndColors(line->GetWritableParameters(), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
            lineObject.AddComponentInternal(line);

            trail->Reset();
            GiveOneMaterial(*trail, *sample.trailMaterial);
            trail->SetTime(5.0f);
            // The same colour at both ends keeps the trail evenly yellow from its newest point to
            // its oldest.
            SetWidthAndColors(trail->GetWritableParameters(), ColorRGBAf(1, 1, 0, 1), ColorRGBAf(1, 1, 0, 1));
            trailObject.AddComponentInternal(trail);
            return true;
        }

        // Returns null when the material class cannot be made. The shader is set after Reset,
        // which would otherwise be free to clear it.
        Material* MakeMaterial(const MakeBuiltObject& make, const char* name, Shader* shader)
        {
            Material* material = static_cast<Material*>(make(TYPEOF(Material)));
            if (material == nullptr)
                return nullptr;
            material->Reset();
            material->SetName(name);
            material->SetShader(shader);
            return material;
        }
    }

    ShaderAssetDescription MakeVertexColorShaderDescription()
    {
        ShaderAssetDescription description = OnePassShader("Sample/VertexColor", kVertexColorProgram, {{"QUEUE", "Geometry"}});
        // Two channels serve the program's two inputs, in_POSITION0 and in_COLOR0. The projector's
        // program reads only the position and so lists just the first pair.
        description.subShaders[0].passes[0].variants[0].channels = {{0, 0}, {3, 3}};
        return description;
    }

    ShaderAssetDescription MakeProjectorHalveShaderDescription()
    {
        // The Transparent queue draws after Geometry, so the colours to be halved are already in
        // the target when this pass blends.
        ShaderAssetDescription description = OnePassShader("Sample/ProjectorHalve", kProjectorHalveProgram, {{"QUEUE", "Transparent"}});
        ShaderPassDescription& pass = description.subShaders[0].passes[0];
        pass.zWrite = 0.0f;
        // The result is source * destination + destination * 0. Over a channel of 0.8, the
        // program's 0.5 inside the projection gives 0.4, and its 1.0 outside gives back 0.8.
        pass.srcBlend = kBlendDestinationColor;
        pass.destBlend = kBlendZero;
        pass.variants[0].channels = {{0, 0}};
        // Appended behind the two shared matrices, which end at byte 128.
        pass.variants[0].parameters.push_back({"velto_Projector", 128, 4, 4});
        return description;
    }

    // Works from the bottom up: shaders, the materials that use them, the references to those
    // materials, then game objects and their components. On false the sample may be partly filled
    // and the material references may already be mapped, but none of the three game objects has
    // been added to the level.
    bool AddLineTrailSampleObjects(const MakeBuiltObject& make, MonoBehaviour* trailBehaviour, serializedwriter::SerializedFileWriter& level,
                                   int32_t levelShared, int64_t& localID, LineTrailSample& sample, std::string& error)
    {
        sample.vertexColorShader = static_cast<Shader*>(make(TYPEOF(Shader)));
        sample.projectorShader = static_cast<Shader*>(make(TYPEOF(Shader)));
        if (sample.vertexColorShader == nullptr || sample.projectorShader == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }
        // The line and the trail have a material each but share the vertex colour shader.
        sample.lineMaterial = MakeMaterial(make, "LineMaterial", sample.vertexColorShader);
        sample.trailMaterial = MakeMaterial(make, "TrailMaterial", sample.vertexColorShader);
        sample.projectorMaterial = MakeMaterial(make, "ProjectorMaterial", sample.projectorShader);
        if (sample.lineMaterial == nullptr || sample.trailMaterial == nullptr || sample.projectorMaterial == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        // Tells the scene writer where each material lives, so that the renderers and the
        // projector refer to it in the shared file instead of needing it in the scene. This has to
        // be done before the game objects are added below. The shaders need no entry here, as the
        // scene's objects reach them only through the materials.
        level.MapObjectToFile(sample.lineMaterial->GetInstanceID(), levelShared, kLineMaterialLocalID);
        level.MapObjectToFile(sample.trailMaterial->GetInstanceID(), levelShared, kTrailMaterialLocalID);
        level.MapObjectToFile(sample.projectorMaterial->GetInstanceID(), levelShared, kProjectorMaterialLocalID);

        GameObject* line = MakePlaced(make, "Line", Vector3f(0, 0, 0));
        GameObject* trail = MakePlaced(make, "Trail", Vector3f(-1.2f, -1.8f, 0));
        // One unit in front of the quad, looking along +Z at it.
        GameObject* projectorObject = MakePlaced(make, "Projector", Vector3f(0, 0, -1));
        Projector* projector = static_cast<Projector*>(make(TYPEOF(Projector)));
        if (line == nullptr || trail == nullptr || projectorObject == nullptr || projector == nullptr)
        {
            error = "the projector class is not registered";
            return false;
        }
        projector->Reset();
        // Orthographic projection keeps the darkened patch the same size whatever the distance to
        // the quad.
        projector->SetOrthographic(true);
        projector->SetOrthographicSize(0.4f);
        projector->SetMaterial(sample.projectorMaterial);
        projector->SetEnabledFlagInternal(true);
        projectorObject->AddComponentInternal(projector);
        if (!AddLineAndTrailRenderers(make, *line, *trail, sample, error))
            return false;
        // The behaviour is optional. It is attached before the game object is added to the level,
        // so that it is among the components written with "Trail".
        if (trailBehaviour != nullptr)
            trail->AddComponentInternal(trailBehaviour);

        // Added last, once every component is attached. One counter runs through all three, so the
        // line's IDs come first, then the trail's, then the projector's.
        for (GameObject* go : {line, trail, projectorObject})
            AddActiveGameObject(level, *go, localID);
        return true;
    }

    // Puts two shaders, three materials and five preload entries into the shared file's data. It
    // takes the sample as the scene step left it.
    void AddLineTrailSampleAssets(const LineTrailSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                                  const TypeTree& shaderTree)
    {
        // File index 0 means the shared file itself, where the loop below puts the shaders under
        // these same IDs. The mapping precedes the materials, whose shader references are resolved
        // through it.
        shared.MapObjectToFile(sample.vertexColorShader->GetInstanceID(), 0, kVertexColorShaderLocalID);
        shared.MapObjectToFile(sample.projectorShader->GetInstanceID(), 0, kProjectorHalveShaderLocalID);
        for (const auto& [shaderLocalID, description] : {std::pair{kVertexColorShaderLocalID, MakeVertexColorShaderDescription()},
                                                          std::pair{kProjectorHalveShaderLocalID, MakeProjectorHalveShaderDescription()}})
        {
            // The shader's bytes come from the description, not from the Shader object in the
            // sample, which serves here only for its identity. That is why it goes in as a raw
            // object with its class and type tree spelled out.
            serializedwriter::RawObject shader;
            shader.localID = shaderLocalID;
            shader.classID = ClassID::Shader;
            shader.data = WriteShaderObjectData(description);
            shader.tree = &shaderTree;
            shared.AddRawObject(shader);
        }
        // These IDs must equal the ones mapped for the scene, or its renderers would point at the
        // wrong object: "Line" looks for its material at 121, for example.
        shared.AddObject(*sample.lineMaterial, kLineMaterialLocalID);
        shared.AddObject(*sample.trailMaterial, kTrailMaterialLocalID);
        shared.AddObject(*sample.projectorMaterial, kProjectorMaterialLocalID);
        // The shaders are listed ahead of the materials that use them. The casts to Object* give
        // the list one element type.
        for (Object* asset : {static_cast<Object*>(sample.vertexColorShader), static_cast<Object*>(sample.projectorShader),
                              static_cast<Object*>(sample.lineMaterial), static_cast<Object*>(sample.trailMaterial),
                              static_cast<Object*>(sample.projectorMaterial)})
            preload.GetAssets().push_back(PPtr<Object>(asset));
    }
}
