// The text module's managed side over its real internal calls, on a started managed runtime with the
// text module's assembly and fonts of the DejaVu file: the registration table, null receivers, the
// generator's native record, new Font(), the populate cache, preferred sizes, the cached result
// lists, the static-font warnings, capacities, the texture-rebuilt notification and allocation-free
// repeated populates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Testing/Harness/SteadyAllocation.h"

namespace
{
    using namespace VeltoEngine;

    // Set when the test image declares its contents; the rebuild test looks up OnRebuilt on it.
    managed::Class* g_Handlers = nullptr;
    // What the managed log handed to the engine (the engine's handler lives in the system layer).
    std::vector<std::string> g_Logged;
    // The message arrives as the address of a string reference. The converted text is copied into
    // the list before it is freed, so the list owns its strings.
    void LogToTest(int32_t, managed::String* const* message, managed::Object*)
    {
        char* text = managed::StringToUtf8(*message);
        g_Logged.push_back(text);
        managed::FreeText(text);
    }
    // The fonts passed to OnRebuilt, in call order; a null font is recorded too.
    std::vector<Font*> g_Rebuilt;
    void OnRebuilt(Font* font) { g_Rebuilt.push_back(font); }

    // Extends the base environment in two steps: native class implementations are provided before
    // the engine classes are set up, and managed images and internal calls are registered
    // afterwards. Both overrides run the base step first.
    class TextBindingsEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideFontClassImplementation();
            ProvideTextureClassImplementations();
            ProvideMeshClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterTextRenderingModuleImage();
            RegisterExportInternalCalls();
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&LogToTest));
            // The fixture loads the image by this same name, so the two strings have to match. The
            // callback declares a managed class whose static method is the native OnRebuilt, which
            // gives the tests a handler that a managed delegate can point to.
            managed::RegisterImageContents("TextBindingsTests.dll", [](managed::Image* image) {
                auto handlers = managed::DeclareDerivedClass(image, "Tests", "FontHandlers", managed::GetCoreClass("System", "Object"));
                handlers.Method<&OnRebuilt>("OnRebuilt");
                g_Handlers = handlers.Get();
            });
        }
    };

    // How often the engine's populate ran, and the size it was given last.
    int g_Populates = 0;
    // -1 means that no populate has reached the engine; 0 is a real value, passed when no size is
    // asked for.
    int32_t g_LastSize = -1;
    // The populate that was registered before counting began; CountedPopulate forwards to it.
    const void* g_Populate = nullptr;

    class TextBindingsTest : public ScriptComponentTest
    {
    protected:
        TextBindingsTest() : ScriptComponentTest({"VeltoEngine.TextRenderingModule.dll", "TextBindingsTests.dll"}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // The device is a member of the fixture, so TearDown has to unset it before the
            // fixture is destroyed.
            SetGfxDeviceForTests(&device);
            // Leaves the font texture room to grow beyond 256 x 256, which the rebuild test
            // depends on.
            GetGraphicsCaps().maxTextureSize = 4096;
            GetGraphicsCaps().updatesTexturesThroughCPUImage = false;
            // These are globals and keep their values between tests. g_Logged is not reset here;
            // the test that reads it clears it itself.
            g_Rebuilt.clear();
            g_Populates = 0;
            g_LastSize = -1;
        }
        void TearDown() override
        {
            // Newest first: a font is added after its texture and so is deleted before it. This
            // happens ahead of the base TearDown, which ends the scripting side of the test.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                DeleteEngineObject(*it);
            objects.clear();
            ScriptComponentTest::TearDown();
            SetGfxDeviceForTests(nullptr);
            // Puts the default capabilities back, so the limits set in SetUp do not carry over to
            // other tests.
            GetGraphicsCaps() = GraphicsCaps();
        }
        // A dynamic DejaVu font of the size with its own texture, awakened as made by code.
        TextRendering::Font* NewDynamicFont(int size)
        {
            ::Texture2D* texture = CreateObjectOfType<::Texture2D>();
            texture->Reset();
            // Objects are listed as soon as they are made, texture first and font last. The test
            // with the destroyed font relies on the font being the last entry.
            objects.push_back(texture);
            TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
            font->Reset();
            font->SetName("Body");
            objects.push_back(font);
            font->GetState().m_ConvertCase = -2;
            font->SetFontSize(size);
            font->SetTexture(PPtr<::Texture>(texture->GetInstanceID()));
            font->GetState().m_FontNames.push_back(core::string("DejaVu Sans"));
            const std::vector<uint8_t> bytes = ReadFileBytes(DejaVuSansPath());
            // The font keeps its own copy of the file, because the vector ends with this function.
            font->GetState().m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
            font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            return font;
        }
        // A native font has one wrapper, which is created on first use and returned again later.
        // Tests can therefore compare wrappers by pointer.
        Font* Managed(TextRendering::Font* font) { return reinterpret_cast<Font*>(GetOrCreateScriptingWrapper(font)); }
        // Everything not set here is zero: no size override, regular style, no rich text, no best
        // fit, and overflow modes 0. Spacing, scale and colour need explicit values because zero
        // would be a real and unwanted setting for them. Extents of 400 x 200 hold the short test
        // texts on one line.
        static TextGenerationSettings Settings(Font* font)
        {
            TextGenerationSettings settings{};
            settings.font = font;
            settings.color = Color{1, 1, 1, 1};
            settings.lineSpacing = 1.0f;
            settings.scaleFactor = 1.0f;
            settings.generationExtents = Vector2{400, 200};
            return settings;
        }

        FontTextureDevice device;
        // The engine objects that TearDown deletes. A test that deletes one itself has to take it
        // out first.
        std::vector<::Object*> objects;
    };


    // The engine's populate, counted, in place of the registered one for the scope.
    using PopulateFunction = int32_t (*)(managed::Object*, managed::String*, managed::Object*, const void*, int32_t, float, float, int32_t, int32_t,
                                         int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, float, int32_t, int32_t,
                                         uint32_t*);
    // The parameters have to agree with PopulateFunction and with the registered call one by one.
    // Both pass through untyped pointers, so the compiler cannot notice a difference.
    int32_t CountedPopulate(managed::Object* self, managed::String* text, managed::Object* font, const void* color, int32_t size, float scale, float spacing,
                            int32_t style, int32_t rich, int32_t bestFit, int32_t minSize, int32_t maxSize, int32_t vertical, int32_t horizontal,
                            int32_t bounds, int32_t anchor, float ex, float ey, float px, float py, int32_t outOfBounds, int32_t geometry, uint32_t* error)
    {
        // Counted on entry, before forwarding, so a populate that ends in an error counts as well.
        // The size is recorded as the managed side sent it.
        ++g_Populates;
        g_LastSize = size;
        return reinterpret_cast<PopulateFunction>(const_cast<void*>(g_Populate))(self, text, font, color, size, scale, spacing, style, rich, bestFit,
                                                                                 minSize, maxSize, vertical, horizontal, bounds, anchor, ex, ey, px, py,
                                                                                 outOfBounds, geometry, error);
    }
    // The bare name without a parameter list; the registration test looks the same call up with
    // its full signature.
    constexpr const char* kPopulateName = "VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp";
    // Swaps the registered populate for the counting one and puts it back at the end of the scope.
    // Only one may live at a time: a second would save CountedPopulate as the function to forward
    // to, and the call would then recurse without end.
    struct CountingPopulate
    {
        CountingPopulate()
        {
            // The lookup has to precede the registration, otherwise it would return the counting
            // function itself.
            g_Populate = managed::LookupInternalCall(kPopulateName);
            managed::AddInternalCall(kPopulateName, reinterpret_cast<const void*>(&CountedPopulate));
        }
        ~CountingPopulate() { managed::AddInternalCall(kPopulateName, g_Populate); }
    };

    // Makes a new managed string on each call, so two calls with equal text give equal contents in
    // different objects.
    managed::String* Text(const char* text) { return managed::StringNew(text); }
}

