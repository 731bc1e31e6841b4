#include "Modules/JSONSerialize/Tests/JsonScriptFixtures.h"

#include <deque>
#include <mutex>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

namespace json_fixtures
{
    namespace
    {
        // Static storage, so its pointers are null until the last statement of DeclareJsonScripts
        // fills them. NewItem and NewFilledSave pass these pointers straight to New, so neither
        // may be called earlier.
        Classes g_Classes;

        // The double's native styles live as long as the process (a style's finalizer may never
        // run before the tests end).
        GUIStyleData* NewNativeStyle()
        {
            // The lock guards growth of the deque when styles are constructed on several threads.
            // It can be released on return because emplace_back on a deque never moves existing
            // elements, so pointers handed out earlier stay valid. A vector would reallocate and
            // leave each m_Ptr dangling.
            static std::mutex lock;
            static std::deque<GUIStyleData> styles;
            std::lock_guard<std::mutex> guard(lock);
            return &styles.emplace_back();
        }
        // Gives each constructed style its own GUIStyleData, so writing one style cannot alter
        // another.
        void StyleConstruct(GUIStyle* self) { self->m_Ptr = NewNativeStyle(); }
        // Counts calls per object, which lets a test check how often the hook ran on a particular
        // style.
        void StyleInternalOnAfterDeserialize(GUIStyle* self) { ++self->hookCalls; }

        void DeclareStyleModule(managed::Image* image)
        {
            using namespace managed;
            auto style = DeclareClass<GUIStyle>(image, "VeltoEngine", "GUIStyle", nullptr, kClassPublic);
            // FieldOf states the managed type explicitly where the C++ type does not say it. Here
            // the member is a GUIStyleData pointer, but managed code sees a plain IntPtr.
            style.FieldOf("m_Ptr", &GUIStyle::m_Ptr, TypeRef{GetCoreClass("System", "IntPtr")}, kFieldPrivate);
            // Kept out of serialization so that the count reflects hook calls alone and is neither
            // written to the JSON nor overwritten from it.
            style.Field("hookCalls", &GUIStyle::hookCalls, kFieldPrivate | kFieldNotSerialized);
            style.InstanceMethod<&StyleConstruct>(".ctor");
            style.InstanceMethod<&StyleInternalOnAfterDeserialize>("InternalOnAfterDeserialize", kMethodPrivate);
        }

        // Assigns value before raising, so a partly constructed object can be told from an
        // untouched one by its 3.
        void FaultyConstruct(Faulty* self)
        {
            self->value = 3;
            managed::RaiseByName("System", "InvalidOperationException", "the constructor failed");
        }

        // Holds no state of its own: the style data lives behind the pointer passed in. The GUI
        // drawing members are inert stubs, and only the style members do work.
        class GUIModuleDouble : public IIMGUI
        {
        public:
            bool DoOnGUI(int, ControlIDList&, int, int, managed::Method*, int32_t) override { return false; }
            void AddGUIScript(ListNode<Behaviour>&) override {}
            int32_t GetGUITargetDisplayMask(managed::Class*) override { return 1; }
            managed::Class* GetGUIStyleClass() override { return managed::ClassOf<GUIStyle>(); }
            // Copies the whole struct out, and SetGUIStyleData copies it back in. Both casts rely
            // on the pointer being a GUIStyleData, which holds for an m_Ptr set by StyleConstruct.
            void GetGUIStyleData(const void* nativeStyle, GUIStyleData& data) override { data = *static_cast<const GUIStyleData*>(nativeStyle); }
            void SetGUIStyleData(void* nativeStyle, const GUIStyleData& data) override { *static_cast<GUIStyleData*>(nativeStyle) = data; }
        };

