/*
 * Implements the managed classes of the scripting tests as native functions bound to class
 * declarations. Three declaring functions, registered by image file name, build the classes and
 * store the handles tests need in one shared record, read through Classes(). When called, many of
 * the bound functions leave counters or text in the shared State(), where the tests look for proof
 * of the call. Handles are null until the image that declares them has been built, and state lasts
 * for the whole process unless a test resets it.
 */
#include "Runtime/Scripting/Tests/ScriptingFixtures.h"

#include <cstdio>
#include <string>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace scripting_fixtures
{
    using managed::Object;
    using managed::String;
    using managed::Array;

    FixtureState& State()
    {
        static FixtureState state;
        return state;
    }

    FixtureClasses g_ScriptingFixtureClasses;
    const FixtureClasses& Classes() { return g_ScriptingFixtureClasses; }

    // Native layout of the managed class Tagged: m_Tag follows the object base, and the field
    // declaration binds to this same member, so managed field access and native code see one
    // value.
    class TaggedObject : public Object
    {
    public:
        int32_t m_Tag;
    };

    // Copies the text into a std::string and then releases the UTF-8 buffer, which the caller of
    // StringToUtf8 owns. The copy ends at the first zero character.
    std::string FixtureText(String* text)
    {
        char* chars = managed::StringToUtf8(text);
        std::string result = chars;
        managed::FreeText(chars);
        return result;
    }

    // VeltoEngine.StackTraceUtility
    String* FixtureExtractStackTrace()
    {
        // Counted before a possible raise, so a failing extraction still shows up as one call.
        ++State().extractCalls;
        if (State().extractMode == kExtractThrows)
            managed::RaiseByName("System", "InvalidOperationException", "no trace");
        return managed::StringNew(State().extractMode == kExtractEmpty ? "" : "Game.Player:Update ()");
    }
    void FixtureExtractString(Object* exception, String*& message, String*& stackTrace)
    {
        message = managed::ExceptionGetMessage(exception);
        stackTrace = managed::StringNew("Game.Player:Fire ()");
    }
    // Raises before writing either reference, so the caller's message and stack trace keep the
    // values they had.
    void FixtureExtractStringThrowing(Object*, String*&, String*&)
    {
        managed::RaiseByName("System", "FormatException", "cannot extract");
    }
    String* FixturePostprocess(String* text, bool)
    {
        ++State().postprocessCalls;
        // The joined temporary string lives until the end of the full expression, so its c_str()
        // stays valid while StringNew reads it.
        return managed::StringNew(("clean:" + FixtureText(text)).c_str());
    }
    String* FixturePostprocessThrowing(String*, bool)
    {
        ++State().postprocessCalls;
        managed::RaiseByName("System", "InvalidOperationException", "cannot clean");
    }
    void FixtureSetProjectFolder(String* folder)
    {
        ++State().setProjectFolderCalls;
        // Keeps a native copy, so the test can read the folder later without holding on to the
        // managed string.
        State().projectFolder = FixtureText(folder);
    }
    void FixtureRegisterCatcher() { ++State().catcherRegistrations; }
    void FixtureInitializeSynchronizationContext() { ++State().synchronizationContextStarts; }

    // ScriptFixtures.dll
    int32_t FixturePickOne(int32_t a) { return a; }
    int32_t FixturePickTwo(int32_t a, int32_t b) { return a + b; }
    int32_t FixtureEcho(int32_t value) { return value; }
    void FixtureNothing() {}
    int32_t FixtureAnswer() { return 42; }
    bool FixtureIsTrue() { return true; }
    int32_t FixtureThrowInt() { managed::RaiseByName("System", "InvalidOperationException", "boom"); }
    void FixtureRaiseLong(int32_t length)
    {
        // The length must not be negative: converted to size_t, -1 would ask for an enormous
        // string.
        std::string text(size_t(length), 'x');
        // The text travels as an argument of "%s", so its content is never read as a format.
        RaiseArgumentException("%s", text.c_str());
    }
    void FixtureDescribe(bool flag, int32_t number, float real, String* text, Object* object, Pair pair, Array* array, Mood mood,
                         int64_t big, void* pointer, String*& out)
    {
        char buffer[256];
        // Example: true, 3, 1.5f, "hi", null object, {1, 2}, null array and Angry begin the text
        // with "1 3 1.5 hi null 1,2 0 7". Null objects and arrays are allowed for. The text is cut
        // at 255 characters, and the form of %p depends on the platform.
        std::snprintf(buffer, sizeof buffer, "%d %d %.1f %s %s %d,%d %zu %d %lld %p", flag ? 1 : 0, number, double(real),
                      FixtureText(text).c_str(), object ? managed::ClassGetName(managed::ObjectGetClass(object)) : "null", pair.first,
                      pair.second, array ? managed::ArrayGetLength(array) : size_t(0), int(mood), static_cast<long long>(big), pointer);
        State().lastDescription = buffer;
        out = managed::StringNew("written");
    }
    int32_t FixtureGetTag(TaggedObject* self) { return self->m_Tag; }
    void FixtureConstructTagged(TaggedObject* self)
    {
        // A value that zeroed memory cannot show, so reading 99 proves the constructor ran; the
        // counter also reveals a constructor run twice.
        self->m_Tag = 99;
        ++State().constructed;
    }
    // Bound as Derived's constructor, so running it on a Derived object always ends in an
    // exception.
    void FixtureConstructThrowing(Object*) { managed::RaiseByName("System", "InvalidOperationException", "cannot construct"); }

    // VeltoEngine.AttributeHelperEngine: Derived's parent disallows multiple inclusion, Tagged
    // requires Outer and Inner, Derived runs at order 5 and asking about Base throws.
    Object* FixtureParentTypeDisallowing(Object* type)
    {
        // Answers Base's type for Derived and null for every other class.
        return managed::ClassFromSystemType(type) == g_ScriptingFixtureClasses.derived ? managed::ClassGetSystemType(g_ScriptingFixtureClasses.base)
                                                                                  : nullptr;
    }
    Array* FixtureRequiredComponents(Object* type)
    {
        // A class without requirements gets a null array, not an empty one, so callers meet both
        // forms.
        if (managed::ClassFromSystemType(type) != g_ScriptingFixtureClasses.tagged)
            return nullptr;
        Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Type"), 2);
        // Outer stands at index 0 and Inner at index 1, an order a test can check.
        managed::ArraySetRef(array, 0, managed::ClassGetSystemType(g_ScriptingFixtureClasses.outer));
        managed::ArraySetRef(array, 1, managed::ClassGetSystemType(g_ScriptingFixtureClasses.inner));
        return array;
    }
    int32_t FixtureDefaultExecutionOrder(Object* type)
    {
        managed::Class* klass = managed::ClassFromSystemType(type);
        if (klass == g_ScriptingFixtureClasses.base)
            managed::RaiseByName("System", "InvalidOperationException", "no order");
        return klass == g_ScriptingFixtureClasses.derived ? 5 : 0;
    }

    void DeclareVeltoEngineImage(managed::Image* image)
    {
        using namespace managed;
        FixtureClasses& c = g_ScriptingFixtureClasses;
        auto utility = DeclareDerivedClass(image, "VeltoEngine", "StackTraceUtility", GetCoreClass("System", "Object"));
        c.stackTraceUtility = utility;
        // No handle is stored for this method, so it has to be found by name.
        utility.Method<&FixtureExtractStackTrace>("ExtractStackTrace");
        c.extractString = utility.Method<&FixtureExtractString>("ExtractStringFromExceptionInternal").Get();
        // The throwing variants have names of their own beside the normal methods, so a test can
        // swap one handle in the core member table and leave the class unchanged.
        c.extractStringThrowing = utility.Method<&FixtureExtractStringThrowing>("ExtractStringFromExceptionThrowing").Get();
        c.postprocess = utility.Method<&FixturePostprocess>("PostprocessStacktrace").Get();
        c.postprocessThrowing = utility.Method<&FixturePostprocessThrowing>("PostprocessStacktraceThrowing").Get();
        c.setProjectFolder = utility.Method<&FixtureSetProjectFolder>("SetProjectFolder").Get();
        auto handler = DeclareDerivedClass(image, "VeltoEngine", "UnhandledExceptionHandler", GetCoreClass("System", "Object"));
        handler.Method<&FixtureRegisterCatcher>("RegisterUECatcher");
        auto context = DeclareDerivedClass(image, "VeltoEngine", "VeltoSynchronizationContext", GetCoreClass("System", "Object"));
        c.initializeSynchronizationContext = context.Method<&FixtureInitializeSynchronizationContext>("InitializeSynchronizationContext").Get();
        Class* type = GetCoreClass("System", "Type");
        auto helper = DeclareDerivedClass(image, "VeltoEngine", "AttributeHelperEngine", GetCoreClass("System", "Object"));
        c.attributeHelper = helper;
        c.parentTypeDisallowing =
            helper.Method<&FixtureParentTypeDisallowing>("GetParentTypeDisallowingMultipleInclusion").Param(0, type).Returns(type).Get();
        c.requiredComponents = helper.Method<&FixtureRequiredComponents>("GetRequiredComponents").Param(0, type).Returns(ArrayOf(type)).Get();
        c.defaultExecutionOrder = helper.Method<&FixtureDefaultExecutionOrder>("GetDefaultExecutionOrderFor").Param(0, type).Get();
    }

    void DeclareCoreModuleImage(managed::Image* image)
    {
        using namespace managed;
        FixtureClasses& c = g_ScriptingFixtureClasses;
        c.engineObject = DeclareDerivedClass(image, "VeltoEngine", "Object", GetCoreClass("System", "Object"));
        c.veltoException = DeclareDerivedClass(image, "VeltoEngine", "VeltoException", GetCoreClass("System", "Exception"));
    }

    void DeclareScriptFixturesImage(managed::Image* image)
    {
        using namespace managed;
        FixtureClasses& c = g_ScriptingFixtureClasses;
        Class* object = GetCoreClass("System", "Object");
        auto outer = DeclareDerivedClass(image, "ScriptTests", "Outer", object);
        c.outer = outer;
        // Nesting runs Outer, Inner, Deep, each declared after its encloser because the encloser's
        // class is passed in. Stranger stays at the top level.
        c.inner = DeclareDerivedClass(image, "ScriptTests", "Inner", object, kClassNestedPublic, outer);
        DeclareDerivedClass(image, "ScriptTests", "Deep", object, kClassNestedPublic, c.inner);
        DeclareDerivedClass(image, "ScriptTests", "Stranger", object);

        auto base = DeclareDerivedClass(image, "ScriptTests", "Base", object);
        c.base = base;
        base.Method<&FixturePickOne>("Pick");
        base.Method<&FixtureAnswer>("Answer");
        auto derived = DeclareDerivedClass(image, "ScriptTests", "Derived", base);
        c.derived = derived;
        // Derived's Pick takes two arguments and Base's takes one. Looking up Pick with one
        // argument on Derived therefore succeeds only if the search goes on to the parent.
        derived.Method<&FixturePickTwo>("Pick");
        auto echo = derived.Method<&FixtureEcho>("Echo");
        // The method must be marked as having one generic parameter before it is inflated below.
        // The instance is made for Int32, which matches the native body's int32_t.
        echo.GenericParameters(1);
        c.echoDefinition = echo.Get();
        Class* int32 = GetCoreClass("System", "Int32");
        c.echoInstance = MethodInflate(c.echoDefinition, &int32, 1);
        c.nothing = derived.Method<&FixtureNothing>("Nothing").Get();
        derived.Method<&FixtureIsTrue>("IsTrue");
        derived.Method<&FixtureThrowInt>("ThrowInt");
        derived.Method<&FixtureRaiseLong>("RaiseLong");

        // Pair and Mood are declared ahead of Describe, whose signature uses both.
        DeclareValueType<Pair>(image, "ScriptTests", "Pair");
        DeclareEnum<Mood>(image, "ScriptTests", "Mood");
        // Array* does not tell the element type, so it is given here. Indexes start at 0: flag is
        // 0 and the array is 6.
        derived.Method<&FixtureDescribe>("Describe").Param(6, ArrayOf(int32));

        auto tagged = DeclareClass<TaggedObject>(image, "ScriptTests", "Tagged");
        c.tagged = tagged;
        tagged.Field("m_Tag", &TaggedObject::m_Tag);
        tagged.InstanceMethod<&FixtureGetTag>("GetTag");
        tagged.InstanceMethod<&FixtureConstructTagged>(".ctor");
        derived.InstanceMethod<&FixtureConstructThrowing>(".ctor");
    }

    void RegisterFixtureImages()
    {
        managed::RegisterImageContents("VeltoEngine.dll", &DeclareVeltoEngineImage);
        managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreModuleImage);
        managed::RegisterImageContents("ScriptFixtures.dll", &DeclareScriptFixturesImage);
    }
}
