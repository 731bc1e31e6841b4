#pragma once
// The JSON tests' managed classes, in "JsonScripts.dll" (namespace "Save"): a save-like game state
// (numbers, strings, enums, lists, nested serializable classes and arrays of them, a rect, a layer
// mask, a curve and a gradient), small classes for the text forms, a serialization-callback
// receiver, a derived class repeating a base field's name, a script component with a reference, and
// classes FromJson refuses.
#include <cstdint>
#include <initializer_list>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"

namespace json_fixtures
{
    // The assembly of the JSON test scripts.
    inline constexpr const char* kJsonScriptsAssembly = "JsonScripts.dll";

    enum class Difficulty : int32_t
    {
        kEasy = 0,
        kHard = 2,
    };

    struct Stats
    {
        int32_t strength;
        float speed;
    };

    class Item : public managed::Object
    {
    public:
        managed::String* name;
        int32_t count;
        float weight;
        bool equipped;
    };

    class Quest : public managed::Object
    {
    public:
        managed::String* id;
        int32_t step;
        managed::Array* flags;  // bool[]
        Item* reward;
    };

    class SaveGame : public managed::Object
    {
    public:
        int32_t level;
        float health;
        bool hardcore;
        managed::String* playerName;
        Difficulty difficulty;
        uint8_t lives;
        char16_t grade;
        int64_t gold;
        uint32_t seed;
        double playTime;
        VeltoEngine::Vector3 position;
        VeltoEngine::Quaternion rotation;
        VeltoEngine::Color tint;
        VeltoEngine::Rect area;
        VeltoEngine::LayerMask mask;
        managed::Array* scores;            // int[]
        managed::ListObject* visited;      // List<string>
        managed::Array* tags;              // string[]
        Stats stats;
        managed::Array* statHistory;       // Stats[]
        Item* mainItem;
        managed::Array* inventory;         // Item[]
        managed::ListObject* quests;       // List<Quest>
        VeltoEngine::AnimationCurve* curve;
        VeltoEngine::Gradient* gradient;
        VeltoEngine::RectOffset* padding;
        managed::Array* curves;            // AnimationCurve[]
    };

    // One field of each kind whose text form the tests spell out.
    class Forms : public managed::Object
    {
    public:
        bool flag;
        uint8_t small;
        char16_t letter;
        int32_t number;
        float ratio;
        managed::String* text;
        managed::Array* none;              // int[], null
        managed::ListObject* noList;       // List<int>, null
        VeltoEngine::Rect rect;
        VeltoEngine::LayerMask mask;
    };

    class Holder : public managed::Object
    {
    public:
        managed::Array* numbers;           // int[]
        managed::ListObject* list;         // List<int>
        Item* item;
        managed::Array* items;             // Item[]
        managed::Array* statsArray;        // Stats[]
        VeltoEngine::AnimationCurve* curve;
        VeltoEngine::RectOffset* offset;
        VeltoEngine::Rect rect;
    };

    class Receiver : public managed::Object
    {
    public:
        int32_t value;
        int32_t beforeCount;  // not serialized
        int32_t afterCount;   // not serialized
        int32_t valueSeenBefore;
        int32_t valueSeenAfter;
        void OnBeforeSerialize()
        {
            ++beforeCount;
            valueSeenBefore = value;
        }
        void OnAfterDeserialize()
        {
            ++afterCount;
            valueSeenAfter = value;
        }
    };

    // A receiver whose constructor and OnBeforeSerialize throw (after the constructor set value).
    class Faulty : public managed::Object
    {
    public:
        int32_t value;
        void OnBeforeSerialize();
        void OnAfterDeserialize() {}
    };

    class Base : public managed::Object
    {
    public:
        int32_t shared;
        int32_t first;
    };
    class Repeat : public Base
    {
    public:
        int32_t shared2;  // declared as "shared" again
        int32_t last;
    };

    // A script with a reference to a component and one to another script class.
    class Linked : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t score;
        VeltoEngine::Component* target;
        managed::Object* partner;  // Save.Linked
        managed::Array* others;    // Component[]
    };

    // A plain class holding references to engine objects.
    class RefHolder : public managed::Object
    {
    public:
        VeltoEngine::Component* target;
        managed::Object* partner;  // Save.Linked
        managed::Array* others;    // Component[]
    };

    class AbstractState : public managed::Object
    {
    public:
        virtual ~AbstractState() = default;
        virtual void Touch() = 0;
    };

    // A struct with fixed-size buffers: four ints and three bytes.
    struct IntBuffer
    {
        int32_t FixedElementField;
        int32_t rest[3];
    };
    struct ByteBuffer
    {
        uint8_t FixedElementField;
        uint8_t rest[2];
    };
    struct Buffers
    {
        int32_t count;
        IntBuffer values;
        ByteBuffer flags;
    };
    class BufferHolder : public managed::Object
    {
    public:
        Buffers buffers;
    };

    // The GUI module's style class as a double (the module comes later): its native style is the
    // serialized members themselves; the fix-up after a read counts its calls.
    class GUIStyle : public managed::Object
    {
    public:
        GUIStyleData* m_Ptr;
        int32_t hookCalls;
    };
    class StyleHolder : public managed::Object
    {
    public:
        GUIStyle* style;
        managed::Array* styles;  // GUIStyle[]
    };
    // The GUI module's interface over the double.
    IIMGUI& GetGUIModuleDouble();

    struct Classes
    {
        managed::Class *saveGame, *item, *quest, *stats, *forms, *holder, *receiver, *faulty, *base, *repeat, *linked, *refHolder, *bufferHolder, *style, *styleHolder, *abstractState, *percentName,
            *questList, *intList, *stringList;
    };
    const Classes& GetClasses();
    // Declares "JsonScripts.dll" and the serialization classes of the core module (before start-up).
    void DeclareImages();

    // A save with every field set: nested objects, arrays, lists, a curve with keys, a gradient.
    SaveGame* NewFilledSave();

    // A new object of the class with its constructor run (an exception it raises is dropped).
    managed::Object* NewConstructed(managed::Class* klass);
    template<class T>
    T* New(managed::Class* klass)
    {
        return static_cast<T*>(NewConstructed(klass));
    }
    // A new int[] holding the values.
    managed::Array* IntArray(std::initializer_list<int32_t> values);
}