VELTO_TEST_ENVIRONMENT(TextBindingsEnvironment);

// The fifteen calls of the text module resolve by their full managed names.
TEST_F(TextBindingsTest, EveryTextModuleCallIsRegisteredByFullName)
{
    const char* kCalls[] = {
        "VeltoEngine.GUIText::set_text(System.String)",
        "VeltoEngine.Font::Internal_CreateFont(VeltoEngine.Font,System.String)",
        "VeltoEngine.Font::get_material()",
        "VeltoEngine.Font::HasCharacter(System.Char)",
        "VeltoEngine.Font::get_dynamic()",
        "VeltoEngine.Font::get_fontSize()",
        "VeltoEngine.TextGenerator::Init()",
        "VeltoEngine.TextGenerator::Dispose_cpp()",
        "VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VeltoEngine.TextGenerator,System.String,VeltoEngine.Font,VeltoEngine.Color&,"
        "System.Int32,System.Single,System.Single,VeltoEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,"
        "System.Boolean,VeltoEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)",
        "VeltoEngine.TextGenerator::INTERNAL_get_rectExtents(VeltoEngine.Rect&)",
        "VeltoEngine.TextGenerator::GetVerticesInternal(System.Object)",
        "VeltoEngine.TextGenerator::get_characterCount()",
        "VeltoEngine.TextGenerator::GetCharactersInternal(System.Object)",
        "VeltoEngine.TextGenerator::get_lineCount()",
        "VeltoEngine.TextGenerator::GetLinesInternal(System.Object)",
    };
    // The populate signature is spread over three adjacent literals that join into one entry. A
    // stray comma between them would change the count and stop the build here.
    static_assert(std::size(kCalls) == 15);
    for (const char* name : kCalls)
        EXPECT_NE(nullptr, managed::LookupInternalCall(name)) << name;
    EXPECT_NE(nullptr, GetTextRenderingScriptingClasses()->font_InvokeTextureRebuilt_Internal);
    EXPECT_NE(nullptr, GetTextRenderingScriptingClasses()->uiVertex);
    EXPECT_NE(nullptr, GetTextRenderingScriptingClasses()->characterInfo);
}

