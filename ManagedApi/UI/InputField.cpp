/*
 * Runs a text entry field: it takes typed characters, pasted text or a touch keyboard's text,
 * keeps the string with an anchor and a focus position, and shows a scrolled window of it in a
 * text component with a caret or selection mesh. Click, select and submit only set a pending flag;
 * LateUpdate turns it into an edit, which StopEditing ends. Without a touch keyboard
 * OnUpdateSelected feeds queued key events to HandleKey; with one, LateUpdate follows the
 * keyboard's text instead. An edit replaces m_Text, moves the positions, raises the value-changed
 * event, refreshes the label and queues a caret rebuild. The two Declare functions must run,
 * classes before members, before a field is constructed.
 */
#include "ManagedApi/UI/InputField.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/LayoutElement.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        using Text16 = std::u16string;

        // The managed classes and methods below are filled in by the two Declare functions at the
        // end. InputField_ctor reads the event classes and the three callback methods, so they
        // must be set before the first field is made.
        managed::Class* g_InputField = nullptr;
        managed::Class* g_SubmitEvent = nullptr;
        managed::Class* g_ChangeEvent = nullptr;
        managed::Class* g_ValidateDelegate = nullptr;
        // Kept as method handles because text is appended through a virtual call: a managed
        // subclass that overrides either Append overload then also gets pasted and typed
        // characters.
        managed::Method* g_AppendString = nullptr;
        managed::Method* g_AppendChar = nullptr;
        managed::Method* g_RequestCaretRebuildMethod = nullptr;
        managed::Method* g_RefreshLabelMethod = nullptr;
        managed::Method* g_RefreshCaretMaterialMethod = nullptr;
        // Methods of the input module's BaseInput, looked up by name once and called virtually, so
        // that a replaced input source answers for the input method instead of the engine's own.
        struct InputSourceMethods
        {
            managed::Method* compositionString;
            managed::Method* setImeMode;
            managed::Method* setCompositionCursor;
        } g_Source{};

        constexpr int32_t kHideFlagsCaret = 52;  // not saved in the editor or builds, not unloaded
        // The one canvas update stage at which InputField_Rebuild builds the caret mesh; calls for
        // other stages do nothing.
        constexpr int32_t kLatePreRender = 4;

        // Copies the characters out, with null read as empty. Managed strings are not changed in
        // place, so an edit works on such a copy and stores a new string built by Make.
        Text16 Chars(managed::String* s) { return s != nullptr ? Text16(s->Chars(), size_t(s->Length())) : Text16(); }
        managed::String* Make(const Text16& s) { return managed::StringNewUtf16(s.data(), int32_t(s.size())); }
        int32_t Length(managed::String* s) { return s != nullptr ? s->Length() : 0; }
        // Null equals only null here, so null and an empty string count as different texts.
        bool Equal(managed::String* a, managed::String* b)
        {
            if (a == nullptr || b == nullptr)
                return a == b;
            // The lengths are compared first because the character comparison reads a's length
            // from both strings.
            return a->Length() == b->Length() && std::char_traits<char16_t>::compare(a->Chars(), b->Chars(), size_t(a->Length())) == 0;
        }
        bool Contains(const Text16& text, const char* ascii)
        {
            Text16 needle;
            for (const char* c = ascii; *c != 0; ++c)
                needle.push_back(char16_t(*c));
            return text.find(needle) != Text16::npos;
        }
        bool InAscii(char16_t ch, const char* set)
        {
            // The cast through unsigned char keeps a set character above 127 from being
            // sign-extended into a different UTF-16 value.
            for (const char* c = set; *c != 0; ++c)
                if (ch == char16_t(static_cast<unsigned char>(*c)))
                    return true;
            return false;
        }

        bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
        bool IsUpperAscii(char16_t c) { return c >= u'A' && c <= u'Z'; }
        bool IsLowerAscii(char16_t c) { return c >= u'a' && c <= u'z'; }
        // Letters of the Basic Latin and Latin-1 blocks and of Latin Extended-A, with their cases.
        bool IsUpperLetter(char16_t c)
        {
            // 0xD7 lies inside the range of capitals but is the multiplication sign; the lower
            // case test leaves out 0xF7, the division sign, in the same way.
            return IsUpperAscii(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x100 && c <= 0x17F && (c % 2) == 0);
        }
        bool IsLowerLetter(char16_t c)
        {
            return IsLowerAscii(c) || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x100 && c <= 0x17F && (c % 2) == 1);
        }
        bool IsLetter(char16_t c) { return IsUpperLetter(c) || IsLowerLetter(c); }
        char16_t ToUpper(char16_t c)
        {
            // The range starts at 0xE0 and stops at 0xFE although 0xDF and 0xFF count as lower
            // case letters: taking 0x20 off those two would give 0xBF, a question mark, and 0xDF,
            // another small letter. They are returned as they are.
            if (IsLowerAscii(c) || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
                return char16_t(c - 0x20);
            if (c >= 0x100 && c <= 0x17F && (c % 2) == 1)
                return char16_t(c - 1);
            return c;
        }
        char16_t ToLower(char16_t c)
        {
            if (IsUpperAscii(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
                return char16_t(c + 0x20);
            if (c >= 0x100 && c <= 0x17F && (c % 2) == 0)
                return char16_t(c + 1);
            return c;
        }

        // These platforms are the ones where m_HideMobileInput has a say: elsewhere the getter
        // answers true whatever is stored, and the caret mesh is drawn without asking.
        bool IsMobilePlatform(int32_t platform) { return platform == 8 || platform == 11 || platform == 23 || platform == 31; }

        // ---- The input source ----
        BaseInput* CurrentInput()
        {
            // Follows the chain from the current event system to its current module to that
            // module's input, and gives null as soon as a link is missing or destroyed. The result
            // may itself be dead, so callers test it with Alive and then fall back or skip their
            // step.
            EventSystem* system = EventSystem_get_current();
            if (!Alive(system))
                return nullptr;
            BaseInputModule* module = EventSystem_get_currentInputModule(system);
            if (!Alive(module))
                return nullptr;
            return BaseInputModule_get_input(module);
        }
        void SetCompositionMode(int32_t mode)
        {
            if (BaseInput* input = CurrentInput(); Alive(input))
                CallVirtual<void>(g_Source.setImeMode, input, mode);
        }

        // ---- Positions ----
        int32_t CompositionLength() { return Length(InputField_get_compositionString()); }
        // Length itself is a valid position: it stands behind the last character. Since the range
        // comes from m_Text, a new text has to be stored before the positions that belong to it
        // are set.
        void ClampIndex(InputField* self, int32_t& index) { index = std::clamp(index, 0, Length(self->m_Text)); }
        // Position in the shown text, where the composition stands in front of the caret. With
        // m_AnchorPos 3 and two characters being composed the caret is at 5. Both ends are shifted
        // by the same amount, so comparing the two indices still tells whether there is a
        // selection.
        int32_t AnchorIndex(InputField* self) { return self->m_AnchorPos + CompositionLength(); }
        int32_t FocusIndex(InputField* self) { return self->m_FocusPos + CompositionLength(); }
        // Takes a position in m_Text and stores it clamped, so callers may pass -1 or length + 1
        // when moving past an end.
        void SetAnchorIndex(InputField* self, int32_t value)
        {
            self->m_AnchorPos = value;
            ClampIndex(self, self->m_AnchorPos);
        }
        void SetFocusIndex(InputField* self, int32_t value)
        {
            self->m_FocusPos = value;
            ClampIndex(self, self->m_FocusPos);
        }
        bool HasSelection(InputField* self) { return AnchorIndex(self) != FocusIndex(self); }
        // Divides the two ways text gets in. When a touch keyboard is supported both Append
        // methods return at once and LateUpdate copies the keyboard's text; otherwise key events
        // do the editing and LateUpdate only starts edits.
        bool KeyboardSupported() { return TouchScreenKeyboard_get_isSupported(); }
        // A label without a font cannot be laid out, so editing does not start and the label is
        // not refreshed until both are there.
        bool TextReady(InputField* self) { return Alive(self->m_TextComponent) && Alive(Text_get_font(self->m_TextComponent)); }

        // ---- Notifications ----
        void NotifyValueChanged(InputField* self)
        {
            // Scripts may set the event to null through the property, hence the test; the profiler
            // marker is added either way.
            UISystemProfilerApi_AddMarker(managed::StringNew(kInputValueChangedMarker), self);
            if (self->m_OnValueChanged != nullptr)
                Events::VeltoEvent1_Invoke(self->m_OnValueChanged, self->m_Text);
        }
        void NotifyChangeAndRefresh(InputField* self)
        {
            // The event comes first: a handler may replace the text, and the refresh that follows
            // reads m_Text afresh and shows the result.
            NotifyValueChanged(self);
            InputField_RefreshLabel(self);
        }
        void NotifyEndEdit(InputField* self)
        {
            UISystemProfilerApi_AddMarker(managed::StringNew(kInputEndEditMarker), self);
            if (self->m_OnEndEdit != nullptr)
                Events::VeltoEvent1_Invoke(self->m_OnEndEdit, self->m_Text);
        }

        // Draws nothing itself. It queues the field with the canvas update registry, which later
        // calls Rebuild; the mesh is made there from the state at that time, so several requests
        // in a frame can share one build.
        void RequestCaretRebuild(InputField* self) { CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(self); }

        // The text component's two dirty-vertices callbacks (caret rebuild, label refresh) and its
        // dirty-material callback (caret material), registered or unregistered.
        void ListenToText(InputField* self, bool listen)
        {
            // The same three delegates, made once in the constructor, serve for both directions,
            // so what was registered is what gets removed. The caller has to make sure the text
            // component is alive.
            auto vertices = listen ? &Graphic_RegisterDirtyVerticesCallback : &Graphic_UnregisterDirtyVerticesCallback;
            auto material = listen ? &Graphic_RegisterDirtyMaterialCallback : &Graphic_UnregisterDirtyMaterialCallback;
            vertices(self->m_TextComponent, self->m_CaretRebuildAction);
            vertices(self->m_TextComponent, self->m_RefreshLabelAction);
            material(self->m_TextComponent, self->m_CaretMaterialAction);
        }
        bool SameColour(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

        // The validate-input delegate's answer, else ValidateChar unless the validation is None.
        char16_t Validated(InputField* self, managed::String* text, int32_t pos, char16_t ch)
        {
            // A delegate replaces the built-in rules entirely: when one is set,
            // m_CharacterValidation is not looked at. An answer of 0 means that the character is
            // refused.
            if (self->m_OnValidateInput != nullptr)
            {
                // The string is passed as the reference itself, the two value types by address.
                // This order and these types must match the signature given to g_ValidateDelegate
                // when it is declared.
                void* args[] = {text, &pos, &ch};
                managed::Object* exception = nullptr;
                managed::Object* result = managed::DelegateInvoke(self->m_OnValidateInput, args, &exception);
                // An exception from the script's delegate is raised again here, so it reaches the
                // caller of the edit instead of being taken for a refusal.
                if (exception != nullptr)
                    managed::RaiseException(exception);
                return result != nullptr ? *static_cast<char16_t*>(managed::ObjectUnbox(result)) : char16_t(0);
            }
            if (self->m_CharacterValidation != CharacterValidation::None)
                return InputField_ValidateChar(self, text, pos, ch);
            return ch;
        }

        void ApplyLineWrapping(InputField* self)
        {
            // A single line must run on past the rect instead of wrapping; ScrollToIndex then
            // picks the part of it that fits.
            if (Alive(self->m_TextComponent))
                Text_set_horizontalOverflow(self->m_TextComponent, InputField_get_multiLine(self) ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
        }

        void ApplyContentType(InputField* self)
        {
            // What a content type dictates for the other settings. The rows are indexed by the
            // enum's value, so their order must follow the order of the content types.
            struct Preset
            {
                // False leaves the line type alone, so Standard and Autocorrected fields may be
                // multi-line; the other presets force a single line. SwitchToCustomUnlessStandard
                // relies on the same split.
                bool lineSet;
                InputType input;
                int32_t keyboard;
                CharacterValidation validation;
            };
            static constexpr Preset kPresets[] = {
                {false, InputType::Standard, 0, CharacterValidation::None},          // Standard
                {false, InputType::AutoCorrect, 0, CharacterValidation::None},       // Autocorrected
                {true, InputType::Standard, 4, CharacterValidation::Integer},        // IntegerNumber
                {true, InputType::Standard, 2, CharacterValidation::Decimal},        // DecimalNumber
                {true, InputType::Standard, 1, CharacterValidation::Alphanumeric},   // Alphanumeric
                {true, InputType::Standard, 6, CharacterValidation::Name},           // Name
                {true, InputType::Standard, 7, CharacterValidation::EmailAddress},   // EmailAddress
                {true, InputType::Password, 0, CharacterValidation::None},           // Password
                {true, InputType::Password, 4, CharacterValidation::Integer},        // Pin
            };
            const int32_t type = int32_t(self->m_ContentType);
            // Custom has the value 9 and the table has nine rows, 0 to 8, so Custom falls outside
            // and leaves the settings as they are. Pin, value 8, gives a single line, password
            // input, keyboard type 4 and integer validation.
            if (type >= 0 && type < int32_t(std::size(kPresets)))
            {
                const Preset& preset = kPresets[type];
                if (preset.lineSet)
                    self->m_LineType = InputLineType::SingleLine;
                // The fields are written directly because the setters call SwitchToCustom, which
                // would turn the content type just chosen into Custom.
                self->m_InputType = preset.input;
                self->m_KeyboardType = preset.keyboard;
                self->m_CharacterValidation = preset.validation;
            }
            // Needed after the preset, since that may just have changed the line type from which
            // the wrap mode follows.
            ApplyLineWrapping(self);
        }
        // Called once a setting that a preset dictates was changed by hand: the content type no
        // longer describes the field. Changing to Custom has no preset row to apply, so the new
        // setting survives.
        void SwitchToCustom(InputField* self)
        {
            if (self->m_ContentType != InputContentType::Custom)
                InputField_set_contentType(self, InputContentType::Custom);
        }
        // Standard and Autocorrected do not fix the line type, so a new line type does not
        // contradict them and they stay; the presets that demand a single line give way to Custom.
        void SwitchToCustomUnlessStandard(InputField* self)
        {
            if (self->m_ContentType == InputContentType::Custom || self->m_ContentType == InputContentType::Standard ||
                self->m_ContentType == InputContentType::Autocorrected)
                return;
            InputField_set_contentType(self, InputContentType::Custom);
        }

        // ---- Editing ----
        void AppendText(InputField* self, managed::String* input) { CallVirtual<void>(g_AppendString, self, input); }
        void AppendChar(InputField* self, char16_t ch) { CallVirtual<void>(g_AppendChar, self, ch); }

        // Cuts the selection out and leaves both ends at the cut. It raises no event and refreshes
        // nothing; the caller does so. In "hello" with anchor 1 and focus 4 the text becomes "ho"
        // and the caret stands at 1.
        void DeleteSelection(InputField* self)
        {
            if (self->m_ReadOnly || !HasSelection(self))
                return;
            const Text16 text = Chars(self->m_Text);
            const int32_t anchor = std::clamp(AnchorIndex(self), 0, int32_t(text.size()));
            const int32_t focus = std::clamp(FocusIndex(self), 0, int32_t(text.size()));
            if (anchor < focus)
            {
                self->m_Text = Make(text.substr(0, size_t(anchor)) + text.substr(size_t(focus)));
                // Only the later end has to move. The earlier one already stands where the two
                // parts meet, and with both equal the selection is gone.
                SetFocusIndex(self, anchor);
            }
            else
            {
                self->m_Text = Make(text.substr(0, size_t(focus)) + text.substr(size_t(anchor)));
                SetAnchorIndex(self, focus);
            }
        }

        // Replaces the selection with one character or inserts it at the caret. It raises the
        // value-changed event but does not refresh the label; OnUpdateSelected does that once
        // after all queued events.
        void Insert(InputField* self, char16_t ch)
        {
            if (self->m_ReadOnly)
                return;
            const int32_t before = Length(self->m_Text);
            const bool hadSelection = HasSelection(self);
            // Goes before the limit test, so the characters being typed over do not count. With a
            // limit of 5 and all of "hello" selected, typing a gives "a" instead of being refused.
            // A limit of 0 means none.
            DeleteSelection(self);
            if (self->m_CharacterLimit > 0 && Length(self->m_Text) >= self->m_CharacterLimit)
            {
                // The selection typed over is gone: that is a change of the text, reported as any other.
                if (hadSelection && Length(self->m_Text) != before)
                    NotifyValueChanged(self);
                return;
            }
            Text16 text = Chars(self->m_Text);
            const size_t at = size_t(std::clamp(self->m_AnchorPos, 0, int32_t(text.size())));
            text.insert(at, 1, ch);
            // The longer text is stored before the positions move. They are clamped to the length
            // of m_Text, so in the other order a character typed at the end would leave the caret
            // in front of it. Typing b at 1 in "ac" gives "abc" with the caret at 2.
            self->m_Text = Make(text);
            const int32_t next = AnchorIndex(self) + 1;
            SetAnchorIndex(self, next);
            SetFocusIndex(self, next);
            NotifyValueChanged(self);
        }

        // Removes the selection, or else the character behind the caret, without moving the caret.
        // At the end of the text it returns before the notification, so no change is reported when
        // nothing was removed.
        void DeleteForward(InputField* self)
        {
            if (self->m_ReadOnly)
                return;
            if (HasSelection(self))
                DeleteSelection(self);
            else
            {
                Text16 text = Chars(self->m_Text);
                const int32_t anchor = AnchorIndex(self);
                if (anchor >= int32_t(text.size()))
                    return;
                text.erase(size_t(anchor), 1);
                self->m_Text = Make(text);
            }
            NotifyChangeAndRefresh(self);
        }

        // Removes the selection, or else the character in front of the caret. In "abc" with the
        // caret at 2 the text becomes "ac" and the caret goes to 1. At position 0 nothing is
        // changed or reported.
        void DeleteBackward(InputField* self)
        {
            if (self->m_ReadOnly)
                return;
            if (HasSelection(self))
                DeleteSelection(self);
            else
            {
                const int32_t anchor = AnchorIndex(self);
                if (anchor <= 0)
                    return;
                Text16 text = Chars(self->m_Text);
                text.erase(size_t(anchor - 1), 1);
                self->m_Text = Make(text);
                SetAnchorIndex(self, anchor - 1);
                SetFocusIndex(self, anchor - 1);
            }
            NotifyChangeAndRefresh(self);
        }

        // The anchor may lie behind the focus when the selection was made leftwards, so start and
        // end are taken as the smaller and the larger of the two.
        managed::String* SelectedText(InputField* self)
        {
            if (!HasSelection(self))
                return managed::StringEmpty();
            const Text16 text = Chars(self->m_Text);
            const int32_t start = std::clamp(std::min(AnchorIndex(self), FocusIndex(self)), 0, int32_t(text.size()));
            const int32_t end = std::clamp(std::max(AnchorIndex(self), FocusIndex(self)), 0, int32_t(text.size()));
            return Make(text.substr(size_t(start), size_t(end - start)));
        }

        bool IsSeparator(char16_t c) { return std::find(std::begin(kInputWordSeparators), std::end(kInputWordSeparators), c) != std::end(kInputWordSeparators); }

        // Position just behind the next separator, or the text's end if there is none. The search
        // begins one past the focus: from focus 0 with a separator at index 2 the answer is 3.
        int32_t NextWordStart(InputField* self)
        {
            const Text16 text = Chars(self->m_Text);
            const int32_t length = int32_t(text.size());
            if (FocusIndex(self) + 1 >= length)
                return length;
            for (int32_t i = FocusIndex(self) + 1; i < length; ++i)
                if (IsSeparator(text[size_t(i)]))
                    return i + 1;
            return length;
        }
        // Position just behind the previous separator, or 0. The search begins two back so that
        // the separator directly before the caret is stepped over: from 3 with a separator at 2 it
        // looks at index 1 and below and so reaches the word before, where starting at 2 would
        // give 3 again.
        int32_t PreviousWordStart(InputField* self)
        {
            if (FocusIndex(self) - 2 < 0)
                return 0;
            const Text16 text = Chars(self->m_Text);
            for (int32_t i = std::min(FocusIndex(self) - 2, int32_t(text.size()) - 1); i >= 0; --i)
                if (IsSeparator(text[size_t(i)]))
                    return i + 1;
            return 0;
        }

        // With shift only the focus moves, which extends the selection from the anchor; without it
        // both ends go to the same place. The refresh scrolls the label to the focus.
        void MoveTextEnd(InputField* self, bool shift)
        {
            const int32_t length = Length(self->m_Text);
            if (shift)
                SetFocusIndex(self, length);
            else
            {
                SetAnchorIndex(self, length);
                SetFocusIndex(self, AnchorIndex(self));
            }
            InputField_RefreshLabel(self);
        }
        void MoveTextStart(InputField* self, bool shift)
        {
            if (shift)
                SetFocusIndex(self, 0);
            else
            {
                SetAnchorIndex(self, 0);
                SetFocusIndex(self, AnchorIndex(self));
            }
            InputField_RefreshLabel(self);
        }
        void MoveLeft(InputField* self, bool shift, bool word)
        {
            // A plain move with a selection only collapses it and goes no further: anchor 2 and
            // focus 5 both become 2 here, and both become 5 in MoveRight. The word flag has no
            // effect in this case.
            if (HasSelection(self) && !shift)
            {
                const int32_t start = std::min(AnchorIndex(self), FocusIndex(self));
                SetFocusIndex(self, start);
                SetAnchorIndex(self, start);
                return;
            }
            // Can be -1 at the start of the text; the setters clamp it to 0, just as MoveRight's
            // length + 1 is clamped back to the length.
            const int32_t position = word ? PreviousWordStart(self) : FocusIndex(self) - 1;
            if (!shift)
                SetAnchorIndex(self, position);
            SetFocusIndex(self, position);
        }
        void MoveRight(InputField* self, bool shift, bool word)
        {
            if (HasSelection(self) && !shift)
            {
                const int32_t end = std::max(AnchorIndex(self), FocusIndex(self));
                SetFocusIndex(self, end);
                SetAnchorIndex(self, end);
                return;
            }
            const int32_t position = word ? NextWordStart(self) : FocusIndex(self) + 1;
            if (!shift)
                SetAnchorIndex(self, position);
            SetFocusIndex(self, position);
        }

        // ---- Generator lookups ----
        int32_t LineCount(TextGenerator* gen) { return TextGenerator_get_lineCount(gen); }
        // The list is indexed directly, so the line has to exist. A generator that has no lines
        // yet must be ruled out by the caller, as ScrollToIndex and the mesh builders do.
        UILineInfo LineAt(TextGenerator* gen, int32_t line) { return managed::ListOf<UILineInfo>(TextGenerator_get_lines(gen))[line]; }
        int32_t CharCount(TextGenerator* gen) { return TextGenerator_get_characterCount(gen); }
        UICharInfo CharAt(TextGenerator* gen, int32_t index) { return managed::ListOf<UICharInfo>(TextGenerator_get_characters(gen))[index]; }

        int32_t LineOfCharacter(int32_t index, TextGenerator* gen)
        {
            const int32_t count = LineCount(gen);
            for (int32_t i = 0; i < count - 1; ++i)
                if (LineAt(gen, i + 1).startCharIdx > index)
                    return i;
            return std::max(0, count - 1);
        }
        int32_t LineStartIndex(TextGenerator* gen, int32_t line)
        {
            line = std::clamp(line, 0, LineCount(gen) - 1);
            return LineAt(gen, line).startCharIdx;
        }
        int32_t LineEndIndex(TextGenerator* gen, int32_t line)
        {
            line = std::max(line, 0);
            if (line + 1 < LineCount(gen))
                return LineAt(gen, line + 1).startCharIdx - 1;
            return TextGenerator_get_characterCountVisible(gen);
        }
        float LineBottom(TextGenerator* gen, int32_t line)
        {
            const UILineInfo info = LineAt(gen, line);
            float bottom = info.topY - float(info.height);
            // The last line has no line below it that would need the gap, so its leading is left
            // out of the height it takes up.
            if (line == LineCount(gen) - 1)
                bottom += info.leading;
            return bottom;
        }

        // Goes to the line above and takes the first position whose x is not left of the caret's,
        // or that line's last character if the line is shorter. It works on the label generator,
        // which holds the whole shown text, so no scroll offset is added.
        int32_t IndexOnLineAbove(InputField* self, int32_t index, bool toFirst)
        {
            TextGenerator* gen = InputField_get_labelGenerator(self);
            if (index >= CharCount(gen))
                return 0;
            const float x = CharAt(gen, index).cursorPos.x;
            const int32_t line = LineOfCharacter(index, gen);
            // On the first line there is nothing above: the caret goes to the start of the text if
            // asked, or stays.
            if (line <= 0)
                return toFirst ? 0 : index;
            const int32_t end = LineAt(gen, line).startCharIdx - 1;
            for (int32_t i = LineAt(gen, line - 1).startCharIdx; i < end; ++i)
                if (CharAt(gen, i).cursorPos.x >= x)
                    return i;
            return end;
        }
        // Mirror of IndexOnLineAbove. An index at or behind the last visible character, or a caret
        // on the last line when toLast is set, leads to the end of the text.
        int32_t IndexOnLineBelow(InputField* self, int32_t index, bool toLast)
        {
            TextGenerator* gen = InputField_get_labelGenerator(self);
            if (index >= TextGenerator_get_characterCountVisible(gen))
                return Length(self->m_Text);
            const float x = CharAt(gen, index).cursorPos.x;
            const int32_t line = LineOfCharacter(index, gen);
            if (line + 1 >= LineCount(gen))
                return toLast ? Length(self->m_Text) : index;
            const int32_t end = LineEndIndex(gen, line + 1);
            for (int32_t i = LineAt(gen, line + 1).startCharIdx; i < end; ++i)
                if (CharAt(gen, i).cursorPos.x >= x)
                    return i;
            return end;
        }

        void MoveUp(InputField* self, bool shift, bool toFirst)
        {
            // Unlike MoveLeft this does not stop after collapsing a selection: the caret goes to
            // its upper end and then one line up from there.
            if (HasSelection(self) && !shift)
            {
                const int32_t start = std::min(AnchorIndex(self), FocusIndex(self));
                SetFocusIndex(self, start);
                SetAnchorIndex(self, start);
            }
            // In a single-line field up leads to the start of the text, and down, in MoveDown, to
            // its end.
            const int32_t position = InputField_get_multiLine(self) ? IndexOnLineAbove(self, FocusIndex(self), toFirst) : 0;
            if (!shift)
                SetAnchorIndex(self, position);
            SetFocusIndex(self, position);
        }
        void MoveDown(InputField* self, bool shift, bool toLast)
        {
            if (HasSelection(self) && !shift)
            {
                const int32_t end = std::max(AnchorIndex(self), FocusIndex(self));
                SetFocusIndex(self, end);
                SetAnchorIndex(self, end);
            }
            const int32_t position = InputField_get_multiLine(self) ? IndexOnLineBelow(self, FocusIndex(self), toLast) : Length(self->m_Text);
            SetFocusIndex(self, position);
            if (!shift)
                SetAnchorIndex(self, position);
        }

        bool IsDisplayable(InputField* self, char16_t ch)
        {
            // Character 127 is the delete control code. Tab and line feed are accepted without
            // asking the font, since they place text instead of drawing a glyph.
            if (ch == 127)
                return false;
            if (ch == 9 || ch == 10)
                return true;
            return Alive(self->m_TextComponent) && Alive(Text_get_font(self->m_TextComponent)) && Font_HasCharacter(Text_get_font(self->m_TextComponent), ch);
        }

        // Handles one key event and tells whether it ends the edit. Keys that are commands return
        // from the switch; a break leads on to the character part below, which is how the letters
        // of the shortcuts are typed when no modifier is held.
        EditState HandleKey(InputField* self, Event* event)
        {
            const int32_t modifiers = Event_get_modifiers(event);
            // Operating system family 1 uses the Command modifier for shortcuts and word moves,
            // others use Control.
            const int32_t commandBit = SystemInfo_get_operatingSystemFamily() == 1 ? kGUIModifierCommand : kGUIModifierControl;
            const bool ctrl = (modifiers & commandBit) != 0;
            const bool shift = (modifiers & kGUIModifierShift) != 0;
            const bool alt = (modifiers & kGUIModifierAlt) != 0;
            // The letter shortcuts want the modifier alone, so a combination that also holds shift
            // or alt goes on to the character part and can still type something.
            const bool ctrlOnly = ctrl && !shift && !alt;
            switch (Event_get_keyCode(event))
            {
            case 8: DeleteBackward(self); return EditState::Continue;
            case 127: DeleteForward(self); return EditState::Continue;
            case 278: MoveTextStart(self, shift); return EditState::Continue;
            case 279: MoveTextEnd(self, shift); return EditState::Continue;
            case 97:
                if (ctrlOnly)
                {
                    InputField_SelectAll(self);
                    return EditState::Continue;
                }
                break;
            // Copy and cut share this branch, and code 120 also deletes what was copied. A
            // password field puts an empty string on the clipboard, so the hidden text does not
            // leave the field this way.
            case 99:
            case 120:
                if (ctrlOnly)
                {
                    InputField_set_clipboard(self->m_InputType != InputType::Password ? SelectedText(self) : managed::StringEmpty());
                    if (Event_get_keyCode(event) == 120)
                    {
                        DeleteSelection(self);
                        NotifyChangeAndRefresh(self);
                    }
                    return EditState::Continue;
                }
                break;
            case 118:
                if (ctrlOnly)
                {
                    // Goes through the virtual Append, so pasted text passes the same validation
                    // and limit, character by character, as typed text.
                    AppendText(self, InputField_get_clipboard());
                    return EditState::Continue;
                }
                break;
            case 276: MoveLeft(self, shift, ctrl); return EditState::Continue;
            case 275: MoveRight(self, shift, ctrl); return EditState::Continue;
            case 273: MoveUp(self, shift, true); return EditState::Continue;
            case 274: MoveDown(self, shift, true); return EditState::Continue;
            case 13:
            case 271:
                // Only MultiLineNewline lets this key go on to insert a line break; SingleLine and
                // MultiLineSubmit end the edit with it.
                if (self->m_LineType != InputLineType::MultiLineNewline)
                    return EditState::Finish;
                break;
            // The flag has to be set before the edit is stopped, because StopEditing reads it to
            // decide whether the text from before the edit is put back.
            case 27: self->m_Cancelled = true; return EditState::Finish;
            default: break;
            }
            char16_t ch = Event_get_character(event);
            if (!InputField_get_multiLine(self))
            {
                if (ch == 9 || ch == 10 || ch == 13)
                    return EditState::Continue;
                // Multi-line text holds only one kind of line break: carriage return 13 and code 3
                // both become line feed 10.
                if (ch == 3)
                    ch = 10;
            }
            else if (ch == 13 || ch == 3)
                ch = 10;
            if (IsDisplayable(self, ch))
                AppendChar(self, ch);
            // While an input method composes, events arrive without a character and m_Text stays
            // the same, but the label shows the composition and has to be redrawn.
            if (ch == 0 && Length(InputField_get_compositionString()) > 0)
                InputField_RefreshLabel(self);
            return EditState::Continue;
        }

        // ---- Label and caret ----

        managed::Iterator BlinkCaret(InputField* self)
        {
            // A coroutine that only flips m_CaretVisible; the visible state itself is computed
            // from the clock, so a late or skipped step does not shift the rhythm. The first step
            // shows the caret and waits for the next one.
            self->m_CaretVisible = true;
            co_yield nullptr;
            while (self->m_HasFocus && self->m_CaretBlinkRate > 0.0f)
            {
                // Unscaled time keeps the caret blinking when the game's time scale is 0.
                const bool on = InputField_CaretShownAt(self->m_CaretBlinkRate, Time_get_unscaledTime() - self->m_BlinkStart);
                if (self->m_CaretVisible != on)
                {
                    self->m_CaretVisible = on;
                    // With a selection the mesh shows the highlight and no caret, so a flip then
                    // changes nothing that is drawn.
                    if (!HasSelection(self))
                        RequestCaretRebuild(self);
                }
                co_yield nullptr;
            }
            // The loop ends by itself once focus is lost or the rate falls to 0. Clearing the
            // handle lets StartBlinking start a new routine later.
            self->m_BlinkRoutine = nullptr;
        }

        void StartBlinking(InputField* self)
        {
            if (!self->m_HasFocus)
                return;
            if (self->m_CaretBlinkRate > 0.0f)
            {
                // The handle keeps two routines from running side by side, since this is called at
                // each label refresh by way of ShowCaret.
                if (self->m_BlinkRoutine == nullptr)
                    self->m_BlinkRoutine = MonoBehaviour_StartCoroutine(self, BlinkCaret(self).Get());
            }
            else
                self->m_CaretVisible = true;
        }

        // Sets the blink clock back, so that the caret is steadily visible for half a period after
        // a keystroke or move and does not vanish while the user types.
        void ShowCaret(InputField* self)
        {
            if (!self->m_HasFocus)
                return;
            self->m_CaretVisible = true;
            self->m_BlinkStart = Time_get_unscaledTime();
            StartBlinking(self);
        }

        // Moves the visible window, m_VisibleStart to m_VisibleEnd, by as little as is needed to
        // contain the index, which RefreshLabel passes as the focus. The label generator must
        // already hold the whole shown text, because its lines and character widths are measured
        // here.
        void ScrollToIndex(InputField* self, int32_t index)
        {
            TextGenerator* gen = InputField_get_labelGenerator(self);
            if (LineCount(gen) < 1)
                return;
            const Rect extentsRect = TextGenerator_get_rectExtents(gen);
            const Vector2 extents{extentsRect.width, extentsRect.height};
            if (InputField_get_multiLine(self))
            {
                const int32_t line = LineOfCharacter(index, gen);
                if (index > self->m_VisibleEnd)
                {
                    self->m_VisibleEnd = LineEndIndex(gen, line);
                    const float bottom = LineBottom(gen, line);
                    int32_t start = line;
                    while (start > 0 && LineAt(gen, start - 1).topY - bottom <= extents.y)
                        --start;
                    self->m_VisibleStart = LineStartIndex(gen, start);
                }
                else
                {
                    // The index lies at or above the window's end. If it is above the window its
                    // line becomes the first; otherwise the first line stays, so that the text
                    // does not jump while the caret moves inside the window.
                    if (index < self->m_VisibleStart)
                        self->m_VisibleStart = LineStartIndex(gen, line);
                    int32_t start = LineOfCharacter(self->m_VisibleStart, gen);
                    const float top = LineAt(gen, start).topY;
                    int32_t end = start;
                    float bottom = LineBottom(gen, end);
                    while (end < LineCount(gen) - 1)
                    {
                        // If the loop breaks here, bottom belongs to the line that did not fit.
                        // The distance from any higher line to it is too large as well, so the
                        // upward loop below then adds nothing.
                        bottom = LineBottom(gen, end + 1);
                        if (top - bottom > extents.y)
                            break;
                        ++end;
                    }
                    self->m_VisibleEnd = LineEndIndex(gen, end);
                    while (start > 0 && LineAt(gen, start - 1).topY - bottom <= extents.y)
                        --start;
                    self->m_VisibleStart = LineStartIndex(gen, start);
                }
                return;
            }
            const int32_t visible = TextGenerator_get_characterCountVisible(gen);
            // The stored end may lie behind the text after characters were removed, so it is cut
            // down to what the generator has now.
            const int32_t end = std::min(self->m_VisibleEnd, visible);
            float width = 0.0f;
            if (index > end || (index == end && self->m_VisibleStart > 0))
            {
                // The window is made to end at the index and grows leftwards while the widths fit.
                // With characters 10 wide, a width of 35 and index 8, characters 7, 6 and 5 fit
                // and 4 would make 40, so the window starts at 5.
                self->m_VisibleEnd = index;
                int32_t i = index - 1;
                for (; i >= 0; --i)
                {
                    // The index can exceed the generator's character list; such positions count as
                    // having no width.
                    const float w = i < CharCount(gen) ? CharAt(gen, i).charWidth : 0.0f;
                    if (width + w > extents.x)
                        break;
                    width += w;
                }
                self->m_VisibleStart = i + 1;
            }
            else
            {
                if (index < self->m_VisibleStart)
                    self->m_VisibleStart = index;
                // The start is settled in this branch, so the end is set back to it and grown
                // again by the loop below.
                self->m_VisibleEnd = self->m_VisibleStart;
            }
            // Fills what room is left on the right. It starts from the width already used in the
            // branch above, or from 0 when the window was laid out from its start. With characters
            // 10 wide and a width of 35, a start of 2 gives an end of 5.
            while (self->m_VisibleEnd < visible)
            {
                width += CharAt(gen, self->m_VisibleEnd).charWidth;
                if (width > extents.x)
                    break;
                ++self->m_VisibleEnd;
            }
        }

        void RefreshCaretMaterial(InputField* self)
        {
            if (!Alive(self->m_TextComponent) || !Alive(self->m_CaretRenderer))
                return;
            // The caret takes the material as the text component's masking changes it, so it is
            // cut off by the same masks as the text. The white texture leaves just the vertex
            // colour to be seen.
            Material* material = MaskableGraphic_GetModifiedMaterial(self->m_TextComponent, Graphic_get_defaultGraphicMaterial());
            CanvasRenderer_SetMaterial(self->m_CaretRenderer, material, Texture2D_get_whiteTexture());
        }

        void SyncCaretRect(InputField* self)
        {
            if (!Alive(self->m_TextComponent) || !Alive(self->m_CaretRect))
                return;
            RectTransform* source = Graphic_get_rectTransform(self->m_TextComponent);
            RectTransform* caret = self->m_CaretRect;
            // LateUpdate calls this once a frame during touch keyboard input, so the values are
            // compared first and the caret's transform is written only when something really
            // moved.
            const bool differs = Vector3_op_Inequality(Transform_get_localPosition(caret), Transform_get_localPosition(source)) ||
                                 Quaternion_op_Inequality(Transform_get_localRotation(caret), Transform_get_localRotation(source)) ||
                                 Vector3_op_Inequality(Transform_get_localScale(caret), Transform_get_localScale(source)) ||
                                 Vector2_op_Inequality(RectTransform_get_anchorMin(caret), RectTransform_get_anchorMin(source)) ||
                                 Vector2_op_Inequality(RectTransform_get_anchorMax(caret), RectTransform_get_anchorMax(source)) ||
                                 Vector2_op_Inequality(RectTransform_get_anchoredPosition(caret), RectTransform_get_anchoredPosition(source)) ||
                                 Vector2_op_Inequality(RectTransform_get_sizeDelta(caret), RectTransform_get_sizeDelta(source)) ||
                                 Vector2_op_Inequality(RectTransform_get_pivot(caret), RectTransform_get_pivot(source));
            if (!differs)
                return;
            // Caret and text share a parent, so local values can be copied as they are; the caret
            // mesh is computed in the text's local space and lands in the right place only while
            // both match. The anchors are written before the anchored position and size, which are
            // relative to them.
            Transform_set_localPosition(caret, Transform_get_localPosition(source));
            Transform_set_localRotation(caret, Transform_get_localRotation(source));
            Transform_set_localScale(caret, Transform_get_localScale(source));
            RectTransform_set_anchorMin(caret, RectTransform_get_anchorMin(source));
            RectTransform_set_anchorMax(caret, RectTransform_get_anchorMax(source));
            RectTransform_set_anchoredPosition(caret, RectTransform_get_anchoredPosition(source));
            RectTransform_set_sizeDelta(caret, RectTransform_get_sizeDelta(source));
            RectTransform_set_pivot(caret, RectTransform_get_pivot(source));
        }

        UIVertex TemplateVertex(Color32 color)
        {
            UIVertex vertex = UIVertex_get_defaultVertex();
            vertex.uv0 = Vector2{0.0f, 0.0f};
            vertex.color = color;
            return vertex;
        }

        // Adds the caret's quad, measured on the text component's own generator. That one holds
        // only the visible slice of the text, which is why m_VisibleStart is taken off: anchor 12
        // in a window starting at 10 is character 2. Generator values are divided by the pixels
        // per unit to get local units.
        void BuildCaretQuad(InputField* self, VertexHelper* vh, Vector2 offset)
        {
            // During the dark half of a blink nothing is added and the mesh stays empty.
            if (!self->m_CaretVisible)
                return;
            // The array of four vertices is kept on the field and reused, so a blinking caret does
            // not allocate one at every rebuild.
            if (self->m_CaretVerts == nullptr)
                self->m_CaretVerts = managed::ArrayNew(managed::ClassOf<UIVertex>(), 4);
            const float width = float(self->m_CaretWidth);
            const int32_t i = std::max(0, AnchorIndex(self) - self->m_VisibleStart);
            TextGenerator* gen = Text_get_cachedTextGenerator(self->m_TextComponent);
            if (gen == nullptr || LineCount(gen) < 1)
                return;
            const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
            Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self->m_TextComponent));
            float x = i < CharCount(gen) ? CharAt(gen, i).cursorPos.x : 0.0f;
            x /= ppu;
            // Text in a single line may run past the rect; the caret is held at the right edge at
            // most.
            x = std::min(x, Rect_get_xMax(&rect));
            const UILineInfo line = LineAt(gen, LineOfCharacter(i, gen));
            const float top = line.topY / ppu;
            const float height = float(line.height) / ppu;
            UIVertex* verts = self->m_CaretVerts->Elements<UIVertex>();
            // Lower left, lower right, upper right, upper left; the caret's width extends to the
            // right of the character position.
            const Vector2 corners[4] = {{x, top - height}, {x + width, top - height}, {x + width, top}, {x, top}};
            const Color32 color = Color32_FromColor(InputField_get_caretColor(self));
            for (int k = 0; k < 4; ++k)
            {
                verts[k] = TemplateVertex(color);
                verts[k].position = Vector3{corners[k].x + offset.x, corners[k].y + offset.y, 0.0f};
            }
            VertexHelper_AddQuad(vh, self->m_CaretVerts);
            // The input method's candidate window goes to the caret.
            float screenHeight = float(Screen_get_height());
            Canvas* canvas = Graphic_get_canvas(self->m_TextComponent);
            if (Alive(canvas))
            {
                // The height is taken from the canvas's own display when its number is at least 1
                // and within the list; otherwise the main screen's height is used.
                const int32_t display = Canvas_get_targetDisplay(canvas);
                managed::Array* displays = Display_get_displays();
                if (display >= 1 && displays != nullptr && size_t(display) < displays->Length())
                    screenHeight = float(Display_get_renderingHeight(displays->Elements<Display*>()[display]));
            }
            // The vertical value is turned over by taking it from the screen height: top 100 on a
            // height of 1080 is passed as 980.
            if (BaseInput* input = CurrentInput(); Alive(input))
                CallVirtual<void>(g_Source.setCompositionCursor, input, Vector2{x, screenHeight - top});
        }

        // Makes the object that carries the caret mesh, on demand from RebuildCaretMesh. It is a
        // sibling of the text and not of the field, and it follows the text by SyncCaretRect.
        void CreateCaretObject(InputField* self)
        {
            Text16 name = Chars(Object_get_name(Component_get_gameObject(self)));
            for (const char* c = kInputCaretSuffix; *c != 0; ++c)
                name.push_back(char16_t(*c));
            GameObject* go = GameObject_New(Make(name));
            (void)GameObject_AddComponent(go, TypeOf<RectTransform>());
            (void)GameObject_AddComponent(go, TypeOf<CanvasRenderer>());
            Object_set_hideFlags(go, kHideFlagsCaret);
            Transform* caret = GameObject_get_transform(go);
            // The parent has to be set before the rect is synced at the end, since the copied
            // values are relative to it.
            Transform_SetParent(caret, Transform_get_parent(Component_get_transform(self->m_TextComponent)));
            // Siblings are drawn in order, so as the first one the selection highlight lies behind
            // the letters and does not cover them.
            Transform_SetAsFirstSibling(caret);
            GameObject_set_layer(go, GameObject_get_layer(Component_get_gameObject(self)));
            self->m_CaretRect = GameObject_GetComponent<RectTransform>(go);
            self->m_CaretRenderer = GameObject_GetComponent<CanvasRenderer>(go);
            RefreshCaretMaterial(self);
            auto* element = static_cast<LayoutElement*>(GameObject_AddComponent(go, TypeOf<LayoutElement>()));
            // Without this a layout group on the parent would give the caret a place of its own
            // among the children.
            if (Alive(element))
                LayoutElement_set_ignoreLayout(element, true);
            SyncCaretRect(self);
        }

        void RebuildCaretMesh(InputField* self)
        {
            // On these platforms the native input shows its own caret unless it is hidden, so none
            // is drawn here.
            if (IsMobilePlatform(Application_get_platform()) && !self->m_HideMobileInput)
                return;
            if (!Alive(self->m_CaretRenderer) && Alive(self->m_TextComponent))
                CreateCaretObject(self);
            // Still not there when the field has no text component to attach the caret to.
            if (!Alive(self->m_CaretRenderer))
                return;
            Mesh* mesh = InputField_get_mesh(self);
            InputField_FillCaretMesh(self, mesh);
            CanvasRenderer_SetMesh(self->m_CaretRenderer, mesh);
        }

        // Takes the keyboard's range over as anchor and focus: start 2 and length 3 give 2 and 5.
        // It is called each frame from LateUpdate, so equal values return early; otherwise the
        // blink clock would be set back every frame and the caret would never go dark.
        void PullKeyboardSelection(InputField* self)
        {
            const RangeInt selection = TouchScreenKeyboard_get_selection(self->m_Keyboard);
            const int32_t start = selection.start;
            const int32_t end = selection.start + selection.length;
            if (AnchorIndex(self) == start && end == FocusIndex(self))
                return;
            if (AnchorIndex(self) != start)
                SetAnchorIndex(self, start);
            if (FocusIndex(self) != end)
                SetFocusIndex(self, end);
            self->m_BlinkStart = Time_get_unscaledTime();
            InputField_RefreshLabel(self);
        }

        // The second half of starting an edit, run from LateUpdate once the pending flag is seen.
        // Nothing happens without an event system, because the field could not stay selected and
        // would get no key events.
        void BeginEditing(InputField* self)
        {
            EventSystem* system = EventSystem_get_current();
            if (!Alive(system))
                return;
            if (!Same(EventSystem_get_currentSelectedGameObject(system), Component_get_gameObject(self)))
                EventSystem_SetSelectedGameObject(system, Component_get_gameObject(self));
            if (KeyboardSupported())
            {
                if (BaseInput* input = CurrentInput(); Alive(input) && BaseInput_get_touchSupported(input))
                    TouchScreenKeyboard_set_hideInput(InputField_get_hideMobileInput(self));
                // The keyboard starts with the field's text and settings; from here on LateUpdate
                // treats its text as the newer one. The caret goes to the end, whereas an edit by
                // key events starts with all text selected.
                self->m_Keyboard = TouchScreenKeyboard_OpenFull(self->m_Text, self->m_KeyboardType, self->m_InputType == InputType::AutoCorrect,
                                                                InputField_get_multiLine(self), self->m_InputType == InputType::Password, false,
                                                                managed::StringEmpty(), self->m_CharacterLimit);
                MoveTextEnd(self, false);
            }
            else
            {
                // Composition mode 1 holds for the duration of the edit; StopEditing sets it to 0.
                SetCompositionMode(1);
                InputField_SelectAll(self);
            }
            // Focus is set before ShowCaret, which does nothing without it, and before the
            // refresh, which would show the text from its start in an unfocused field.
            self->m_HasFocus = true;
            // Kept for a cancelled edit, in which StopEditing puts this text back.
            self->m_TextBeforeEdit = self->m_Text;
            self->m_Cancelled = false;
            ShowCaret(self);
            InputField_RefreshLabel(self);
        }

        bool CanDrag(InputField* self, PointerEventData* eventData)
        {
            // Also the gate for a pointer press. With a touch keyboard open the pointer may set
            // the caret only when the native input is hidden; otherwise the selection belongs to
            // the keyboard.
            return UIBehaviour_IsActive(self) && Selectable_IsInteractable(self) && eventData->button == InputButton::Left && Alive(self->m_TextComponent) &&
                   (self->m_Keyboard == nullptr || self->m_HideMobileInput);
        }

        Vector2 LocalPoint(InputField* self, PointerEventData* eventData)
        {
            // The camera of the press is used, so that points of one drag stay in the same space
            // even if the pointer passes over another canvas.
            Vector2 point{0.0f, 0.0f};
            (void)RectTransformUtility_ScreenPointToLocalPointInRectangle(Graphic_get_rectTransform(self->m_TextComponent), eventData->position,
                                                                          PointerEventData_get_pressEventCamera(eventData), point);
            return point;
        }

        managed::Iterator DragScroll(InputField* self, PointerEventData* eventData)
        {
            // Keeps extending the selection while the pointer is held still outside the text,
            // where no drag events arrive. It reads the position from the event object at every
            // step, so the pointer's latest place counts. A multi-line field scrolls only up and
            // down, a single-line one only sideways.
            while (self->m_Dragging && self->m_DragOutside)
            {
                const Vector2 point = LocalPoint(self, eventData);
                Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self->m_TextComponent));
                if (InputField_get_multiLine(self))
                {
                    if (point.y > Rect_get_yMax(&rect))
                        MoveUp(self, true, true);
                    else if (point.y < rect.y)
                        MoveDown(self, true, true);
                }
                else
                {
                    if (point.x < rect.x)
                        MoveLeft(self, true, false);
                    else if (point.x > Rect_get_xMax(&rect))
                        MoveRight(self, true, false);
                }
                InputField_RefreshLabel(self);
                // Waits in real time, so the scrolling speed does not depend on the time scale or
                // the frame rate alone.
                co_yield NewWaitForSecondsRealtime(InputField_get_multiLine(self) ? kInputDragStepMultiLine : kInputDragStepSingleLine);
            }
            self->m_DragRoutine = nullptr;
        }

        // ---- Managed thunks ----
        void RequestCaretRebuildThunk(InputField* self) { RequestCaretRebuild(self); }
        void RefreshCaretMaterialThunk(InputField* self) { RefreshCaretMaterial(self); }
        void AppendStringOwn(InputField* self, managed::String* input)
        {
            // With a touch keyboard the text comes from LateUpdate, so appended text is ignored
            // here; null is ignored as well.
            if (self->m_ReadOnly || KeyboardSupported() || input == nullptr)
                return;
            const Text16 text = Chars(input);
            for (char16_t ch : text)
                if (ch >= u' ' || ch == 9 || ch == 10 || ch == 13)
                    AppendChar(self, ch);
        }
        void AppendCharOwn(InputField* self, char16_t ch)
        {
            if (self->m_ReadOnly || Length(self->m_Text) > kInputTypingLengthGuard || KeyboardSupported())
                return;
            // The smaller end is where the character will stand once the selection has been
            // removed, so validation is asked about that place. The text it sees still contains
            // the selection.
            const int32_t index = std::min(InputField_get_focusPosition(self), InputField_get_anchorPosition(self));
            ch = Validated(self, self->m_Text, index, ch);
            if (ch != 0)
                Insert(self, ch);
        }
        void DoStateTransitionOwn(InputField* self, SelectionState state, bool instant)
        {
            // The first press in an edit is shown as such and sets the flag; every later state is
            // shown as highlighted until StopEditing clears it, so the field keeps its look while
            // it is being edited.
            if (self->m_FocusTransitionDone)
                state = SelectionState::Highlighted;
            else if (state == SelectionState::Pressed)
                self->m_FocusTransitionDone = true;
            Selectable_DoStateTransitionBase(self, state, instant);
        }
        void FieldRebuildOwn(InputField* self, CanvasUpdate stage) { InputField_Rebuild(self, int32_t(stage)); }
        void FieldNothing(InputField*) {}
        float FieldZero(InputField*) { return 0.0f; }
        // A negative layout value tells the layout system that the element does not set this
        // property.
        float FieldUnset(InputField*) { return -1.0f; }
        int32_t FieldPriority(InputField*) { return 1; }
        // Creating the object does not run its constructor, so the event base's constructor is
        // called by hand. It is the same function the two event classes get as their .ctor.
        Events::VeltoEvent1* NewEvent(managed::Class* klass)
        {
            auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(klass));
            Events::VeltoEventBase_ctor(event);
            return event;
        }
        managed::Object* GetOnEndEditThunk(InputField* self) { return self->m_OnEndEdit; }
        void SetOnEndEditThunk(InputField* self, managed::Object* value)
        {
            if (value != self->m_OnEndEdit)
                self->m_OnEndEdit = static_cast<Events::VeltoEvent1*>(value);
        }
        managed::Object* GetOnValueChangedThunk(InputField* self) { return self->m_OnValueChanged; }
        void SetOnValueChangedThunk(InputField* self, managed::Object* value)
        {
            if (value != self->m_OnValueChanged)
                self->m_OnValueChanged = static_cast<Events::VeltoEvent1*>(value);
        }
        managed::Object* GetValidateThunk(InputField* self) { return self->m_OnValidateInput; }
        void SetValidateThunk(InputField* self, managed::Object* value) { InputField_set_onValidateInput(self, static_cast<managed::Delegate*>(value)); }
        bool GetCustomCaretColor(InputField* self) { return self->m_CustomCaretColor; }
        void SetCustomCaretColor(InputField* self, bool value)
        {
            if (value == self->m_CustomCaretColor)
                return;
            // The flag decides whether get_caretColor answers with the field's own colour or the
            // text's. The colour is baked into the mesh's vertices, so a change needs a rebuild;
            // the same goes for the selection colour and caret width below.
            self->m_CustomCaretColor = value;
            RequestCaretRebuild(self);
        }
        Color GetSelectionColor(InputField* self) { return self->m_SelectionColor; }
        void SetSelectionColor(InputField* self, Color value)
        {
            if (SameColour(value, self->m_SelectionColor))
                return;
            self->m_SelectionColor = value;
            RequestCaretRebuild(self);
        }
        int32_t GetCaretWidth(InputField* self) { return self->m_CaretWidth; }
        void SetCaretWidth(InputField* self, int32_t value)
        {
            if (value == self->m_CaretWidth)
                return;
            self->m_CaretWidth = value;
            RequestCaretRebuild(self);
        }
        char16_t GetAsterisk(InputField* self) { return self->m_AsteriskChar; }
        void SetAsterisk(InputField* self, char16_t value)
        {
            if (value == self->m_AsteriskChar)
                return;
            self->m_AsteriskChar = value;
            InputField_RefreshLabel(self);
        }
        // On platform 31 selecting the field does not start an edit; there it takes a click or a
        // submit.
        bool ActivateOnSelect(InputField*) { return Application_get_platform() != 31; }
        bool HasSelectionThunk(InputField* self) { return HasSelection(self); }
        void MoveTextEndThunk(InputField* self, bool shift) { MoveTextEnd(self, shift); }
        void MoveTextStartThunk(InputField* self, bool shift) { MoveTextStart(self, shift); }
        void ForceLabelUpdate(InputField* self) { InputField_RefreshLabel(self); }
        Vector2 ScreenToLocal(InputField* self, Vector2 screen)
        {
            // Without a text component or canvas the screen point is returned unchanged; without a
            // camera, or when the ray misses the rect's plane, the answer is (0, 0).
            if (!Alive(self->m_TextComponent))
                return screen;
            Canvas* canvas = Graphic_get_canvas(self->m_TextComponent);
            if (!Alive(canvas))
                return screen;
            Transform* transform = Component_get_transform(self->m_TextComponent);
            Vector3 local{0.0f, 0.0f, 0.0f};
            // In render mode 0 screen coordinates are used as world coordinates directly; the
            // other modes project the point through the canvas's camera first.
            if (Canvas_get_renderMode(canvas) == 0)
                local = Transform_InverseTransformPoint(transform, Vector3{screen.x, screen.y, 0.0f});
            else
            {
                Camera* camera = Canvas_get_worldCamera(canvas);
                if (!Alive(camera))
                    return Vector2{0.0f, 0.0f};
                Vector3 world{0.0f, 0.0f, 0.0f};
                if (!RectTransformUtility_ScreenPointToWorldPointInRectangle(Graphic_get_rectTransform(self->m_TextComponent), screen, camera, world))
                    return Vector2{0.0f, 0.0f};
                local = Transform_InverseTransformPoint(transform, world);
            }
            return Vector2{local.x, local.y};
        }
    }

    managed::Class* InputFieldClass() { return g_InputField; }

    // The field has two generators to keep apart. This one is filled by RefreshLabel with the
    // whole shown text and is indexed by full positions; the text component's cached generator
    // knows only the visible slice, so its indices need m_VisibleStart added or taken off.
    TextGenerator* InputField_get_labelGenerator(InputField* self)
    {
        if (self->m_LabelGenerator == nullptr)
            self->m_LabelGenerator = TextGenerator_New();
        return self->m_LabelGenerator;
    }

    Mesh* InputField_get_mesh(InputField* self)
    {
        // Alive also catches a destroyed mesh: OnDisable destroys it, and the next rebuild after
        // enabling makes a new one here.
        if (!Alive(self->m_Mesh))
            self->m_Mesh = Mesh_New();
        return self->m_Mesh;
    }

    // Fields not set here start as zero, which means Standard content, a single line, no limit and
    // no focus. The serialized ones are defaults that loaded data replaces.
    void InputField_ctor(InputField* self)
    {
        self->m_AsteriskChar = u'*';
        self->m_OnEndEdit = NewEvent(g_SubmitEvent);
        self->m_OnValueChanged = NewEvent(g_ChangeEvent);
        self->m_CaretColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
        self->m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
        self->m_Text = managed::StringEmpty();
        self->m_CaretBlinkRate = 0.85f;
        self->m_CaretWidth = 1;
        self->m_TextBeforeEdit = managed::StringEmpty();
        self->m_PendingEvent = Event_New();
        // The delegates bind this instance to the methods stored by DeclareUIInputFieldMembers.
        // They are made once because ListenToText must hand the same ones in when it registers and
        // when it unregisters.
        self->m_CaretRebuildAction = managed::DelegateNew(Events::VeltoActionClass(), self, g_RequestCaretRebuildMethod);
        self->m_RefreshLabelAction = managed::DelegateNew(Events::VeltoActionClass(), self, g_RefreshLabelMethod);
        self->m_CaretMaterialAction = managed::DelegateNew(Events::VeltoActionClass(), self, g_RefreshCaretMaterialMethod);
        Selectable_ctor(self);
    }

    // ---- Text model ----
    managed::String* InputField_get_text(InputField* self) { return self->m_Text; }

    // Sets the text from code: strips characters, validates, applies the limit, brings keyboard
    // and positions into line, then raises the event. An equal text returns first and raises none,
    // so a handler that sets the same text again does not loop.
    void InputField_set_text(InputField* self, managed::String* value)
    {
        if (Equal(self->m_Text, value))
            return;
        Text16 cleaned = Chars(value);
        auto strip = [&cleaned](char16_t c) { cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), c), cleaned.end()); };
        strip(kInputStripAlways);
        if (self->m_LineType == InputLineType::SingleLine)
            for (char16_t c : kInputStripSingleLine)
                strip(c);
        const int32_t limit = self->m_CharacterLimit;
        if (self->m_OnValidateInput != nullptr || self->m_CharacterValidation != CharacterValidation::None)
        {
            self->m_Text = managed::StringEmpty();
            // Both ends are put behind the text so that the number rules see no selection at the
            // start. From "1-2" an integer field makes "12", since the dash is not at position 0;
            // with the ends left at 0 the dash would pass as if typed over a selection.
            self->m_FocusPos = self->m_AnchorPos = int32_t(cleaned.size());
            // The limit is applied to the characters looked at, so refused ones use it up: with a
            // limit of 3 an integer field reads only "1a2" of "1a2b3" and keeps "12".
            const size_t count = limit > 0 ? std::min(size_t(limit), cleaned.size()) : cleaned.size();
            for (size_t i = 0; i < count; ++i)
            {
                // The validator is given the text accepted so far and its length as the position,
                // as if the characters were typed one after another at the end.
                const char16_t r = Validated(self, self->m_Text, Length(self->m_Text), cleaned[i]);
                if (r != 0)
                    self->m_Text = Make(Chars(self->m_Text) + r);
            }
        }
        else
            self->m_Text = Make(limit > 0 && cleaned.size() > size_t(limit) ? cleaned.substr(0, size_t(limit)) : cleaned);
        // The keyboard must get the cleaned text, or LateUpdate would see a difference and copy
        // the keyboard's old text back over the new one.
        if (self->m_Keyboard != nullptr)
            TouchScreenKeyboard_set_text(self->m_Keyboard, self->m_Text);
        const int32_t length = Length(self->m_Text);
        // If the anchor lies behind the new end both positions go there, which drops the
        // selection; if only the focus does, the anchor keeps its place.
        if (self->m_AnchorPos > length)
            self->m_FocusPos = self->m_AnchorPos = length;
        else if (self->m_FocusPos > length)
            self->m_FocusPos = length;
        NotifyValueChanged(self);
        InputField_RefreshLabel(self);
    }

    // Returns the character to insert: the given one, its other case for names, or 0 to refuse it.
    // The text is the one before insertion, with any selection still in it, and pos is where the
    // character would go.
    char16_t InputField_ValidateChar(InputField* self, managed::String* textString, int32_t pos, char16_t ch)
    {
        const CharacterValidation validation = self->m_CharacterValidation;
        // A disabled field accepts everything unchanged, so text set on it from code is not
        // filtered by these rules.
        if (validation == CharacterValidation::None || !Behaviour_get_enabled(self))
            return ch;
        const Text16 text = Chars(textString);
        const int32_t length = int32_t(text.size());
        // The two helpers look at the characters left and right of the insertion point and answer
        // false outside the text, so the rules below need no range tests of their own.
        const auto before = [&](char16_t c) { return pos > 0 && pos <= length && text[size_t(pos - 1)] == c; };
        const auto at = [&](char16_t c) { return pos >= 0 && pos < length && text[size_t(pos)] == c; };
        switch (validation)
        {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal:
        {
            const bool dashFirst = length > 0 && text[0] == u'-';
            const bool caretBeforeDash = pos == 0 && dashFirst;
            const int32_t anchor = AnchorIndex(self), focus = FocusIndex(self);
            const bool dashSelected = dashFirst && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
            const bool selectionAtStart = anchor == 0 || focus == 0;
            // Nothing may go in front of a leading minus. In "-5" a digit at position 0 is
            // refused, unless the selection starts at 0 and is not empty: then the minus is about
            // to be replaced and the digit is fine.
            if (caretBeforeDash && !dashSelected)
                return 0;
            if (IsDigit(ch))
                return ch;
            // A minus is accepted only as the first character, which includes typing it over a
            // selection that reaches the start.
            if (ch == u'-' && (pos == 0 || selectionAtStart))
                return ch;
            if (ch == u'.' && validation == CharacterValidation::Decimal && !Contains(text, kInputDecimalPoint))
                return ch;
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            return IsDigit(ch) || IsUpperAscii(ch) || IsLowerAscii(ch) ? ch : char16_t(0);
        case CharacterValidation::Name:
            // Each word gets a capital and continues in small letters: "JOHN" entered from the
            // start becomes "John", because O, H and N follow a letter. A letter right after an
            // apostrophe keeps the case it was typed in.
            if (IsLetter(ch))
            {
                if (IsLowerLetter(ch) && (pos == 0 || before(u' ')))
                    return ToUpper(ch);
                if (IsUpperLetter(ch) && pos > 0 && !before(u' ') && !before(u'\''))
                    return ToLower(ch);
                return ch;
            }
            if (ch == u'\'' && Contains(text, kInputApostrophe))
                return 0;
            if (ch == u' ' || ch == u'\'')
            {
                // Spaces and apostrophes may not stand next to one another, on either side of the
                // insertion point.
                if (before(u' ') || before(u'\'') || at(u' ') || at(u'\''))
                    return 0;
                return ch;
            }
            return 0;
        case CharacterValidation::EmailAddress:
            if (IsDigit(ch) || IsUpperAscii(ch) || IsLowerAscii(ch))
                return ch;
            // One at sign for the whole text, wherever the first one is.
            if (ch == u'@' && text.find(u'@') == Text16::npos)
                return ch;
            if (InAscii(ch, kInputEmailExtraCharacters))
                return ch;
            if (ch == u'.')
            {
                // An empty text has no neighbours to look at, and the clamps below would get an
                // upper bound of -1.
                if (length == 0)
                    return ch;
                // Both indices are clamped to the last character, so at the end of the text each
                // reads that one: behind "a." a second dot is refused, behind "ab" it is accepted.
                const char16_t here = text[size_t(std::clamp(pos, 0, length - 1))];
                const char16_t next = text[size_t(std::clamp(pos + 1, 0, length - 1))];
                return here != u'.' && next != u'.' ? ch : char16_t(0);
            }
            return 0;
        default:
            return 0;
        }
    }

    InputContentType InputField_get_contentType(InputField* self) { return self->m_ContentType; }
    void InputField_set_contentType(InputField* self, InputContentType value)
    {
        if (value == self->m_ContentType)
            return;
        self->m_ContentType = value;
        ApplyContentType(self);
    }
    InputLineType InputField_get_lineType(InputField* self) { return self->m_LineType; }
    void InputField_set_lineType(InputField* self, InputLineType value)
    {
        if (value == self->m_LineType)
            return;
        self->m_LineType = value;
        // The new line type is already stored and survives, since a switch to Custom applies no
        // preset. Standard and Autocorrected make no switch, so the wrap mode is set by the call
        // after it.
        SwitchToCustomUnlessStandard(self);
        ApplyLineWrapping(self);
    }
    InputType InputField_get_inputType(InputField* self) { return self->m_InputType; }
    void InputField_set_inputType(InputField* self, InputType value)
    {
        if (value == self->m_InputType)
            return;
        self->m_InputType = value;
        SwitchToCustom(self);
    }
    int32_t InputField_get_keyboardType(InputField* self) { return self->m_KeyboardType; }
    void InputField_set_keyboardType(InputField* self, int32_t value)
    {
        if (value == self->m_KeyboardType)
            return;
        self->m_KeyboardType = value;
        SwitchToCustom(self);
    }
    CharacterValidation InputField_get_characterValidation(InputField* self) { return self->m_CharacterValidation; }
    void InputField_set_characterValidation(InputField* self, CharacterValidation value)
    {
        if (value == self->m_CharacterValidation)
            return;
        self->m_CharacterValidation = value;
        SwitchToCustom(self);
    }
    int32_t InputField_get_characterLimit(InputField* self) { return self->m_CharacterLimit; }
    void InputField_set_characterLimit(InputField* self, int32_t value)
    {
        // Negative limits become 0, which means no limit. Text that is already longer is not cut
        // here; the limit acts on later input.
        value = std::max(0, value);
        if (value == self->m_CharacterLimit)
            return;
        self->m_CharacterLimit = value;
        InputField_RefreshLabel(self);
        if (self->m_Keyboard != nullptr)
            TouchScreenKeyboard_set_characterLimit(self->m_Keyboard, value);
    }
    bool InputField_get_multiLine(InputField* self)
    {
        return self->m_LineType == InputLineType::MultiLineSubmit || self->m_LineType == InputLineType::MultiLineNewline;
    }
    bool InputField_get_readOnly(InputField* self) { return self->m_ReadOnly; }
    void InputField_set_readOnly(InputField* self, bool value) { self->m_ReadOnly = value; }
    // Other platforms have no native input to show, so the answer there is true whatever was
    // stored.
    bool InputField_get_hideMobileInput(InputField* self) { return IsMobilePlatform(Application_get_platform()) ? self->m_HideMobileInput : true; }
    void InputField_set_hideMobileInput(InputField* self, bool value) { self->m_HideMobileInput = value; }
    Text* InputField_get_textComponent(InputField* self) { return self->m_TextComponent; }
    void InputField_set_textComponent(InputField* self, Text* value)
    {
        if (Alive(self->m_TextComponent))
        {
            ListenToText(self, false);
        }
        if ((value == nullptr && self->m_TextComponent == nullptr) || (self->m_TextComponent != nullptr && Same(self->m_TextComponent, value)))
            return;
        self->m_TextComponent = value;
        // The wrap mode is kept by the text component, so a newly assigned one must be given the
        // mode that fits the field's line type.
        ApplyLineWrapping(self);
        if (Alive(self->m_TextComponent))
        {
            ListenToText(self, true);
        }
    }
    Graphic* InputField_get_placeholder(InputField* self) { return self->m_Placeholder; }
    void InputField_set_placeholder(InputField* self, Graphic* value)
    {
        if ((value == nullptr && self->m_Placeholder == nullptr) || (self->m_Placeholder != nullptr && Same(self->m_Placeholder, value)))
            return;
        self->m_Placeholder = value;
    }
    Events::VeltoEvent1* InputField_get_onEndEdit(InputField* self) { return self->m_OnEndEdit; }
    Events::VeltoEvent1* InputField_get_onValueChanged(InputField* self) { return self->m_OnValueChanged; }
    void InputField_set_onValidateInput(InputField* self, managed::Delegate* value) { self->m_OnValidateInput = value; }
    float InputField_get_caretBlinkRate(InputField* self) { return self->m_CaretBlinkRate; }
    void InputField_set_caretBlinkRate(InputField* self, float value)
    {
        if (value == self->m_CaretBlinkRate)
            return;
        self->m_CaretBlinkRate = value;
        // A running blink routine reads the new rate by itself. The call is for the other cases: a
        // rate raised from 0 needs a routine started, and a rate of 0 needs the caret left
        // visible.
        if (self->m_HasFocus)
            StartBlinking(self);
    }
    Color InputField_get_caretColor(InputField* self)
    {
        // Without a colour of its own the caret takes the text's current colour.
        return self->m_CustomCaretColor || !Alive(self->m_TextComponent) ? self->m_CaretColor : Graphic_get_color(self->m_TextComponent);
    }
    void InputField_set_caretColor(InputField* self, Color value)
    {
        if (SameColour(value, self->m_CaretColor))
            return;
        self->m_CaretColor = value;
        RequestCaretRebuild(self);
    }
    bool InputField_get_isFocused(InputField* self) { return self->m_HasFocus; }
    bool InputField_get_wasCancelled(InputField* self) { return self->m_Cancelled; }
    TouchScreenKeyboard* InputField_get_keyboard(InputField* self) { return self->m_Keyboard; }

    managed::String* InputField_get_compositionString()
    {
        // The module's input source is asked first, so a replaced one can supply the composition;
        // the engine's input is the fallback when there is no event system, module or source.
        if (BaseInput* input = CurrentInput(); Alive(input))
            return CallVirtual<managed::String*>(g_Source.compositionString, input);
        return Input_get_compositionString();
    }

    int32_t InputField_get_caretPosition(InputField* self) { return FocusIndex(self); }
    void InputField_set_caretPosition(InputField* self, int32_t value)
    {
        // With both ends at one place there is no selection left.
        InputField_set_anchorPosition(self, value);
        InputField_set_focusPosition(self, value);
    }
    int32_t InputField_get_anchorPosition(InputField* self) { return AnchorIndex(self); }
    void InputField_set_anchorPosition(InputField* self, int32_t value)
    {
        // Positions read through the getters include the composition's length while the setters
        // store positions in m_Text, so scripts cannot move the ends until the composition is
        // finished.
        if (CompositionLength() != 0)
            return;
        SetAnchorIndex(self, value);
    }
    int32_t InputField_get_focusPosition(InputField* self) { return FocusIndex(self); }
    void InputField_set_focusPosition(InputField* self, int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        SetFocusIndex(self, value);
    }
    int32_t InputField_get_selectionAnchorIndex(InputField* self) { return AnchorIndex(self); }
    int32_t InputField_get_selectionFocusIndex(InputField* self) { return FocusIndex(self); }

    // ---- Editing ----
    void InputField_StartEditing(InputField* self)
    {
        if (!TextReady(self) || !UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
            return;
        // Already editing, but the keyboard was put away: it is brought back with the current
        // text, and no new edit begins.
        if (self->m_HasFocus && self->m_Keyboard != nullptr && !TouchScreenKeyboard_get_active(self->m_Keyboard))
        {
            TouchScreenKeyboard_set_active(self->m_Keyboard, true);
            TouchScreenKeyboard_set_text(self->m_Keyboard, self->m_Text);
        }
        // Only a request. LateUpdate starts the edit, so several requests in one frame, say from a
        // select and a click, lead to a single start, and m_HasFocus stays false for the rest of
        // the event handling.
        self->m_ActivatePending = true;
    }

    void InputField_StopEditing(InputField* self)
    {
        // Ends an edit at most once. m_HasFocus is cleared before any event is raised, so a
        // handler that stops the edit again returns here.
        if (!self->m_HasFocus)
            return;
        self->m_FocusTransitionDone = false;
        self->m_HasFocus = false;
        if (Alive(self->m_Placeholder))
            Behaviour_set_enabled(self->m_Placeholder, Length(self->m_Text) == 0);
        // A field that is no longer interactable or has lost its text component ends without
        // restoring the text and without the end-edit event.
        if (Alive(self->m_TextComponent) && Selectable_IsInteractable(self))
        {
            // Done while the keyboard is still held, so that the restored text is passed on to it,
            // and before the end-edit event, so that handlers get the final text. The cancelled
            // flag stays set until the next edit begins, so they can also ask for it.
            if (self->m_Cancelled)
                InputField_set_text(self, self->m_TextBeforeEdit);
            if (self->m_Keyboard != nullptr)
            {
                TouchScreenKeyboard_set_active(self->m_Keyboard, false);
                self->m_Keyboard = nullptr;
            }
            self->m_AnchorPos = self->m_FocusPos = 0;
            NotifyEndEdit(self);
            SetCompositionMode(0);
        }
        // Without focus the rebuild writes an empty mesh, which removes the caret or highlight.
        RequestCaretRebuild(self);
    }

    void InputField_SelectAll(InputField* self)
    {
        // The anchor goes to the end and the focus to the start. The label scrolls to the focus,
        // so a long text shows its beginning.
        SetAnchorIndex(self, Length(self->m_Text));
        SetFocusIndex(self, 0);
    }

    bool InputField_ProcessEvent(InputField* self, Event* event) { return HandleKey(self, event) == EditState::Finish; }

    void InputField_OnUpdateSelected(InputField* self, BaseEventData* eventData)
    {
        if (!self->m_HasFocus)
            return;
        bool consumed = false;
        // Empties the event queue into the one event object the field keeps; each pop overwrites
        // it, so nothing may hold on to it from one round to the next.
        while (Event_PopEvent(self->m_PendingEvent))
        {
            Event* event = self->m_PendingEvent;
            if (Event_get_rawType(event) == int32_t(EventType::KeyDown))
            {
                consumed = true;
                if (HandleKey(self, event) == EditState::Finish)
                {
                    InputField_StopEditing(self);
                    // Events behind the one that ended the edit stay in the queue and are not
                    // typed into the field.
                    break;
                }
            }
            const int32_t type = Event_get_type(event);
            if (type == int32_t(EventType::ValidateCommand) || type == int32_t(EventType::ExecuteCommand))
            {
                managed::String* name = Event_get_commandName(event);
                // Both the validation and the execution of the command select everything; the text
                // does not change by it, so doing it twice has no further effect.
                if (name != nullptr && managed::StringEquals(name, kInputSelectAllCommand))
                {
                    InputField_SelectAll(self);
                    consumed = true;
                }
            }
        }
        // One refresh for the whole batch. Insert and the left and right moves rely on it, since
        // they do not refresh the label themselves.
        if (consumed)
            InputField_RefreshLabel(self);
        if (eventData != nullptr)
            AbstractEventData_Use(eventData);
    }

    void InputField_OnPointerDown(InputField* self, PointerEventData* eventData)
    {
        if (!CanDrag(self, eventData))
            return;
        EventSystem_SetSelectedGameObject(EventSystem_get_current(), Component_get_gameObject(self), eventData);
        // Read after the field was selected. Starting an edit is put off to LateUpdate, so on the
        // first press this is still false and the press only leads to an edit; only a press in a
        // field already being edited places the caret.
        const bool hadFocus = self->m_HasFocus;
        Selectable_OnPointerDownBase(self, eventData);
        // With a touch keyboard that is missing or put away, the press asks for the keyboard
        // instead of placing the caret.
        if (KeyboardSupported() && (self->m_Keyboard == nullptr || !TouchScreenKeyboard_get_active(self->m_Keyboard)))
        {
            InputField_OnSelect(self, eventData);
            return;
        }
        if (hadFocus)
        {
            // The hit test answers within the visible slice, so the window's start is added:
            // character 3 in a window starting at 10 is position 13.
            const int32_t i = InputField_CharacterAtPosition(self, LocalPoint(self, eventData)) + self->m_VisibleStart;
            SetAnchorIndex(self, i);
            SetFocusIndex(self, i);
        }
        InputField_RefreshLabel(self);
        AbstractEventData_Use(eventData);
    }

    void InputField_OnPointerClick(InputField* self, PointerEventData* eventData)
    {
        if (eventData->button == InputButton::Left)
            InputField_StartEditing(self);
    }
    void InputField_OnBeginDrag(InputField* self, PointerEventData* eventData)
    {
        if (CanDrag(self, eventData))
            self->m_Dragging = true;
    }
    void InputField_OnEndDrag(InputField* self, PointerEventData* eventData)
    {
        if (CanDrag(self, eventData))
            self->m_Dragging = false;
    }
    void InputField_OnDrag(InputField* self, PointerEventData* eventData)
    {
        if (!CanDrag(self, eventData))
            return;
        // Only the focus follows the pointer; the anchor stays where the press put it, which makes
        // the selection.
        SetFocusIndex(self, InputField_CharacterAtPosition(self, LocalPoint(self, eventData)) + self->m_VisibleStart);
        RequestCaretRebuild(self);
        self->m_DragOutside = !RectTransformUtility_RectangleContainsScreenPoint(Graphic_get_rectTransform(self->m_TextComponent), eventData->position,
                                                                                  PointerEventData_get_pressEventCamera(eventData));
        // While the pointer stays outside, one routine scrolls on. The handle prevents a second
        // one at the next drag event.
        if (self->m_DragOutside && self->m_DragRoutine == nullptr)
        {
            managed::Iterator routine = DragScroll(self, eventData);
            self->m_DragRoutine = routine.Get();  // marks it running before the first step
            managed::Object* handle = MonoBehaviour_StartCoroutine(self, routine.Get());
            // The first step runs inside the start call. If the loop ended at once it has already
            // cleared the field, and storing the handle then would make every later drag believe
            // that a routine is still running.
            if (self->m_DragRoutine != nullptr)
                self->m_DragRoutine = handle;
        }
        AbstractEventData_Use(eventData);
    }

    void InputField_OnSelect(InputField* self, BaseEventData* eventData)
    {
        Selectable_OnSelectBase(self, eventData);
        if (ActivateOnSelect(self))
            InputField_StartEditing(self);
    }
    void InputField_OnDeselect(InputField* self, BaseEventData* eventData)
    {
        InputField_StopEditing(self);
        Selectable_OnDeselectBase(self, eventData);
    }
    void InputField_OnSubmit(InputField* self, BaseEventData*)
    {
        if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
            return;
        // Like StartEditing this only asks for an edit, which LateUpdate begins.
        if (!self->m_HasFocus)
            self->m_ActivatePending = true;
    }

    void InputField_LateUpdate(InputField* self)
    {
        if (self->m_ActivatePending)
        {
            self->m_ActivatePending = false;
            if (!self->m_HasFocus)
            {
                BeginEditing(self);
                // The keyboard was opened only now, so its text and status are first read in the
                // next frame.
                return;
            }
        }
        // Without a touch keyboard there is nothing to follow here; key events are handled in
        // OnUpdateSelected.
        if (!KeyboardSupported() || !self->m_HasFocus)
            return;
        SyncCaretRect(self);
        TouchScreenKeyboard* keyboard = self->m_Keyboard;
        // While the status is 0 the keyboard's text and selection are followed. Any other status,
        // or no keyboard at all, ends the edit further down.
        if (keyboard != nullptr && TouchScreenKeyboard_get_status(keyboard) == 0)
        {
            managed::String* typed = TouchScreenKeyboard_get_text(keyboard);
            if (!Equal(self->m_Text, typed))
            {
                // A read-only field overwrites the keyboard's text with its own, so what was typed
                // disappears.
                if (self->m_ReadOnly)
                    TouchScreenKeyboard_set_text(keyboard, self->m_Text);
                else
                {
                    const managed::String* before = self->m_Text;
                    const Text16 input = Chars(typed);
                    Text16 text;
                    for (char16_t c : input)
                    {
                        // Carriage return and code 3 become line feed, as for typed keys, before
                        // the validator sees them.
                        if (c == 13 || c == 3)
                            c = 10;
                        // The text accepted so far is stored at each round, because the validator
                        // is handed the field's text, and because it is what remains if a line
                        // break ends the edit below.
                        self->m_Text = Make(text);
                        if (self->m_OnValidateInput != nullptr || self->m_CharacterValidation != CharacterValidation::None)
                            c = Validated(self, self->m_Text, int32_t(text.size()), c);
                        if (self->m_LineType == InputLineType::MultiLineSubmit && c == 10)
                        {
                            // Editing ends with the text before the line break: a text that differs
                            // from the field's is a change like any other.
                            TouchScreenKeyboard_set_text(keyboard, self->m_Text);
                            if (!Equal(const_cast<managed::String*>(before), self->m_Text))
                                NotifyValueChanged(self);
                            InputField_OnDeselect(self, nullptr);
                            return;
                        }
                        if (c != 0)
                            text.push_back(c);
                    }
                    // Cut after validation, so only accepted characters count towards the limit
                    // here.
                    if (self->m_CharacterLimit > 0 && text.size() > size_t(self->m_CharacterLimit))
                        text.resize(size_t(self->m_CharacterLimit));
                    // Stored before the positions are set, which are clamped to its length. If the
                    // keyboard can tell its selection that is used, otherwise the caret goes to
                    // the end.
                    self->m_Text = Make(text);
                    if (TouchScreenKeyboard_get_canGetSelection())
                        PullKeyboardSelection(self);
                    else
                    {
                        SetFocusIndex(self, int32_t(text.size()));
                        SetAnchorIndex(self, int32_t(text.size()));
                    }
                    // If validation or the limit changed something the keyboard has to learn it,
                    // or its text would differ again in every frame and raise a change each time.
                    // After "12a" in an integer field it is set to "12".
                    if (!Equal(self->m_Text, typed))
                        TouchScreenKeyboard_set_text(keyboard, self->m_Text);
                    NotifyChangeAndRefresh(self);
                }
            }
            else if (self->m_HideMobileInput && TouchScreenKeyboard_get_canSetSelection())
                TouchScreenKeyboard_set_selection(keyboard, RangeInt{AnchorIndex(self), FocusIndex(self) - AnchorIndex(self)});
            else if (TouchScreenKeyboard_get_canGetSelection() && !self->m_HideMobileInput)
                PullKeyboardSelection(self);
            // Read again because the handlers called above may have closed the keyboard. Status 2
            // counts as cancelled, so the deselect below restores the earlier text.
            if (TouchScreenKeyboard_get_status(keyboard) == 0)
                return;
            if (TouchScreenKeyboard_get_status(keyboard) == 2)
                self->m_Cancelled = true;
            InputField_OnDeselect(self, nullptr);
            return;
        }
        if (keyboard != nullptr)
        {
            // The last text is taken before the deselect, since StopEditing reports the text and
            // then lets go of the keyboard. It goes through set_text and so is cleaned, validated
            // and reported.
            if (!self->m_ReadOnly)
                InputField_set_text(self, TouchScreenKeyboard_get_text(keyboard));
            if (TouchScreenKeyboard_get_status(keyboard) == 2)
                self->m_Cancelled = true;
        }
        InputField_OnDeselect(self, nullptr);
    }

    managed::String* InputField_get_clipboard() { return GUIUtility_get_systemCopyBuffer(); }
    void InputField_set_clipboard(managed::String* value) { GUIUtility_set_systemCopyBuffer(value); }

    // ---- Label and caret ----
    void InputField_OnEnable(InputField* self)
    {
        Selectable_OnEnable(self);
        // Loaded data or a script may have left null; the rest of the code passes m_Text on as a
        // string.
        if (self->m_Text == nullptr)
            self->m_Text = managed::StringEmpty();
        self->m_VisibleStart = 0;
        self->m_VisibleEnd = Length(self->m_Text);
        if (Alive(self->m_CaretRenderer))
            RefreshCaretMaterial(self);
        if (Alive(self->m_TextComponent))
        {
            // Undone by OnDisable, so each enable registers the callbacks once.
            ListenToText(self, true);
            InputField_RefreshLabel(self);
        }
    }

    void InputField_OnDisable(InputField* self)
    {
        self->m_BlinkRoutine = nullptr;
        // Has to come before the unregistering below: stopping an edit queues another caret
        // rebuild, which would otherwise stay in the registry for a disabled field. The end-edit
        // event can be raised from here.
        InputField_StopEditing(self);
        if (Alive(self->m_TextComponent))
        {
            ListenToText(self, false);
        }
        CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(self);
        if (Alive(self->m_CaretRenderer))
            CanvasRenderer_Clear(self->m_CaretRenderer);
        // The field owns the mesh and destroys it; the pointer is cleared so that get_mesh makes a
        // new one when it is next needed. The caret object itself is kept.
        if (Alive(self->m_Mesh))
            Object_DestroyImmediate(self->m_Mesh);
        self->m_Mesh = nullptr;
        Selectable_OnDisable(self);
    }

    // Brings the label into line with text, composition, password mode and scroll position. It
    // lays out the whole text in the field's own generator, picks the window around the focus and
    // gives only that slice to the text component.
    void InputField_RefreshLabel(InputField* self)
    {
        // Setting the component's text marks its vertices dirty, and this method is registered as
        // a callback for that. The flag makes the nested call return; without it the refresh would
        // call itself.
        if (!TextReady(self) || self->m_UpdatingLabel)
            return;
        self->m_UpdatingLabel = true;
        Text16 full = Chars(self->m_Text);
        const Text16 composition = Chars(InputField_get_compositionString());
        // The composition is inserted into the shown copy only; m_Text stays as it is until the
        // input method delivers characters.
        if (!composition.empty())
            full.insert(size_t(std::clamp(self->m_AnchorPos, 0, int32_t(full.size()))), composition);
        // One asterisk for each character, so positions and the window fit the hidden text as
        // well.
        Text16 shown = self->m_InputType == InputType::Password ? Text16(full.size(), self->m_AsteriskChar) : full;
        const bool empty = full.empty();
        if (Alive(self->m_Placeholder))
            Behaviour_set_enabled(self->m_Placeholder, empty);
        // An unfocused field starts from the beginning of the text again, wherever the edit had
        // scrolled to.
        if (!self->m_HasFocus)
        {
            self->m_VisibleStart = 0;
            self->m_VisibleEnd = Length(self->m_Text);
        }
        if (!empty)
        {
            Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self->m_TextComponent));
            TextGenerationSettings settings = Text_GetGenerationSettings(self->m_TextComponent, Rect_get_size(&rect));
            // Characters outside the rect must be laid out too, since ScrollToIndex needs the
            // measures of the text beyond the window.
            settings.generateOutOfBounds = true;
            (void)TextGenerator_PopulateWithErrors(InputField_get_labelGenerator(self), Make(shown), settings, Component_get_gameObject(self));
            ScrollToIndex(self, FocusIndex(self));
            const size_t start = size_t(std::clamp(self->m_VisibleStart, 0, int32_t(shown.size())));
            // The window may be out of date for a shorter text, so both ends are clamped and the
            // end never lies before the start. From "abcdef" with a window of 2 to 5 the label
            // gets "cde".
            const size_t end = size_t(std::clamp(std::min(self->m_VisibleEnd, int32_t(shown.size())), int32_t(start), int32_t(shown.size())));
            shown = shown.substr(start, end - start);
            ShowCaret(self);
        }
        Text_set_text(self->m_TextComponent, Make(shown));
        RequestCaretRebuild(self);
        self->m_UpdatingLabel = false;
    }

    void InputField_Rebuild(InputField* self, int32_t stage)
    {
        if (stage == kLatePreRender)
            RebuildCaretMesh(self);
    }

    void InputField_FillCaretMesh(InputField* self, Mesh* mesh)
    {
        VertexHelper* vh = VertexHelper_New();
        struct Disposer
        {
            // The destructor returns the helper on every way out, also when something between
            // throws.
            VertexHelper* vh;
            ~Disposer() { VertexHelper_Dispose(vh); }
        } disposer{vh};
        if (self->m_HasFocus && Alive(self->m_TextComponent))
        {
            // The text's vertices are moved to whole pixels in the same way, so the caret and
            // highlight keep their place relative to the letters.
            const Vector2 offset = Graphic_PixelAdjustPoint(self->m_TextComponent, Vector2{0.0f, 0.0f});
            if (!HasSelection(self))
                BuildCaretQuad(self, vh, offset);
            else
                InputField_BuildSelectionQuads(self, vh, offset);
        }
        VertexHelper_WriteToMesh(vh, mesh);
    }

    // Adds one rectangle for each line the selection touches, in the text component's generator,
    // hence relative to m_VisibleStart. With lines starting at 0, 6 and 12 and a selection from 3
    // to 12, last is 11 and the quads cover characters 3 to 5 and 6 to 11.
    void InputField_BuildSelectionQuads(InputField* self, VertexHelper* vh, Vector2 offset)
    {
        const int32_t a = std::max(0, AnchorIndex(self) - self->m_VisibleStart);
        const int32_t b = std::max(0, FocusIndex(self) - self->m_VisibleStart);
        int32_t start = std::min(a, b);
        const int32_t last = std::max(a, b) - 1;
        TextGenerator* gen = Text_get_cachedTextGenerator(self->m_TextComponent);
        if (gen == nullptr || LineCount(gen) < 1)
            return;
        const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
        Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self->m_TextComponent));
        int32_t line = LineOfCharacter(start, gen);
        int32_t lineEnd = LineEndIndex(gen, line);
        const UIVertex vertex = TemplateVertex(Color32_FromColor(self->m_SelectionColor));
        const int32_t count = CharCount(gen);
        for (int32_t c = start; c <= last && c < count; ++c)
        {
            // Only the last character of a line or of the selection closes a rectangle; those
            // between are passed over.
            if (c != lineEnd && c != last)
                continue;
            const UICharInfo first = CharAt(gen, start);
            const UICharInfo end = CharAt(gen, c);
            const UILineInfo info = LineAt(gen, std::min(line, LineCount(gen) - 1));
            const Vector2 p{first.cursorPos.x / ppu, info.topY / ppu};
            Vector2 q{(end.cursorPos.x + end.charWidth) / ppu, p.y - float(info.height) / ppu};
            // A character that ends outside the rect, on either side, lets the highlight run to
            // the right edge.
            if (q.x > Rect_get_xMax(&rect) || q.x < rect.x)
                q.x = Rect_get_xMax(&rect);
            // Vertices are appended to what the helper already holds, so the triangle indices
            // start from its count before this quad; the two triangles share the diagonal from
            // corner 0 to corner 2.
            const int32_t firstVertex = VertexHelper_get_vertexCount(vh);
            const Vector2 corners[4] = {{p.x, q.y}, {q.x, q.y}, {q.x, p.y}, {p.x, p.y}};
            for (const Vector2& corner : corners)
            {
                UIVertex v = vertex;
                v.position = Vector3{corner.x + offset.x, corner.y + offset.y, 0.0f};
                VertexHelper_AddVertex(vh, v);
            }
            VertexHelper_AddTriangle(vh, firstVertex, firstVertex + 1, firstVertex + 2);
            VertexHelper_AddTriangle(vh, firstVertex + 2, firstVertex + 3, firstVertex);
            // The next rectangle starts at the first character of the following line.
            start = c + 1;
            ++line;
            lineEnd = LineEndIndex(gen, line);
        }
    }

    // The caret is shown for the first half of each period. At a rate of 2 a period lasts 0.5 s:
    // after 0.1 s it is shown, after 0.3 s hidden, after 0.6 s shown again. A rate of 0 or less
    // means no blinking, and the early return also avoids the division by 0.
    bool InputField_CaretShownAt(float rate, float elapsed)
    {
        if (rate <= 0.0f)
            return true;
        const float period = 1.0f / rate;
        return std::fmod(elapsed, period) < period * 0.5f;
    }

    // Line under a point of the text's local space, with y growing upwards and lines listed from
    // the top. It can give -1 above the first line and the line count below the last;
    // CharacterAtPosition turns those into the start and end of the visible text.
    int32_t InputField_LineAtPosition(InputField* self, Vector2 point, TextGenerator* gen)
    {
        if (!InputField_get_multiLine(self))
            return 0;
        const float y = point.y * Text_get_pixelsPerUnit(self->m_TextComponent);
        float previousBottom = 0.0f;
        const int32_t count = LineCount(gen);
        for (int32_t i = 0; i < count; ++i)
        {
            const UILineInfo line = LineAt(gen, i);
            const float top = line.topY;
            if (y > top)
                return y > top - 0.5f * (top - previousBottom) ? i - 1 : i;
            const float bottom = top - float(line.height);
            if (y > bottom)
                return i;
            previousBottom = bottom;
        }
        return count;
    }

    // Caret position nearest to a point, counted within the visible slice; callers add
    // m_VisibleStart.
    int32_t InputField_CharacterAtPosition(InputField* self, Vector2 point)
    {
        TextGenerator* gen = Text_get_cachedTextGenerator(self->m_TextComponent);
        if (gen == nullptr || LineCount(gen) == 0)
            return 0;
        const int32_t line = InputField_LineAtPosition(self, point, gen);
        if (line < 0)
            return 0;
        const int32_t visible = TextGenerator_get_characterCountVisible(gen);
        if (line >= LineCount(gen))
            return visible;
        const float ppu = Text_get_pixelsPerUnit(self->m_TextComponent);
        const int32_t end = LineEndIndex(gen, line);
        for (int32_t i = LineAt(gen, line).startCharIdx; i < end && i < visible; ++i)
        {
            const UICharInfo info = CharAt(gen, i);
            const Vector2 c{info.cursorPos.x / ppu, info.cursorPos.y / ppu};
            // Compares the distances to the character's left and right edges. For one at 10 that
            // is 8 wide, x 13 is 3 from the left and 5 from the right, so the caret goes before
            // it; x 15 leads on to the next character.
            if (point.x - c.x < c.x + info.charWidth / ppu - point.x)
                return i;
        }
        return end;
    }

    RectTransform* InputField_get_caretRect(InputField* self) { return self->m_CaretRect; }
    int32_t InputField_get_visibleStart(InputField* self) { return self->m_VisibleStart; }
    int32_t InputField_get_visibleEnd(InputField* self) { return self->m_VisibleEnd; }
    bool InputField_get_caretVisible(InputField* self) { return self->m_CaretVisible; }

    float InputField_get_preferredWidth(InputField* self)
    {
        if (!Alive(self->m_TextComponent))
            return 0.0f;
        // Extents of 0 put no wrapping width on the measurement. The whole text is measured, not
        // the visible slice, and on the generator kept for layout, so the one that is drawn from
        // is not disturbed.
        const TextGenerationSettings settings = Text_GetGenerationSettings(self->m_TextComponent, Vector2{0.0f, 0.0f});
        return TextGenerator_GetPreferredWidth(Text_get_cachedTextGeneratorForLayout(self->m_TextComponent), self->m_Text, settings) /
               Text_get_pixelsPerUnit(self->m_TextComponent);
    }
    float InputField_get_preferredHeight(InputField* self)
    {
        if (!Alive(self->m_TextComponent))
            return 0.0f;
        Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(self->m_TextComponent));
        // The height depends on where lines wrap, so it is measured at the rect's current width.
        const TextGenerationSettings settings = Text_GetGenerationSettings(self->m_TextComponent, Vector2{rect.width, 0.0f});
        return TextGenerator_GetPreferredHeight(Text_get_cachedTextGeneratorForLayout(self->m_TextComponent), self->m_Text, settings) /
               Text_get_pixelsPerUnit(self->m_TextComponent);
    }
}

