// The UI toolkit's colour block and animation triggers in a script component stored by the project's
// writer: data stored under the current field names, and under every former name, loads into the
// current fields; so do the event components' fields stored under their former names, and the
// selectable controls' (a toggle's records and state, a button's click event).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <unordered_map>

#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/GraphicRaycaster.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/InputField.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/LayoutGroups.h"
#include "ManagedApi/UI/Mask.h"
#include "ManagedApi/UI/RawImage.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/Toggle.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Testing/Harness/Objects/NullPersistence.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    using VeltoEngine::Color;
    using VeltoEngine::UI::AnimationTriggers;
    using VeltoEngine::UI::ColorBlock;

    // Whether the class's field carries the former name.
    bool HasFormerName(managed::Class* klass, const char* field, const char* former)
    {
        // A field the class does not have gives false, just like a field without a matching
        // attribute, so a misspelled current name fails the test too. The match goes by an
        // attribute's first string argument; the attribute's class is not consulted.
        managed::Field* member = managed::ClassGetFieldFromName(klass, field);
        if (member == nullptr)
            return false;
        for (int i = 0; i < managed::FieldGetAttributeCount(member); ++i)
        {
            managed::Attribute* attribute = managed::FieldGetAttribute(member, i);
            // The order of these tests matters: the count guards the read of argument 0, and the
            // null test comes before a std::string is built from it, which is undefined for a null
            // pointer.
            if (managed::AttributeGetArgumentCount(attribute) >= 1 && managed::AttributeGetStringArgument(attribute, 0) != nullptr &&
                std::string(managed::AttributeGetStringArgument(attribute, 0)) == former)
                return true;
        }
        return false;
    }

    // The block's layout under the names of a stored form: four colours, the multiplier, the fade.
    struct StoredColors
    {
        // Member order is relied on where the test fills this struct with one brace list: four
        // colours, then 3.0 for the multiplier and 0.7 for the fade. Reordering the members would
        // compile and silently store other values.
        Color normal, highlighted, pressed, disabled;
        float multiplier, fade;
    };
    // Deriving from managed::Object puts the strings after the object header, so a managed
    // instance can be accessed through this type. The same C++ type backs a separate managed class
    // for each stored form; those classes differ in their field names.
    class StoredTriggers : public managed::Object
    {
    public:
        managed::String* normal;
        managed::String* highlighted;
        managed::String* pressed;
        managed::String* disabled;
    };
    // The colours are held by value and the triggers by reference, so one component covers both an
    // embedded record and a separately allocated one.
    class StoredHolder : public VeltoEngine::MonoBehaviour
    {
    public:
        StoredColors colors;
        StoredTriggers* triggers;
    };
    // The script as it is now.
    class Holder : public VeltoEngine::MonoBehaviour
    {
    public:
        // The two outer fields are called "colors" and "triggers" here as in the stored holder.
        // What has to be matched through former names is therefore the fields inside the two
        // records.
        ColorBlock colors;
        AnimationTriggers* triggers;
    };

    // The names one stored form gives the block's and the triggers' fields, in field order.
    struct StoredNames
    {
        // Shown by SCOPED_TRACE when a check fails, to tell which form was being loaded. In the
        // colour names below, indexes 0 to 3 are the four colours, 4 is the multiplier and 5 the
        // fade.
        const char* name;
        const char* colors[6];
        const char* triggers[4];
    };
    // The first form is the control, with names that need no translation. The second renames
    // everything except "m_ColorMultiplier", which is the same in all three. The third differs
    // from the first only at index 1, where "Selected" stands in place of "Highlighted" for both
    // the colour and the trigger. A new former name needs a further row, since a row can hold one
    // name per field.
    const StoredNames kForms[] = {
        {"current names",
         {"m_NormalColor", "m_HighlightedColor", "m_PressedColor", "m_DisabledColor", "m_ColorMultiplier", "m_FadeDuration"},
         {"m_NormalTrigger", "m_HighlightedTrigger", "m_PressedTrigger", "m_DisabledTrigger"}},
        {"former names", {"normalColor", "highlightedColor", "pressedColor", "disabledColor", "m_ColorMultiplier", "fadeDuration"},
         {"normalTrigger", "highlightedTrigger", "pressedTrigger", "disabledTrigger"}},
        {"the other former names",
         {"m_NormalColor", "m_SelectedColor", "m_PressedColor", "m_DisabledColor", "m_ColorMultiplier", "m_FadeDuration"},
         {"m_NormalTrigger", "m_SelectedTrigger", "m_PressedTrigger", "m_DisabledTrigger"}},
    };

    // The stored holder class of one form (declared once per form).
    managed::Class* StoredHolderClass(size_t form)
    {
        // The cache outlives a single test, so repeated runs and the second call for the same form
        // get the class already declared. The index must be below the number of rows in kForms; it
        // is not checked here.
        static managed::Class* classes[std::size(kForms)] = {};
        if (classes[form] == nullptr)
        {
            using namespace managed;
            Image* image = ImageFromName(field_fixtures::kFieldScriptsAssembly);
            // The form number goes into all three class names, because the forms share one image
            // and namespace. Form 1, for example, declares StoredColors1, StoredTriggers1 and
            // StoredHolder1.
            const std::string suffix = std::to_string(form);
            const StoredNames& names = kForms[form];
            auto colors = DeclareValueType<StoredColors>(image, "UIFormer", ("StoredColors" + suffix).c_str(), kClassPublic | kClassSealed | kClassSerializable);
            // Kept in the order of StoredNames::colors, since the loop pairs the two arrays by
            // index. In form 2, names.colors[1] is "m_SelectedColor" and is bound to the
            // highlighted member, which is why its value is expected in m_HighlightedColor after
            // loading.
            Color StoredColors::*colorFields[] = {&StoredColors::normal, &StoredColors::highlighted, &StoredColors::pressed, &StoredColors::disabled};
            for (int i = 0; i < 4; ++i)
                colors.Field(names.colors[i], colorFields[i]);
            colors.Field(names.colors[4], &StoredColors::multiplier);
            colors.Field(names.colors[5], &StoredColors::fade);
            auto triggers = DeclareClass<StoredTriggers>(image, "UIFormer", ("StoredTriggers" + suffix).c_str(), nullptr, kClassPublic | kClassSerializable);
            managed::String* StoredTriggers::*triggerFields[] = {&StoredTriggers::normal, &StoredTriggers::highlighted, &StoredTriggers::pressed,
                                                                 &StoredTriggers::disabled};
            for (int i = 0; i < 4; ++i)
                triggers.Field(names.triggers[i], triggerFields[i]);
            auto holder = DeclareClass<StoredHolder>(image, "UIFormer", ("StoredHolder" + suffix).c_str(), ClassOf<VeltoEngine::MonoBehaviour>());
            // The field's managed type is passed explicitly because the C++ type cannot tell it:
            // StoredColors stands behind one managed class per form. Both record classes must be
            // declared before this point, as their Get() results are used here.
            holder.FieldOf("colors", &StoredHolder::colors, TypeRef{colors.Get()});
            holder.FieldOf("triggers", &StoredHolder::triggers, TypeRef{triggers.Get()});
            classes[form] = holder.Get();
        }
        return classes[form];
    }

    managed::Class* HolderClass()
    {
        static managed::Class* klass = nullptr;
        if (klass == nullptr)
        {
            using namespace managed;
            // The record types are looked up by name in the toolkit's image, so that image has to
            // be registered first. SetUp does this, and this function is called from a test body,
            // after SetUp.
            Image* ui = ImageFromName(kUIToolkitImageName);
            auto holder = DeclareClass<Holder>(ImageFromName(field_fixtures::kFieldScriptsAssembly), "UIFormer", "Holder", ClassOf<VeltoEngine::MonoBehaviour>());
            holder.FieldOf("colors", &Holder::colors, TypeRef{ClassFromName(ui, "VeltoEngine.UI", "ColorBlock")});
            holder.FieldOf("triggers", &Holder::triggers, TypeRef{ClassFromName(ui, "VeltoEngine.UI", "AnimationTriggers")});
            klass = holder.Get();
        }
        return klass;
    }

    // The file's objects by local id (file index 0: the file itself).
    class FilePersistence : public NullPersistence
    {
    public:
        // The loader asks this to turn a reference in the file into a live object. An unknown
        // local id, or a file index other than 0, gives instance id 0. With localIDs[1] set to a
        // script's instance id, {index 0, id 1} gives that script, while {index 1, id 1} and an
        // unregistered id give 0.
        int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override
        {
            auto found = localIDs.find(identifier.localIdentifierInFile);
            return identifier.serializedFileIndex == 0 && found != localIDs.end() ? found->second : 0;
        }

        // Tests must fill this before reading a file. Entries stay for the whole test, so a loop
        // over several forms overwrites id 1 on each pass, and id 3 remains once the selected
        // object has been registered.
        std::unordered_map<int64_t, int32_t> localIDs;
    };

    std::string Text(managed::String* string)
    {
        // A null string becomes a visible word, so that a comparison fails with a readable message
        // instead of dereferencing null.
        if (string == nullptr)
            return "<null>";
        char* text = managed::StringToUtf8(string);
        // The characters are copied before FreeText releases the buffer; returning or keeping the
        // raw pointer would leave it dangling.
        std::string result = text;
        managed::FreeText(text);
        return result;
    }

    class UIToolkitFormerNameTest : public ScriptComponentTest
    {
    protected:
        // The toolkit's classes are user data only in an assembly the script manager loads.
        UIToolkitFormerNameTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly, kUIToolkitImageName}) {}
        void SetUp() override
        {
            // The image's name was handed to the base fixture in the constructor, so the image is
            // registered before the base SetUp runs.
            RegisterUIToolkitImage();  // declared at once: the runtime has started
            ScriptComponentTest::SetUp();
            // The services are taken as a local copy, changed and installed again; without the
            // install the replacement would have no effect. What is installed points at the
            // fixture's own persistence member, so that member has to live as long as objects are
            // being loaded.
            ObjectServices services = GetObjectServices();
            UsePersistenceDouble(services, &persistence);
            InstallObjectServices(services);
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Torn down in the reverse order of SetUp: the read manager was created after the file
            // system and goes before it, and the base fixture goes last.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            ScriptComponentTest::TearDown();
        }

        // Writes the file and reads object `localID` into `target` as the loader does; whether the
        // stored layout was used.
        bool ReadFromFile(serializedwriter::SerializedFileWriter& writer, int64_t localID, Object& target)
        {
            // This has to be a writable array, not a pointer to a literal, because mkstemp
            // replaces the six X characters in place with the name it chose.
            char path[] = "/tmp/velto-uiformer-XXXXXX";
            const int descriptor = mkstemp(path);
            // The checks here are EXPECT rather than ASSERT because gtest's fatal macros return
            // without a value and so do not compile in a function that returns bool. A failure is
            // recorded and the function carries on.
            EXPECT_GE(descriptor, 0);
            // mkstemp is used just to reserve a unique name. The writer gets the path, so the
            // descriptor is closed at once and does not leak.
            close(descriptor);
            EXPECT_TRUE(writer.WriteFile(path));
            SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
            ResourceImageGroup images;
            // Starts as false and is handed to ReadObject by address; its final value is this
            // function's result. Callers expect true, which shows that the load went by the layout
            // stored in the file. They also have to set writer.options.typeTrees before calling.
            bool throughTypeTree = false;
            EXPECT_EQ(file->InitializeRead(core::string(path), images, 7168, false, 0, 0, -1), kSerializedFileLoadOK);
            file->ReadObject(localID, 0, true, nullptr, &throughTypeTree, target);
            // The file is released before its path is unlinked, so nothing is left in /tmp after a
            // normal run.
            file->Release();
            unlink(path);
            return throughTypeTree;
        }

        // Writes the stored script (local id 1) and component (2), whose script reference resolves
        // to the current script, and reads the component back: its managed instance, null on failure.
        managed::Object* LoadAsCurrent(serializedwriter::SerializedFileWriter& writer, MonoScript* storedScript, MonoBehaviour* stored,
                                       MonoScript* current)
        {
            // This is what swaps the script. Local id 1 in the file is the stored script, but the
            // persistence answers id 1 with the current one. The component was saved with the old
            // class's fields and refers to script 1, so on loading it gets the new class and its
            // data has to be matched to the new fields.
            persistence.localIDs[1] = current->GetInstanceID();
            writer.AddObject(*storedScript, 1);
            writer.AddObject(*stored, 2);
            // A fresh component receives the data. The stored one keeps its own script and
            // instance, so a value found after loading cannot be a leftover of the values written
            // by the test.
            MonoBehaviour* loaded = CreateObjectOfType<MonoBehaviour>();
            EXPECT_TRUE(ReadFromFile(writer, 2, *loaded));
            EXPECT_EQ(current->GetInstanceID(), loaded->GetScriptInstanceID());
            // The instance is handed out only if the script really is the current one. Callers
            // cast it to the current native class, and an instance of another class would have a
            // different layout. They must check for null before using it.
            return loaded->GetScriptInstanceID() == current->GetInstanceID() ? loaded->GetInstance() : nullptr;
        }

        FilePersistence persistence;
    };

    // The event components as an earlier form stored them: a trigger's entries under "delegates", an
    // event system's first selection under "m_Selected", the modules' forced activation under their
    // old names.
    class StoredEntry : public managed::Object
    {
    public:
        int32_t eventID;
    };
    // One native layout serves four managed classes, each declaring a single one of these members.
    // Instances therefore have room for the whole struct, while the class describes, and the file
    // stores, just the declared field.
    class StoredEventFields : public VeltoEngine::MonoBehaviour
    {
    public:
        managed::ListObject* delegates;
        VeltoEngine::GameObject* m_Selected;
        bool m_AllowActivationOnMobileDevice;
        bool m_AllowActivationOnStandalone;
    };

    // The stored class holding only the named field (declared once per name).
    managed::Class* StoredEventClass(const std::string& field)
    {
        // Classes are cached by field name, and the list class is kept apart from them.
        // StoredEntry has a fixed name without a suffix, so it must be declared no more than once.
        static std::unordered_map<std::string, managed::Class*> classes;
        static managed::Class* entryList = nullptr;
        // operator[] inserts a null entry for a new name, and klass refers to that entry. The
        // assignment at the end of the function is what fills the cache.
        managed::Class*& klass = classes[field];
        if (klass != nullptr)
            return klass;
        using namespace managed;
        Image* image = ImageFromName(field_fixtures::kFieldScriptsAssembly);
        if (entryList == nullptr)
        {
            auto entry = DeclareClass<StoredEntry>(image, "UIFormer", "StoredEntry", nullptr, kClassPublic | kClassSerializable);
            entry.Field("eventID", &StoredEntry::eventID);
            Class* entryClass = entry.Get();
            // Builds List<StoredEntry> by closing the generic List`1 over one type argument. The
            // class is needed as the declared type of "delegates", and the test later reads it
            // back from the field to create the list.
            entryList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &entryClass, 1);
        }
        auto holder = DeclareClass<StoredEventFields>(image, "UIFormer", ("StoredEvent_" + field).c_str(), ClassOf<VeltoEngine::MonoBehaviour>());
        // The name must be one of the four members of StoredEventFields. The last branch is taken
        // without comparing the name, so a new field needs a branch of its own before it.
        if (field == "delegates")
            holder.FieldOf("delegates", &StoredEventFields::delegates, TypeRef{entryList});
        else if (field == "m_Selected")
            holder.FieldOf("m_Selected", &StoredEventFields::m_Selected, TypeRef{ClassOf<VeltoEngine::GameObject>()});
        else if (field == "m_AllowActivationOnMobileDevice")
            holder.Field("m_AllowActivationOnMobileDevice", &StoredEventFields::m_AllowActivationOnMobileDevice);
        else
            holder.Field("m_AllowActivationOnStandalone", &StoredEventFields::m_AllowActivationOnStandalone);
        klass = holder.Get();
        return klass;
    }

    TEST_F(UIToolkitFormerNameTest, TheEventComponentsLoadDataStoredUnderTheirFieldsFormerNames)
    {
        using namespace VeltoEngine::UI;
        // Created once, outside the loop, and used by the "m_Selected" form alone, both as the
        // stored reference and as the object expected after loading.
        GameObject* selected = NewGameObject("Selected");
        struct Form
        {
            const char* field;
            managed::Class* current;
        };
        // Each row pairs a former field name with the component class that must accept it. The
        // last two names belong to different input modules, but both must end up in a field called
        // m_ForceModuleActive.
        const Form forms[] = {{"delegates", managed::ClassOf<EventTrigger>()},
                              {"m_Selected", managed::ClassOf<EventSystem>()},
                              {"m_AllowActivationOnMobileDevice", managed::ClassOf<StandaloneInputModule>()},
                              {"m_AllowActivationOnStandalone", managed::ClassOf<TouchInputModule>()}};
        for (const Form& form : forms)
        {
            SCOPED_TRACE(form.field);
            MonoScript* current = CreateMonoScriptForClass(form.current);
            MonoScript* storedScript = CreateMonoScriptForClass(StoredEventClass(form.field));
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            // The script must be set before GetInstance is called, since the instance is created
            // from the script's class. It is then viewed through the native struct whose members
            // the class was declared with.
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredEventFields*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            managed::Class* storedClass = StoredEventClass(form.field);
            managed::Field* field = managed::ClassGetFieldFromName(storedClass, form.field);
            // The address of the one declared field, taken from the class's own offset. The
            // branches below write through it with the type that field has: a list, an object
            // reference or a bool.
            char* at = reinterpret_cast<char*>(fields) + managed::FieldGetOffset(field);
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            if (std::string(form.field) == "delegates")
            {
                // The list's class is taken from the field's type, so it is exactly the inflated
                // list that the stored class was declared with and needs no second lookup of the
                // generic.
                auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(managed::ClassFromType(managed::FieldGetType(field))));
                auto* entry = static_cast<StoredEntry*>(managed::ObjectNew(managed::ClassFromName(managed::ImageFromName(field_fixtures::kFieldScriptsAssembly), "UIFormer", "StoredEntry")));
                entry->eventID = 2;
                // ListAddRaw takes the address of the element. For a reference type the element is
                // the pointer itself, hence &entry and not entry.
                managed::ListAddRaw(list, &entry);
                *reinterpret_cast<managed::ListObject**>(at) = list;
            }
            else if (std::string(form.field) == "m_Selected")
            {
                *reinterpret_cast<managed::Object**>(at) = static_cast<managed::Object*>(GetOrCreateScriptingWrapper(selected));
                // The referenced game object goes into the same file under local id 3, and the
                // next line maps id 3 back to the live object. Without that mapping the
                // persistence would answer 0 and the reference would not lead back to the object.
                writer.AddObject(*selected, 3);
                persistence.localIDs[3] = selected->GetInstanceID();
            }
            else
                *reinterpret_cast<bool*>(at) = true;
            managed::Object* back = LoadAsCurrent(writer, storedScript, stored, current);
            ASSERT_NE(nullptr, back);
            // The same four cases as before loading, now read from the current class's fields. The
            // selection is compared by identity: the loaded field must hold the very wrapper that
            // belongs to the live game object.
            if (std::string(form.field) == "delegates")
            {
                managed::ListObject* entries = static_cast<EventTrigger*>(back)->m_Delegates;
                ASSERT_NE(nullptr, entries);
                ASSERT_EQ(1, entries->m_Size);
                // The element was written as StoredEntry with eventID 2 and comes back as an
                // EventTriggerEntry. The class names differ, so it is the field name "eventID"
                // that has to match; the stored number 2 must read as PointerDown.
                EXPECT_EQ(EventTriggerType::PointerDown, entries->m_Items->Elements<EventTriggerEntry*>()[0]->eventID);
            }
            else if (std::string(form.field) == "m_Selected")
                EXPECT_EQ(static_cast<managed::Object*>(GetOrCreateScriptingWrapper(selected)), static_cast<managed::Object*>(static_cast<EventSystem*>(back)->m_FirstSelected));
            else if (std::string(form.field) == "m_AllowActivationOnMobileDevice")
                EXPECT_TRUE(static_cast<StandaloneInputModule*>(back)->m_ForceModuleActive);
            else
                EXPECT_TRUE(static_cast<TouchInputModule*>(back)->m_ForceModuleActive);
        }
    }

    TEST_F(UIToolkitFormerNameTest, AStoredColourBlockAndTriggersLoadUnderEveryNameTheyHadIntoTheCurrentFields)
    {
        // One current script serves every form; what changes from pass to pass is the stored
        // class.
        MonoScript* current = CreateMonoScriptForClass(HolderClass());
        for (size_t form = 0; form < std::size(kForms); ++form)
        {
            SCOPED_TRACE(kForms[form].name);
            MonoScript* storedScript = CreateMonoScriptForClass(StoredHolderClass(form));
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredHolder*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            // The values are chosen so that mixed-up colours show. The checks look for normal.r
            // 0.1, highlighted.a 0.8, pressed.r 0.9 and disabled.a 0.2, and no other colour has
            // the same value in the same channel. If pressed and disabled were swapped, for
            // example, pressed.r would be 0.5.
            fields->colors = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.8f, 0.7f, 0.6f}, {0.5f, 0.4f, 0.3f, 0.2f}, 3.0f, 0.7f};
            // The triggers are a separate object, so one is created here from the field's declared
            // type. That type is the StoredTriggers class of this form, with this form's field
            // names.
            fields->triggers = static_cast<StoredTriggers*>(managed::ObjectNew(managed::ClassFromType(managed::FieldGetType(
                managed::ClassGetFieldFromName(StoredHolderClass(form), "triggers")))));
            fields->triggers->normal = managed::StringNew("n");
            fields->triggers->highlighted = managed::StringNew("h");
            fields->triggers->pressed = managed::StringNew("p");
            fields->triggers->disabled = managed::StringNew("d");
            // The stored component's script reference resolves to the script as it is now.
            persistence.localIDs[1] = current->GetInstanceID();

            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            writer.AddObject(*storedScript, 1);
            writer.AddObject(*stored, 2);
            MonoBehaviour* loaded = CreateObjectOfType<MonoBehaviour>();
            EXPECT_TRUE(ReadFromFile(writer, 2, *loaded));
            // Checked before the cast below: if the component had kept the stored script, its
            // instance would have the StoredHolder layout and must not be read as a Holder.
            ASSERT_EQ(current->GetInstanceID(), loaded->GetScriptInstanceID());
            auto* back = reinterpret_cast<Holder*>(loaded->GetInstance());
            ASSERT_NE(nullptr, back);
            // Exact comparison is enough for these floats, because the same literals are stored
            // and read back with no arithmetic in between.
            EXPECT_EQ(0.1f, back->colors.m_NormalColor.r);
            EXPECT_EQ(0.8f, back->colors.m_HighlightedColor.a);
            EXPECT_EQ(0.9f, back->colors.m_PressedColor.r);
            EXPECT_EQ(0.2f, back->colors.m_DisabledColor.a);
            EXPECT_EQ(3.0f, back->colors.m_ColorMultiplier);
            EXPECT_EQ(0.7f, back->colors.m_FadeDuration);
            ASSERT_NE(nullptr, back->triggers);
            EXPECT_EQ("n", Text(back->triggers->m_NormalTrigger));
            EXPECT_EQ("h", Text(back->triggers->m_HighlightedTrigger));
            EXPECT_EQ("p", Text(back->triggers->m_PressedTrigger));
            EXPECT_EQ("d", Text(back->triggers->m_DisabledTrigger));
        }
    }

    // ---- Layout groups ----
    // A layout group's child alignment as an earlier form stored it, under "m_Alignment".
    class StoredAlignment : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t m_Alignment;
    };

    TEST_F(UIToolkitFormerNameTest, ALayoutGroupsChildAlignmentLoadsFromItsFormerName)
    {
        using namespace VeltoEngine::UI;
        // Kept across runs of the test in one process, so that StoredAlignment is declared a
        // single time.
        static managed::Class* storedClass = nullptr;
        if (storedClass == nullptr)
        {
            using namespace managed;
            auto holder = DeclareClass<StoredAlignment>(ImageFromName(field_fixtures::kFieldScriptsAssembly), "UIFormer", "StoredAlignment",
                                                        ClassOf<VeltoEngine::MonoBehaviour>());
            holder.Field("m_Alignment", &StoredAlignment::m_Alignment);
            storedClass = holder.Get();
        }
        MonoScript* current = CreateMonoScriptForClass(managed::ClassOf<VerticalLayoutGroup>());
        MonoScript* storedScript = CreateMonoScriptForClass(storedClass);
        MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
        stored->SetScript(storedScript->GetInstanceID());
        auto* fields = reinterpret_cast<StoredAlignment*>(stored->GetInstance());
        ASSERT_NE(nullptr, fields);
        fields->m_Alignment = 8;  // lower right; the default is 0
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = true;
        // The cast is valid because LoadAsCurrent returns either null or an instance of the
        // current script's class, here VerticalLayoutGroup.
        auto* back = static_cast<VerticalLayoutGroup*>(LoadAsCurrent(writer, storedScript, stored, current));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(8, back->m_ChildAlignment);
        EXPECT_EQ(0.0f, back->m_Spacing) << "the fields it did not store keep their defaults";
        // This default is true, so it says more than the zero spacing above: an instance that was
        // merely zeroed would pass the spacing check and fail here.
        EXPECT_TRUE(back->m_ChildControlWidth);
    }

    // ---- Graphics, masks and raycasters ----
    // A stored component whose only field has a former name of the current class's field: a flag
    // or a number (an enumeration's value).
    class StoredValueField : public VeltoEngine::MonoBehaviour
    {
    public:
        // Storage for either kind of field. It is declared to the runtime as a bool or as an
        // int32, and a bool uses the first byte of these four.
        int32_t value;
    };
    // The cache key is the field name alone, so a given name must come with the same flag on each
    // call; the flag of a later call is ignored.
    managed::Class* StoredValueClass(const char* field, bool flag)
    {
        static std::unordered_map<std::string, managed::Class*> classes;
        managed::Class*& klass = classes[field];
        if (klass == nullptr)
        {
            using namespace managed;
            auto holder = DeclareClass<StoredValueField>(ImageFromName(field_fixtures::kFieldScriptsAssembly), "UIFormer",
                                                         (std::string("StoredValue_") + field).c_str(), ClassOf<VeltoEngine::MonoBehaviour>());
            // The managed type is chosen by the flag while the member stays an int32_t, which is
            // why FieldOf with an explicit type is used instead of Field.
            holder.FieldOf(field, &StoredValueField::value, TypeRef{flag ? ClassOf<bool>() : ClassOf<int32_t>()});
            klass = holder.Get();
        }
        return klass;
    }

    TEST_F(UIToolkitFormerNameTest, MasksAndGraphicRaycastersLoadTheirFieldsFormerNames)
    {
        using namespace VeltoEngine::UI;
        // The first name is the one written to the file, the last the one read after loading. In
        // the first row "m_ShowGraphic" is stored as false, and m_ShowMaskGraphic must then be
        // false in the loaded mask.
        struct Form
        {
            const char* field;
            bool flag;
            int32_t stored;
            managed::Class* current;
            const char* currentField;
        };
        // Each stored value differs from the current field's default.
        const Form forms[] = {{"m_ShowGraphic", true, 0, managed::ClassOf<Mask>(), "m_ShowMaskGraphic"},
                              {"ignoreReversedGraphics", true, 0, managed::ClassOf<GraphicRaycaster>(), "m_IgnoreReversedGraphics"},
                              {"blockingObjects", false, int32_t(BlockingObjects::ThreeD), managed::ClassOf<GraphicRaycaster>(), "m_BlockingObjects"}};
        for (const Form& form : forms)
        {
            SCOPED_TRACE(form.field);
            MonoScript* current = CreateMonoScriptForClass(form.current);
            MonoScript* storedScript = CreateMonoScriptForClass(StoredValueClass(form.field, form.flag));
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredValueField*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            // The write has to match the declared type: a bool goes through a bool pointer to the
            // start of the member, a number through the whole int32_t.
            if (form.flag)
                *reinterpret_cast<bool*>(&fields->value) = form.stored != 0;
            else
                fields->value = form.stored;
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            managed::Object* back = LoadAsCurrent(writer, storedScript, stored, current);
            ASSERT_NE(nullptr, back);
            // The current field is found by name and offset rather than through a native member,
            // so one loop can handle different component classes. The offset comes from
            // form.current, which is the class of the instance that LoadAsCurrent returned.
            const char* at = reinterpret_cast<const char*>(back) + managed::FieldGetOffset(managed::ClassGetFieldFromName(form.current, form.currentField));
            if (form.flag)
                EXPECT_EQ(form.stored != 0, *reinterpret_cast<const bool*>(at));
            else
                EXPECT_EQ(form.stored, *reinterpret_cast<const int32_t*>(at));
        }

        // The graphic's material answers to its former name too (a material cannot be stored here).
        EXPECT_TRUE(HasFormerName(GraphicClass(), "m_Material", "m_Mat"));
    }

    // ---- Text and its font data ----
    // A text's font data as stored under one set of names: the former names of the font, size, style,
    // alignment and rich-text fields, or the current ones.
    class StoredFontData : public managed::Object
    {
    public:
        // Stays null in the test, so no reference to a font is written; the font's former name is
        // checked through its attribute at the end of the test.
        VeltoEngine::Font* font;
        int32_t fontSize;
        int32_t fontStyle;
        bool bestFit;
        int32_t minSize;
        int32_t maxSize;
        int32_t alignment;
        bool alignByGeometry;
        bool richText;
        int32_t horizontalOverflow;
        int32_t verticalOverflow;
        float lineSpacing;
    };
    class StoredText : public VeltoEngine::MonoBehaviour
    {
    public:
        StoredFontData* m_FontData;
        managed::String* m_Text;
    };
    managed::Class* StoredTextClass(bool formerNames)
    {
        static managed::Class* classes[2] = {};
        // A reference to the cache slot, so that the assignment to klass below fills the cache.
        // Slot 1 holds the class with the former names, slot 0 the one with the current names.
        managed::Class*& klass = classes[formerNames ? 1 : 0];
        if (klass == nullptr)
        {
            using namespace managed;
            Image* image = ImageFromName(field_fixtures::kFieldScriptsAssembly);
            const std::string suffix = formerNames ? "Former" : "Current";
            auto data = DeclareClass<StoredFontData>(image, "UIFormer", ("StoredFontData" + suffix).c_str(), nullptr, kClassPublic | kClassSerializable);
            // Picks the name under which a member is declared. The member parameter is auto
            // because the pointers to members have different types. For the former names,
            // ("fontSize", "m_FontSize") declares "fontSize", while (nullptr, "m_BestFit")
            // declares "m_BestFit" in both classes. A null former name means that the field has no
            // other name in this test.
            auto field = [&](const char* former, const char* current, auto member) { data.Field(formerNames && former != nullptr ? former : current, member); };
            field("font", "m_Font", &StoredFontData::font);
            field("fontSize", "m_FontSize", &StoredFontData::fontSize);
            field("fontStyle", "m_FontStyle", &StoredFontData::fontStyle);
            field(nullptr, "m_BestFit", &StoredFontData::bestFit);
            field(nullptr, "m_MinSize", &StoredFontData::minSize);
            field(nullptr, "m_MaxSize", &StoredFontData::maxSize);
            field("alignment", "m_Alignment", &StoredFontData::alignment);
            field(nullptr, "m_AlignByGeometry", &StoredFontData::alignByGeometry);
            field("richText", "m_RichText", &StoredFontData::richText);
            field(nullptr, "m_HorizontalOverflow", &StoredFontData::horizontalOverflow);
            field(nullptr, "m_VerticalOverflow", &StoredFontData::verticalOverflow);
            field(nullptr, "m_LineSpacing", &StoredFontData::lineSpacing);
            auto holder = DeclareClass<StoredText>(image, "UIFormer", ("StoredText" + suffix).c_str(), ClassOf<VeltoEngine::MonoBehaviour>());
            // Both variants keep the outer names m_FontData and m_Text, so the renaming is
            // confined to the font data record.
            holder.FieldOf("m_FontData", &StoredText::m_FontData, TypeRef{data.Get()});
            holder.Field("m_Text", &StoredText::m_Text);
            klass = holder.Get();
        }
        return klass;
    }

    TEST_F(UIToolkitFormerNameTest, ATextsFontDataLoadsUnderItsFormerNamesAndClampsItsSizes)
    {
        namespace vui = VeltoEngine::UI;
        struct Form
        {
            const char* name;
            bool formerNames;
            // The three sizes as stored, followed by the three sizes expected once loading has
            // corrected them.
            int32_t size, minimum, maximum;
            int32_t loadedSize, loadedMinimum, loadedMaximum;
        };
        // The expected numbers fit one rule: the size is held within 0 to 300, the minimum within
        // 0 to that size, and the maximum within that size to 300. In the first row 500 becomes
        // 300, 3 stays, and 20 rises to 300. In the second 12 stays, 20 drops to 12 and 8 rises to
        // 12. In the third -5 becomes 0, 3 drops to 0 and 400 becomes 300. The corrected size has
        // to be known before the other two.
        const Form forms[] = {{"former names", true, 500, 3, 20, 300, 3, 300},
                              {"a minimum above the size", false, 12, 20, 8, 12, 12, 12},
                              {"a negative size", false, -5, 3, 400, 0, 0, 300}};
        MonoScript* current = CreateMonoScriptForClass(vui::TextClass());
        for (const Form& form : forms)
        {
            SCOPED_TRACE(form.name);
            MonoScript* storedScript = CreateMonoScriptForClass(StoredTextClass(form.formerNames));
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredText*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            // The record is created from the type declared for m_FontData, so it is the "Former"
            // or the "Current" class, whichever this row stores.
            fields->m_FontData = static_cast<StoredFontData*>(managed::ObjectNew(managed::ClassFromType(managed::FieldGetType(
                managed::ClassGetFieldFromName(StoredTextClass(form.formerNames), "m_FontData")))));
            // Every stored value differs from the default record's.
            StoredFontData& record = *fields->m_FontData;
            record.font = nullptr;
            record.fontSize = form.size;
            // The enumerations are stored as plain numbers and compared by name after loading:
            // style 2 must read as Italic, alignment 7 as LowerCenter, and overflow 1 as Overflow
            // in both directions.
            record.fontStyle = 2;
            record.bestFit = true;
            record.minSize = form.minimum;
            record.maxSize = form.maximum;
            record.alignment = 7;
            record.alignByGeometry = true;
            record.richText = false;
            record.horizontalOverflow = 1;
            record.verticalOverflow = 1;
            record.lineSpacing = 1.5f;
            fields->m_Text = managed::StringNew("stored");
            // Set before the file is read, so that the component's reference to script 1 leads to
            // the current text class instead of the stored one.
            persistence.localIDs[1] = current->GetInstanceID();
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            writer.AddObject(*storedScript, 1);
            writer.AddObject(*stored, 2);
            MonoBehaviour* loaded = CreateObjectOfType<MonoBehaviour>();
            EXPECT_TRUE(ReadFromFile(writer, 2, *loaded));
            ASSERT_EQ(current->GetInstanceID(), loaded->GetScriptInstanceID());
            auto* text = static_cast<vui::Text*>(loaded->GetInstance());
            ASSERT_NE(nullptr, text);
            // The record is checked before a reference is bound to it on the next line, since it
            // is a separate object and could be null.
            ASSERT_NE(nullptr, text->m_FontData);
            const vui::FontData& data = *text->m_FontData;
            EXPECT_EQ(form.loadedSize, data.m_FontSize);
            EXPECT_EQ(form.loadedMinimum, data.m_MinSize);
            EXPECT_EQ(form.loadedMaximum, data.m_MaxSize);
            EXPECT_EQ(VeltoEngine::FontStyle::Italic, data.m_FontStyle);
            EXPECT_TRUE(data.m_BestFit);
            EXPECT_EQ(VeltoEngine::TextAnchor::LowerCenter, data.m_Alignment);
            EXPECT_TRUE(data.m_AlignByGeometry);
            EXPECT_FALSE(data.m_RichText);
            EXPECT_EQ(VeltoEngine::HorizontalWrapMode::Overflow, data.m_HorizontalOverflow);
            EXPECT_EQ(VeltoEngine::VerticalWrapMode::Overflow, data.m_VerticalOverflow);
            EXPECT_EQ(1.5f, data.m_LineSpacing);
            // The text sits beside the record and not in it, so this shows that the outer fields
            // load along with the renamed inner ones.
            EXPECT_EQ("stored", Text(text->m_Text));
        }

        // The font answers to its former name too (a font cannot be stored here).
        EXPECT_TRUE(HasFormerName(vui::FontDataClass(), "m_Font", "font"));
    }
}

