#include "ManagedApi/CoreModule/SerializationApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace VeltoEngine
{
    class SerializeField : public managed::Object
    {
    };

    void DeclareSerializationApi(managed::Image* image)
    {
        using namespace managed;
        DeclareClass<SerializeField>(image, "VeltoEngine", "SerializeField", GetCoreClass("System", "Attribute"), kClassPublic | kClassSealed);
        auto receiver = DeclareInterface(image, "VeltoEngine", "ISerializationCallbackReceiver");
        TypeRef voidType{GetCoreClass("System", "Void")};
        receiver.AbstractMethod("OnBeforeSerialize", {}, voidType);
        receiver.AbstractMethod("OnAfterDeserialize", {}, voidType);

        Class* single = GetCoreClass("System", "Single");
        Class* byteClass = GetCoreClass("System", "Byte");
        // The engine-object calls declare Vector3 too; whichever runs first declares it (with its fields).
        if (ClassFromName(image, "VeltoEngine", "Vector3") == nullptr)
        {
            auto vector3 = DeclareValueType<Vector3>(image, "VeltoEngine", "Vector3");
            vector3.FieldOf("x", &Vector3::x, TypeRef{single});
            vector3.FieldOf("y", &Vector3::y, TypeRef{single});
            vector3.FieldOf("z", &Vector3::z, TypeRef{single});
        }
        auto color32 = DeclareValueType<Color32>(image, "VeltoEngine", "Color32");
        color32.FieldOf("r", &Color32::r, TypeRef{byteClass});
        color32.FieldOf("g", &Color32::g, TypeRef{byteClass});
        color32.FieldOf("b", &Color32::b, TypeRef{byteClass});
        color32.FieldOf("a", &Color32::a, TypeRef{byteClass});
        DeclareValueType<Matrix4x4>(image, "VeltoEngine", "Matrix4x4");
    }
}

void RegisterSerializationApiImage() { managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &VeltoEngine::DeclareSerializationApi); }
