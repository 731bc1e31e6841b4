/*
 * Serves the post-processing effects with cached materials, temporary render textures and a few
 * shared drawing helpers. Both factories are managed objects around one managed collection: a
 * material is looked up by shader name and made on a miss, while a temporary texture is recorded
 * when handed out and struck off when released. Fixed texts, property ids, the white texture and
 * the quad live in statics instead, so they outlast the factories. The caches take no lock, so
 * callers have to stay on one thread. The last function registers the classes and ties the managed
 * method names to these functions.
 */
#include "GameScripts/Effects/Post/PostProcessingFactories.h"

#include <string>
#include <unordered_map>

#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PostProcessing
{
    namespace
    {
        // The engine can destroy the objects behind these two pointers, so the getters test them
        // with Alive and not against null before reuse.
        ve::Texture2D* s_WhiteTexture = nullptr;
        ve::Mesh* s_Quad = nullptr;

        // ClassInflate takes an array of type arguments, so the address of the single parameter
        // stands in for an array of one.
        managed::Class* ListOfClass(managed::Class* element)
        {
            return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        }

        // The arguments go key first, then value. The declaration of m_Materials uses this class
        // too, so the field's type and the object stored in it agree.
        managed::Class* MaterialDictionaryClass()
        {
            managed::Class* arguments[2] = {managed::GetCoreClass("System", "String"), managed::ClassOf<ve::Material>()};
            return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
        }

        // Holds one zero-length array through a GC handle, which keeps the collector from
        // reclaiming it. The array is fetched through the handle on each call, so no raw pointer
        // to it is kept.
        managed::Array* EmptyKeywords()
        {
            static managed::GCHandle s_Handle = managed::kInvalidGCHandle;
            if (s_Handle == managed::kInvalidGCHandle)
                s_Handle = managed::GCHandleNew(managed::ArrayNew(managed::GetCoreClass("System", "String"), 0), false);
            return static_cast<managed::Array*>(managed::GCHandleGetTarget(s_Handle));
        }

        // The UTF-8 buffer comes from the runtime and has to go back to it, so the text is copied
        // into the result before the buffer is freed.
        std::string NativeText(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }
    }

    // The map is keyed by content, not by address: two literals with the same text share one
    // managed string, and the caller's buffer needn't outlive the call. Entries are not removed,
    // so pass fixed names and not texts put together per frame.
    managed::String* PostText(const char* text)
    {
        static std::unordered_map<std::string, managed::GCHandle> s_Texts;
        auto it = s_Texts.find(text);
        if (it == s_Texts.end())
            it = s_Texts.emplace(text, managed::GCHandleNew(managed::StringNew(text), false)).first;
        return static_cast<managed::String*>(managed::GCHandleGetTarget(it->second));
    }

    // A miss goes through PostText, so each new name also gains a lasting managed string. A hit
    // makes no engine call.
    int32_t PostPropertyID(const char* name)
    {
        static std::unordered_map<std::string, int32_t> s_IDs;
        auto it = s_IDs.find(name);
        if (it == s_IDs.end())
            it = s_IDs.emplace(name, ve::Shader_PropertyToID(PostText(name))).first;
        return it->second;
    }

    // Factory materials are cached and reused, so keywords enabled for an earlier draw stay on
    // until this call. Clear first and enable after, or the new keywords are wiped as well.
    void ClearKeywords(ve::Material* material) { ve::Material_set_shaderKeywords(material, EmptyKeywords()); }
    void EnableKeyword(ve::Material* material, const char* keyword) { ve::Material_EnableKeyword(material, PostText(keyword)); }
    // A managed wrapper can be non-null while its native object is already destroyed; the engine's
    // own conversion sees that, a plain pointer test doesn't.
    bool Alive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // ---- MaterialFactory ----
    MaterialFactory* NewMaterialFactory()
    {
        // Fills the field directly without going through the registered constructor, so a change
        // to how the map is made belongs in MaterialFactoryCtor too.
        auto* self = static_cast<MaterialFactory*>(managed::ObjectNew(managed::ClassOf<MaterialFactory>()));
        self->m_Materials = managed::DictionaryNew(MaterialDictionaryClass(), 8, nullptr);
        return self;
    }

    // Looks in the cache first and makes a material on a miss. The entry is added last, after the
    // shader check and the naming, so a raise on the way leaves the cache as it was.
    ve::Material* MaterialFactory_Get(MaterialFactory* self, managed::String* shaderName)
    {
        VeltoEngine::RequireReceiver(self);
        if (managed::Object* cached = managed::DictionaryGetRefOrNull(self->m_Materials, shaderName))
            return static_cast<ve::Material*>(cached);
        ve::Shader* shader = ve::Shader_Find(shaderName);
        const std::string name = NativeText(shaderName);
        // Control must not come back from the raise, since the lines below build a material on
        // this shader.
        if (!Alive(shader))
            managed::RaiseByName("System", "ArgumentException", ("Shader not found (" + name + ")").c_str());
        auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
        ve::Material_ctor(material, shader);
        // The short name starts after the last slash: "Hidden/Post FX/Bloom" gives "PostFX -
        // Bloom". A name without a slash is used whole.
        const size_t slash = name.find_last_of('/');
        const std::string shortName = slash == std::string::npos ? name : name.substr(slash + 1);
        ve::Object_set_name(material, managed::StringNew((std::string(kFactoryMaterialPrefix) + shortName).c_str()));
        ve::Object_set_hideFlags(material, kHideAndDontSave);
        managed::DictionaryAddRef(self->m_Materials, shaderName, material);
        return material;
    }

    ve::Material* MaterialFactory_Get(MaterialFactory* self, const char* shaderName) { return MaterialFactory_Get(self, PostText(shaderName)); }

    // The emptied dictionary stays in place, so the factory can be used again and the next Get
    // makes a new material. Pointers handed out before this call must not be used after it.
    void MaterialFactory_Dispose(MaterialFactory* self)
    {
        VeltoEngine::RequireReceiver(self);
        managed::KeyedStoreObject* store = self->m_Materials;
        if (store == nullptr)
            return;
        for (int32_t i = 0; i < store->m_Used; ++i)
        {
            if (store->m_Next->Elements<int32_t>()[i] == -1)
                continue;
            // GraphicsUtils_Destroy passes over a material that the engine has already destroyed.
            GraphicsUtils_Destroy(store->m_Values->Elements<ve::Material*>()[i]);
        }
        // Clearing comes after the loop, which still reads the slots.
        managed::DictionaryClearRaw(store);
    }

    int32_t MaterialFactory_Count(MaterialFactory* self) { return self->m_Materials == nullptr ? 0 : self->m_Materials->m_Count; }

    // ---- RenderTextureFactory ----
    RenderTextureFactory* NewRenderTextureFactory()
    {
        auto* self = static_cast<RenderTextureFactory*>(managed::ObjectNew(managed::ClassOf<RenderTextureFactory>()));
        self->m_TemporaryRTs = static_cast<managed::ListObject*>(managed::ObjectNew(ListOfClass(managed::ClassOf<ve::RenderTexture>())));
        return self;
    }

    // Filter, wrap mode and name are set on each call because a pooled texture can come back with
    // its last user's values. Adding it to m_TemporaryRTs is what lets Release recognise it and
    // ReleaseAll return it.
    ve::RenderTexture* RenderTextureFactory_Get(RenderTextureFactory* self, int32_t width, int32_t height, int32_t depthBuffer,
                                                ve::RenderTextureFormat format, int32_t filterMode, int32_t wrapMode, managed::String* name)
    {
        VeltoEngine::RequireReceiver(self);
        ve::RenderTexture* rt = ve::RenderTexture_GetTemporary(width, height, depthBuffer, format, ve::RenderTextureReadWrite::Default);
        ve::Texture_set_filterMode(rt, filterMode);
        ve::Texture_set_wrapMode(rt, wrapMode);
        ve::Object_set_name(rt, name);
        managed::ListOf<ve::RenderTexture*>(self->m_TemporaryRTs).Add(rt);
        return rt;
    }

    // Takes over the base's description, not its pixels. The base itself isn't recorded, so it
    // stays with whoever owns it.
    ve::RenderTexture* RenderTextureFactory_Get(RenderTextureFactory* self, ve::RenderTexture* baseRenderTexture)
    {
        return RenderTextureFactory_Get(self, ve::RenderTexture_get_width(baseRenderTexture), ve::RenderTexture_get_height(baseRenderTexture),
                                        ve::RenderTexture_get_depth(baseRenderTexture), ve::RenderTexture_get_format(baseRenderTexture),
                                        ve::Texture_get_filterMode(baseRenderTexture), ve::Texture_get_wrapMode(baseRenderTexture),
                                        PostText(kFactoryTextureName));
    }

    // Searches the list from the front and matches by pointer. It returns at the first match, so
    // the list is not walked on after the removal has shifted its entries.
    void RenderTextureFactory_Release(RenderTextureFactory* self, ve::RenderTexture* rt)
    {
        VeltoEngine::RequireReceiver(self);
        if (rt == nullptr)
            return;
        managed::ListOf<ve::RenderTexture*> list(self->m_TemporaryRTs);
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list[i] == rt)
            {
                // Struck off before it goes back to the pool, so a later ReleaseAll can't return
                // the same texture a second time.
                managed::ListRemoveAtRaw(self->m_TemporaryRTs, i);
                ve::RenderTexture_ReleaseTemporary(rt);
                return;
            }
        // A destroyed texture has no name left to read.
        const std::string name = Alive(rt) ? NativeText(ve::Object_get_name(rt)) : std::string("(destroyed)");
        managed::RaiseByName("System", "ArgumentException",
                             ("Attempting to remove a RenderTexture that was not allocated: " + name).c_str());
    }

    // Returns the textures in the order they were taken and clears the list once at the end;
    // removing inside the loop would shift the indices. With an empty list it changes nothing.
    void RenderTextureFactory_ReleaseAll(RenderTextureFactory* self)
    {
        VeltoEngine::RequireReceiver(self);
        managed::ListOf<ve::RenderTexture*> list(self->m_TemporaryRTs);
        for (int32_t i = 0; i < list.Count(); ++i)
            ve::RenderTexture_ReleaseTemporary(list[i]);
        managed::ListClearRaw(self->m_TemporaryRTs);
    }

    void RenderTextureFactory_Dispose(RenderTextureFactory* self) { RenderTextureFactory_ReleaseAll(self); }

    int32_t RenderTextureFactory_Count(RenderTextureFactory* self) { return managed::ListOf<ve::RenderTexture*>(self->m_TemporaryRTs).Count(); }

    // ---- GraphicsUtils ----
    bool GraphicsUtils_get_isLinearColorSpace() { return ve::QualitySettings_get_activeColorSpace() == 1; }

    // Both tests have to pass: level 50 without compute shaders gives false, and so does level 45
    // with them.
    bool GraphicsUtils_get_supportsDX11() { return ve::SystemInfo_get_graphicsShaderLevel() >= 50 && ve::SystemInfo_get_supportsComputeShaders(); }

    ve::Texture2D* GraphicsUtils_get_whiteTexture()
    {
        if (Alive(s_WhiteTexture))
            return s_WhiteTexture;
        auto* texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
        ve::Texture2D_ctor(texture, 1, 1, 5, false);
        ve::Texture2D_SetPixel(texture, 0, 0, ve::Color{1, 1, 1, 1});
        // SetPixel changes the copy in main memory; Apply sends it to the graphics device.
        ve::Texture2D_Apply(texture);
        s_WhiteTexture = texture;
        return s_WhiteTexture;
    }

    ve::Mesh* GraphicsUtils_get_quad()
    {
        if (Alive(s_Quad))
            return s_Quad;
        // Corner 0 is lower left, 1 upper right, 2 lower right and 3 upper left. Each uv is
        // (position + 1) / 2, so corner 2 at (1, -1) gets (1, 0).
        const ve::Vector3 vertices[4] = {{-1, -1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}};
        const ve::Vector2 uvs[4] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
        // The triangles 0-1-2 and 1-0-3 share the diagonal and run along it in opposite
        // directions. That gives both the same winding, so culling treats them alike.
        const int32_t indices[6] = {0, 1, 2, 1, 0, 3};
        managed::Array* vertexArray = managed::ArrayNew(managed::ClassOf<ve::Vector3>(), 4);
        managed::Array* uvArray = managed::ArrayNew(managed::ClassOf<ve::Vector2>(), 4);
        managed::Array* indexArray = managed::ArrayNew(managed::ClassOf<int32_t>(), 6);
        for (int i = 0; i < 4; ++i)
        {
            vertexArray->Elements<ve::Vector3>()[i] = vertices[i];
            uvArray->Elements<ve::Vector2>()[i] = uvs[i];
        }
        for (int i = 0; i < 6; ++i)
            indexArray->Elements<int32_t>()[i] = indices[i];
        ve::Mesh* mesh = ve::Mesh_New();
        ve::Mesh_set_vertices(mesh, vertexArray);
        ve::Mesh_set_uv(mesh, uvArray);
        ve::Mesh_set_triangles(mesh, indexArray);
        s_Quad = mesh;
        // Normals and bounds are worked out from the vertices and triangles, so both calls follow
        // the assignments above.
        ve::Mesh_RecalculateNormalsImpl(mesh);
        ve::Mesh_RecalculateBoundsImpl(mesh);
        return s_Quad;
    }

    // Draws into whatever target is active and sets none itself. LoadOrtho maps 0..1 onto the
    // whole target, so the corners run 0..1 here and not -1..1 as in the quad mesh. The push and
    // pop give the caller's matrices back.
    void GraphicsUtils_Blit(ve::Material* material, int32_t pass)
    {
        ve::GL_PushMatrix();
        ve::GL_LoadOrtho();
        (void)ve::Material_SetPass(material, pass);
        // Four strip vertices make two triangles, the second reusing vertices two and three. Each
        // texture coordinate comes before its vertex, because GL_Vertex3 takes the coordinate
        // current at that moment.
        ve::GL_Begin(ve::kGLTriangleStrip);
        ve::GL_TexCoord2(0, 0);
        ve::GL_Vertex3(0, 0, 0.1f);
        ve::GL_TexCoord2(1, 0);
        ve::GL_Vertex3(1, 0, 0.1f);
        ve::GL_TexCoord2(0, 1);
        ve::GL_Vertex3(0, 1, 0.1f);
        ve::GL_TexCoord2(1, 1);
        ve::GL_Vertex3(1, 1, 0.1f);
        ve::GL_End();
        ve::GL_PopMatrix();
    }

    // The target is switched before the clear, which acts on the active target, and the previous
    // one is put back at the end. The material keeps source as its main texture after the draw.
    void GraphicsUtils_ClearAndBlit(ve::Texture* source, ve::RenderTexture* destination, ve::Material* material, int32_t pass, bool clearColor)
    {
        ve::RenderTexture* previous = ve::RenderTexture_get_active();
        ve::RenderTexture_set_active(destination);
        // Depth is left alone. With clearColor false nothing is cleared, and the old contents
        // remain wherever the pass doesn't write.
        ve::GL_Clear(false, clearColor, ve::Color{0, 0, 0, 0});
        ve::Material_set_mainTexture(material, source);
        GraphicsUtils_Blit(material, pass);
        ve::RenderTexture_set_active(previous);
    }

    void GraphicsUtils_Destroy(ve::Object* object)
    {
        if (Alive(object))
            ve::Object_Destroy(object);
    }

    // s_Quad keeps its pointer; once the mesh is no longer alive, the next GraphicsUtils_get_quad
    // builds another.
    void GraphicsUtils_Dispose() { GraphicsUtils_Destroy(s_Quad); }
}

