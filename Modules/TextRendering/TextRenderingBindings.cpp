// The text module's internal calls: VeltoEngine.GUIText's text, VeltoEngine.Font's creation and
// queries, and VeltoEngine.TextGenerator's native record (a NativeTextGenerator kept in the managed
// generator's first field) with its populate and result copies. Engine-object arguments are taken
// to their native objects (null or destroyed: System.NullReferenceException); the generator calls
// other than Init and Dispose_cpp raise System.NullReferenceException "GetRef" without a record.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    // Booleans cross to managed code as 32-bit integers, 0 or 1.
    int32_t Flag(bool value) { return value ? 1 : 0; }

    // ---- VeltoEngine.GUIText -----------------------------------------------------------------------
    void GUIText_SetText(ScriptingObjectPtr self, ScriptingStringPtr text)
    {
        auto& gui = ScriptingObjectToNativeOrThrow<TextRenderingPrivate::GUIText>(self);
        gui.SetText(ScriptingStringToCoreString(text));
    }

    // ---- VeltoEngine.Font --------------------------------------------------------------------------
    TextRendering::Font& FontSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<TextRendering::Font>(self); }

    void Font_InternalCreateFont(ScriptingObjectPtr managed, ScriptingStringPtr name)
    {
        // The sequence for an object made from code: create, reset to defaults, awake, and only
        // then the name, which a reset after it could wipe out.
        TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>(kMemBaseObject);
        if (font == nullptr)
            return;
        font->Reset();
        font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        font->SetName(ScriptingStringToCoreString(name).c_str());
        // Ties the new font to the managed object that asked for it. Without a managed object the
        // font is still created but stays unconnected.
        if (managed != nullptr)
            (void)ConnectScriptingWrapper(managed, *font);
    }
    ScriptingObjectPtr Font_GetMaterial(ScriptingObjectPtr self)
    {
        Material* material = FontSelf(self).GetMaterial();
        return GetOrCreateScriptingWrapper(material);
    }
    // The character is cut to one 16-bit unit, the size of a managed char: 0x10041 is looked up as
    // 0x0041. A character outside the basic plane can therefore only be asked for by its surrogate
    // halves.
    int32_t Font_HasCharacter(ScriptingObjectPtr self, int32_t character) { return Flag(FontSelf(self).HasCharacter(uint32_t(uint16_t(character)))); }
    int32_t Font_GetDynamic(ScriptingObjectPtr self) { return Flag(FontSelf(self).IsDynamic()); }
    int32_t Font_GetFontSize(ScriptingObjectPtr self) { return FontSelf(self).GetFontSize(); }

    // ---- VeltoEngine.TextGenerator -----------------------------------------------------------------
    NativeTextGenerator& GeneratorSelf(ScriptingObjectPtr self) { return ScriptingObjectGetNativeRecordOrThrow<NativeTextGenerator>(self); }

    void TextGenerator_Init(ScriptingObjectPtr self)
    {
        // Checked before the allocation, so a null object does not leave a record that nobody
        // owns.
        if (self == nullptr)
            RaiseNullReferenceExceptionObject();
        ScriptingObjectSetNativeRecord(self, VELTO_NEW(NativeTextGenerator, kMemFont));
    }
    void TextGenerator_Dispose(ScriptingObjectPtr self)
    {
        if (self == nullptr)
            return;
        // Takes the record away from the managed object before deleting it, so a second call finds
        // none and does nothing. The memory label must be the one Init allocates with.
        if (auto* generator = static_cast<NativeTextGenerator*>(ScriptingObjectTakeNativeRecord(self)))
            VELTO_DELETE(generator, kMemFont);
    }

    // Clamps, scales and rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5,
    // cut to 255. Without the clamp a channel above 1 would leave the byte range, where the
    // conversion is undefined.
    uint8_t ToByte(float channel) { return uint8_t(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f); }

    int32_t TextGenerator_Populate(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const void* color, int32_t fontSize,
                                   float scaleFactor, float lineSpacing, int32_t fontStyle, int32_t richText, int32_t resizeTextForBestFit,
                                   int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
                                   int32_t updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
                                   int32_t generateOutOfBounds, int32_t alignByGeometry, uint32_t* error)
    {
        // Arguments are taken in order: the generator's record first, then the text, then the
        // font. A null or destroyed font raises before Populate is called, so the generator's
        // earlier results are not touched by this call.
        NativeTextGenerator& generator = GeneratorSelf(self);
        UTF16String string;
        string.AssignManaged(reinterpret_cast<const uint16_t*>(ScriptingStringGetChars(text)), ScriptingStringGetLength(text));
        TextRendering::Font& native = ScriptingObjectToNativeOrThrow<TextRendering::Font>(font);
        const ColorRGBAf& c = ValueIn<ColorRGBAf>(color);
        uint32_t flags = 0;
        generator.Populate(string, &native, ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)), fontSize, uint32_t(fontStyle), richText != 0,
                           resizeTextForBestFit != 0, scaleFactor, lineSpacing, resizeTextMinSize, resizeTextMaxSize, verticalOverflow, horizontalOverflow,
                           updateBounds != 0, anchor, Vector2f(extentsX, extentsY), Vector2f(pivotX, pivotY), generateOutOfBounds != 0, alignByGeometry != 0,
                           flags);
        // The error flags are optional for the caller and separate from the return value, which
        // tells whether the generator holds a generated result.
        if (error != nullptr)
            *error = flags;
        return Flag(generator.hasGenerated);
    }

    void TextGenerator_GetRectExtents(ScriptingObjectPtr self, void* rect)
    {
        const NativeTextGenerator& generator = GeneratorSelf(self);
        // The generator stores only a width and a height, so the rectangle starts at (0, 0).
        ValueOut<Rectf>(rect) = Rectf(0.0f, 0.0f, generator.rectExtents.x, generator.rectExtents.y);
    }

    // Copies the records into the managed list (a new item array when its own is shorter).
    template<class Record>
    void FillList(ScriptingObjectPtr self, ScriptingObjectPtr list, const dynamic_array<Record> NativeTextGenerator::*records,
                  ScriptingClassPtr TextRenderingScriptingClasses::*elementClass)
    {
        // Tested before the generator's record is fetched, so a null list raises the argument
        // exception even on a generator without a record.
        if (list == nullptr)
            RaiseArgumentException("The results list cannot be null");
        const dynamic_array<Record>& source = GeneratorSelf(self).*records;
        auto* managedList = static_cast<managed::ListObject*>(list);
        const size_t count = source.size();
        // The array is replaced only when too short. A list with room for 10 that receives 4
        // records keeps its array, and elements 4 to 9 keep their old contents beyond the new
        // size. The old items need no copying into a new array because the list is overwritten
        // from the start.
        if (GetScriptingArraySize(managedList->m_Items) < count)
        {
            const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
            managedList->m_Items = ScriptingArrayNew(classes != nullptr ? classes->*elementClass : nullptr, sizeof(Record), count);
        }
        // Raw byte copy: each native record must have exactly the size and field order of its
        // managed struct, so a change to one needs the same change in the other. The test avoids
        // taking the address of element 0 in an empty array.
        if (count != 0)
            std::memcpy(ScriptingArrayElementAddress(managedList->m_Items, 0, sizeof(Record)), source.data(), count * sizeof(Record));
        managedList->m_Size = int32_t(count);
        // Managed lists compare this counter while being enumerated, so a running foreach over the
        // list fails instead of reading mixed contents.
        managedList->m_Version += 1;
    }
    void TextGenerator_GetVertices(ScriptingObjectPtr self, ScriptingObjectPtr list)
    {
        // The record member and the element class must describe the same struct: the first sets
        // the element size and the second the type of a newly made array.
        FillList(self, list, &NativeTextGenerator::vertices, &TextRenderingScriptingClasses::uiVertex);
    }
    void TextGenerator_GetCharacters(ScriptingObjectPtr self, ScriptingObjectPtr list)
    {
        FillList(self, list, &NativeTextGenerator::characters, &TextRenderingScriptingClasses::uiCharInfo);
    }
    void TextGenerator_GetLines(ScriptingObjectPtr self, ScriptingObjectPtr list)
    {
        FillList(self, list, &NativeTextGenerator::lines, &TextRenderingScriptingClasses::uiLineInfo);
    }
    int32_t TextGenerator_GetCharacterCount(ScriptingObjectPtr self)
    {
        const NativeTextGenerator& generator = GeneratorSelf(self);
        // Reports 0 until a populate has succeeded, whatever the character array holds.
        return generator.hasGenerated ? int32_t(generator.characters.size()) : 0;
    }
    int32_t TextGenerator_GetLineCount(ScriptingObjectPtr self)
    {
        const NativeTextGenerator& generator = GeneratorSelf(self);
        return generator.hasGenerated ? int32_t(generator.lines.size()) : 0;
    }

    // One registration function a call, run from the export layer's list.
