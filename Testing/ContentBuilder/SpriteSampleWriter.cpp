/*
 * Builds a small set of sprite assets and four sprite renderers, and puts them into two serialized
 * files: the renderers' game objects into the level, the sprite, shader and material into its
 * shared assets. MakeMaterial has to succeed before AddToScene, which gives the material to each
 * renderer. The shader exists twice: as a plain object that the material and the preload list can
 * point to, and as data written from MakeSpriteShaderDescription. Both meet at one local ID.
 * Objects refer to each other by instance ID in memory, and the mappings given to the writers turn
 * those into file and local ID.
 */
#include "Testing/ContentBuilder/SpriteSampleWriter.h"

#include <string>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // Describes one pass with two variants that must give the same picture: the plain one takes
    // matrix, tint and flip from uniforms, the instanced one from an array element per sprite. A
    // change to the vertex maths of one belongs in the other too, while the fragment stage is
    // shared text.
    ShaderAssetDescription MakeSpriteShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Sample/Sprite";
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.description = "Sprite Texture";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        ShaderPropertyDescription rendererColor;
        rendererColor.name = "_RendererColor";
        rendererColor.description = "RendererColor";
        rendererColor.type = 0;
        // White is the neutral tint: the vertex colour is multiplied by it and passes through
        // unchanged.
        rendererColor.defaultValue[0] = rendererColor.defaultValue[1] = rendererColor.defaultValue[2] = rendererColor.defaultValue[3] = 1;
        ShaderPropertyDescription flip;
        flip.name = "_Flip";
        flip.description = "Flip";
        flip.type = 1;
        // A factor of 1 keeps an axis and -1 mirrors it, so a corner at x 0.4 lands at -0.4. The
        // vertex stage reads x and y alone, so the other two components need no value.
        flip.defaultValue[0] = flip.defaultValue[1] = 1;
        description.properties = {mainTex, rendererColor, flip};

        // Both variants' fragment stage: the texture tinted by the colour the vertex stage passes.
        static constexpr const char* kSpriteFragmentStage =
            "#ifdef FRAGMENT\n"
            "uniform lowp sampler2D _MainTex;\n"
            "in highp vec2 v_UV;\n"
            "in lowp vec4 v_Color;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    out_Color = texture(_MainTex, v_UV) * v_Color;\n"
            "}\n"
            "#endif\n";

        ShaderVariantDescription variant;
        variant.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform lowp vec4 _RendererColor;\n"
            "uniform highp vec4 _Flip;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out lowp vec4 v_Color;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Color = in_COLOR0 * _RendererColor;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(in_POSITION0.xy * _Flip.xy, in_POSITION0.zw));\n"
            "}\n"
            "#endif\n"
            + std::string(kSpriteFragmentStage);
        variant.channels = {{0, 0}, {3, 3}, {4, 4}};
        // The second number is a byte offset: each 4 x 4 float matrix takes 64 bytes, which puts
        // the second at 64 and the tint at 128, and the tint's 16 bytes put the flip at 144.
        // Adding or resizing a parameter shifts those after it.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"_RendererColor", 128, 4, 0}, {"_Flip", 144, 4, 0}};
        variant.textures = {{"_MainTex", 0, 2}};

        // Instanced: the sprites that share a mesh drawn in one call, each instance placed, tinted
        // and mirrored by its element of the per-instance block, from the draw's first element on.
        ShaderVariantDescription instanced;
        // The keyword tells this variant from the plain one, which has none, and the requirement
        // ties it to devices that can draw instanced.
        instanced.keywords = {"INSTANCING_ON"};
        instanced.requirements = int32_t(kShaderCapsInstancing);
        // gl_InstanceID starts at 0 in each draw, so the base is added to reach the draw's own
        // elements: with base 10 the third instance reads element 12. The sum has to stay below
        // 64. Under std140 an element's 64 + 16 + 8 = 88 bytes are padded to 96, so the block
        // takes 6144 bytes, within the 16384 that OpenGL ES 3.0 guarantees. Whoever fills the
        // block must use the same stride and member order.
        instanced.programText =
            "#version 300 es\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp float velto_BaseInstanceID;\n"
            "#ifdef VERTEX\n"
            "struct VeltoSpriteInstance\n"
            "{\n"
            "    highp mat4 velto_ObjectToWorldArray;\n"
            "    highp vec4 velto_SpriteRendererColorArray;\n"
            "    highp vec2 velto_SpriteFlipArray;\n"
            "};\n"
            "layout(std140) uniform VeltoInstancing_Sprites { VeltoSpriteInstance velto_SpriteInstances[64]; };\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out lowp vec4 v_Color;\n"
            "void main()\n"
            "{\n"
            "    int i = int(velto_BaseInstanceID) + gl_InstanceID;\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Color = in_COLOR0 * velto_SpriteInstances[i].velto_SpriteRendererColorArray;\n"
            "    highp vec4 local = vec4(in_POSITION0.xy * velto_SpriteInstances[i].velto_SpriteFlipArray, in_POSITION0.zw);\n"
            "    gl_Position = velto_MatrixVP * (velto_SpriteInstances[i].velto_ObjectToWorldArray * local);\n"
            "}\n"
            "#endif\n"
            + std::string(kSpriteFragmentStage);
        // The vertex inputs and the texture are the same in both programs. The parameters are not:
        // object matrix, tint and flip come from the block here, which leaves the view-projection
        // matrix and, after its 64 bytes, the base instance.
        instanced.channels = variant.channels;
        instanced.parameters = {{"velto_MatrixVP", 0, 4, 4}, {"velto_BaseInstanceID", 64, 1, 0}};
        instanced.textures = variant.textures;

        ShaderPassDescription pass = AlphaBlendedPass();
        pass.variants.push_back(variant);
        pass.variants.push_back(instanced);
        pass.instancingVariant = true;
        description.subShaders.push_back(TransparentSubShader(pass));
        return description;
    }

    // Makes the shader object only as something to refer to; no program is loaded into it here.
    // Returns false with error set when either class cannot be made.
    bool SpriteSample::MakeMaterial(std::string& error)
    {
        m_ShaderReference = m_Objects.Make("Shader");
        m_Material = m_Objects.Make("Material");
        if (m_ShaderReference == nullptr || m_Material == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        Material& material = *static_cast<Material*>(m_Material);
        material.Reset();
        material.SetName("SpriteDefault");
        material.SetShader(static_cast<Shader*>(m_ShaderReference));
        // Sprites sharing a mesh draw instanced.
        material.SetEnableInstancingVariants(true);
        return true;
    }

    // Gives 0, the ID of no object, until the material exists, so ask after MakeMaterial.
    int32_t SpriteSample::GetMaterialID() const { return m_Material != nullptr ? m_Material->GetInstanceID() : 0; }

    // Works in three stages: set up the sprite, build all four game objects in memory, then write.
    // The level, the shared file and localID are untouched until the last stage, so an error
    // return leaves them as they were. On success localID has moved past the IDs used.
    bool SpriteSample::AddToScene(Texture2D& sampleTexture, serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                  serializedwriter::SerializedFileWriter& shared, PreloadData& sharedPreload, const TypeTree& shaderTree,
                                  std::string& error)
    {
        if (m_Material == nullptr)
        {
            error = "the sprite material was not made";
            return false;
        }
        Sprite* sprite = static_cast<Sprite*>(m_Objects.Make("Sprite"));
        if (sprite == nullptr || FindTypeByName("SpriteRenderer") == nullptr)
        {
            error = "the sprite classes are not registered";
            return false;
        }
        sprite->Reset();
        sprite->SetName("SampleSprite");
        // At 5 pixels per unit the 4 texels measure 4 / 5 = 0.8 units, the size the simple
        // renderers are given below. The 1-texel border is 0.2 units on each side.
        sprite->Initialize(&sampleTexture, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 5.0f, 0, kSpriteMeshTypeFullRect, Vector4f(1, 1, 1, 1), false,
                           -1.0f, nullptr, nullptr, false);

        // The four renderers: above the quad plain, mirrored in x and tinted; below it sliced.
        struct Placement
        {
            const char* name;
            Vector3f position;
            bool flipX;
            ColorRGBAf color;
            int32_t drawMode;
            Vector2f size;
        };
        // The upper sprites are 0.8 wide at x -1, 0 and 1, leaving gaps of 0.2, and their lower
        // edge at 1.8 - 0.4 = 1.4 clears the quad's top at 1. The sliced one is 2.4 wide: its
        // borders stay 0.2 and the middle stretches from 0.4 to 2.0.
        const Placement placements[] = {
            {"Sprite Plain", Vector3f(-kSpriteSpacingX, kSpriteRowAboveY, 0), false, ColorRGBAf(1, 1, 1, 1), kSpriteDrawSimple, Vector2f(0.8f, 0.8f)},
            {"Sprite FlipX", Vector3f(0, kSpriteRowAboveY, 0), true, ColorRGBAf(1, 1, 1, 1), kSpriteDrawSimple, Vector2f(0.8f, 0.8f)},
            {"Sprite Tinted", Vector3f(kSpriteSpacingX, kSpriteRowAboveY, 0), false, ColorRGBAf(0.5f, 1, 1, 1), kSpriteDrawSimple, Vector2f(0.8f, 0.8f)},
            {"Sprite Sliced", Vector3f(0, kSpriteRowBelowY, 0), false, ColorRGBAf(1, 1, 1, 1), kSpriteDrawSliced, Vector2f(2.4f, 0.8f)},
        };
        std::vector<GameObject*> objects;
        for (const Placement& placement : placements)
        {
            GameObject* go = static_cast<GameObject*>(m_Objects.Make("GameObject"));
            Transform* transform = static_cast<Transform*>(m_Objects.Make("Transform"));
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(m_Objects.Make("SpriteRenderer"));
            if (go == nullptr || transform == nullptr || renderer == nullptr)
            {
                error = "the scene classes are not registered";
                return false;
            }
            go->SetName(placement.name);
            transform->Reset();
            // No parent is set, so the local position is also the world position.
            transform->SetSerializedLocalValues(placement.position, Quaternionf::identity, Vector3f::one);
            // The transform goes in before the renderer, and this order decides their local IDs
            // below.
            go->AddComponentInternal(transform);
            renderer->Reset();
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, m_Material->GetInstanceID());
            // The draw mode before the sprite: without a sprite the mode change keeps the transform's
            // scale; the first sprite sets the size, which the sliced one then overrides.
            renderer->SetDrawMode(placement.drawMode);
            renderer->SetSprite(sprite->GetInstanceID());
            renderer->SetSize(placement.size);
            renderer->SetColor(placement.color);
            renderer->SetFlipX(placement.flipX);
            go->AddComponentInternal(renderer);
            go->SetActiveFlagInternal(true);
            objects.push_back(go);
        }
        // Each game object takes an ID, followed by its components: starting from 100, the first
        // object is 100, its transform 101, its renderer 102, and the next object 103. Four
        // objects use twelve IDs.
        for (GameObject* go : objects)
        {
            level.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
        }
        // The renderers hold instance IDs of a sprite and a material that are not in the level.
        // These mappings send such references to the shared file, under the same local IDs the two
        // are added with below.
        level.MapObjectToFile(sprite->GetInstanceID(), levelShared, kSampleSpriteLocalID);
        level.MapObjectToFile(m_Material->GetInstanceID(), levelShared, kSpriteMaterialLocalID);

        // The shader reference is mapped but not added. File 0 is the shared file itself, so the
        // material's shader and the preload entry lead to the raw object written under this ID.
        shared.MapObjectToFile(m_ShaderReference->GetInstanceID(), 0, kSpriteShaderLocalID);
        shared.AddObject(*sprite, kSampleSpriteLocalID);
        serializedwriter::RawObject shader;
        shader.localID = kSpriteShaderLocalID;
        shader.classID = ClassID::Shader;
        shader.data = WriteShaderObjectData(MakeSpriteShaderDescription());
        shader.tree = &shaderTree;
        shared.AddRawObject(shader);
        shared.AddObject(*m_Material, kSpriteMaterialLocalID);
        // The shader is listed through its reference object, which the mapping above resolves to
        // the written shader.
        sharedPreload.GetAssets().push_back(PPtr<Object>(sprite));
        sharedPreload.GetAssets().push_back(PPtr<Object>(m_ShaderReference));
        sharedPreload.GetAssets().push_back(PPtr<Object>(m_Material));
        return true;
    }
}