namespace
{
    using namespace PostProcessing;
    // Runs on an object the runtime has already allocated, for instances made from managed code.
    // It must set up the same state as NewMaterialFactory.
    void MaterialFactoryCtor(MaterialFactory* self)
    {
        managed::Class* arguments[2] = {managed::GetCoreClass("System", "String"), managed::ClassOf<ve::Material>()};
        self->m_Materials = managed::DictionaryNew(
            managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2), 8, nullptr);
    }
    void RenderTextureFactoryCtor(RenderTextureFactory* self)
    {
        managed::Class* element = managed::ClassOf<ve::RenderTexture>();
        self->m_TemporaryRTs = static_cast<managed::ListObject*>(
            managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1)));
    }
    // Get is overloaded, while the registration takes one function as a template argument; each
    // wrapper settles on one overload.
    ve::Material* MaterialFactoryGet(MaterialFactory* self, managed::String* name) { return MaterialFactory_Get(self, name); }
    ve::RenderTexture* RenderTextureFactoryGetLike(RenderTextureFactory* self, ve::RenderTexture* base) { return RenderTextureFactory_Get(self, base); }
    ve::RenderTexture* RenderTextureFactoryGet(RenderTextureFactory* self, int32_t width, int32_t height, int32_t depth, ve::RenderTextureFormat format,
                                               int32_t filter, int32_t wrap, managed::String* name)
    {
        return RenderTextureFactory_Get(self, width, height, depth, format, filter, wrap, name);
    }
    void GraphicsUtilsBlit(ve::Material* material, int32_t pass) { GraphicsUtils_Blit(material, pass); }
    void GraphicsUtilsDestroy(ve::Object* object) { GraphicsUtils_Destroy(object); }
}