namespace
{
    // ---- Images and raw images ----
    // A stored image's fill settings: the method and the origin, and an amount out of range.
    class StoredFill : public VeltoEngine::MonoBehaviour
    {
    public:
        // The enumeration is stored as its int32 value. The origin's meaning depends on this
        // method, so the two are written together and have to be judged together when loading.
        int32_t m_FillMethod;
        int32_t m_FillOrigin;
        float m_FillAmount;
    };
    managed::Class* StoredFillClass()
    {
        static managed::Class* klass = nullptr;
        if (klass == nullptr)
        {
            using namespace managed;
            auto holder = DeclareClass<StoredFill>(ImageFromName(field_fixtures::kFieldScriptsAssembly), "UIFormer", "StoredFill",
                                                   ClassOf<VeltoEngine::MonoBehaviour>());
            holder.Field("m_FillMethod", &StoredFill::m_FillMethod);
            holder.Field("m_FillOrigin", &StoredFill::m_FillOrigin);
            holder.Field("m_FillAmount", &StoredFill::m_FillAmount);
            klass = holder.Get();
        }
        return klass;
    }

    // An image loads its stored fill settings corrected: an origin out of range for its method
    // becomes 0 (an origin in range stays), the amount is clamped. The sprite and the raw image's
    // texture answer to their former names (neither can be stored here; the UI sample stores both
    // under them).
    TEST_F(UIToolkitFormerNameTest, ImagesCorrectTheirStoredFillAndAnswerToTheirFormerNames)
    {
        using namespace VeltoEngine::UI;
        struct Form
        {
            ImageFillMethod method;
            int32_t stored, loaded;
        };
        // The rows cover an origin too large for its method (2 with Vertical), one in range (3
        // with Radial180) and a negative one (-1 with Horizontal). The middle row shows that the
        // range follows the method: 3 survives there, although the smaller 2 is rejected for
        // Vertical. It also rules out a load that resets the origin every time.
        const Form forms[] = {{ImageFillMethod::Vertical, 2, 0}, {ImageFillMethod::Radial180, 3, 3}, {ImageFillMethod::Horizontal, -1, 0}};
        MonoScript* current = CreateMonoScriptForClass(ImageClass());
        for (const Form& form : forms)
        {
            // The stored origin labels the pass; 2, 3 and -1 are distinct, so a failure can be
            // traced to its row.
            SCOPED_TRACE(form.stored);
            MonoScript* storedScript = CreateMonoScriptForClass(StoredFillClass());
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredFill*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            fields->m_FillMethod = int32_t(form.method);
            fields->m_FillOrigin = form.stored;
            // The same excessive amount is stored in each row, so the clamp to 1.0 is checked
            // together with each fill method.
            fields->m_FillAmount = 2.5f;
            persistence.localIDs[1] = current->GetInstanceID();
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            writer.AddObject(*storedScript, 1);
            writer.AddObject(*stored, 2);
            MonoBehaviour* loaded = CreateObjectOfType<MonoBehaviour>();
            EXPECT_TRUE(ReadFromFile(writer, 2, *loaded));
            auto* image = reinterpret_cast<ImageGraphic*>(loaded->GetInstance());
            ASSERT_NE(nullptr, image);
            EXPECT_EQ(form.method, image->m_FillMethod);
            EXPECT_EQ(form.loaded, image->m_FillOrigin);
            EXPECT_EQ(1.0f, image->m_FillAmount);
        }
        EXPECT_TRUE(HasFormerName(ImageClass(), "m_Sprite", "m_Frame"));
        EXPECT_TRUE(HasFormerName(RawImageClass(), "m_Texture", "m_Tex"));
    }
}

