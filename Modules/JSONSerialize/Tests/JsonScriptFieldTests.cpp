/*
 * Carries script objects through JSON in both directions and checks the text, the resulting fields
 * and which objects were kept or replaced. Save() supplies the classes from the loaded scripts
 * assembly and New makes instances; ToJson writes an object, ReadInto reads text into an existing
 * one and FromJson into a new one. Many checks compare pointers, because reusing an array or
 * wrapper and replacing it are different results even when the values agree. Styles restore object
 * references only from ids that a write gave out, so there a write has to come before the read.
 * The module test changes global registrations and tables and rebuilds the tables at its end for
 * later users.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Modules/JSONSerialize/Tests/JsonScriptFixtures.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    using namespace json_fixtures;

    // Copies the elements of an int32 array, four bytes apart, into a vector that can be compared.
    // A null array gives an empty vector, just like an array of length 0, so this cannot tell the
    // two apart.
    std::vector<int32_t> IntsOf(managed::Array* array)
    {
        std::vector<int32_t> values;
        for (size_t i = 0; array != nullptr && i < managed::ArrayGetLength(array); ++i)
            values.push_back(*static_cast<int32_t*>(managed::ArrayElementAddress(array, 4, i)));
        return values;
    }

    // The JSON scripts' assembly is loaded, so their serializable classes are nested classes.
    class JsonScriptFields : public ScriptComponentTest
    {
    protected:
        JsonScriptFields() : ScriptComponentTest({json_fixtures::kJsonScriptsAssembly}) {}
    };

    TEST_F(JsonScriptFields, EachFieldKindHasItsTextFormAndNullsAreWrittenAsEmptyValuesWithoutBeingStored)
    {
        auto* forms = New<Forms>(Save().forms);
        forms->flag = true;
        forms->small = 200;
        // A char is written as its code number, so 'A' appears as 65, and reading 66 back gives
        // 'B'.
        forms->letter = u'A';
        forms->number = -5;
        forms->ratio = 0.1f;
        forms->rect = VeltoEngine::Rect{1.0f, 2.0f, 3.0f, 4.5f};
        // A mask is written as a versioned object around its bits, not as a bare number.
        forms->mask = VeltoEngine::LayerMask{32};
        EXPECT_EQ("{\"flag\":true,\"small\":200,\"letter\":65,\"number\":-5,\"ratio\":0.10000000149011612,\"text\":\"\",\"none\":[],\"noList\":[],"
                  "\"rect\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.5},"
                  "\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}",
                  ToJson(forms));
        EXPECT_EQ(nullptr, forms->text);
        EXPECT_EQ(nullptr, forms->none);
        EXPECT_EQ(nullptr, forms->noList);

        // And back: true into a bool, numbers into a byte and a char.
        ReadInto(forms, "{\"flag\":false,\"small\":7,\"letter\":66,\"text\":12}");
        EXPECT_FALSE(forms->flag);
        EXPECT_EQ(7, forms->small);
        EXPECT_EQ(u'B', forms->letter);
        EXPECT_EQ("12", ToStd(forms->text));
        // A failed conversion still stores something: small held 7 and becomes 0. The other
        // direction works, as a nonzero number makes a bool true.
        ReadInto(forms, "{\"small\":true,\"flag\":1}");
        EXPECT_EQ(0, forms->small) << "a byte takes no true";
        EXPECT_TRUE(forms->flag);
    }

    TEST_F(JsonScriptFields, BaseClassFieldsComeFirstAndARepeatedNameIsWrittenTwiceInTheIndentedForm)
    {
        // shared and shared2 stand for two script fields with the same name, one at the start of
        // the object and one further on. Both are written as "shared", each with its own value.
        auto* repeat = New<Repeat>(Save().repeat);
        repeat->shared = 1;
        repeat->first = 2;
        repeat->shared2 = 3;
        repeat->last = 4;
        EXPECT_EQ("{\n    \"shared\": 1,\n    \"first\": 2,\n    \"shared\": 3,\n    \"last\": 4\n}", ToJson(repeat, true));
        // Reading finds the first member of a name for both fields.
        ReadInto(repeat, "{\"shared\":7,\"last\":9,\"shared\":8}");
        EXPECT_EQ(7, repeat->shared);
        EXPECT_EQ(7, repeat->shared2);
        // The text has no "first", so the field keeps the 2 stored before the read.
        EXPECT_EQ(2, repeat->first);
        EXPECT_EQ(9, repeat->last);
    }

    TEST_F(JsonScriptFields, ArraysOfTheSameLengthAreReusedOthersReplacedAndAMissingMemberLeavesThem)
    {
        // One text read over the array {1, 2, 3}: whether the holder still refers to that same
        // array, the values it then has, and whether the read logs a node of the wrong type.
        struct ArrayReadCase
        {
            const char* text;
            bool sameArray;
            std::vector<int32_t> values;
            bool unexpectedNode;
        };
        // Three numbers overwrite the three elements in place; five need a new array. Both null
        // and the number 7 leave no elements, but only the number is logged as an error. An empty
        // object has no such member, so array and values stay.
        const ArrayReadCase cases[] = {
            {"{\"numbers\":[4,5,6]}", true, {4, 5, 6}, false},
            {"{\"numbers\":[1,2,3,4,5]}", false, {1, 2, 3, 4, 5}, false},
            {"{\"numbers\":null}", false, {}, false},
            {"{\"numbers\":7}", false, {}, true},
            {"{}", true, {1, 2, 3}, false},
        };
        for (const ArrayReadCase& c : cases)
        {
            // Each case gets a new holder and array, so a replaced array or changed values cannot
            // carry over into the next one.
            auto* holder = New<Holder>(Save().holder);
            managed::Array* before = IntArray({1, 2, 3});
            holder->numbers = before;
            // The capture has to exist before the read, or the message it counts would be missed.
            ScriptLogCapture log;
            ReadInto(holder, c.text);
            EXPECT_EQ(c.sameArray, holder->numbers == before) << c.text;
            EXPECT_EQ(c.values, IntsOf(holder->numbers)) << c.text;
            EXPECT_EQ(c.unexpectedNode ? 1 : 0, log.Count("Unexpected node type.")) << c.text;
        }

        // A null list is created and stored with the count read.
        auto* holder = New<Holder>(Save().holder);
        ReadInto(holder, "{\"list\":[8,9]}");
        ASSERT_NE(nullptr, holder->list);
        EXPECT_EQ(2, holder->list->m_Size);
        EXPECT_EQ(9, managed::ListOf<int32_t>(holder->list)[1]);
    }

    TEST_F(JsonScriptFields, FixedBuffersAreWrittenToTheirCapacityAndReadIntoAtMostThatMany)
    {
        auto* holder = New<BufferHolder>(Save().bufferHolder);
        holder->buffers.count = 1;
        // A fixed buffer appears here as its first element followed by the rest, so {1, {2, 3, 4}}
        // has a capacity of four. JSON shows it as one plain array.
        holder->buffers.values = IntBuffer{1, {2, 3, 4}};
        holder->buffers.flags = ByteBuffer{0, {1, 255}};
        EXPECT_EQ("{\"buffers\":{\"count\":1,\"values\":[1,2,3,4],\"flags\":[0,1,255]}}", ToJson(holder));

        // Six numbers arrive for four ints, and the 5 and 4 at the end are dropped. One number
        // arrives for three bytes, so only the first of them changes.
        ReadInto(holder, "{\"buffers\":{\"values\":[9,8,7,6,5,4],\"flags\":[7]}}");
        EXPECT_EQ((std::vector<int32_t>{9, 8, 7, 6}), (std::vector<int32_t>{holder->buffers.values.FixedElementField, holder->buffers.values.rest[0],
                                                                          holder->buffers.values.rest[1], holder->buffers.values.rest[2]}));
        EXPECT_EQ(7, holder->buffers.flags.FixedElementField);
        EXPECT_EQ(1, holder->buffers.flags.rest[0]) << "elements past the ones read keep their values";
        EXPECT_EQ(255, holder->buffers.flags.rest[1]);
        // The text does not name count, so it keeps its 1 although the struct around it was read.
        EXPECT_EQ(1, holder->buffers.count);
    }

    TEST_F(JsonScriptFields, WrapperFieldsAreReplacedWholeAndStructsKeepWhatTheTextLacks)
    {
        auto* holder = New<Holder>(Save().holder);
        holder->curve = New<VeltoEngine::AnimationCurve>(managed::ClassOf<VeltoEngine::AnimationCurve>());
        VeltoEngine::AnimationCurve* wrapper = holder->curve;
        // The native curve is held across the reads and examined afterwards. That works only as
        // long as a read refills the curve behind the existing wrapper and does not allocate
        // another one.
        auto* curve = static_cast<AnimationCurve*>(wrapper->m_Ptr);
        Keyframe key;
        key.time = 2.0f;
        (void)curve->AddKey(key);  // its index
        holder->rect = VeltoEngine::Rect{1.0f, 2.0f, 3.0f, 4.0f};

        // One read shows three rules. The curve's member is present but lists no keys, so its key
        // is lost; the null offset is created from an empty object; the rect is a plain struct, so
        // its height, which the text lacks, stays 4.
        ReadInto(holder, "{\"curve\":{\"m_PreInfinity\":0},\"offset\":{},\"rect\":{\"x\":5,\"y\":6,\"width\":7}}");
        EXPECT_EQ(wrapper, holder->curve);
        EXPECT_EQ(0, curve->GetKeyCount()) << "the keys the text lacks are gone";
        EXPECT_EQ(0, curve->GetPreInfinity());
        ASSERT_NE(nullptr, holder->offset) << "a null offset gets a new object";
        // The offset's native data is read here as four consecutive int32 values, all zero for a
        // new object.
        const int32_t* offsets = static_cast<const int32_t*>(holder->offset->m_Ptr);
        EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), std::vector<int32_t>(offsets, offsets + 4));
        EXPECT_EQ(5.0f, holder->rect.x);
        EXPECT_EQ(7.0f, holder->rect.width);
        EXPECT_EQ(4.0f, holder->rect.height);

        // A missing member leaves the wrapper as it was.
        (void)curve->AddKey(key);
        ReadInto(holder, "{}");
        EXPECT_EQ(1, curve->GetKeyCount());
    }

    class JsonStyleTest : public ScriptComponentTest
    {
    protected:
        JsonStyleTest() : ScriptComponentTest({json_fixtures::kJsonScriptsAssembly}) {}
    };

    TEST_F(JsonStyleTest, StylesAreWrittenMemberByMemberAndReadWholeWithTheirFixUpAfterwards)
    {
        auto* holder = New<StyleHolder>(Save().styleHolder);
        EXPECT_EQ(nullptr, holder->style);
        // The style is null, so the text consists of a new style's defaults, such as rich text on
        // and a text colour with alpha 1, and the field stays null.
        const std::string text = ToJson(holder);
        EXPECT_EQ(nullptr, holder->style) << "a null style is written as a new style's members";
        EXPECT_EQ(0u, text.find("{\"style\":{\"m_Name\":\"\",\"m_Normal\":{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":{\"r\":0.0,"
                                "\"g\":0.0,\"b\":0.0,\"a\":1.0}},"))
            << text;
        EXPECT_NE(std::string::npos, text.find("\"m_Font\":{\"instanceID\":0},\"m_FontSize\":0,\"m_FontStyle\":0,\"m_Alignment\":0,"
                                               "\"m_WordWrap\":false,\"m_RichText\":true,\"m_TextClipping\":0,\"m_ImagePosition\":0,"
                                               "\"m_ContentOffset\":{\"x\":0.0,\"y\":0.0},\"m_FixedWidth\":0.0,\"m_FixedHeight\":0.0,"
                                               "\"m_StretchWidth\":true,\"m_StretchHeight\":false},\"styles\":[]}"))
            << text;

        // Most members are left out on purpose, so the checks below see both the values that were
        // read and the new style's defaults. The m_Hover member lands in states[1].
        ReadInto(holder, "{\"style\":{\"m_Name\":\"box\",\"m_Hover\":{\"m_Background\":{\"instanceID\":77},\"m_TextColor\":{\"g\":0.5}},"
                         "\"m_Padding\":{\"m_Top\":3},\"m_Font\":{},\"m_FontSize\":12,\"m_RichText\":false},"
                         "\"styles\":[{\"m_Name\":\"a\"},{\"m_FixedWidth\":20}]}");
        ASSERT_NE(nullptr, holder->style);
        const GUIStyleData& style = *holder->style->m_Ptr;
        EXPECT_EQ("box", std::string(style.name.c_str()));
        EXPECT_EQ(0, style.states[1].background) << "an id this run never wrote is no texture";
        // Only g is given for the colour. It becomes 0.5, while alpha keeps the default of 1 and
        // does not fall to 0.
        EXPECT_EQ(0.5f, style.states[1].textColor[1]);
        EXPECT_EQ(1.0f, style.states[1].textColor[3]) << "a colour's missing component keeps the new style's";
        EXPECT_EQ(3, style.padding.top);
        EXPECT_EQ(0, style.font) << "a font object without an id is no font";
        EXPECT_EQ(12, style.fontSize);
        EXPECT_FALSE(style.richText);
        EXPECT_TRUE(style.stretchWidth);
        // The hook has run once for this style. The count goes on through the later reads and is
        // checked again at the end.
        EXPECT_EQ(1, holder->style->hookCalls);
        ASSERT_EQ(2u, managed::ArrayGetLength(holder->styles));
        // Elements are styles of their own, each with its own native data and its own hook call.
        auto* second = static_cast<GUIStyle*>(managed::ArrayGetRef(holder->styles, 1));
        EXPECT_EQ(20.0f, second->m_Ptr->fixedWidth);
        EXPECT_EQ(1, second->hookCalls);

        // The id of a live object that a write gave out comes back when the object is of the
        // reference's class (a texture for a background, a font for the font); else it is none.
        auto newAsset = [](const TypeRecord* type) {
            Object* object = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
            EXPECT_NE(nullptr, object);
            return object != nullptr ? object->GetInstanceID() : 0;
        };
        const int32_t texture = newAsset(TYPEOF(Texture2D));
        const int32_t font = newAsset(TYPEOF(Font));
        const int32_t gameObject = NewGameObject("Neither")->GetInstanceID();
        struct ReferenceRow
        {
            const char* name;
            int32_t background, font;
            int32_t backgroundRead, fontRead;
        };
        // In the crossed row both ids belong to live objects that a write gave out, yet both come
        // back as 0: a font is no background and a texture is no font. The game object fits
        // neither member.
        const ReferenceRow rows[] = {
            {"of their classes", texture, font, texture, font},
            {"crossed", font, texture, 0, 0},
            {"a game object", gameObject, gameObject, 0, 0},
        };
        for (const ReferenceRow& row : rows)
        {
            holder->style->m_Ptr->states[1].background = row.background;
            holder->style->m_Ptr->font = row.font;
            // The write must come first, since it makes the ids known to the reader. Both fields
            // are then cleared, so a nonzero value after the read can only have come from the text
            // and not from the row's own setup.
            const std::string written = ToJson(holder);
            holder->style->m_Ptr->states[1].background = 0;
            holder->style->m_Ptr->font = 0;
            ReadInto(holder, written.c_str());
            EXPECT_EQ(row.backgroundRead, holder->style->m_Ptr->states[1].background) << row.name;
            EXPECT_EQ(row.fontRead, holder->style->m_Ptr->font) << row.name;
        }

        // The text replaces a style whole.
        ReadInto(holder, "{\"style\":{\"m_FontSize\":9}}");
        EXPECT_EQ("", std::string(holder->style->m_Ptr->name.c_str()));
        EXPECT_EQ(0, holder->style->m_Ptr->states[1].background);
        // The same managed style was read five times: once at first, once for each of the three
        // reference rows and once just now. Its hook ran after each read and never during a write.
        EXPECT_EQ(5, holder->style->hookCalls);
    }

    TEST_F(JsonScriptFields, NestedObjectsAndArraysOfThemAreReadMemberByMember)
    {
        auto* holder = New<Holder>(Save().holder);
        // Each element is given a different single member, so a value that landed in the wrong
        // element or field would show. The text has no "item", yet that field is filled in below.
        ReadInto(holder, "{\"items\":[{\"name\":\"a\"},{\"count\":3}],\"statsArray\":[{\"strength\":4},{\"speed\":2.5}]}");
        ASSERT_NE(nullptr, holder->item) << "a null nested object is created even without its member";
        ASSERT_NE(nullptr, holder->items);
        ASSERT_EQ(2u, managed::ArrayGetLength(holder->items));
        EXPECT_EQ("a", ToStd(static_cast<Item*>(managed::ArrayGetRef(holder->items, 0))->name));
        EXPECT_EQ(3, static_cast<Item*>(managed::ArrayGetRef(holder->items, 1))->count);
        ASSERT_EQ(2u, managed::ArrayGetLength(holder->statsArray));
        // Structs lie inside the array itself, so an element is found by its size and index,
        // whereas the items above are references fetched one by one.
        EXPECT_EQ(4, static_cast<Stats*>(managed::ArrayElementAddress(holder->statsArray, sizeof(Stats), 0))->strength);
        EXPECT_EQ(2.5f, static_cast<Stats*>(managed::ArrayElementAddress(holder->statsArray, sizeof(Stats), 1))->speed);

        managed::Array* stats = holder->statsArray;
        ScriptLogCapture log;
        // A number in place of a struct array is logged and the old array stays, unlike the int
        // array further up, which loses its elements. Null differs again: it leaves an array of
        // length 0, not a null field.
        ReadInto(holder, "{\"statsArray\":12}");
        EXPECT_EQ(stats, holder->statsArray) << "an array of structs read from a number stays";
        EXPECT_EQ(1, log.Count("Unexpected node type."));
        ReadInto(holder, "{\"statsArray\":null}");
        EXPECT_EQ(0u, managed::ArrayGetLength(holder->statsArray));
    }

    TEST_F(JsonScriptFields, WritingLeavesNullNestedObjectsAndElementsNullAndWritesDefaultObjects)
    {
        auto* holder = New<Holder>(Save().holder);
        // Only element 1 is filled. Element 0 stays null, so the write meets both a null and a
        // real object in the same array.
        holder->items = managed::ArrayNew(Save().item, 2);
        auto* second = New<Item>(Save().item);
        second->count = 9;
        managed::ArraySetRef(holder->items, 1, second);
        // A null item is written with the same members as a default one. Text alone therefore
        // cannot show whether the field was null, and reading it back creates an object.
        const std::string text = ToJson(holder);
        EXPECT_EQ(nullptr, holder->item);
        EXPECT_EQ(nullptr, managed::ArrayGetRef(holder->items, 0));
        EXPECT_EQ(nullptr, holder->curve);
        EXPECT_NE(std::string::npos, text.find("\"item\":{\"name\":\"\",\"count\":0,\"weight\":0.0,\"equipped\":false}")) << text;
        EXPECT_NE(std::string::npos, text.find("\"items\":[{\"name\":\"\",\"count\":0,\"weight\":0.0,\"equipped\":false},"
                                               "{\"name\":\"\",\"count\":9,"))
            << text;
        // The text is what it was when the defaults were stored.
        holder->item = New<Item>(Save().item);
        managed::ArraySetRef(holder->items, 0, New<Item>(Save().item));
        // Storing real default objects in place of the nulls must not alter a single character of
        // the text.
        EXPECT_EQ(text, ToJson(holder));
    }

    TEST_F(JsonScriptFields, OldFieldNamesAreLookedUpInsideNestedObjectsUnderTheirClassName)
    {
        // Lets the member "amount" fill the field count, but only where the reader knows that it
        // is inside an Item. The nested object and the array element both qualify.
        RegisterAllowNameConversion("Item", "amount", "count");
        auto* holder = New<Holder>(Save().holder);
        ReadInto(holder, "{\"item\":{\"amount\":4},\"items\":[{\"amount\":6}]}");
        ASSERT_NE(nullptr, holder->item);
        EXPECT_EQ(4, holder->item->count);
        EXPECT_EQ(6, static_cast<Item*>(managed::ArrayGetRef(holder->items, 0))->count);
        // An object read at the top has no type to look old names up under.
        auto* item = static_cast<Item*>(FromJson("{\"amount\":5}", Save().item));
        ASSERT_NE(nullptr, item);
        // The count stays 0, so the unknown name is ignored and the read still returns an object.
        EXPECT_EQ(0, item->count);
    }

    TEST_F(JsonScriptFields, SerializationCallbacksRunOnceBeforeAWriteAndOnceAfterARead)
    {
        auto* receiver = New<Receiver>(Save().receiver);
        receiver->value = 5;
        // Writing calls only the callback that precedes it; the one for after a read stays at 0.
        EXPECT_EQ("{\"value\":5}", ToJson(receiver));
        EXPECT_EQ(1, receiver->beforeCount);
        EXPECT_EQ(0, receiver->afterCount);

        auto* read = static_cast<Receiver*>(FromJson("{\"value\":11}", Save().receiver));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(0, read->beforeCount);
        EXPECT_EQ(1, read->afterCount);
        // valueSeenAfter records what the callback itself saw. 11 means that it ran after the
        // field was filled; a call made too early would have seen the value from before the read.
        EXPECT_EQ(11, read->valueSeenAfter) << "after every field was read";
    }

    class JsonExceptionTest : public ScriptComponentTest
    {
    protected:
        JsonExceptionTest() : ScriptComponentTest({json_fixtures::kJsonScriptsAssembly}) {}
    };

    TEST_F(JsonExceptionTest, ExceptionsOfConstructorsAndCallbacksAreLoggedAndTheCallGoesOn)
    {
        // Stays in place for the whole test, so the messages from the constructor and from the
        // callbacks are both captured.
        ScriptLogCapture log;
        auto* faulty = static_cast<Faulty*>(FromJson("{\"value\":5}", Save().faulty));
        ASSERT_NE(nullptr, faulty) << "the object is used in the state its constructor left it";
        EXPECT_EQ(5, faulty->value) << "and its fields are read";
        // Only the presence of a message is checked, so its wording may change freely.
        EXPECT_FALSE(log.messages.empty());
        faulty->value = 8;
        EXPECT_EQ("{\"value\":8}", ToJson(faulty)) << "a throwing OnBeforeSerialize stops nothing";
    }

    class JsonModuleTest : public ScriptComponentTest
    {
    protected:
        JsonModuleTest() : ScriptComponentTest({json_fixtures::kJsonScriptsAssembly}) {}
    };

    // Goes through the module's whole life: registration, initialization, use by a script cache,
    // cleanup. The registry, the callback list and the command tables are shared state, so each
    // step is undone or rebuilt before the test ends.
    TEST_F(JsonModuleTest, TheModuleFilesBothTablesWhenTheScriptManagerHasLoadedAndAddsBothListsToScriptCaches)
    {
        ModuleRegistry& registry = ModuleRegistry::Get();
        // The registry may already hold other modules, so the checks compare against the counts
        // from before and not against fixed numbers.
        const size_t initializers = registry.initialize.GetCount();
        const size_t records = registry.classTables.size();
        RegisterJSONSerializeModule();
        EXPECT_EQ(initializers + 1, registry.initialize.GetCount());
        ASSERT_EQ(records + 1, registry.classTables.size());
        EXPECT_EQ(0u, registry.classTables.back().count) << "the module requires no components";
        // Takes back the registration in full. Removing the last record is right only because this
        // module's record was just added at the end; nothing else may register in between.
        registry.classTables.pop_back();
        registry.initialize.Unregister(&JSONSerializeModuleInitialize);
        registry.cleanup.Unregister(&JSONSerializeModuleCleanup);

        // Clears both tables first, so that the ones found below must have been filed by the
        // module and are not left over from earlier.
        RegisterTransferCallbackTable(kScriptTransferJSONRead, nullptr);
        RegisterTransferCallbackTable(kScriptTransferJSONWrite, nullptr);
        JSONSerializeModuleInitialize();
        // The tables are looked up only after this callback has run; initialization comes before
        // it so that the module is listening.
        GetGlobalCallbacks().onScriptManagerLoaded.Invoke();
        // Flags 0x0009 select the read table and 0x0008 the write table. The same values pick the
        // matching command lists from a script cache.
        const TransferCallbackTable* read = GetTransferCommandTable(0x0009);
        const TransferCallbackTable* write = GetTransferCommandTable(0x0008);
        ASSERT_NE(nullptr, read);
        ASSERT_NE(nullptr, write);
        EXPECT_EQ(32u, read->entries.size()) << "with the GUI module's style row";
        EXPECT_EQ(32u, write->entries.size());
        // Equal sizes could also mean that one table was filed twice. The differing first entries
        // show that reading and writing have their own functions.
        EXPECT_NE(read->entries[0].value, write->entries[0].value);

        MonoScriptCache* cache = BuildMonoScriptCache(Save().linked, nullptr, 0);
        const SerializationCommandList* readList = GetCachedSerializationCommands(cache, 0x0009);
        const SerializationCommandList* writeList = GetCachedSerializationCommands(cache, 0x0008);
        ASSERT_NE(nullptr, readList);
        ASSERT_NE(nullptr, writeList);
        // Compares addresses: the lists lie in the cache in slot order, so the read list has the
        // lower one.
        EXPECT_LT(readList, writeList) << "the read list takes the slot before the write list";
        EXPECT_EQ(4u, writeList->commands.size());
        // Both lists were obtained from this cache, so it is released only after their last use.
        cache->Release();

        // After cleanup the callback must no longer do anything for this module. The read table is
        // cleared by hand and the callback raised again: the table stays missing, and a cache
        // built now has no JSON write list.
        JSONSerializeModuleCleanup();
        RegisterTransferCallbackTable(kScriptTransferJSONRead, nullptr);
        GetGlobalCallbacks().onScriptManagerLoaded.Invoke();
        EXPECT_EQ(nullptr, GetTransferCommandTable(0x0009));
        cache = BuildMonoScriptCache(Save().linked, nullptr, 0);
        EXPECT_EQ(nullptr, GetCachedSerializationCommands(cache, 0x0008));
        cache->Release();
        // Files both tables again, since the steps above leave the read table empty and later JSON
        // reads in this process need it.
        CreateJSONTransferCallbackTables();
    }
}
