/*
 * Computes the sizes and positions of automatically laid out controls as a tree of entries, in
 * which groups hold children and leaves hold a size or a text. Style settings and sizing options
 * first set an entry's limits and stretch weights. Then four passes run in this order: CalcWidth
 * gathers widths from the leaves up, SetHorizontal hands widths down, CalcHeight gathers heights,
 * and SetVertical hands them down. The order matters because the height of wrapped text depends on
 * the width it was given. Afterwards a group's cursor hands the finished entries out in the order
 * they were added. The declaring function at the end must run before an object is created, since
 * it fills the class handles used here.
 */
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // The class handles stay null until DeclareGUILayoutEntryClasses fills them; the New
        // functions and the group constructor allocate through them.
        managed::Class* g_LayoutOptionClass = nullptr;
        managed::Class* g_LayoutEntryClass = nullptr;
        managed::Class* g_LayoutGroupClass = nullptr;
        managed::Class* g_LayoutScrollGroupClass = nullptr;
        managed::Class* g_LayoutWrappedTextClass = nullptr;
        // The closed type List<GUILayoutEntry>, from which each group's `entries` object is
        // created.
        managed::Class* g_LayoutEntryListClass = nullptr;

        // GUILayoutEntry's statics.
        Rect s_LayoutEntryPlaceholderRect = kLayoutPlaceholderRect;
        // Number of leading spaces in the debug text. A group adds 4 while it prints its children
        // and takes them off again.
        int32_t s_LayoutEntryIndent = 0;

        // A margin or padding read once into floats (the passes add them to sizes).
        struct LayoutOffsets
        {
            float left = 0.0f;
            float right = 0.0f;
            float top = 0.0f;
            float bottom = 0.0f;
        };
        // A missing offset counts as zero on all four sides, so the passes can add margins and
        // padding without testing for null.
        LayoutOffsets LayoutOffsetsOf(RectOffset* offset)
        {
            if (offset == nullptr)
                return {};
            return {float(RectOffset_get_left(offset)), float(RectOffset_get_right(offset)), float(RectOffset_get_top(offset)),
                    float(RectOffset_get_bottom(offset))};
        }
        // Asks through GetMargin, so a plain entry answers with its style's margin and a group
        // with its own m_Margin, which the Calc passes may have rewritten.
        LayoutOffsets LayoutMarginOf(GUILayoutEntry* entry) { return LayoutOffsetsOf(entry->GetMargin()); }
        LayoutOffsets LayoutPaddingOf(GUIStyle* style) { return style == nullptr ? LayoutOffsets{} : LayoutOffsetsOf(GUIStyle_get_padding(style)); }

        // Compares by identity: another style with equally empty settings still counts as a real
        // style and takes the padding branches of the passes.
        bool LayoutIsNoneStyle(GUIStyle* style) { return style == GUIStyle_get_none(); }
        bool LayoutIsSpacer(GUILayoutEntry* entry) { return GUILayoutUtility_IsSpacerStyle(entry->m_Style); }
        float LayoutFixedWidth(GUIStyle* style) { return style == nullptr ? 0.0f : GUIStyle_get_fixedWidth(style); }
        float LayoutFixedHeight(GUIStyle* style) { return style == nullptr ? 0.0f : GUIStyle_get_fixedHeight(style); }
        bool LayoutStretchesWidth(GUIStyle* style) { return style != nullptr && GUIStyle_get_stretchWidth(style); }
        bool LayoutStretchesHeight(GUIStyle* style) { return style != nullptr && GUIStyle_get_stretchHeight(style); }

        // The lower limit is tested first, so it wins should the two limits ever be crossed.
        float LayoutClamp(float value, float low, float high)
        {
            if (value < low)
                return low;
            if (value > high)
                return high;
            return value;
        }
        // The clamped t keeps the result between a and b; room beyond a child's maximum is given
        // out separately, by stretch weight.
        float LayoutLerp(float a, float b, float t) { return a + (b - a) * LayoutClamp(t, 0.0f, 1.0f); }

        // The value of a size option (a boxed float) or of a stretch or spacing option (a boxed int);
        // another box is the caller's mistake, reported as the unboxing cast it is.
        float LayoutOptionFloat(GUILayoutOption* option)
        {
            // The class has to match exactly, with no conversion: a boxed int in a width option
            // raises the cast exception instead of being read as a float.
            if (option->value == nullptr || managed::ObjectGetClass(option->value) != managed::GetCoreClass("System", "Single"))
                managed::RaiseByName("System", "InvalidCastException", "A GUILayoutOption of a size holds a float value.");
            return *static_cast<float*>(managed::ObjectUnbox(option->value));
        }
        // Stretch weights and spacing travel as whole numbers; GUILayoutGroup::ApplyOptions turns
        // the spacing into a float afterwards.
        int32_t LayoutOptionInt(GUILayoutOption* option)
        {
            if (option->value == nullptr || managed::ObjectGetClass(option->value) != managed::GetCoreClass("System", "Int32"))
                managed::RaiseByName("System", "InvalidCastException", "A GUILayoutOption of a stretch or spacing holds an integer value.");
            return *static_cast<int32_t*>(managed::ObjectUnbox(option->value));
        }
        int32_t LayoutOptionCount(managed::Array* options) { return options == nullptr ? 0 : int32_t(options->Length()); }
        GUILayoutOption* LayoutOptionAt(managed::Array* options, int32_t index) { return options->Elements<GUILayoutOption*>()[index]; }

        // A light view over the group's list object: an Add through it changes the group itself,
        // as GUILayoutGroup_Add relies on.
        managed::ListOf<GUILayoutEntry*> LayoutEntries(GUILayoutGroup* group) { return managed::ListOf<GUILayoutEntry*>(group->entries); }

        // The current event's raw type and type for messages, "none" outside a GUI pass.
        std::string LayoutEventText(bool raw)
        {
            Event* current = Event_get_current();
            if (current == nullptr)
                return "none";
            return std::to_string(raw ? Event_get_rawType(current) : Event_get_type(current));
        }

        // The %g format keeps up to six significant digits and drops trailing zeros, so 32.0
        // prints as 32 and 0.5 as 0.5.
        std::string LayoutNumber(float value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", double(value));
            return text;
        }
        std::string LayoutUtf8(managed::String* text)
        {
            if (text == nullptr)
                return {};
            char* utf8 = managed::StringToUtf8(text);
            // The text is copied before the runtime's buffer is released in the next line; the
            // result must not point into that buffer.
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }

        // One line of the debug text: indentation, style name, class, rectangle edges and limits.
        std::string LayoutEntryLine(GUILayoutEntry* entry)
        {
            // The indent is also declared as a managed static, so it is held at zero or above
            // here: a negative number turned into size_t would ask for an enormous string.
            std::string line(size_t(std::max(s_LayoutEntryIndent, 0)), ' ');
            line += entry->m_Style == nullptr ? "<no style>" : "'" + LayoutUtf8(GUIStyle_get_name(entry->m_Style)) + "'";
            line += " ";
            line += managed::ClassGetName(managed::ObjectGetClass(entry));
            line += " (" + LayoutNumber(entry->rect.x) + " to " + LayoutNumber(entry->rect.x + entry->rect.width) + ", " + LayoutNumber(entry->rect.y) +
                    " to " + LayoutNumber(entry->rect.y + entry->rect.height) + ")";
            line += " width " + LayoutNumber(entry->minWidth) + " to " + LayoutNumber(entry->maxWidth) + (entry->stretchWidth != 0 ? " stretching" : "");
            line += " height " + LayoutNumber(entry->minHeight) + " to " + LayoutNumber(entry->maxHeight) + (entry->stretchHeight != 0 ? " stretching" : "");
            return line;
        }

        // ---- Thunks of the managed members ----
        RectOffset* LayoutEntryMarginThunk(GUILayoutEntry* self) { return self->GetMargin(); }
        // These thunks are plain functions with an explicit self. Each calls the C++ virtual
        // method, so the same thunk can be registered for an entry, a group and a scroll group and
        // still reach the right override.
        void LayoutEntryCalcWidthThunk(GUILayoutEntry* self) { self->CalcWidth(); }
        void LayoutEntryCalcHeightThunk(GUILayoutEntry* self) { self->CalcHeight(); }
        void LayoutEntrySetHorizontalThunk(GUILayoutEntry* self, float x, float width) { self->SetHorizontal(x, width); }
        void LayoutEntrySetVerticalThunk(GUILayoutEntry* self, float y, float height) { self->SetVertical(y, height); }
        void LayoutEntryApplyStyleSettingsThunk(GUILayoutEntry* self, GUIStyle* style) { self->ApplyStyleSettings(style); }
        void LayoutEntryApplyOptionsThunk(GUILayoutEntry* self, managed::Array* options) { self->ApplyOptions(options); }
        managed::String* LayoutEntryToStringThunk(GUILayoutEntry* self) { return self->DebugText(); }
        // The two constructors share one overloaded C++ name; these wrappers give each overload an
        // address of its own that can be registered.
        void LayoutEntryCtor5(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
        {
            GUILayoutEntry_ctor(self, minWidth, maxWidth, minHeight, maxHeight, style);
        }
        void LayoutEntryCtor6(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style, managed::Array* options)
        {
            GUILayoutEntry_ctor(self, minWidth, maxWidth, minHeight, maxHeight, style, options);
        }
    }

    // ---- GUILayoutOption ----
    void GUILayoutOption_ctor(GUILayoutOption* self, GUILayoutOptionType type, managed::Object* value)
    {
        // Nothing checks that the value suits the type at this point. A mismatch shows up when
        // ApplyOptions unboxes the value.
        self->type = type;
        self->value = value;
    }
    // Meant for the size options, because LayoutOptionFloat accepts nothing but a boxed Single.
    GUILayoutOption* GUILayoutOption_NewFloat(GUILayoutOptionType type, float value)
    {
        auto* option = static_cast<GUILayoutOption*>(managed::ObjectNew(g_LayoutOptionClass));
        GUILayoutOption_ctor(option, type, managed::ValueBox(managed::GetCoreClass("System", "Single"), &value));
        return option;
    }
    // The counterpart for stretch and spacing options, which LayoutOptionInt reads as a boxed
    // Int32.
    GUILayoutOption* GUILayoutOption_NewInt(GUILayoutOptionType type, int32_t value)
    {
        auto* option = static_cast<GUILayoutOption*>(managed::ObjectNew(g_LayoutOptionClass));
        GUILayoutOption_ctor(option, type, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &value));
        return option;
    }
    managed::Class* GUILayoutOptionClass() { return g_LayoutOptionClass; }
    // Keeps the order of the list, which matters: ApplyOptions works from front to back and a
    // later option can override an earlier one.
    managed::Array* GUILayoutOption_NewArray(std::initializer_list<GUILayoutOption*> options)
    {
        managed::Array* array = managed::ArrayNew(g_LayoutOptionClass, options.size());
        size_t index = 0;
        for (GUILayoutOption* option : options)
            array->Elements<GUILayoutOption*>()[index++] = option;
        return array;
    }

    // ---- GUILayoutEntry ----
    RectOffset* GUILayoutEntry::GetMargin() { return m_Style == nullptr ? nullptr : GUIStyle_get_margin(m_Style); }
    // A plain entry has nothing to measure: its limits come from the constructor and the options.
    // Groups and wrapped texts override these two methods.
    void GUILayoutEntry::CalcWidth() {}
    void GUILayoutEntry::CalcHeight() {}
    // Writes only the horizontal half of the rectangle; the vertical half follows in a later pass,
    // after heights have been measured at this width.
    void GUILayoutEntry::SetHorizontal(float x, float width)
    {
        rect.x = x;
        rect.width = width;
    }
    void GUILayoutEntry::SetVertical(float y, float height)
    {
        rect.y = y;
        rect.height = height;
    }
    void GUILayoutEntry::ApplyStyleSettings(GUIStyle* style)
    {
        // A fixed size in the style beats its stretch flag: a style with fixedWidth 40 that also
        // stretches gets weight 0. A null style gives 0 as well. The minimum and maximum are not
        // touched here.
        stretchWidth = (LayoutFixedWidth(style) == 0.0f && LayoutStretchesWidth(style)) ? 1 : 0;
        stretchHeight = (LayoutFixedHeight(style) == 0.0f && LayoutStretchesHeight(style)) ? 1 : 0;
        m_Style = style;
    }
    // Applies the options in array order on top of the style, skipping null elements. Order shows
    // with conflicting limits: minimum 100 followed by maximum 50 ends as 50 and 50, while maximum
    // 50 followed by minimum 100 ends as 100 and 100.
    void GUILayoutEntry::ApplyOptions(managed::Array* options)
    {
        if (options == nullptr)
            return;
        const int32_t count = LayoutOptionCount(options);
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutOption* option = LayoutOptionAt(options, i);
            if (option == nullptr)
                continue;
            switch (option->type)
            {
                case GUILayoutOptionType::fixedWidth:
                    minWidth = maxWidth = LayoutOptionFloat(option);
                    // An exact width ends stretching, though a stretchWidth option later in the
                    // array can switch it on again.
                    stretchWidth = 0;
                    break;
                case GUILayoutOptionType::fixedHeight:
                    minHeight = maxHeight = LayoutOptionFloat(option);
                    stretchHeight = 0;
                    break;
                case GUILayoutOptionType::minWidth:
                    minWidth = LayoutOptionFloat(option);
                    // Raising the maximum along with the minimum also applies when the maximum is
                    // still 0. On a new group a minimum of 100 therefore sets both to 100, and
                    // CalcWidth then sees a maximum and takes the branch without stretching.
                    if (minWidth > maxWidth)
                        maxWidth = minWidth;
                    break;
                case GUILayoutOptionType::maxWidth:
                    maxWidth = LayoutOptionFloat(option);
                    if (maxWidth < minWidth)
                        minWidth = maxWidth;
                    // A maximum would mean little if the entry could still grow by its weight, so
                    // stretching ends here; the minimum options leave it alone.
                    stretchWidth = 0;
                    break;
                case GUILayoutOptionType::minHeight:
                    minHeight = LayoutOptionFloat(option);
                    if (minHeight > maxHeight)
                        maxHeight = minHeight;
                    break;
                case GUILayoutOptionType::maxHeight:
                    maxHeight = LayoutOptionFloat(option);
                    if (maxHeight < minHeight)
                        minHeight = maxHeight;
                    stretchHeight = 0;
                    break;
                case GUILayoutOptionType::stretchWidth:
                    // The number is a weight rather than a flag: an entry with 2 receives twice
                    // the spare room of one with 1 in a group's SetHorizontal.
                    stretchWidth = LayoutOptionInt(option);
                    break;
                case GUILayoutOptionType::stretchHeight:
                    stretchHeight = LayoutOptionInt(option);
                    break;
                default:
                    // Alignment types have no effect on the limits, and spacing concerns groups,
                    // whose override reads it in a second loop.
                    break;
            }
        }
        // A maximum of zero means that none is set, so it stays zero. Otherwise the minimum wins,
        // which also settles crossed limits passed to a constructor: 50 and 20 become 50 and 50.
        if (maxWidth != 0.0f && maxWidth < minWidth)
            maxWidth = minWidth;
        if (maxHeight != 0.0f && maxHeight < minHeight)
            maxHeight = minHeight;
    }
    managed::String* GUILayoutEntry::DebugText() { return managed::StringNew(LayoutEntryLine(this).c_str()); }

    void GUILayoutEntry_ctor(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
    {
        self->minWidth = minWidth;
        self->maxWidth = maxWidth;
        self->minHeight = minHeight;
        self->maxHeight = maxHeight;
        // This constructor replaces a null style with the shared none style, whereas the one with
        // options stores the style as given.
        GUILayoutEntry_set_style(self, style != nullptr ? style : GUIStyle_get_none());
    }
    void GUILayoutEntry_ctor(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                             managed::Array* options)
    {
        self->minWidth = minWidth;
        self->maxWidth = maxWidth;
        self->minHeight = minHeight;
        self->maxHeight = maxHeight;
        // The style has to come before the options: ApplyStyleSettings assigns both stretch
        // weights anew and would wipe out what the options had set.
        GUILayoutEntry_set_style(self, style);
        self->ApplyOptions(options);
    }
    GUIStyle* GUILayoutEntry_get_style(GUILayoutEntry* self) { return self->m_Style; }
    // Setting a style on an existing entry recomputes its stretch weights, so weights from earlier
    // options are lost. On a group the override also reloads the margin.
    void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* style)
    {
        self->m_Style = style;
        self->ApplyStyleSettings(style);
    }
    GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style, managed::Array* options)
    {
        auto* entry = static_cast<GUILayoutEntry*>(managed::ObjectNew(g_LayoutEntryClass));
        GUILayoutEntry_ctor(entry, minWidth, maxWidth, minHeight, maxHeight, style, options);
        return entry;
    }
    managed::Class* GUILayoutEntryClass() { return g_LayoutEntryClass; }

    // ---- GUILayoutGroup ----
    RectOffset* GUILayoutGroup::GetMargin() { return m_Margin; }

    // Copies the style's margin into the group's own RectOffset. The copy is needed because the
    // Calc passes write collapsed margins into it, and writing to the style's object would change
    // the margin for other users of that style.
    void GUILayoutGroup::ApplyStyleSettings(GUIStyle* style)
    {
        GUILayoutEntry::ApplyStyleSettings(style);
        // Without a margin object there is nothing to fill; the group constructor creates it
        // before the style is applied for this reason.
        if (m_Margin == nullptr)
            return;
        const LayoutOffsets margin = style == nullptr ? LayoutOffsets{} : LayoutOffsetsOf(GUIStyle_get_margin(style));
        RectOffset_set_left(m_Margin, int32_t(margin.left));
        RectOffset_set_right(m_Margin, int32_t(margin.right));
        RectOffset_set_top(m_Margin, int32_t(margin.top));
        RectOffset_set_bottom(m_Margin, int32_t(margin.bottom));
    }

    // The base method sets limits and weights first; this loop then notes which axis was sized by
    // options and picks up the spacing. The flags are set here and not cleared, so they hold for
    // the group's later passes.
    void GUILayoutGroup::ApplyOptions(managed::Array* options)
    {
        if (options == nullptr)
            return;
        GUILayoutEntry::ApplyOptions(options);
        const int32_t count = LayoutOptionCount(options);
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutOption* option = LayoutOptionAt(options, i);
            if (option == nullptr)
                continue;
            switch (option->type)
            {
                case GUILayoutOptionType::fixedWidth:
                case GUILayoutOptionType::minWidth:
                case GUILayoutOptionType::maxWidth:
                    m_UserSpecifiedWidth = true;
                    break;
                case GUILayoutOptionType::fixedHeight:
                case GUILayoutOptionType::minHeight:
                case GUILayoutOptionType::maxHeight:
                    m_UserSpecifiedHeight = true;
                    break;
                case GUILayoutOptionType::spacing:
                    // The gap added between neighbouring children along the group's direction,
                    // beside their margins.
                    spacing = float(LayoutOptionInt(option));
                    break;
                default:
                    break;
            }
        }
    }

    // Measures the children first and then derives the group's own limits, weight and margin from
    // them. m_ChildMinWidth, m_ChildMaxWidth and m_StretchableCountX are left behind for
    // SetHorizontal, which shares out the width by them.
    void GUILayoutGroup::CalcWidth()
    {
        auto children = LayoutEntries(this);
        const int32_t count = children.Count();
        // An empty group is as wide as its padding, which replaces whatever limits were set
        // before. The child totals keep their old values, which does no harm in SetHorizontal
        // because its loops then have nothing to place.
        if (count == 0)
        {
            const LayoutOffsets padding = LayoutPaddingOf(m_Style);
            minWidth = maxWidth = padding.left + padding.right;
            return;
        }
        // The totals are accumulated below, so each run has to start them at zero.
        m_ChildMinWidth = 0.0f;
        m_ChildMaxWidth = 0.0f;
        m_StretchableCountX = 0;
        float outerLeft = 0.0f;
        float outerRight = 0.0f;
        bool first = true;
        if (isVertical)
        {
            // Children side by side across the width: the widest decides, and the smallest outer
            // margins belong to the group.
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                child->CalcWidth();
                // The margin is read after the child's CalcWidth on purpose: a nested plain group
                // writes its margin during that call, and reading earlier would give the old one.
                const LayoutOffsets margin = LayoutMarginOf(child);
                // A spacer adds neither width nor margin to a column, but its stretch weight below
                // still counts towards the group.
                if (!LayoutIsSpacer(child))
                {
                    if (first)
                    {
                        outerLeft = margin.left;
                        outerRight = margin.right;
                        first = false;
                    }
                    else
                    {
                        // Only the margin that the children have in common can move out to the
                        // group. With left margins 4 and 10, the group takes 4, and the second
                        // child keeps 6 more inside.
                        outerLeft = std::min(outerLeft, margin.left);
                        outerRight = std::min(outerRight, margin.right);
                    }
                    m_ChildMinWidth = std::max(m_ChildMinWidth, child->minWidth + margin.left + margin.right);
                    m_ChildMaxWidth = std::max(m_ChildMaxWidth, child->maxWidth + margin.left + margin.right);
                }
                m_StretchableCountX += child->stretchWidth;
            }
            // Takes the shared outer margins back out of the widest child. Children of width 50
            // and 40 with left margins 4 and 10 and no right margins need 54 and 50; less the
            // shared 4, the content is 50 wide.
            m_ChildMinWidth -= outerLeft + outerRight;
            m_ChildMaxWidth -= outerLeft + outerRight;
        }
        else
        {
            // Children in a row: widths add up, neighbouring margins collapse to the larger one.
            float lastMargin = 0.0f;
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                child->CalcWidth();
                const LayoutOffsets margin = LayoutMarginOf(child);
                if (!LayoutIsSpacer(child))
                {
                    // A right margin of 4 followed by a left margin of 6 gives a gap of 6, not 10.
                    // The first child gets no gap, because its left margin becomes the group's
                    // outer margin.
                    const float gap = first ? 0.0f : std::max(lastMargin, margin.left);
                    first = false;
                    m_ChildMinWidth += child->minWidth + spacing + gap;
                    m_ChildMaxWidth += child->maxWidth + spacing + gap;
                    lastMargin = margin.right;
                }
                else
                {
                    // A spacer adds just its size and leaves lastMargin alone, so the margins of
                    // the two controls around it still collapse with each other.
                    m_ChildMinWidth += child->minWidth;
                    m_ChildMaxWidth += child->maxWidth;
                }
                m_StretchableCountX += child->stretchWidth;
            }
            // Each control added one spacing, which is one more than there are gaps. Three
            // controls of 20 with spacing 5 sum to 75, and taking one off gives 70.
            m_ChildMinWidth -= spacing;
            m_ChildMaxWidth -= spacing;
            // These two margins are not part of the sum above: the first gap was zero and the last
            // right margin was only remembered.
            outerLeft = LayoutMarginOf(children[0]).left;
            outerRight = lastMargin;
        }

        float leftPadding = 0.0f;
        float rightPadding = 0.0f;
        // A height option, not a width one, decides this in the width pass.
        if (!LayoutIsNoneStyle(m_Style) || m_UserSpecifiedHeight)
        {
            // Padding and the children's outer margins overlap instead of adding up: padding 6
            // with an outer margin of 4 gives 6, and padding 2 with the same margin gives 4.
            const LayoutOffsets padding = LayoutPaddingOf(m_Style);
            leftPadding = std::max(padding.left, outerLeft);
            rightPadding = std::max(padding.right, outerRight);
        }
        else
        {
            // A plain group passes its children's outer margins on as its own.
            RectOffset_set_left(m_Margin, int32_t(outerLeft));
            RectOffset_set_right(m_Margin, int32_t(outerRight));
        }
        // A minimum from the options holds only until the content needs more; the group is not
        // made narrower than its children's minimum.
        minWidth = std::max(minWidth, m_ChildMinWidth + leftPadding + rightPadding);
        // Zero means that no option set a maximum. The content then defines it, and the group
        // takes on the weights of its children: two children with weights 1 and 2 in a style that
        // does not stretch make the group stretch with weight 3.
        if (maxWidth == 0.0f)
        {
            stretchWidth += m_StretchableCountX + (LayoutStretchesWidth(m_Style) ? 1 : 0);
            maxWidth = m_ChildMaxWidth + leftPadding + rightPadding;
        }
        else
        {
            // With a maximum already set the group does not stretch, even if it holds stretching
            // children.
            stretchWidth = 0;
        }
        maxWidth = std::max(maxWidth, minWidth);
        const float fixedWidth = LayoutFixedWidth(m_Style);
        // Applied last so that a fixed width in the style overrides content and options alike.
        if (fixedWidth != 0.0f)
        {
            minWidth = maxWidth = fixedWidth;
            stretchWidth = 0;
        }
    }

    // Stores the group's own rectangle, then shares the width among the children. CalcWidth must
    // have run first, as this uses its child totals and, in a plain group, the margins it wrote. A
    // column gives each child the full width, while a row divides it.
    void GUILayoutGroup::SetHorizontal(float x, float width)
    {
        GUILayoutEntry::SetHorizontal(x, width);
        // The group's own rectangle already has its real position; only the children are placed
        // from zero, in coordinates that start at the group's edge.
        if (resetCoords)
            x = 0.0f;
        auto children = LayoutEntries(this);
        const int32_t count = children.Count();
        const LayoutOffsets padding = LayoutPaddingOf(m_Style);
        if (isVertical)
        {
            if (!LayoutIsNoneStyle(m_Style))
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    GUILayoutEntry* child = children[i];
                    const LayoutOffsets margin = LayoutMarginOf(child);
                    const float left = std::max(margin.left, padding.left);
                    const float right = std::max(margin.right, padding.right);
                    const float childWidth = width - right - left;
                    // A stretching child takes the width on offer whatever its limits are; another
                    // stays within them. In a group 200 wide with padding 10 and margins of 4, the
                    // offer is 180, and a child with maximum 120 gets 120.
                    child->SetHorizontal(x + left, child->stretchWidth != 0 ? childWidth : LayoutClamp(childWidth, child->minWidth, child->maxWidth));
                }
            }
            else
            {
                // The outer margins were moved onto the group: children may use them.
                const LayoutOffsets own = LayoutOffsetsOf(m_Margin);
                // Widening by the group's margin undoes what CalcWidth moved outwards, so a
                // child's margin is not counted twice. With x 10 and own left margin 4 the start
                // is 6: a child with margin 4 lands at 10, one with margin 10 at 16.
                const float startX = x - own.left;
                const float fullWidth = width + own.left + own.right;
                for (int32_t i = 0; i < count; ++i)
                {
                    GUILayoutEntry* child = children[i];
                    const LayoutOffsets margin = LayoutMarginOf(child);
                    const float childWidth = fullWidth - margin.left - margin.right;
                    child->SetHorizontal(startX + margin.left,
                                         child->stretchWidth != 0 ? childWidth : LayoutClamp(childWidth, child->minWidth, child->maxWidth));
                }
            }
            return;
        }

        if (!LayoutIsNoneStyle(m_Style))
        {
            float leftPadding = padding.left;
            float rightPadding = padding.right;
            if (count > 0)
            {
                // Uses the same rule as CalcWidth, the larger of padding and outer margin, so the
                // room left matches the content width measured there.
                leftPadding = std::max(leftPadding, LayoutMarginOf(children[0]).left);
                rightPadding = std::max(rightPadding, LayoutMarginOf(children[count - 1]).right);
            }
            x += leftPadding;
            width -= rightPadding + leftPadding;
        }
        // Spacing is taken off before sharing, so the width that remains can be compared with the
        // child totals, from which the last spacing was removed too.
        width -= spacing * float(count - 1);
        // Tells how far the width lies between the children's summed minimum and maximum. With
        // sums of 100 and 200 and a width of 150, t is 0.5, so a child from 40 to 80 gets 60.
        // Equal sums would divide by zero and use 0 instead.
        const float t = m_ChildMinWidth != m_ChildMaxWidth ? LayoutClamp((width - m_ChildMinWidth) / (m_ChildMaxWidth - m_ChildMinWidth), 0.0f, 1.0f) : 0.0f;
        // Spare room is handed out only beyond the summed maximum. For a width of 260, a maximum
        // of 200 and weights totalling 3, each unit is worth 20, so a child of weight 2 grows by
        // 40.
        const float extraPerWeight = (width > m_ChildMaxWidth && m_StretchableCountX > 0) ? (width - m_ChildMaxWidth) / float(m_StretchableCountX) : 0.0f;
        float lastMargin = 0.0f;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = children[i];
            float childWidth = LayoutLerp(child->minWidth, child->maxWidth, t);
            if (!LayoutIsSpacer(child))
            {
                const LayoutOffsets margin = LayoutMarginOf(child);
                // The first control's left margin is skipped, since it already lies in the padding
                // or in the group's own margin.
                x += std::max(lastMargin, first ? 0.0f : margin.left);
                lastMargin = margin.right;
                first = false;
            }
            childWidth += extraPerWeight * float(child->stretchWidth);
            // Only the stored values are rounded; x itself advances by the exact width, so errors
            // do not build up along the row. Children 33.3 wide start at 0, 33 and 67.
            child->SetHorizontal(LayoutRoundToEven(x), LayoutRoundToEven(childWidth));
            x += childWidth + spacing;
        }
    }

    // The vertical counterpart of CalcWidth: here a column adds its children up and a row takes
    // the largest. It has to follow SetHorizontal, because children such as wrapped texts measure
    // their height at the width stored in their rectangle.
    void GUILayoutGroup::CalcHeight()
    {
        auto children = LayoutEntries(this);
        const int32_t count = children.Count();
        // As with the width, an empty group shrinks to its padding and keeps its old child totals.
        if (count == 0)
        {
            const LayoutOffsets padding = LayoutPaddingOf(m_Style);
            minHeight = maxHeight = padding.top + padding.bottom;
            return;
        }
        // Restarting from zero matters here because GUIScrollGroup::SetVertical can run this
        // method a second time for the same layout.
        m_ChildMinHeight = 0.0f;
        m_ChildMaxHeight = 0.0f;
        m_StretchableCountY = 0;
        float outerTop = 0.0f;
        float outerBottom = 0.0f;
        bool first = true;
        if (isVertical)
        {
            float lastMargin = 0.0f;
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                child->CalcHeight();
                const LayoutOffsets margin = LayoutMarginOf(child);
                if (!LayoutIsSpacer(child))
                {
                    // The bottom margin above and the top margin below collapse to the larger one,
                    // as the side margins do in a row.
                    const float gap = first ? 0.0f : std::max(lastMargin, margin.top);
                    first = false;
                    m_ChildMinHeight += child->minHeight + spacing + gap;
                    m_ChildMaxHeight += child->maxHeight + spacing + gap;
                    lastMargin = margin.bottom;
                }
                else
                {
                    m_ChildMinHeight += child->minHeight;
                    m_ChildMaxHeight += child->maxHeight;
                }
                m_StretchableCountY += child->stretchHeight;
            }
            // Removes the one spacing too many, since the loop added one after the last control as
            // well.
            m_ChildMinHeight -= spacing;
            m_ChildMaxHeight -= spacing;
            outerTop = LayoutMarginOf(children[0]).top;
            outerBottom = lastMargin;
        }
        else
        {
            // A row's height is its tallest child's; the vertical margins are not added here.
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                child->CalcHeight();
                const LayoutOffsets margin = LayoutMarginOf(child);
                if (!LayoutIsSpacer(child))
                {
                    if (first)
                    {
                        outerTop = margin.top;
                        outerBottom = margin.bottom;
                        first = false;
                    }
                    else
                    {
                        // A row's outer vertical margins are the smallest among its controls, so
                        // each control's own margin is at least as large as what the group passes
                        // on.
                        outerTop = std::min(outerTop, margin.top);
                        outerBottom = std::min(outerBottom, margin.bottom);
                    }
                    m_ChildMinHeight = std::max(m_ChildMinHeight, child->minHeight);
                    m_ChildMaxHeight = std::max(m_ChildMaxHeight, child->maxHeight);
                }
                m_StretchableCountY += child->stretchHeight;
            }
        }

        float topPadding = 0.0f;
        float bottomPadding = 0.0f;
        // A width option, not a height one, decides this in the height pass.
        if (!LayoutIsNoneStyle(m_Style) || m_UserSpecifiedWidth)
        {
            // The overlap rule again: a top padding of 2 with a child margin of 5 leaves 5 above
            // the content.
            const LayoutOffsets padding = LayoutPaddingOf(m_Style);
            topPadding = std::max(padding.top, outerTop);
            bottomPadding = std::max(padding.bottom, outerBottom);
        }
        else
        {
            // The parent reads these values right after this call returns, through LayoutMarginOf,
            // to space the group from its neighbours.
            RectOffset_set_top(m_Margin, int32_t(outerTop));
            RectOffset_set_bottom(m_Margin, int32_t(outerBottom));
        }
        minHeight = std::max(minHeight, m_ChildMinHeight + topPadding + bottomPadding);
        // Reached with zero when no option limited the height, and in a scroll group that may
        // scroll vertically, which clears the maximum before calling this.
        if (maxHeight == 0.0f)
        {
            stretchHeight += m_StretchableCountY + (LayoutStretchesHeight(m_Style) ? 1 : 0);
            maxHeight = m_ChildMaxHeight + topPadding + bottomPadding;
        }
        else
        {
            stretchHeight = 0;
        }
        maxHeight = std::max(maxHeight, minHeight);
        const float fixedHeight = LayoutFixedHeight(m_Style);
        // The style's fixed height has the last word here too and ends stretching.
        if (fixedHeight != 0.0f)
        {
            minHeight = maxHeight = fixedHeight;
            stretchHeight = 0;
        }
    }

    // Hands the heights down using the totals left by CalcHeight; a column divides the height and
    // a row offers the whole of it to each child. The group's own rectangle is stored even when
    // there are no children.
    void GUILayoutGroup::SetVertical(float y, float height)
    {
        GUILayoutEntry::SetVertical(y, height);
        auto children = LayoutEntries(this);
        const int32_t count = children.Count();
        if (count == 0)
            return;
        // Runs after the group's own y is stored, so only the children's coordinates start at
        // zero.
        if (resetCoords)
            y = 0.0f;
        const LayoutOffsets padding = LayoutPaddingOf(m_Style);
        if (isVertical)
        {
            if (!LayoutIsNoneStyle(m_Style))
            {
                // Reading the first and last child is possible because an empty group has returned
                // already.
                const float topPadding = std::max(padding.top, LayoutMarginOf(children[0]).top);
                const float bottomPadding = std::max(padding.bottom, LayoutMarginOf(children[count - 1]).bottom);
                y += topPadding;
                height -= bottomPadding + topPadding;
            }
            height -= spacing * float(count - 1);
            // The same two-step sharing as in a row: t moves children between minimum and maximum,
            // and only height beyond the summed maximum goes to the weights. From sums 60 and 100,
            // a height of 80 gives t 0.5 and no extra.
            const float t =
                m_ChildMinHeight != m_ChildMaxHeight ? LayoutClamp((height - m_ChildMinHeight) / (m_ChildMaxHeight - m_ChildMinHeight), 0.0f, 1.0f) : 0.0f;
            const float extraPerWeight =
                (height > m_ChildMaxHeight && m_StretchableCountY > 0) ? (height - m_ChildMaxHeight) / float(m_StretchableCountY) : 0.0f;
            float lastMargin = 0.0f;
            bool first = true;
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                float childHeight = LayoutLerp(child->minHeight, child->maxHeight, t);
                if (!LayoutIsSpacer(child))
                {
                    const LayoutOffsets margin = LayoutMarginOf(child);
                    y += std::max(lastMargin, first ? 0.0f : margin.top);
                    lastMargin = margin.bottom;
                    first = false;
                }
                childHeight += extraPerWeight * float(child->stretchHeight);
                // Rounds what is stored and keeps the running y exact, so a long column does not
                // drift.
                child->SetVertical(LayoutRoundToEven(y), LayoutRoundToEven(childHeight));
                y += childHeight + spacing;
            }
            return;
        }

        if (!LayoutIsNoneStyle(m_Style))
        {
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                const LayoutOffsets margin = LayoutMarginOf(child);
                // Margin and padding overlap for each child separately, so a child with a large
                // margin sits further in than its neighbours.
                const float top = std::max(margin.top, padding.top);
                const float bottom = std::max(margin.bottom, padding.bottom);
                const float childHeight = height - top - bottom;
                child->SetVertical(y + top, child->stretchHeight != 0 ? childHeight : LayoutClamp(childHeight, child->minHeight, child->maxHeight));
            }
        }
        else
        {
            const LayoutOffsets own = LayoutOffsetsOf(m_Margin);
            // Steps back out over the margin that CalcHeight moved onto the group; each child then
            // applies its own margin from there.
            const float startY = y - own.top;
            const float fullHeight = height + own.top + own.bottom;
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = children[i];
                const LayoutOffsets margin = LayoutMarginOf(child);
                const float childHeight = fullHeight - margin.top - margin.bottom;
                child->SetVertical(startY + margin.top,
                                   child->stretchHeight != 0 ? childHeight : LayoutClamp(childHeight, child->minHeight, child->maxHeight));
            }
        }
    }

    // Prints the group's line, then each child through its own DebugText, so that nested groups
    // print their whole subtree, and a closing line.
    managed::String* GUILayoutGroup::DebugText()
    {
        std::string text = LayoutEntryLine(this) + " children min height " + LayoutNumber(m_ChildMinHeight) + "\n";
        // Must be balanced by the subtraction after the loop, because the indent is a shared
        // static and a missed step would shift later debug texts.
        s_LayoutEntryIndent += 4;
        auto children = LayoutEntries(this);
        for (int32_t i = 0; i < children.Count(); ++i)
            text += LayoutUtf8(children[i]->DebugText()) + "\n";
        s_LayoutEntryIndent -= 4;
        text += std::string(size_t(std::max(s_LayoutEntryIndent, 0)), ' ') + "end of group";
        return managed::StringNew(text.c_str());
    }

    void GUILayoutGroup_ctor(GUILayoutGroup* self)
    {
        // Field values first: the base constructor applies the style through the group's override,
        // which fills m_Margin.
        self->entries = static_cast<managed::ListObject*>(managed::ObjectNew(g_LayoutEntryListClass));
        // The list is built by setting its fields directly: a new list object starts with an empty
        // item array and size 0, so Count and Add can be used from here on.
        self->entries->m_Items = managed::ArrayNew(g_LayoutEntryClass, 0);
        self->entries->m_Size = 0;
        self->isVertical = true;
        self->resetCoords = false;
        self->spacing = 0.0f;
        self->windowID = -1;
        self->m_Cursor = 0;
        self->m_StretchableCountX = 100;
        self->m_StretchableCountY = 100;
        self->m_UserSpecifiedWidth = false;
        self->m_UserSpecifiedHeight = false;
        // Starting values only: the Calc passes replace them once the group has a child, and an
        // empty group keeps them.
        self->m_ChildMinWidth = self->m_ChildMaxWidth = self->m_ChildMinHeight = self->m_ChildMaxHeight = 100.0f;
        self->m_Margin = static_cast<RectOffset*>(managed::ObjectNew(managed::ClassOf<RectOffset>()));
        RectOffset_ctor(self->m_Margin);
        GUILayoutEntry_ctor(self, 0.0f, 0.0f, 0.0f, 0.0f, GUIStyle_get_none());
    }
    GUILayoutGroup* GUILayoutGroup_New()
    {
        auto* group = static_cast<GUILayoutGroup*>(managed::ObjectNew(g_LayoutGroupClass));
        GUILayoutGroup_ctor(group);
        return group;
    }
    // Appends without moving the cursor; the order of these calls is the order in which GetNext
    // returns the entries.
    void GUILayoutGroup_Add(GUILayoutGroup* self, GUILayoutEntry* entry) { LayoutEntries(self).Add(entry); }
    // Needed before the entries are handed out again from the start, as the cursor otherwise goes
    // on from the last control served.
    void GUILayoutGroup_ResetCursor(GUILayoutGroup* self) { self->m_Cursor = 0; }
    // Matches controls to entries purely by position, so the script has to ask for the same
    // controls in the same order in which they were added.
    GUILayoutEntry* GUILayoutGroup_GetNext(GUILayoutGroup* self)
    {
        auto children = LayoutEntries(self);
        // The cursor moves only on success. With three entries, the fourth request finds the
        // cursor at 3 and raises an exception that names control 3, counted from zero.
        if (self->m_Cursor < children.Count())
            return children[self->m_Cursor++];
        // The script asked for other controls than those the layout event recorded.
        const std::string message = "GUILayout: control " + std::to_string(self->m_Cursor) + " was asked for in a group of " +
                                    std::to_string(children.Count()) + " controls while handling event " + LayoutEventText(true) +
                                    "; the controls differ from those of the layout event.";
        managed::RaiseException(managed::ExceptionNewArgument(message.c_str(), nullptr));
    }
    // Returns the rectangle of the entry just before the cursor, that is, the one GetNext served
    // last. Unlike GetNext it does not raise when there is none, but logs an error and returns the
    // placeholder.
    Rect GUILayoutGroup_GetLast(GUILayoutGroup* self)
    {
        auto children = LayoutEntries(self);
        if (self->m_Cursor == 0)
        {
            Debug_LogError(managed::StringNew("GUILayout: no control has been placed in this group yet, so there is no last rectangle."));
            return kLayoutPlaceholderRect;
        }
        // Includes equality, since after the last control the cursor equals the count. GetNext
        // alone cannot move it further; the error below covers a cursor and a list that no longer
        // agree.
        if (self->m_Cursor <= children.Count())
            return children[self->m_Cursor - 1]->rect;
        const std::string message = "GUILayout: the last control " + std::to_string(self->m_Cursor) + " lies past the " + std::to_string(children.Count()) +
                                    " controls of the group while handling event " + LayoutEventText(false) + ".";
        Debug_LogError(managed::StringNew(message.c_str()));
        return kLayoutPlaceholderRect;
    }
    int32_t GUILayoutGroup_Count(GUILayoutGroup* self) { return LayoutEntries(self).Count(); }
    GUILayoutEntry* GUILayoutGroup_EntryAt(GUILayoutGroup* self, int32_t index) { return LayoutEntries(self)[index]; }
    managed::Class* GUILayoutGroupClass() { return g_LayoutGroupClass; }

    // ---- GUIScrollGroup ----
    void GUIScrollGroup::CalcWidth()
    {
        // Limits found on entry are taken as requests for the view itself. They are set aside
        // while the content is measured without them and are put back below.
        const float givenMin = minWidth;
        const float givenMax = maxWidth;
        if (allowHorizontalScroll)
        {
            minWidth = 0.0f;
            maxWidth = 0.0f;
        }
        GUILayoutGroup::CalcWidth();
        // Remembers what the content needs, before the view's own limits are changed;
        // SetHorizontal compares this with the width it receives to decide on a scrollbar.
        calcMinWidth = minWidth;
        calcMaxWidth = maxWidth;
        if (allowHorizontalScroll)
        {
            // Wide content scrolls: the view itself asks for little room unless an option says so.
            if (givenMin != 0.0f)
                minWidth = givenMin;
            else if (minWidth > 32.0f)
                minWidth = 32.0f;
            // A requested maximum replaces the content's and stops stretching. Without one,
            // content at least 500 wide leaves the view with a minimum of 32 and calcMinWidth at
            // 500, while maxWidth stays the content's maximum.
            if (givenMax != 0.0f)
            {
                maxWidth = givenMax;
                stretchWidth = 0;
            }
        }
    }

    // Lays the content out at the width left beside a vertical scrollbar, or at its full minimum
    // width if that is more and may scroll. The view's rectangle keeps the given width either way.
    void GUIScrollGroup::SetHorizontal(float x, float width)
    {
        float client = width;
        if (needsVerticalScrollbar && verticalScrollbar != nullptr)
            client -= GUIStyle_get_fixedWidth(verticalScrollbar) + float(RectOffset_get_left(GUIStyle_get_margin(verticalScrollbar)));
        if (allowHorizontalScroll && client < calcMinWidth)
        {
            needsHorizontalScrollbar = true;
            minWidth = calcMinWidth;
            maxWidth = calcMaxWidth;
            GUILayoutGroup::SetHorizontal(x, calcMinWidth);
            // The base call stored the content's width in the rectangle, so the view's width is
            // put back. A view 200 wide around content that needs 500 ends with rect.width 200 and
            // clientWidth 500.
            rect.width = width;
            clientWidth = calcMinWidth;
            return;
        }
        // Cleared on each layout that fits, so that the height passes do not reserve room for a
        // bar from an earlier run.
        needsHorizontalScrollbar = false;
        if (allowHorizontalScroll)
        {
            minWidth = calcMinWidth;
            maxWidth = calcMaxWidth;
        }
        GUILayoutGroup::SetHorizontal(x, client);
        rect.width = width;
        clientWidth = client;
    }

    // Relies on SetHorizontal having decided whether a horizontal scrollbar is needed, since that
    // bar takes up height.
    void GUIScrollGroup::CalcHeight()
    {
        const float givenMin = minHeight;
        const float givenMax = maxHeight;
        if (allowVerticalScroll)
        {
            minHeight = 0.0f;
            maxHeight = 0.0f;
        }
        GUILayoutGroup::CalcHeight();
        // Saved before the bar is added, so these two describe the content alone; SetVertical
        // takes the bar off the available height instead.
        calcMinHeight = minHeight;
        calcMaxHeight = maxHeight;
        if (needsHorizontalScrollbar && horizontalScrollbar != nullptr)
        {
            const float bar = GUIStyle_get_fixedHeight(horizontalScrollbar) + float(RectOffset_get_top(GUIStyle_get_margin(horizontalScrollbar)));
            minHeight += bar;
            maxHeight += bar;
        }
        if (allowVerticalScroll)
        {
            // This comes after the bar was added, so in a view that scrolls vertically an
            // unrequested minimum stays at 32 at most, bar included.
            if (givenMin != 0.0f)
                minHeight = givenMin;
            else if (minHeight > 32.0f)
                minHeight = 32.0f;
            if (givenMax != 0.0f)
            {
                maxHeight = givenMax;
                stretchHeight = 0;
            }
        }
    }

    // Decides whether the content fits in height. If it does not, the content keeps its full
    // height and may first be laid out again at a smaller width.
    void GUIScrollGroup::SetVertical(float y, float height)
    {
        float available = height;
        if (needsHorizontalScrollbar && horizontalScrollbar != nullptr)
            available -= GUIStyle_get_fixedHeight(horizontalScrollbar) + float(RectOffset_get_top(GUIStyle_get_margin(horizontalScrollbar)));
        if (allowVerticalScroll && available < calcMinHeight)
        {
            if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
            {
                // A vertical scrollbar takes its width now: lay the content out again in what is left.
                float bar = 0.0f;
                if (verticalScrollbar != nullptr)
                    bar = GUIStyle_get_fixedWidth(verticalScrollbar) + float(RectOffset_get_left(GUIStyle_get_margin(verticalScrollbar)));
                // The content is not squeezed below its minimum width. With a view of 200, a bar
                // of 15 and a minimum of 100, it gets 185.
                clientWidth = std::max(rect.width - bar, calcMinWidth);
                const float fullWidth = rect.width;
                SetHorizontal(rect.x, clientWidth);
                // The heights were measured at the old width and wrapped text may need more lines
                // now, so they are measured again before calcMinHeight is used below.
                CalcHeight();
                // SetHorizontal made the rectangle as narrow as the content, while the view itself
                // still covers its full width, scrollbar included.
                rect.width = fullWidth;
            }
            // Limits of the content apply only during the base call; the view's own limits are
            // kept aside and restored after it.
            const float keptMin = minHeight;
            const float keptMax = maxHeight;
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
            GUILayoutGroup::SetVertical(y, calcMinHeight);
            minHeight = keptMin;
            maxHeight = keptMax;
            // As in the horizontal pass, the rectangle describes the visible view and clientHeight
            // the content. A view 100 high around content of 300 keeps 100 and 300.
            rect.height = height;
            clientHeight = calcMinHeight;
            return;
        }
        if (allowVerticalScroll)
        {
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
        }
        // The content fits or may not scroll, so it gets the height left above the horizontal bar,
        // while the rectangle still takes in the bar.
        GUILayoutGroup::SetVertical(y, available);
        rect.height = height;
        clientHeight = available;
    }

    // Both directions may scroll unless the creator changes the flags afterwards; the group
    // constructor does not touch them.
    void GUIScrollGroup_ctor(GUIScrollGroup* self)
    {
        self->allowHorizontalScroll = true;
        self->allowVerticalScroll = true;
        GUILayoutGroup_ctor(self);
    }
    GUIScrollGroup* GUIScrollGroup_New()
    {
        auto* group = static_cast<GUIScrollGroup*>(managed::ObjectNew(g_LayoutScrollGroupClass));
        GUIScrollGroup_ctor(group);
        return group;
    }
    managed::Class* GUIScrollGroupClass() { return g_LayoutScrollGroupClass; }

    // ---- GUIWrappedTextEntry ----
    void GUIWrappedTextEntry::CalcWidth()
    {
        // Zero means that a limit has not been set. The text is measured only for a missing limit,
        // so a width from the options stays, and a later call keeps the measured widths when
        // neither is zero.
        if (minWidth != 0.0f && maxWidth != 0.0f)
            return;
        float shortest = 0.0f;
        float longest = 0.0f;
        GUIStyle_CalcMinMaxWidth(m_Style, content, shortest, longest);
        if (minWidth == 0.0f)
            minWidth = shortest;
        if (maxWidth == 0.0f)
            maxWidth = longest;
    }
    void GUIWrappedTextEntry::CalcHeight()
    {
        // With both limits forced, minHeight and maxHeight already hold those values from the
        // constructor and the text need not be measured.
        if (forcedMinHeight != 0.0f && forcedMaxHeight != 0.0f)
            return;
        // The horizontal pass has run: the height is the text's at the width it was given.
        const float height = GUIStyle_CalcHeight(m_Style, content, rect.width);
        // The forced values live in fields of their own because minHeight and maxHeight are
        // overwritten here. A second run at another width, as in a scroll group, can then tell a
        // requested height from an earlier measurement.
        minHeight = forcedMinHeight != 0.0f ? forcedMinHeight : height;
        maxHeight = forcedMaxHeight != 0.0f ? forcedMaxHeight : height;
    }
    void GUIWrappedTextEntry_ctor(GUIWrappedTextEntry* self, GUIContent* content, GUIStyle* style, managed::Array* options)
    {
        GUILayoutEntry_ctor(self, 0.0f, 0.0f, 0.0f, 0.0f, style);
        // The entry needs a content of its own: the one passed in may be a shared temporary that
        // the next control overwrites, while the text is measured only later, in the Calc passes.
        auto* copy = static_cast<GUIContent*>(managed::ObjectNew(GUIContentClass()));
        GUIContent_ctor(copy, content);
        self->content = copy;
        self->ApplyOptions(options);
        // Taken right after the options, when a value other than zero can only come from them. A
        // fixed height of 40 makes both 40, and with no height option both stay 0 and the text
        // decides.
        self->forcedMinHeight = self->minHeight;
        self->forcedMaxHeight = self->maxHeight;
    }
    GUIWrappedTextEntry* GUIWrappedTextEntry_New(GUIContent* content, GUIStyle* style, managed::Array* options)
    {
        auto* entry = static_cast<GUIWrappedTextEntry*>(managed::ObjectNew(g_LayoutWrappedTextClass));
        GUIWrappedTextEntry_ctor(entry, content, style, options);
        return entry;
    }
    managed::Class* GUIWrappedTextEntryClass() { return g_LayoutWrappedTextClass; }

    // In the default rounding mode, halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    float LayoutRoundToEven(float value) { return std::nearbyint(value); }
}