// ---- Selectable controls ----
namespace
{
    // A toggle as an earlier form stored it: the selectable's records under their former field names
    // (the navigation's mode under its own former name) and the state under "m_IsActive".
    struct StoredNavigation
    {
        // The record holds its mode and none of the current navigation's other fields. "mode" is
        // itself a former name, so the value passes through two renamings: "navigation" on the
        // toggle, then "mode" inside it.
        int32_t mode;
    };
    class StoredToggle : public VeltoEngine::MonoBehaviour
    {
    public:
        StoredNavigation navigation;
        int32_t transition;
        // The colours and triggers use the current toolkit types, so only the names of the outer
        // fields are old here. Former names inside those two records are covered by the colour
        // block test.
        ColorBlock colors;
        AnimationTriggers* animationTriggers;
        bool m_Interactable;
        bool m_IsActive;
    };
    // A button whose click event was stored under "onClick".
    class StoredButton : public VeltoEngine::MonoBehaviour
    {
    public:
        // Typed as the base event in C++, while the managed field is declared with the button's
        // own click event class; the instance stored here must be of that class.
        VeltoEngine::Events::VeltoEvent* onClick;
    };

    TEST_F(UIToolkitFormerNameTest, ASelectablesToggleAndButtonLoadTheirFieldsStoredUnderFormerNames)
    {
        using namespace VeltoEngine::UI;
        static managed::Class* storedToggle = nullptr;
        static managed::Class* storedButton = nullptr;
        // This test stands for both classes: they are declared in the same block, so storedButton
        // is set whenever storedToggle is. A class added later belongs inside this block too.
        if (storedToggle == nullptr)
        {
            using namespace managed;
            Image* image = ImageFromName(field_fixtures::kFieldScriptsAssembly);
            // Declared ahead of the toggle, because the toggle's "navigation" field needs the
            // finished class as its type.
            auto navigation = DeclareValueType<StoredNavigation>(image, "UIFormer", "StoredNavigation", kClassPublic | kClassSealed | kClassSerializable);
            navigation.Field("mode", &StoredNavigation::mode);
            auto toggle = DeclareClass<StoredToggle>(image, "UIFormer", "StoredToggle", ClassOf<VeltoEngine::MonoBehaviour>());
            toggle.FieldOf("navigation", &StoredToggle::navigation, TypeRef{navigation.Get()});
            toggle.Field("transition", &StoredToggle::transition);
            toggle.FieldOf("colors", &StoredToggle::colors, TypeRef{ClassOf<ColorBlock>()});
            toggle.FieldOf("animationTriggers", &StoredToggle::animationTriggers, TypeRef{ClassOf<AnimationTriggers>()});
            toggle.Field("m_Interactable", &StoredToggle::m_Interactable);
            toggle.Field("m_IsActive", &StoredToggle::m_IsActive);
            storedToggle = toggle.Get();
            auto button = DeclareClass<StoredButton>(image, "UIFormer", "StoredButton", ClassOf<VeltoEngine::MonoBehaviour>());
            button.FieldOf("onClick", &StoredButton::onClick, TypeRef{ButtonClickedEventClass()});
            storedButton = button.Get();
        }

        {
            // Toggle and button each have a block of their own, so that the trace label, the
            // writer and the scripts of one do not reach into the other.
            SCOPED_TRACE("toggle");
            MonoScript* current = CreateMonoScriptForClass(ToggleClass());
            MonoScript* storedScript = CreateMonoScriptForClass(storedToggle);
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredToggle*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            fields->navigation.mode = int32_t(NavigationMode::Explicit);
            fields->transition = int32_t(SelectableTransition::SpriteSwap);
            // Starts from the toolkit's default block, so that the remaining members hold ordinary
            // values; just the fade is set to 0.7 and checked after loading.
            fields->colors = ColorBlock_get_defaultColorBlock();
            fields->colors.m_FadeDuration = 0.7f;
            // The triggers are a reference, so an object has to be created before a name can be
            // set in it.
            fields->animationTriggers = AnimationTriggers_New();
            fields->animationTriggers->m_NormalTrigger = managed::StringNew("Idle");
            fields->m_Interactable = false;
            fields->m_IsActive = true;
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            auto* back = static_cast<Toggle*>(LoadAsCurrent(writer, storedScript, stored, current));
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(NavigationMode::Explicit, back->m_Navigation.m_Mode);
            EXPECT_EQ(SelectableTransition::SpriteSwap, back->m_Transition);
            EXPECT_EQ(0.7f, back->m_Colors.m_FadeDuration);
            ASSERT_NE(nullptr, back->m_AnimationTriggers);
            EXPECT_EQ("Idle", Text(back->m_AnimationTriggers->m_NormalTrigger));
            EXPECT_FALSE(back->m_Interactable);
            // Stored as "m_IsActive". The toggle's two flags are given opposite values,
            // interactable false and active true, so reading one in place of the other would fail
            // one of these two checks.
            EXPECT_TRUE(back->m_IsOn);
            EXPECT_EQ(ToggleTransition::Fade, back->toggleTransition) << "the fields it did not store keep their defaults";
        }
        {
            SCOPED_TRACE("button");
            MonoScript* current = CreateMonoScriptForClass(ButtonClass());
            MonoScript* storedScript = CreateMonoScriptForClass(storedButton);
            MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
            stored->SetScript(storedScript->GetInstanceID());
            auto* fields = reinterpret_cast<StoredButton*>(stored->GetInstance());
            ASSERT_NE(nullptr, fields);
            managed::Object* exception = nullptr;
            // The event is constructed and not just allocated, since the code below goes straight
            // through m_StoredListeners to m_ListenerRecords, and those objects have to exist by
            // then.
            fields->onClick = static_cast<VeltoEngine::Events::VeltoEvent*>(managed::ObjectNewAndConstruct(ButtonClickedEventClass(), &exception));
            ASSERT_EQ(nullptr, exception);
            auto* call = static_cast<VeltoEngine::Events::PersistentCall*>(managed::ObjectNewAndConstruct(VeltoEngine::Events::PersistentCallClass(), &exception));
            // The same exception variable is passed to both constructions and checked after each,
            // so a failure in the first stops the test before the second can overwrite it.
            ASSERT_EQ(nullptr, exception);
            call->m_MethodName = managed::StringNew("OnClicked");
            // One stored listener is enough to tell a loaded event from a newly constructed one.
            // The list takes the address of the element, and the element is the pointer to the
            // call.
            managed::ListAddRaw(fields->onClick->m_StoredListeners->m_ListenerRecords, &call);
            serializedwriter::SerializedFileWriter writer;
            writer.options.typeTrees = true;
            auto* back = static_cast<Button*>(LoadAsCurrent(writer, storedScript, stored, current));
            ASSERT_NE(nullptr, back);
            ASSERT_NE(nullptr, back->m_OnClick);
            // The names inside the event are the same on both sides; the renaming under test is
            // "onClick" to m_OnClick. The record count is asserted before element 0 is read.
            managed::ListObject* records = back->m_OnClick->m_StoredListeners->m_ListenerRecords;
            ASSERT_EQ(1, records->m_Size);
            EXPECT_EQ("OnClicked", Text(records->m_Items->Elements<VeltoEngine::Events::PersistentCall*>()[0]->m_MethodName));
        }
        // The fields whose stored form holds references to other objects carry their former names too.
        EXPECT_TRUE(HasFormerName(SelectableClass(), "m_TargetGraphic", "highlightGraphic"));
        // The same field has two former names, and data may carry either, so each is checked
        // separately. Removing one attribute from the field would leave the other check passing.
        EXPECT_TRUE(HasFormerName(SelectableClass(), "m_TargetGraphic", "m_HighlightGraphic"));
        EXPECT_TRUE(HasFormerName(SelectableClass(), "m_SpriteState", "spriteState"));
        EXPECT_TRUE(HasFormerName(SpriteStateClass(), "m_HighlightedSprite", "m_SelectedSprite"));
        EXPECT_TRUE(HasFormerName(NavigationClass(), "m_SelectOnLeft", "selectOnLeft"));
    }
}

