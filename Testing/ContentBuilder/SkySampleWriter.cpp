/*
 * Builds the shaders, materials and reflection cube map of a sky scene, plus the cube-map copy,
 * blur and blend shaders, as descriptions holding GLSL ES text. For the sample, the objects are
 * created and mapped first, then the scene settings are pointed at them, and the assets are
 * written to the shared file. The last two steps dereference what the first one stored in the
 * shared sample struct, so it must have succeeded before either runs. The shader objects only lend
 * their instance ids: their stored data comes from the descriptions.
 */
#include "Testing/ContentBuilder/SkySampleWriter.h"

#include <cstdio>
#include <tuple>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // ---- The cube-map shaders ----------------------------------------------------------------

        // Declarations for samplers and floats, the direction coordinates in "d" and the body.
        ShaderAssetDescription SkyCubeShader(const char* name, const std::vector<const char*>& textures, const std::vector<const char*>& floats,
                                             const char* body)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            // Collects the GLSL uniforms while the loops below fill the properties and bindings
            // from the same names, so the three cannot drift apart. The text goes into the
            // fragment stage only.
            std::string declarations;
            ShaderVariantDescription variant;
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            // Slots follow the order of the list: with _TexA and _TexB the first gets 0 and the
            // second 1.
            int32_t slot = 0;
            for (const char* texture : textures)
            {
                ShaderPropertyDescription property;
                property.name = texture;
                property.type = 4;
                property.textureDimension = 4;
                property.defaultTexture = "white";
                description.properties.push_back(property);
                declarations += std::string("uniform highp samplerCube ") + texture + ";\n";
                variant.textures.push_back({texture, slot++, 4});
            }
            // The two 4 x 4 float matrices take 64 bytes each, at 0 and 64, so the floats begin at
            // 128. Each float gets 16 bytes to itself: for the blur shader _Level is at 128,
            // _Texel at 144, _Scale at 160 and _Radius at 176.
            int32_t location = 128;
            for (const char* value : floats)
            {
                ShaderPropertyDescription property;
                property.name = value;
                property.type = 2;
                description.properties.push_back(property);
                declarations += std::string("uniform highp float ") + value + ";\n";
                variant.parameters.push_back({value, location, 1, 0});
                location += 16;
            }
            // One text serves both stages, chosen by the VERTEX and FRAGMENT defines, and the
            // version directive has to stay its first line. The sampling direction is read from
            // the texture coordinate and not from the position, so the mesh drawn must carry
            // directions there. The body spliced in has to assign out_Color.
            variant.programText = "#version 300 es\n"
                                  "uniform highp mat4 velto_ObjectToWorld;\n"
                                  "uniform highp mat4 velto_MatrixVP;\n"
                                  "#ifdef VERTEX\n"
                                  "in highp vec4 in_POSITION0;\n"
                                  "in highp vec4 in_TEXCOORD0;\n"
                                  "out highp vec3 v_Dir;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    v_Dir = in_TEXCOORD0.xyz;\n"
                                  "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
                                  "}\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n" +
                                  declarations +
                                  "in highp vec3 v_Dir;\n"
                                  "layout(location = 0) out highp vec4 out_Color;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    highp vec3 d = v_Dir;\n" +
                                  body +
                                  "}\n"
                                  "#endif\n";
            variant.channels = {{0, 0}, {4, 4}};
            ShaderPassDescription pass;
            // With no depth write, an always passing depth test and no culling, whatever is drawn
            // covers the target regardless of earlier depth or winding.
            pass.zWrite = 0.0f;
            pass.zTest = 8.0f;  // always
            pass.culling = 0.0f;
            pass.variants.push_back(variant);
            ShaderSubShaderDescription subShader;
            subShader.passes.push_back(pass);
            description.subShaders.push_back(subShader);
            return description;
        }

        // The colour as a GLSL vector of exact byte fractions.
        std::string SkyColourLiteral(const uint8_t colour[3])
        {
            // The longest result, with 255 in all three channels, is 54 characters and a
            // terminator, which fits the buffer. The division is left to the shader, so no decimal
            // rounding enters the text.
            char text[96];
            std::snprintf(text, sizeof(text), "vec4(%d.0 / 255.0, %d.0 / 255.0, %d.0 / 255.0, 1.0)", colour[0], colour[1], colour[2]);
            return text;
        }

        // Mirrors the camera ray at the surface and shows the cube map in that direction, without
        // any lighting. A ray along (0, 0, 1) hitting a normal of (0, 0, -1) reflects to (0, 0,
        // -1), straight back at the camera. The normal is turned by the object matrix itself,
        // which keeps it perpendicular under rotation and uniform scale, and it is normalised per
        // fragment because scale and interpolation change its length.
        const char kReflectiveProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 _WorldSpaceCameraPos;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec3 in_NORMAL0;\n"
            "out highp vec3 v_World;\n"
            "out highp vec3 v_Normal;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    v_World = world.xyz;\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform highp samplerCube velto_SpecCube0;\n"
            "in highp vec3 v_World;\n"
            "in highp vec3 v_Normal;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    highp vec3 view = normalize(v_World - _WorldSpaceCameraPos.xyz);\n"
            "    highp vec3 direction = reflect(view, normalize(v_Normal));\n"
            "    out_Color = vec4(texture(velto_SpecCube0, direction).rgb, 1.0);\n"
            "}\n"
            "#endif\n";

        // Gives each face of the cube map one flat colour, so a reflected pixel tells which face
        // its direction hit. Returns false when the texture storage cannot be set up, before any
        // pixel or the name is set.
        bool FillSampleReflection(Cubemap& cube)
        {
            cube.Reset();
            if (!cube.InitTexture(kSampleReflectionSize, kSampleReflectionSize, kTexFormatRGBA32, 0, 6, 1))
                return false;
            cube.SetName("SampleReflection");
            for (int face = 0; face < 6; ++face)
            {
                const uint8_t* c = kSampleReflectionColours[face];
                // Bytes become fractions of one: 51 turns into 0.2 and 255 into 1. Alpha is opaque
                // throughout.
                const ColorRGBAf colour(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
                for (int y = 0; y < kSampleReflectionSize; ++y)
                    for (int x = 0; x < kSampleReflectionSize; ++x)
                        cube.SetPixel(face, x, y, colour);
            }
            return true;
        }
    }

    // Reads one mip level, named explicitly by _Level, so the source level does not depend on the
    // size of the target being drawn.
    ShaderAssetDescription MakeCubeCopyShaderDescription()
    {
        return SkyCubeShader(kCubeCopyShaderName, {"_MainTex"}, {"_Level"}, "    out_Color = textureLod(_MainTex, d, _Level);\n");
    }

    // Blurs along a single tangent with equal weights. The helper axis is y, except when the
    // direction lies almost along y, where that cross product would shrink towards zero and x is
    // used instead. For n = (0, 0, 1) the tangent is (1, 0, 0). The offsets run from -1 to 1 times
    // _Radius * _Texel * _Scale in steps of a third, and the middle tap is the direction itself.
    // The shifted directions need no normalising, since a cube lookup ignores length.
    ShaderAssetDescription MakeCubeBlurShaderDescription()
    {
        // Seven taps along a tangent of the direction: a cube of one colour keeps it.
        return SkyCubeShader(kCubeBlurShaderName, {"_MainTex"}, {"_Level", "_Texel", "_Scale", "_Radius"},
                             "    highp vec3 n = normalize(d);\n"
                             "    highp vec3 t = normalize(cross(abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), n));\n"
                             "    highp vec4 sum = vec4(0.0);\n"
                             "    for (int i = -3; i <= 3; ++i)\n"
                             "        sum += textureLod(_MainTex, n + t * (float(i) / 3.0) * _Radius * _Texel * _Scale, _Level);\n"
                             "    out_Color = sum / 7.0;\n");
    }

    // Mixes the same level of two cube maps: _value 0 gives _TexA, 1 gives _TexB, and 0.25 gives
    // three quarters of _TexA and one quarter of _TexB.
    ShaderAssetDescription MakeCubeBlendShaderDescription()
    {
        return SkyCubeShader(kCubeBlendShaderName, {"_TexA", "_TexB"}, {"_Level", "_value"},
                             "    out_Color = mix(textureLod(_TexA, d, _Level), textureLod(_TexB, d, _Level), _value);\n");
    }

    // Makes one pass per box face, in face order, so pass index and face index agree and the
    // passes are named FACE0 to FACE5. The callback is called once per face and returns the
    // complete program text for both stages.
    ShaderAssetDescription MakeSkyBoxShaderDescription(const char* name, const std::function<std::string(int face)>& faceProgram)
    {
        ShaderAssetDescription description;
        description.name = name;
        description.platforms = {9, 5};
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Background"}, {"QUEUE", "Background"}};
        for (int face = 0; face < 6; ++face)
        {
            ShaderVariantDescription variant;
            variant.programText = faceProgram(face);
            // This is all a face program may rely on: the position as vertex input and the two
            // matrices, at bytes 0 and 64. No texture or material property is declared for it.
            variant.channels = {{0, 0}};
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            ShaderPassDescription pass;
            pass.name = "FACE" + std::to_string(face);
            pass.tags = {{"LIGHTMODE", "ALWAYS"}};
            // Behind everything, seen from inside the box.
            pass.zWrite = 0.0f;
            pass.culling = 0.0f;
            pass.variants.push_back(variant);
            subShader.passes.push_back(pass);
        }
        description.subShaders.push_back(subShader);
        return description;
    }

    // Bakes each face's colour into its program as a constant, so the sky needs neither textures
    // nor material values. A colour of {255, 0, 0} ends up as vec4(255.0 / 255.0, 0.0 / 255.0, 0.0
    // / 255.0, 1.0).
    ShaderAssetDescription MakeSixSidedSkyShaderDescription()
    {
        return MakeSkyBoxShaderDescription("Sample/SixSidedSky", [](int face) {
            return "#version 300 es\n"
                   "uniform highp mat4 velto_ObjectToWorld;\n"
                   "uniform highp mat4 velto_MatrixVP;\n"
                   "#ifdef VERTEX\n"
                   "in highp vec4 in_POSITION0;\n"
                   "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n"
                   "#endif\n"
                   "#ifdef FRAGMENT\n"
                   "layout(location = 0) out mediump vec4 out_Color;\n"
                   "void main() { out_Color = " +
                   SkyColourLiteral(kSkyFaceColours[face]) +
                   "; }\n"
                   "#endif\n";
        });
    }

    // Wraps the reflection program in a single opaque forward base pass. Unlike the sky passes it
    // leaves depth writing and culling at the description's defaults.
    ShaderAssetDescription MakeReflectiveShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Sample/Reflective";
        description.platforms = {9, 5};
        ShaderVariantDescription variant;
        variant.programText = kReflectiveProgram;
        variant.channels = {{0, 0}, {1, 1}};
        // The camera position is a vector placed right after the two 64-byte matrices, hence
        // offset 128.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_WorldSpaceCameraPos", 128, 4, 0}};
        // The cube map is bound by name but not listed as a property, so the material holds no
        // value for it and it has to be supplied from outside the material.
        variant.textures = {{"velto_SpecCube0", 0, 4}};
        ShaderPassDescription base;
        base.name = "FORWARD";
        base.tags = {{"LIGHTMODE", "FORWARDBASE"}};
        base.variants.push_back(variant);
        ShaderSubShaderDescription subShader;
        subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
        subShader.passes.push_back(base);
        description.subShaders.push_back(subShader);
        return description;
    }

    // Creates the five objects and maps the cube map for the level. On failure it returns false
    // with the reason in error, and sample may then be partly filled, so it must not be passed on.
    bool MakeSkySample(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                       SkySample& sample, std::string& error)
    {
        sample.skyShader = make(TYPEOF(Shader));
        sample.reflectiveShader = make(TYPEOF(Shader));
        sample.skyMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.reflectiveMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.reflection = static_cast<Cubemap*>(make(TYPEOF(Cubemap)));
        // One check after all five calls is enough, because casting a null pointer leaves it null
        // and nothing is dereferenced before this point.
        if (sample.skyShader == nullptr || sample.reflectiveShader == nullptr || sample.skyMaterial == nullptr || sample.reflectiveMaterial == nullptr ||
            sample.reflection == nullptr)
        {
            error = "the sky sample's classes are not registered";
            return false;
        }
        // The cube map is filled before any material is set up or any id is mapped, so a failure
        // here leaves the level's mapping untouched by this function.
        if (!FillSampleReflection(*sample.reflection))
        {
            error = "cannot make the sky sample's reflection cube map";
            return false;
        }
        SetUpSampleMaterial(*sample.skyMaterial, "SkyMaterial", static_cast<Shader*>(sample.skyShader), level, levelShared, kSkyMaterialLocalID);
        SetUpSampleMaterial(*sample.reflectiveMaterial, "ReflectiveMaterial", static_cast<Shader*>(sample.reflectiveShader), level, levelShared,
                            kReflectiveMaterialLocalID);
        // The level refers to the cube map through the shared file's index and this local id.
        // AddSkySampleAssets has to store it under the same id, or the scene's reference would
        // miss it.
        level.MapObjectToFile(sample.reflection->GetInstanceID(), levelShared, kSampleReflectionLocalID);
        return true;
    }

    // Points the scene at the sample by instance id. The camera may be null, which just leaves the
    // clear flags alone, whereas the sample's two materials and its cube map must exist.
    void ConfigureSkySampleScene(const SkySample& sample, Camera* camera, RenderSettings& settings, MeshRenderer& quadRenderer)
    {
        if (camera != nullptr)
            camera->SetClearFlags(kCameraClearSkybox);
        settings.m_SkyboxMaterial = sample.skyMaterial->GetInstanceID();
        settings.m_DefaultReflectionMode = 1;
        settings.m_CustomReflection = sample.reflection->GetInstanceID();
        settings.m_ReflectionIntensity = 1.0f;
        // Replaces the quad's material in slot 0, so the quad shows the reflection in place of
        // what it was drawn with before.
        quadRenderer.SetMaterial(0, sample.reflectiveMaterial->GetInstanceID());
    }

    // Writes the sample in two ways: the shaders as raw data made from their descriptions, the
    // materials and the cube map from the live objects. The local ids are the constants used when
    // the level was mapped.
    void AddSkySampleAssets(const SkySample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree)
    {
        for (const auto& [shaderObject, shaderLocalID, description] :
             {std::tuple{sample.skyShader, kSixSidedSkyShaderLocalID, MakeSixSidedSkyShaderDescription()},
              std::tuple{sample.reflectiveShader, kReflectiveShaderLocalID, MakeReflectiveShaderDescription()}})
        {
            // Here the index is 0, because within the shared file the shader is a neighbour and
            // not an outside reference. This ties the empty shader object's instance id to the raw
            // data stored below, for the materials and the preload list that refer to it.
            shared.MapObjectToFile(shaderObject->GetInstanceID(), 0, shaderLocalID);
            serializedwriter::RawObject shader;
            shader.localID = shaderLocalID;
            shader.classID = ClassID::Shader;
            shader.data = WriteShaderObjectData(description);
            // Both shaders keep a pointer to the one tree, so the caller's tree has to stay alive
            // as long as the file still uses it.
            shader.tree = &shaderTree;
            shared.AddRawObject(shader);
        }
        shared.AddObject(*sample.skyMaterial, kSkyMaterialLocalID);
        shared.AddObject(*sample.reflectiveMaterial, kReflectiveMaterialLocalID);
        shared.AddObject(*sample.reflection, kSampleReflectionLocalID);
        // In the preload list the cube map and the shaders come ahead of the materials, so each
        // material follows the shader it uses.
        for (Object* asset : {static_cast<Object*>(sample.reflection), sample.skyShader, sample.reflectiveShader, static_cast<Object*>(sample.skyMaterial),
                              static_cast<Object*>(sample.reflectiveMaterial)})
            preload.GetAssets().push_back(PPtr<Object>(asset));
    }
}
