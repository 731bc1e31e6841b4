/*
 * Implements the text settings record and a tracker that tells texts when their font's texture has
 * been rebuilt. The tracker files each text under its current font in one static dictionary of
 * sets, and keeps a single rebuild handler subscribed while that dictionary has entries. A rebuild
 * event then comes back with the font, which selects the set whose texts are notified.
 * DeclareUIFontDataClasses has to run before DeclareUIFontDataMembers, which fills in the members
 * and creates the dictionary the tracking functions depend on.
 */
#include "ManagedApi/UI/FontData.h"

#include <algorithm>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // The two class handles are set by DeclareUIFontDataClasses; the inflated classes and the
        // method handle below stay null until DeclareUIFontDataMembers.
        managed::Class* g_FontDataClass = nullptr;
        managed::Class* g_FontTrackerClass = nullptr;
        managed::Class* g_FontTrackedDictionary = nullptr;  // Dictionary<Font, HashSet<Text>>
        managed::Class* g_FontTextSet = nullptr;            // HashSet<Text>
        managed::Class* g_FontRebuiltAction = nullptr;         // Action<Font>
        managed::Method* g_FontRebuildMethod = nullptr;
        // The tracker's static state (static data is a root of the collector).
        managed::KeyedStoreObject* s_FontTracked = nullptr;
        // Two separate delegates over the same static method, so taking the handler off again
        // depends on matching by target and method, not by object identity.
        managed::Delegate* s_FontSubscribeHandler = nullptr;
        managed::Delegate* s_FontUnsubscribeHandler = nullptr;

        // Has no fields because the tracker is never instantiated; it only gives the class
        // declaration and its builder a C++ type.
        class FontUpdateTrackerStatics : public managed::Object
        {
        };

        // Makes the delegate on first use and keeps it in the given cache, which is taken by
        // reference so that the static itself is filled. The target is null because the rebuild
        // method is static. g_FontRebuiltAction and g_FontRebuildMethod must be set by then.
        managed::Delegate* FontRebuildHandler(managed::Delegate*& cache)
        {
            if (cache == nullptr)
                cache = managed::DelegateNew(g_FontRebuiltAction, nullptr, g_FontRebuildMethod);
            return cache;
        }

        // The raw lookup takes the address of the key and gives an entry index, negative when the
        // font is absent. That index also selects the value, so it is good only until the
        // dictionary changes.
        managed::KeyedStoreObject* TrackedTextsOf(Font* font)
        {
            const int32_t entry = managed::DictionaryFindRaw(s_FontTracked, &font);
            return entry < 0 ? nullptr : s_FontTracked->m_Values->Elements<managed::KeyedStoreObject*>()[entry];
        }

        // Accessors for the managed properties (no validation, no side effect).
        template <class M, M FontData::*Member>
        M FontDataGet(FontData* self)
        {
            RequireReceiver(self);
            return self->*Member;
        }
        // Stores the value as given, so a minimum size above the font size stands until
        // FontData_OnAfterDeserialize clamps it.
        template <class M, M FontData::*Member>
        void FontDataSet(FontData* self, M value)
        {
            RequireReceiver(self);
            self->*Member = value;
        }
        // Registered as the managed constructor. It sets nothing, so the usual starting values
        // come only from FontData_get_defaultFontData.
        void FontDataNoFields(FontData*) {}
    }

    managed::Class* FontDataClass() { return g_FontDataClass; }
    managed::Class* FontUpdateTrackerClass() { return g_FontTrackerClass; }

    // ---- FontData ---------------------------------------------------------------------------------
    FontData* FontData_New() { return static_cast<FontData*>(managed::ObjectNew(g_FontDataClass)); }

    // Builds a new record on each call, so a caller may change the result without affecting later
    // callers. m_Font is not assigned here; the caller has to choose one.
    FontData* FontData_get_defaultFontData()
    {
        FontData* data = FontData_New();
        data->m_FontSize = 14;
        data->m_LineSpacing = 1.0f;
        data->m_FontStyle = FontStyle::Normal;
        data->m_BestFit = false;
        // The sizes keep the order that deserialization enforces: 10 <= 14 <= 40.
        data->m_MinSize = 10;
        data->m_MaxSize = 40;
        data->m_Alignment = TextAnchor::UpperLeft;
        data->m_HorizontalOverflow = HorizontalWrapMode::Wrap;
        data->m_VerticalOverflow = VerticalWrapMode::Truncate;
        data->m_RichText = true;
        data->m_AlignByGeometry = false;
        return data;
    }

    void FontData_OnBeforeSerialize(FontData*) {}

    // The font size is clamped first because it is the upper bound of the minimum and the lower
    // bound of the maximum; this also keeps each std::clamp range in order, which it requires.
    // With a limit of at least 20, size 20, minimum 30 and maximum 10 become 20, 20 and 20. A size
    // of -5 becomes 0 and forces the minimum to 0.
    void FontData_OnAfterDeserialize(FontData* self)
    {
        RequireReceiver(self);
        self->m_FontSize = std::clamp(self->m_FontSize, 0, kFontDataMaxSize);
        self->m_MinSize = std::clamp(self->m_MinSize, 0, self->m_FontSize);
        self->m_MaxSize = std::clamp(self->m_MaxSize, self->m_FontSize, kFontDataMaxSize);
    }

    // ---- FontUpdateTracker ------------------------------------------------------------------------
    namespace
    {
        // The text's font, null for a null or destroyed text or one without a font.
        Font* TrackedFontOf(Text* text)
        {
            if (!Alive(text))
                return nullptr;
            Font* font = Text_get_font(text);
            // A destroyed font counts as no font, so callers need only a null test.
            return Alive(font) ? font : nullptr;
        }
    }

    // Files the text under the font it has at this moment. A text that changes font must be
    // untracked while it still has the old one and tracked again afterwards, since the font is the
    // only way back to its set. Tracking the same text twice has no further effect.
    void FontUpdateTracker_TrackText(Text* text)
    {
        Font* font = TrackedFontOf(text);
        if (font == nullptr)
            return;
        managed::KeyedStoreObject* texts = TrackedTextsOf(font);
        if (texts == nullptr)
        {
            // Tested before the new entry is added, so only the first font subscribes. One
            // subscription serves every font because the handler receives the font that was
            // rebuilt.
            if (s_FontTracked->m_Count == 0)
                Font_add_textureRebuilt(FontRebuildHandler(s_FontSubscribeHandler));
            texts = managed::DictionaryNew(g_FontTextSet, 0, nullptr);
            // The dictionary holds a reference to the set, so the text added below is visible
            // through it without storing the set again.
            managed::DictionaryAddRaw(s_FontTracked, &font, &texts);
        }
        // The lookup comes first to keep a text from being entered twice and notified twice; a set
        // has no values, hence the null.
        if (managed::DictionaryFindRaw(texts, &text) < 0)
            managed::DictionaryAddRaw(texts, &text, nullptr);
    }

    // Undoes TrackText, again going by the text's current font. With T1 and T2 under font A and T3
    // under B, removing T1 changes only A's set, removing T2 drops A but keeps the subscription,
    // and removing T3 drops B and unsubscribes.
    void FontUpdateTracker_UntrackText(Text* text)
    {
        Font* font = TrackedFontOf(text);
        managed::KeyedStoreObject* texts = font != nullptr ? TrackedTextsOf(font) : nullptr;
        if (texts == nullptr)
            return;
        (void)managed::DictionaryRemoveRaw(texts, &text);
        // An emptied set is dropped at once, so a font in the dictionary has at least one text and
        // the dictionary's count tells whether the subscription is needed.
        if (texts->m_Count > 0)
            return;
        (void)managed::DictionaryRemoveRaw(s_FontTracked, &font);
        if (s_FontTracked->m_Count == 0)
            Font_remove_textureRebuilt(FontRebuildHandler(s_FontUnsubscribeHandler));
    }

    // The handler behind both delegates. A font without tracked texts is ignored, since the event
    // is not limited to tracked fonts.
    void FontUpdateTracker_RebuildForFont(Font* font)
    {
        if (font == nullptr)
            return;
        managed::KeyedStoreObject* texts = TrackedTextsOf(font);
        if (texts == nullptr)
            return;
        // The set's entries in storage order; a free entry is marked -1 in the chain. The fields are
        // read again at each step, so a text that changes the set meanwhile cannot run past it.
        for (int32_t i = 0; i < texts->m_Used; ++i)
        {
            // m_Used also covers freed slots, so m_Count would be the wrong bound: with slots 0 to
            // 2 used and slot 1 freed, the count is 2 and slot 2 would be missed.
            if (texts->m_Next->Elements<int32_t>()[i] == -1)
                continue;
            Text_FontTextureChanged(texts->m_Keys->Elements<Text*>()[i]);
        }
    }

    int32_t FontUpdateTracker_TrackedCount(Font* font)
    {
        managed::KeyedStoreObject* texts = font != nullptr ? TrackedTextsOf(font) : nullptr;
        return texts != nullptr ? texts->m_Count : 0;
    }
    // Gives 0 before the dictionary has been created.
    int32_t FontUpdateTracker_TrackedFontCount() { return s_FontTracked != nullptr ? s_FontTracked->m_Count : 0; }
}