        // Works in two passes for most types: first the classes, then their fields. A field can
        // then name a class whatever the order of declaration, as when SaveGame refers to Quest,
        // or Linked to itself. The managed field names are what the runtime sees, so they may
        // differ from the C++ member names.
        void DeclareJsonScripts(managed::Image* image)
        {
            using namespace managed;
            Image* module = ImageFromName("VeltoEngine.CoreModule.dll");
            Class* monoBehaviour = ClassFromName(module, "VeltoEngine", "MonoBehaviour");
            Class* component = ClassFromName(module, "VeltoEngine", "Component");
            Class* curveClass = ClassFromName(module, "VeltoEngine", "AnimationCurve");
            Class* receiverInterface = ClassFromName(module, "VeltoEngine", "ISerializationCallbackReceiver");
            Class* int32 = GetCoreClass("System", "Int32");
            Class* boolean = GetCoreClass("System", "Boolean");
            Class* string = GetCoreClass("System", "String");
            Class* listDefinition = GetCoreClass("System.Collections.Generic", "List`1");
            const uint32_t serializable = kClassPublic | kClassSerializable;

            // The constants are 0 and 2, so the value of Hard differs from its position in the
            // list, which is 1. Code that mixes up index and value gives a visibly wrong result.
            auto difficulty = DeclareEnum<Difficulty>(image, "Save", "Difficulty");
            difficulty.Constant("Easy", Difficulty::kEasy);
            difficulty.Constant("Hard", Difficulty::kHard);
            auto stats = DeclareValueType<Stats>(image, "Save", "Stats", kClassPublic | kClassSealed | kClassSerializable);
            auto item = DeclareClass<Item>(image, "Save", "Item", nullptr, serializable);
            auto quest = DeclareClass<Quest>(image, "Save", "Quest", nullptr, serializable);
            auto save = DeclareClass<SaveGame>(image, "Save", "SaveGame", nullptr, serializable);
            auto forms = DeclareClass<Forms>(image, "Save", "Forms", nullptr, serializable);
            auto holder = DeclareClass<Holder>(image, "Save", "Holder", nullptr, serializable);
            auto receiver = DeclareClass<Receiver>(image, "Save", "Receiver", nullptr, serializable);
            auto faulty = DeclareClass<Faulty>(image, "Save", "Faulty", nullptr, serializable);
            // Implementing the interface goes together with the two virtual methods below.
            // FaultyConstruct and OnBeforeSerialize raise, while OnAfterDeserialize does nothing.
            faulty.Implements(receiverInterface);
            faulty.Field("value", &Faulty::value);
            faulty.InstanceMethod<&FaultyConstruct>(".ctor");
            faulty.VirtualMethod<&Faulty::OnBeforeSerialize>("OnBeforeSerialize");
            faulty.VirtualMethod<&Faulty::OnAfterDeserialize>("OnAfterDeserialize");
            auto base = DeclareClass<Base>(image, "Save", "Base", nullptr, serializable);
            auto repeat = DeclareClass<Repeat>(image, "Save", "Repeat", base.Get(), serializable);
            auto linked = DeclareClass<Linked>(image, "Save", "Linked", monoBehaviour);
            auto refHolder = DeclareClass<RefHolder>(image, "Save", "RefHolder", nullptr, serializable);
            Class* fixedBuffer = GetCoreClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
            auto buffers = DeclareValueType<Buffers>(image, "Save", "Buffers", kClassPublic | kClassSealed | kClassSerializable);
            // The two buffer types are nested in Buffers, so buffers.Get() must already exist
            // here.
            auto intBuffer = DeclareValueType<IntBuffer>(image, "Save", "<values>e__FixedBuffer", kClassSealed, buffers.Get());
            auto byteBuffer = DeclareValueType<ByteBuffer>(image, "Save", "<flags>e__FixedBuffer", kClassSealed, buffers.Get());
            intBuffer.Field("FixedElementField", &IntBuffer::FixedElementField);
            byteBuffer.Field("FixedElementField", &ByteBuffer::FixedElementField);
            buffers.Field("count", &Buffers::count);
            // The attribute carries the element type and length, because the struct exposes just
            // its first element as a field. The length must match the C++ layout:
            // FixedElementField plus rest[3] makes 4 ints, and for flags one byte plus rest[2]
            // makes 3.
            buffers.Field("values", &Buffers::values).Attribute(fixedBuffer, {int32, 4});
            buffers.Field("flags", &Buffers::flags).Attribute(fixedBuffer, {GetCoreClass("System", "Byte"), 3});
            auto bufferHolder = DeclareClass<BufferHolder>(image, "Save", "BufferHolder", nullptr, serializable);
            bufferHolder.Field("buffers", &BufferHolder::buffers);
            auto styleHolder = DeclareClass<StyleHolder>(image, "Save", "StyleHolder", nullptr, serializable);
            styleHolder.Field("style", &StyleHolder::style);
            styleHolder.FieldOf("styles", &StyleHolder::styles, ArrayOf(managed::ClassOf<GUIStyle>()));
            auto abstractState = DeclareClass<AbstractState>(image, "Save", "AbstractState", nullptr, serializable);
            // The name contains a literal %d, which would be misread if the class name were ever
            // used as a printf format instead of as an argument.
            auto percent = DeclareDerivedClass(image, "Save", "Odd%dScript", monoBehaviour);
            // ClassInflate takes the address of its type arguments, so the class pointer needs a
            // named variable. The count of 1 matches the single type parameter of List.
            Class* questClass = quest.Get();
            Class* questList = ClassInflate(listDefinition, &questClass, 1);
            Class* intList = ClassInflate(listDefinition, &int32, 1);
            Class* stringList = ClassInflate(listDefinition, &string, 1);

            stats.Field("strength", &Stats::strength);
            stats.Field("speed", &Stats::speed);

            item.Field("name", &Item::name);
            item.Field("count", &Item::count);
            item.Field("weight", &Item::weight);
            item.Field("equipped", &Item::equipped);

            quest.Field("id", &Quest::id);
            quest.Field("step", &Quest::step);
            // A managed::Array pointer does not tell its element type, so arrays, lists and object
            // references typed only by a base class go through FieldOf with the type spelled out.
            quest.FieldOf("flags", &Quest::flags, ArrayOf(boolean));
            quest.Field("reward", &Quest::reward);

            save.Field("level", &SaveGame::level);
            save.Field("health", &SaveGame::health);
            save.Field("hardcore", &SaveGame::hardcore);
            save.Field("playerName", &SaveGame::playerName);
            save.FieldOf("difficulty", &SaveGame::difficulty, TypeRef{difficulty.Get()});
            save.Field("lives", &SaveGame::lives);
            save.Field("grade", &SaveGame::grade);
            save.Field("gold", &SaveGame::gold);
            save.Field("seed", &SaveGame::seed);
            save.Field("playTime", &SaveGame::playTime);
            save.Field("position", &SaveGame::position);
            save.Field("rotation", &SaveGame::rotation);
            save.Field("tint", &SaveGame::tint);
            save.Field("area", &SaveGame::area);
            save.Field("mask", &SaveGame::mask);
            save.FieldOf("scores", &SaveGame::scores, ArrayOf(int32));
            save.FieldOf("visited", &SaveGame::visited, TypeRef{stringList});
            save.FieldOf("tags", &SaveGame::tags, ArrayOf(string));
            save.Field("stats", &SaveGame::stats);
            save.FieldOf("statHistory", &SaveGame::statHistory, ArrayOf(stats.Get()));
            save.Field("mainItem", &SaveGame::mainItem);
            save.FieldOf("inventory", &SaveGame::inventory, ArrayOf(item.Get()));
            save.FieldOf("quests", &SaveGame::quests, TypeRef{questList});
            save.Field("curve", &SaveGame::curve);
            save.Field("gradient", &SaveGame::gradient);
            save.Field("padding", &SaveGame::padding);
            save.FieldOf("curves", &SaveGame::curves, ArrayOf(curveClass));

            forms.Field("flag", &Forms::flag);
            forms.Field("small", &Forms::small);
            forms.Field("letter", &Forms::letter);
            forms.Field("number", &Forms::number);
            forms.Field("ratio", &Forms::ratio);
            forms.Field("text", &Forms::text);
            forms.FieldOf("none", &Forms::none, ArrayOf(int32));
            forms.FieldOf("noList", &Forms::noList, TypeRef{intList});
            forms.Field("rect", &Forms::rect);
            forms.Field("mask", &Forms::mask);

            holder.FieldOf("numbers", &Holder::numbers, ArrayOf(int32));
            holder.FieldOf("list", &Holder::list, TypeRef{intList});
            holder.Field("item", &Holder::item);
            holder.FieldOf("items", &Holder::items, ArrayOf(item.Get()));
            holder.FieldOf("statsArray", &Holder::statsArray, ArrayOf(stats.Get()));
            holder.Field("curve", &Holder::curve);
            holder.Field("offset", &Holder::offset);
            holder.Field("rect", &Holder::rect);

            receiver.Implements(receiverInterface);
            receiver.Field("value", &Receiver::value);
            // The four bookkeeping fields are excluded from serialization, so what the callbacks
            // record survives a read. With value 7 on entry, OnBeforeSerialize leaves
            // valueSeenBefore at 7 and raises beforeCount by one.
            receiver.Field("beforeCount", &Receiver::beforeCount, kFieldPublic | kFieldNotSerialized);
            receiver.Field("afterCount", &Receiver::afterCount, kFieldPublic | kFieldNotSerialized);
            receiver.Field("valueSeenBefore", &Receiver::valueSeenBefore, kFieldPublic | kFieldNotSerialized);
            receiver.Field("valueSeenAfter", &Receiver::valueSeenAfter, kFieldPublic | kFieldNotSerialized);
            receiver.VirtualMethod<&Receiver::OnBeforeSerialize>("OnBeforeSerialize");
            receiver.VirtualMethod<&Receiver::OnAfterDeserialize>("OnAfterDeserialize");

            base.Field("shared", &Base::shared);
            base.Field("first", &Base::first);
            // Registers the C++ member shared2 under the managed name of the base field. One
            // Repeat object thus holds two separate integers both called "shared", one per class
            // in the hierarchy.
            repeat.Field("shared", &Repeat::shared2);
            repeat.Field("last", &Repeat::last);

            linked.Field("score", &Linked::score);
            linked.FieldOf("target", &Linked::target, TypeRef{component});
            // The C++ member is a plain Object pointer, so this type reference is what restricts
            // the field to Linked on the managed side.
            linked.FieldOf("partner", &Linked::partner, TypeRef{linked.Get()});
            linked.FieldOf("others", &Linked::others, ArrayOf(component));

            refHolder.FieldOf("target", &RefHolder::target, TypeRef{component});
            refHolder.FieldOf("partner", &RefHolder::partner, TypeRef{linked.Get()});
            refHolder.FieldOf("others", &RefHolder::others, ArrayOf(component));

            // The initializers are matched to the members of Classes by position. All have the
            // same type, so a swapped or misplaced entry still compiles and tests would silently
            // get the wrong class; change both lists together.
            g_Classes = Classes{save.Get(),    item.Get(),   quest.Get(),          stats.Get(),   forms.Get(), holder.Get(),
                                receiver.Get(), faulty.Get(), base.Get(),  repeat.Get(),         linked.Get(),  refHolder.Get(), bufferHolder.Get(), managed::ClassOf<GUIStyle>(), styleHolder.Get(), abstractState.Get(), percent.Get(),
                                questList,      intList,     stringList};
        }

