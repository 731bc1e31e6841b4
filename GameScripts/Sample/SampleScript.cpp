#include "GameScripts/Sample/SampleScript.h"

#include "GameScripts/Sample/SampleUIScripts.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace Sample
{
    namespace
    {
        class SampleScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            VeltoEngine::GameObject* m_Spawned;
            VeltoEngine::Events::VeltoEvent1* onScore;  // a Sample.ScoreEvent; the scene stores its persistent call
            managed::String* m_WebBase;  // the server the web coroutine talks to (VELTO_SAMPLE_WEB_URL)
        };
        void Log(const char* message);

        managed::String* EnvironmentVariable(const char* name)
        {
            managed::Method* get = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "Environment"), "GetEnvironmentVariable", 1);
            void* args[] = {managed::StringNew(name)};
            managed::Object* exception = nullptr;
            managed::Object* value = managed::RuntimeInvoke(get, nullptr, args, &exception);
            return exception == nullptr ? static_cast<managed::String*>(value) : nullptr;
        }

        std::string Text(managed::String* string)
        {
            if (string == nullptr)
                return "null";
            char* utf8 = managed::StringToUtf8(string);
            std::string text(utf8);
            managed::FreeText(utf8);
            return text;
        }

        managed::String* WebUrl(managed::String* base, const char* path) { return managed::StringNew((Text(base) + path).c_str()); }

        // One line per finished request: its code, its error text when it failed, and the last line
        // of the text it received.
        void LogWebResult(const char* what, VeltoEngine::Networking::VeltoWebRequest* request)
        {
            using namespace VeltoEngine::Networking;
            std::string line = std::string("SampleScript: web ") + what + " " + std::to_string(VeltoWebRequest_get_responseCode(request));
            if (VeltoWebRequest_get_isNetworkError(request))
                line += " network error";
            if (managed::String* error = VeltoWebRequest_get_error(request))
                line += " error \"" + Text(error) + "\"";
            if (DownloadHandler* download = VeltoWebRequest_get_downloadHandler(request); download != nullptr && download->m_Ptr != nullptr)
            {
                std::string text = Text(DownloadHandler_get_text(download));
                text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
                line += " text \"" + text + "\"";
            }
            Log(line.c_str());
        }

        // With VELTO_SAMPLE_WEB_URL set, Start runs this: a GET of "/text", a form POST to "/echo", a
        // GET of "/missing" and a GET of "/stall" aborted three frames after it was sent, each waited
        // on and logged, then "SampleScript: web done".
        managed::Iterator WebRequests(SampleScript* self)
        {
            using namespace VeltoEngine::Networking;
            VeltoWebRequest* get = VeltoWebRequest_Get(WebUrl(self->m_WebBase, "/text"));
            co_yield VeltoWebRequest_SendWebRequest(get);
            LogWebResult("GET", get);
            VeltoWebRequest_Dispose(get);

            VeltoEngine::WWWForm* form = VeltoEngine::WWWForm_New();
            VeltoEngine::WWWForm_AddField(form, managed::StringNew("greeting"), managed::StringNew("hello world & more"));
            VeltoWebRequest* post = VeltoWebRequest_PostForm(WebUrl(self->m_WebBase, "/echo"), form);
            co_yield VeltoWebRequest_SendWebRequest(post);
            LogWebResult("POST", post);
            VeltoWebRequest_Dispose(post);

            VeltoWebRequest* missing = VeltoWebRequest_Get(WebUrl(self->m_WebBase, "/missing"));
            co_yield VeltoWebRequest_SendWebRequest(missing);
            LogWebResult("GET", missing);
            VeltoWebRequest_Dispose(missing);

            VeltoWebRequest* stalled = VeltoWebRequest_Get(WebUrl(self->m_WebBase, "/stall"));
            managed::Object* operation = VeltoWebRequest_SendWebRequest(stalled);
            for (int frame = 0; frame < 3; ++frame)
                co_yield nullptr;
            VeltoWebRequest_Abort(stalled);
            co_yield operation;
            LogWebResult("stalled GET", stalled);
            VeltoWebRequest_Dispose(stalled);
            Log("SampleScript: web done");
        }

        // Turns its object a quarter about y each Update and logs the Euler angles it arrives at.
        class Spinner : public VeltoEngine::MonoBehaviour
        {
        };

        void Log(const char* message) { VeltoEngine::Debug_Log(managed::StringNew(message)); }

        std::string SceneName(VeltoEngine::Scene scene) { return Text(VeltoEngine::Scene_get_name(&scene)); }

        // The handlers Awake subscribes: one logged line each time they run.
        void OnSceneLoaded(VeltoEngine::Scene scene, VeltoEngine::LoadSceneMode mode)
        {
            Log(("sceneLoaded " + SceneName(scene) + " " + std::to_string(int(mode))).c_str());
        }
        void OnActiveSceneChanged(VeltoEngine::Scene previous, VeltoEngine::Scene next)
        {
            Log(("activeSceneChanged " + SceneName(previous) + " -> " + SceneName(next)).c_str());
        }
        bool OnWantsToQuit()
        {
            Log("wantsToQuit");
            return true;
        }
        void OnQuitting() { Log("quitting"); }
        void OnPosted(managed::Object*) { Log("posted callback ran"); }

        managed::Delegate* Handler(managed::Class* delegateClass, const char* name, int parameters)
        {
            managed::Class* script = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "Sample", "SampleScript");
            return managed::DelegateNew(delegateClass, nullptr, managed::ClassGetMethodFromName(script, name, parameters));
        }

        // Keeps its object across scene loads and listens to the scene and quit events.
        void Awake(SampleScript* self)
        {
            using namespace VeltoEngine;
            Log("SampleScript: Awake");
            Object_DontDestroyOnLoad(Component_get_gameObject(self));
            SceneManager_add_sceneLoaded(Handler(SceneManager_SceneLoadedClass(), "OnSceneLoaded", 2));
            SceneManager_add_activeSceneChanged(Handler(SceneManager_ActiveSceneChangedClass(), "OnActiveSceneChanged", 2));
            Application_add_wantsToQuit(Handler(Application_WantsToQuitClass(), "OnWantsToQuit", 0));
            Application_add_quitting(Handler(Application_QuittingClass(), "OnQuitting", 0));
        }
        // The score event's persistent call (stored in the scene with its fixed argument).
        void OnScore(SampleScript*, int32_t score) { Log(("SampleScript: OnScore(" + std::to_string(score) + ")").c_str()); }
        // The run-time listener Start adds: logs the raised score.
        void ShowScore(SampleScript*, int32_t score) { Log(std::to_string(score).c_str()); }
        // Logs how many components the scene's "Quad" has, spawns a game object with a Spinner under
        // this one (its local pose kept), logs whether the child query finds that spinner, and starts
        // the coroutine that destroys it again.
        void Start(SampleScript* self)
        {
            using namespace VeltoEngine;
            Log("SampleScript: Start");
            // One callback for the main thread's synchronization context: it runs in a later frame.
            auto* context = static_cast<managed::SynchronizationContextObject*>(managed::SynchronizationContextGetCurrent());
            if (context != nullptr)
                context->Post(Handler(managed::GetCoreClass("System.Threading", "SendOrPostCallback"), "OnPosted", 1), nullptr);
            // The scene's "Quad" carries its transform, mesh collider, mesh filter and mesh renderer.
            GameObject* quad = GameObject_Find(managed::StringNew("Quad"));
            managed::Array* quadComponents = quad != nullptr ? GameObject_GetComponents<Component>(quad) : nullptr;
            Log(("Quad: " + std::to_string(quadComponents != nullptr ? quadComponents->Length() : 0) + " components").c_str());
            self->m_Spawned = GameObject_New(managed::StringNew("Spawned"));
            Spinner* spinner = GameObject_AddComponent<Spinner>(self->m_Spawned);
            Transform_SetParent(GameObject_get_transform(self->m_Spawned), Component_get_transform(self), false);
            Log(spinner != nullptr && Component_GetComponentInChildren<Spinner>(self) == spinner ? "True" : "False");
            (void)MonoBehaviour_StartCoroutine(self, managed::StringNew("DestroySpawned"));
            self->m_WebBase = EnvironmentVariable("VELTO_SAMPLE_WEB_URL");
            if (self->m_WebBase != nullptr)
                (void)MonoBehaviour_StartCoroutine(self, managed::StringNew("WebRequests"));
            if (self->onScore != nullptr)
            {
                managed::Class* int32 = managed::GetCoreClass("System", "Int32");
                managed::Class* action = managed::ClassInflate(Events::VeltoAction1Definition(), &int32, 1);
                managed::Method* show = managed::ClassGetMethodFromName(managed::ObjectGetClass(self), "ShowScore", 1);
                Events::VeltoEvent1_AddListener(self->onScore, managed::DelegateNew(action, self, show));
            }
        }
        // One frame later destroys the spawned object; the frame after, its handle equals null and
        // reports instance id 0.
        managed::Iterator DestroySpawned(SampleScript* self)
        {
            using namespace VeltoEngine;
            co_yield nullptr;
            Object_Destroy(self->m_Spawned);
            co_yield nullptr;
            Log(Object_op_Equality(self->m_Spawned, nullptr) ? "True" : "False");
            Log(std::to_string(Object_GetInstanceID(self->m_Spawned)).c_str());
        }
        void SpinnerUpdate(Spinner* self)
        {
            using namespace VeltoEngine;
            Transform* transform = Component_get_transform(self);
            Transform_Rotate(transform, 0.0f, 90.0f, 0.0f);
            Vector3 angles = Transform_get_eulerAngles(transform);
            Debug_Log(Vector3_ToString(&angles));
        }
        // Each Update moves the object half a unit along forward turned a quarter about y (to the
        // right) and logs where it stands; the second loads the scene "Second" (the object stays, and
        // so do the scene's "Crate", "Ground" and "Speaker"), the third logs whether it has arrived
        // at (1.5, 0, 0).
        void Update(SampleScript* self)
        {
            using namespace VeltoEngine;
            Log("SampleScript: Update");
            if (self->m_Updates == 0 && self->onScore != nullptr)
                Events::VeltoEvent1_InvokeWith(self->onScore, int32_t(1));
            Transform* transform = Component_get_transform(self);
            const Vector3 step = Vector3_op_Multiply(Quaternion_op_MultiplyVector(Quaternion_Euler(0, 90, 0), Vector3_get_forward()), 0.5f);
            Vector3 position = Vector3_op_Addition(Transform_get_position(transform), step);
            Transform_set_position(transform, position);
            Debug_Log(Vector3_ToString(&position));
            if (self->m_Updates == 1)
            {
                // The physics and sound samples go along: the crate lands on its ground and the
                // speaker's tone plays on in "Second".
                for (const char* name : {"Crate", "Ground", "Speaker"})
                    if (GameObject* kept = GameObject_Find(managed::StringNew(name)); kept != nullptr)
                        Object_DontDestroyOnLoad(kept);
                SceneManager_LoadScene(managed::StringNew("Second"));
            }
            if (++self->m_Updates == 3)
                Log(Vector3_op_Equality(Transform_get_position(transform), Vector3{1.5f, 0, 0}) ? "True" : "False");
        }
        void OnApplicationFocus(SampleScript*, bool focus) { Log(focus ? "SampleScript: OnApplicationFocus(True)" : "SampleScript: OnApplicationFocus(False)"); }
        void OnApplicationPause(SampleScript*, bool paused) { Log(paused ? "SampleScript: OnApplicationPause(True)" : "SampleScript: OnApplicationPause(False)"); }

        // The crate of the sample scene: a falling box that tells when it lands.
        class CrateScript : public VeltoEngine::MonoBehaviour
        {
        };

        // The Collision class of the physics module (null when that assembly is not loaded).
        managed::Class* g_CollisionClass = nullptr;

        void CrateOnCollisionEnter(CrateScript*, managed::Object* argument)
        {
            Log("Crate: OnCollisionEnter");
            if (argument == nullptr || g_CollisionClass == nullptr || managed::ObjectGetClass(argument) != g_CollisionClass)
                return;
            auto* collision = static_cast<VeltoEngine::Collision*>(argument);
            std::string other = "nothing";
            if (VeltoEngine::Collider* collider = VeltoEngine::Collision_get_collider(collision))
            {
                char* name = managed::StringToUtf8(VeltoEngine::Object_get_name(collider));
                other = name != nullptr ? name : "";
                managed::FreeText(name);
            }
            const int32_t contacts = VeltoEngine::Collision_get_contactCount(collision);
            Log(("Crate: landed on " + other + ", " + std::to_string(contacts) + (contacts == 1 ? " contact" : " contacts")).c_str());
        }

        // In Start the crate looks down and names what is below it.
        void CrateStart(CrateScript* self)
        {
            VeltoEngine::Transform* transform = VeltoEngine::Component_get_transform(self);
            VeltoEngine::RaycastHit hit{};
            if (transform == nullptr || !VeltoEngine::Physics_Raycast(VeltoEngine::Transform_get_position(transform), VeltoEngine::Vector3{0, -1, 0}, &hit))
            {
                Log("Crate: ray down hits nothing");
                return;
            }
            std::string name = "nothing";
            if (VeltoEngine::Collider* collider = VeltoEngine::RaycastHit_get_collider(&hit))
            {
                char* text = managed::StringToUtf8(VeltoEngine::Object_get_name(collider));
                name = text != nullptr ? text : "";
                managed::FreeText(text);
            }
            Log(("Crate: ray down hits " + name).c_str());
        }

        void DeclareSampleAssembly(managed::Image* image)
        {
            managed::Image* physics = managed::ImageFromName("VeltoEngine.PhysicsModule.dll");
            g_CollisionClass = physics != nullptr ? managed::ClassFromName(physics, "VeltoEngine", "Collision") : nullptr;
            auto crate = managed::DeclareClass<CrateScript>(image, "Sample", "CrateScript", managed::ClassOf<VeltoEngine::MonoBehaviour>());
            crate.InstanceMethod<&CrateStart>("Start", managed::kMethodPrivate);
            crate.InstanceMethod<&CrateOnCollisionEnter>("OnCollisionEnter", managed::kMethodPrivate)
                .Param(0, g_CollisionClass != nullptr ? g_CollisionClass : managed::GetCoreClass("System", "Object"));
            managed::Class* int32 = managed::GetCoreClass("System", "Int32");
            managed::Class* scoreEvent = managed::DeclareDerivedClass(image, "Sample", "ScoreEvent",
                                                                      managed::ClassInflate(VeltoEngine::Events::VeltoEvent1Definition(), &int32, 1),
                                                                      managed::kClassPublic | managed::kClassSerializable)
                                             .Get();
            auto script = managed::DeclareClass<SampleScript>(image, "Sample", "SampleScript", managed::ClassOf<VeltoEngine::MonoBehaviour>());
            script.FieldOf("onScore", &SampleScript::onScore, managed::TypeRef{scoreEvent});
            script.InstanceMethod<&OnScore>("OnScore", managed::kMethodPrivate);
            script.InstanceMethod<&ShowScore>("ShowScore", managed::kMethodPrivate);
            script.Field("m_Updates", &SampleScript::m_Updates, managed::kFieldPrivate);
            script.Field("m_Spawned", &SampleScript::m_Spawned, managed::kFieldPrivate);
            script.InstanceMethod<&DestroySpawned>("DestroySpawned", managed::kMethodPrivate);
            script.Field("m_WebBase", &SampleScript::m_WebBase, managed::kFieldPrivate | managed::kFieldNotSerialized);
            script.InstanceMethod<&WebRequests>("WebRequests", managed::kMethodPrivate);
            script.InstanceMethod<&Awake>("Awake", managed::kMethodPrivate);
            script.Method<&OnSceneLoaded>("OnSceneLoaded", managed::kMethodPrivate);
            script.Method<&OnActiveSceneChanged>("OnActiveSceneChanged", managed::kMethodPrivate);
            script.Method<&OnWantsToQuit>("OnWantsToQuit", managed::kMethodPrivate);
            script.Method<&OnQuitting>("OnQuitting", managed::kMethodPrivate);
            script.Method<&OnPosted>("OnPosted", managed::kMethodPrivate);
            script.InstanceMethod<&Start>("Start", managed::kMethodPrivate);
            script.InstanceMethod<&Update>("Update", managed::kMethodPrivate);
            script.InstanceMethod<&OnApplicationFocus>("OnApplicationFocus", managed::kMethodPrivate);
            script.InstanceMethod<&OnApplicationPause>("OnApplicationPause", managed::kMethodPrivate);
            auto spinner = managed::DeclareClass<Spinner>(image, "Sample", "Spinner", managed::ClassOf<VeltoEngine::MonoBehaviour>());
            spinner.InstanceMethod<&SpinnerUpdate>("Update", managed::kMethodPrivate);
            DeclareSampleUIScripts(image);
        }
    }
}

void RegisterSampleScripts()
{
    RegisterCoreModuleImage();  // the base classes are declared first
    RegisterPhysicsModuleImage();
    RegisterWebRequestModuleImage();
    RegisterUIModuleImage();
    RegisterTextRenderingModuleImage();
    RegisterUIToolkitImage();
    RegisterGameCenterModuleImage();  // the social platform the game's online services use
    managed::RegisterImageContents("Assembly-CSharp.dll", &Sample::DeclareSampleAssembly);
}
