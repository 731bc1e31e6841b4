/*
 * Gives native bodies to the UI sample's managed behaviours and registers them under the names the
 * engine and the scene call them by. DeclareSampleUIScripts must run before a label starts,
 * because it also builds the delegate class that LabelStart subscribes with. A label's text goes
 * through a generator into vertex lists, from there into a mesh and then to the canvas renderer,
 * and the same path runs again when the font's texture is rebuilt. The UI sample script sets fonts
 * at Awake and does its logging once, in its second update.
 */
#include "GameScripts/Sample/SampleUIScripts.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/GraphicRaycaster.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace Sample
{
    namespace
    {
        using namespace VeltoEngine;

        // Has no state: the click and press handlers take it as their receiver but read only the
        // event data or nothing.
        class SampleImage : public MonoBehaviour
        {
        };

        // The first four fields are the label's settings. The m_ fields are declared as not
        // serialized, so they stay null until LabelStart makes them, and BuildLabel needs them
        // all.
        class SampleLabel : public MonoBehaviour
        {
        public:
            Font* font;
            managed::String* text;
            int32_t fontSize;
            Color color;
            TextGenerator* m_Generator;
            // One mesh serves every build; BuildLabel clears and refills it.
            Mesh* m_Mesh;
            // Kept so that LabelOnDestroy can remove the very delegate that LabelStart added.
            managed::Delegate* m_OnRebuilt;
            // The streams of the generated vertices and the quads' triangles.
            managed::ListObject* m_Positions;
            managed::ListObject* m_Colors;
            managed::ListObject* m_Uv0;
            // The split call takes a list for each vertex stream, so these exist although
            // BuildLabel gives the mesh only positions, colours and m_Uv0.
            managed::ListObject* m_Uv1;
            managed::ListObject* m_Uv2;
            managed::ListObject* m_Uv3;
            managed::ListObject* m_Normals;
            managed::ListObject* m_Tangents;
            // Int32 indices into the vertex streams, six for each quad.
            managed::ListObject* m_Triangles;
        };

        // Set by DeclareSampleUIScripts before the label class is declared; it types the
        // m_OnRebuilt field and the delegate made in LabelStart.
        managed::Class* g_FontAction = nullptr;  // Action<Font>

        // The cast is unchecked, so the behaviour must sit on an object whose transform is a
        // RectTransform, as UI objects have.
        RectTransform* RectOf(MonoBehaviour* self) { return static_cast<RectTransform*>(Component_get_transform(self)); }

        template<class T>
        managed::Array* ArrayOf(managed::Class* element, std::initializer_list<T> values)
        {
            managed::Array* array = managed::ArrayNew(element, values.size());
            T* out = array->Elements<T>();
            for (const T& value : values)
                *out++ = value;
            return array;
        }

        // A click on the image: its position in screen pixels.
        void ImagePointerClick(SampleImage*, UI::PointerEventData* eventData)
        {
            char line[96];
            // %g keeps six significant digits and drops trailing zeros: 640.5 prints as 640.5 and
            // 320 as 320.
            std::snprintf(line, sizeof line, "SampleImage: click at (%g, %g)", double(eventData->position.x), double(eventData->position.y));
            Debug_Log(managed::StringNew(line));
        }
        // The event trigger's persistent call on a press.
        void ImagePressed(SampleImage*, UI::BaseEventData*) { Debug_Log(managed::StringNew("SampleImage: pressed")); }

        // Inflates the List`1 definition with one element class and allocates an instance of it.
        // Values added raw are passed by address, so their native type must match this element
        // class.
        managed::ListObject* NewList(managed::Class* element)
        {
            return static_cast<managed::ListObject*>(managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1)));
        }

        // Sample.UISampleScript: in its second update (the canvas has placed its renderers by then)
        // asks the raycaster for the hits at the target's centre and logs each hit's object.
        class UISampleScript : public MonoBehaviour
        {
        public:
            // The raycaster and the target are optional: without either, the second update stops
            // after logging the rows.
            UI::GraphicRaycaster* raycaster;
            RectTransform* target;
            UI::Text* row1;
            UI::Text* row2;
            UI::Text* row3;
            RectTransform* scrollContent;
            // Counts on past 2, so the "second update" test in UISampleUpdate lets one update
            // through.
            int32_t m_Updates;
        };

        // The rows draw in the engine's built-in font.
        void UISampleAwake(UISampleScript* self)
        {
            // A row left unassigned is skipped here and again in LogRows.
            for (UI::Text* row : {self->row1, self->row2, self->row3})
                if (Object_op_Implicit(row))
                    UI::Text_AssignDefaultFont(row);
            if (!Object_op_Implicit(self->scrollContent))
                return;
            // Looks at direct children only; a child without a Text is passed over, and deeper
            // texts keep the font they have.
            for (int32_t i = 0; i < Transform_get_childCount(self->scrollContent); ++i)
                if (auto* text = Component_GetComponent<UI::Text>(Transform_GetChild(self->scrollContent, i)); Object_op_Implicit(text))
                    UI::Text_AssignDefaultFont(text);
        }

        // Each row's rect on the screen in pixels from the top left, and its canvas's scale factor.
        void LogRows(UISampleScript* self)
        {
            // One array is refilled for each row; it needs four elements, one per corner.
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
            const float screenHeight = float(Screen_get_height());
            for (UI::Text* row : {self->row1, self->row2, self->row3})
            {
                if (!Object_op_Implicit(row))
                    continue;
                // The corners are read as 0 bottom left, 1 top left and 2 top right. They count as
                // pixels, which holds for a canvas drawn as a screen overlay.
                RectTransform_GetWorldCorners(UI::Graphic_get_rectTransform(row), corners);
                const Vector3* c = corners->Elements<Vector3>();
                // The UTF-8 copy belongs to this function and must live until the line is
                // formatted, then go back through FreeText.
                char* text = managed::StringToUtf8(UI::Text_get_text(row));
                char line[200];
                // Screen y grows upwards, so the top is measured down from the screen height. With
                // a height of 600 and corners (20, 500) and (220, 560) the line says left 20, top
                // 40, width 200, height 60. A long row text is cut to fit the buffer.
                std::snprintf(line, sizeof line, "UISample: row %s left %.2f top %.2f width %.2f height %.2f scale %.2f", text, double(c[0].x),
                              double(screenHeight - c[1].y), double(c[2].x - c[0].x), double(c[1].y - c[0].y),
                              double(Canvas_get_scaleFactor(UI::Graphic_get_canvas(row))));
                managed::FreeText(text);
                Debug_Log(managed::StringNew(line));
            }
        }

        void UISampleUpdate(UISampleScript* self)
        {
            // The counter rises before the test, so the first update gives 1 and returns, and the
            // second gives 2 and goes on.
            if (++self->m_Updates != 2)
                return;
            // Comes before the raycaster check so that the rows are logged even in a scene without
            // a raycaster or target.
            LogRows(self);
            if (!Object_op_Implicit(self->raycaster) || !Object_op_Implicit(self->target))
                return;
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
            RectTransform_GetWorldCorners(self->target, corners);
            const Vector3* c = corners->Elements<Vector3>();
            UI::PointerEventData* eventData = UI::PointerEventData_New(UI::EventSystem_get_current());
            // The midpoint of two opposite corners: (100, 50) and (300, 150) give (200, 100).
            eventData->position = Vector2{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
            managed::ListObject* hits = NewList(managed::ClassOf<UI::RaycastResult>());
            UI::BaseRaycaster_Raycast(self->raycaster, eventData, hits);
            // Bounded by the list's size and not by its backing array, which may have spare
            // elements behind the last hit.
            for (int32_t i = 0; i < hits->m_Size; ++i)
            {
                GameObject* hit = hits->m_Items->Elements<UI::RaycastResult>()[i].m_GameObject;
                char* name = managed::StringToUtf8(Object_get_name(hit));
                char line[160];
                std::snprintf(line, sizeof line, "UISample: hit %s", name);
                managed::FreeText(name);
                Debug_Log(managed::StringNew(line));
            }
        }

        // The controls' persistent calls: the button's click, the toggle's and the slider's values.
        void UISampleClicked(UISampleScript*) { Debug_Log(managed::StringNew("UISample: clicked")); }
        void UISampleToggled(UISampleScript*, bool on) { Debug_Log(managed::StringNew(on ? "UISample: toggle True" : "UISample: toggle False")); }
        void UISampleSlid(UISampleScript*, float value)
        {
            char line[64];
            std::snprintf(line, sizeof line, "UISample: slider %g", double(value));
            Debug_Log(managed::StringNew(line));
        }

        // The input field's end-edit call: "UISample: input <text>".
        void UISampleInputEndEdit(UISampleScript*, managed::String* text)
        {
            char* typed = managed::StringToUtf8(text);
            // Typed text has no fixed limit, so the line is built in a std::string and not in a
            // fixed buffer. The UTF-8 copy is freed after the managed string has been made from
            // it.
            Debug_Log(managed::StringNew((std::string("UISample: input ") + typed).c_str()));
            managed::FreeText(typed);
        }

        // Lays the text out over the rect and hands the quads to the canvas renderer.
        void BuildLabel(SampleLabel* self)
        {
            RectTransform* rect = RectOf(self);
            // Read anew for each build, so a label that changed size is laid out over its new rect
            // the next time it is built; a resize alone does not start a build.
            const Rect r = RectTransform_get_rect(rect);
            // Value-initialised, so each setting not assigned below is zero or false.
            TextGenerationSettings settings{};
            settings.font = self->font;
            settings.color = self->color;
            settings.fontSize = self->fontSize;
            settings.lineSpacing = 1.0f;
            settings.richText = true;
            settings.scaleFactor = 1.0f;
            settings.textAnchor = int32_t(TextAnchor::UpperLeft);
            // The layout area is the rect's own size and the scale is 1, so the vertices come out
            // in the rect's local units.
            settings.generationExtents = Vector2{r.width, r.height};
            settings.pivot = RectTransform_get_pivot(rect);
            (void)TextGenerator_PopulateWithErrors(self->m_Generator, self->text, settings, Component_get_gameObject(self));
            managed::ListObject* verts = TextGenerator_get_verts(self->m_Generator);

            // The generator delivers whole vertices, while the mesh setters below take one list
            // per attribute.
            CanvasRenderer_SplitUIVertexStreams(verts, self->m_Positions, self->m_Colors, self->m_Uv0, self->m_Uv1, self->m_Uv2, self->m_Uv3,
                                                self->m_Normals, self->m_Tangents);
            // The list is reused, so indices from an earlier, longer text would otherwise remain
            // and point past the new vertices.
            managed::ListClearRaw(self->m_Triangles);
            // Four vertices make a quad, split along the diagonal from corner 0 to corner 2. Eight
            // vertices give 0 1 2 2 3 0 and then 4 5 6 6 7 4; with ten, the last two are left out
            // because they do not fill a quad.
            for (int32_t quad = 0; quad + 3 < verts->m_Size; quad += 4)
                for (int32_t corner : {0, 1, 2, 2, 3, 0})
                {
                    const int32_t index = quad + corner;
                    managed::ListAddRaw(self->m_Triangles, &index);
                }
            // Cleared first, so that old triangles do not refer to vertices that a shorter text no
            // longer has. The vertices then go in before the triangles that index them.
            Mesh_Clear(self->m_Mesh);
            Mesh_SetVertices(self->m_Mesh, self->m_Positions);
            Mesh_SetColors(self->m_Mesh, self->m_Colors);
            Mesh_SetUVs(self->m_Mesh, 0, self->m_Uv0);
            Mesh_SetTrianglesList(self->m_Mesh, self->m_Triangles, 0);
            // The label's object must carry a CanvasRenderer; it is looked up on each build and
            // not kept.
            CanvasRenderer* renderer = Component_GetComponent<CanvasRenderer>(self);
            CanvasRenderer_SetMesh(renderer, self->m_Mesh);
            // The font's texture is handed over beside the shared default material, so that
            // material itself stays unchanged. It is read after the layout, which may have put new
            // glyphs into it.
            CanvasRenderer_SetMaterial(renderer, Canvas_GetDefaultCanvasMaterial(), Material_get_mainTexture(Font_get_material(self->font)));
        }

        void LabelOnFontRebuilt(SampleLabel* self, Font* rebuilt)
        {
            // The event reports whichever font was rebuilt, so rebuilds of other fonts are
            // ignored.
            if (!Object_op_Equality(rebuilt, self->font) || self->m_Generator == nullptr)
                return;
            // Text and settings are the same as before, so without this the generator could answer
            // from its cached layout, whose texture coordinates belong to the old texture.
            TextGenerator_Invalidate(self->m_Generator);
            BuildLabel(self);
        }

        void LabelStart(SampleLabel* self)
        {
            // The generator, the mesh and all the lists must exist before the first BuildLabel
            // call below.
            self->m_Generator = TextGenerator_New();
            self->m_Mesh = Mesh_New();
            self->m_Positions = NewList(managed::ClassOf<Vector3>());
            self->m_Colors = NewList(managed::ClassOf<Color32>());
            self->m_Uv0 = NewList(managed::ClassOf<Vector2>());
            self->m_Uv1 = NewList(managed::ClassOf<Vector2>());
            self->m_Uv2 = NewList(managed::ClassOf<Vector2>());
            self->m_Uv3 = NewList(managed::ClassOf<Vector2>());
            self->m_Normals = NewList(managed::ClassOf<Vector3>());
            self->m_Tangents = NewList(managed::ClassOf<Vector4>());
            self->m_Triangles = NewList(managed::GetCoreClass("System", "Int32"));
            // Runs before the subscription, so a rebuild raised by this first layout does not call
            // back into the label.
            BuildLabel(self);
            // Found by its managed name and its one parameter; the name must match the one
            // DeclareSampleUIScripts registers.
            self->m_OnRebuilt = managed::DelegateNew(g_FontAction, self, managed::ClassGetMethodFromName(managed::ObjectGetClass(self), "OnFontRebuilt", 1));
            Font_add_textureRebuilt(self->m_OnRebuilt);
        }

        void LabelOnDestroy(SampleLabel* self)
        {
            // A label can be destroyed before its Start has run, hence both null checks. Removing
            // the delegate keeps the font event from calling a destroyed label.
            if (self->m_OnRebuilt != nullptr)
                Font_remove_textureRebuilt(self->m_OnRebuilt);
            self->m_OnRebuilt = nullptr;
            if (self->m_Generator != nullptr)
                TextGenerator_Dispose(self->m_Generator);
        }
    }
}