// Registers the classes with the managed runtime, parents before children, because each
// declaration uses handles filled by the ones above it. The option class comes first since method
// signatures refer to arrays of it. The GUIStyle, RectOffset and GUIContent classes are looked up
// here as well.
void DeclareGUILayoutEntryClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    const char* ns = "VeltoEngine";
    Class* styleClass = ClassOf<GUIStyle>();

    // ---- GUILayoutOption ----
    auto option = DeclareClass<GUILayoutOption>(image, ns, "GUILayoutOption", nullptr, kClassPublic | kClassSealed);
    g_LayoutOptionClass = option.Get();
    auto optionType = DeclareEnum<GUILayoutOptionType>(image, ns, "Type", kClassNestedPublic | kClassSealed, g_LayoutOptionClass);
    const char* typeNames[] = {"fixedWidth", "fixedHeight", "minWidth", "maxWidth", "minHeight", "maxHeight", "stretchWidth",
                               "stretchHeight", "alignStart", "alignMiddle", "alignEnd", "alignJustify", "equalSize", "spacing"};
    // The position of a name in the array is its enum value, so the array has to follow the order
    // of GUILayoutOptionType, and a new type needs its name and a higher loop limit.
    for (int32_t i = 0; i < 14; ++i)
        optionType.Constant(typeNames[i], GUILayoutOptionType(i), optionType.Get());
    option.Field("type", &GUILayoutOption::type, kFieldPublic);
    // Declared as Object because the field holds a boxed float or a boxed int, depending on the
    // type.
    option.FieldOf("value", &GUILayoutOption::value, TypeRef{GetCoreClass("System", "Object")}, kFieldPublic);
    option.InstanceMethod<&GUILayoutOption_ctor>(".ctor", kMethodPublic);

    // ---- GUILayoutEntry ----
    auto entry = DeclareClass<GUILayoutEntry>(image, ns, "GUILayoutEntry", nullptr, 0);
    g_LayoutEntryClass = entry.Get();
    // Can only be made once the entry class exists, as that class is the type argument; the
    // group's `entries` field below depends on it.
    g_LayoutEntryListClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_LayoutEntryClass, 1);
    entry.Field("minWidth", &GUILayoutEntry::minWidth);
    entry.Field("maxWidth", &GUILayoutEntry::maxWidth);
    entry.Field("minHeight", &GUILayoutEntry::minHeight);
    entry.Field("maxHeight", &GUILayoutEntry::maxHeight);
    entry.Field("rect", &GUILayoutEntry::rect);
    entry.Field("stretchWidth", &GUILayoutEntry::stretchWidth);
    entry.Field("stretchHeight", &GUILayoutEntry::stretchHeight);
    entry.FieldOf("m_Style", &GUILayoutEntry::m_Style, TypeRef{styleClass}, kFieldPrivate);
    entry.StaticField("kPlaceholderRect", &s_LayoutEntryPlaceholderRect, kFieldPublic);
    entry.StaticField("indent", &s_LayoutEntryIndent, kFieldFamily);
    entry.InstanceMethod<&LayoutEntryCtor5>(".ctor");
    // Parameters are counted from zero without self, so 5 is the options array after the four
    // limits and the style.
    entry.InstanceMethod<&LayoutEntryCtor6>(".ctor").Param(5, ArrayOf(g_LayoutOptionClass));
    entry.InstanceMethod<&LayoutEntryMarginThunk>("get_margin", kMethodPublic | kMethodVirtual).Returns(ClassOf<RectOffset>());
    entry.InstanceMethod<&LayoutEntryCalcWidthThunk>("CalcWidth", kMethodPublic | kMethodVirtual);
    entry.InstanceMethod<&LayoutEntryCalcHeightThunk>("CalcHeight", kMethodPublic | kMethodVirtual);
    entry.InstanceMethod<&LayoutEntrySetHorizontalThunk>("SetHorizontal", kMethodPublic | kMethodVirtual);
    entry.InstanceMethod<&LayoutEntrySetVerticalThunk>("SetVertical", kMethodPublic | kMethodVirtual);
    entry.InstanceMethod<&LayoutEntryApplyStyleSettingsThunk>("ApplyStyleSettings", kMethodPublic | kMethodVirtual).Param(0, styleClass);
    entry.InstanceMethod<&LayoutEntryApplyOptionsThunk>("ApplyOptions", kMethodPublic | kMethodVirtual).Param(0, ArrayOf(g_LayoutOptionClass));
    entry.InstanceMethod<&LayoutEntryToStringThunk>("ToString", kMethodPublic | kMethodVirtual);
    entry.InstanceMethod<&GUILayoutEntry_get_style>("get_style");
    entry.InstanceMethod<&GUILayoutEntry_set_style>("set_style");

    // ---- GUILayoutGroup ----
    auto group = DeclareClass<GUILayoutGroup>(image, ns, "GUILayoutGroup", g_LayoutEntryClass, 0);
    g_LayoutGroupClass = group.Get();
    group.FieldOf("entries", &GUILayoutGroup::entries, TypeRef{g_LayoutEntryListClass});
    group.Field("isVertical", &GUILayoutGroup::isVertical);
    group.Field("resetCoords", &GUILayoutGroup::resetCoords);
    group.Field("spacing", &GUILayoutGroup::spacing);
    group.Field("windowID", &GUILayoutGroup::windowID);
    group.Field("m_Cursor", &GUILayoutGroup::m_Cursor, kFieldFamily);
    group.Field("m_StretchableCountX", &GUILayoutGroup::m_StretchableCountX, kFieldFamily);
    group.Field("m_StretchableCountY", &GUILayoutGroup::m_StretchableCountY, kFieldFamily);
    group.Field("m_UserSpecifiedWidth", &GUILayoutGroup::m_UserSpecifiedWidth, kFieldFamily);
    group.Field("m_UserSpecifiedHeight", &GUILayoutGroup::m_UserSpecifiedHeight, kFieldFamily);
    group.Field("m_ChildMinWidth", &GUILayoutGroup::m_ChildMinWidth, kFieldFamily);
    group.Field("m_ChildMaxWidth", &GUILayoutGroup::m_ChildMaxWidth, kFieldFamily);
    group.Field("m_ChildMinHeight", &GUILayoutGroup::m_ChildMinHeight, kFieldFamily);
    group.Field("m_ChildMaxHeight", &GUILayoutGroup::m_ChildMaxHeight, kFieldFamily);
    group.FieldOf("m_Margin", &GUILayoutGroup::m_Margin, TypeRef{ClassOf<RectOffset>()}, kFieldPrivate);
    group.InstanceMethod<&GUILayoutGroup_ctor>(".ctor");
    // The group registers the same thunks again as its own overrides; the C++ virtual call inside
    // them leads to the group's code.
    group.InstanceMethod<&LayoutEntryMarginThunk>("get_margin", kMethodPublic | kMethodVirtual).Returns(ClassOf<RectOffset>());
    group.InstanceMethod<&LayoutEntryCalcWidthThunk>("CalcWidth", kMethodPublic | kMethodVirtual);
    group.InstanceMethod<&LayoutEntryCalcHeightThunk>("CalcHeight", kMethodPublic | kMethodVirtual);
    group.InstanceMethod<&LayoutEntrySetHorizontalThunk>("SetHorizontal", kMethodPublic | kMethodVirtual);
    group.InstanceMethod<&LayoutEntrySetVerticalThunk>("SetVertical", kMethodPublic | kMethodVirtual);
    group.InstanceMethod<&LayoutEntryApplyStyleSettingsThunk>("ApplyStyleSettings", kMethodPublic | kMethodVirtual).Param(0, styleClass);
    group.InstanceMethod<&LayoutEntryApplyOptionsThunk>("ApplyOptions", kMethodPublic | kMethodVirtual).Param(0, ArrayOf(g_LayoutOptionClass));
    group.InstanceMethod<&LayoutEntryToStringThunk>("ToString", kMethodPublic | kMethodVirtual);
    group.InstanceMethod<&GUILayoutGroup_Add>("Add").Param(0, g_LayoutEntryClass);
    group.InstanceMethod<&GUILayoutGroup_GetNext>("GetNext").Returns(g_LayoutEntryClass);
    group.InstanceMethod<&GUILayoutGroup_GetLast>("GetLast");
    group.InstanceMethod<&GUILayoutGroup_ResetCursor>("ResetCursor");

    // ---- GUIScrollGroup ----
    auto scroll = DeclareClass<GUIScrollGroup>(image, ns, "GUIScrollGroup", g_LayoutGroupClass, 0);
    g_LayoutScrollGroupClass = scroll.Get();
    scroll.Field("calcMinWidth", &GUIScrollGroup::calcMinWidth);
    scroll.Field("calcMaxWidth", &GUIScrollGroup::calcMaxWidth);
    scroll.Field("calcMinHeight", &GUIScrollGroup::calcMinHeight);
    scroll.Field("calcMaxHeight", &GUIScrollGroup::calcMaxHeight);
    scroll.Field("clientWidth", &GUIScrollGroup::clientWidth);
    scroll.Field("clientHeight", &GUIScrollGroup::clientHeight);
    scroll.Field("allowHorizontalScroll", &GUIScrollGroup::allowHorizontalScroll);
    scroll.Field("allowVerticalScroll", &GUIScrollGroup::allowVerticalScroll);
    scroll.Field("needsHorizontalScrollbar", &GUIScrollGroup::needsHorizontalScrollbar);
    scroll.Field("needsVerticalScrollbar", &GUIScrollGroup::needsVerticalScrollbar);
    scroll.FieldOf("horizontalScrollbar", &GUIScrollGroup::horizontalScrollbar, TypeRef{styleClass});
    scroll.FieldOf("verticalScrollbar", &GUIScrollGroup::verticalScrollbar, TypeRef{styleClass});
    scroll.InstanceMethod<&GUIScrollGroup_ctor>(".ctor");
    // Only the four layout passes differ from a plain group; style, options, debug text and cursor
    // methods are inherited from it.
    scroll.InstanceMethod<&LayoutEntryCalcWidthThunk>("CalcWidth", kMethodPublic | kMethodVirtual);
    scroll.InstanceMethod<&LayoutEntryCalcHeightThunk>("CalcHeight", kMethodPublic | kMethodVirtual);
    scroll.InstanceMethod<&LayoutEntrySetHorizontalThunk>("SetHorizontal", kMethodPublic | kMethodVirtual);
    scroll.InstanceMethod<&LayoutEntrySetVerticalThunk>("SetVertical", kMethodPublic | kMethodVirtual);

    // ---- GUIWrappedTextEntry ----
    auto wrapped = DeclareClass<GUIWrappedTextEntry>(image, ns, "GUIWrappedTextEntry", g_LayoutEntryClass, kClassSealed);
    g_LayoutWrappedTextClass = wrapped.Get();
    wrapped.FieldOf("content", &GUIWrappedTextEntry::content, TypeRef{GUIContentClass()});
    wrapped.Field("forcedMinHeight", &GUIWrappedTextEntry::forcedMinHeight);
    wrapped.Field("forcedMaxHeight", &GUIWrappedTextEntry::forcedMaxHeight);
    wrapped.InstanceMethod<&GUIWrappedTextEntry_ctor>(".ctor").Param(1, styleClass).Param(2, ArrayOf(g_LayoutOptionClass));
    // Only measuring is overridden for wrapped text. SetHorizontal stays the entry's own, and the
    // rect.width it stores is what CalcHeight reads.
    wrapped.InstanceMethod<&LayoutEntryCalcWidthThunk>("CalcWidth", kMethodPublic | kMethodVirtual);
    wrapped.InstanceMethod<&LayoutEntryCalcHeightThunk>("CalcHeight", kMethodPublic | kMethodVirtual);
}
