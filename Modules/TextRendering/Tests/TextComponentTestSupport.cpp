/*
 * Sets up the world that the text component tests run in. The test environment registers the
 * engine classes the text components need and, after a test, empties the generator cache and
 * deletes the text meshes before the base clean-up runs. The fixture starts the text module for a
 * test and shuts it down again, forgetting the remembered default font both times. The helpers
 * make a font with fixed metrics, a placed game object and a log recorder, so expected layouts and
 * messages can be worked out by hand.
 */
#include "Modules/TextRendering/Tests/TextComponentTestSupport.h"

#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class TextComponentTestEnvironment : public ObjectModelTestEnvironment
    {
    public:
        void ResetAfterTest() override
        {
            // Owners of hidden meshes go first (they delete their meshes), then the harness deletes
            // what is left.
            ClearTextMeshGeneratorCache();
            // The texts are collected into a list first, so that deleting one cannot disturb the
            // search that finds them.
            std::vector<Object*> texts;
            Object::CollectObjectsOfType(TYPEOF(TextMesh), texts, false);
            for (Object* text : texts)
                DeleteEngineObject(text);
            ObjectModelTestEnvironment::ResetAfterTest();
        }

    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideRendererClassImplementation();
            ProvideMeshClassImplementation();
            ProvideMeshRendererClassImplementations();
            ProvideMaterialsClassImplementations();
            ProvideTextureClassImplementations();
            ProvideTimeManagerClassImplementation();
            ProvideFontClassImplementation();
            ProvideTextComponentClassImplementations();
        }
        void AfterEngineClasses() override { InstallMiscLayer(); }
    };

    void RecordMessage(const void* log, const LogEntry& entry, LogType, bool)
    {
        // The callback hands its user pointer back as const. The constructor registered a
        // non-const log, so the const may be cast away before appending.
        const_cast<TextMessageLog*>(static_cast<const TextMessageLog*>(log))->messages.push_back(entry.message);
    }
}

VELTO_TEST_ENVIRONMENT(TextComponentTestEnvironment);

TextRendering::Font* MakeStaticTestFont(Material* material)
{
    TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
    font->Reset();
    font->SetName("Grid");
    font->SetFontSize(10);
    font->SetLineSpacing(12.0f);
    if (material != nullptr)
        font->SetMaterial(PPtr<Material>(material));
    TextRendering::FontState& state = font->GetState();
    state.m_Ascent = 8.0f;
    state.m_Descent = -2.0f;
    for (int code = 32; code < 127; ++code)
    {
        TextRendering::CharacterInfo info;
        info.index = code;
        info.size = 10;
        // Each code has its own column, 1/128 wide: 'A' (65) starts at u = 65/128, about 0.508.
        info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, 0.25f);
        if (code == ' ')
            info.advance = 10.0f;
        else if (code == 'M')
        {
            // The height is negative: the rect starts at the top, y = 7, and runs down to 0. The
            // odd width of 33 has a half of 16.5, which the alignment test needs to show rounding.
            info.vert = Rectf(0.0f, 7.0f, 33.0f, -7.0f);
            info.advance = 33.0f;
        }
        else
        {
            info.vert = Rectf(0.0f, 7.0f, 5.0f, -7.0f);
            info.advance = 6.0f;
        }
        state.m_CharacterRects.push_back(info);
    }
    // Has to follow the loop, so that the cache is built from the complete list of characters.
    state.RebuildCharacterCache();
    return font;
}

GameObject* NewTextObject(const char* name, const Vector3f& position)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Transform* transform = CreateObjectOfType<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetPosition(position);
    go->SetActive(true);
    return go;
}

// The registration holds this object's address, so the destructor must remove the same function
// and pointer pair; otherwise a later message would be written into a dead log.
TextMessageLog::TextMessageLog() { GetGlobalCallbacks().onLogEntry.Register(&RecordMessage, this); }

TextMessageLog::~TextMessageLog() { GetGlobalCallbacks().onLogEntry.Unregister(&RecordMessage, this); }

int TextMessageLog::Count(const std::string& message) const
{
    int n = 0;
    for (const std::string& m : messages)
        n += m == message ? 1 : 0;
    return n;
}

void TextComponentFixture::SetUp()
{
    StartTextRenderingModule();
    // A default font remembered from an earlier test would otherwise carry over into this one.
    ForgetRememberedDefaultFont();
}

void TextComponentFixture::TearDown()
{
    ShutdownTextRenderingModule();
    ForgetRememberedDefaultFont();
}