// First of two passes: creates the classes, the enums and the delegate type so that the member
// declarations can refer to them. The field's class comes first because the others are nested in
// it.
void DeclareUIInputFieldClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    auto klass = DeclareClass<InputField>(image, ns, "InputField", SelectableClass());
    g_InputField = klass.Get();
    auto contentType = DeclareEnum<InputContentType>(image, ns, "ContentType", kClassNestedPublic | kClassSealed, g_InputField);
    // A name's place in this list is its enum value, so the order must match InputContentType; the
    // same holds for the lists of the other enums below.
    const char* contentNames[] = {"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber", "Alphanumeric", "Name", "EmailAddress", "Password", "Pin", "Custom"};
    for (int i = 0; i < 10; ++i)
        contentType.Constant(contentNames[i], InputContentType(i), contentType.Get());
    auto inputType = DeclareEnum<InputType>(image, ns, "InputType", kClassNestedPublic | kClassSealed, g_InputField);
    const char* inputNames[] = {"Standard", "AutoCorrect", "Password"};
    for (int i = 0; i < 3; ++i)
        inputType.Constant(inputNames[i], InputType(i), inputType.Get());
    auto lineType = DeclareEnum<InputLineType>(image, ns, "LineType", kClassNestedPublic | kClassSealed, g_InputField);
    const char* lineNames[] = {"SingleLine", "MultiLineSubmit", "MultiLineNewline"};
    for (int i = 0; i < 3; ++i)
        lineType.Constant(lineNames[i], InputLineType(i), lineType.Get());
    auto validation = DeclareEnum<CharacterValidation>(image, ns, "CharacterValidation", kClassNestedPublic | kClassSealed, g_InputField);
    const char* validationNames[] = {"None", "Integer", "Decimal", "Alphanumeric", "Name", "EmailAddress"};
    for (int i = 0; i < 6; ++i)
        validation.Constant(validationNames[i], CharacterValidation(i), validation.Get());
    auto editState = DeclareEnum<EditState>(image, ns, "EditState", kClassNestedPublic | kClassSealed, g_InputField);
    editState.Constant("Continue", EditState::Continue, editState.Get());
    editState.Constant("Finish", EditState::Finish, editState.Get());
    Class* string = GetCoreClass("System", "String");
    // Both events are closed over string, which fits the single text argument passed when they are
    // invoked.
    g_SubmitEvent = DeclareDerivedClass(image, ns, "SubmitEvent", ClassInflate(Events::VeltoEvent1Definition(), &string, 1),
                                        kClassNestedPublic | kClassSerializable, g_InputField)
                        .Get();
    g_ChangeEvent = DeclareDerivedClass(image, ns, "OnChangeEvent", ClassInflate(Events::VeltoEvent1Definition(), &string, 1),
                                        kClassNestedPublic | kClassSerializable, g_InputField)
                        .Get();
    // Takes text, position and character and returns a character, in the order in which Validated
    // builds its argument list.
    g_ValidateDelegate = DeclareDelegateClass(image, ns, "OnValidateInput", 0, {TypeRef{string}, TypeRef{ClassOf<int32_t>()}, TypeRef{ClassOf<char16_t>()}},
                                              TypeRef{ClassOf<char16_t>()}, g_InputField);
}