        Item* NewItem(const char* name, int32_t count, float weight, bool equipped)
        {
            Item* item = New<Item>(g_Classes.item);
            item->name = managed::StringNew(name);
            item->count = count;
            item->weight = weight;
            item->equipped = equipped;
            return item;
        }
    }

    // Raises on each call, so the failure comes from the callback itself, before any
    // OnAfterDeserialize is involved.
    void Faulty::OnBeforeSerialize() { managed::RaiseByName("System", "InvalidOperationException", "OnBeforeSerialize failed"); }

    // Returns a reference to the table, not a copy, so a reference taken before the declarations
    // run shows the filled pointers afterwards.
    const Classes& GetClasses() { return g_Classes; }

    IIMGUI& GetGUIModuleDouble()
    {
        // Created on the first call and shared by later ones.
        static GUIModuleDouble module;
        return module;
    }

    // Registers callbacks instead of declaring at once. DeclareJsonScripts looks up core module
    // classes by name, including the callback receiver interface, so those must be available by
    // the time it runs.
    void DeclareImages()
    {
        RegisterSerializationApiImage();
        managed::RegisterImageContents("VeltoEngine.IMGUIModule.dll", &DeclareStyleModule);
        managed::RegisterImageContents(kJsonScriptsAssembly, &DeclareJsonScripts);
    }

