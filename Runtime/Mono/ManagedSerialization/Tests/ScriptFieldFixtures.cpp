/*
 * Builds the managed test assembly and stands in for the engine code behind its native-backed
 * classes. DeclareImages registers two callbacks for the assembly: the first declares the style
 * class, the second declares the scripts, which use that class, and fills the table GetClasses
 * returns. Native curves, gradients, offsets and styles are created by the init functions and
 * recorded in one locked map with their deleters. Each leaves the map once, either through Release
 * when its managed owner is cleaned up or through ReleaseNativeValues at the end.
 */
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"

#include <map>
#include <mutex>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldInternals.h"

namespace field_fixtures
{
    // Storage for the static field; DeclareFieldScripts hands its address to the managed class.
    int32_t Filtered::s_Shared = 0;

    namespace
    {
        // Holds null classes until DeclareFieldScripts has run, so a test must not keep copies
        // taken before the assembly is loaded.
        Classes g_Classes;
        // Written by DeclareStyleModule, then read by DeclareFieldScripts and by the GUI module
        // double, which must agree on one style class.
        managed::Class* g_StyleClass = nullptr;

        // The native values alive, with their deleters.
        struct LiveNativeValues
        {
            // Held for each access to the map, since a finalizer may release a value on another
            // thread while a test creates one.
            std::mutex lock;
            // Keyed by the value's address; the deleter restores the type that the void pointer
            // has lost.
            std::map<void*, void (*)(void*)> values;
        };
        LiveNativeValues& NativeValues()
        {
            // Built on first use, so it is ready for whichever init function runs first.
            static LiveNativeValues live;
            return live;
        }
        // Records a new value and returns it unchanged, so the call can wrap the allocation. The
        // lambda captures nothing and so converts to a plain function pointer, yet T is fixed
        // inside it: Track(new Gradient()) stores a deleter that deletes a Gradient.
        template<class T>
        T* Track(T* value)
        {
            std::lock_guard<std::mutex> guard(NativeValues().lock);
            NativeValues().values[value] = [](void* p) { delete static_cast<T*>(p); };
            return value;
        }
        // The native pointer is expected 16 bytes into the object, right after a 16-byte object
        // header. It must therefore stay the first field of each class released this way,
        // including m_Ptr of the style class.
        void** NativeSlot(managed::Object* self) { return reinterpret_cast<void**>(reinterpret_cast<char*>(self) + 16); }
        // Frees the native value of one managed object. A null object or an empty slot is ignored,
        // and the slot is cleared before the lookup, so a second call on the same object does
        // nothing. A value missing from the map was already freed by ReleaseNativeValues and is
        // left alone, which prevents a double delete when a finalizer runs late.
        void Release(managed::Object* self)
        {
            void* value = self != nullptr ? *NativeSlot(self) : nullptr;
            if (value == nullptr)
                return;
            *NativeSlot(self) = nullptr;
            // Found and erased under the lock but called after it is dropped: the mutex is not
            // recursive, so a deleter that came back to the map would otherwise deadlock.
            void (*deleter)(void*) = nullptr;
            {
                std::lock_guard<std::mutex> guard(NativeValues().lock);
                auto found = NativeValues().values.find(value);
                if (found == NativeValues().values.end())
                    return;
                deleter = found->second;
                NativeValues().values.erase(found);
            }
            deleter(value);
        }

        // A new curve as the engine makes one: no keys, wrap modes 2, rotation order 4.
        void CurveInit(managed::Object* self, managed::Array*)
        {
            // Tracked before the slot is written, so the object never points to a value the map
            // does not know.
            AnimationCurve* curve = Track(new AnimationCurve());
            curve->SetPreInfinity(2);
            curve->SetPostInfinity(2);
            curve->SetRotationOrder(4);
            *NativeSlot(self) = curve;
        }
        // The old slot content is overwritten, not freed, so this expects a newly created object;
        // a value replaced here would stay in the map until ReleaseNativeValues.
        void GradientInit(managed::Object* self) { *NativeSlot(self) = Track(new Gradient()); }
        void RectOffsetInit(managed::Object* self) { *NativeSlot(self) = Track(new RectOffsetValue()); }

