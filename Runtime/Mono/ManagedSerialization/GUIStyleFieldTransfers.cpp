// Script fields of the GUI module's style class: one style is a name, eight states (background and
// text colour), four rect offsets, a font and a dozen layout settings, moved through the module's
// native style. The only row whose values hold object references (nine per style).
#include <vector>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace streamedfields
{
    // The serialized members of a managed style; a null style gives a new style's (made for this
    // copy only).
    void StyleOf(managed::Object* style, managed::Class* klass, GUIStyleData& data)
    {
        // Without the GUI module the data keeps what the caller's GUIStyleData was constructed
        // with, so callers get defaults and no error.
        IIMGUI* module = GetIIMGUI();
        if (module == nullptr)
            return;
        // The parameter is a copy of the caller's pointer, so the style made here does not reach
        // the field; a write leaves a null field null.
        if (style == nullptr)
            style = NewConstructed(klass);
        // A style without a native value also leaves the data as it came in.
        if (void* native = NativeValueOf<void>(style))
            module->GetGUIStyleData(native, data);
    }
    // The members copied into the slot's style, a new style being put into a null slot.
    void AssignStyle(managed::Object*& slot, managed::Class* klass, const GUIStyleData& data)
    {
        // The slot is a reference, so the new style lands straight in whatever the caller passed:
        // the field itself, or a local that the array functions put back with ArraySetRef. This
        // happens before the module is asked for, so a null slot is filled even when there is no
        // module to copy the members.
        if (slot == nullptr)
            slot = NewConstructed(klass);
        IIMGUI* module = GetIIMGUI();
        void* native = NativeValueOf<void>(slot);
        if (module != nullptr && native != nullptr)
            module->SetGUIStyleData(native, data);
    }

    // The style's own fix-up after a read, when its class (or a base) has one.
    void CallStyleAfterDeserialize(managed::Object* style)
    {
        if (style == nullptr)
            return;
        // Looked up on the object's own class and not on the field's declared one; the 0 asks for
        // the overload without parameters.
        managed::Method* method = managed::ClassGetMethodFromName(managed::ObjectGetClass(style), "InternalOnAfterDeserialize", 0);
        if (method == nullptr)
            return;
        // The exception is collected and logged here, so a hook that throws does not stop the read
        // or the hooks of the elements after it.
        managed::Object* exception = nullptr;
        managed::RuntimeInvoke(method, style, nullptr, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0, nullptr, false);
    }

    // The hook of every element of the field's array, after all were assigned.
    void CallStyleArrayAfterDeserialize(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Opens the array afresh from the field, so the elements must have been put back first:
        // SafeReadArray calls Store() before it comes here.
        ArrayAccess access{&field, &context};
        access.Init(false);
        for (int32_t i = 0; i < access.length; ++i)
            CallStyleAfterDeserialize(managed::ArrayGetRef(access.array, size_t(i)));
    }
}

namespace guistylefields
{
    constexpr uint32_t kStyleMarkedFlag = 0x200000;
    // Given to TransferPPtr for the nine references of a style, textures and font alike.
    constexpr uint32_t kStyleReferenceFlags = kMetaFlagPPtrField | 1;
    // Named arrays because a template argument of type const char* must point to an object with
    // static storage; a string literal is not accepted there.
    constexpr char kTextureReference[] = "PPtr<Texture2D>";
    constexpr char kFontReference[] = "PPtr<Font>";

    // An object reference of a style, by its type name.
    template<const char* kTypeName>
    struct StyleReference
    {
        // The type name lives in the template argument, so texture and font references hold the
        // same plain id and differ only in what GetTypeString returns.
        int32_t instanceID;
    };
    // Lets the two floats of contentOffset travel as one node with the children x and y, in place
    // of two separate members.
    struct StyleVector2
    {
        float x, y;
    };
}

