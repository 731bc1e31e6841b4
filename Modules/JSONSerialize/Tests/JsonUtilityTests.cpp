/*
 * Checks JsonUtility by writing managed fixture objects to text, reading text back and comparing
 * fields, references and raised messages. Two of the fixtures load the JSON scripts' assembly and
 * the third does not, which decides whether fields of its serializable classes take part. The
 * calls go through the json_fixtures helpers. Tests of references must write an object before
 * reading it back, since the reader resolves the ids this run has written.
 */
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/Tests/JsonScriptFixtures.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    using namespace json_fixtures;

    // The cast is unchecked, so T must be the class of the element. It serves arrays of
    // references; arrays of structs such as Stats hold their values in place and are reached
    // through ArrayElementAddress with the element size.
    template<class T>
    T* ElementOf(managed::Array* array, size_t index)
    {
        return static_cast<T*>(managed::ArrayGetRef(array, index));
    }

    // The JSON scripts' assembly is loaded, so their serializable classes are nested classes.
    class JsonUtility : public ScriptComponentTest
    {
    protected:
        JsonUtility() : ScriptComponentTest({json_fixtures::kJsonScriptsAssembly}) {}
    };

    // Equal text from a second write is not proof enough: a field dropped on writing would be
    // missing from both texts. The fields are therefore also compared one by one with the values
    // the fixture puts in.
    TEST_F(JsonUtility, ASaveWrittenAndReadBackGivesBackEveryField)
    {
        SaveGame* save = NewFilledSave();
        const std::string text = ToJson(save);
        auto* back = static_cast<SaveGame*>(FromJson(text.c_str(), Save().saveGame));
        ASSERT_NE(nullptr, back);
        // Reading has to make a new instance; handing back the source object would make the
        // comparisons below pass without any reading.
        EXPECT_NE(save, back);
        EXPECT_EQ(text, ToJson(back));
        EXPECT_EQ(ToJson(save, true), ToJson(back, true));

        EXPECT_EQ(42, back->level);
        EXPECT_EQ(0.75f, back->health);
        EXPECT_TRUE(back->hardcore);
        // The name mixes a two-byte UTF-8 letter with a quote, a backslash and a tab, the last
        // three of which JSON must escape.
        EXPECT_EQ("Zo\xC3\xAB \"the\" \\ brave\t", ToStd(back->playerName));
        EXPECT_EQ(Difficulty::kHard, back->difficulty);
        EXPECT_EQ(200, back->lives);
        EXPECT_EQ(u'A', back->grade);
        // The magnitude is 2^53 + 1, the first whole number a double cannot hold. A reader that
        // went through a double would give -9007199254740992.
        EXPECT_EQ(-9007199254740993LL, back->gold) << "64-bit integers keep every digit";
        // Above 2147483647, so the value would not survive being read as a signed 32-bit integer.
        EXPECT_EQ(4000000000u, back->seed);
        EXPECT_EQ(1234.5678, back->playTime);
        // Floats are compared exactly, here and below, so the text must carry enough digits to
        // give back the same bits, also for very small values.
        EXPECT_EQ(1e-7f, back->position.z);
        EXPECT_EQ(0.70710677f, back->rotation.y);
        EXPECT_EQ(0.2f, back->tint.g);
        EXPECT_EQ(400.5f, back->area.height);
        // The top bit is set together with two low ones, which shows that the mask is kept as 32
        // unsigned bits.
        EXPECT_EQ(0x80000021u, back->mask.m_Mask);
        ASSERT_EQ(4u, managed::ArrayGetLength(back->scores));
        // The arguments are the element size in bytes and the index: 4-byte integers, the last of
        // four, holding the largest int32_t.
        EXPECT_EQ(2147483647, *static_cast<int32_t*>(managed::ArrayElementAddress(back->scores, 4, 3)));
        ASSERT_NE(nullptr, back->visited);
        ASSERT_EQ(3, back->visited->m_Size);
        EXPECT_EQ("Old Mill", ToStd(managed::ListOf<managed::String*>(back->visited)[1]));
        EXPECT_EQ("100%", ToStd(reinterpret_cast<managed::String*>(managed::ArrayGetRef(back->tags, 1))));
        // Nested objects and arrays of them come back (a field the filter dropped would stay null:
        // it is checked before it is used, so such a fault fails this test instead of crashing it).
        EXPECT_EQ(17, back->stats.strength);
        ASSERT_NE(nullptr, back->statHistory);
        ASSERT_EQ(3u, managed::ArrayGetLength(back->statHistory));
        // Stats is a struct, so the array holds the values themselves and the step between
        // elements is sizeof(Stats).
        EXPECT_EQ(1.0f, static_cast<Stats*>(managed::ArrayElementAddress(back->statHistory, sizeof(Stats), 2))->speed);
        ASSERT_NE(nullptr, back->mainItem);
        EXPECT_EQ("Sword", ToStd(back->mainItem->name));
        ASSERT_NE(nullptr, back->inventory);
        ASSERT_EQ(3u, managed::ArrayGetLength(back->inventory));
        EXPECT_TRUE(ElementOf<Item>(back->inventory, 2)->equipped);
        ASSERT_NE(nullptr, back->quests);
        ASSERT_EQ(2, back->quests->m_Size);
        Quest* quest = managed::ListOf<Quest*>(back->quests)[1];
        ASSERT_NE(nullptr, quest);
        EXPECT_EQ("open-the-gate", ToStd(quest->id));
        ASSERT_NE(nullptr, quest->reward);
        EXPECT_EQ("Crown", ToStd(quest->reward->name));
        ASSERT_NE(nullptr, quest->flags);
        EXPECT_TRUE(*static_cast<bool*>(managed::ArrayElementAddress(quest->flags, 1, 1)));
        // The managed curve holds a pointer to its native object in m_Ptr; the keys are checked
        // there, as are the gradient's keys and the padding's integers.
        const auto* curve = static_cast<const AnimationCurve*>(back->curve->m_Ptr);
        ASSERT_EQ(3, curve->GetKeyCount());
        EXPECT_EQ(4.0f, curve->GetKey(2).value);
        EXPECT_EQ(1, curve->GetPreInfinity());
        const auto* gradient = static_cast<const Gradient*>(back->gradient->m_Ptr);
        EXPECT_EQ(3, gradient->GetNumColorKeys());
        EXPECT_EQ(0.25f, gradient->GetKey(1).a);
        EXPECT_EQ(4, static_cast<const int32_t*>(back->padding->m_Ptr)[3]);
        ASSERT_EQ(2u, managed::ArrayGetLength(back->curves));
        EXPECT_NE(nullptr, managed::ArrayGetRef(back->curves, 1)) << "a null curve element is written as a default curve";
        EXPECT_EQ(nullptr, managed::ArrayGetRef(save->curves, 1)) << "and stays null in the source";
    }

    TEST_F(JsonUtility, ArgumentsAndTextsItRefusesRaiseOrGiveNull)
    {
        // A null object is no error for ToJson: it gives an empty string.
        EXPECT_EQ("", ToJson(nullptr));
        EXPECT_EQ(nullptr, FromJson(nullptr, Save().item));
        EXPECT_EQ(nullptr, FromJson("", Save().item));
        EXPECT_EQ(nullptr, FromJson("", nullptr)) << "an empty text is checked before the type";
        // The text is not empty here, so the call gets as far as checking the type and raises for
        // the missing one.
        EXPECT_NE(std::string::npos, RaisedBy([] { (void)FromJson("{}", nullptr); }).find("System.ArgumentNullException"));

        // 100,000 levels: refused before the parse or the freeing of the document go that deep.
        const std::string deep = "{\"count\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
        // Built from the reader's own constant, so the expected message follows when the limit
        // changes.
        const std::string tooDeep = "System.ArgumentException: JSON parse error: The document is nested deeper than " +
                                    std::to_string(kJSONMaxNestingDepth) + " levels.";
        struct RefusalCase
        {
            const char* text;
            managed::Class* klass;
            std::string raised;
        };
        // The first group fails on the text: blanks only, a root that is valid JSON but no object,
        // a trailing comma, a byte order mark, a second root and the deep nesting. The last three
        // have a valid text and fail on the class. The name with %d in it must appear unchanged,
        // which it would not if the message were used as a format string once more.
        const RefusalCase cases[] = {
            {"   ", Save().item, "System.ArgumentException: JSON parse error: The document is empty."},
            {"[1]", Save().item, "System.ArgumentException: JSON must represent an object type."},
            {"\"text\"", Save().item, "System.ArgumentException: JSON must represent an object type."},
            {"{\"count\":1,}", Save().item, "System.ArgumentException: JSON parse error: Missing a name for object member."},
            {"\xEF\xBB\xBF{}", Save().item, "System.ArgumentException: JSON parse error: Invalid value."},
            {"{}{}", Save().item, "System.ArgumentException: JSON parse error: The document root must not be followed by other values."},
            {deep.c_str(), Save().item, tooDeep},
            {"{}", Save().linked, "System.ArgumentException: Cannot deserialize JSON to new instances of type 'Linked.'"},
            {"{}", Save().abstractState, "System.ArgumentException: Cannot deserialize JSON to new instances of type 'AbstractState.'"},
            {"{}", Save().percentName, "System.ArgumentException: Cannot deserialize JSON to new instances of type 'Odd%dScript.'"},
        };
        // The whole message is compared, namespace and class of the exception included, so a
        // refusal for another reason fails the case.
        for (const RefusalCase& c : cases)
            EXPECT_EQ(c.raised, RaisedBy([&] { (void)FromJson(c.text, c.klass); })) << c.text;

        // An empty object gives a new instance as its constructor made it.
        auto* item = static_cast<Item*>(FromJson("{}", Save().item));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(0, item->count);
    }

    // A struct has no object of its own, so it goes to ToJson in a box, and FromJson answers with
    // a box that must be unboxed before its fields can be read.
    TEST_F(JsonUtility, AStructIsWrittenFromItsBoxAndReadIntoANewOne)
    {
        const Stats stats{3, 1.5f};
        managed::Object* boxed = managed::ValueBox(Save().stats, &stats);
        EXPECT_EQ("{\"strength\":3,\"speed\":1.5}", ToJson(boxed));
        // The text names one of the two fields; a partial text is accepted for a struct too.
        managed::Object* back = FromJson("{\"speed\":2.0}", Save().stats);
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(2.0f, static_cast<Stats*>(managed::ObjectUnbox(back))->speed);
    }

    class JsonUtilityScriptTest : public ScriptComponentTest
    {
    protected:
        JsonUtilityScriptTest() : ScriptComponentTest({json_fixtures::kJsonScriptsAssembly}) {}
    };

    // A script component is written although it belongs to an engine object, but the wrapper of a
    // built-in component, here the transform, raises.
    TEST_F(JsonUtilityScriptTest, ScriptsAreWrittenWithTheirOwnFieldsAndOtherEngineObjectsAreRefused)
    {
        GameObject* gameObject = NewGameObject("Hero");
        MonoBehaviour* script = AddScript(gameObject, Save().linked);
        // The managed instance is what scripts pass to ToJson, not the native MonoBehaviour.
        auto* linked = static_cast<Linked*>(script->GetInstance());
        ASSERT_NE(nullptr, linked);
        linked->score = 12;
        // References that were not set are written as a pair of zero ids rather than null, and the
        // unset array as []. The exact text also fixes the order of the fields.
        EXPECT_EQ("{\"score\":12,\"target\":{\"m_FileID\":0,\"m_PathID\":0},\"partner\":{\"m_FileID\":0,\"m_PathID\":0},\"others\":[]}",
                  ToJson(linked));

        ScriptingObjectPtr transform = GetOrCreateScriptingWrapper(gameObject->GetTransformComponent());
        ASSERT_NE(nullptr, transform);
        EXPECT_EQ("System.ArgumentException: JsonUtility.ToJson does not support engine types.", RaisedBy([&] { (void)ToJson(transform); }));
    }

    // References are written as instance ids. The test first reads back what was written, then a
    // text made by hand whose ids must pass the same checks: written in this run, belonging to a
    // live object, and of the class the field takes.
    TEST_F(JsonUtilityScriptTest, ReferencesReadBackOnlyToLiveObjectsThisRunWroteAndOfTheFieldsClass)
    {
        GameObject* gameObject = NewGameObject("Hero");
        auto* partner = static_cast<Linked*>(AddScript(gameObject, Save().linked)->GetInstance());
        ScriptingObjectPtr transform = GetOrCreateScriptingWrapper(gameObject->GetTransformComponent());
        // Reading an empty object is used as a way to create a holder with its fields unset.
        auto* holder = static_cast<RefHolder*>(FromJson("{}", Save().refHolder));
        ASSERT_NE(nullptr, holder);
        holder->target = static_cast<VeltoEngine::Component*>(transform);
        holder->partner = partner;
        holder->others = managed::ArrayNew(managed::ClassOf<VeltoEngine::Component>(), 2);
        // The second element is left null on purpose, to check that a null inside the array keeps
        // its place.
        managed::ArraySetRef(holder->others, 0, partner);

        // Must come before the reads: it makes the ids of the transform and the partner known as
        // written. The second half relies on it too.
        const std::string text = ToJson(holder);
        auto* back = static_cast<RefHolder*>(FromJson(text.c_str(), Save().refHolder));
        ASSERT_NE(nullptr, back);
        // The same managed object is expected, not a copy with equal fields.
        EXPECT_EQ(transform, back->target);
        EXPECT_EQ(static_cast<managed::Object*>(partner), back->partner);
        ASSERT_EQ(2u, managed::ArrayGetLength(back->others));
        EXPECT_EQ(static_cast<managed::Object*>(partner), managed::ArrayGetRef(back->others, 0));
        EXPECT_EQ(nullptr, managed::ArrayGetRef(back->others, 1));

        // Ids the text names on its own: a live object never written, an object of another class
        // than the field's, an id of no object.
        GameObject* other = NewGameObject("Unwritten");
        // The transform of the second object is alive and of a class that target accepts; it fails
        // only because no text written here contained it.
        const int32_t unwritten = other->GetTransformComponent()->GetInstanceID();
        const int32_t transformID = gameObject->GetTransformComponent()->GetInstanceID();
        // Each id fails for its own reason: target names the unwritten transform, partner a
        // written transform that is no Linked, and others[0] an id without an object. others[1]
        // repeats the written transform where a Component is accepted, so it must resolve. That
        // shows the ids are judged per field and one refusal does not stop the rest.
        const std::string forged = "{\"target\":{\"m_FileID\":" + std::to_string(unwritten) + "},\"partner\":{\"m_FileID\":" +
                                   std::to_string(transformID) + "},\"others\":[{\"m_FileID\":987654},{\"m_FileID\":" + std::to_string(transformID) + "}]}";
        auto* forgedHolder = static_cast<RefHolder*>(FromJson(forged.c_str(), Save().refHolder));
        ASSERT_NE(nullptr, forgedHolder);
        EXPECT_EQ(nullptr, forgedHolder->target);
        EXPECT_EQ(nullptr, forgedHolder->partner);
        EXPECT_EQ(nullptr, managed::ArrayGetRef(forgedHolder->others, 0));
        EXPECT_EQ(transform, managed::ArrayGetRef(forgedHolder->others, 1)) << "a written id of the element class resolves";
    }

    // The script manager here loads no JSON scripts: their serializable classes are no nested classes.
    class JsonUnloadedAssemblyTest : public ScriptComponentTest
    {
    };

    // The fixture passes no assembly to its base, so the same classes as in the first test are not
    // treated as nested classes. Their members must vanish from the text and be passed over on
    // reading, without disturbing the neighbouring fields.
    TEST_F(JsonUnloadedAssemblyTest, NestedFieldsOfAClassFromAnAssemblyNotLoadedAreSkippedByWritingAndReading)
    {
        SaveGame* save = NewFilledSave();
        // Both layouts are checked, since skipping a field must work with and without the added
        // white space.
        for (const bool pretty : {false, true})
        {
            const std::string text = ToJson(save, pretty);
            EXPECT_NE(std::string::npos, text.find("\"level\":")) << text;
            EXPECT_NE(std::string::npos, text.find("\"curves\":")) << "the fields after them are written: " << text;
            // The quotes are part of the search, so a name matches as a whole member name and not
            // as a piece of a longer one.
            for (const char* member : {"\"stats\"", "\"statHistory\"", "\"mainItem\"", "\"inventory\"", "\"quests\""})
                EXPECT_EQ(std::string::npos, text.find(member)) << member << " in " << text;
        }

        // A text that has those members: the rest is read, they are left as they were.
        const char* text = "{\"level\":7,\"stats\":{\"strength\":99,\"speed\":9.0},\"statHistory\":[{\"strength\":1},{\"speed\":2.0}],"
                           "\"mainItem\":{\"name\":\"Axe\",\"count\":2},\"inventory\":[{\"name\":\"Key\"},null],"
                           "\"quests\":[{\"id\":\"q\",\"reward\":{\"name\":\"Crown\"}}],\"lives\":3}";
        // level stands before the skipped members and lives after them, so reading 3 into lives
        // proves that the reader got past their nested contents.
        auto* fresh = static_cast<SaveGame*>(FromJson(text, Save().saveGame));
        ASSERT_NE(nullptr, fresh);
        EXPECT_EQ(7, fresh->level);
        EXPECT_EQ(3, fresh->lives);
        // stats is a struct inside the object and cannot be null; it shows 0 instead of the 99 in
        // the text.
        EXPECT_EQ(0, fresh->stats.strength);
        EXPECT_EQ(nullptr, fresh->statHistory);
        EXPECT_EQ(nullptr, fresh->mainItem);
        EXPECT_EQ(nullptr, fresh->inventory);
        EXPECT_EQ(nullptr, fresh->quests);

        // The same text is now read into a filled object, where skipping must mean untouched and
        // not cleared. strength stays 17 rather than 99, the inventory keeps three items rather
        // than two, and the quests stay two rather than one.
        ReadInto(save, text);
        EXPECT_EQ(7, save->level);
        EXPECT_EQ(17, save->stats.strength);
        EXPECT_EQ("Sword", ToStd(save->mainItem->name));
        ASSERT_EQ(3u, managed::ArrayGetLength(save->inventory));
        EXPECT_EQ("Potion", ToStd(ElementOf<Item>(save->inventory, 0)->name));
        EXPECT_EQ(2, save->quests->m_Size);
    }
}