// Null and destroyed fonts and GUI texts raise the null reference.
TEST_F(TextBindingsTest, NullOrDestroyedFontsAndGUITextsRaiseTheNullReference)
{
    TextRendering::Font* native = NewDynamicFont(16);
    Font* font = Managed(native);
    EXPECT_EQ(16, Font_get_fontSize(font));
    EXPECT_TRUE(Font_get_dynamic(font));
    // Takes the font, the last entry, out of the list before it is deleted; TearDown would
    // otherwise delete it a second time.
    objects.pop_back();
    DeleteEngineObject(native);
    // The wrapper outlives its native font, so a destroyed font is a non-null reference with
    // nothing behind it. It has to raise the same exception as a plain null.
    for (Font* dead : {font, static_cast<Font*>(nullptr)})
    {
        // "System.NullReferenceException" is 29 characters long; the cut leaves out any message
        // that follows the type name.
        EXPECT_EQ("System.NullReferenceException", ManagedRaisedText([&] { (void)Font_get_fontSize(dead); }).substr(0, 29));
        EXPECT_EQ("System.NullReferenceException", ManagedRaisedText([&] { (void)Font_HasCharacter(dead, u'a'); }).substr(0, 29));
    }
    EXPECT_EQ("System.NullReferenceException", ManagedRaisedText([] { GUIText_set_text(nullptr, Text("x")); }).substr(0, 29));
}

