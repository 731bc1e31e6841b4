/*
 * Declares the audio module's managed classes and carries out their members, many of which check
 * the receiver and forward to an engine internal call named by its signature. The larger part of
 * the logic manages audio extensions: registered definitions are matched against the current
 * plug-in names, a matching type is created and attached to a source or the listener, and source
 * extensions that play are kept in an update list. AudioSettings_InvokeOnAudioSourcePlay fills
 * that list, and AudioSettings_InvokeOnAudioManagerUpdate runs it and drops what has stopped. The
 * definitions, the list and its cursor are file-level state that AudioExtensionManager_Reset
 * clears. DeclareAudioModule has to run first, because it fills the class and method records the
 * rest relies on.
 */
#include "ManagedApi/AudioModule/AudioModule.h"

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Null until DeclareAudioModule has run; AudioConfigurationChangeHandlerClass hands it out
        // to callers that build handlers.
        managed::Class* g_ChangeHandlerClass = nullptr;
        // The event's handlers. Static data is a root of the collector, so the delegate stays alive.
        managed::Delegate* g_OnAudioConfigurationChanged = nullptr;

        // Invoke of the handler class: each single delegate in order, as the class library's delegates run.
        void InvokeHandler(managed::Method*, void* target, void** args, void*)
        {
            // The target is the delegate being invoked, not the object its method runs on; that
            // one is m_Target of each single delegate.
            auto* delegate = static_cast<managed::Delegate*>(static_cast<managed::Object*>(target));
            // A delegate without an invocation list stands for its own method. A combined one is
            // replaced by its entries, so handlers A and B give the list A, B and both run with
            // the same arguments.
            std::vector<managed::Delegate*> singles;
            if (delegate->m_InvocationList == nullptr)
                singles.push_back(delegate);
            else
                for (size_t i = 0; i < delegate->m_InvocationList->Length(); ++i)
                    singles.push_back(delegate->m_InvocationList->Elements<managed::Delegate*>()[i]);
            // Once a handler raises, the ones after it in the list do not run.
            for (managed::Delegate* single : singles)
                (void)managed::RuntimeInvoke(single->m_Method, single->m_Target, args, nullptr);  // an exception leaves Invoke
        }

        // Constructor body shared by the delegate classes declared in this module. The method
        // arrives as an untyped pointer and must be a managed::Method, because InvokeHandler runs
        // it as one; the invocation list is left untouched.
        void ConstructHandler(managed::Delegate* self, managed::Object* target, void* method)
        {
            self->m_Target = target;
            self->m_Method = static_cast<managed::Method*>(method);
        }

        // These three classes derive from or refer to engine classes' declarations, so they stay
        // null when DeclareAudioModule returns early for want of the core module.
        managed::Class* g_PCMReaderCallbackClass = nullptr;
        managed::Class* g_PCMSetPositionCallbackClass = nullptr;
        managed::Class* g_SampleFramesHandlerClass = nullptr;

        // The engine's hooks: each calls the script's delegate when there is one (an exception
        // leaves to the engine, which logs it).
        void AudioClip_InvokePCMReaderCallback(AudioClip* self, managed::Array* data)
        {
            RequireReceiver(self);
            if (self->m_PCMReaderCallback == nullptr)
                return;
            // The array is a reference argument, so its pointer fills the slot directly. The
            // position callback below passes the address of an int32_t instead, because that
            // argument is a value.
            void* args[] = {data};
            (void)managed::DelegateInvoke(self->m_PCMReaderCallback, args, nullptr);
        }
        void AudioClip_InvokePCMSetPositionCallback(AudioClip* self, int32_t position)
        {
            RequireReceiver(self);
            if (self->m_PCMSetPositionCallback == nullptr)
                return;
            void* args[] = {&position};
            (void)managed::DelegateInvoke(self->m_PCMSetPositionCallback, args, nullptr);
        }
        // Shared end of the two sample frame hooks. The caller picks the handler list, and a
        // provider without handlers is left alone.
        void RaiseSampleFrames(Experimental::Audio::AudioSampleProvider* self, managed::Delegate* handlers, int32_t frames)
        {
            RequireReceiver(self);
            if (handlers == nullptr)
                return;
            // The hook receives a signed count while the delegate's parameter is a UInt32, so the
            // value is converted into a variable of that type whose address can be passed.
            uint32_t count = uint32_t(frames);
            // The order follows the delegate's declaration: the provider as sender, then the frame
            // count.
            void* args[] = {self, &count};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
        void InvokeSampleFramesAvailable(Experimental::Audio::AudioSampleProvider* self, int32_t frames)
        {
            // The test keeps the field from being read through a null provider. RaiseSampleFrames
            // then raises for the null receiver before it looks at the handlers.
            RaiseSampleFrames(self, self != nullptr ? self->sampleFramesAvailable : nullptr, frames);
        }
        void InvokeSampleFramesOverflow(Experimental::Audio::AudioSampleProvider* self, int32_t frames)
        {
            RaiseSampleFrames(self, self != nullptr ? self->sampleFramesOverflow : nullptr, frames);
        }

        // A delegate class nested in the declaring class, invoked as the class library's delegates run.
        managed::Class* DeclareDelegate(managed::Image* image, managed::Class* declaring, const char* name, std::initializer_list<managed::TypeRef> parameters)
        {
            using namespace managed;
            // A nested class has no namespace of its own and is found through its declaring class,
            // which must therefore exist before this is called.
            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = "";
            definition.name = name;
            definition.declaringClass = declaring;
            definition.parent = GetCoreClass("System", "MulticastDelegate");
            definition.flags = kClassPublic | kClassSealed;
            // Instances have the layout of managed::Delegate, since ConstructHandler and
            // InvokeHandler work on those fields.
            definition.instanceSize = int32_t(sizeof(Delegate));
            definition.construct = &detail::Construct<Delegate>;
            ClassBuilder<Delegate> handler(DefineClass(definition));
            handler.InstanceMethod<&ConstructHandler>(".ctor");
            // Invoke is declared with a parameter list of its own for each delegate class, but
            // InvokeHandler passes the argument array on unread, so a single native body serves
            // them.
            handler.RawMethod("Invoke", kMethodPublic | kMethodVirtual, &InvokeHandler, parameters, TypeRef{GetCoreClass("System", "Void")});
            return handler.Get();
        }

        // ---- The extension manager's state ----
        // Managed objects the manager holds stay alive through strong handles.
        struct HandleList
        {
            std::vector<managed::GCHandle> handles;
            // Does no range check of its own; the callers keep i below Size().
            managed::Object* At(size_t i) const { return managed::GCHandleGetTarget(handles[i]); }
            size_t Size() const { return handles.size(); }
            // Appends without looking for duplicates: an object added twice gets two handles and
            // two places in the list.
            void Add(managed::Object* object) { handles.push_back(managed::GCHandleNew(object, false)); }
            void Clear()
            {
                // Emptying the vector alone would only forget the handles and leave their objects
                // held, so each one is freed first.
                for (managed::GCHandle handle : handles)
                    managed::GCHandleFree(handle);
                handles.clear();
            }
        };
        // The three definition lists are searched from the front, so the order of registration
        // decides between definitions for the same plug-in.
        HandleList g_ListenerSpatializerDefinitions;
        HandleList g_SourceSpatializerDefinitions;
        HandleList g_SourceAmbisonicDefinitions;
        // The source extensions that are playing. Each one's m_ExtCollectionIndex is its position
        // in this list, so code that moves an entry must rewrite that index.
        HandleList g_SourceExtensionsToUpdate;
        // Where the stop check of UpdateExtensions goes on next time. It can lie past the end
        // after the list has shrunk, and is put back to 0 before use.
        int32_t g_NextStopIndex = 0;
        bool g_BuiltinDefinitionsRegistered = false;
        // The names whose pending properties are transferred, for source and listener extensions.
        // An id of 0 means that the name has not been worked out yet.
        PropertyName g_SourceExtensionName{0};
        PropertyName g_ListenerExtensionName{0};

        // Method records of the base classes, filled by DeclareExtensionClasses. InvokeExtension
        // starts from them to find an extension's own override.
        managed::Method* g_ReadProperty[2] = {};   // source, listener
        managed::Method* g_WriteProperty[2] = {};
        // Start and stop exist for source extensions alone, so these two are not indexed by kind.
        managed::Method* g_StartPlayback = nullptr;
        managed::Method* g_StopPlayback = nullptr;
        managed::Method* g_UpdateExtension[2] = {};

        // Runs the extension's override of one of its operations; an exception goes to the caller.
        managed::Object* InvokeExtension(managed::Object* extension, managed::Method* method, void** args)
        {
            if (extension == nullptr)
                managed::RaiseNullReference(nullptr);
            // The stored record belongs to the base class, whose body does nothing. The override
            // is looked up on the object's own class, and the base record is the fallback when the
            // lookup gives null.
            managed::Method* implementation = managed::ObjectGetVirtualMethod(extension, method);
            if (implementation == nullptr)
                implementation = method;
            // The exception is taken as an object and raised again, so the caller leaves by the
            // raise and does not mistake a failed call for a null result.
            managed::Object* exception = nullptr;
            managed::Object* result = managed::RuntimeInvoke(implementation, extension, args, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            return result;
        }
        // The kind is 0 for a source extension and 1 for a listener extension, and it must match
        // the object, because it selects the base class whose WriteProperty is looked up.
        void WriteExtensionProperty(managed::Object* extension, int kind, PropertyName name, float value)
        {
            // Both parameters are value types, so the slots hold the addresses of this function's
            // own copies, which live until the call returns.
            void* args[] = {&name, &value};
            (void)InvokeExtension(extension, g_WriteProperty[kind], args);
        }

        // The default bodies of the extensions' operations.
        float SourceExtension_ReadProperty(SourceExtension*, PropertyName) { return 0.0f; }
        void SourceExtension_WriteProperty(SourceExtension*, PropertyName, float) {}
        // One empty body stands behind three managed names: StartPlayback, StopPlayback and
        // UpdateExtension. An extension overrides the ones it needs.
        void SourceExtension_Nothing(SourceExtension*) {}
        float ListenerExtension_ReadProperty(ListenerExtension*, PropertyName) { return 0.0f; }
        void ListenerExtension_WriteProperty(ListenerExtension*, PropertyName, float) {}
        void ListenerExtension_Nothing(ListenerExtension*) {}
        void SourceExtension_ctor(SourceExtension* self)
        {
            RequireReceiver(self);
            // -1 means "not in the update list". A zero would read as the first position, and
            // AudioExtensionManager_TrackExtension would take the extension as already listed.
            self->m_ExtCollectionIndex = -1;
        }

        // On destruction: stops, leaves the update list and detaches from its source.
        void SourceExtension_OnDestroy(SourceExtension* self)
        {
            RequireReceiver(self);
            (void)InvokeExtension(self, g_StopPlayback, nullptr);
            // The list holds a strong handle to the extension, so it has to leave here, or later
            // updates would go on running a destroyed object. It is stopped first, while it still
            // knows its source.
            AudioExtensionManager_UntrackExtension(self);
            AudioSource* source = self->m_audioSource;
            // Tests whether the engine object still exists, not merely whether the reference is
            // set. With the source gone there is nothing to detach from.
            if (!Object_op_Implicit(source))
                return;
            // Each field is cleared only if it holds this extension. A source can carry a
            // spatializer and an ambisonic extension at once, and destroying one must leave the
            // other attached.
            if (source->spatializerExtension == self)
                source->spatializerExtension = nullptr;
            if (source->ambisonicExtension == self)
                source->ambisonicExtension = nullptr;
        }

        PropertyName PropertyNameOf(managed::String* text) { return PropertyNameUtils_PropertyNameFromString(text); }
        // Makes a managed string first, so that names given in C++ and names the engine returns go
        // through the same conversion and their ids can be compared.
        PropertyName PropertyNameOf(const char* text) { return PropertyNameOf(managed::StringNew(text)); }

        // Writes the properties scripts set for the extension's name before it existed, then drops them.
        template <class Owner>
        void TransferPendingProperties(Owner* owner, managed::Object* extension, int kind, PropertyName& cachedName, const char* name,
                                       int32_t (*count)(Owner*), PropertyName (*extensionName)(Owner*, int32_t),
                                       PropertyName (*propertyName)(Owner*, int32_t), float (*value)(Owner*, int32_t),
                                       void (*clear)(Owner*, PropertyName))
        {
            // The name is converted at the first transfer and kept in the caller's variable until
            // AudioExtensionManager_Reset sets its id back to 0.
            if (cachedName.id == 0)
                cachedName = PropertyNameOf(name);
            // Suppose properties are pending for the ids 7, 9 and 7, and the cached name has id 7:
            // entries 0 and 2 are written and entry 1 is passed over.
            for (int32_t i = 0; i < count(owner); ++i)
                if (extensionName(owner, i).id == cachedName.id)
                    WriteExtensionProperty(extension, kind, propertyName(owner, i), value(owner, i));
            // Clearing waits until the loop is done, because the entries are read by index and
            // must not be removed while it walks over them. Properties stored under other names
            // are not part of the request.
            clear(owner, cachedName);
        }

        // Gives the class name without its namespace, or an empty text when the type object leads
        // to no class.
        const char* TypeShortName(managed::Object* type)
        {
            managed::Class* klass = managed::ClassFromSystemType(type);
            return klass != nullptr ? managed::ClassGetName(klass) : "";
        }

        // Source and extension refer to each other through their fields, so neither can be
        // declared completely first. The caller declares AudioSource and AudioListener, this
        // function declares the extension classes with fields of those types, and then it adds the
        // missing members to the two builders it was given.
        void DeclareExtensionClasses(managed::Image* image, managed::ClassBuilder<AudioSource>& source, managed::ClassBuilder<AudioListener>& listener,
                                     managed::ClassBuilder<void>& manager)
        {
            using namespace managed;
            Class* string = GetCoreClass("System", "String");
            Class* systemType = GetCoreClass("System", "Type");
            Class* propertyName = ClassOf<PropertyName>();

            // Abstract, so a usable extension is a derived class, and based on ScriptableObject
            // because NewExtension creates it through ScriptableObject_CreateInstance.
            auto sourceExtension = DeclareClass<SourceExtension>(image, "VeltoEngine", "SourceExtension", ClassOf<ScriptableObject>(), kClassPublic | kClassAbstract);
            sourceExtension.FieldOf("m_audioSource", &SourceExtension::m_audioSource, TypeRef{source.Get()}, kFieldPrivate);
            sourceExtension.Field("m_ExtCollectionIndex", &SourceExtension::m_ExtCollectionIndex, kFieldPrivate);
            sourceExtension.InstanceMethod<&SourceExtension_ctor>(".ctor");
            // The operations are declared virtual so that ObjectGetVirtualMethod can find a
            // derived class's version. The record of the base method goes into slot 0, the
            // source's; the listener class below fills slot 1.
            g_ReadProperty[0] = sourceExtension.InstanceMethod<&SourceExtension_ReadProperty>("ReadProperty", kMethodPublic | kMethodVirtual).Param(0, propertyName).Get();
            g_WriteProperty[0] = sourceExtension.InstanceMethod<&SourceExtension_WriteProperty>("WriteProperty", kMethodPublic | kMethodVirtual).Param(0, propertyName).Get();
            g_StartPlayback = sourceExtension.InstanceMethod<&SourceExtension_Nothing>("StartPlayback", kMethodPublic | kMethodVirtual).Get();
            g_StopPlayback = sourceExtension.InstanceMethod<&SourceExtension_Nothing>("StopPlayback", kMethodPublic | kMethodVirtual).Get();
            g_UpdateExtension[0] = sourceExtension.InstanceMethod<&SourceExtension_Nothing>("UpdateExtension", kMethodPublic | kMethodVirtual).Get();
            sourceExtension.InstanceMethod<&SourceExtension_OnDestroy>("OnDestroy", kMethodPrivate);

            auto listenerExtension = DeclareClass<ListenerExtension>(image, "VeltoEngine", "ListenerExtension", ClassOf<ScriptableObject>(), kClassPublic | kClassAbstract);
            listenerExtension.FieldOf("m_audioListener", &ListenerExtension::m_audioListener, TypeRef{listener.Get()}, kFieldPrivate);
            g_ReadProperty[1] = listenerExtension.InstanceMethod<&ListenerExtension_ReadProperty>("ReadProperty", kMethodPublic | kMethodVirtual).Param(0, propertyName).Get();
            g_WriteProperty[1] = listenerExtension.InstanceMethod<&ListenerExtension_WriteProperty>("WriteProperty", kMethodPublic | kMethodVirtual).Param(0, propertyName).Get();
            g_UpdateExtension[1] = listenerExtension.InstanceMethod<&ListenerExtension_Nothing>("UpdateExtension", kMethodPublic | kMethodVirtual).Get();

            auto definition = DeclareClass<ExtensionDefinition>(image, "VeltoEngine", "ExtensionDefinition", GetCoreClass("System", "Object"), kClassSealed);
            definition.FieldOf("assemblyName", &ExtensionDefinition::assemblyName, TypeRef{string}, kFieldPrivate);
            definition.FieldOf("extensionNamespace", &ExtensionDefinition::extensionNamespace, TypeRef{string}, kFieldPrivate);
            definition.FieldOf("extensionTypeName", &ExtensionDefinition::extensionTypeName, TypeRef{string}, kFieldPrivate);
            definition.FieldOf("extensionType", &ExtensionDefinition::extensionType, TypeRef{systemType}, kFieldPrivate);
            // The managed name differs from the C++ one: GetExtensionType runs
            // ExtensionDefinition_ResolveType, which fills the extensionType field on first use.
            definition.InstanceMethod<&ExtensionDefinition_ResolveType>("GetExtensionType").Returns(systemType);
            auto spatializer = DeclareClass<SpatializerExtensionDefinition>(image, "VeltoEngine", "SpatializerExtensionDefinition", GetCoreClass("System", "Object"), kClassSealed);
            spatializer.FieldOf("spatializerName", &SpatializerExtensionDefinition::spatializerName, TypeRef{propertyName}, kFieldPrivate);
            spatializer.FieldOf("definition", &SpatializerExtensionDefinition::definition, TypeRef{definition.Get()}, kFieldPrivate);
            auto ambisonic = DeclareClass<AmbisonicExtensionDefinition>(image, "VeltoEngine", "AmbisonicExtensionDefinition", GetCoreClass("System", "Object"), kClassSealed);
            ambisonic.FieldOf("ambisonicPluginName", &AmbisonicExtensionDefinition::ambisonicPluginName, TypeRef{propertyName}, kFieldPrivate);
            ambisonic.FieldOf("definition", &AmbisonicExtensionDefinition::definition, TypeRef{definition.Get()}, kFieldPrivate);

            // From here on the extension classes exist, so the fields and methods that mention
            // them can be added to AudioSource and AudioListener.
            source.FieldOf("spatializerExtension", &AudioSource::spatializerExtension, TypeRef{sourceExtension.Get()}, kFieldPrivate);
            source.FieldOf("ambisonicExtension", &AudioSource::ambisonicExtension, TypeRef{sourceExtension.Get()}, kFieldPrivate);
            source.InstanceMethod<&AudioSource_ReadExtensionName>("ReadExtensionName", kMethodPrivate);
            source.InstanceMethod<&AudioSource_ReadExtensionPropertyName>("ReadExtensionPropertyName", kMethodPrivate);
            source.InstanceMethod<&AudioSource_ClearExtensionProperties>("ClearExtensionProperties", kMethodPrivate);
            source.InstanceMethod<&AudioSource_CreateSpatializerExtension>("CreateSpatializerExtension", kMethodPrivate).Param(0, systemType).Returns(sourceExtension);
            source.InstanceMethod<&AudioSource_CreateAmbisonicExtension>("CreateAmbisonicExtension", kMethodPrivate).Param(0, systemType).Returns(sourceExtension);
            listener.FieldOf("spatializerExtension", &AudioListener::spatializerExtension, TypeRef{listenerExtension.Get()}, kFieldPrivate);
            listener.InstanceMethod<&AudioListener_ReadExtensionName>("ReadExtensionName", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_ReadExtensionPropertyName>("ReadExtensionPropertyName", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_ClearExtensionProperties>("ClearExtensionProperties", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_CreateSpatializerExtension>("CreateSpatializerExtension", kMethodPrivate).Param(0, systemType).Returns(listenerExtension);

            // AttachSpatializer has two C++ overloads, so a bare function address would not say
            // which one is meant. Each gets a small adapter whose cast selects the overload, and
            // the parameter type tells the two managed methods apart.
            manager.RawMethod("AttachSpatializer", kMethodPrivate | kMethodStatic,
                              [](Method*, void*, void** args, void* result) {
                                  *static_cast<Object**>(result) = AudioExtensionManager_AttachSpatializer(static_cast<AudioSource*>(static_cast<Object*>(args[0])));
                              },
                              {TypeRef{source.Get()}}, TypeRef{sourceExtension.Get()});
            manager.RawMethod("AttachSpatializer", kMethodPrivate | kMethodStatic,
                              [](Method*, void*, void** args, void* result) {
                                  *static_cast<Object**>(result) = AudioExtensionManager_AttachSpatializer(static_cast<AudioListener*>(static_cast<Object*>(args[0])));
                              },
                              {TypeRef{listener.Get()}}, TypeRef{listenerExtension.Get()});
            manager.Method<&AudioExtensionManager_AttachAmbisonicDecoder>("AttachAmbisonicDecoder", kMethodPrivate).Param(0, source.Get()).Returns(sourceExtension);
            manager.Method<&AudioExtensionManager_PrepareForPlayback>("PrepareForPlayback", kMethodPrivate).Param(0, sourceExtension.Get());
            // Scripts see other names than C++ does: AddExtensionToManager is
            // AudioExtensionManager_TrackExtension, and RemoveExtensionFromManager is
            // AudioExtensionManager_UntrackExtension.
            manager.Method<&AudioExtensionManager_TrackExtension>("AddExtensionToManager", kMethodPrivate).Param(0, sourceExtension.Get());
            manager.Method<&AudioExtensionManager_UntrackExtension>("RemoveExtensionFromManager", kMethodPrivate).Param(0, sourceExtension.Get());
            manager.Method<&AudioExtensionManager_UpdateExtensions>("Update", kMethodPrivate);
            manager.Method<&AudioExtensionManager_EnsureBuiltinDefinitions>("RegisterBuiltinDefinitions", kMethodPrivate);
        }

        // Declares the module's classes in dependency order: a class has to exist before it can
        // serve as a parent, a field type or a parameter type. That is why several builders are
        // extended later, further down.
        void DeclareAudioModule(managed::Image* image)
        {
            using namespace managed;
            Class* systemObject = GetCoreClass("System", "Object");
            // AudioSettings comes first because it needs nothing but the base library, so it is
            // available even when the core module's image is not.
            auto settings = DeclareDerivedClass(image, "VeltoEngine", "AudioSettings", systemObject, kClassPublic | kClassSealed);

            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = "";
            definition.name = "AudioConfigurationChangeHandler";
            definition.declaringClass = settings.Get();
            definition.parent = GetCoreClass("System", "MulticastDelegate");
            definition.flags = kClassPublic | kClassSealed;
            definition.instanceSize = int32_t(sizeof(Delegate));
            definition.construct = &detail::Construct<Delegate>;
            ClassBuilder<Delegate> handler(DefineClass(definition));
            handler.InstanceMethod<&ConstructHandler>(".ctor");
            handler.RawMethod("Invoke", kMethodPublic | kMethodVirtual, &InvokeHandler, {TypeRef{GetCoreClass("System", "Boolean")}},
                              TypeRef{GetCoreClass("System", "Void")});
            g_ChangeHandlerClass = handler.Get();

            // Binds the managed static field to the C++ variable, so scripts and this file work on
            // the same handler list.
            settings.StaticFieldOf("OnAudioConfigurationChanged", &g_OnAudioConfigurationChanged, TypeRef{g_ChangeHandlerClass}, kFieldPrivate);
            settings.Method<&AudioSettings_add_OnAudioConfigurationChanged>("add_OnAudioConfigurationChanged").Param(0, g_ChangeHandlerClass);
            settings.Method<&AudioSettings_remove_OnAudioConfigurationChanged>("remove_OnAudioConfigurationChanged").Param(0, g_ChangeHandlerClass);
            settings.Method<&AudioSettings_InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged", kMethodPrivate);
            settings.Method<&AudioSettings_InvokeOnAudioManagerUpdate>("InvokeOnAudioManagerUpdate", kMethodPrivate);
            settings.Method<&AudioSettings_GetSpatializerPluginName>("GetSpatializerPluginName");
            settings.Method<&AudioSettings_GetAmbisonicDecoderPluginName>("GetAmbisonicDecoderPluginName");

            // In that case AudioSettings, without its source hook, and the handler class are the
            // whole module.
            if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
                return;  // the engine classes are not there to derive from
            Class* single = GetCoreClass("System", "Single");
            // AudioBehaviour comes ahead of AudioSource and AudioListener, which name it as their
            // parent.
            auto behaviour = DeclareClass<AudioBehaviour>(image, "VeltoEngine", "AudioBehaviour", ClassOf<Behaviour>());
            auto clip = DeclareClass<AudioClip>(image, "VeltoEngine", "AudioClip", ClassOf<Object>(), kClassPublic | kClassSealed);
            auto source = DeclareClass<AudioSource>(image, "VeltoEngine", "AudioSource", behaviour, kClassPublic | kClassSealed);
            auto listener = DeclareClass<AudioListener>(image, "VeltoEngine", "AudioListener", behaviour, kClassPublic | kClassSealed);
            // This one is added apart from the other AudioSettings methods because its parameter
            // type, AudioSource, has only just been declared.
            settings.Method<&AudioSettings_InvokeOnAudioSourcePlay>("InvokeOnAudioSourcePlay", kMethodPrivate).Param(0, source);

            clip.InstanceMethod<&AudioClip_get_length>("get_length");
            clip.InstanceMethod<&AudioClip_get_ambisonic>("get_ambisonic");
            g_PCMReaderCallbackClass = DeclareDelegate(image, clip.Get(), "PCMReaderCallback", {TypeRef{ArrayOf(single)}});
            g_PCMSetPositionCallbackClass = DeclareDelegate(image, clip.Get(), "PCMSetPositionCallback", {TypeRef{GetCoreClass("System", "Int32")}});
            clip.FieldOf("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, TypeRef{g_PCMReaderCallbackClass}, kFieldPrivate);
            clip.FieldOf("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, TypeRef{g_PCMSetPositionCallbackClass}, kFieldPrivate);
            // Parameters count from 0: name, length, channels, frequency and stream are 0 to 4, so
            // the two delegates are 5 and 6.
            clip.Method<&AudioClip_Create>("Create").Returns(clip).Param(5, g_PCMReaderCallbackClass).Param(6, g_PCMSetPositionCallbackClass);
            clip.InstanceMethod<&AudioClip_InvokePCMReaderCallback>("InvokePCMReaderCallback_Internal", kMethodPrivate).Param(0, ArrayOf(single));
            clip.InstanceMethod<&AudioClip_InvokePCMSetPositionCallback>("InvokePCMSetPositionCallback_Internal", kMethodPrivate);

            source.InstanceMethod<&AudioSource_get_volume>("get_volume");
            source.InstanceMethod<&AudioSource_set_volume>("set_volume");
            source.InstanceMethod<&AudioSource_get_pitch>("get_pitch");
            source.InstanceMethod<&AudioSource_set_pitch>("set_pitch");
            source.InstanceMethod<&AudioSource_get_clip>("get_clip").Returns(clip);
            source.InstanceMethod<&AudioSource_set_clip>("set_clip").Param(0, clip);
            source.InstanceMethod<&AudioSource_Play>("Play");
            source.InstanceMethod<&AudioSource_Stop>("Stop");
            source.InstanceMethod<&AudioSource_get_isPlaying>("get_isPlaying");
            source.InstanceMethod<&AudioSource_PlayOneShot>("PlayOneShot").Param(0, clip);
            source.InstanceMethod<&AudioSource_get_loop>("get_loop");
            source.InstanceMethod<&AudioSource_set_loop>("set_loop");
            source.InstanceMethod<&AudioSource_get_spatialize>("get_spatialize");
            source.InstanceMethod<&AudioSource_set_maxDistance>("set_maxDistance");
            source.InstanceMethod<&AudioSource_GetNumExtensionProperties>("GetNumExtensionProperties", kMethodPrivate);
            source.InstanceMethod<&AudioSource_ReadExtensionPropertyValue>("ReadExtensionPropertyValue", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_GetNumExtensionProperties>("GetNumExtensionProperties", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_ReadExtensionPropertyValue>("ReadExtensionPropertyValue", kMethodPrivate);

            auto extensions = DeclareDerivedClass(image, "VeltoEngine", "AudioExtensionManager", systemObject, kClassPublic | kClassSealed);
            extensions.Method<&AudioExtensionManager_GetAudioListener>("GetAudioListener", kMethodPrivate).Returns(listener);
            // Needs the finished builders of the source, the listener and the manager, and
            // completes all three.
            DeclareExtensionClasses(image, source, listener, extensions);

            auto provider = DeclareClass<Experimental::Audio::AudioSampleProvider>(image, "VeltoEngine.Experimental.Audio", "AudioSampleProvider", systemObject,
                                                                                   kClassPublic | kClassSealed);
            provider.FieldOf("m_Id", &Experimental::Audio::AudioSampleProvider::m_Id, TypeRef{GetCoreClass("System", "UInt32")}, kFieldPrivate);
            // The handler takes the provider as its first parameter and the provider has fields of
            // the handler's type, so the provider is declared first, then the delegate, then the
            // fields.
            g_SampleFramesHandlerClass = DeclareDelegate(image, provider.Get(), "SampleFramesHandler",
                                                         {TypeRef{provider.Get()}, TypeRef{GetCoreClass("System", "UInt32")}});
            provider.FieldOf("sampleFramesAvailable", &Experimental::Audio::AudioSampleProvider::sampleFramesAvailable, TypeRef{g_SampleFramesHandlerClass},
                             kFieldPrivate);
            provider.FieldOf("sampleFramesOverflow", &Experimental::Audio::AudioSampleProvider::sampleFramesOverflow, TypeRef{g_SampleFramesHandlerClass},
                             kFieldPrivate);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_add_sampleFramesAvailable>("add_sampleFramesAvailable")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_remove_sampleFramesAvailable>("remove_sampleFramesAvailable")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_add_sampleFramesOverflow>("add_sampleFramesOverflow")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_remove_sampleFramesOverflow>("remove_sampleFramesOverflow")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&InvokeSampleFramesAvailable>("InvokeSampleFramesAvailable", kMethodPrivate);
            provider.InstanceMethod<&InvokeSampleFramesOverflow>("InvokeSampleFramesOverflow", kMethodPrivate);
            provider.Method<&Experimental::Audio::AudioSampleProvider_InternalSetScriptingPtr>("InternalSetScriptingPtr", kMethodPrivate);

            using namespace VeltoEngine::Audio;
            // The playable wrappers are value types with a handle as their declared field; they
            // add no state of their own to the handle.
            auto clipPlayable = DeclareValueType<AudioClipPlayable>(image, "VeltoEngine.Audio", "AudioClipPlayable");
            clipPlayable.Field("m_Handle", &AudioClipPlayable::m_Handle, kFieldPrivate);
            clipPlayable.InstanceMethod<&AudioClipPlayable_GetPlayableHandle>("GetPlayableHandle");
            clipPlayable.InstanceMethod<&AudioClipPlayable_Equals>("Equals");
            auto mixerPlayable = DeclareValueType<AudioMixerPlayable>(image, "VeltoEngine.Audio", "AudioMixerPlayable");
            mixerPlayable.Field("m_Handle", &AudioMixerPlayable::m_Handle, kFieldPrivate);
            mixerPlayable.InstanceMethod<&AudioMixerPlayable_GetPlayableHandle>("GetPlayableHandle");
            mixerPlayable.InstanceMethod<&AudioMixerPlayable_Equals>("Equals");
            DeclareValueType<AudioPlayableOutput>(image, "VeltoEngine.Audio", "AudioPlayableOutput")
                .Field("m_Handle", &AudioPlayableOutput::m_Handle, kFieldPrivate);
        }
    }

    // Null before DeclareAudioModule has run. The other class getters below additionally stay null
    // when the core module was not there.
    managed::Class* AudioConfigurationChangeHandlerClass() { return g_ChangeHandlerClass; }

    PlayableHandle Audio::AudioClipPlayable_GetPlayableHandle(AudioClipPlayable* self) { return self->m_Handle; }
    // Compares the handles and not the playables behind them: the same node with version 3 on one
    // side and 4 on the other is not equal.
    bool Audio::AudioClipPlayable_Equals(AudioClipPlayable* self, AudioClipPlayable other) { return PlayableHandle_CompareVersion(self->m_Handle, other.m_Handle); }
    PlayableHandle Audio::AudioMixerPlayable_GetPlayableHandle(AudioMixerPlayable* self) { return self->m_Handle; }
    bool Audio::AudioMixerPlayable_Equals(AudioMixerPlayable* self, AudioMixerPlayable other) { return PlayableHandle_CompareVersion(self->m_Handle, other.m_Handle); }
    managed::Class* PCMReaderCallbackClass() { return g_PCMReaderCallbackClass; }
    managed::Class* PCMSetPositionCallbackClass() { return g_PCMSetPositionCallbackClass; }
    managed::Class* Experimental::Audio::SampleFramesHandlerClass() { return g_SampleFramesHandlerClass; }

    AudioClip* AudioClip_Create(managed::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                                managed::Delegate* reader, managed::Delegate* setPosition)
    {
        // The arguments are checked before the engine is called, so a refused call leaves no
        // half-made clip behind. Zero is refused along with negative values for length, channels
        // and frequency.
        if (name == nullptr)
            managed::RaiseNullReference(nullptr);
        if (lengthSamples <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Length of created clip must be larger than 0", nullptr));
        if (channels <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Number of channels in created clip must be greater than 0", nullptr));
        if (frequency <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Frequency in created clip must be greater than 0", nullptr));
        // The slot is static, so the calls of this function share one. The same pattern returns in
        // each forwarding function below.
        static InternalCallSlot construct{"VeltoEngine.AudioClip::Construct_Internal()"};
        auto* clip = static_cast<AudioClip*>(CallInternal<managed::Object*()>(construct));
        RequireReceiver(clip);
        // The callbacks are stored ahead of CreateUserSound, so that the hooks find them should
        // the engine ask for data or set the position while it creates the sound.
        clip->m_PCMReaderCallback = managed::DelegateCombine(clip->m_PCMReaderCallback, reader);
        clip->m_PCMSetPositionCallback = managed::DelegateCombine(clip->m_PCMSetPositionCallback, setPosition);
        static InternalCallSlot create{"VeltoEngine.AudioClip::CreateUserSound(System.String,System.Int32,System.Int32,System.Int32,System.Boolean)"};
        CallInternal<void(managed::Object*, managed::String*, int32_t, int32_t, int32_t, bool)>(create, clip, name, lengthSamples, channels, frequency, stream);
        return clip;
    }

    // Combining yields a delegate that has to be stored back, because delegates are not changed in
    // place. The add and remove functions below follow the same pattern, and the hooks read the
    // stored field.
    void Experimental::Audio::AudioSampleProvider_add_sampleFramesAvailable(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesAvailable = managed::DelegateCombine(self->sampleFramesAvailable, handler);
    }
    void Experimental::Audio::AudioSampleProvider_remove_sampleFramesAvailable(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesAvailable = managed::DelegateRemove(self->sampleFramesAvailable, handler);
    }
    void Experimental::Audio::AudioSampleProvider_add_sampleFramesOverflow(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesOverflow = managed::DelegateCombine(self->sampleFramesOverflow, handler);
    }
    void Experimental::Audio::AudioSampleProvider_remove_sampleFramesOverflow(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesOverflow = managed::DelegateRemove(self->sampleFramesOverflow, handler);
    }

    // The event is static, so there is no receiver to check, unlike the provider's events above.
    void AudioSettings_add_OnAudioConfigurationChanged(managed::Delegate* handler)
    {
        g_OnAudioConfigurationChanged = managed::DelegateCombine(g_OnAudioConfigurationChanged, handler);
    }

    void AudioSettings_remove_OnAudioConfigurationChanged(managed::Delegate* handler)
    {
        g_OnAudioConfigurationChanged = managed::DelegateRemove(g_OnAudioConfigurationChanged, handler);
    }

    void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        // Taken into a local, so the test and the call see the same list even if a handler adds or
        // removes handlers while it runs.
        managed::Delegate* handlers = g_OnAudioConfigurationChanged;
        if (handlers == nullptr)
            return;
        // A Boolean is a value argument, so the slot holds its address.
        void* args[] = {&deviceWasChanged};
        (void)managed::DelegateInvoke(handlers, args, nullptr);
    }

    // The per-update entry into the extension manager: the listener's extension, the tracked
    // source extensions and the stop check run from here.
    void AudioSettings_InvokeOnAudioManagerUpdate() { AudioExtensionManager_UpdateExtensions(); }

    // Attaches and starts the extensions a source needs as it begins to play. The spatializer
    // comes first, then the ambisonic decoder, and either may be absent without affecting the
    // other.
    void AudioSettings_InvokeOnAudioSourcePlay(AudioSource* source)
    {
        if (source == nullptr)
            managed::RaiseNullReference(nullptr);
        if (SourceExtension* spatializer = AudioExtensionManager_AttachSpatializer(source))
            AudioExtensionManager_PrepareForPlayback(spatializer);
        AudioClip* clip = AudioSource_get_clip(source);
        // The existence test has to come first: AudioClip_get_ambisonic raises for a null
        // receiver, and a source may have no clip.
        if (Object_op_Implicit(clip) && AudioClip_get_ambisonic(clip))
            if (SourceExtension* decoder = AudioExtensionManager_AttachAmbisonicDecoder(source))
                AudioExtensionManager_PrepareForPlayback(decoder);
    }

    // The extension manager converts this name to an id and compares it with the registered
    // definitions, so it decides which of them apply.
    managed::String* AudioSettings_GetSpatializerPluginName()
    {
        static InternalCallSlot slot{"VeltoEngine.AudioSettings::GetSpatializerPluginName()"};
        return static_cast<managed::String*>(CallInternal<managed::Object*()>(slot));
    }
    managed::String* AudioSettings_GetAmbisonicDecoderPluginName()
    {
        static InternalCallSlot slot{"VeltoEngine.AudioSettings::GetAmbisonicDecoderPluginName()"};
        return static_cast<managed::String*>(CallInternal<managed::Object*()>(slot));
    }

    // The accessors from here on share one shape: refuse a null receiver in managed terms, then
    // call the engine with the receiver as the first argument. The template's function type must
    // agree with the signature in the slot's name, since the call goes through an address found by
    // that name.
    float AudioSource_get_volume(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_volume()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }
    void AudioSource_set_volume(AudioSource* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_volume(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    float AudioSource_get_pitch(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_pitch()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }
    void AudioSource_set_pitch(AudioSource* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_pitch(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    AudioClip* AudioSource_get_clip(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_clip()"};
        return static_cast<AudioClip*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void AudioSource_set_clip(AudioSource* self, AudioClip* clip)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_clip(VeltoEngine.AudioClip)"};
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, clip);
    }
    // Only forwards the delay. The extensions are not attached here but in
    // AudioSettings_InvokeOnAudioSourcePlay.
    void AudioSource_Play(AudioSource* self, uint64_t delay)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::Play(System.UInt64)"};
        CallInternal<void(managed::Object*, uint64_t)>(slot, self, delay);
    }
    void AudioSource_Stop(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::Stop()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }
    bool AudioSource_get_isPlaying(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_isPlaying()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    // Prepares the decoder before the engine is asked to play, so it is already started and
    // tracked by then. The spatializer is not touched here. A clip that does not exist skips the
    // decoder and is still handed to the engine call.
    void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale)
    {
        RequireReceiver(self);
        if (Object_op_Implicit(clip) && AudioClip_get_ambisonic(clip))
            if (SourceExtension* decoder = AudioExtensionManager_AttachAmbisonicDecoder(self))
                AudioExtensionManager_PrepareForPlayback(decoder);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::PlayOneShotHelper(VeltoEngine.AudioClip,System.Single)"};
        CallInternal<void(managed::Object*, managed::Object*, float)>(slot, self, clip, volumeScale);
    }
    bool AudioSource_get_loop(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_loop()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void AudioSource_set_loop(AudioSource* self, bool value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_loop(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, value);
    }
    // The internal call is named get_spatializeInternal, unlike the member.
    // AudioExtensionManager_AttachSpatializer asks this first and does nothing for a source that
    // answers false.
    bool AudioSource_get_spatialize(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_spatializeInternal()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void AudioSource_set_maxDistance(AudioSource* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_maxDistance(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    // The upper bound for the index that the three ReadExtension functions take.
    // TransferPendingProperties walks from 0 up to this count.
    int32_t AudioSource_GetNumExtensionProperties(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::GetNumExtensionProperties()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    float AudioSource_ReadExtensionPropertyValue(AudioSource* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::ReadExtensionPropertyValue(System.Int32)"};
        return CallInternal<float(managed::Object*, int32_t)>(slot, self, index);
    }
    int32_t AudioListener_GetNumExtensionProperties(AudioListener* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::GetNumExtensionProperties()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    float AudioListener_ReadExtensionPropertyValue(AudioListener* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::ReadExtensionPropertyValue(System.Int32)"};
        return CallInternal<float(managed::Object*, int32_t)>(slot, self, index);
    }
    // The result may be null, and AudioExtensionManager_UpdateExtensions then passes over the
    // listener's part.
    AudioListener* AudioExtensionManager_GetAudioListener()
    {
        static InternalCallSlot slot{"VeltoEngine.AudioExtensionManager::GetAudioListener()"};
        return static_cast<AudioListener*>(CallInternal<managed::Object*()>(slot));
    }
    float AudioClip_get_length(AudioClip* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioClip::get_length()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }
    bool AudioClip_get_ambisonic(AudioClip* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioClip::get_ambisonic()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }

    // The provider is identified by its id and not by a receiver, so there is no null check here
    // and the object goes to the engine as given.
    void Experimental::Audio::AudioSampleProvider_InternalSetScriptingPtr(uint32_t id, managed::Object* object)
    {
        static InternalCallSlot slot{"VeltoEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,System.Object)"};
        CallInternal<void(uint32_t, managed::Object*)>(slot, id, object);
    }

    // ---- Extension properties and creation ----
    PropertyName AudioSource_ReadExtensionName(AudioSource* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionName(VeltoEngine.AudioSource,System.Int32,VeltoEngine.PropertyName&)"};
        // The engine writes the struct through a pointer instead of returning it. The id starts at
        // 0, so the result is defined even if the call writes nothing.
        PropertyName result{0};
        CallInternal<void(managed::Object*, int32_t, int32_t*)>(slot, self, index, &result.id);
        return result;
    }
    PropertyName AudioSource_ReadExtensionPropertyName(AudioSource* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName(VeltoEngine.AudioSource,System.Int32,VeltoEngine.PropertyName&)"};
        PropertyName result{0};
        CallInternal<void(managed::Object*, int32_t, int32_t*)>(slot, self, index, &result.id);
        return result;
    }
    void AudioSource_ClearExtensionProperties(AudioSource* self, PropertyName extensionName)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties(VeltoEngine.AudioSource,VeltoEngine.PropertyName&)"};
        // The name goes in by the address of this function's own copy, matching the reference
        // parameter in the signature.
        CallInternal<void(managed::Object*, const int32_t*)>(slot, self, &extensionName.id);
    }
    PropertyName AudioListener_ReadExtensionName(AudioListener* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::INTERNAL_CALL_ReadExtensionName(VeltoEngine.AudioListener,System.Int32,VeltoEngine.PropertyName&)"};
        PropertyName result{0};
        CallInternal<void(managed::Object*, int32_t, int32_t*)>(slot, self, index, &result.id);
        return result;
    }
    PropertyName AudioListener_ReadExtensionPropertyName(AudioListener* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName(VeltoEngine.AudioListener,System.Int32,VeltoEngine.PropertyName&)"};
        PropertyName result{0};
        CallInternal<void(managed::Object*, int32_t, int32_t*)>(slot, self, index, &result.id);
        return result;
    }
    // The listener's counterpart of AudioSource_ClearExtensionProperties;
    // TransferPendingProperties receives one or the other as its clear step.
    void AudioListener_ClearExtensionProperties(AudioListener* self, PropertyName extensionName)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties(VeltoEngine.AudioListener,VeltoEngine.PropertyName&)"};
        CallInternal<void(managed::Object*, const int32_t*)>(slot, self, &extensionName.id);
    }

    namespace
    {
        // A new scriptable object of the type, kept only when it is an extension of the class.
        template <class Extension>
        Extension* NewExtension(managed::Object* extensionType)
        {
            // A definition without a type leads here with null, which simply means that there is
            // no extension to create.
            if (extensionType == nullptr)
                return nullptr;
            ScriptableObject* created = ScriptableObject_CreateInstance(extensionType);
            // The type comes from a registered definition and may name some other scriptable
            // object, so its class is checked before the cast below relies on it.
            if (created == nullptr || !managed::ObjectIsInstanceOf(created, managed::ClassOf<Extension>()))
                return nullptr;
            return static_cast<Extension*>(static_cast<managed::Object*>(created));
        }
    }

    SourceExtension* AudioSource_CreateSpatializerExtension(AudioSource* self, managed::Object* extensionType)
    {
        RequireReceiver(self);
        // An extension that is already attached is kept and the type argument is then ignored, so
        // repeated calls give the same object. When creation fails the field stays null, and so
        // does the result.
        if (self->spatializerExtension == nullptr)
            if (SourceExtension* extension = NewExtension<SourceExtension>(extensionType))
            {
                // Must be -1 before the extension can reach AudioExtensionManager_TrackExtension,
                // which reads another value as "already in the list".
                extension->m_ExtCollectionIndex = -1;
                self->spatializerExtension = extension;
            }
        return self->spatializerExtension;
    }
    // The same steps for the second field, so a source can hold a spatializer and a decoder side
    // by side.
    SourceExtension* AudioSource_CreateAmbisonicExtension(AudioSource* self, managed::Object* extensionType)
    {
        RequireReceiver(self);
        if (self->ambisonicExtension == nullptr)
            if (SourceExtension* extension = NewExtension<SourceExtension>(extensionType))
            {
                extension->m_ExtCollectionIndex = -1;
                self->ambisonicExtension = extension;
            }
        return self->ambisonicExtension;
    }
    ListenerExtension* AudioListener_CreateSpatializerExtension(AudioListener* self, managed::Object* extensionType)
    {
        RequireReceiver(self);
        // No list index is set, because listener extensions are not in the update list;
        // UpdateExtensions reaches this one through the listener.
        if (self->spatializerExtension == nullptr)
            self->spatializerExtension = NewExtension<ListenerExtension>(extensionType);
        return self->spatializerExtension;
    }

    // ---- Definitions ----
    ExtensionDefinition* NewExtensionDefinition(const char* assemblyName, const char* nameSpace, const char* typeName)
    {
        // Only the three names are filled in. The type is looked up when
        // ExtensionDefinition_ResolveType is first asked for it, so a definition can be registered
        // before its assembly is needed.
        auto* definition = static_cast<ExtensionDefinition*>(managed::ObjectNew(managed::ClassOf<ExtensionDefinition>()));
        definition->assemblyName = managed::StringNew(assemblyName);
        definition->extensionNamespace = managed::StringNew(nameSpace);
        definition->extensionTypeName = managed::StringNew(typeName);
        return definition;
    }
    managed::Object* ExtensionDefinition_ResolveType(ExtensionDefinition* self)
    {
        RequireReceiver(self);
        // A type found once is kept in the definition, and later calls skip the lookup.
        if (self->extensionType != nullptr)
            return self->extensionType;
        // The copy is made before the UTF-8 buffer is freed, as the buffer is the caller's to
        // release.
        auto text = [](managed::String* string) {
            char* utf8 = managed::StringToUtf8(string);
            std::string result(utf8);
            managed::FreeText(utf8);
            return result;
        };
        const std::string nameSpace = text(self->extensionNamespace);
        const std::string typeName = text(self->extensionTypeName);
        // With the namespace "Game.Sound", the type "Echo" and the assembly "GameCode" this gives
        // "Game.Sound.Echo, GameCode".
        const std::string qualified = nameSpace + "." + typeName + ", " + text(self->assemblyName);
        managed::Class* klass = managed::ClassFromAssemblyQualifiedName(qualified.c_str());
        // When the qualified name finds nothing, the same namespace and type name are tried in
        // this module's own image, whatever assembly the definition names.
        if (klass == nullptr)
            klass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.AudioModule.dll"), nameSpace.c_str(), typeName.c_str());
        self->extensionType = managed::ClassGetSystemType(klass);
        return self->extensionType;
    }
    SpatializerExtensionDefinition* NewSpatializerExtensionDefinition(const char* pluginName, ExtensionDefinition* definition)
    {
        auto* result = static_cast<SpatializerExtensionDefinition*>(managed::ObjectNew(managed::ClassOf<SpatializerExtensionDefinition>()));
        // The plug-in name is converted to an id once, here, so matching a definition later is a
        // comparison of two integers.
        result->spatializerName = PropertyNameOf(pluginName);
        result->definition = definition;
        return result;
    }
    // Like the spatializer's definition, but of its own class, because its name is compared with
    // the ambisonic decoder plug-in and it is kept in a separate list.
    AmbisonicExtensionDefinition* NewAmbisonicExtensionDefinition(const char* pluginName, ExtensionDefinition* definition)
    {
        auto* result = static_cast<AmbisonicExtensionDefinition*>(managed::ObjectNew(managed::ClassOf<AmbisonicExtensionDefinition>()));
        result->ambisonicPluginName = PropertyNameOf(pluginName);
        result->definition = definition;
        return result;
    }
    // Appends to the sources' list. The definition is kept alive by the list's handle until
    // AudioExtensionManager_Reset, and registering it twice stores it twice.
    void AudioExtensionManager_AddSpatializerDefinition(SpatializerExtensionDefinition* definition)
    {
        RequireReceiver(definition);
        g_SourceSpatializerDefinitions.Add(definition);
    }
    // Takes the same class of definition as the function above but feeds the listener's list, so a
    // plug-in that serves both sides is registered with each.
    void AudioExtensionManager_AddListenerSpatializerDefinition(SpatializerExtensionDefinition* definition)
    {
        RequireReceiver(definition);
        g_ListenerSpatializerDefinitions.Add(definition);
    }
    void AudioExtensionManager_AddAmbisonicDefinition(AmbisonicExtensionDefinition* definition)
    {
        RequireReceiver(definition);
        g_SourceAmbisonicDefinitions.Add(definition);
    }

    // ---- The manager ----
    void AudioExtensionManager_EnsureBuiltinDefinitions()
    {
        if (g_BuiltinDefinitionsRegistered)
            return;
        // Set before the calls below, so a call that comes back here while they run returns at
        // once.
        g_BuiltinDefinitionsRegistered = true;
        // The plug-in names are read as an extension package would read them; no extension is built in.
        (void)AudioSettings_GetSpatializerPluginName();
        (void)AudioSettings_GetAmbisonicDecoderPluginName();
    }

    // Finds or creates the source's spatializer extension. The result is null when the source is
    // not spatialized or when no definition both matches the current plug-in and yields an
    // extension.
    SourceExtension* AudioExtensionManager_AttachSpatializer(AudioSource* source)
    {
        if (source == nullptr)
            managed::RaiseNullReference(nullptr);
        // Comes before the look at the existing extension, so a source whose spatialize setting
        // was switched off gets null even if one is still attached.
        if (!AudioSource_get_spatialize(source))
            return nullptr;
        if (source->spatializerExtension != nullptr)
            return source->spatializerExtension;
        AudioExtensionManager_EnsureBuiltinDefinitions();
        for (size_t i = 0; i < g_SourceSpatializerDefinitions.Size(); ++i)
        {
            auto* definition = static_cast<SpatializerExtensionDefinition*>(g_SourceSpatializerDefinitions.At(i));
            // Definitions for other plug-ins are passed over. The current name is asked for again
            // at each entry and compared by id.
            if (definition->spatializerName.id != PropertyNameOf(AudioSettings_GetSpatializerPluginName()).id)
                continue;
            managed::Object* type = definition->definition != nullptr ? ExtensionDefinition_ResolveType(definition->definition) : nullptr;
            SourceExtension* extension = AudioSource_CreateSpatializerExtension(source, type);
            // A matching definition that cannot produce an extension does not end the search; a
            // later one for the same plug-in may still work.
            if (extension == nullptr)
                continue;
            extension->m_audioSource = source;
            source->spatializerExtension = extension;
            // Runs once the extension knows its source, so a WriteProperty override can already
            // use it. An extension that was attached earlier returns above and does not come
            // through here again.
            TransferPendingProperties<AudioSource>(source, extension, 0, g_SourceExtensionName, TypeShortName(type), &AudioSource_GetNumExtensionProperties,
                                                   &AudioSource_ReadExtensionName, &AudioSource_ReadExtensionPropertyName,
                                                   &AudioSource_ReadExtensionPropertyValue, &AudioSource_ClearExtensionProperties);
            return extension;
        }
        return nullptr;
    }

    ListenerExtension* AudioExtensionManager_AttachSpatializer(AudioListener* listener)
    {
        if (listener == nullptr)
            managed::RaiseNullReference(nullptr);
        // Unlike a source, the listener has no spatialize switch to ask; an extension that exists
        // is returned at once.
        if (listener->spatializerExtension != nullptr)
            return listener->spatializerExtension;
        AudioExtensionManager_EnsureBuiltinDefinitions();
        for (size_t i = 0; i < g_ListenerSpatializerDefinitions.Size(); ++i)
        {
            auto* definition = static_cast<SpatializerExtensionDefinition*>(g_ListenerSpatializerDefinitions.At(i));
            const int32_t name = definition->spatializerName.id;
            // A listener extension may belong to either plug-in, so both names are accepted,
            // whereas a source's spatializer must match the spatializer plug-in.
            if (name != PropertyNameOf(AudioSettings_GetSpatializerPluginName()).id && name != PropertyNameOf(AudioSettings_GetAmbisonicDecoderPluginName()).id)
                continue;
            managed::Object* type = definition->definition != nullptr ? ExtensionDefinition_ResolveType(definition->definition) : nullptr;
            ListenerExtension* extension = AudioListener_CreateSpatializerExtension(listener, type);
            if (extension == nullptr)
                continue;
            extension->m_audioListener = listener;
            listener->spatializerExtension = extension;
            // The kind is 1 for the listener, and it has a cached name of its own, so its
            // properties are not mixed up with those of the sources.
            TransferPendingProperties<AudioListener>(listener, extension, 1, g_ListenerExtensionName, TypeShortName(type),
                                                     &AudioListener_GetNumExtensionProperties, &AudioListener_ReadExtensionName,
                                                     &AudioListener_ReadExtensionPropertyName, &AudioListener_ReadExtensionPropertyValue,
                                                     &AudioListener_ClearExtensionProperties);
            return extension;
        }
        return nullptr;
    }

    // Finds or creates the source's ambisonic extension. It does not look at the clip; the callers
    // in this file check first that the clip is ambisonic. No pending properties are transferred
    // here.
    SourceExtension* AudioExtensionManager_AttachAmbisonicDecoder(AudioSource* source)
    {
        if (source == nullptr)
            managed::RaiseNullReference(nullptr);
        if (source->ambisonicExtension != nullptr)
            return source->ambisonicExtension;
        AudioExtensionManager_EnsureBuiltinDefinitions();
        for (size_t i = 0; i < g_SourceAmbisonicDefinitions.Size(); ++i)
        {
            auto* definition = static_cast<AmbisonicExtensionDefinition*>(g_SourceAmbisonicDefinitions.At(i));
            if (definition->ambisonicPluginName.id != PropertyNameOf(AudioSettings_GetAmbisonicDecoderPluginName()).id)
                continue;
            managed::Object* type = definition->definition != nullptr ? ExtensionDefinition_ResolveType(definition->definition) : nullptr;
            SourceExtension* extension = AudioSource_CreateAmbisonicExtension(source, type);
            // The first definition that matches decides: if it yields no extension the search
            // ends, while the spatializer searches go on to the next one.
            if (extension == nullptr)
                return nullptr;
            extension->m_audioSource = source;
            source->ambisonicExtension = extension;
            return extension;
        }
        return nullptr;
    }

    // Starts the extension and then puts it in the update list. If StartPlayback raises, the
    // exception leaves before the extension is tracked, so it is not updated.
    void AudioExtensionManager_PrepareForPlayback(SourceExtension* extension)
    {
        if (extension == nullptr)
            return;
        (void)InvokeExtension(extension, g_StartPlayback, nullptr);
        AudioExtensionManager_TrackExtension(extension);
    }

    void AudioExtensionManager_TrackExtension(SourceExtension* extension)
    {
        if (extension == nullptr)
            managed::RaiseNullReference(nullptr);
        AudioExtensionManager_EnsureBuiltinDefinitions();
        // An extension that is already listed stays where it is. Playing a source twice therefore
        // starts its extension twice but lists it once, and it is updated once per round.
        if (extension->m_ExtCollectionIndex != -1)
            return;
        g_SourceExtensionsToUpdate.Add(extension);
        // The new entry is the last one: with three extensions tracked before, the fourth gets
        // index 3.
        extension->m_ExtCollectionIndex = int32_t(g_SourceExtensionsToUpdate.Size() - 1);
    }

    // Swaps the last entry into the removed one's slot: constant time, nothing shifts.
    void AudioExtensionManager_UntrackExtension(SourceExtension* extension)
    {
        if (extension == nullptr)
            managed::RaiseNullReference(nullptr);
        const int32_t index = extension->m_ExtCollectionIndex;
        std::vector<managed::GCHandle>& handles = g_SourceExtensionsToUpdate.handles;
        // The entry must really be this extension. The index may be -1, or left over from before
        // AudioExtensionManager_Reset emptied the list, and a blind removal would then drop
        // someone else's entry.
        if (index >= 0 && size_t(index) < handles.size() && g_SourceExtensionsToUpdate.At(size_t(index)) == extension)
        {
            // With A, B, C, D in the list and B leaving from index 1, D moves into slot 1, the
            // list becomes A, D, C, and D's index is rewritten from 3 to 1.
            managed::GCHandleFree(handles[size_t(index)]);
            handles[size_t(index)] = handles.back();
            handles.pop_back();
            // When the last entry itself was removed, its slot is gone after the pop and no other
            // entry has moved, so there is no index to rewrite.
            if (size_t(index) < handles.size())
                static_cast<SourceExtension*>(g_SourceExtensionsToUpdate.At(size_t(index)))->m_ExtCollectionIndex = index;
        }
        // Set whether or not an entry was found, so the extension can be tracked again afterwards.
        extension->m_ExtCollectionIndex = -1;
    }

    // One round of updates: the listener's extension first, attached here if it has none yet, then
    // the tracked source extensions, then a part of the stop check. An exception from an extension
    // ends the round at that point.
    void AudioExtensionManager_UpdateExtensions()
    {
        AudioExtensionManager_EnsureBuiltinDefinitions();
        if (AudioListener* listener = AudioExtensionManager_GetAudioListener())
            if (ListenerExtension* extension = AudioExtensionManager_AttachSpatializer(listener))
                (void)InvokeExtension(extension, g_UpdateExtension[1], nullptr);

        // The size is read again at each step, because an extension's update can change the list;
        // entries added meanwhile get their turn in the same round.
        for (size_t i = 0; i < g_SourceExtensionsToUpdate.Size(); ++i)
            (void)InvokeExtension(g_SourceExtensionsToUpdate.At(i), g_UpdateExtension[0], nullptr);

        // The stop check, spread over updates: n / 8 + 1 entries in cyclic order from where the
        // last update stopped; an extension whose source is gone, disabled or silent stops and leaves.
        const size_t count = g_SourceExtensionsToUpdate.Size();
        // The list may have shrunk since the last round, which can leave the cursor past its end.
        if (size_t(g_NextStopIndex) >= count)
            g_NextStopIndex = 0;
        if (count == 0)
            return;
        // With 7 extensions one is checked per round, with 20 it is 20 / 8 + 1 = 3. A stopped
        // source may therefore go on being updated for a few rounds before its extension leaves.
        for (size_t checked = 0; checked < count / 8 + 1; ++checked)
        {
            // Taken anew for each entry, since the removal below shortens the list while the
            // number of checks was fixed before the loop.
            const size_t size = g_SourceExtensionsToUpdate.Size();
            if (size == 0)
                break;
            if (size_t(g_NextStopIndex) >= size)
                g_NextStopIndex = 0;
            auto* extension = static_cast<SourceExtension*>(g_SourceExtensionsToUpdate.At(size_t(g_NextStopIndex)));
            AudioSource* source = extension->m_audioSource;
            // The order matters: the existence test guards the two calls after it, which need a
            // source that is still there.
            if (Object_op_Implicit(source) && Behaviour_get_enabled(source) && AudioSource_get_isPlaying(source))
            {
                // The cursor moves on only past an entry that stays, and wraps at the end: in a
                // list of 5, index 4 is followed by 0. After a removal it stays put, because the
                // former last entry now sits in that slot and has not been looked at yet.
                g_NextStopIndex = int32_t((size_t(g_NextStopIndex) + 1) % size);
                continue;
            }
            (void)InvokeExtension(extension, g_StopPlayback, nullptr);
            // Taken out after StopPlayback, the same order that SourceExtension_OnDestroy uses.
            AudioExtensionManager_UntrackExtension(extension);
        }
    }

    int32_t AudioExtensionManager_GetTrackedExtensionCount() { return int32_t(g_SourceExtensionsToUpdate.Size()); }
    // Gives null for an index outside the list. Positions are not stable, since a removal moves
    // the last entry into the gap.
    SourceExtension* AudioExtensionManager_GetTrackedExtension(int32_t index)
    {
        if (index < 0 || size_t(index) >= g_SourceExtensionsToUpdate.Size())
            return nullptr;
        return static_cast<SourceExtension*>(g_SourceExtensionsToUpdate.At(size_t(index)));
    }
    int32_t AudioExtensionManager_GetNextStopIndex() { return g_NextStopIndex; }
    // Empties the definitions and the update list and frees their handles. StopPlayback is not
    // run, and the extensions keep their attachment and their old list index. The configuration
    // event's handlers and the class records are not touched.
    void AudioExtensionManager_Reset()
    {
        g_ListenerSpatializerDefinitions.Clear();
        g_SourceSpatializerDefinitions.Clear();
        g_SourceAmbisonicDefinitions.Clear();
        g_SourceExtensionsToUpdate.Clear();
        g_NextStopIndex = 0;
        // Lets the next use run the registration step again, and the zeroed names below make the
        // next transfer convert its extension name afresh.
        g_BuiltinDefinitionsRegistered = false;
        g_SourceExtensionName = PropertyName{0};
        g_ListenerExtensionName = PropertyName{0};
    }
}

void RegisterAudioModuleImage()
{
    // The flag outlives a runtime shutdown within the process, so the contents are registered at
    // most once however often this is called.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // Hands over the declaring function under the image's name. ExtensionDefinition_ResolveType
    // looks the image up by the same text, so the two must stay alike.
    managed::RegisterImageContents("VeltoEngine.AudioModule.dll", &VeltoEngine::DeclareAudioModule);
}
