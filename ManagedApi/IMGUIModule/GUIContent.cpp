/*
 * Creates, reads and registers the managed objects that carry a control's text, image and tooltip.
 * The constructors and GUIContent_New fill fresh objects, while the Temp overloads for one text or
 * one image overwrite a shared static object and hand it out again. DeclareGUIContentClasses
 * builds those statics as its last step, and the functions that use them also build them on
 * demand; either way the class must be declared first, because allocation goes through its class
 * pointer. GUIContent_ClearStaticCache drops the texts and images the shared objects have picked
 * up.
 */
#include "ManagedApi/IMGUIModule/GUIContent.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Set by DeclareGUIContentClasses; allocation and the array overload of Temp both go
        // through it, so neither can work while it is null.
        managed::Class* g_GUIContentClass = nullptr;
        // The statics (static data is a root of the collector).
        GUIContent* s_GUIContentText = nullptr;
        GUIContent* s_GUIContentImage = nullptr;
        GUIContent* s_GUIContentTextImage = nullptr;
        // The layout groups compare against this object by identity, so a different content with
        // an empty text does not count as none.
        GUIContent* s_GUIContentNone = nullptr;

        GUIContent* GUIContentAllocate()
        {
            return static_cast<GUIContent*>(managed::ObjectNew(g_GUIContentClass));
        }

        // The class constructor: the temporaries empty, none with an empty text.
        void GUIContentStaticInitializer()
        {
            s_GUIContentText = GUIContent_New();
            s_GUIContentImage = GUIContent_New();
            s_GUIContentTextImage = GUIContent_New();
            // Assigned last, because GUIContentEnsureStatics takes a set none as the sign that the
            // three temporaries exist too.
            s_GUIContentNone = GUIContent_New(managed::StringEmpty());
        }

        // Leaves existing statics alone, so the shared objects keep their identity from call to
        // call.
        void GUIContentEnsureStatics()
        {
            if (s_GUIContentNone == nullptr)
                GUIContentStaticInitializer();
        }
    }

    managed::Class* GUIContentClass() { return g_GUIContentClass; }

    void GUIContent_ctor(GUIContent* self)
    {
        self->m_Text = managed::StringEmpty();
        self->m_Image = nullptr;
        self->m_Tooltip = managed::StringEmpty();
    }
    // A null text is stored as null here; GUIContent_New is the path that turns null into the
    // empty string.
    void GUIContent_ctor(GUIContent* self, managed::String* text) { GUIContent_ctor(self, text, nullptr, managed::StringEmpty()); }
    void GUIContent_ctor(GUIContent* self, managed::String* text, Texture* image, managed::String* tooltip)
    {
        GUIContent_ctor(self);
        self->m_Text = text;
        self->m_Image = image;
        self->m_Tooltip = tooltip;
    }
    void GUIContent_ctor(GUIContent* self, GUIContent* source)
    {
        GUIContent_ctor(self);
        RequireReceiver(source);
        // References are copied, so both contents then share the same string and texture objects.
        self->m_Text = source->m_Text;
        self->m_Image = source->m_Image;
        self->m_Tooltip = source->m_Tooltip;
    }
    // The argument picks the constructor: null gives the text "", while "OK" gives that string
    // with no image and an empty tooltip.
    GUIContent* GUIContent_New(managed::String* text)
    {
        GUIContent* content = GUIContentAllocate();
        if (text == nullptr)
            GUIContent_ctor(content);
        else
            GUIContent_ctor(content, text);
        return content;
    }

    managed::String* GUIContent_get_text(GUIContent* self) { RequireReceiver(self); return self->m_Text; }
    void GUIContent_set_text(GUIContent* self, managed::String* value) { RequireReceiver(self); self->m_Text = value; }
    Texture* GUIContent_get_image(GUIContent* self) { RequireReceiver(self); return self->m_Image; }
    void GUIContent_set_image(GUIContent* self, Texture* value) { RequireReceiver(self); self->m_Image = value; }
    managed::String* GUIContent_get_tooltip(GUIContent* self) { RequireReceiver(self); return self->m_Tooltip; }
    void GUIContent_set_tooltip(GUIContent* self, managed::String* value) { RequireReceiver(self); self->m_Tooltip = value; }

    GUIContent* GUIContent_get_none()
    {
        GUIContentEnsureStatics();
        return s_GUIContentNone;
    }

    // Temp("a") followed by Temp("b") leaves both results reading "b", so a caller must be done
    // with one result before asking for the next. A null text is stored as null.
    GUIContent* GUIContent_Temp(managed::String* text)
    {
        GUIContentEnsureStatics();
        s_GUIContentText->m_Text = text;
        s_GUIContentText->m_Tooltip = managed::StringEmpty();
        return s_GUIContentText;
    }

    // Uses a different object from the text overload, so wrapping an image does not disturb a text
    // temporary still in use.
    GUIContent* GUIContent_Temp(Texture* image)
    {
        GUIContentEnsureStatics();
        s_GUIContentImage->m_Image = image;
        s_GUIContentImage->m_Tooltip = managed::StringEmpty();
        return s_GUIContentImage;
    }

    managed::Array* GUIContent_Temp(managed::Array* texts)
    {
        if (texts == nullptr)
            managed::RaiseNullReference("texts");
        const size_t count = managed::ArrayGetLength(texts);
        managed::Array* contents = managed::ArrayNew(g_GUIContentClass, count);
        // Each text needs its own object because a toolbar reads all its contents together, which
        // one shared temporary could not serve. A null entry becomes a content with the text "",
        // and an empty array gives an empty array.
        for (size_t i = 0; i < count; ++i)
            managed::ArraySetRef(contents, i, GUIContent_New(static_cast<managed::String*>(managed::ArrayGetRef(texts, i))));
        return contents;
    }

    // The statics are collector roots, so a text or texture left in them would stay reachable
    // until something overwrote it.
    void GUIContent_ClearStaticCache()
    {
        GUIContentEnsureStatics();
        s_GUIContentText->m_Text = nullptr;
        s_GUIContentText->m_Tooltip = managed::StringEmpty();
        s_GUIContentImage->m_Image = nullptr;
        s_GUIContentImage->m_Tooltip = managed::StringEmpty();
        s_GUIContentTextImage->m_Text = nullptr;
        s_GUIContentTextImage->m_Image = nullptr;
    }

    void GUIContent_MarshalToNative(GUIContent*)
    {
        managed::RaiseByName("System.Runtime.InteropServices", "MarshalDirectiveException",
                             "Cannot marshal field 'm_Image' of type 'GUIContent': Reference type field marshaling is not supported.");
    }
    void GUIContent_MarshalCleanup(GUIContent*) {}
}

void DeclareGUIContentClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* textureClass = ClassOf<Texture>();
    auto content = DeclareClass<GUIContent>(image, "VeltoEngine", "GUIContent", nullptr, kClassPublic);
    // Stored before the rest, since ArrayClassOf and the static initializer below both depend on
    // it.
    g_GUIContentClass = content.Get();
    content.Field("m_Text", &GUIContent::m_Text, kFieldPrivate);
    content.FieldOf("m_Image", &GUIContent::m_Image, TypeRef{textureClass}, kFieldPrivate);
    content.Field("m_Tooltip", &GUIContent::m_Tooltip, kFieldPrivate);
    // The managed static fields are bound to the addresses of the C++ variables, so both sides
    // refer to the same shared objects.
    content.StaticField("s_Text", &s_GUIContentText, kFieldPrivate);
    content.StaticField("s_Image", &s_GUIContentImage, kFieldPrivate);
    content.StaticField("s_TextImage", &s_GUIContentTextImage, kFieldPrivate);
    content.StaticField("none", &s_GUIContentNone, kFieldPublic | kFieldInitOnly);
    // Each cast selects one C++ overload; on the managed side the four constructors share the name
    // and differ by their parameters.
    content.InstanceMethod<static_cast<void (*)(GUIContent*)>(&GUIContent_ctor)>(".ctor");
    content.InstanceMethod<static_cast<void (*)(GUIContent*, String*)>(&GUIContent_ctor)>(".ctor");
    content.InstanceMethod<static_cast<void (*)(GUIContent*, String*, Texture*, String*)>(&GUIContent_ctor)>(".ctor").Param(1, textureClass);
    content.InstanceMethod<static_cast<void (*)(GUIContent*, GUIContent*)>(&GUIContent_ctor)>(".ctor");
    content.InstanceMethod<&GUIContent_get_text>("get_text");
    content.InstanceMethod<&GUIContent_set_text>("set_text");
    content.InstanceMethod<&GUIContent_get_image>("get_image").Returns(textureClass);
    content.InstanceMethod<&GUIContent_set_image>("set_image").Param(0, textureClass);
    content.InstanceMethod<&GUIContent_get_tooltip>("get_tooltip");
    content.InstanceMethod<&GUIContent_set_tooltip>("set_tooltip");
    content.Method<static_cast<GUIContent* (*)(String*)>(&GUIContent_Temp)>("Temp", kMethodPublic);
    content.Method<static_cast<GUIContent* (*)(Texture*)>(&GUIContent_Temp)>("Temp", kMethodPublic).Param(0, textureClass);
    // A plain Array pointer does not tell its element type, so the string array going in and the
    // content array coming out are named explicitly.
    content.Method<static_cast<Array* (*)(Array*)>(&GUIContent_Temp)>("Temp", kMethodPublic)
        .Param(0, ArrayClassOf(GetCoreClass("System", "String"), 1))
        .Returns(ArrayClassOf(g_GUIContentClass, 1));
    content.Method<&GUIContent_ClearStaticCache>("ClearStaticCache", kMethodPublic);
    content.Method<&GUIContentStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    // Allocates contents, so it has to follow the declaration of the class and its fields.
    GUIContentStaticInitializer();
}