template<const char* kTypeName>
struct SerializeTraits<guistylefields::StyleReference<kTypeName>>
{
    static const char* GetTypeString(const guistylefields::StyleReference<kTypeName>&) { return kTypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    static void Transfer(guistylefields::StyleReference<kTypeName>& data, TransferFunction& transfer)
    {
        // The id goes through TransferPPtr and not through the plain integer Transfer, so the
        // transfer knows it as an object reference and gets the reference flags with it.
        transfer.TransferPPtr(data.instanceID, guistylefields::kStyleReferenceFlags);
    }
};

template<>
struct SerializeTraits<guistylefields::StyleVector2>
{
    static const char* GetTypeString(const guistylefields::StyleVector2&) { return "Vector2f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(guistylefields::StyleVector2& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<GUIStyleOffsetData>
{
    static const char* GetTypeString(const GUIStyleOffsetData&) { return "RectOffset"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(GUIStyleOffsetData& data, TransferFunction& transfer)
    {
        // The order is left, right, top, bottom. Streamed data is laid out in the order of these
        // calls, so swapping two of them would exchange their values when existing data is read.
        transfer.Transfer(data.left, "m_Left");
        transfer.Transfer(data.right, "m_Right");
        transfer.Transfer(data.top, "m_Top");
        transfer.Transfer(data.bottom, "m_Bottom");
    }
};

template<>
struct SerializeTraits<GUIStyleStateData>
{
    static const char* GetTypeString(const GUIStyleStateData&) { return "GUIStyleState"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    static void Transfer(GUIStyleStateData& data, TransferFunction& transfer)
    {
        // The id is copied into a typed wrapper and back out. One function serves reads and
        // writes: on a write the copy back changes nothing, on a read it brings in the result.
        // When a safe read finds no m_Background node the wrapper still holds the old id, so the
        // member keeps its value.
        guistylefields::StyleReference<guistylefields::kTextureReference> background{data.background};
        transfer.Transfer(background, "m_Background");
        data.background = background.instanceID;
        // Same round trip as the background: four floats become one colour node and are copied
        // back channel by channel.
        ColorRGBAf color(data.textColor[0], data.textColor[1], data.textColor[2], data.textColor[3]);
        transfer.Transfer(color, "m_TextColor", guistylefields::kStyleMarkedFlag);
        data.textColor[0] = color.r;
        data.textColor[1] = color.g;
        data.textColor[2] = color.b;
        data.textColor[3] = color.a;
    }
};

template<>
struct SerializeTraits<GUIStyleData>
{
    static const char* GetTypeString(const GUIStyleData&) { return "GUIStyle"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    static void Transfer(GUIStyleData& data, TransferFunction& transfer)
    {
        // Parallel to data.states: the name at index i belongs to states[i], so 0 is m_Normal and
        // 4 is m_OnNormal. Both orders have to change together.
        static const char* const kStateNames[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        // Stream write, stream read, type tree generation and safe read all run this one sequence.
        // A member added or moved here therefore changes the streamed layout and the generated
        // tree together, while the safe read goes by the names.
        transfer.Transfer(data.name, "m_Name");
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(data.states[i], kStateNames[i]);
        transfer.Transfer(data.border, "m_Border");
        transfer.Transfer(data.margin, "m_Margin");
        transfer.Transfer(data.padding, "m_Padding");
        transfer.Transfer(data.overflow, "m_Overflow");
        guistylefields::StyleReference<guistylefields::kFontReference> font{data.font};
        transfer.Transfer(font, "m_Font");
        data.font = font.instanceID;
        transfer.Transfer(data.fontSize, "m_FontSize");
        transfer.Transfer(data.fontStyle, "m_FontStyle");
        transfer.Transfer(data.alignment, "m_Alignment");
        transfer.Transfer(data.wordWrap, "m_WordWrap");
        transfer.Transfer(data.richText, "m_RichText");
        // Padding after the two flags m_WordWrap and m_RichText, so that m_TextClipping starts
        // aligned. Reader and writer both pass here; dropping it on one side would shift every
        // later member.
        transfer.Align();
        transfer.Transfer(data.textClipping, "m_TextClipping");
        transfer.Transfer(data.imagePosition, "m_ImagePosition");
        // Built from the current values and copied back afterwards, so a missing m_ContentOffset
        // node leaves both floats as they were.
        guistylefields::StyleVector2 offset{data.contentOffset[0], data.contentOffset[1]};
        transfer.Transfer(offset, "m_ContentOffset", guistylefields::kStyleMarkedFlag);
        data.contentOffset[0] = offset.x;
        data.contentOffset[1] = offset.y;
        transfer.Transfer(data.fixedWidth, "m_FixedWidth");
        transfer.Transfer(data.fixedHeight, "m_FixedHeight");
        transfer.Transfer(data.stretchWidth, "m_StretchWidth");
        transfer.Transfer(data.stretchHeight, "m_StretchHeight");
        // Closes the style aligned after the stretch flags, so that whatever follows, such as the
        // next array element, starts on a boundary.
        transfer.Align();
    }
};

namespace guistylefields
{
    using streamedfields::AssignStyle;
    using streamedfields::CallStyleAfterDeserialize;
    using streamedfields::CallStyleArrayAfterDeserialize;
    using streamedfields::FieldReference;
    using streamedfields::kWriting;
    using streamedfields::NewConstructed;
    using streamedfields::StyleOf;

    // --- Streamed write and read ------------------------------------------------------------------

    template<class Transfer>
    void StreamValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // The context carries an untyped pointer; the cast holds because Callbacks pairs this
        // instantiation with the kinds that use the same transfer class.
        Transfer& transfer = *static_cast<Transfer*>(context.transfer);
        managed::Object*& slot = FieldReference(field, context);
        GUIStyleData data;
        // Decided at compile time: the write instantiation holds no code that changes the slot,
        // and the read one never asks for the old style's members.
        if constexpr (kWriting<Transfer>)
        {
            StyleOf(slot, field.klass, data);
            transfer.Transfer(data, field.name);
        }
        else
        {
            // The data starts as a default GUIStyleData and not as the field's current style, so a
            // streamed read replaces the members as a whole.
            transfer.Transfer(data, field.name);
            // Must come before the hook: it makes sure the slot holds a style and puts the new
            // members where the hook will look for them.
            AssignStyle(slot, field.klass, data);
            CallStyleAfterDeserialize(slot);
        }
    }

    // An array element: a null element is written as a new style, and created when read.
    template<class Transfer>
    void StreamElement(Transfer& transfer, void* data, managed::Class* elementClass)
    {
        // For an array of styles the element's storage is the reference itself, so the data
        // pointer is a pointer to a slot.
        auto* slot = static_cast<managed::Object**>(data);
        GUIStyleData style;
        if constexpr (kWriting<Transfer>)
        {
            // A null element is skipped here and goes out as a default-constructed GUIStyleData,
            // without a managed style being made for it.
            if (*slot != nullptr)
                StyleOf(*slot, elementClass, style);
            transfer.Transfer(style, "data");
        }
        else
        {
            transfer.Transfer(style, "data");
            // No hook call at this point: the hooks belong to CallStyleArrayAfterDeserialize,
            // which works through the finished array.
            AssignStyle(*slot, elementClass, style);
        }
    }

    template<class Transfer>
    void StreamElements(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // ArrayElements does the walk over the array; this supplies what is done to one element
        // and the hook for the elements once they are assigned.
        streamedfields::ArrayElements<Transfer>(field, context, &StreamElement<Transfer>, 4, false, &CallStyleArrayAfterDeserialize);
    }

    // --- Type trees -----------------------------------------------------------------------------------

    void GenerateValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Only the shape matters: the default value is passed through the transfer so that its
        // members are declared, and the script object is not looked at. The field's meta flags go
        // on the outermost node.
        GUIStyleData data;
        static_cast<TypeTreeGenerateTransfer*>(context.transfer)->Transfer(data, field.name, field.metaFlags);
    }

    void GenerateArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeGenerateTransfer& transfer = *static_cast<TypeTreeGenerateTransfer*>(context.transfer);
        int32_t size = 0;
        GUIStyleData data;
        // The nesting is field name, then "Array" with its size, then "data". SafeReadArray looks
        // for the same names on the way back, so the two must agree.
        transfer.BeginTransfer(field.name, "vector", nullptr, field.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        // One element describes them all: size is 0 and "data" is still declared once, whatever
        // length the field's array has.
        transfer.Transfer(data, "data");
        transfer.EndArrayTransfer();
        transfer.Align();
        transfer.EndTransfer();
    }

    // Found by name; members without a stored node keep a new style's defaults.
    bool SafeReadStyle(TypeTreeReadTransfer& transfer, const char* name, GUIStyleData& data)
    {
        ConversionFunction conversion = nullptr;
        // Only a missing node is refused; any other match goes on to the members. On false nothing
        // was opened, so there is nothing for the caller to close.
        if (transfer.BeginTransfer(name, "GUIStyle", &conversion, kSafeReadIgnoreTypeName) == kSafeReadNotFound)
            return false;
        // Calls the member sequence directly because the style's node is already open; going
        // through transfer.Transfer would look for another node inside it.
        SerializeTraits<GUIStyleData>::Transfer(data, transfer);
        transfer.EndTransfer();
        return true;
    }

    void SafeReadValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        GUIStyleData data;
        // A field that is not stored stops here: its style stays as it is, a null stays null, and
        // the hook does not run.
        if (!SafeReadStyle(*static_cast<TypeTreeReadTransfer*>(context.transfer), field.name, data))
            return;
        managed::Object*& slot = FieldReference(field, context);
        AssignStyle(slot, field.klass, data);
        CallStyleAfterDeserialize(slot);
    }

    void SafeReadArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        TypeTreeReadTransfer& transfer = *static_cast<TypeTreeReadTransfer*>(context.transfer);
        // A negative count means that there is no usable stored array and that no node is left
        // open, so returning leaves the reader where it was.
        const int32_t count = safereadfields::BeginArray(transfer, field.name, "vector");
        if (count < 0)
            return;
        streamedfields::ArrayAccess access{&field, &context};
        access.Init(true);
        access.Resize(count);
        for (int32_t i = 0; i < count; ++i)
        {
            // Made anew for each element, so members missing from one element fall back to
            // defaults and not to the values of the element before.
            GUIStyleData data;
            (void)SafeReadStyle(transfer, "data", data);  // a missing element reads as a new style
            // A local copy of the reference: AssignStyle may replace a null in it with a new
            // style, which enters the array only through ArraySetRef.
            managed::Object* element = managed::ArrayGetRef(access.array, size_t(i));
            AssignStyle(element, field.elementClass, data);
            managed::ArraySetRef(access.array, size_t(i), element);
        }
        // Order matters: the array goes into the field first, the stored nodes are closed next,
        // and the hooks run last because they open the array again from the field.
        access.Store();
        safereadfields::EndArray(transfer);
        CallStyleArrayAfterDeserialize(field, context);
    }

    // --- Reference remapping ----------------------------------------------------------------------

    // The nine references in order (the states' backgrounds, then the font); a result replaces the
    // id only when the pass writes back.
    void RemapStyle(PPtrRemapTransfer& transfer, GUIStyleData& data)
    {
        // A pass without a functor leaves the style's references untouched.
        GenerateIDFunctor* functor = transfer.GetGenerateIDFunctor();
        if (functor == nullptr)
            return;
        // The functor is called for the id on every pass that has one, even when its result is
        // dropped. If it turns 100 into 200, a write-back pass leaves 200 in the data and any
        // other pass leaves 100.
        auto remap = [&](int32_t& instanceID)
        {
            const int32_t remapped = (*functor)(instanceID, transfer.GetCurrentMetaFlags());
            if (transfer.IsWriteBack())
                instanceID = remapped;
        };
        for (GUIStyleStateData& state : data.states)
            remap(state.background);
        remap(data.font);
    }

    void RemapValue(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // Without an object there is no field whose references could be visited.
        if (context.target.data == nullptr)
            return;
        PPtrRemapTransfer& transfer = *static_cast<PPtrRemapTransfer*>(context.transfer);
        GUIStyleData data;
        StyleOf(FieldReference(field, context), field.klass, data);
        // Pushed only when non-zero, so a field without flags is remapped under the flags already
        // current. The pop below tests the same value, which keeps the two paired.
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        RemapStyle(transfer, data);
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
        // A null field afterwards holds a new style.
        AssignStyle(FieldReference(field, context), field.klass, data);
    }

    void RemapArray(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        if (context.target.data == nullptr)
            return;
        PPtrRemapTransfer& transfer = *static_cast<PPtrRemapTransfer*>(context.transfer);
        streamedfields::ArrayAccess access{&field, &context};
        access.InitOrEmpty();
        // Starts as default styles, and null elements keep that default. The native copies are
        // gathered before the first functor call, remapped in a second loop and copied back in a
        // third.
        std::vector<GUIStyleData> styles(size_t(access.length));
        for (int32_t i = 0; i < access.length; ++i)
            if (managed::Object* element = managed::ArrayGetRef(access.array, size_t(i)))
                StyleOf(element, field.elementClass, styles[size_t(i)]);
        if (field.metaFlags != 0)
            transfer.PushMetaFlag(field.metaFlags);
        for (GUIStyleData& data : styles)
            RemapStyle(transfer, data);
        if (field.metaFlags != 0)
            transfer.PopMetaFlag();
        for (int32_t i = 0; i < access.length; ++i)
        {
            // Runs on every pass, so null elements receive a new style here whether or not the ids
            // were replaced.
            managed::Object* element = managed::ArrayGetRef(access.array, size_t(i));
            AssignStyle(element, field.elementClass, styles[size_t(i)]);
            managed::ArraySetRef(access.array, size_t(i), element);
        }
        // The field is assigned only on a write-back pass; on others it keeps the array reference
        // it had.
        if (transfer.IsWriteBack())
            access.Store();
    }

    void Callbacks(int kind, SerializationCommandCallback& value, SerializationCommandCallback& array)
    {
        switch (kind)
        {
            case kScriptTransferStreamWrite:
                value = &StreamValue<StreamWriteTransfer>;
                array = &StreamElements<StreamWriteTransfer>;
                break;
            // Both byte orders are read through StreamReadTransfer, so they share the same
            // callbacks.
            case kScriptTransferStreamRead:
            case kScriptTransferStreamReadSwapped:
                value = &StreamValue<StreamReadTransfer>;
                array = &StreamElements<StreamReadTransfer>;
                break;
            case kScriptTransferTypeTreeGenerate:
                value = &GenerateValue;
                array = &GenerateArray;
                break;
            case kScriptTransferTypeTreeRead:
                value = &SafeReadValue;
                array = &SafeReadArray;
                break;
            case kScriptTransferPPtrRemap:
                value = &RemapValue;
                array = &RemapArray;
                break;
            // Both are cleared, so a row that is being refilled does not keep the callbacks of an
            // earlier kind.
            default:
                value = array = nullptr;
                break;
        }
    }
}

void FillGUIStyleRow(TransferCallbackTable& table, int kind)
{
    IIMGUI* module = GetIIMGUI();
    // The class comes from the module and not from a lookup by name; without the module or the
    // class the table is left as it is.
    managed::Class* klass = module != nullptr ? module->GetGUIStyleClass() : nullptr;
    if (klass == nullptr)
        return;
    // A row already present for the class is refilled in place, which keeps its position and its
    // other settings and avoids a second row for the same class.
    for (TransferCallbackEntry& entry : table.entries)
    {
        if (entry.klass == klass)
        {
            guistylefields::Callbacks(kind, entry.value, entry.array);
            return;
        }
    }
    // The callbacks start null and are filled in before Push, so the table receives a finished
    // row; fixed buffers of styles have no callback.
    TransferCallbackEntry entry{klass, nullptr, nullptr, nullptr, 0, true};
    guistylefields::Callbacks(kind, entry.value, entry.array);
    table.Push(entry);
}