        // Writes the same memory NativeSlot addresses, which is why the finalizer can share
        // Release with the other classes.
        void StyleConstruct(GUIStyle* self) { self->m_Ptr = Track(new GUIStyleData()); }
        void StyleFinalize(GUIStyle* self) { Release(self); }
        // Counts calls on the style itself, so a test can tell how often the fix-up ran for each
        // style.
        void StyleInternalOnAfterDeserialize(GUIStyle* self) { ++self->hookCalls; }

        void DeclareStyleModule(managed::Image* image)
        {
            using namespace managed;
            auto style = DeclareClass<GUIStyle>(image, "VeltoEngine", "GUIStyle", nullptr, kClassPublic);
            // The C++ member is a typed pointer with no managed counterpart, so the managed type
            // is given explicitly as IntPtr.
            style.FieldOf("m_Ptr", &GUIStyle::m_Ptr, TypeRef{GetCoreClass("System", "IntPtr")}, kFieldPrivate);
            // Kept out of serialization so that reading a style cannot overwrite the count of
            // fix-ups.
            style.Field("hookCalls", &GUIStyle::hookCalls, kFieldPrivate | kFieldNotSerialized);
            style.InstanceMethod<&StyleConstruct>(".ctor");
            // Virtual, so that it overrides the base object's finalizer and the collector reaches
            // it.
            style.InstanceMethod<&StyleFinalize>("Finalize", kMethodPrivate | kMethodVirtual);
            style.InstanceMethod<&StyleInternalOnAfterDeserialize>("InternalOnAfterDeserialize", kMethodPrivate);
            g_StyleClass = style.Get();
        }

        // Supplies the style parts of the GUI interface and answers the drawing parts with fixed
        // values. It has no state of its own.
        class GUIModuleDouble : public IIMGUI
        {
        public:
            bool DoOnGUI(int, ControlIDList&, int, int, managed::Method*, int32_t) override { return false; }
            void AddGUIScript(ListNode<Behaviour>&) override {}
            int32_t GetGUITargetDisplayMask(managed::Class*) override { return 1; }
            managed::Class* GetGUIStyleClass() override { return g_StyleClass; }
            // The cast is valid because StyleConstruct allocates a GUIStyleData as the native
            // style. The pointer must not be null, as it is dereferenced unchecked.
            void GetGUIStyleData(const void* nativeStyle, GUIStyleData& data) override { data = *static_cast<const GUIStyleData*>(nativeStyle); }
            void SetGUIStyleData(void* nativeStyle, const GUIStyleData& data) override { *static_cast<GUIStyleData*>(nativeStyle) = data; }
        };