void DeclareSampleUIScripts(managed::Image* image)
{
    using namespace managed;
    using namespace Sample;
    // Without the text rendering and UI modules nothing is declared, as the lines below need their
    // classes.
    if (ImageFromName(VeltoEngine::kTextRenderingModuleImageName) == nullptr || ImageFromName("VeltoEngine.UIModule.dll") == nullptr)
        return;
    Class* fontClass = ClassOf<VeltoEngine::Font>();
    // Must precede the label's m_OnRebuilt field, which takes its type from here.
    g_FontAction = ClassInflate(GetCoreClass("System", "Action`1"), &fontClass, 1);
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");

    auto sampleImage = DeclareClass<SampleImage>(image, "Sample", "SampleImage", ClassOf<VeltoEngine::MonoBehaviour>());
    // The event system finds click receivers by these interfaces, not by the method name alone.
    sampleImage.Implements(UI::EventSystemHandlerInterface()).Implements(UI::HandlerInterface(UI::EventTriggerType::PointerClick));
    // Public and virtual because it implements the click interface's method; OnPressed below is an
    // ordinary method called by name.
    sampleImage.InstanceMethod<&ImagePointerClick>("OnPointerClick", kMethodPublic | kMethodVirtual);
    sampleImage.InstanceMethod<&ImagePressed>("OnPressed");

    auto uiSample = DeclareClass<UISampleScript>(image, "Sample", "UISampleScript", ClassOf<VeltoEngine::MonoBehaviour>());
    uiSample.Field("raycaster", &UISampleScript::raycaster);
    uiSample.Field("target", &UISampleScript::target);
    // The Text class is fetched at run time, so the field's type is given explicitly.
    uiSample.FieldOf("row1", &UISampleScript::row1, TypeRef{UI::TextClass()});
    uiSample.FieldOf("row2", &UISampleScript::row2, TypeRef{UI::TextClass()});
    uiSample.FieldOf("row3", &UISampleScript::row3, TypeRef{UI::TextClass()});
    uiSample.Field("scrollContent", &UISampleScript::scrollContent);
    // Not serialized, so the count starts from zero in a loaded scene.
    uiSample.Field("m_Updates", &UISampleScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
    uiSample.InstanceMethod<&UISampleAwake>("Awake", kMethodPrivate);
    uiSample.InstanceMethod<&UISampleUpdate>("Update", kMethodPrivate);
    // The scene's persistent calls look these four methods up by name, so renaming one here breaks
    // its control.
    uiSample.InstanceMethod<&UISampleClicked>("OnClicked");
    uiSample.InstanceMethod<&UISampleToggled>("OnToggle");
    uiSample.InstanceMethod<&UISampleSlid>("OnSlider");
    uiSample.InstanceMethod<&UISampleInputEndEdit>("OnInputEndEdit");

    auto label = DeclareClass<SampleLabel>(image, "Sample", "SampleLabel", ClassOf<VeltoEngine::MonoBehaviour>());
    // These names must match the fields stored in the scene, or the label starts without its
    // settings.
    label.Field("font", &SampleLabel::font);
    label.Field("text", &SampleLabel::text);
    label.Field("fontSize", &SampleLabel::fontSize);
    label.Field("color", &SampleLabel::color);
    label.Field("m_Generator", &SampleLabel::m_Generator, kFieldPrivate | kFieldNotSerialized);
    label.Field("m_Mesh", &SampleLabel::m_Mesh, kFieldPrivate | kFieldNotSerialized);
    label.FieldOf("m_OnRebuilt", &SampleLabel::m_OnRebuilt, TypeRef{g_FontAction}, kFieldPrivate | kFieldNotSerialized);
    // The lists differ only in name and member, so one loop declares them all as private state
    // outside the scene data.
    for (auto [name, member] : {std::pair{"m_Positions", &SampleLabel::m_Positions}, std::pair{"m_Colors", &SampleLabel::m_Colors},
                                std::pair{"m_Uv0", &SampleLabel::m_Uv0}, std::pair{"m_Uv1", &SampleLabel::m_Uv1}, std::pair{"m_Uv2", &SampleLabel::m_Uv2},
                                std::pair{"m_Uv3", &SampleLabel::m_Uv3}, std::pair{"m_Normals", &SampleLabel::m_Normals},
                                std::pair{"m_Tangents", &SampleLabel::m_Tangents}, std::pair{"m_Triangles", &SampleLabel::m_Triangles}})
        label.FieldOf(name, member, TypeRef{list}, kFieldPrivate | kFieldNotSerialized);
    label.InstanceMethod<&LabelStart>("Start", kMethodPrivate);
    label.InstanceMethod<&LabelOnFontRebuilt>("OnFontRebuilt", kMethodPrivate);
    label.InstanceMethod<&LabelOnDestroy>("OnDestroy", kMethodPrivate);
}