// The native record: counts 0 before a populate; a larger array is kept; a null list raises the
// argument exception even without a record; after Dispose "GetRef", and Dispose again is harmless.
TEST_F(TextBindingsTest, TheGeneratorsNativeRecordAnswersUntilItIsDisposed)
{
    Font* font = Managed(NewDynamicFont(16));
    TextGenerator* generator = TextGenerator_New();
    EXPECT_EQ(0, TextGenerator_get_characterCount(generator));
    EXPECT_EQ(0, TextGenerator_get_lineCount(generator));
    ASSERT_TRUE(TextGenerator_Populate(generator, Text("abc"), Settings(font)));
    EXPECT_GE(TextGenerator_get_characterCount(generator), 3);
    EXPECT_EQ(1, TextGenerator_get_lineCount(generator));
    managed::ListObject* lines = TextGenerator_get_lines(generator);
    managed::Class* lineClass = GetTextRenderingScriptingClasses()->uiLineInfo;
    // Gives the list a backing array of 30 slots directly. Filling in the single line then has to
    // reuse that array: the pointer stays the same and only the size becomes 1.
    lines->m_Items = managed::ArrayNew(lineClass, 30);
    managed::Array* large = lines->m_Items;
    TextGenerator_GetLines(generator, lines);
    EXPECT_EQ(large, lines->m_Items);
    EXPECT_EQ(1, lines->m_Size);

    TextGenerator_Dispose(generator);
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { (void)TextGenerator_get_characterCount(generator); }));
    EXPECT_EQ("System.NullReferenceException: GetRef", ManagedRaisedText([&] { (void)TextGenerator_Populate(generator, Text("x"), Settings(font)); }));
    // The list is checked before the native record. On this disposed generator the argument
    // exception therefore comes instead of "GetRef".
    EXPECT_EQ("System.ArgumentException: The results list cannot be null", ManagedRaisedText([&] { TextGenerator_GetVertices(generator, nullptr); }));
    EXPECT_EQ("", ManagedRaisedText([&] { TextGenerator_Dispose(generator); }));
}

// new Font(): a static font with line spacing 0.1 and no characters.
TEST_F(TextBindingsTest, ANewFontIsAnEmptyStaticFont)
{
    Font* font = Font_New();
    // The managed constructor has already made the native font; the wrapper holds its pointer. It
    // is listed below so that TearDown deletes it.
    auto* native = static_cast<TextRendering::Font*>(ScriptingObjectGetCachedPointer(font));
    ASSERT_NE(nullptr, native);
    objects.push_back(native);
    EXPECT_FALSE(Font_get_dynamic(font));
    EXPECT_FLOAT_EQ(0.1f, native->GetLineSpacing());
    EXPECT_TRUE(native->GetState().m_CharacterRects.empty());
    for (char16_t c : {u'a', u'Z', u' '})
        EXPECT_FALSE(Font_HasCharacter(font, c));
}

// The cache: the same text and settings generate once; a colour within tolerance or a change of
// generateOutOfBounds alone does not regenerate, Invalidate does; a failure leaves -1 visible.
TEST_F(TextBindingsTest, PopulatesAreCachedOnTheTextAndSettings)
{
    Font* font = Managed(NewDynamicFont(16));
    CountingPopulate counting;
    TextGenerator* generator = TextGenerator_New();
    TextGenerationSettings settings = Settings(font);
    managed::String* text = Text("Hello");
    EXPECT_TRUE(TextGenerator_Populate(generator, text, settings));
    // A different string object with the same characters: the cache compares contents, not
    // references.
    EXPECT_TRUE(TextGenerator_Populate(generator, Text("Hello"), settings));
    EXPECT_EQ(1, g_Populates);
    // As a float this is about 0.99999988, a value that really differs from 1, so the hit comes
    // from the tolerance and not from rounding.
    settings.color.r = 1.0f - 1e-7f;
    settings.generateOutOfBounds = true;
    EXPECT_TRUE(TextGenerator_Populate(generator, text, settings));
    EXPECT_EQ(1, g_Populates);
    TextGenerator_Invalidate(generator);
    // Nothing in the text or settings has changed since the last call; only the invalidation makes
    // the count go from 1 to 2.
    EXPECT_TRUE(TextGenerator_Populate(generator, text, settings));
    EXPECT_EQ(2, g_Populates);
    // Well outside the tolerance, so this generates a third time.
    settings.color.r = 0.5f;
    EXPECT_TRUE(TextGenerator_Populate(generator, text, settings));
    EXPECT_EQ(3, g_Populates);

    // A fresh generator has no earlier result that could answer for the missing font.
    TextGenerator* failing = TextGenerator_New();
    EXPECT_FALSE(TextGenerator_PopulateWithErrors(failing, text, Settings(nullptr), nullptr));
    EXPECT_EQ(-1, TextGenerator_get_characterCountVisible(failing));
    EXPECT_EQ(3, g_Populates);  // no font: no engine call
}