#define VELTO_TEXT_CALL(name, function) \
    void Register_##function() { RegisterInternalCallFunction(name, &function); } \
    InternalCallRegistration s_Register_##function(&Register_##function);

    // Each use defines a function that registers one call and a static object that enters this
    // function in the registration list during static initialisation. For GUIText_SetText these
    // are Register_GUIText_SetText and s_Register_GUIText_SetText, so a function can be listed
    // only once. The string must equal the managed class and method name exactly, and the
    // function's parameters must match the managed declaration, since nothing here checks either.
    VELTO_TEXT_CALL("VeltoEngine.GUIText::set_text", GUIText_SetText)
    VELTO_TEXT_CALL("VeltoEngine.Font::Internal_CreateFont", Font_InternalCreateFont)
    VELTO_TEXT_CALL("VeltoEngine.Font::get_material", Font_GetMaterial)
    VELTO_TEXT_CALL("VeltoEngine.Font::HasCharacter", Font_HasCharacter)
    VELTO_TEXT_CALL("VeltoEngine.Font::get_dynamic", Font_GetDynamic)
    VELTO_TEXT_CALL("VeltoEngine.Font::get_fontSize", Font_GetFontSize)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::Init", TextGenerator_Init)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::Dispose_cpp", TextGenerator_Dispose)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", TextGenerator_Populate)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::INTERNAL_get_rectExtents", TextGenerator_GetRectExtents)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::GetVerticesInternal", TextGenerator_GetVertices)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::get_characterCount", TextGenerator_GetCharacterCount)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::GetCharactersInternal", TextGenerator_GetCharacters)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::get_lineCount", TextGenerator_GetLineCount)
    VELTO_TEXT_CALL("VeltoEngine.TextGenerator::GetLinesInternal", TextGenerator_GetLines)
#undef VELTO_TEXT_CALL
}