        // Works in two stages: most classes are declared first and given fields afterwards, so
        // that fields can refer to any of them. AllFields, for example, needs the handle of
        // Filtered for "buddy". The order of the Field calls matters as well, because tests
        // compare it with the order in the type tree.
        void DeclareFieldScripts(managed::Image* image)
        {
            using namespace managed;
            Image* module = ImageFromName("VeltoEngine.CoreModule.dll");
            Class* monoBehaviour = ClassFromName(module, "VeltoEngine", "MonoBehaviour");
            Class* component = ClassFromName(module, "VeltoEngine", "Component");
            Class* serializeField = ClassFromName(module, "VeltoEngine", "SerializeField");
            Class* receiverInterface = ClassFromName(module, "VeltoEngine", "ISerializationCallbackReceiver");
            Class* int32 = GetCoreClass("System", "Int32");
            Class* string = GetCoreClass("System", "String");

            // Inner is no engine object, so it carries the serializable flag itself; the scripts
            // deriving from MonoBehaviour are declared without it.
            auto inner = DeclareClass<Inner>(image, "Fields", "Inner", nullptr, kClassPublic | kClassSerializable);
            auto pair = DeclareValueType<Pair>(image, "Fields", "Pair", kClassPublic | kClassSealed | kClassSerializable);
            auto all = DeclareClass<AllFields>(image, "Fields", "AllFields", monoBehaviour);
            auto filtered = DeclareClass<Filtered>(image, "Fields", "Filtered", monoBehaviour);
            // Needs the finished handle of Filtered as its parent, so it has to follow that
            // declaration.
            auto derived = DeclareClass<Derived>(image, "Fields", "Derived", filtered.Get());
            auto wide = DeclareEnum<Wide>(image, "Fields", "Wide");
            auto narrow = DeclareEnum<Narrow>(image, "Fields", "Narrow");
            auto enums = DeclareClass<Enums>(image, "Fields", "Enums", monoBehaviour);
            auto deep = DeclareClass<Deep>(image, "Fields", "Deep", nullptr, kClassPublic | kClassSerializable);
            auto deepScript = DeclareClass<DeepScript>(image, "Fields", "DeepScript", monoBehaviour);
            auto receiver = DeclareClass<Receiver>(image, "Fields", "Receiver", monoBehaviour);
            auto engineValues = DeclareClass<EngineValues>(image, "Fields", "EngineValues", monoBehaviour);
            Class* fixedBuffer = GetCoreClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
            auto buffers = DeclareValueType<Buffers>(image, "Fields", "Buffers", kClassPublic | kClassSealed | kClassSerializable);
            // Nested in Buffers and named in the form the C# compiler uses for a fixed buffer
            // called "values".
            auto intBuffer = DeclareValueType<IntBuffer>(image, "Fields", "<values>e__FixedBuffer", kClassSealed, buffers.Get());
            auto byteBuffer = DeclareValueType<ByteBuffer>(image, "Fields", "<flags>e__FixedBuffer", kClassSealed, buffers.Get());
            intBuffer.Field("FixedElementField", &IntBuffer::FixedElementField);
            byteBuffer.Field("FixedElementField", &ByteBuffer::FixedElementField);
            buffers.Field("count", &Buffers::count);
            // The attribute carries the element type and length, which the one declared element
            // cannot show. Four ints match FixedElementField plus the three in "rest", 16 bytes in
            // all.
            buffers.Field("values", &Buffers::values).Attribute(fixedBuffer, {int32, 4});
            buffers.Field("flags", &Buffers::flags).Attribute(fixedBuffer, {GetCoreClass("System", "Byte"), 3});
            auto bufferScript = DeclareClass<BufferScript>(image, "Fields", "BufferScript", monoBehaviour);
            bufferScript.Field("buffers", &BufferScript::buffers);
            auto styleHolder = DeclareClass<StyleHolder>(image, "Fields", "StyleHolder", monoBehaviour);
            // The style class has to exist by now, which is why DeclareImages registers the style
            // callback first.
            styleHolder.FieldOf("style", &StyleHolder::style, TypeRef{g_StyleClass});
            styleHolder.FieldOf("styles", &StyleHolder::styles, ArrayOf(g_StyleClass));
            Class* listDefinition = GetCoreClass("System.Collections.Generic", "List`1");
            // Closes the generic definition over one type argument, giving List<int>; the address
            // of the local serves as an argument array of length one.
            Class* intList = ClassInflate(listDefinition, &int32, 1);

            inner.Field("number", &Inner::number);
            inner.Field("label", &Inner::label);
            pair.Field("a", &Pair::a);
            pair.Field("b", &Pair::b);

            all.Field("i32", &AllFields::i32);
            all.Field("flag", &AllFields::flag);
            all.Field("single", &AllFields::single);
            all.Field("text", &AllFields::text);
            all.Field("position", &AllFields::position);
            all.Field("byteValue", &AllFields::byteValue);
            all.Field("shortValue", &AllFields::shortValue);
            all.Field("longValue", &AllFields::longValue);
            all.Field("character", &AllFields::character);
            all.Field("matrix", &AllFields::matrix);
            all.Field("color", &AllFields::color);
            all.Field("sbyteValue", &AllFields::sbyteValue);
            all.Field("ushortValue", &AllFields::ushortValue);
            all.Field("uintValue", &AllFields::uintValue);
            all.Field("ulongValue", &AllFields::ulongValue);
            all.Field("doubleValue", &AllFields::doubleValue);
            // The C++ member is an untyped array pointer, so the element type must be spelled out
            // here. Members with a telling C++ type, like those above, use Field instead.
            all.FieldOf("numbers", &AllFields::numbers, ArrayOf(int32));
            all.FieldOf("list", &AllFields::list, TypeRef{intList});
            all.FieldOf("words", &AllFields::words, ArrayOf(string));
            all.Field("inner", &AllFields::inner);
            all.Field("pair", &AllFields::pair);
            all.FieldOf("inners", &AllFields::inners, ArrayOf(inner.Get()));
            all.FieldOf("pairs", &AllFields::pairs, ArrayOf(pair.Get()));
            all.FieldOf("target", &AllFields::target, TypeRef{component});
            all.FieldOf("buddy", &AllFields::buddy, TypeRef{filtered.Get()});
            all.FieldOf("buddies", &AllFields::buddies, ArrayOf(filtered.Get()));

            filtered.Field("visible", &Filtered::visible);
            filtered.Field("hidden", &Filtered::hidden, kFieldPrivate);
            filtered.Field("kept", &Filtered::kept, kFieldPrivate).Attribute(serializeField);
            // Public but read-only, so this case shows that visibility alone does not get a field
            // serialized.
            filtered.Field("constant", &Filtered::constant, kFieldPublic | kFieldInitOnly);
            filtered.Field("skipped", &Filtered::skipped, kFieldPublic | kFieldNotSerialized);
            filtered.Field("<dotted>k.Field", &Filtered::dotted);
            filtered.Field("shown", &Filtered::shown);
            filtered.StaticField("s_Shared", &Filtered::s_Shared);
            derived.Field("own", &Derived::own);

            enums.FieldOf("wide", &Enums::wide, TypeRef{wide.Get()});
            enums.FieldOf("narrow", &Enums::narrow, TypeRef{narrow.Get()});

            deep.Field("value", &Deep::value);
            // The class handle is usable before its fields are complete, which lets Deep name
            // itself as an element type and as a field type.
            deep.FieldOf("children", &Deep::children, ArrayOf(deep.Get()));
            deep.FieldOf("self", &Deep::self, TypeRef{deep.Get()});
            deepScript.FieldOf("root", &DeepScript::root, TypeRef{deep.Get()});

            receiver.Implements(receiverInterface);
            receiver.Field("value", &Receiver::value);
            // The counters are private and so not stored: a component that was read shows only the
            // callbacks made on its own instance.
            receiver.Field("beforeCount", &Receiver::beforeCount, kFieldPrivate);
            receiver.Field("afterCount", &Receiver::afterCount, kFieldPrivate);
            // Takes the value held when the callback ran. If it equals "value" after a read, the
            // fields were filled before the callback.
            receiver.Field("valueSeenAfter", &Receiver::valueSeenAfter, kFieldPrivate);
            receiver.VirtualMethod<&Receiver::OnBeforeSerialize>("OnBeforeSerialize");
            receiver.VirtualMethod<&Receiver::OnAfterDeserialize>("OnAfterDeserialize");

            // Looks up engine types by name in the core module; a misspelled name would surface
            // only at run time.
            auto engine = [module](const char* name) { return ClassFromName(module, "VeltoEngine", name); };
            engineValues.FieldOf("vector3Int", &EngineValues::vector3Int, TypeRef{engine("Vector3Int")});
            engineValues.FieldOf("vector2", &EngineValues::vector2, TypeRef{engine("Vector2")});
            engineValues.FieldOf("vector2Int", &EngineValues::vector2Int, TypeRef{engine("Vector2Int")});
            engineValues.FieldOf("rotation", &EngineValues::rotation, TypeRef{engine("Quaternion")});
            engineValues.FieldOf("tint", &EngineValues::tint, TypeRef{engine("Color")});
            engineValues.FieldOf("bounds", &EngineValues::bounds, TypeRef{engine("Bounds")});
            engineValues.FieldOf("boundsInt", &EngineValues::boundsInt, TypeRef{engine("BoundsInt")});
            engineValues.FieldOf("vector4", &EngineValues::vector4, TypeRef{engine("Vector4")});
            engineValues.FieldOf("rect", &EngineValues::rect, TypeRef{engine("Rect")});
            engineValues.FieldOf("rectInt", &EngineValues::rectInt, TypeRef{engine("RectInt")});
            engineValues.FieldOf("mask", &EngineValues::mask, TypeRef{engine("LayerMask")});
            engineValues.FieldOf("property", &EngineValues::property, TypeRef{engine("PropertyName")});
            engineValues.FieldOf("curve", &EngineValues::curve, TypeRef{engine("AnimationCurve")});
            engineValues.FieldOf("gradient", &EngineValues::gradient, TypeRef{engine("Gradient")});
            engineValues.FieldOf("offset", &EngineValues::offset, TypeRef{engine("RectOffset")});
            engineValues.FieldOf("rects", &EngineValues::rects, ArrayOf(engine("Rect")));
            engineValues.FieldOf("properties", &EngineValues::properties, ArrayOf(engine("PropertyName")));
            engineValues.FieldOf("offsets", &EngineValues::offsets, ArrayOf(engine("RectOffset")));
            engineValues.FieldOf("curves", &EngineValues::curves, ArrayOf(engine("AnimationCurve")));

            // The initializers go by position and share one type, so swapping two would still
            // compile and hand tests the wrong class. Keep them in the member order of Classes.
            g_Classes = Classes{all.Get(), inner.Get(), pair.Get(), filtered.Get(), derived.Get(), enums.Get(), deep.Get(), deepScript.Get(),
                                receiver.Get(), intList, engineValues.Get(), g_StyleClass, styleHolder.Get(),
                                bufferScript.Get()};
        }
    }

