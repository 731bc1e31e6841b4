#include "ManagedApi/IMGUIModule/GUISkin.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        managed::Class* g_GUISettingsClass = nullptr;
        managed::Class* g_GUISkinClass = nullptr;
        managed::Class* g_GUISkinStyleClass = nullptr;      // VeltoEngine.GUIStyle
        managed::Class* g_GUISkinCacheClass = nullptr;      // Dictionary<string, GUIStyle>
        managed::Class* g_GUISkinChangedClass = nullptr;    // GUISkin/SkinChangedDelegate
        // The statics (static data is a root of the collector).
        GUISkin* s_GUISkinCurrent = nullptr;
        GUIStyle* s_GUISkinError = nullptr;
        managed::Delegate* s_GUISkinChanged = nullptr;

        const char* const kGUISkinStyleNames[kGUISkinStyleCount] = {
            "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider", "horizontalsliderthumb",
            "verticalslider", "verticalsliderthumb", "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton",
            "horizontalscrollbarrightbutton", "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton",
            "verticalscrollbardownbutton", "scrollview"};
        const char* const kGUISkinStyleFields[kGUISkinStyleCount] = {
            "m_box", "m_button", "m_toggle", "m_label", "m_textField", "m_textArea", "m_window", "m_horizontalSlider",
            "m_horizontalSliderThumb", "m_verticalSlider", "m_verticalSliderThumb", "m_horizontalScrollbar", "m_horizontalScrollbarThumb",
            "m_horizontalScrollbarLeftButton", "m_horizontalScrollbarRightButton", "m_verticalScrollbar", "m_verticalScrollbarThumb",
            "m_verticalScrollbarUpButton", "m_verticalScrollbarDownButton", "m_ScrollView"};
        // The order the style table is filled in: the window is entered right after the label.
        const int kGUISkinTableOrder[kGUISkinStyleCount] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

        managed::Class* GUISkinStyleClass()
        {
            if (g_GUISkinStyleClass == nullptr)
                g_GUISkinStyleClass = managed::ClassOf<GUIStyle>();
            return g_GUISkinStyleClass;
        }

        std::string GUISkinText(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }

        void GUISkinStaticInitializer()
        {
            s_GUISkinCurrent = nullptr;
            s_GUISkinError = nullptr;
            s_GUISkinChanged = nullptr;
        }
    }

    const char* GUISkinStyleName(int index) { return index >= 0 && index < kGUISkinStyleCount ? kGUISkinStyleNames[index] : nullptr; }
    const char* GUISkinStyleFieldName(int index) { return index >= 0 && index < kGUISkinStyleCount ? kGUISkinStyleFields[index] : nullptr; }

    managed::Class* GUISettingsClass() { return g_GUISettingsClass; }
    managed::Class* GUISkinClass() { return g_GUISkinClass; }

    // ---- GUISettings ------------------------------------------------------------------------------
    void GUISettings_ctor(GUISettings* self)
    {
        RequireReceiver(self);
        self->m_DoubleClickSelectsWord = true;
        self->m_TripleClickSelectsLine = true;
        self->m_CursorColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
        self->m_CursorFlashSpeed = -1.0f;
        self->m_SelectionColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
    }
    GUISettings* GUISettings_New()
    {
        auto* settings = static_cast<GUISettings*>(managed::ObjectNew(g_GUISettingsClass));
        GUISettings_ctor(settings);
        return settings;
    }
    bool GUISettings_get_doubleClickSelectsWord(GUISettings* self) { RequireReceiver(self); return self->m_DoubleClickSelectsWord; }
    bool GUISettings_get_tripleClickSelectsLine(GUISettings* self) { RequireReceiver(self); return self->m_TripleClickSelectsLine; }
    Color GUISettings_get_cursorColor(GUISettings* self) { RequireReceiver(self); return self->m_CursorColor; }
    float GUISettings_get_cursorFlashSpeed(GUISettings* self)
    {
        RequireReceiver(self);
        return self->m_CursorFlashSpeed >= 0.0f ? self->m_CursorFlashSpeed : GUISettings_Internal_GetCursorFlashSpeed();
    }
    Color GUISettings_get_selectionColor(GUISettings* self) { RequireReceiver(self); return self->m_SelectionColor; }
    float GUISettings_Internal_GetCursorFlashSpeed()
    {
        static InternalCallSlot slot{"VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed()"};
        return CallInternal<float()>(slot);
    }

    // ---- GUISkin: construction --------------------------------------------------------------------
    void GUISkin_ctor(GUISkin* self)
    {
        RequireReceiver(self);
        self->m_Settings = GUISettings_New();
        self->m_StyleCache = nullptr;
        ScriptableObject_ctor(self);
        self->m_CustomStyles = managed::ArrayNew(GUISkinStyleClass(), 1);
    }
    GUISkin* GUISkin_New()
    {
        return static_cast<GUISkin*>(ScriptableObject_CreateInstance(managed::ClassGetSystemType(g_GUISkinClass)));
    }
    void GUISkin_OnEnable(GUISkin* self) { GUISkin_Apply(self); }

    void GUISkin_Apply(GUISkin* self)
    {
        RequireReceiver(self);
        if (self->m_CustomStyles == nullptr)
            Debug_Log(managed::StringNew("The skin has no custom styles: only its built-in styles are in its style table."));
        GUISkin_RebuildStyleTable(self);
    }

    void GUISkin_RebuildStyleTable(GUISkin* self)
    {
        RequireReceiver(self);
        for (GUIStyle*& style : self->m_Styles)
            if (style == nullptr)
                style = GUIStyle_New();
        auto* cache = managed::DictionaryNew(g_GUISkinCacheClass, 0, managed::StringComparerOrdinalIgnoreCase());
        self->m_StyleCache = cache;
        for (int index : kGUISkinTableOrder)
        {
            managed::String* name = managed::StringNew(kGUISkinStyleNames[index]);
            GUIStyle* style = self->m_Styles[index];
            managed::DictionarySetRaw(cache, &name, &style);
            GUIStyle_set_name(style, name);
        }
        if (managed::Array* custom = self->m_CustomStyles)
            for (size_t i = 0; i < managed::ArrayGetLength(custom); ++i)
                if (managed::Object* style = managed::ArrayGetRef(custom, i))
                {
                    managed::String* name = GUIStyle_get_name(static_cast<GUIStyle*>(style));
                    managed::DictionarySetRaw(cache, &name, &style);
                }
        GUIStyle* error = GUISkin_get_error();
        GUIStyle_set_stretchHeight(error, true);
        GUIStyleState_set_textColor(GUIStyle_get_normal(error), Color{1.0f, 0.0f, 0.0f, 1.0f});
    }

    // ---- GUISkin: members -------------------------------------------------------------------------
    managed::Object* GUISkin_get_font(GUISkin* self) { RequireReceiver(self); return self->m_Font; }
    void GUISkin_set_font(GUISkin* self, managed::Object* font)
    {
        RequireReceiver(self);
        self->m_Font = font;
        if (s_GUISkinCurrent == self)
            GUIStyle_SetDefaultFont(font);
        GUISkin_Apply(self);
    }
    GUIStyle* GUISkin_GetBuiltinStyle(GUISkin* self, GUISkinStyle which)
    {
        RequireReceiver(self);
        return self->m_Styles[int(which)];
    }
    void GUISkin_SetBuiltinStyle(GUISkin* self, GUISkinStyle which, GUIStyle* style)
    {
        RequireReceiver(self);
        self->m_Styles[int(which)] = style;
        GUISkin_Apply(self);
    }
    GUIStyle* GUISkin_get_box(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::Box); }
    GUIStyle* GUISkin_get_button(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::Button); }
    GUIStyle* GUISkin_get_label(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::Label); }
    GUIStyle* GUISkin_get_horizontalScrollbar(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::HorizontalScrollbar); }
    GUIStyle* GUISkin_get_verticalScrollbar(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::VerticalScrollbar); }
    GUIStyle* GUISkin_get_scrollView(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::ScrollView); }
    managed::Array* GUISkin_get_customStyles(GUISkin* self) { RequireReceiver(self); return self->m_CustomStyles; }
    void GUISkin_set_customStyles(GUISkin* self, managed::Array* styles)
    {
        RequireReceiver(self);
        self->m_CustomStyles = styles;
        GUISkin_Apply(self);
    }
    GUISettings* GUISkin_get_settings(GUISkin* self) { RequireReceiver(self); return self->m_Settings; }

    GUIStyle* GUISkin_FindStyle(GUISkin* self, managed::String* name)
    {
        if (Object_op_Equality(self, nullptr))
        {
            Debug_LogError(managed::StringNew("GUISkin is null or destroyed: no style can be found in it."));
            return nullptr;
        }
        if (self->m_StyleCache == nullptr)
            GUISkin_RebuildStyleTable(self);
        if (name == nullptr)
            return nullptr;
        auto* cache = static_cast<managed::KeyedStoreObject*>(self->m_StyleCache);
        return static_cast<GUIStyle*>(managed::DictionaryGetRefOrNull(cache, name));
    }

    GUIStyle* GUISkin_GetStyle(GUISkin* self, managed::String* name)
    {
        if (GUIStyle* found = GUISkin_FindStyle(self, name))
            return found;
        Event* current = Event_get_current();
        RequireReceiver(current);
        int32_t type = Event_get_type(current);
        managed::Class* typeClass = managed::ClassOf<EventType>();
        const std::string typeName =
            typeClass != nullptr ? GUISkinText(managed::ObjectToString(managed::ValueBox(typeClass, &type))) : std::to_string(type);
        const std::string skinName = Object_op_Equality(self, nullptr) ? std::string() : GUISkinText(Object_get_name(self));
        const std::string message = "Unable to find style '" + GUISkinText(name) + "' in skin '" + skinName + "' " + typeName;
        Debug_LogWarningMessage(managed::StringNew(message.c_str()));
        return GUISkin_get_error();
    }

    void GUISkin_MakeCurrent(GUISkin* self)
    {
        RequireReceiver(self);
        s_GUISkinCurrent = self;
        GUIStyle_SetDefaultFont(self->m_Font);
        if (s_GUISkinChanged != nullptr)
            (void)managed::DelegateInvoke(s_GUISkinChanged, nullptr, nullptr);
    }

    managed::Object* GUISkin_GetEnumerator(GUISkin* self)
    {
        RequireReceiver(self);
        if (self->m_StyleCache == nullptr)
            GUISkin_RebuildStyleTable(self);
        managed::Object* values = managed::InvokeMember(managed::ObjectGetClass(self->m_StyleCache), "get_Values",
                                                        managed::kBindingInvokeMemberDefault, self->m_StyleCache, nullptr, 0, nullptr);
        return managed::InvokeMember(managed::ObjectGetClass(values), "GetEnumerator", managed::kBindingInvokeMemberDefault, values, nullptr, 0, nullptr);
    }

    GUISkin* GUISkin_get_current() { return s_GUISkinCurrent; }
    GUIStyle* GUISkin_get_error()
    {
        if (s_GUISkinError == nullptr)
            s_GUISkinError = GUIStyle_New();
        return s_GUISkinError;
    }
    managed::Delegate* GUISkin_get_skinChanged() { return s_GUISkinChanged; }
    void GUISkin_set_skinChanged(managed::Delegate* callback) { s_GUISkinChanged = callback; }
    void GUISkin_ClearCurrent()
    {
        s_GUISkinCurrent = nullptr;
        s_GUISkinError = nullptr;
    }
}

void DeclareGUISkinClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* styleClass = ClassFromName(image, "VeltoEngine", "GUIStyle");
    if (styleClass == nullptr)
        return;  // the skin is made of styles: without their class there is no skin either
    g_GUISkinStyleClass = styleClass;
    Class* stringClass = GetCoreClass("System", "String");
    Class* dictionary = GetCoreClass("System.Collections.Generic", "Dictionary`2");
    if (dictionary != nullptr && styleClass != nullptr)
    {
        Class* arguments[] = {stringClass, styleClass};
        g_GUISkinCacheClass = ClassInflate(dictionary, arguments, 2);
    }
    // The font is the text module's class when that image is there.
    Class* fontClass = nullptr;
    if (Image* text = ImageFromName("VeltoEngine.TextRenderingModule.dll"))
        fontClass = ClassFromName(text, "VeltoEngine", "Font");
    if (fontClass == nullptr)
        fontClass = ClassOf<VeltoEngine::Object>();

    // The serialized private fields carry VeltoEngine.SerializeField.
    Class* serializeField = ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "SerializeField");
    auto serialized = [serializeField](FieldBuilder field) {
        if (serializeField != nullptr)
            field.Attribute(serializeField);
    };

    auto settings = DeclareClass<GUISettings>(image, "VeltoEngine", "GUISettings", nullptr, kClassPublic | kClassSealed | kClassSerializable);
    g_GUISettingsClass = settings.Get();
    serialized(settings.Field("m_DoubleClickSelectsWord", &GUISettings::m_DoubleClickSelectsWord, kFieldPrivate));
    serialized(settings.Field("m_TripleClickSelectsLine", &GUISettings::m_TripleClickSelectsLine, kFieldPrivate));
    serialized(settings.Field("m_CursorColor", &GUISettings::m_CursorColor, kFieldPrivate));
    serialized(settings.Field("m_CursorFlashSpeed", &GUISettings::m_CursorFlashSpeed, kFieldPrivate));
    serialized(settings.Field("m_SelectionColor", &GUISettings::m_SelectionColor, kFieldPrivate));
    settings.InstanceMethod<&GUISettings_ctor>(".ctor");
    settings.InstanceMethod<&GUISettings_get_doubleClickSelectsWord>("get_doubleClickSelectsWord");
    settings.InstanceMethod<&GUISettings_get_tripleClickSelectsLine>("get_tripleClickSelectsLine");
    settings.InstanceMethod<&GUISettings_get_cursorColor>("get_cursorColor");
    settings.InstanceMethod<&GUISettings_get_cursorFlashSpeed>("get_cursorFlashSpeed");
    settings.InstanceMethod<&GUISettings_get_selectionColor>("get_selectionColor");
    settings.Method<&GUISettings_Internal_GetCursorFlashSpeed>("Internal_GetCursorFlashSpeed", kMethodPrivate);

    auto skin = DeclareClass<GUISkin>(image, "VeltoEngine", "GUISkin", ClassOf<ScriptableObject>(), kClassPublic | kClassSealed | kClassSerializable);
    g_GUISkinClass = skin.Get();
    g_GUISkinChangedClass = DeclareDelegateClass(image, "VeltoEngine", "SkinChangedDelegate", 0, {}, TypeRef{GetCoreClass("System", "Void")}, g_GUISkinClass);
    serialized(skin.FieldOf("m_Font", &GUISkin::m_Font, TypeRef{fontClass}, kFieldPrivate));
    const int32_t stylesOffset = detail::MemberOffset<GUISkin>(&GUISkin::m_Styles);
    for (int i = 0; i < kGUISkinStyleCount; ++i)
        serialized(skin.FieldAt(kGUISkinStyleFields[i], TypeRef{styleClass}, stylesOffset + int32_t(i * sizeof(GUIStyle*)), kFieldPrivate));
    serialized(skin.FieldOf("m_CustomStyles", &GUISkin::m_CustomStyles, ArrayOf(styleClass), kFieldPrivate));
    serialized(skin.FieldOf("m_Settings", &GUISkin::m_Settings, TypeRef{g_GUISettingsClass}, kFieldPrivate));
    skin.FieldOf("m_Styles", &GUISkin::m_StyleCache, TypeRef{g_GUISkinCacheClass}, kFieldPrivate | kFieldNotSerialized);
    skin.StaticFieldOf("current", &s_GUISkinCurrent, TypeRef{g_GUISkinClass}, kFieldPrivate);
    skin.StaticFieldOf("ms_Error", &s_GUISkinError, TypeRef{styleClass}, kFieldPrivate);
    skin.StaticFieldOf("m_SkinChanged", &s_GUISkinChanged, TypeRef{g_GUISkinChangedClass}, kFieldPrivate);
    skin.InstanceMethod<&GUISkin_ctor>(".ctor");
    skin.Method<&GUISkinStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    skin.InstanceMethod<&GUISkin_OnEnable>("OnEnable", kMethodPrivate);
    skin.InstanceMethod<&GUISkin_Apply>("Apply");
    skin.InstanceMethod<&GUISkin_RebuildStyleTable>("BuildStyleCache", kMethodPrivate);
    skin.InstanceMethod<&GUISkin_get_font>("get_font").Returns(fontClass);
    skin.InstanceMethod<&GUISkin_set_font>("set_font").Param(0, fontClass);
    // The twenty style properties, each reaching its field.
    struct Accessor
    {
        const char* getter;
        const char* setter;
    };
    static const Accessor kAccessors[kGUISkinStyleCount] = {
        {"get_box", "set_box"}, {"get_button", "set_button"}, {"get_toggle", "set_toggle"}, {"get_label", "set_label"},
        {"get_textField", "set_textField"}, {"get_textArea", "set_textArea"}, {"get_window", "set_window"},
        {"get_horizontalSlider", "set_horizontalSlider"}, {"get_horizontalSliderThumb", "set_horizontalSliderThumb"},
        {"get_verticalSlider", "set_verticalSlider"}, {"get_verticalSliderThumb", "set_verticalSliderThumb"},
        {"get_horizontalScrollbar", "set_horizontalScrollbar"}, {"get_horizontalScrollbarThumb", "set_horizontalScrollbarThumb"},
        {"get_horizontalScrollbarLeftButton", "set_horizontalScrollbarLeftButton"},
        {"get_horizontalScrollbarRightButton", "set_horizontalScrollbarRightButton"}, {"get_verticalScrollbar", "set_verticalScrollbar"},
        {"get_verticalScrollbarThumb", "set_verticalScrollbarThumb"}, {"get_verticalScrollbarUpButton", "set_verticalScrollbarUpButton"},
        {"get_verticalScrollbarDownButton", "set_verticalScrollbarDownButton"}, {"get_scrollView", "set_scrollView"}};
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((skin.InstanceMethod<+[](GUISkin* self) -> managed::Object* { return static_cast<managed::Object*>(GUISkin_GetBuiltinStyle(self, GUISkinStyle(I))); }>(
              kAccessors[I].getter)
              .Returns(styleClass),
          skin.InstanceMethod<+[](GUISkin* self, managed::Object* style) { GUISkin_SetBuiltinStyle(self, GUISkinStyle(I), static_cast<GUIStyle*>(style)); }>(
                  kAccessors[I].setter)
              .Param(0, styleClass)),
         ...);
    }(std::make_index_sequence<kGUISkinStyleCount>());
    skin.InstanceMethod<&GUISkin_get_customStyles>("get_customStyles").Returns(ArrayClassOf(styleClass, 1));
    skin.InstanceMethod<&GUISkin_set_customStyles>("set_customStyles").Param(0, ArrayClassOf(styleClass, 1));
    skin.InstanceMethod<&GUISkin_get_settings>("get_settings");
    skin.InstanceMethod<+[](GUISkin* self, String* name) -> managed::Object* { return static_cast<managed::Object*>(GUISkin_FindStyle(self, name)); }>("FindStyle")
        .Returns(styleClass);
    skin.InstanceMethod<+[](GUISkin* self, String* name) -> managed::Object* { return static_cast<managed::Object*>(GUISkin_GetStyle(self, name)); }>("GetStyle")
        .Returns(styleClass);
    skin.InstanceMethod<&GUISkin_MakeCurrent>("MakeCurrent");
    skin.InstanceMethod<&GUISkin_GetEnumerator>("GetEnumerator");
    skin.Method<+[]() -> managed::Object* { return static_cast<managed::Object*>(GUISkin_get_error()); }>("get_error").Returns(styleClass);
    skin.Method<&GUISkin_ClearCurrent>("CleanupRoots");
    GUISkinStaticInitializer();
}