    managed::Object* NewConstructed(managed::Class* klass)
    {
        // The exception lands in a local that is then discarded, so a raising constructor such as
        // FaultyConstruct does not interrupt the calling test.
        managed::Object* exception = nullptr;
        return managed::ObjectNewAndConstruct(klass, &exception);
    }

    managed::Array* IntArray(std::initializer_list<int32_t> values)
    {
        // The 4 passed as element size below must agree with the Int32 element class. An empty
        // list asks for a zero-length array, and the loop writes nothing.
        managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), values.size());
        size_t i = 0;
        for (int32_t value : values)
            *static_cast<int32_t*>(managed::ArrayElementAddress(array, 4, i++)) = value;
        return array;
    }

    SaveGame* NewFilledSave()
    {
        SaveGame* save = New<SaveGame>(g_Classes.saveGame);
        save->level = 42;
        save->health = 0.75f;
        save->hardcore = true;
        // Mixes a two-byte UTF-8 letter with quotes, a backslash and a tab, which JSON strings
        // must escape.
        save->playerName = managed::StringNew("Zo\xC3\xAB \"the\" \\ brave\t");
        save->difficulty = Difficulty::kHard;
        // Several numbers sit beyond a narrower type: 200 does not fit a signed byte, and the seed
        // 4000000000 exceeds the signed 32-bit maximum of 2147483647.
        save->lives = 200;
        save->grade = u'A';
        // Its magnitude is 2^53 + 1, the first integer a double cannot hold. Passing it through a
        // double would change the last digit.
        save->gold = -9007199254740993LL;
        save->seed = 4000000000u;
        save->playTime = 1234.5678;
        save->position = VeltoEngine::Vector3{1.5f, -2.25f, 1e-7f};
        // A unit quaternion for a quarter turn about the y axis: 0.70710677 is both the sine and
        // the cosine of 45 degrees.
        save->rotation = VeltoEngine::Quaternion{0.0f, 0.70710677f, 0.0f, 0.70710677f};
        save->tint = VeltoEngine::Color{0.1f, 0.2f, 0.3f, 1.0f};
        save->area = VeltoEngine::Rect{10.0f, 20.0f, 300.0f, 400.5f};
        // Sets bits 0, 5 and 31. The top bit makes the mask negative if it is taken as a signed
        // 32-bit value.
        save->mask = VeltoEngine::LayerMask{0x80000021u};
        save->scores = IntArray({10, -20, 30, 2147483647});
        save->visited = New<managed::ListObject>(g_Classes.stringList);
        for (const char* place : {"Harbour", "Old Mill", ""})
        {
            managed::String* text = managed::StringNew(place);
            // ListAddRaw receives the address of the element, so for a reference type that is the
            // address of the pointer, not the pointer itself.
            managed::ListAddRaw(save->visited, &text);
        }
        save->tags = managed::ArrayNew(managed::GetCoreClass("System", "String"), 2);
        managed::ArraySetRef(save->tags, 0, reinterpret_cast<managed::Object*>(managed::StringNew("speedrun")));
        managed::ArraySetRef(save->tags, 1, reinterpret_cast<managed::Object*>(managed::StringNew("100%")));
        save->stats = Stats{17, 3.5f};
        save->statHistory = managed::ArrayNew(g_Classes.stats, 3);
        // Stats is a value type, so elements lie inline and are written in place at a stride of
        // sizeof(Stats). The entries become {0, 0.0}, {5, 0.5} and {10, 1.0}.
        for (size_t i = 0; i < 3; ++i)
            *static_cast<Stats*>(managed::ArrayElementAddress(save->statHistory, sizeof(Stats), i)) = Stats{int32_t(i) * 5, float(i) * 0.5f};
        save->mainItem = NewItem("Sword", 1, 3.25f, true);
        save->inventory = managed::ArrayNew(g_Classes.item, 3);
        managed::ArraySetRef(save->inventory, 0, NewItem("Potion", 5, 0.5f, false));
        managed::ArraySetRef(save->inventory, 1, NewItem("Key", 1, 0.0f, false));
        managed::ArraySetRef(save->inventory, 2, NewItem("Shield", 1, 7.0f, true));
        save->quests = New<managed::ListObject>(g_Classes.questList);
        for (int i = 0; i < 2; ++i)
        {
            Quest* quest = New<Quest>(g_Classes.quest);
            quest->id = managed::StringNew(i == 0 ? "find-the-key" : "open-the-gate");
            quest->step = i + 1;
            quest->flags = managed::ArrayNew(managed::GetCoreClass("System", "Boolean"), 3);
            // Alternates the flags and shifts them by quest: the first gets true, false, true and
            // the second false, true, false.
            for (size_t f = 0; f < 3; ++f)
                *static_cast<bool*>(managed::ArrayElementAddress(quest->flags, 1, f)) = (f + size_t(i)) % 2 == 0;
            quest->reward = NewItem(i == 0 ? "Gem" : "Crown", i + 2, 0.25f, false);
            managed::ListAddRaw(save->quests, &quest);
        }
        save->curve = New<VeltoEngine::AnimationCurve>(managed::ClassOf<VeltoEngine::AnimationCurve>());
        // Two types share this name: the managed wrapper in VeltoEngine and the native curve its
        // m_Ptr refers to. The wrapper's constructor must have run to provide that native object.
        auto* curve = static_cast<AnimationCurve*>(save->curve->m_Ptr);
        curve->SetPreInfinity(1);
        // Adds keys at (0, 0), (1, 1) and (2, 4). The in and out slopes differ in sign, so
        // swapping them would show.
        for (int k = 0; k < 3; ++k)
        {
            Keyframe key;
            key.time = float(k);
            key.value = float(k * k);
            key.inSlope = 0.5f;
            key.outSlope = -0.5f;
            (void)curve->AddKey(key);  // the index it went to
        }
        save->gradient = New<VeltoEngine::Gradient>(managed::ClassOf<VeltoEngine::Gradient>());
        auto* gradient = static_cast<Gradient*>(save->gradient->m_Ptr);
        // Colour and alpha keys are separate lists with different lengths, three and two, so each
        // count must match its own array.
        const GradientColorKey colors[3] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.5f},
                                            {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
        gradient->SetColorKeys(colors, 3);
        gradient->SetAlphaKeys(alphas, 2);
        save->padding = New<VeltoEngine::RectOffset>(managed::ClassOf<VeltoEngine::RectOffset>());
        // The native side is addressed as four consecutive ints. Four distinct values make any
        // mix-up of the sides visible.
        int32_t* offsets = static_cast<int32_t*>(save->padding->m_Ptr);
        offsets[0] = 1;
        offsets[1] = 2;
        offsets[2] = 3;
        offsets[3] = 4;
        save->curves = managed::ArrayNew(managed::ClassOf<VeltoEngine::AnimationCurve>(), 2);
        // Fills the first of two slots only, so the array also covers an element that was never
        // assigned.
        managed::ArraySetRef(save->curves, 0, New<VeltoEngine::AnimationCurve>(managed::ClassOf<VeltoEngine::AnimationCurve>()));
        return save;
    }
}
