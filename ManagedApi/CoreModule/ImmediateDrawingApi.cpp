/*
 * Forwards immediate-mode drawing, texture drawing, blits, render-target changes and gizmo shapes
 * to the engine, and publishes these functions to managed code. A wrapper that reaches the engine
 * keeps a static slot holding the engine function's signature text and passes it, with the
 * arguments, to CallInternal. The shorter overloads hold no slot: they fill in defaults and call a
 * fuller overload. Structures are passed by address, either singly or packed into one argument
 * record. DeclareImmediateDrawingClasses then registers the wrappers as methods of the GL,
 * Graphics and Gizmos classes and declares a few attribute classes. The only state kept between
 * calls, besides the slots, is the instance-count limit and the flag saying it has been fetched.
 */
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"

#include "ManagedApi/CoreModule/ValueRecords.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // ---- GL ----
    // The engine takes its flags as 32-bit integers.

    void GL_Vertex3(float x, float y, float z)
    {
        // The text in the slot and the function type given to CallInternal describe the same
        // parameters in the same order. The compiler can't compare them, so a change to one must
        // be made by hand in the other.
        static InternalCallSlot slot{"VeltoEngine.GL::Vertex3(System.Single,System.Single,System.Single)"};
        CallInternal<void(float, float, float)>(slot, x, y, z);
    }

    void GL_TexCoord3(float x, float y, float z)
    {
        static InternalCallSlot slot{"VeltoEngine.GL::TexCoord3(System.Single,System.Single,System.Single)"};
        CallInternal<void(float, float, float)>(slot, x, y, z);
    }

    // Two coordinates are sent as three with a zero third one: (0.5, 1) reaches the engine as
    // (0.5, 1, 0).
    void GL_TexCoord2(float x, float y) { GL_TexCoord3(x, y, 0.0f); }

    bool GL_get_invertCulling()
    {
        static InternalCallSlot slot{"VeltoEngine.GL::get_invertCulling()"};
        // The result is read as a 32-bit integer and compared with zero, so any non-zero value
        // counts as true.
        return CallInternal<int32_t()>(slot) != 0;
    }

    void GL_set_invertCulling(bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GL::set_invertCulling(System.Boolean)"};
        CallInternal<void(int32_t)>(slot, value ? 1 : 0);
    }

    void GL_PushMatrix()
    {
        static InternalCallSlot slot{"VeltoEngine.GL::PushMatrix()"};
        CallInternal<void()>(slot);
    }

    void GL_PopMatrix()
    {
        static InternalCallSlot slot{"VeltoEngine.GL::PopMatrix()"};
        CallInternal<void()>(slot);
    }

    void GL_LoadOrtho()
    {
        static InternalCallSlot slot{"VeltoEngine.GL::LoadOrtho()"};
        CallInternal<void()>(slot);
    }

    void GL_Begin(int32_t mode)
    {
        static InternalCallSlot slot{"VeltoEngine.GL::Begin(System.Int32)"};
        CallInternal<void(int32_t)>(slot, mode);
    }

    void GL_End()
    {
        static InternalCallSlot slot{"VeltoEngine.GL::End()"};
        CallInternal<void()>(slot);
    }

    void GL_Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
    {
        static InternalCallSlot slot{"VeltoEngine.GL::GLClear_Injected(System.Boolean,System.Boolean,VeltoEngine.Color&,System.Single)"};
        // The signature takes the colour by reference, so its address is passed. It points at this
        // function's own by-value copy, which lives until the call returns; the caller's colour
        // can't be changed through it.
        CallInternal<void(int32_t, int32_t, const void*, float)>(slot, clearDepth ? 1 : 0, clearColor ? 1 : 0, &backgroundColor, depth);
    }

    // Leaves the depth value at 1.0; use the four-argument overload to clear to another depth.
    void GL_Clear(bool clearDepth, bool clearColor, Color backgroundColor) { GL_Clear(clearDepth, clearColor, backgroundColor, 1.0f); }

    // ---- Graphics ----

    void Graphics_DrawTexture(Rect screenRect, Texture* texture, Rect sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                              int32_t bottomBorder, Color color, Material* mat, int32_t pass)
    {
        static InternalCallSlot slot{"VeltoEngine.Graphics::Internal_DrawTexture(VeltoEngine.Internal_DrawTextureArguments&)"};
        // The empty braces zero the whole record. This matters for borderWidths and
        // cornerRadiuses, which are not assigned below and so reach the engine as zeros rather
        // than as stack leftovers.
        Internal_DrawTextureArguments arguments = {};
        arguments.screenRect = screenRect;
        arguments.sourceRect = sourceRect;
        arguments.leftBorder = leftBorder;
        arguments.rightBorder = rightBorder;
        arguments.topBorder = topBorder;
        arguments.bottomBorder = bottomBorder;
        // The record stores the tint in the Color32 form, so the Color parameter is converted here
        // and not copied like the other fields.
        arguments.color = Color32_FromColor(color);
        arguments.pass = pass;
        arguments.texture = texture;
        arguments.mat = mat;
        CallInternal<void(const void*)>(slot, &arguments);
    }

    void Graphics_DrawTexture(Rect screenRect, Texture* texture, Rect sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                              int32_t bottomBorder, Material* mat, int32_t pass)
    {
        // One constant fills all four components, so the default tint applies to alpha as well as
        // to the colour channels.
        const Color grey{kDrawTextureDefaultTint, kDrawTextureDefaultTint, kDrawTextureDefaultTint, kDrawTextureDefaultTint};
        Graphics_DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, grey, mat, pass);
    }

    void Graphics_DrawTexture(Rect screenRect, Texture* texture, Rect sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                              int32_t bottomBorder, Material* mat)
    {
        // Supplies pass -1 and goes on to the overload that adds the default tint, which in turn
        // calls the one that fills the record. A change to either default therefore also affects
        // callers of this shortest form.
        Graphics_DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, mat, -1);
    }

    void Graphics_Blit(Texture* source, RenderTexture* dest)
    {
        static InternalCallSlot slot{"VeltoEngine.Graphics::Blit2(VeltoEngine.Texture,VeltoEngine.RenderTexture)"};
        CallInternal<void(managed::Object*, managed::Object*)>(slot, source, dest);
    }

    void Graphics_Blit(Texture* source, RenderTexture* dest, Material* mat, int32_t pass)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Graphics::Internal_BlitMaterial(VeltoEngine.Texture,VeltoEngine.RenderTexture,VeltoEngine.Material,System.Int32,System.Boolean)"};
        // The closing 1 is the signature's System.Boolean, fixed to true; callers of this wrapper
        // have no way to pass false.
        CallInternal<void(managed::Object*, managed::Object*, managed::Object*, int32_t, int32_t)>(slot, source, dest, mat, pass, 1);
    }

    // Uses the same default pass, -1, as the DrawTexture overload without a pass.
    void Graphics_Blit(Texture* source, RenderTexture* dest, Material* mat) { Graphics_Blit(source, dest, mat, -1); }

    void Graphics_SetRenderTarget(managed::Array* colorBuffers, RenderBuffer depthBuffer, int32_t mipLevel, int32_t face, int32_t depthSlice)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Graphics::Internal_SetMRTSimple(VeltoEngine.RenderBuffer[],VeltoEngine.RenderBuffer&,System.Int32,VeltoEngine.CubemapFace,System.Int32)"};
        // The colour buffers go as the managed array reference itself, while the depth buffer is a
        // structure and goes by address. The face is an enum in the signature and travels as its
        // 32-bit integer value.
        CallInternal<void(managed::Array*, const void*, int32_t, int32_t, int32_t)>(slot, colorBuffers, &depthBuffer, mipLevel, face, depthSlice);
    }
    // Defaults to mip level 0, face -1 and depth slice 0.
    void Graphics_SetRenderTarget(managed::Array* colorBuffers, RenderBuffer depthBuffer) { Graphics_SetRenderTarget(colorBuffers, depthBuffer, 0, -1, 0); }

    namespace
    {
        // Graphics.maxDrawMeshInstanceCount, set by the class's static initialiser.
        int32_t s_MaxDrawMeshInstanceCount = 0;
        // Kept apart from the value so that a limit of 0 reported by the engine still counts as
        // fetched and is not asked for again.
        bool s_GraphicsInitialized = false;

        // Reached in two ways: from the getter below on first use, and as the managed class's
        // .cctor. Running it twice is harmless, since it just asks the engine again and overwrites
        // the value. The flag is set last, so if the engine call exits by an exception, the next
        // getter call tries again.
        void GraphicsStaticInitializer()
        {
            static InternalCallSlot slot{"VeltoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()"};
            s_MaxDrawMeshInstanceCount = CallInternal<int32_t()>(slot);
            s_GraphicsInitialized = true;
        }
    }

    int32_t Graphics_get_maxDrawMeshInstanceCount()
    {
        // A native caller can arrive here without the managed static constructor having run, so
        // the getter checks the flag itself. After the first fetch it returns the stored number
        // without calling the engine.
        if (!s_GraphicsInitialized)
            GraphicsStaticInitializer();
        return s_MaxDrawMeshInstanceCount;
    }

    // ---- Gizmos ----

    void Gizmos_DrawLine(Vector3 from, Vector3 to)
    {
        static InternalCallSlot slot{"VeltoEngine.Gizmos::INTERNAL_CALL_DrawLine(VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        // Both end points are by-value parameters, so the addresses passed here point at local
        // copies that stay valid for the length of the call.
        CallInternal<void(const void*, const void*)>(slot, &from, &to);
    }

    void Gizmos_DrawWireSphere(Vector3 center, float radius)
    {
        static InternalCallSlot slot{"VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(VeltoEngine.Vector3&,System.Single)"};
        // Only the centre is a structure and goes by address; the radius is passed directly, as
        // the signature has it.
        CallInternal<void(const void*, float)>(slot, &center, radius);
    }

    void Gizmos_DrawWireCube(Vector3 center, Vector3 size)
    {
        static InternalCallSlot slot{"VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireCube(VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        CallInternal<void(const void*, const void*)>(slot, &center, &size);
    }

    void Gizmos_set_color(Color value)
    {
        static InternalCallSlot slot{"VeltoEngine.Gizmos::INTERNAL_set_color(VeltoEngine.Color&)"};
        CallInternal<void(const void*)>(slot, &value);
    }

    namespace
    {
        void HelpURLAttribute_ctor(HelpURLAttribute* self, managed::String* url)
        {
            // Must stay ahead of the assignment, which is the first use of self.
            RequireReceiver(self);
            // The reference is stored as given, with no check of the text, so a null url is kept
            // as null.
            self->m_Url = url;
        }
        // Shared constructor for attributes that carry no data: it has no field to set and only
        // checks its receiver. Each marker class instantiates its own copy, which gives the
        // registration a function whose self parameter has that class's type.
        template<class Marker>
        void MarkerAttribute_ctor(Marker* self)
        {
            RequireReceiver(self);
        }

        // The class of that name when another part of the module declared it, else a new static class.
        managed::ClassBuilder<void> StaticClass(managed::Image* image, const char* name)
        {
            using namespace managed;
            // Reusing an existing class lets several parts of the module add methods to the same
            // one, whichever of them runs first. Declaring it again would leave two classes of one
            // name in the image.
            if (Class* existing = ClassFromName(image, "VeltoEngine", name))
                return ClassBuilder<void>(existing);
            // Sealed together with abstract is how a static class is expressed in managed
            // metadata: it can be neither instantiated nor derived from.
            return DeclareDerivedClass(image, "VeltoEngine", name, GetCoreClass("System", "Object"), kClassPublic | kClassSealed | kClassAbstract);
        }
    }
}

// Registers the wrappers and attribute classes in the given image. The names and parameter lists
// used here are what managed code binds to, so renaming a C++ function is free but changing a
// quoted name is not.
void DeclareImmediateDrawingClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
// An overloaded function name has no single address, so it can't be a template argument by itself.
// The cast picks one overload by its exact parameter list; for instance, the type with three
// parameters ending in Color selects the GL_Clear that supplies the depth. The macro is undefined
// again at the end of the function.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    Class* attribute = GetCoreClass("System", "Attribute");
    Class* texture = ClassOf<Texture>();
    Class* material = ClassOf<Material>();

    // Describes the record that Graphics_DrawTexture fills, member by member. A member added to
    // the C++ structure needs its own line here to be visible to managed code.
    auto arguments = DeclareValueType<Internal_DrawTextureArguments>(image, "VeltoEngine", "Internal_DrawTextureArguments", kClassSealed);
    arguments.Field("screenRect", &Internal_DrawTextureArguments::screenRect);
    arguments.Field("sourceRect", &Internal_DrawTextureArguments::sourceRect);
    arguments.Field("leftBorder", &Internal_DrawTextureArguments::leftBorder);
    arguments.Field("rightBorder", &Internal_DrawTextureArguments::rightBorder);
    arguments.Field("topBorder", &Internal_DrawTextureArguments::topBorder);
    arguments.Field("bottomBorder", &Internal_DrawTextureArguments::bottomBorder);
    arguments.Field("color", &Internal_DrawTextureArguments::color);
    arguments.Field("borderWidths", &Internal_DrawTextureArguments::borderWidths);
    arguments.Field("cornerRadiuses", &Internal_DrawTextureArguments::cornerRadiuses);
    arguments.Field("pass", &Internal_DrawTextureArguments::pass);
    // The two object references are given their managed class explicitly, using the handles
    // fetched above.
    arguments.FieldOf("texture", &Internal_DrawTextureArguments::texture, TypeRef{texture});
    arguments.FieldOf("mat", &Internal_DrawTextureArguments::mat, TypeRef{material});

    auto gl = StaticClass(image, "GL");
    gl.Method<&GL_Vertex3>("Vertex3");
    gl.Method<&GL_TexCoord3>("TexCoord3");
    gl.Method<&GL_TexCoord2>("TexCoord2");
    gl.Method<&GL_get_invertCulling>("get_invertCulling");
    gl.Method<&GL_set_invertCulling>("set_invertCulling");
    gl.Method<&GL_PushMatrix>("PushMatrix");
    gl.Method<&GL_PopMatrix>("PopMatrix");
    gl.Method<&GL_LoadOrtho>("LoadOrtho");
    gl.Method<&GL_Begin>("Begin");
    gl.Method<&GL_End>("End");
    // Both overloads are registered under one managed name and differ only in their parameters, as
    // do the DrawTexture, Blit and SetRenderTarget groups below.
    gl.Method<VELTO_OVERLOAD(void (*)(bool, bool, Color, float), GL_Clear)>("Clear");
    gl.Method<VELTO_OVERLOAD(void (*)(bool, bool, Color), GL_Clear)>("Clear");

    auto graphics = StaticClass(image, "Graphics");
    // Registers the address of the native variable, so a managed read of the field and the native
    // getter see the same storage. A direct field read doesn't pass through the getter's check;
    // its value comes from the .cctor registered next.
    graphics.StaticField("maxDrawMeshInstanceCount", &s_MaxDrawMeshInstanceCount);
    graphics.Method<&GraphicsStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    graphics.Method<VELTO_OVERLOAD(void (*)(Rect, Texture*, Rect, int32_t, int32_t, int32_t, int32_t, Material*), Graphics_DrawTexture)>("DrawTexture");
    graphics.Method<VELTO_OVERLOAD(void (*)(Rect, Texture*, Rect, int32_t, int32_t, int32_t, int32_t, Material*, int32_t), Graphics_DrawTexture)>(
        "DrawTexture");
    graphics.Method<VELTO_OVERLOAD(void (*)(Rect, Texture*, Rect, int32_t, int32_t, int32_t, int32_t, Color, Material*, int32_t), Graphics_DrawTexture)>(
        "DrawTexture");
    graphics.Method<VELTO_OVERLOAD(void (*)(Texture*, RenderTexture*), Graphics_Blit)>("Blit");
    graphics.Method<VELTO_OVERLOAD(void (*)(Texture*, RenderTexture*, Material*, int32_t), Graphics_Blit)>("Blit");
    graphics.Method<VELTO_OVERLOAD(void (*)(Texture*, RenderTexture*, Material*), Graphics_Blit)>("Blit");
    // The C++ parameter is a plain managed::Array*, which says nothing about its elements.
    // Param(0, ...) states that the first parameter is an array of RenderBuffer for both
    // SetRenderTarget overloads.
    const TypeRef renderBuffers = ArrayOf(ClassOf<RenderBuffer>());
    graphics.Method<VELTO_OVERLOAD(void (*)(managed::Array*, RenderBuffer, int32_t, int32_t, int32_t), Graphics_SetRenderTarget)>("SetRenderTarget").Param(0, renderBuffers);
    graphics.Method<VELTO_OVERLOAD(void (*)(managed::Array*, RenderBuffer), Graphics_SetRenderTarget)>("SetRenderTarget").Param(0, renderBuffers);

    auto gizmos = StaticClass(image, "Gizmos");
    gizmos.Method<&Gizmos_DrawLine>("DrawLine");
    gizmos.Method<&Gizmos_DrawWireSphere>("DrawWireSphere");
    gizmos.Method<&Gizmos_DrawWireCube>("DrawWireCube");
    gizmos.Method<&Gizmos_set_color>("set_color");

    auto helpUrl = DeclareClass<HelpURLAttribute>(image, "VeltoEngine", "HelpURLAttribute", attribute, kClassPublic | kClassSealed);
    // Declared private, so managed code outside the class can't name the field directly; the
    // constructor below is what fills it.
    helpUrl.Field("m_Url", &HelpURLAttribute::m_Url, kFieldPrivate);
    helpUrl.InstanceMethod<&HelpURLAttribute_ctor>(".ctor");
    // The marker attributes declare a constructor and no fields: their presence on a member or
    // type is the whole information. The builder is used once, so the constructor is chained on
    // without naming a variable.
    DeclareClass<HideInInspector>(image, "VeltoEngine", "HideInInspector", attribute, kClassPublic | kClassSealed)
        .InstanceMethod<&MarkerAttribute_ctor<HideInInspector>>(".ctor");
    DeclareClass<ImageEffectOpaque>(image, "VeltoEngine", "ImageEffectOpaque", attribute, kClassPublic | kClassSealed)
        .InstanceMethod<&MarkerAttribute_ctor<ImageEffectOpaque>>(".ctor");
    DeclareClass<ImageEffectTransformsToLDR>(image, "VeltoEngine", "ImageEffectTransformsToLDR", attribute, kClassPublic | kClassSealed)
        .InstanceMethod<&MarkerAttribute_ctor<ImageEffectTransformsToLDR>>(".ctor");
    DeclareClass<ImageEffectAfterScale>(image, "VeltoEngine", "ImageEffectAfterScale", attribute, kClassPublic | kClassSealed)
        .InstanceMethod<&MarkerAttribute_ctor<ImageEffectAfterScale>>(".ctor");
#undef VELTO_OVERLOAD
}