namespace
{
    // ---- The input field ----
    // An input field's settings as an earlier form stored them, each under its former name.
    class StoredInputField : public VeltoEngine::MonoBehaviour
    {
    public:
        // The three enumeration-like settings are plain int32 values here. The test casts its
        // enumerators when storing them and compares with the enumerators again after loading.
        int32_t inputType;
        char16_t asteriskChar;
        int32_t keyboardType;
        bool hideMobileInput;
        int32_t validation;
        int32_t characterLimit;
        Color selectionColor;
        managed::String* mValue;
    };

    // Declares the class on the first call and returns the same one afterwards, so a repeated run
    // of the test does not declare StoredInputField again.
    managed::Class* StoredInputFieldClass()
    {
        static managed::Class* klass = nullptr;
        if (klass == nullptr)
        {
            using namespace managed;
            auto holder = DeclareClass<StoredInputField>(ImageFromName(field_fixtures::kFieldScriptsAssembly), "UIFormer", "StoredInputField",
                                                         ClassOf<VeltoEngine::MonoBehaviour>());
            // These strings are what the file contains and what the current fields must answer to.
            // They are not always the current name without its prefix: "validation" has to reach
            // m_CharacterValidation, and "mValue" has to reach m_Text.
            holder.Field("inputType", &StoredInputField::inputType);
            holder.Field("asteriskChar", &StoredInputField::asteriskChar);
            holder.Field("keyboardType", &StoredInputField::keyboardType);
            holder.Field("hideMobileInput", &StoredInputField::hideMobileInput);
            holder.Field("validation", &StoredInputField::validation);
            holder.Field("characterLimit", &StoredInputField::characterLimit);
            holder.Field("selectionColor", &StoredInputField::selectionColor);
            holder.Field("mValue", &StoredInputField::mValue);
            klass = holder.Get();
        }
        return klass;
    }

