// Script fields of the GUI module's style class, through the module's double.
#include <cstring>
#include <gtest/gtest.h>
#include <map>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    using namespace field_fixtures;

    // The expected bytes of one style, written out member by member.
    struct StyleBytes
    {
        // Alignment is counted from the start of this vector, so a style appended after other data
        // is padded by its place in the whole stream.
        std::vector<uint8_t> data;
        template<class T>
        void Add(T value)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            data.insert(data.end(), p, p + sizeof(T));
        }
        void Align()
        {
            while (data.size() % 4 != 0)
                data.push_back(0);
        }
        // Takes 12 bytes: four for the id and eight for the path id.
        void Reference(int32_t instanceID)
        {
            Add<int32_t>(instanceID);  // outside a file the id itself, then a zero path id
            Add<int64_t>(0);
        }
        // Spells out the serialized order of a style independently of the code under test. The
        // order of these lines is the format, so they may move only when the format does.
        void Style(const GUIStyleData& style)
        {
            // The name is its length, its characters without a terminator, then padding. "abcde"
            // takes 4 + 5 + 3 = 12 bytes, and an empty name takes just the four bytes of its
            // length.
            Add<int32_t>(int32_t(style.name.size()));
            data.insert(data.end(), style.name.begin(), style.name.end());
            Align();
            for (const GUIStyleStateData& state : style.states)
            {
                Reference(state.background);
                for (float component : state.textColor)
                    Add(component);
            }
            // Four offsets of four sides each, 64 bytes, with the sides in the order left, right,
            // top, bottom.
            for (const GUIStyleOffsetData* offset : {&style.border, &style.margin, &style.padding, &style.overflow})
                for (int32_t side : {offset->left, offset->right, offset->top, offset->bottom})
                    Add(side);
            Reference(style.font);
            Add(style.fontSize);
            Add(style.fontStyle);
            Add(style.alignment);
            // The switches take one byte each and are padded only after the pair: two bytes and
            // then two zeros. Padding after each one would shift everything that follows.
            Add<uint8_t>(style.wordWrap);
            Add<uint8_t>(style.richText);
            Align();
            Add(style.textClipping);
            Add(style.imagePosition);
            Add(style.contentOffset[0]);
            Add(style.contentOffset[1]);
            Add(style.fixedWidth);
            Add(style.fixedHeight);
            // A second pair of one-byte switches, padded in the same way, so a style ends on a
            // multiple of four and the next one can follow directly.
            Add<uint8_t>(style.stretchWidth);
            Add<uint8_t>(style.stretchHeight);
            Align();
        }
    };

    // Only allocates the object, so both the style and the array start as null; several tests rely
    // on that.
    StyleHolder* NewHolder() { return static_cast<StyleHolder*>(managed::ObjectNew(GetClasses().styleHolder)); }
    // Runs the constructor, unlike NewHolder, because the tests go on to write through m_Ptr.
    GUIStyle* NewStyle()
    {
        managed::Object* exception = nullptr;
        return static_cast<GUIStyle*>(managed::ObjectNewAndConstruct(GetClasses().guiStyle, &exception));
    }
    GUIStyle* StyleAt(managed::Array* array, size_t index) { return static_cast<GUIStyle*>(managed::ArrayGetRef(array, index)); }

    // Gives the nine references consecutive ids, so that a mixed-up order shows: with 40 the
    // states get 40 to 47 and the font 48. The other members set here are samples from different
    // parts of the style, among them a side, switches and a float.
    GUIStyle* NamedStyle(const char* name, int32_t firstReference)
    {
        GUIStyle* style = NewStyle();
        style->m_Ptr->name = name;
        for (int i = 0; i < 8; ++i)
            style->m_Ptr->states[i].background = firstReference + i;
        style->m_Ptr->font = firstReference + 8;
        style->m_Ptr->margin.top = 7;
        style->m_Ptr->wordWrap = true;
        style->m_Ptr->contentOffset[1] = 2.5f;
        style->m_Ptr->stretchHeight = true;
        return style;
    }

    class GUIStyleFieldTest : public ScriptComponentTest
    {
    protected:
        GUIStyleFieldTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    // A null style still takes the space of a whole style, which keeps the layout the same for
    // null and non-null fields. Writing must not create the missing objects in the holder, so the
    // test looks at the null field and the null element again afterwards.
    TEST_F(GUIStyleFieldTest, ANullStyleIsWrittenAsANewStyleAndStaysNullAndNullElementsAsWell)
    {
        StyleHolder* holder = NewHolder();
        StyleBytes expected;
        // A default-constructed GUIStyleData is the measure for what a null style writes.
        expected.Style(GUIStyleData());
        expected.Add<int32_t>(0);  // the null array
        EXPECT_EQ(expected.data, WriteFields(holder));
        EXPECT_EQ(nullptr, holder->style);

        // Three styles, the middle one null: the count, the first, a new style's bytes, the third.
        holder->style = NamedStyle("abcde", 10);
        // Element 1 is never set and stays null. The names on either side have one and zero
        // characters, so the padding after the name is covered as well.
        holder->styles = managed::ArrayNew(GetClasses().guiStyle, 3);
        managed::ArraySetRef(holder->styles, 0, NamedStyle("x", 20));
        managed::ArraySetRef(holder->styles, 2, NamedStyle("", 30));
        StyleBytes three;
        three.Style(*holder->style->m_Ptr);
        three.Add<int32_t>(3);
        three.Style(*StyleAt(holder->styles, 0)->m_Ptr);
        three.Style(GUIStyleData());
        three.Style(*StyleAt(holder->styles, 2)->m_Ptr);
        EXPECT_EQ(three.data, WriteFields(holder));
        EXPECT_EQ(nullptr, StyleAt(holder->styles, 1));
    }

    // Element 0 of the array is left null in the source. It comes back as a real style with
    // default values, since the written bytes do not tell a null from a new style.
    TEST_F(GUIStyleFieldTest, StylesRoundTripInBothByteOrdersAndEachReadStyleGetsItsFixUpOnce)
    {
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            StyleHolder* source = NewHolder();
            source->style = NamedStyle("button", 1);
            source->styles = managed::ArrayNew(GetClasses().guiStyle, 2);
            managed::ArraySetRef(source->styles, 1, NamedStyle("label", 40));
            // The same flags go to the write and the read; with the swap flag both sides use the
            // other byte order and the values must come out the same.
            const std::vector<uint8_t> written = WriteFields(source, nullptr, flags);

            StyleHolder* back = NewHolder();
            // True only if the read ends exactly at the end of the data, so a member read with the
            // wrong size fails here before any value is compared.
            ASSERT_TRUE(ReadFields(written, back, nullptr, flags));
            ASSERT_NE(nullptr, back->style);
            EXPECT_STREQ("button", back->style->m_Ptr->name.c_str());
            // The references started at 1, so the last of the eight states holds 1 + 7 = 8 and the
            // font 9.
            EXPECT_EQ(8, back->style->m_Ptr->states[7].background);
            EXPECT_EQ(9, back->style->m_Ptr->font);
            EXPECT_EQ(7, back->style->m_Ptr->margin.top);
            EXPECT_EQ(2.5f, back->style->m_Ptr->contentOffset[1]);
            EXPECT_TRUE(back->style->m_Ptr->stretchHeight);
            // The count belongs to the style object. It would be 0 if the fix-up was left out and
            // 2 if both the field and the style itself ran it.
            EXPECT_EQ(1, back->style->hookCalls);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->styles));
            ASSERT_NE(nullptr, StyleAt(back->styles, 0));
            // On by default and not set by this test, which shows that the null element was read
            // as a new style.
            EXPECT_TRUE(StyleAt(back->styles, 0)->m_Ptr->richText);
            EXPECT_STREQ("label", StyleAt(back->styles, 1)->m_Ptr->name.c_str());
            EXPECT_EQ(1, StyleAt(back->styles, 0)->hookCalls);
            EXPECT_EQ(1, StyleAt(back->styles, 1)->hookCalls);
        }
    }

    TEST_F(GUIStyleFieldTest, TheStyleNodesFollowTheSerializedForm)
    {
        TypeTree tree;
        // Both fields of this holder are null, yet the tree has all their nodes, the array's
        // element included: the nodes follow from the declared classes, not from the values.
        GenerateFieldTree(tree, NewHolder());
        struct Node
        {
            const char* path;
            const char* type;
            uint32_t metaFlags;  // the bits that must be set
        };
        // A sample of paths, not the full list. The flags are minimum requirements: an entry with
        // 0 leaves the flags unchecked.
        const Node expected[] = {
            {"style", "GUIStyle", 0},
            {"style.m_Name", "string", 0},
            {"style.m_Normal", "GUIStyleState", 0},
            {"style.m_OnFocused.m_Background", "PPtr<Texture2D>", 0},
            {"style.m_OnFocused.m_Background.m_FileID", "int", 0x800001},
            {"style.m_OnFocused.m_Background.m_PathID", "SInt64", 0x800001},
            {"style.m_Hover.m_TextColor", "ColorRGBA", 0x200000},
            {"style.m_Hover.m_TextColor.a", "float", 0},
            {"style.m_Overflow", "RectOffset", 0},
            {"style.m_Overflow.m_Bottom", "int", 0},
            {"style.m_Font", "PPtr<Font>", 0},
            {"style.m_Alignment", "int", 0},
            {"style.m_WordWrap", "bool", 0},
            {"style.m_RichText", "bool", kMetaFlagAlignBytes},
            {"style.m_ContentOffset", "Vector2f", 0x200000},
            {"style.m_ContentOffset.y", "float", 0},
            {"style.m_FixedHeight", "float", 0},
            {"style.m_StretchHeight", "bool", kMetaFlagAlignBytes},
            {"styles", "vector", 0},
            {"styles.Array.data", "GUIStyle", 0},
            {"styles.Array.data.m_Margin.m_Top", "int", 0},
        };
        const TypeTreeIterator root = tree.Root();
        for (const Node& node : expected)
        {
            const TypeTreeIterator found = root.FindChild(node.path);
            // Ends the test at a missing path, as the type and flags of a null iterator cannot be
            // read.
            ASSERT_FALSE(found.IsNull()) << node.path;
            EXPECT_STREQ(node.type, found.Type()) << node.path;
            // Masks the node's flags with the expected bits first, so further bits on the node do
            // not fail the comparison.
            EXPECT_EQ(node.metaFlags, found.GetNode().m_MetaFlag & node.metaFlags) << node.path;
        }
        // The bool of a script field is "UInt8"; the style's own switches are "bool" without flags.
        EXPECT_EQ(0u, root.FindChild("style.m_WordWrap").GetNode().m_MetaFlag & 0x100u);
    }

    // Records the ids in the order they are visited and answers each with the id plus 100, so a
    // replaced reference can be told from one left alone.
    class ShiftingFunctor : public GenerateIDFunctor
    {
    public:
        int32_t operator()(int32_t instanceID, uint32_t) override
        {
            visited.push_back(instanceID);
            return instanceID + 100;
        }
        std::vector<int32_t> visited;
    };

    // Runs the remapping once without and once with write-back. The visits must be the same in
    // both runs; only the values left in the styles may differ.
    TEST_F(GUIStyleFieldTest, RemappingVisitsTheNineReferencesInOrderAndChangesThemOnlyWithWriteBack)
    {
        for (bool writeBack : {false, true})
        {
            StyleHolder* holder = NewHolder();
            holder->styles = managed::ArrayNew(GetClasses().guiStyle, 1);
            // The references are 1 to 9: the eight states and then the font.
            managed::ArraySetRef(holder->styles, 0, NamedStyle("kept", 1));
            ShiftingFunctor functor;
            PPtrRemapTransfer transfer(0, writeBack);
            // The transfer keeps a pointer to the functor, which therefore has to live until the
            // fields have been transferred.
            transfer.SetGenerateIDFunctor(&functor);
            TransferScriptFields(kScriptTransferPPtrRemap, &transfer, 0, holder, managed::ObjectGetClass(holder), nullptr);

            // The null field: its new style's nine empty references, then the element's, states first.
            const std::vector<int32_t> order{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            EXPECT_EQ(order, functor.visited);
            ASSERT_NE(nullptr, holder->style);  // a null field holds a new style afterwards
            // Empty references are passed to the functor as well, so with write-back the new
            // style's font becomes 0 + 100. Without it the font stays 0.
            EXPECT_EQ(writeBack ? 100 : 0, holder->style->m_Ptr->font);
            const GUIStyleData& element = *StyleAt(holder->styles, 0)->m_Ptr;
            // With write-back 1 becomes 101, 8 becomes 108 and the font's 9 becomes 109; without
            // it they keep their ids.
            EXPECT_EQ(writeBack ? 101 : 1, element.states[0].background);
            EXPECT_EQ(writeBack ? 108 : 8, element.states[7].background);
            EXPECT_EQ(writeBack ? 109 : 9, element.font);
            EXPECT_STREQ("kept", element.name.c_str());
        }
    }

    // A stored style holding only some members (a nested class of the same field name stands in).
    class PartialStyle : public managed::Object
    {
    public:
        // Uses the serialized names of two style members, so just these two find a counterpart in
        // the current style.
        managed::String* m_Name;
        int32_t m_FontSize;
    };
    class StoredStyleHolder : public VeltoEngine::MonoBehaviour
    {
    public:
        PartialStyle* style;
    };

    // Has two parts. The first reads data of the same layout, where all members are stored; the
    // second reads a style that stores only a name and a font size into a target that already has
    // a style.
    TEST_F(GUIStyleFieldTest, TheSafeReadGivesMissingMembersANewStylesValuesAndRunsTheFixUpOnce)
    {
        StyleHolder* source = NewHolder();
        source->style = NamedStyle("full", 1);
        source->styles = managed::ArrayNew(GetClasses().guiStyle, 1);
        managed::ArraySetRef(source->styles, 0, NamedStyle("element", 50));
        StyleHolder* back = NewHolder();
        SafeReadFields(source, back);
        ASSERT_NE(nullptr, back->style);
        EXPECT_STREQ("full", back->style->m_Ptr->name.c_str());
        EXPECT_EQ(9, back->style->m_Ptr->font);
        EXPECT_EQ(2.5f, back->style->m_Ptr->contentOffset[1]);
        EXPECT_EQ(1, back->style->hookCalls);
        ASSERT_EQ(1u, managed::ArrayGetLength(back->styles));
        // The element's references start at 50, so its eighth state holds 57.
        EXPECT_EQ(57, StyleAt(back->styles, 0)->m_Ptr->states[7].background);
        EXPECT_EQ(1, StyleAt(back->styles, 0)->hookCalls);

        using namespace managed;
        Image* image = ImageFromName("FieldScripts.dll");
        // Static, so the two classes are declared in the image once per process.
        static Class* partial = nullptr;
        static Class* stored = nullptr;
        if (partial == nullptr)
        {
            auto partialClass = DeclareClass<PartialStyle>(image, "Fields", "PartialStyle", nullptr, kClassPublic | kClassSerializable);
            partialClass.Field("m_Name", &PartialStyle::m_Name);
            partialClass.Field("m_FontSize", &PartialStyle::m_FontSize);
            auto holderClass = DeclareClass<StoredStyleHolder>(image, "Fields", "StoredStyleHolder",
                                                               ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "MonoBehaviour"));
            holderClass.Field("style", &StoredStyleHolder::style);
            partial = partialClass.Get();
            stored = holderClass.Get();
        }
        auto* partialSource = static_cast<StoredStyleHolder*>(ObjectNew(stored));
        partialSource->style = static_cast<PartialStyle*>(ObjectNew(partial));
        partialSource->style->m_Name = StringNew("partial");
        partialSource->style->m_FontSize = 14;
        StyleHolder* target = NewHolder();
        target->style = NewStyle();
        // Both values differ from a new style's on purpose. If the read kept what the target
        // already had, richText would stay false and alignment 3.
        target->style->m_Ptr->richText = false;
        target->style->m_Ptr->alignment = 3;
        SafeReadFields(partialSource, target);
        EXPECT_STREQ("partial", target->style->m_Ptr->name.c_str());
        EXPECT_EQ(14, target->style->m_Ptr->fontSize);
        EXPECT_TRUE(target->style->m_Ptr->richText);  // not stored: a new style's value
        EXPECT_EQ(0, target->style->m_Ptr->alignment);
        // The fix-up runs once even though most members were not stored.
        EXPECT_EQ(1, target->style->hookCalls);
    }

    // Switches the module off and on again. The commands are asked for only after
    // InitializeManagedSerialization has run for the new setting.
    TEST_F(GUIStyleFieldTest, WithoutTheGUIModuleStyleFieldsAreNotSerialized)
    {
        EXPECT_EQ((std::vector<std::string>{"style", "styles"}), CommandNames(GetClasses().styleHolder, 0x0003));
        EXPECT_EQ((std::vector<std::string>{"style", "styles"}), CommandNames(GetClasses().styleHolder, kPPtrRemapCommandKey));
        SetIIMGUI(nullptr);
        InitializeManagedSerialization();
        // Both fields drop out, the array as well as the single style, since its elements are of
        // the same class.
        EXPECT_TRUE(CommandNames(GetClasses().styleHolder, 0x0003).empty());
        EXPECT_TRUE(CommandNames(GetClasses().styleHolder, 0x0006).empty());
        // Puts the module's double back, so that the missing module does not carry over into later
        // tests. The checks before this are EXPECT and do not leave the test, so a failure still
        // reaches this line.
        SetIIMGUI(&GetGUIModuleDouble());
        InitializeManagedSerialization();
        EXPECT_EQ((std::vector<std::string>{"style", "styles"}), CommandNames(GetClasses().styleHolder, 0x0006));
    }
}
