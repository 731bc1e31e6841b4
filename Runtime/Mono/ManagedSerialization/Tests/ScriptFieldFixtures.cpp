#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace field_fixtures
{
    int32_t Filtered::s_Shared = 0;

    namespace
    {
        Classes g_Classes;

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

            auto inner = DeclareClass<Inner>(image, "Fields", "Inner", nullptr, kClassPublic | kClassSerializable);
            auto pair = DeclareValueType<Pair>(image, "Fields", "Pair", kClassPublic | kClassSealed | kClassSerializable);
            auto all = DeclareClass<AllFields>(image, "Fields", "AllFields", monoBehaviour);
            auto filtered = DeclareClass<Filtered>(image, "Fields", "Filtered", monoBehaviour);
            auto derived = DeclareClass<Derived>(image, "Fields", "Derived", filtered.Get());
            auto wide = DeclareEnum<Wide>(image, "Fields", "Wide");
            auto narrow = DeclareEnum<Narrow>(image, "Fields", "Narrow");
            auto enums = DeclareClass<Enums>(image, "Fields", "Enums", monoBehaviour);
            auto deep = DeclareClass<Deep>(image, "Fields", "Deep", nullptr, kClassPublic | kClassSerializable);
            auto deepScript = DeclareClass<DeepScript>(image, "Fields", "DeepScript", monoBehaviour);
            auto receiver = DeclareClass<Receiver>(image, "Fields", "Receiver", monoBehaviour);
            auto engineValues = DeclareClass<EngineValues>(image, "Fields", "EngineValues", monoBehaviour);
            Class* listDefinition = GetCoreClass("System.Collections.Generic", "List`1");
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
            filtered.Field("constant", &Filtered::constant, kFieldPublic | kFieldInitOnly);
            filtered.Field("skipped", &Filtered::skipped, kFieldPublic | kFieldNotSerialized);
            filtered.Field("<dotted>k.Field", &Filtered::dotted);
            filtered.Field("shown", &Filtered::shown);
            filtered.StaticField("s_Shared", &Filtered::s_Shared);
            derived.Field("own", &Derived::own);

            enums.FieldOf("wide", &Enums::wide, TypeRef{wide.Get()});
            enums.FieldOf("narrow", &Enums::narrow, TypeRef{narrow.Get()});

            deep.Field("value", &Deep::value);
            deep.FieldOf("children", &Deep::children, ArrayOf(deep.Get()));
            deep.FieldOf("self", &Deep::self, TypeRef{deep.Get()});
            deepScript.FieldOf("root", &DeepScript::root, TypeRef{deep.Get()});

            receiver.Implements(receiverInterface);
            receiver.Field("value", &Receiver::value);
            receiver.Field("beforeCount", &Receiver::beforeCount, kFieldPrivate);
            receiver.Field("afterCount", &Receiver::afterCount, kFieldPrivate);
            receiver.Field("valueSeenAfter", &Receiver::valueSeenAfter, kFieldPrivate);
            receiver.VirtualMethod<&Receiver::OnBeforeSerialize>("OnBeforeSerialize");
            receiver.VirtualMethod<&Receiver::OnAfterDeserialize>("OnAfterDeserialize");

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

            g_Classes = Classes{all.Get(), inner.Get(), pair.Get(), filtered.Get(), derived.Get(), enums.Get(), deep.Get(), deepScript.Get(),
                                receiver.Get(), intList, engineValues.Get()};
        }
    }

    const Classes& GetClasses() { return g_Classes; }

    void DeclareImages()
    {
        RegisterSerializationApiImage();
        managed::RegisterImageContents("FieldScripts.dll", &DeclareFieldScripts);
    }
}