// Second pass: binds fields, methods and interfaces to the classes made by
// DeclareUIInputFieldClasses, whose globals must be set by now, and stores the method handles the
// constructor and the virtual calls need.
void DeclareUIInputFieldMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    managed::Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* obsolete = GetCoreClass("System", "ObsoleteAttribute");
    Class* baseInput = ClassOf<BaseInput>();
    // Found by name and argument count, so the methods of BaseInput have to be declared before
    // this runs.
    g_Source.compositionString = ClassGetMethodFromName(baseInput, "get_compositionString", 0);
    g_Source.setImeMode = ClassGetMethodFromName(baseInput, "set_imeCompositionMode", 1);
    g_Source.setCompositionCursor = ClassGetMethodFromName(baseInput, "set_compositionCursorPos", 1);

    ClassBuilder<void>(g_SubmitEvent).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");
    ClassBuilder<void>(g_ChangeEvent).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");

    ClassBuilder<InputField> klass(g_InputField);
    // These events the field handles on its own account. Pointer down, select and deselect are
    // handled too, but there it extends what the Selectable base class does.
    for (EventTriggerType kind : {EventTriggerType::UpdateSelected, EventTriggerType::BeginDrag, EventTriggerType::Drag, EventTriggerType::EndDrag,
                                  EventTriggerType::PointerClick, EventTriggerType::Submit})
        klass.Implements(HandlerInterface(kind));
    klass.Implements(ICanvasElementClass()).Implements(ILayoutElementClass());

    const TypeRef text{TextClass()};
    const TypeRef graphic{GraphicClass()};
    // Saved data and scripts know the managed names in quotes, which often differ from the C++
    // members behind them. A serialized name may change only if the old one is added as a former
    // name; state that exists only while running is marked as not serialized.
    klass.FieldOf("m_Keyboard", &InputField::m_Keyboard, TypeRef{ClassOf<TouchScreenKeyboard>()}, kFieldFamily | kFieldNotSerialized);
    klass.FieldOf("m_TextComponent", &InputField::m_TextComponent, text, kFieldFamily).Attribute(serializeField).Attribute(formerly, {"text"});
    klass.FieldOf("m_Placeholder", &InputField::m_Placeholder, graphic, kFieldFamily).Attribute(serializeField);
    klass.Field("m_ContentType", &InputField::m_ContentType, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_InputType", &InputField::m_InputType, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"inputType"});
    klass.Field("m_AsteriskChar", &InputField::m_AsteriskChar, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"asteriskChar"});
    klass.Field("m_KeyboardType", &InputField::m_KeyboardType, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"keyboardType"});
    klass.Field("m_LineType", &InputField::m_LineType, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_HideMobileInput", &InputField::m_HideMobileInput, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"hideMobileInput"});
    klass.Field("m_CharacterValidation", &InputField::m_CharacterValidation, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"validation"});
    klass.Field("m_CharacterLimit", &InputField::m_CharacterLimit, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"characterLimit"});
    klass.FieldOf("m_OnEndEdit", &InputField::m_OnEndEdit, TypeRef{g_SubmitEvent}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"onSubmit"})
        .Attribute(formerly, {"m_OnSubmit"})
        .Attribute(formerly, {"m_EndEdit"});
    klass.FieldOf("m_OnValueChanged", &InputField::m_OnValueChanged, TypeRef{g_ChangeEvent}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"onValueChange"})
        .Attribute(formerly, {"m_OnValueChange"});
    klass.FieldOf("m_OnValidateInput", &InputField::m_OnValidateInput, TypeRef{g_ValidateDelegate}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"onValidateInput"});
    klass.Field("m_CaretColor", &InputField::m_CaretColor, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_CustomCaretColor", &InputField::m_CustomCaretColor, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_SelectionColor", &InputField::m_SelectionColor, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"selectionColor"});
    klass.Field("m_Text", &InputField::m_Text, kFieldFamily).Attribute(serializeField).Attribute(formerly, {"mValue"});
    klass.Field("m_CaretBlinkRate", &InputField::m_CaretBlinkRate, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_CaretWidth", &InputField::m_CaretWidth, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_ReadOnly", &InputField::m_ReadOnly, kFieldPrivate).Attribute(serializeField);
    klass.Field("m_AnchorPos", &InputField::m_AnchorPos, kFieldFamily | kFieldNotSerialized);
    klass.Field("m_FocusPos", &InputField::m_FocusPos, kFieldFamily | kFieldNotSerialized);
    klass.Field("m_CaretRect", &InputField::m_CaretRect, kFieldFamily | kFieldNotSerialized);
    klass.FieldOf("m_CaretVerts", &InputField::m_CaretVerts, TypeRef{ArrayClassOf(ClassOf<UIVertex>(), 1)}, kFieldFamily | kFieldNotSerialized);
    // Several C++ members have names unlike their managed ones from here on, such as this
    // generator, the focus flag and the visible window, so a search for one name does not find the
    // other.
    klass.Field("m_InputTextCache", &InputField::m_LabelGenerator, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_CachedInputRenderer", &InputField::m_CaretRenderer, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_PreventFontCallback", &InputField::m_UpdatingLabel, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_Mesh", &InputField::m_Mesh, kFieldFamily | kFieldNotSerialized);
    klass.Field("m_AllowInput", &InputField::m_HasFocus, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_ShouldActivateNextUpdate", &InputField::m_ActivatePending, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_UpdateDrag", &InputField::m_Dragging, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_DragPositionOutOfBounds", &InputField::m_DragOutside, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_CaretVisible", &InputField::m_CaretVisible, kFieldFamily | kFieldNotSerialized);
    klass.FieldOf("m_BlinkCoroutine", &InputField::m_BlinkRoutine, TypeRef{ClassOf<Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_BlinkStartTime", &InputField::m_BlinkStart, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_DrawStart", &InputField::m_VisibleStart, kFieldFamily | kFieldNotSerialized);
    klass.Field("m_DrawEnd", &InputField::m_VisibleEnd, kFieldFamily | kFieldNotSerialized);
    klass.FieldOf("m_DragCoroutine", &InputField::m_DragRoutine, TypeRef{ClassOf<Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_OriginalText", &InputField::m_TextBeforeEdit, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_WasCanceled", &InputField::m_Cancelled, kFieldPrivate | kFieldNotSerialized);
    klass.Field("m_HasDoneFocusTransition", &InputField::m_FocusTransitionDone, kFieldPrivate | kFieldNotSerialized);
    klass.FieldOf("m_ProcessingEvent", &InputField::m_PendingEvent, TypeRef{EventClass()}, kFieldPrivate | kFieldNotSerialized);

    klass.InstanceMethod<&InputField_ctor>(".ctor");
    klass.InstanceMethod<&InputField_get_mesh>("get_mesh", kMethodPublic);
    klass.InstanceMethod<&InputField_get_labelGenerator>("get_cachedInputTextGenerator", kMethodPublic);
    klass.Method<&InputField_get_compositionString>("get_compositionString", kMethodPublic);
    klass.InstanceMethod<&InputField_get_hideMobileInput>("get_shouldHideMobileInput");
    klass.InstanceMethod<&InputField_set_hideMobileInput>("set_shouldHideMobileInput");
    klass.InstanceMethod<&ActivateOnSelect>("get_shouldActivateOnSelect");
    klass.InstanceMethod<&InputField_get_text>("get_text");
    klass.InstanceMethod<&InputField_set_text>("set_text");
    klass.InstanceMethod<&InputField_get_isFocused>("get_isFocused");
    klass.InstanceMethod<&InputField_get_caretBlinkRate>("get_caretBlinkRate");
    klass.InstanceMethod<&InputField_set_caretBlinkRate>("set_caretBlinkRate");
    klass.InstanceMethod<&GetCaretWidth>("get_caretWidth");
    klass.InstanceMethod<&SetCaretWidth>("set_caretWidth");
    klass.InstanceMethod<&InputField_get_textComponent>("get_textComponent").Returns(TextClass());
    klass.InstanceMethod<&InputField_set_textComponent>("set_textComponent").Param(0, TextClass());
    klass.InstanceMethod<&InputField_get_placeholder>("get_placeholder").Returns(GraphicClass());
    klass.InstanceMethod<&InputField_set_placeholder>("set_placeholder").Param(0, GraphicClass());
    klass.InstanceMethod<&InputField_get_caretColor>("get_caretColor");
    klass.InstanceMethod<&InputField_set_caretColor>("set_caretColor");
    klass.InstanceMethod<&GetCustomCaretColor>("get_customCaretColor");
    klass.InstanceMethod<&SetCustomCaretColor>("set_customCaretColor");
    klass.InstanceMethod<&GetSelectionColor>("get_selectionColor");
    klass.InstanceMethod<&SetSelectionColor>("set_selectionColor");
    klass.InstanceMethod<&GetOnEndEditThunk>("get_onEndEdit").Returns(g_SubmitEvent);
    klass.InstanceMethod<&SetOnEndEditThunk>("set_onEndEdit").Param(0, g_SubmitEvent);
    // The older property name shares its accessors with onValueChanged below, so listeners added
    // through either end up on the same event.
    klass.InstanceMethod<&GetOnValueChangedThunk>("get_onValueChange")
        .Returns(g_ChangeEvent)
        .Attribute(obsolete, {AttributeArgument("onValueChange has been renamed to onValueChanged")});
    klass.InstanceMethod<&SetOnValueChangedThunk>("set_onValueChange")
        .Param(0, g_ChangeEvent)
        .Attribute(obsolete, {AttributeArgument("onValueChange has been renamed to onValueChanged")});
    klass.InstanceMethod<&GetOnValueChangedThunk>("get_onValueChanged").Returns(g_ChangeEvent);
    klass.InstanceMethod<&SetOnValueChangedThunk>("set_onValueChanged").Param(0, g_ChangeEvent);
    klass.InstanceMethod<&GetValidateThunk>("get_onValidateInput").Returns(g_ValidateDelegate);
    klass.InstanceMethod<&SetValidateThunk>("set_onValidateInput").Param(0, g_ValidateDelegate);
    klass.InstanceMethod<&InputField_get_characterLimit>("get_characterLimit");
    klass.InstanceMethod<&InputField_set_characterLimit>("set_characterLimit");
    klass.InstanceMethod<&InputField_get_contentType>("get_contentType");
    klass.InstanceMethod<&InputField_set_contentType>("set_contentType");
    klass.InstanceMethod<&InputField_get_lineType>("get_lineType");
    klass.InstanceMethod<&InputField_set_lineType>("set_lineType");
    klass.InstanceMethod<&InputField_get_inputType>("get_inputType");
    klass.InstanceMethod<&InputField_set_inputType>("set_inputType");
    klass.InstanceMethod<&InputField_get_keyboard>("get_touchScreenKeyboard");
    klass.InstanceMethod<&InputField_get_keyboardType>("get_keyboardType");
    klass.InstanceMethod<&InputField_set_keyboardType>("set_keyboardType");
    klass.InstanceMethod<&InputField_get_characterValidation>("get_characterValidation");
    klass.InstanceMethod<&InputField_set_characterValidation>("set_characterValidation");
    klass.InstanceMethod<&InputField_get_readOnly>("get_readOnly");
    klass.InstanceMethod<&InputField_set_readOnly>("set_readOnly");
    klass.InstanceMethod<&InputField_get_multiLine>("get_multiLine");
    klass.InstanceMethod<&GetAsterisk>("get_asteriskChar");
    klass.InstanceMethod<&SetAsterisk>("set_asteriskChar");
    klass.InstanceMethod<&InputField_get_wasCancelled>("get_wasCanceled");
    klass.InstanceMethod<&HasSelectionThunk>("get_hasSelection", kMethodPublic);
    klass.InstanceMethod<&InputField_get_caretPosition>("get_caretPosition");
    klass.InstanceMethod<&InputField_set_caretPosition>("set_caretPosition");
    klass.InstanceMethod<&InputField_get_anchorPosition>("get_selectionAnchorPosition");
    klass.InstanceMethod<&InputField_set_anchorPosition>("set_selectionAnchorPosition");
    klass.InstanceMethod<&InputField_get_focusPosition>("get_selectionFocusPosition");
    klass.InstanceMethod<&InputField_set_focusPosition>("set_selectionFocusPosition");
    klass.InstanceMethod<&InputField_ValidateChar>("Validate", kMethodPublic);
    klass.Method<&InputField_get_clipboard>("get_clipboard", kMethodPrivate);
    klass.Method<&InputField_set_clipboard>("set_clipboard", kMethodPrivate);

    // Editing.
    klass.InstanceMethod<&InputField_StartEditing>("ActivateInputField");
    klass.InstanceMethod<&InputField_StopEditing>("DeactivateInputField");
    klass.InstanceMethod<&InputField_SelectAll>("SelectAll", kMethodPublic);
    klass.InstanceMethod<&MoveTextEndThunk>("MoveTextEnd");
    klass.InstanceMethod<&MoveTextStartThunk>("MoveTextStart");
    klass.InstanceMethod<&InputField_ProcessEvent>("ProcessEvent");
    klass.InstanceMethod<&InputField_LateUpdate>("LateUpdate", kMethodPublic);
    // The two virtual methods share the name Append and differ only in the argument type. Their
    // handles are kept from the declaration, so the native code never has to look one up by that
    // ambiguous name.
    g_AppendString = DeclareVirtual<&AppendStringOwn>(klass, "Append", kMethodPublic).Get();
    g_AppendChar = DeclareVirtual<&AppendCharOwn>(klass, "Append", kMethodPublic).Get();
    DeclareVirtual<&InputField_OnUpdateSelected>(klass, "OnUpdateSelected");
    DeclareVirtual<&InputField_OnPointerDown>(klass, "OnPointerDown");
    DeclareVirtual<&InputField_OnPointerClick>(klass, "OnPointerClick");
    DeclareVirtual<&InputField_OnBeginDrag>(klass, "OnBeginDrag");
    DeclareVirtual<&InputField_OnDrag>(klass, "OnDrag");
    DeclareVirtual<&InputField_OnEndDrag>(klass, "OnEndDrag");
    DeclareVirtual<&InputField_OnSelect>(klass, "OnSelect");
    DeclareVirtual<&InputField_OnDeselect>(klass, "OnDeselect");
    DeclareVirtual<&InputField_OnSubmit>(klass, "OnSubmit");
    DeclareVirtual<&DoStateTransitionOwn>(klass, "DoStateTransition", kMethodPublic);

    // Label, caret and layout.
    DeclareVirtual<&InputField_OnEnable>(klass, "OnEnable", kMethodPublic);
    DeclareVirtual<&InputField_OnDisable>(klass, "OnDisable", kMethodPublic);
    klass.InstanceMethod<&ForceLabelUpdate>("ForceLabelUpdate");
    // Kept for the constructor, which makes delegates from these three methods to listen to the
    // text component.
    g_RefreshLabelMethod = klass.InstanceMethod<&InputField_RefreshLabel>("UpdateLabel", kMethodPublic).Get();
    g_RequestCaretRebuildMethod = klass.InstanceMethod<&RequestCaretRebuildThunk>("MarkGeometryAsDirty", kMethodPrivate).Get();
    g_RefreshCaretMaterialMethod = klass.InstanceMethod<&RefreshCaretMaterialThunk>("UpdateCaretMaterial", kMethodPrivate).Get();
    // The canvas registry reaches the field through these interface methods; only Rebuild has work
    // to do.
    DeclareVirtual<&FieldRebuildOwn>(klass, "Rebuild");
    DeclareVirtual<&FieldNothing>(klass, "LayoutComplete");
    DeclareVirtual<&FieldNothing>(klass, "GraphicUpdateComplete");
    klass.InstanceMethod<&ScreenToLocal>("ScreenToLocal", kMethodPublic)
        .Attribute(obsolete, {AttributeArgument("This function is no longer used. Please use RectTransformUtility.ScreenPointToLocalPointInRectangle() instead.")});
    DeclareVirtual<&FieldNothing>(klass, "CalculateLayoutInputHorizontal");
    DeclareVirtual<&FieldNothing>(klass, "CalculateLayoutInputVertical");
    // To the layout system the field has no minimum size, a preferred size measured from its text,
    // no flexible size and priority 1.
    DeclareVirtual<&FieldZero>(klass, "get_minWidth");
    DeclareVirtual<&InputField_get_preferredWidth>(klass, "get_preferredWidth");
    DeclareVirtual<&FieldUnset>(klass, "get_flexibleWidth");
    DeclareVirtual<&FieldZero>(klass, "get_minHeight");
    DeclareVirtual<&InputField_get_preferredHeight>(klass, "get_preferredHeight");
    DeclareVirtual<&FieldUnset>(klass, "get_flexibleHeight");
    DeclareVirtual<&FieldPriority>(klass, "get_layoutPriority");
}
