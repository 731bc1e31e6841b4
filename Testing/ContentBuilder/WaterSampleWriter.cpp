/*
 * Builds a small scene of a water plane and a red cube, with the shaders, materials and meshes
 * they are drawn with. MakeWaterScript comes first, since AddWaterSampleObjects fails without the
 * script asset. AddWaterSampleObjects makes the objects and maps the materials and meshes to fixed
 * local ids, and AddWaterSampleAssets then writes those assets under the same ids. A WaterSample
 * carries the pointers from step to step, and the shader descriptions become raw shader data in
 * the last one.
 */
#include "Testing/ContentBuilder/WaterSampleWriter.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "GameScripts/StandardAssets/WaterSurface.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // The built-in layer the water stands on (the auxiliary cameras never draw it).
        constexpr uint32_t kWaterSampleLayer = 4;

        // Both stages; the variant's keyword is defined after the version line. The waves move the
        // projected coordinates by a few thousandths, so the mirror stays where the scene is.
        const char kWaterProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 _Color;\n"
            "uniform highp vec4 _WaveShift;\n"
            "uniform highp vec4 _WaveScales4;\n"
            "uniform highp vec4 _ProjectionParams;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "out highp vec4 v_Clip;\n"
            "out highp vec4 v_Waves;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    v_Waves = world.xzxz * _WaveScales4 + _WaveShift;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "    // Rows run the other way while the projection is turned over (_ProjectionParams.x -1).\n"
            "    v_Clip = vec4(gl_Position.x, gl_Position.y * _ProjectionParams.x, gl_Position.zw);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "#if defined(VELTO_WATER_MIRROR) || defined(VELTO_WATER_FULL)\n"
            "uniform mediump sampler2D _MirrorTex;\n"
            "#endif\n"
            "#ifdef VELTO_WATER_FULL\n"
            "uniform mediump sampler2D _BelowTex;\n"
            "#endif\n"
            "in highp vec4 v_Clip;\n"
            "in highp vec4 v_Waves;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    mediump vec3 colour = _Color.rgb;\n"
            "#if defined(VELTO_WATER_MIRROR) || defined(VELTO_WATER_FULL)\n"
            "    highp vec2 ripple = (sin(v_Waves.xy * 6.2831853) + sin(v_Waves.zw * 6.2831853)) * 0.002;\n"
            "    highp vec2 screen = v_Clip.xy / v_Clip.w * 0.5 + 0.5 + ripple;\n"
            "#ifdef VELTO_WATER_FULL\n"
            "    colour = mix(colour, texture(_BelowTex, screen).rgb, 0.5);\n"
            "#endif\n"
            "    colour = mix(colour, texture(_MirrorTex, screen).rgb, WATER_MIRROR_WEIGHT);\n"
            "#endif\n"
            "    out_Color = vec4(colour, 1.0);\n"
            "}\n"
            "#endif\n";

        const char kUnlitColorProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 _Color;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main() { out_Color = vec4(_Color.rgb, 1.0); }\n"
            "#endif\n";

        // Puts one #define line per entry right after the first line of the text, because GLSL
        // wants #version before anything else. With {"A 1", "B 2"} the program starts with the
        // version line, #define A 1 and #define B 2, and the rest follows unchanged.
        std::string WaterProgramWithDefines(const char* text, const std::vector<std::string>& defines)
        {
            const std::string program(text);
            const size_t line = program.find('\n') + 1;
            std::string lines;
            for (const std::string& define : defines)
                lines += "#define " + define + "\n";
            return program.substr(0, line) + lines + program.substr(line);
        }

        // Fills the default value from the first component on: {0.063f} sets component 0 and
        // leaves the others as the description starts them. The list must fit in defaultValue, as
        // the index is not checked.
        ShaderPropertyDescription WaterProperty(const char* name, int32_t type, std::initializer_list<float> value = {})
        {
            ShaderPropertyDescription property;
            property.name = name;
            property.type = type;
            int i = 0;
            for (float v : value)
                property.defaultValue[i++] = v;
            if (type == 4)
                property.defaultTexture = "black";
            return property;
        }

        // Wraps one pass in one sub-shader, the shape both sample shaders share. The pass comes by
        // value, so the name and tags set here replace the caller's in this copy and leave the
        // original alone.
        ShaderAssetDescription WaterShaderShell(const char* name, ShaderPassDescription pass, ShaderTagList tags)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            pass.name = "FORWARD";
            pass.tags = {{"LIGHTMODE", "FORWARDBASE"}};
            ShaderSubShaderDescription subShader;
            subShader.tags = std::move(tags);
            subShader.passes.push_back(pass);
            description.subShaders.push_back(subShader);
            return description;
        }

        // "WaterPlane": corners (+-1, 0, +-1), normal and local up +Y, uv0 from x and z, two triangles
        // facing up with 16-bit indices, readable. The surface's plane is its object's position and
        // up axis, so the mesh lies in the object's x-z plane.
        void BuildWaterPlaneMesh(Mesh& plane)
        {
            plane.SetName("WaterPlane");
            const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
            plane.ResizeVertices(4, channels);
            VertexData& data = plane.GetWritableSharedData().m_VertexData;
            const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
            for (uint32_t vertex = 0; vertex < 4; ++vertex)
            {
                const float position[3] = {corners[vertex][0], 0.0f, corners[vertex][1]};
                const float normal[3] = {0.0f, 1.0f, 0.0f};
                // Moves -1..1 to 0..1: the corner (-1, 1) gets uv (0, 1).
                const float uv[2] = {(corners[vertex][0] + 1.0f) / 2.0f, (corners[vertex][1] + 1.0f) / 2.0f};
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, vertex), position, sizeof(position));
                std::memcpy(data.GetChannelPointer(kShaderChannelNormal, vertex), normal, sizeof(normal));
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, vertex), uv, sizeof(uv));
            }
            // A triangle (a, b, c) faces along (b - a) x (c - a): both along +Y.
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            SharedMeshData& shared = plane.GetWritableSharedData();
            shared.m_IndexFormat = kIndexFormat16;
            shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
            std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
            // The vertex range and the bounds follow last because they are derived from the
            // vertices, the indices and this count.
            shared.m_SubMeshes[0].indexCount = 6;
            plane.RecalculateSubMeshVertexRange(0);
            plane.RecalculateBounds();
            plane.SetIsReadable(true);
        }

        // Writes straight into the saved properties, keyed by the index that Init gives the name.
        // It also serves _WaveSpeeds, which is four plain numbers and not a colour.
        void WaterSetColour(Material& material, const char* name, float r, float g, float b, float a)
        {
            FastPropertyName property;
            property.Init(name);
            material.GetSavedProperties().colors[property.index] = Vector4f(r, g, b, a);
        }
    }

    // One pass with three variants, made from the same text with different defines. A variant's
    // texture list has to match the samplers its define switches on: none for plain, the mirror
    // for mirror, both for full.
    ShaderAssetDescription MakeWaterShaderDescription()
    {
        char weight[64];
        // Four decimals keep a decimal point in the text (0.75 becomes 0.7500); GLSL ES does not
        // turn an integer literal into a float. With this weight the full variant ends as 0.125 of
        // the water's colour, 0.125 of the view below and 0.75 of the mirror.
        std::snprintf(weight, sizeof(weight), "WATER_MIRROR_WEIGHT %.4f", double(kWaterMirrorWeight));
        ShaderPassDescription pass;
        for (const char* keyword : {StandardAssets::kWaterPlainKeyword, StandardAssets::kWaterMirrorKeyword, StandardAssets::kWaterFullKeyword})
        {
            ShaderVariantDescription variant;
            variant.keywords = {keyword};
            variant.programText = WaterProgramWithDefines(kWaterProgram, {std::string(keyword) + " 1", weight});
            variant.channels = {{0, 0}};
            // The offsets follow from the sizes: a 4 x 4 float matrix takes 64 bytes and a vector
            // 16, so the matrices start at 0 and 64 and the vectors at 128, 144, 160 and 176. The
            // names must match the uniforms in kWaterProgram.
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_Color", 128, 4, 0},
                                  {"_WaveShift", 144, 4, 0}, {"_WaveScales4", 160, 4, 0},
                                  {"_ProjectionParams", 176, 4, 0}};
            // Compares pointers and not text, which works because the loop runs over these same
            // constants.
            if (keyword != StandardAssets::kWaterPlainKeyword)
                variant.textures.push_back({StandardAssets::kWaterMirrorTexProperty, 0, 2});
            if (keyword == StandardAssets::kWaterFullKeyword)
                variant.textures.push_back({StandardAssets::kWaterBelowTexProperty, 1, 2});
            pass.variants.push_back(variant);
        }
        ShaderAssetDescription description = WaterShaderShell(
            "Sample/Water", pass, {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}, {StandardAssets::kWaterQualityTag, StandardAssets::kWaterQualityFull}});
        // The wave speeds and the wave scale repeat what AddWaterSampleObjects stores in the
        // material, so a change has to be made in both places. The last two get no default, as the
        // surface writes them.
        description.properties = {WaterProperty("_Color", 0, {kWaterColour[0], kWaterColour[1], kWaterColour[2], 1.0f}),
                                  WaterProperty(StandardAssets::kWaterMirrorTexProperty, 4),
                                  WaterProperty(StandardAssets::kWaterBelowTexProperty, 4),
                                  WaterProperty(StandardAssets::kWaterWaveSpeedsProperty, 0, {19.0f, 9.0f, -16.0f, -7.0f}),
                                  WaterProperty(StandardAssets::kWaterWaveScaleProperty, 2, {0.063f}),
                                  WaterProperty(StandardAssets::kWaterWaveShiftProperty, 1),
                                  WaterProperty(StandardAssets::kWaterWaveScales4Property, 1)};
        return description;
    }

    // One variant without keywords or textures, so the cube's shader does not depend on which
    // water keyword is on.
    ShaderAssetDescription MakeUnlitColorShaderDescription()
    {
        ShaderPassDescription pass;
        ShaderVariantDescription variant;
        variant.programText = kUnlitColorProgram;
        variant.channels = {{0, 0}};
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_Color", 128, 4, 0}};
        pass.variants.push_back(variant);
        ShaderAssetDescription description = WaterShaderShell("Sample/UnlitColor", pass, {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}});
        description.properties = {WaterProperty("_Color", 0, {1.0f, 1.0f, 1.0f, 1.0f})};
        return description;
    }

    // Stores the script in the sample only after it was made, so a failed call leaves the sample
    // as it was. The cast is unchecked: make has to return an object of the type it is asked for,
    // here and in AddWaterSampleObjects.
    bool MakeWaterScript(const std::function<Object*(const TypeRecord*)>& make, WaterSample& sample, std::string& error)
    {
        auto* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
        if (script == nullptr)
        {
            error = "the script class is not registered";
            return false;
        }
        // The class and assembly named here decide which class the behaviour gets;
        // AddWaterSampleObjects relies on them when it casts the instance to WaterSurface.
        script->Init(core::string(), core::string("WaterSurface"), core::string(""), core::string("Assembly-CSharp.dll"), false);
        script->SetName("WaterSurface");
        sample.script = script;
        return true;
    }

    // Makes the objects first, checks them in one go, then fills them in. On failure it returns
    // false with a text in error, but objects made and mappings entered up to then stay. localID
    // belongs to the caller, so ids used here are not handed out again.
    bool AddWaterSampleObjects(const std::function<Object*(const TypeRecord*)>& make, bool plain,
                               serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID, WaterSample& sample,
                               std::string& error)
    {
        sample.waterShader = static_cast<Shader*>(make(TYPEOF(Shader)));
        sample.cubeShader = static_cast<Shader*>(make(TYPEOF(Shader)));
        sample.waterMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.cubeMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.cube = static_cast<Mesh*>(make(TYPEOF(Mesh)));
        sample.plane = static_cast<Mesh*>(make(TYPEOF(Mesh)));
        // These three are not kept in the sample: they belong to the scene and go out through
        // level, while the assets wait for AddWaterSampleAssets.
        GameObject* water = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        GameObject* cube = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        auto* surfaceBehaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
        if (sample.waterShader == nullptr || sample.cubeShader == nullptr || sample.waterMaterial == nullptr || sample.cubeMaterial == nullptr ||
            sample.cube == nullptr || sample.plane == nullptr || water == nullptr || cube == nullptr || surfaceBehaviour == nullptr || sample.script == nullptr)
        {
            error = "the water sample's classes or script are missing";
            return false;
        }
        // The local id given here must be the one AddWaterSampleAssets writes the material under,
        // or the scene's reference would lead to another object or to none. The same goes for the
        // other material and the two meshes.
        SetUpSampleMaterial(*sample.waterMaterial, "WaterMaterial", sample.waterShader, level, levelShared, kWaterMaterialLocalID);
        WaterSetColour(*sample.waterMaterial, "_Color", kWaterColour[0], kWaterColour[1], kWaterColour[2], 1.0f);
        WaterSetColour(*sample.waterMaterial, StandardAssets::kWaterWaveSpeedsProperty, 19.0f, 9.0f, -16.0f, -7.0f);
        FastPropertyName scale;
        scale.Init(StandardAssets::kWaterWaveScaleProperty);
        sample.waterMaterial->GetSavedProperties().floats[scale.index] = 0.063f;
        // Gives both texture names an entry with instance id 0, no object, so the material lists
        // them although nothing is assigned yet.
        for (const char* texture : {StandardAssets::kWaterMirrorTexProperty, StandardAssets::kWaterBelowTexProperty})
        {
            FastPropertyName property;
            property.Init(texture);
            sample.waterMaterial->GetSavedProperties().textures[property.index].textureInstanceID = 0;
        }
        SetUpSampleMaterial(*sample.cubeMaterial, "WaterCubeMaterial", sample.cubeShader, level, levelShared, kWaterCubeMaterialLocalID);
        WaterSetColour(*sample.cubeMaterial, "_Color", kWaterCubeColour[0], kWaterCubeColour[1], kWaterCubeColour[2], 1.0f);
        BuildCubeMesh(*sample.cube);
        sample.cube->SetName("WaterCube");
        level.MapObjectToFile(sample.cube->GetInstanceID(), levelShared, kWaterCubeMeshLocalID);
        BuildWaterPlaneMesh(*sample.plane);
        level.MapObjectToFile(sample.plane->GetInstanceID(), levelShared, kWaterPlaneMeshLocalID);

        // The plane's corners at +-1 make it 10 x 10 at scale 5.
        struct Placed
        {
            GameObject* go;
            const char* name;
            Vector3f position;
            Quaternionf rotation;
            Vector3f scale;
            int32_t mesh;
            Material* material;
        };
        // The unit cube centred at height 1.5 spans 1 to 2, so it stands clear of the water at
        // height 0 and its mirror image is apart from it.
        const Placed placed[2] = {
            {water, "Water", Vector3f(0, 0, 0), Quaternionf::identity, Vector3f(5, 5, 5), sample.plane->GetInstanceID(), sample.waterMaterial},
            {cube, "Cube", Vector3f(kWaterCubeCentre[0], kWaterCubeCentre[1], kWaterCubeCentre[2]), Quaternionf::identity, Vector3f(1, 1, 1),
             sample.cube->GetInstanceID(), sample.cubeMaterial}};
        for (const Placed& object : placed)
            if (AddPlacedMeshRenderer(*object.go, object.name, object.position, object.rotation, object.scale, object.mesh,
                                      object.material->GetInstanceID(), make) == nullptr)
            {
                error = "the water sample's renderer classes are not registered";
                return false;
            }
        // The cube is not moved to this layer: the auxiliary cameras skip it, so the cube would
        // drop out of the mirror and the view below.
        water->SetLayer(kWaterSampleLayer);
        surfaceBehaviour->Reset();
        // The script has to be set before GetInstance is called below, since the instance is one
        // of the script's class.
        surfaceBehaviour->SetScript(sample.script->GetInstanceID());
        surfaceBehaviour->SetEnabledFlagInternal(true);
        water->AddComponentInternal(surfaceBehaviour);
        // The cast relies on the script being the one from MakeWaterScript; with another class,
        // the write to requestedMode would land in a different object layout.
        auto* surface = reinterpret_cast<WaterSurface*>(surfaceBehaviour->GetInstance());
        if (surface == nullptr)
        {
            error = "the water surface's class is not loaded (is \"Assembly-CSharp.dll\" among the script manager's assemblies?)";
            return false;
        }
        // Set before the object is handed to the level, so the behaviour goes there with its mode
        // in place. Without plain the instance keeps the mode it was created with.
        if (plain)
            surface->requestedMode = WaterRenderMode::Simple;
        for (GameObject* go : {water, cube})
            AddActiveGameObject(level, *go, localID);
        return true;
    }

    // Writes the assets into the shared file and lists them for preloading. The script is in
    // neither, because it is kept in another file.
    void AddWaterSampleAssets(const WaterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree)
    {
        for (const auto& [shaderObject, shaderLocalID, description] :
             {std::tuple{sample.waterShader, kWaterShaderLocalID, MakeWaterShaderDescription()},
              std::tuple{sample.cubeShader, kUnlitColorShaderLocalID, MakeUnlitColorShaderDescription()}})
        {
            // The materials point at the Shader objects, but the file holds raw data made from the
            // descriptions. Mapping the object's instance id to the raw object's local id ties the
            // two together, so a material's shader reference finds the data. File index 0 is this
            // file itself.
            shared.MapObjectToFile(shaderObject->GetInstanceID(), 0, shaderLocalID);
            serializedwriter::RawObject shader;
            shader.localID = shaderLocalID;
            shader.classID = ClassID::Shader;
            shader.data = WriteShaderObjectData(description);
            // A pointer to the caller's tree and not a copy, so the tree must live as long as the
            // writer uses the raw object.
            shader.tree = &shaderTree;
            shared.AddRawObject(shader);
        }
        shared.AddObject(*sample.waterMaterial, kWaterMaterialLocalID);
        shared.AddObject(*sample.cubeMaterial, kWaterCubeMaterialLocalID);
        shared.AddObject(*sample.cube, kWaterCubeMeshLocalID);
        shared.AddObject(*sample.plane, kWaterPlaneMeshLocalID);
        // The list takes the live objects, shaders included, so its shader entries depend on the
        // mapping made in the loop above.
        for (Object* asset : {static_cast<Object*>(sample.cube), static_cast<Object*>(sample.plane), static_cast<Object*>(sample.waterShader), static_cast<Object*>(sample.cubeShader),
                              static_cast<Object*>(sample.waterMaterial), static_cast<Object*>(sample.cubeMaterial)})
            preload.GetAssets().push_back(PPtr<Object>(asset));
    }
}