void DeclarePostProcessingFactoryClasses(managed::Image* image)
{
    using namespace managed;
    const char* ns = "";
    // The collections hold live engine objects, which mean nothing in saved data, so their fields
    // are kept out of serialization.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto materials = DeclareClass<MaterialFactory>(image, ns, "MaterialFactory", nullptr, kClassPublic | kClassSealed);
    materials.FieldOf("m_Materials", &MaterialFactory::m_Materials, TypeRef{MaterialDictionaryClass()}, kState);
    materials.InstanceMethod<&MaterialFactoryCtor>(".ctor");
    materials.InstanceMethod<&MaterialFactoryGet>("Get");
    materials.InstanceMethod<&MaterialFactory_Dispose>("Dispose");

    auto textures = DeclareClass<RenderTextureFactory>(image, ns, "RenderTextureFactory", nullptr, kClassPublic | kClassSealed);
    textures.FieldOf("m_TemporaryRTs", &RenderTextureFactory::m_TemporaryRTs, TypeRef{ListOfClass(ClassOf<ve::RenderTexture>())}, kState);
    textures.InstanceMethod<&RenderTextureFactoryCtor>(".ctor");
    textures.InstanceMethod<&RenderTextureFactoryGet>("Get");
    // Both registrations use the name Get; their parameter lists tell them apart.
    textures.InstanceMethod<&RenderTextureFactoryGetLike>("Get");
    textures.InstanceMethod<&RenderTextureFactory_Release>("Release");
    textures.InstanceMethod<&RenderTextureFactory_ReleaseAll>("ReleaseAll");
    textures.InstanceMethod<&RenderTextureFactory_Dispose>("Dispose");

    // Abstract and sealed together is how the runtime describes a static class, so its functions
    // are bound with Method and take no receiver.
    auto utils = DeclareDerivedClass(image, ns, "GraphicsUtils", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    utils.Method<&GraphicsUtils_get_isLinearColorSpace>("get_isLinearColorSpace");
    utils.Method<&GraphicsUtils_get_supportsDX11>("get_supportsDX11");
    utils.Method<&GraphicsUtils_get_whiteTexture>("get_whiteTexture");
    utils.Method<&GraphicsUtils_get_quad>("get_quad");
    utils.Method<&GraphicsUtilsBlit>("Blit");
    utils.Method<&GraphicsUtils_ClearAndBlit>("ClearAndBlit");
    utils.Method<&GraphicsUtilsDestroy>("Destroy");
    utils.Method<&GraphicsUtils_Dispose>("Dispose");
}