// The preferred width is the unwrapped width; the preferred height wraps at the extents' width.
TEST_F(TextBindingsTest, PreferredSizesMeasureUnwrappedWidthAndWrappedHeight)
{
    Font* font = Managed(NewDynamicFont(16));
    TextGenerator* generator = TextGenerator_New();
    managed::String* text = Text("several words that wrap");
    TextGenerationSettings narrow = Settings(font);
    narrow.generationExtents = Vector2{60, 20};
    TextGenerationSettings wide = Settings(font);
    wide.generationExtents = Vector2{2000, 20};
    // Wider than the 60 of the extents, which shows that the width is measured without wrapping.
    // The 2000 wide extents have to give the same number.
    const float width = TextGenerator_GetPreferredWidth(generator, text, narrow);
    EXPECT_GT(width, 60.0f);
    EXPECT_FLOAT_EQ(width, TextGenerator_GetPreferredWidth(generator, text, wide));
    const float wrapped = TextGenerator_GetPreferredHeight(generator, text, narrow);
    const float single = TextGenerator_GetPreferredHeight(generator, text, wide);
    // Two lines come to about twice the height of one, so the factor 2.5 asks for at least three
    // wrapped lines.
    EXPECT_GT(wrapped, single * 2.5f);
}

// A verts list read before a new generation keeps the old vertices until verts is read again.
TEST_F(TextBindingsTest, CachedListsRefreshWhenReadAfterAGeneration)
{
    Font* font = Managed(NewDynamicFont(16));
    TextGenerator* generator = TextGenerator_New();
    ASSERT_TRUE(TextGenerator_Populate(generator, Text("a"), Settings(font)));
    managed::ListObject* verts = TextGenerator_get_verts(generator);
    ASSERT_GE(verts->m_Size, 4);
    // The size is copied because the list is refilled in place: the later read returns the same
    // object with new contents.
    const int32_t oldSize = verts->m_Size;
    ASSERT_TRUE(TextGenerator_Populate(generator, Text("a longer text"), Settings(font)));
    EXPECT_EQ(oldSize, verts->m_Size);
    EXPECT_EQ(verts, TextGenerator_get_verts(generator));
    EXPECT_GT(verts->m_Size, oldSize);
}

// A static font asked for size 20 warns once, naming the font, and lays out at its own size; new
// TextGenerator(0) starts with capacities 4, 1 and 20.
TEST_F(TextBindingsTest, StaticFontsDropSizeRequestsAndCapacitiesFollowTheInitialCapacity)
{
    Font* font = Font_New();
    objects.push_back(static_cast<::Object*>(ScriptingObjectGetCachedPointer(font)));
    // The warning quotes the font's name, so a distinctive one lets the test recognise it among
    // other messages.
    static_cast<::Object*>(ScriptingObjectGetCachedPointer(font))->SetName("Pixel");
    CountingPopulate counting;
    TextGenerator* generator = TextGenerator_New();
    TextGenerationSettings settings = Settings(font);
    settings.fontSize = 20;
    // Drops what earlier tests logged, so the count covers this populate alone.
    g_Logged.clear();
    (void)TextGenerator_PopulateWithErrors(generator, Text("x"), settings, nullptr);
    int warnings = 0;
    // A message counts only if it has both the quoted name and the word "dynamic".
    for (const std::string& message : g_Logged)
        warnings += message.find("'Pixel'") != std::string::npos && message.find("dynamic") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, warnings);
    // The requested 20 was replaced by 0 before the engine call. The counter starts at -1, so a 0
    // also proves that the call took place.
    EXPECT_EQ(0, g_LastSize);

    TextGenerator* small = TextGenerator_New(0);
    // These are the lengths of the backing arrays, not the list sizes. Even for capacity 0 there
    // is room for one quad and one character.
    EXPECT_EQ(4u, managed::ArrayGetLength(small->m_Verts->m_Items));
    EXPECT_EQ(1u, managed::ArrayGetLength(small->m_Characters->m_Items));
    EXPECT_EQ(20u, managed::ArrayGetLength(small->m_Lines->m_Items));
}