    TEST_F(UIToolkitFormerNameTest, AnInputFieldLoadsItsSettingsFromTheirFormerNames)
    {
        using namespace VeltoEngine::UI;
        MonoScript* current = CreateMonoScriptForClass(InputFieldClass());
        MonoScript* storedScript = CreateMonoScriptForClass(StoredInputFieldClass());
        MonoBehaviour* stored = CreateObjectOfType<MonoBehaviour>();
        // As in the other tests, the script is assigned first, so that the instance fetched on the
        // next line has the StoredInputField layout.
        stored->SetScript(storedScript->GetInstanceID());
        auto* fields = reinterpret_cast<StoredInputField*>(stored->GetInstance());
        ASSERT_NE(nullptr, fields);
        fields->inputType = int32_t(InputType::Password);
        fields->asteriskChar = u'#';
        fields->keyboardType = 4;
        fields->hideMobileInput = true;
        fields->validation = int32_t(CharacterValidation::Integer);
        fields->characterLimit = 6;
        // The four channels differ, so checking green alone (0.5) is enough to notice channels
        // that are shifted or swapped.
        fields->selectionColor = Color{0.25f, 0.5f, 0.75f, 1.0f};
        fields->mValue = managed::StringNew("1234");
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = true;
        // The instance has already been checked to belong to the current input field script when
        // it is not null, which makes this cast valid.
        auto* back = static_cast<InputField*>(LoadAsCurrent(writer, storedScript, stored, current));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(InputType::Password, back->m_InputType);
        EXPECT_EQ(u'#', back->m_AsteriskChar);
        EXPECT_EQ(4, back->m_KeyboardType);
        EXPECT_TRUE(back->m_HideMobileInput);
        EXPECT_EQ(CharacterValidation::Integer, back->m_CharacterValidation);
        EXPECT_EQ(6, back->m_CharacterLimit);
        EXPECT_EQ(0.5f, back->m_SelectionColor.g);
        EXPECT_TRUE(managed::StringEquals(back->m_Text, "1234"));
        // No content type was stored, so the field still reads Standard while the input type is
        // Password. Loading leaves the two side by side and does not derive one from the other.
        EXPECT_EQ(InputContentType::Standard, back->m_ContentType) << "the preset is not applied on load";

        // The references and events answer to their former names too.
        const struct
        {
            const char* field;
            const char* former;
        } references[] = {{"m_TextComponent", "text"},       {"m_OnEndEdit", "onSubmit"},           {"m_OnEndEdit", "m_EndEdit"},
                          {"m_OnEndEdit", "m_OnSubmit"},     {"m_OnValueChanged", "onValueChange"}, {"m_OnValidateInput", "onValidateInput"}};
        // m_OnEndEdit is listed three times because it has three former names, so a failure
        // message has to give both the field and the former name to identify the missing one.
        for (const auto& reference : references)
            EXPECT_TRUE(HasFormerName(InputFieldClass(), reference.field, reference.former)) << reference.field << " " << reference.former;
    }
}
