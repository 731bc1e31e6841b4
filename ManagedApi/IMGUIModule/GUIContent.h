#pragma once
// VeltoEngine.GUIContent: the text, image and tooltip every immediate-mode control draws. The class
// keeps shared temporaries (Temp) that the controls' string and texture overloads wrap their
// argument in, and the shared empty content GUIContent.none. A content is a reference type: it is
// handed to native code as an object, never by value.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Texture;

    class GUIContent : public managed::Object
    {
    public:
        managed::String* m_Text;     // "" in a new content
        Texture* m_Image;            // null when none
        managed::String* m_Tooltip;  // "" in a new content
    };

    // The class (null before the image is declared).
    managed::Class* GUIContentClass();

    // Constructors: empty; (text) = (text, no image, empty tooltip); (text, image, tooltip); copy (a
    // null source raises System.NullReferenceException).
    void GUIContent_ctor(GUIContent* self);
    void GUIContent_ctor(GUIContent* self, managed::String* text);
    void GUIContent_ctor(GUIContent* self, managed::String* text, Texture* image, managed::String* tooltip);
    void GUIContent_ctor(GUIContent* self, GUIContent* source);
    // new GUIContent(text) from C++ (null text: the empty constructor).
    GUIContent* GUIContent_New(managed::String* text = nullptr);

    managed::String* GUIContent_get_text(GUIContent* self);
    void GUIContent_set_text(GUIContent* self, managed::String* value);
    Texture* GUIContent_get_image(GUIContent* self);
    void GUIContent_set_image(GUIContent* self, Texture* value);
    managed::String* GUIContent_get_tooltip(GUIContent* self);
    void GUIContent_set_tooltip(GUIContent* self, managed::String* value);

    // GUIContent.none: one shared content with an empty text, never changed here.
    GUIContent* GUIContent_get_none();
    // The shared temporaries: the same object on every call, overwritten by the next call.
    GUIContent* GUIContent_Temp(managed::String* text);
    GUIContent* GUIContent_Temp(Texture* image);
    // A new array of new contents, one per text (nothing shared).
    managed::Array* GUIContent_Temp(managed::Array* texts);
    // Empties the temporaries; the end of every GUI pass runs it.
    void GUIContent_ClearStaticCache();

    // The conversion of a record that crosses to native code by value (either convention): a
    // content holds references, so this raises System.Runtime.InteropServices.MarshalDirectiveException;
    // its clean-up does nothing.
    [[noreturn]] void GUIContent_MarshalToNative(GUIContent* content);
    void GUIContent_MarshalCleanup(GUIContent* content);
}

// Declares GUIContent in "VeltoEngine.IMGUIModule.dll" (DeclareIMGUIModule runs it).
void DeclareGUIContentClasses(managed::Image* image);