    const Classes& GetClasses() { return g_Classes; }

    // Binds the managed names to the functions above. One Release serves all three Cleanup calls,
    // since each class keeps its native pointer in the same slot and the map knows the right
    // deleter. The style class needs no entry, because its constructor and finalizer are declared
    // as methods.
    void RegisterNativeValueCalls()
    {
        managed::AddInternalCall("VeltoEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&CurveInit));
        managed::AddInternalCall("VeltoEngine.AnimationCurve::Cleanup", reinterpret_cast<const void*>(&Release));
        managed::AddInternalCall("VeltoEngine.Gradient::Init", reinterpret_cast<const void*>(&GradientInit));
        managed::AddInternalCall("VeltoEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&Release));
        managed::AddInternalCall("VeltoEngine.RectOffset::Init", reinterpret_cast<const void*>(&RectOffsetInit));
        managed::AddInternalCall("VeltoEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&Release));
    }

    // Frees what no cleanup call has claimed. The slots of surviving managed objects are not
    // cleared and keep their old addresses, so those objects must not use their native values
    // afterwards.
    void ReleaseNativeValues()
    {
        // Swapped out under the lock and deleted outside it; from then on the shared map is empty
        // and a late Release finds nothing.
        std::map<void*, void (*)(void*)> remaining;
        {
            std::lock_guard<std::mutex> guard(NativeValues().lock);
            remaining.swap(NativeValues().values);
        }
        for (const auto& [value, deleter] : remaining)
            deleter(value);
    }

    IIMGUI& GetGUIModuleDouble()
    {
        // One instance for the whole run, so the returned reference stays valid after a test ends.
        static GUIModuleDouble module;
        return module;
    }

    void DeclareImages()
    {
        // DeclareFieldScripts looks up SerializeField and the callback interface in the core
        // module, so their registration is part of this set-up.
        RegisterSerializationApiImage();
        // The style double lives in the scripts' own assembly: the serialization knows style
        // fields by the class the GUI module names, and the GUI module's own image (which
        // executables with the UI toolkit declare too) keeps its real style class.
        managed::RegisterImageContents(kFieldScriptsAssembly, &DeclareStyleModule);
        // Registered after the style callback because it reads g_StyleClass while building
        // StyleHolder.
        managed::RegisterImageContents(kFieldScriptsAssembly, &DeclareFieldScripts);
    }
}
