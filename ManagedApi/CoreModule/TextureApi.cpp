#include "ManagedApi/CoreModule/TextureApi.h"

#include <string>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        const char kCreationFailed[] = "Failed to create the texture: the engine refused its size, format or native handle.";

        // The not-readable exception of the managed checks, naming the texture.
        [[noreturn]] void RaiseNotReadable(Texture* texture)
        {
            char* name = managed::StringToUtf8(Object_get_name(texture));
            std::string message = "Texture '";
            message += name;
            message += "' is not readable: scripts may not change or upload its pixels. Make it readable in its import settings.";
            managed::FreeText(name);
            managed::RaiseException(managed::ExceptionNewVelto(message.c_str()));
        }

        void RequireReadable(Texture2D* self)
        {
            if (!Texture2D_IsReadable(self))
                RaiseNotReadable(self);
        }
        void RequireReadable(Texture3D* self)
        {
            if (!Texture3D_IsReadable(self))
                RaiseNotReadable(self);
        }

        // The level's size: shifted right by the level (modulo 32), at least 1.
        int32_t MipExtent(int32_t size, int32_t miplevel)
        {
            const int32_t shifted = size >> (miplevel & 31);
            return shifted < 2 ? 1 : shifted;
        }
    }

    // ---- Texture ---------------------------------------------------------------------------------
    int32_t Texture_get_width(Texture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::GetDataWidth(VeltoEngine.Texture)"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Texture_set_width(Texture* self, int32_t)
    {
        RequireReceiver(self);
        managed::RaiseByName("System", "NotImplementedException", nullptr);
    }
    int32_t Texture_get_height(Texture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::GetDataHeight(VeltoEngine.Texture)"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Texture_set_height(Texture* self, int32_t)
    {
        RequireReceiver(self);
        managed::RaiseByName("System", "NotImplementedException", nullptr);
    }
    int32_t Texture_get_wrapMode(Texture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::get_wrapMode()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Texture_set_wrapMode(Texture* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::set_wrapMode(VeltoEngine.TextureWrapMode)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    int32_t Texture_get_filterMode(Texture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::get_filterMode()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Texture_set_filterMode(Texture* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::set_filterMode(VeltoEngine.FilterMode)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    void Texture_set_anisoLevel(Texture* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::set_anisoLevel(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    Vector2 Texture_get_texelSize(Texture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture::get_texelSize_Injected(VeltoEngine.Vector2&)"};
        RequireReceiver(self);
        Vector2 result{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &result);
        return result;
    }

    // ---- Texture2D -------------------------------------------------------------------------------
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipChain, bool linear, intptr_t nativeTexture)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Texture2D::Internal_CreateImpl(VeltoEngine.Texture2D,System.Int32,System.Int32,System.Int32,System.Boolean,System.Boolean,System.IntPtr)"};
        RequireReceiver(self);
        const int32_t created = CallInternal<int32_t(managed::Object*, int32_t, int32_t, int32_t, int32_t, int32_t, intptr_t)>(
            slot, self, width, height, format, mipChain ? 1 : 0, linear ? 1 : 0, nativeTexture);
        if (created == 0)
            managed::RaiseException(managed::ExceptionNewVelto(kCreationFailed));
    }
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipChain, bool linear)
    {
        Texture2D_ctor(self, width, height, format, mipChain, linear, 0);
    }
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipChain)
    {
        Texture2D_ctor(self, width, height, format, mipChain, false, 0);
    }
    void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height) { Texture2D_ctor(self, width, height, kDefaultTextureFormat, true, false, 0); }
    Texture2D* Texture2D_New(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(managed::ObjectNew(managed::ClassOf<Texture2D>()));
        Texture2D_ctor(texture, width, height);
        return texture;
    }
    int32_t Texture2D_get_mipmapCount(Texture2D* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::get_mipmapCount()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    int32_t Texture2D_get_format(Texture2D* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::get_format()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    Texture2D* Texture2D_get_whiteTexture()
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::get_whiteTexture()"};
        return static_cast<Texture2D*>(CallInternal<managed::Object*()>(slot));
    }
    bool Texture2D_IsReadable(Texture2D* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::IsReadable()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    managed::Array* Texture2D_GetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*, int32_t, int32_t, int32_t, int32_t, int32_t)>(slot, self, x, y, blockWidth, blockHeight, miplevel);
    }
    managed::Array* Texture2D_GetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
    {
        return Texture2D_GetPixels(self, x, y, blockWidth, blockHeight, 0);
    }
    managed::Array* Texture2D_GetPixels(Texture2D* self, int32_t miplevel)
    {
        RequireReceiver(self);
        const int32_t width = MipExtent(Texture_get_width(self), miplevel);
        const int32_t height = MipExtent(Texture_get_height(self), miplevel);
        return Texture2D_GetPixels(self, 0, 0, width, height, miplevel);
    }
    managed::Array* Texture2D_GetPixels(Texture2D* self) { return Texture2D_GetPixels(self, 0); }
    managed::Array* Texture2D_GetPixels32(Texture2D* self, int32_t miplevel)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::GetPixels32(System.Int32)"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*, int32_t)>(slot, self, miplevel);
    }
    managed::Array* Texture2D_GetPixels32(Texture2D* self) { return Texture2D_GetPixels32(self, 0); }
    void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, managed::Array* colors, int32_t miplevel)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Texture2D::SetPixelsImpl(System.Int32,System.Int32,System.Int32,System.Int32,VeltoEngine.Color[],System.Int32,System.Int32)"};
        RequireReceiver(self);
        RequireReadable(self);
        CallInternal<void(managed::Object*, int32_t, int32_t, int32_t, int32_t, managed::Array*, int32_t, int32_t)>(slot, self, x, y, blockWidth, blockHeight,
                                                                                                                  colors, miplevel, 0);
    }
    void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, managed::Array* colors)
    {
        Texture2D_SetPixels(self, x, y, blockWidth, blockHeight, colors, 0);
    }
    void Texture2D_SetPixels(Texture2D* self, managed::Array* colors)
    {
        RequireReceiver(self);
        Texture2D_SetPixels(self, 0, 0, Texture_get_width(self), Texture_get_height(self), colors, 0);
    }
    void Texture2D_SetPixel(Texture2D* self, int32_t x, int32_t y, Color color)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,VeltoEngine.Color&)"};
        RequireReceiver(self);
        RequireReadable(self);
        CallInternal<void(managed::Object*, int32_t, int32_t, int32_t, const void*)>(slot, self, 0, x, y, &color);
    }
    Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,VeltoEngine.Color&)"};
        RequireReceiver(self);
        RequireReadable(self);
        Color result{};
        CallInternal<void(managed::Object*, int32_t, float, float, void*)>(slot, self, 0, u, v, &result);
        return result;
    }
    void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels(VeltoEngine.Texture2D,VeltoEngine.Rect&,System.Int32,System.Int32,System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, const void*, int32_t, int32_t, int32_t)>(slot, self, &source, destX, destY, recalculateMipMaps ? 1 : 0);
    }
    void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY) { Texture2D_ReadPixels(self, source, destX, destY, true); }
    void Texture2D_Apply(Texture2D* self, bool updateMipmaps, bool makeNoLongerReadable)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)"};
        RequireReceiver(self);
        RequireReadable(self);
        CallInternal<void(managed::Object*, int32_t, int32_t)>(slot, self, updateMipmaps ? 1 : 0, makeNoLongerReadable ? 1 : 0);
    }
    void Texture2D_Apply(Texture2D* self) { Texture2D_Apply(self, true, false); }
    managed::Array* Texture2D_PackTextures(Texture2D* self, managed::Array* textures, int32_t padding, int32_t maximumAtlasSize, bool makeNoLongerReadable)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture2D::PackTextures(VeltoEngine.Texture2D[],System.Int32,System.Int32,System.Boolean)"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*, managed::Array*, int32_t, int32_t, int32_t)>(
            slot, self, textures, padding, maximumAtlasSize, makeNoLongerReadable ? 1 : 0);
    }

    // ---- Texture3D -------------------------------------------------------------------------------
    void Texture3D_ctor(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipChain)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Texture3D::Internal_CreateImpl(VeltoEngine.Texture3D,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean)"};
        RequireReceiver(self);
        const int32_t created =
            CallInternal<int32_t(managed::Object*, int32_t, int32_t, int32_t, int32_t, int32_t)>(slot, self, width, height, depth, format, mipChain ? 1 : 0);
        if (created == 0)
            managed::RaiseException(managed::ExceptionNewVelto(kCreationFailed));
    }
    bool Texture3D_IsReadable(Texture3D* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture3D::IsReadable()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void Texture3D_SetPixels(Texture3D* self, managed::Array* colors, int32_t miplevel)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture3D::SetPixels(VeltoEngine.Color[],System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Array*, int32_t)>(slot, self, colors, miplevel);
    }
    void Texture3D_SetPixels(Texture3D* self, managed::Array* colors) { Texture3D_SetPixels(self, colors, 0); }
    void Texture3D_Apply(Texture3D* self, bool updateMipmaps, bool makeNoLongerReadable)
    {
        static InternalCallSlot slot{"VeltoEngine.Texture3D::ApplyImpl(System.Boolean,System.Boolean)"};
        RequireReceiver(self);
        RequireReadable(self);
        CallInternal<void(managed::Object*, int32_t, int32_t)>(slot, self, updateMipmaps ? 1 : 0, makeNoLongerReadable ? 1 : 0);
    }
    void Texture3D_Apply(Texture3D* self) { Texture3D_Apply(self, true, false); }

    // ---- ImageConversion -------------------------------------------------------------------------
    managed::Array* ImageConversion_EncodeToPNG(Texture2D* texture)
    {
        static InternalCallSlot slot{"VeltoEngine.ImageConversion::EncodeToPNG(VeltoEngine.Texture2D)"};
        return CallInternal<managed::Array*(managed::Object*)>(slot, texture);
    }
    bool ImageConversion_LoadImage(Texture2D* texture, managed::Array* data, bool markNonReadable)
    {
        static InternalCallSlot slot{"VeltoEngine.ImageConversion::LoadImage(VeltoEngine.Texture2D,System.Byte[],System.Boolean)"};
        return CallInternal<int32_t(managed::Object*, managed::Array*, int32_t)>(slot, texture, data, markNonReadable ? 1 : 0) != 0;
    }
    bool ImageConversion_LoadImage(Texture2D* texture, managed::Array* data) { return ImageConversion_LoadImage(texture, data, false); }
}

void DeclareTextureClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    Class* textureClass = ClassOf<Texture>();
    auto texture2D = DeclareClass<Texture2D>(image, "VeltoEngine", "Texture2D", textureClass, kClassPublic | kClassSealed);
    auto texture3D = DeclareClass<Texture3D>(image, "VeltoEngine", "Texture3D", textureClass, kClassPublic | kClassSealed);
    Class* color = ClassOf<Color>();
    Class* colorArray = ArrayClassOf(color, 1);
    Class* color32Array = ArrayClassOf(ClassOf<Color32>(), 1);
    Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);
    Class* intPtr = GetCoreClass("System", "IntPtr");

    ClassBuilder<Texture> texture(textureClass);
    texture.InstanceMethod<&Texture_get_width>("get_width", kMethodPublic | kMethodVirtual);
    texture.InstanceMethod<&Texture_set_width>("set_width", kMethodPublic | kMethodVirtual);
    texture.InstanceMethod<&Texture_get_height>("get_height", kMethodPublic | kMethodVirtual);
    texture.InstanceMethod<&Texture_set_height>("set_height", kMethodPublic | kMethodVirtual);
    texture.InstanceMethod<&Texture_get_wrapMode>("get_wrapMode");
    texture.InstanceMethod<&Texture_set_wrapMode>("set_wrapMode");
    texture.InstanceMethod<&Texture_get_filterMode>("get_filterMode");
    texture.InstanceMethod<&Texture_set_filterMode>("set_filterMode");
    texture.InstanceMethod<&Texture_set_anisoLevel>("set_anisoLevel");
    texture.InstanceMethod<&Texture_get_texelSize>("get_texelSize");

    using Ctor6 = void (*)(Texture2D*, int32_t, int32_t, int32_t, bool, bool, intptr_t);
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, int32_t, int32_t), Texture2D_ctor)>(".ctor");
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, int32_t, int32_t, int32_t, bool), Texture2D_ctor)>(".ctor");
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, int32_t, int32_t, int32_t, bool, bool), Texture2D_ctor)>(".ctor");
    texture2D.InstanceMethod<VELTO_OVERLOAD(Ctor6, Texture2D_ctor)>(".ctor").Param(5, intPtr);
    texture2D.InstanceMethod<&Texture2D_get_mipmapCount>("get_mipmapCount");
    texture2D.InstanceMethod<&Texture2D_get_format>("get_format");
    texture2D.Method<&Texture2D_get_whiteTexture>("get_whiteTexture");
    texture2D.InstanceMethod<&Texture2D_IsReadable>("IsReadable");
    texture2D.InstanceMethod<VELTO_OVERLOAD(Array* (*)(Texture2D*), Texture2D_GetPixels)>("GetPixels").Returns(colorArray);
    texture2D.InstanceMethod<VELTO_OVERLOAD(Array* (*)(Texture2D*, int32_t), Texture2D_GetPixels)>("GetPixels").Returns(colorArray);
    texture2D.InstanceMethod<VELTO_OVERLOAD(Array* (*)(Texture2D*, int32_t, int32_t, int32_t, int32_t), Texture2D_GetPixels)>("GetPixels").Returns(colorArray);
    texture2D.InstanceMethod<VELTO_OVERLOAD(Array* (*)(Texture2D*, int32_t, int32_t, int32_t, int32_t, int32_t), Texture2D_GetPixels)>("GetPixels").Returns(colorArray);
    texture2D.InstanceMethod<VELTO_OVERLOAD(Array* (*)(Texture2D*), Texture2D_GetPixels32)>("GetPixels32").Returns(color32Array);
    texture2D.InstanceMethod<VELTO_OVERLOAD(Array* (*)(Texture2D*, int32_t), Texture2D_GetPixels32)>("GetPixels32").Returns(color32Array);
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, Array*), Texture2D_SetPixels)>("SetPixels").Param(0, colorArray);
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, int32_t, int32_t, int32_t, int32_t, Array*), Texture2D_SetPixels)>("SetPixels").Param(4, colorArray);
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, int32_t, int32_t, int32_t, int32_t, Array*, int32_t), Texture2D_SetPixels)>("SetPixels")
        .Param(4, colorArray);
    texture2D.InstanceMethod<&Texture2D_SetPixel>("SetPixel");
    texture2D.InstanceMethod<&Texture2D_GetPixelBilinear>("GetPixelBilinear");
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, Rect, int32_t, int32_t), Texture2D_ReadPixels)>("ReadPixels");
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, Rect, int32_t, int32_t, bool), Texture2D_ReadPixels)>("ReadPixels");
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*), Texture2D_Apply)>("Apply");
    texture2D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture2D*, bool, bool), Texture2D_Apply)>("Apply");
    texture2D.InstanceMethod<&Texture2D_PackTextures>("PackTextures").Param(0, ArrayClassOf(texture2D.Get(), 1)).Returns(ArrayClassOf(ClassOf<Rect>(), 1));

    texture3D.InstanceMethod<&Texture3D_ctor>(".ctor");
    texture3D.InstanceMethod<&Texture3D_IsReadable>("IsReadable");
    texture3D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture3D*, Array*), Texture3D_SetPixels)>("SetPixels").Param(0, colorArray);
    texture3D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture3D*, Array*, int32_t), Texture3D_SetPixels)>("SetPixels").Param(0, colorArray);
    texture3D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture3D*), Texture3D_Apply)>("Apply");
    texture3D.InstanceMethod<VELTO_OVERLOAD(void (*)(Texture3D*, bool, bool), Texture3D_Apply)>("Apply");

    auto conversion = DeclareDerivedClass(image, "VeltoEngine", "ImageConversion", GetCoreClass("System", "Object"), kClassPublic | kClassSealed | kClassAbstract);
    conversion.Method<&ImageConversion_EncodeToPNG>("EncodeToPNG").Returns(byteArray);
    conversion.Method<VELTO_OVERLOAD(bool (*)(Texture2D*, Array*), ImageConversion_LoadImage)>("LoadImage").Param(1, byteArray);
    conversion.Method<VELTO_OVERLOAD(bool (*)(Texture2D*, Array*, bool), ImageConversion_LoadImage)>("LoadImage").Param(1, byteArray);
#undef VELTO_OVERLOAD
}
