/*
 * Builds dynamic fonts from the DejaVu file and writes them, with their shader and a title text,
 * into serialized files. MakeFont first ensures the one shader reference that the sample keeps,
 * then MakeDejaVuFont links a glyph texture, a material and a font; AddDefaultFont and AddTitle
 * store the results under fixed local ids. The reference itself is never written: each file maps
 * its instance ID to the shader that AddDefaultFont puts into the default resources. Either method
 * may run first, as whichever does makes the reference. Failures come back as false with a reason
 * in error.
 */
#include "Testing/ContentBuilder/TextSampleWriter.h"

#include <fstream>
#include <iterator>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // One text holds both stages, and the uniforms stand outside the conditions so that both
        // see them. The fragment takes nothing but alpha from the texture, since an Alpha8 glyph
        // texture carries coverage and no colour; the three ones leave the vertex colour's red,
        // green and blue unchanged.
        constexpr const char* kFontShaderProgram =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out lowp vec4 v_Color;\n"
            "void main()\n"
            "{\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Color = in_COLOR0;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform lowp sampler2D _MainTex;\n"
            "in highp vec2 v_UV;\n"
            "in lowp vec4 v_Color;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    out_Color = v_Color * vec4(1.0, 1.0, 1.0, texture(_MainTex, v_UV).a);\n"
            "}\n"
            "#endif\n";

        // Replaces the contents of bytes with the whole file. The stream buffer iterators copy raw
        // bytes, where formatted reading would skip whitespace values.
        [[nodiscard]] bool ReadFontFile(std::vector<uint8_t>& bytes, std::string& error)
        {
            std::ifstream file(kDejaVuSansPath, std::ios::binary);
            if (!file)
            {
                error = std::string("cannot read the font file ") + kDejaVuSansPath;
                return false;
            }
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            // A path that opens but yields no bytes is refused here, so callers never store an
            // empty font.
            if (bytes.empty())
            {
                error = std::string("the font file ") + kDejaVuSansPath + " is empty";
                return false;
            }
            return true;
        }
    }

    // The names and numbers here restate what kFontShaderProgram declares, so a change to the
    // program's inputs or uniforms has to be made in both places.
    ShaderAssetDescription MakeFontShaderDescription()
    {
        ShaderAssetDescription description;
        description.name = "Text/Font";
        description.platforms = {9, 5};
        ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.description = "Font Texture";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        description.properties = {mainTex};

        ShaderVariantDescription variant;
        variant.programText = kFontShaderProgram;
        // Channels 0, 3 and 4 feed in_POSITION0, in_COLOR0 and in_TEXCOORD0.
        variant.channels = {{0, 0}, {3, 3}, {4, 4}};
        // A 4 x 4 float matrix takes 64 bytes, so the second one starts at 64.
        variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
        // _MainTex is the same name as the property above and the entry MakeDejaVuFont fills in
        // the material; that name is what joins the three.
        variant.textures = {{"_MainTex", 0, 2}};

        ShaderPassDescription pass = AlphaBlendedPass();
        pass.variants.push_back(variant);
        description.subShaders.push_back(TransparentSubShader(pass));
        return description;
    }

    // Works from the bottom up, because the material points to the texture and the font to both.
    // shaderReference is cast to Shader without a check, so it must be one. After a false return
    // parts may already hold some or all of the objects, and they are not complete.
    bool MakeDejaVuFont(const std::function<Object*(const char* className)>& make, const char* name, int32_t size, Object* shaderReference,
                        DynamicFontParts& parts, std::string& error)
    {
        parts.font = make("Font");
        parts.material = make("Material");
        parts.texture = make("Texture2D");
        // All three are requested before the test, so one message covers whichever class is
        // missing.
        if (parts.font == nullptr || parts.material == nullptr || parts.texture == nullptr)
        {
            error = "the font, material or texture class is not registered";
            return false;
        }
        Texture2D& glyphs = *static_cast<Texture2D*>(parts.texture);
        glyphs.Reset();
        glyphs.SetName(name);
        // At one byte a texel this is 65536 bytes.
        if (!glyphs.InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1))
        {
            error = std::string("the glyph texture of ") + name + " was refused";
            return false;
        }

        Material& fontMaterial = *static_cast<Material*>(parts.material);
        fontMaterial.Reset();
        fontMaterial.SetName(name);
        fontMaterial.SetShader(static_cast<Shader*>(shaderReference));
        FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        // Stores the texture by instance ID in the material's saved properties, under the index
        // that FastPropertyName gives for _MainTex.
        fontMaterial.GetSavedProperties().textures[mainTex.index].textureInstanceID = glyphs.GetInstanceID();

        TextRendering::Font& dynamicFont = *static_cast<TextRendering::Font*>(parts.font);
        dynamicFont.Reset();
        dynamicFont.SetName(name);
        dynamicFont.SetFontSize(size);
        dynamicFont.SetMaterial(PPtr<Material>(&fontMaterial));
        dynamicFont.SetTexture(PPtr<Texture>(&glyphs));
        TextRendering::FontState& state = dynamicFont.GetState();
        state.m_ConvertCase = -2;  // dynamic
        // Cleared first, so that the family pushed next is the one name in the list.
        state.m_FontNames.clear();
        state.m_FontNames.push_back(core::string("DejaVu Sans"));
        std::vector<uint8_t> bytes;
        // The file is read last: on failure the font exists with its name, material and texture
        // but without font data.
        if (!ReadFontFile(bytes, error))
            return false;
        state.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        return true;
    }

    bool TextSample::MakeFont(const char* name, int32_t size, DynamicFontParts& parts, std::string& error)
    {
        // The order matters: && runs MakeFontShaderReference first, so m_FontShaderReference is
        // set by the time it is passed on, and nothing is made when it fails. The lambda makes the
        // objects through m_Objects, which the sample holds.
        return MakeFontShaderReference(error) &&
               MakeDejaVuFont([this](const char* className) { return m_Objects.Make(className); }, name, size, m_FontShaderReference, parts, error);
    }

    bool TextSample::MakeFontShaderReference(std::string& error)
    {
        // Made on the first call and shared by later fonts, so a file needs a single mapping for
        // it. After a failure the member stays null and the next call tries again.
        if (m_FontShaderReference == nullptr)
            m_FontShaderReference = m_Objects.Make("Shader");
        if (m_FontShaderReference == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }
        return true;
    }

    bool TextSample::AddDefaultFont(serializedwriter::SerializedFileWriter& defaultResources, const TypeTree& shaderTree, std::string& error)
    {
        DynamicFontParts parts;
        if (!MakeFont("Arial", 16, parts, error))
            return false;
        Object* font = parts.font;
        Object* material = parts.material;
        Object* texture = parts.texture;
        // The shader goes in as raw bytes produced from its description, laid out by the given
        // type tree, and not by writing the reference object.
        serializedwriter::RawObject shader;
        shader.localID = kFontShaderLocalID;
        shader.classID = ClassID::Shader;
        shader.data = WriteShaderObjectData(MakeFontShaderDescription());
        shader.tree = &shaderTree;
        // File 0 is this file itself: the material's pointer to the reference becomes a pointer to
        // the raw shader added next.
        defaultResources.MapObjectToFile(m_FontShaderReference->GetInstanceID(), 0, kFontShaderLocalID);
        defaultResources.AddRawObject(shader);
        defaultResources.AddObject(*material, kDefaultFontMaterialLocalID);
        defaultResources.AddObject(*font, kDefaultFontLocalID);
        defaultResources.AddObject(*texture, kDefaultFontTextureLocalID);
        m_DefaultFont = font;
        return true;
    }

    // localID is advanced past each scene object written. Starting at 10, the game object takes
    // 10, its transform, renderer and text mesh 11 to 13, and the caller continues at 14.
    bool TextSample::AddTitle(serializedwriter::SerializedFileWriter& scene, int32_t sceneShared, int64_t& localID,
                              serializedwriter::SerializedFileWriter& shared, PreloadData& sharedPreload, std::string& error)
    {
        DynamicFontParts parts;
        if (!MakeFont("DejaVuSans", 64, parts, error))
            return false;
        Object* font = parts.font;
        Object* material = parts.material;
        Object* texture = parts.texture;
        m_TitleFont = font;

        GameObject* go = static_cast<GameObject*>(m_Objects.Make("GameObject"));
        Transform* transform = static_cast<Transform*>(m_Objects.Make("Transform"));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(m_Objects.Make("MeshRenderer"));
        auto* text = static_cast<TextRenderingPrivate::TextMesh*>(m_Objects.Make("TextMesh"));
        // A static_cast of a null pointer stays null, so testing after the casts still finds a
        // class that is not registered.
        if (go == nullptr || transform == nullptr || renderer == nullptr || text == nullptr)
        {
            error = "the title's classes are not registered";
            return false;
        }
        go->SetName("Title");
        transform->Reset();
        transform->SetSerializedLocalValues(Vector3f(0.0f, kTitlePositionY, 0.0f), Quaternionf::identity, Vector3f::one);
        // The order in which components are added is the order the loop below numbers them in.
        go->AddComponentInternal(transform);
        renderer->Reset();
        renderer->SetMaterialCount(1);  // one empty slot: the text mesh fills it with the font's material
        go->AddComponentInternal(renderer);
        text->Reset();
        text->SetText("Velto 3D");
        text->SetFont(PPtr<TextRendering::Font>(static_cast<TextRendering::Font*>(font)));
        text->SetAnchor(4);
        text->SetAlignment(1);
        text->SetCharacterSize(kTitleCharacterSize);
        text->SetColor(ColorRGBA32(255, 255, 255, 255));
        go->AddComponentInternal(text);
        go->SetActiveFlagInternal(true);

        scene.AddObject(*go, localID++);
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            scene.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
        // The text mesh points to the font, which lies in the shared assets. The material and
        // texture need no mapping here, because the scene reaches them through the font and the
        // renderer's slot is empty.
        scene.MapObjectToFile(font->GetInstanceID(), sceneShared, kTitleFontLocalID);

        // The shader is not copied into the shared assets. The file lists the default resources as
        // an external and maps the reference there, to the same local id that AddDefaultFont uses
        // with file 0.
        const int32_t sharedDefaults = shared.AddExternal("Library/velto default resources");
        shared.MapObjectToFile(m_FontShaderReference->GetInstanceID(), sharedDefaults, kFontShaderLocalID);
        shared.AddObject(*font, kTitleFontLocalID);
        shared.AddObject(*material, kTitleFontMaterialLocalID);
        shared.AddObject(*texture, kTitleFontTextureLocalID);
        // The preload data lists the material and the texture beside the font, not the font alone.
        sharedPreload.GetAssets().push_back(PPtr<Object>(font));
        sharedPreload.GetAssets().push_back(PPtr<Object>(material));
        sharedPreload.GetAssets().push_back(PPtr<Object>(texture));
        return true;
    }
}