// The rebuilt notification: a static handler runs before a null font raises; a texture rebuilt in the
// engine reaches the handlers once, with the font.
TEST_F(TextBindingsTest, TextureRebuildsReachTheStaticHandlersOnce)
{
    // Builds the type Action<Font> by filling the one type parameter of the open Action. The
    // delegate has no target because OnRebuilt is static; the last 1 is its parameter count.
    managed::Delegate* handler = managed::DelegateNew(managed::ClassInflate(managed::GetCoreClass("System", "Action`1"), &managed::ClassSlot<Font>::value, 1),
                                                      nullptr, managed::ClassGetMethodFromName(g_Handlers, "OnRebuilt", 1));
    Font_add_textureRebuilt(handler);
    // The handler is called with the null font first and the exception follows, so one null entry
    // is recorded.
    EXPECT_EQ("System.NullReferenceException", ManagedRaisedText([] { Font_InvokeTextureRebuilt_Internal(nullptr); }).substr(0, 29));
    ASSERT_EQ(1u, g_Rebuilt.size());
    EXPECT_EQ(nullptr, g_Rebuilt[0]);

    // Removes that null entry, so the next count covers only the engine's own rebuild.
    g_Rebuilt.clear();
    TextRendering::Font* native = NewDynamicFont(16);
    Font* font = Managed(native);
    // More large glyphs than the 256 x 256 texture holds: it is reset and grown once.
    std::u16string many;
    // Codes 65 to 122 are 58 characters, including the six signs between 'Z' and 'a'. At 120
    // pixels a 256 x 256 texture has room for only a few of them.
    for (char16_t c = u'A'; c <= u'z'; ++c)
        many.push_back(c);
    (void)TextRendering::EnsureCharactersInTexture(native->GetState(), reinterpret_cast<const uint16_t*>(many.data()), many.size(), 120, 0, nullptr, 0,
                                                   1.0f);
    // The handler is registered statically and would outlive the test. It is removed before the
    // assertion, which leaves the function when it fails.
    Font_remove_textureRebuilt(handler);
    ASSERT_EQ(1u, g_Rebuilt.size());
    EXPECT_EQ(font, g_Rebuilt[0]);
}

// Ten thousand repeated populates of the same text allocate no managed memory.
TEST_F(TextBindingsTest, RepeatedPopulatesAllocateNothing)
{
    Font* font = Managed(NewDynamicFont(16));
    TextGenerator* generator = TextGenerator_New();
    managed::String* text = Text("steady");
    // The settings and the string object stay the same throughout. The first populate and the
    // first read of verts, made before measuring, do the generating and fill the list, so the loop
    // meets only cached results.
    const TextGenerationSettings settings = Settings(font);
    (void)TextGenerator_PopulateWithErrors(generator, text, settings, nullptr);
    (void)TextGenerator_get_verts(generator);
    // The counter reads managed allocations, so native memory is not part of the result.
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  for (int i = 0; i < 10000; ++i)
                  {
                      (void)TextGenerator_PopulateWithErrors(generator, text, settings, nullptr);
                      (void)TextGenerator_get_verts(generator);
                  }
              }));
}