// Creates only the class handles, so that other declarations can refer to them before any members
// exist. Abstract together with sealed is how the runtime's metadata expresses a static class.
void DeclareUIFontDataClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_FontDataClass = DeclareClass<FontData>(image, ns, "FontData", nullptr, kClassPublic | kClassSerializable).Get();
    g_FontTrackerClass = DeclareClass<FontUpdateTrackerStatics>(image, ns, "FontUpdateTracker", nullptr, kClassPublic | kClassAbstract | kClassSealed).Get();
}

void DeclareUIFontDataMembers(managed::Image*)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    managed::Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");

    ClassBuilder<FontData> data(g_FontDataClass);
    // The interface is added only when the core image provides it; the two callbacks are declared
    // below either way.
    if (Class* receiver = ClassFromName(core, "VeltoEngine", "ISerializationCallbackReceiver"))
        data.Implements(receiver);
    // The fields are private, so the first attribute marks them for serialization, and the second
    // carries an earlier name. Both the field names and these strings belong to the saved form and
    // must not be changed casually.
    data.Field("m_Font", &FontData::m_Font, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"font"});
    data.Field("m_FontSize", &FontData::m_FontSize, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"fontSize"});
    data.Field("m_FontStyle", &FontData::m_FontStyle, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"fontStyle"});
    data.Field("m_BestFit", &FontData::m_BestFit, kFieldPrivate).Attribute(serializeField);
    data.Field("m_MinSize", &FontData::m_MinSize, kFieldPrivate).Attribute(serializeField);
    data.Field("m_MaxSize", &FontData::m_MaxSize, kFieldPrivate).Attribute(serializeField);
    data.Field("m_Alignment", &FontData::m_Alignment, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"alignment"});
    data.Field("m_AlignByGeometry", &FontData::m_AlignByGeometry, kFieldPrivate).Attribute(serializeField);
    data.Field("m_RichText", &FontData::m_RichText, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"richText"});
    data.Field("m_HorizontalOverflow", &FontData::m_HorizontalOverflow, kFieldPrivate).Attribute(serializeField);
    data.Field("m_VerticalOverflow", &FontData::m_VerticalOverflow, kFieldPrivate).Attribute(serializeField);
    data.Field("m_LineSpacing", &FontData::m_LineSpacing, kFieldPrivate).Attribute(serializeField);
    data.InstanceMethod<&FontDataNoFields>(".ctor");
    data.Method<&FontData_get_defaultFontData>("get_defaultFontData");
    // Each accessor pair is the same template instantiated with a member pointer, so a type
    // argument that differs from the field's declared type fails to compile.
    data.InstanceMethod<&FontDataGet<Font*, &FontData::m_Font>>("get_font");
    data.InstanceMethod<&FontDataSet<Font*, &FontData::m_Font>>("set_font");
    data.InstanceMethod<&FontDataGet<int32_t, &FontData::m_FontSize>>("get_fontSize");
    data.InstanceMethod<&FontDataSet<int32_t, &FontData::m_FontSize>>("set_fontSize");
    data.InstanceMethod<&FontDataGet<FontStyle, &FontData::m_FontStyle>>("get_fontStyle");
    data.InstanceMethod<&FontDataSet<FontStyle, &FontData::m_FontStyle>>("set_fontStyle");
    data.InstanceMethod<&FontDataGet<bool, &FontData::m_BestFit>>("get_bestFit");
    data.InstanceMethod<&FontDataSet<bool, &FontData::m_BestFit>>("set_bestFit");
    data.InstanceMethod<&FontDataGet<int32_t, &FontData::m_MinSize>>("get_minSize");
    data.InstanceMethod<&FontDataSet<int32_t, &FontData::m_MinSize>>("set_minSize");
    data.InstanceMethod<&FontDataGet<int32_t, &FontData::m_MaxSize>>("get_maxSize");
    data.InstanceMethod<&FontDataSet<int32_t, &FontData::m_MaxSize>>("set_maxSize");
    data.InstanceMethod<&FontDataGet<TextAnchor, &FontData::m_Alignment>>("get_alignment");
    data.InstanceMethod<&FontDataSet<TextAnchor, &FontData::m_Alignment>>("set_alignment");
    data.InstanceMethod<&FontDataGet<bool, &FontData::m_AlignByGeometry>>("get_alignByGeometry");
    data.InstanceMethod<&FontDataSet<bool, &FontData::m_AlignByGeometry>>("set_alignByGeometry");
    data.InstanceMethod<&FontDataGet<bool, &FontData::m_RichText>>("get_richText");
    data.InstanceMethod<&FontDataSet<bool, &FontData::m_RichText>>("set_richText");
    data.InstanceMethod<&FontDataGet<HorizontalWrapMode, &FontData::m_HorizontalOverflow>>("get_horizontalOverflow");
    data.InstanceMethod<&FontDataSet<HorizontalWrapMode, &FontData::m_HorizontalOverflow>>("set_horizontalOverflow");
    data.InstanceMethod<&FontDataGet<VerticalWrapMode, &FontData::m_VerticalOverflow>>("get_verticalOverflow");
    data.InstanceMethod<&FontDataSet<VerticalWrapMode, &FontData::m_VerticalOverflow>>("set_verticalOverflow");
    data.InstanceMethod<&FontDataGet<float, &FontData::m_LineSpacing>>("get_lineSpacing");
    data.InstanceMethod<&FontDataSet<float, &FontData::m_LineSpacing>>("set_lineSpacing");
    // Declared virtual so that the serializer can reach them through the receiver interface.
    DeclareVirtual<&FontData_OnBeforeSerialize>(data, "OnBeforeSerialize");
    DeclareVirtual<&FontData_OnAfterDeserialize>(data, "OnAfterDeserialize");

    // The tracker: its dictionary made by the static initialisation, the two handler caches on
    // first use.
    Class* fontClass = ClassOf<Font>();
    Class* textClass = TextClass();
    // The set class is inflated first because it is the value argument of the dictionary class;
    // the pair below is in key, value order.
    g_FontTextSet = ClassInflate(GetCoreClass("System.Collections.Generic", "HashSet`1"), &textClass, 1);
    Class* pair[] = {fontClass, g_FontTextSet};
    g_FontTrackedDictionary = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), pair, 2);
    g_FontRebuiltAction = ClassInflate(GetCoreClass("System", "Action`1"), &fontClass, 1);
    ClassBuilder<FontUpdateTrackerStatics> tracker(g_FontTrackerClass);
    tracker.Method<&FontUpdateTracker_TrackText>("TrackText");
    // The handle is kept because FontRebuildHandler builds its delegates from it.
    g_FontRebuildMethod = tracker.Method<&FontUpdateTracker_RebuildForFont>("RebuildForFont", kMethodPrivate).Get();
    tracker.Method<&FontUpdateTracker_UntrackText>("UntrackText");
    s_FontTracked = DictionaryNew(g_FontTrackedDictionary, 0, nullptr);
    // Clearing the caches makes the next use build delegates from the class and method handles
    // just set.
    s_FontSubscribeHandler = nullptr;
    s_FontUnsubscribeHandler = nullptr;
    // Registers the addresses of the C++ statics, so managed code and the functions above work on
    // the same storage.
    tracker.StaticFieldOf("m_Tracked", &s_FontTracked, TypeRef{g_FontTrackedDictionary}, kFieldPrivate | kFieldNotSerialized);
    tracker.StaticFieldOf("s_RebuildForFontSubscribe", &s_FontSubscribeHandler, TypeRef{g_FontRebuiltAction}, kFieldPrivate | kFieldNotSerialized);
    tracker.StaticFieldOf("s_RebuildForFontUnsubscribe", &s_FontUnsubscribeHandler, TypeRef{g_FontRebuiltAction}, kFieldPrivate | kFieldNotSerialized);
}
