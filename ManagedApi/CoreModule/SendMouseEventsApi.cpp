/*
 * Finds the object under the mouse on each channel (legacy GUI, 3D and 2D) and sends it the mouse
 * messages. A pass starts in SendMouseEvents_DoSendMouseEvents, which empties the current hits,
 * lets the cameras fill them in turn, then hands them to SendMouseEvents_SendEvents channel by
 * channel. That step compares each hit with the ones kept from earlier passes, so enter, exit,
 * drag and click depend on static arrays that outlive the call. SendMouseEvents_SetMouseMoved
 * makes the next pass skip the camera tests, and DeclareSendMouseEventsClasses must run first in a
 * runtime because it resets this state and registers the classes.
 */
#include "ManagedApi/CoreModule/SendMouseEventsApi.h"

#include <cmath>
#include <limits>

#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        using HitInfo = SendMouseEvents_HitInfo;

        // The class's static fields (roots of the collector through their declarations).
        bool s_MouseUsed = false;
        managed::Array* s_LastHit = nullptr;       // HitInfo[3]: the previous frame's hit per channel
        // An entry is filled on a press over an object and emptied on release, so it is what links
        // a drag or a release to the object first pressed.
        managed::Array* s_MouseDownHit = nullptr;  // HitInfo[3]: the hit the button went down on
        managed::Array* s_CurrentHit = nullptr;    // HitInfo[3]: this frame's hit
        managed::Array* s_Cameras = nullptr;       // Camera[], reused while the camera count holds

        // The class initialiser: the flag clear and the three hit arrays, each of three empty hits.
        // Every entry runs it first, so it makes only what is missing.
        void SendMouseEventsStaticInitializer()
        {
            // This array is assigned last below, so when it is set the other two exist as well.
            // Keep it last if the order changes.
            if (s_CurrentHit != nullptr)
                return;
            s_MouseUsed = false;
            managed::Class* hitInfo = managed::ClassOf<HitInfo>();
            s_LastHit = managed::ArrayNew(hitInfo, kMouseChannelCount);
            s_MouseDownHit = managed::ArrayNew(hitInfo, kMouseChannelCount);
            s_CurrentHit = managed::ArrayNew(hitInfo, kMouseChannelCount);
        }

        // Returns a reference into the array's own storage, so assigning through it changes the
        // stored hit. The channel must already be in range.
        HitInfo& HitAt(managed::Array* hits, int32_t channel)
        {
            return *static_cast<HitInfo*>(managed::ArrayElementAddress(hits, sizeof(HitInfo), size_t(channel)));
        }

        // The messages' names, each made once (static data is a root of the collector): a mouse
        // resting on an object is sent its over message every frame.
        struct MouseMessage
        {
            const char* name;
            managed::String* text;
        };
        MouseMessage s_MouseDown{"OnMouseDown", nullptr};
        MouseMessage s_MouseUpAsButton{"OnMouseUpAsButton", nullptr};
        MouseMessage s_MouseUp{"OnMouseUp", nullptr};
        MouseMessage s_MouseDrag{"OnMouseDrag", nullptr};
        MouseMessage s_MouseOver{"OnMouseOver", nullptr};
        MouseMessage s_MouseExit{"OnMouseExit", nullptr};
        MouseMessage s_MouseEnter{"OnMouseEnter", nullptr};

        // The message string is created on the first send and reused afterwards.
        void Send(HitInfo& hit, MouseMessage& message)
        {
            if (message.text == nullptr)
                message.text = managed::StringNew(message.name);
            SendMouseEvents_HitInfo_SendMessage(&hit, message.text);
        }

        // The camera array, made anew only when the number of cameras changed, filled with them.
        managed::Array* FillCameras()
        {
            const int32_t count = Camera_get_allCamerasCount();
            // A negative count is treated as zero. The array is refilled even when it is reused,
            // so swapping one camera for another at the same count is still noticed.
            if (s_Cameras == nullptr || managed::ArrayGetLength(s_Cameras) != size_t(count < 0 ? 0 : count))
                s_Cameras = managed::ArrayNew(managed::ClassOf<Camera>(), size_t(count < 0 ? 0 : count));
            (void)Camera_GetAllCameras(s_Cameras);
            return s_Cameras;
        }

        // Where the camera sees the event, or false when the mouse is not on the camera's part of
        // the screen. A display that reports a relative position decides by its own size; one that
        // reports the zero vector leaves it to the mouse position and the camera's pixel rectangle.
        bool EventPositionForCamera(Camera* camera, Vector3 mousePosition, Vector3& eventPosition)
        {
            const int32_t displayIndex = Camera_get_targetDisplay(camera);
            const Vector3 relative = Display_RelativeMouseAt(mousePosition);
            if (Vector3_op_Inequality(relative, Vector3{0, 0, 0}))
            {
                // The z of a relative position is a display index: with z = 1, a camera targeting
                // display 0 gets no event.
                if (int32_t(relative.z) != displayIndex)
                    return false;
                // The screen's size serves display 0 and an index beyond the display list; other
                // displays use their own system size.
                float width = float(Screen_get_width());
                float height = float(Screen_get_height());
                managed::Array* displays = Display_get_displays();
                if (displayIndex > 0 && size_t(displayIndex) < managed::ArrayGetLengthOrZero(displays))
                {
                    auto* display = static_cast<Display*>(managed::ArrayGetRef(displays, size_t(displayIndex)));
                    width = float(Display_get_systemWidth(display));
                    height = float(Display_get_systemHeight(display));
                }
                // Inside [0, 1] on both axes, the bounds included; a display without a size (the
                // quotients not numbers) holds no event.
                const float x = relative.x / width;
                const float y = relative.y / height;
                // Written as a negated test so that a quotient that is not a number fails it too.
                // With a width of 1920, x = 960 gives 0.5 and passes, x = 1920 gives 1 and still
                // passes, and x = 1930 is rejected.
                if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1))
                    return false;
                eventPosition = relative;
                return true;
            }
            const Rect rect = Camera_get_pixelRect(camera);
            // The lower edges are included and the upper ones are not, so cameras side by side
            // never both claim their shared edge. For a rectangle from x = 0 with width 960, 959
            // is inside and 960 belongs to the neighbour.
            if (!(mousePosition.x >= rect.x && mousePosition.x < rect.x + rect.width && mousePosition.y >= rect.y &&
                  mousePosition.y < rect.y + rect.height))
                return false;
            eventPosition = mousePosition;
            return true;
        }

        // A camera's 3D or 2D hit: a live object replaces the channel's hit; none erases it when the
        // camera clears to a colour or the skybox (clear flags 1 or 2), and leaves it otherwise.
        void TakeRayHit(GameObject* found, Camera* camera, int32_t clearFlags, HitInfo& hit)
        {
            // The engine's comparison counts a destroyed object as null, so such an object takes
            // the erasing path and is never stored.
            if (Object_op_Inequality(found, nullptr))
                hit = HitInfo{found, camera};
            else if (clearFlags == 1 || clearFlags == 2)
                hit = HitInfo{nullptr, nullptr};
        }

        // Adds one camera's findings to the current hits. Cameras run in array order and share the
        // three entries, so a later camera can replace or erase what an earlier one found.
        void HitTestCamera(Camera* camera, Vector3 mousePosition, int32_t skipRTCameras)
        {
            // Covers empty slots in the camera array as well as destroyed cameras.
            if (Object_op_Equality(camera, nullptr))
                return;
            // A nonzero skipRTCameras leaves out cameras that render into a texture instead of to
            // a display.
            if (skipRTCameras != 0 && Object_op_Inequality(Camera_get_targetTexture(camera), nullptr))
                return;
            Vector3 position{0, 0, 0};
            if (!EventPositionForCamera(camera, mousePosition, position))
                return;
            // Runs before the event mask is read, so a camera with an empty mask can still hit
            // legacy GUI elements.
            SendMouseEvents_HitTestLegacyGUI(camera, position, HitAt(s_CurrentHit, kMouseChannelLegacyGUI));
            const int32_t eventMask = Camera_get_eventMask(camera);
            // Returning here leaves the 3D and 2D entries as earlier cameras set them, even if
            // this camera clears its background.
            if (eventMask == 0)
                return;
            const Ray ray = Camera_ScreenPointToRay(camera, position);
            const float directionZ = ray.direction.z;
            // Turns the depth between the clip planes into a length along the ray. With near 1,
            // far 101 and a direction z of 0.5, the distance is 100 / 0.5 = 200; the absolute
            // value keeps it positive for a negative z. A z near zero gets infinity instead of a
            // division by almost nothing.
            const float distance = Mathf_Approximately(0.0f, directionZ)
                                       ? std::numeric_limits<float>::infinity()
                                       : std::fabs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / directionZ);
            // A layer must be in both masks to be hit: culling mask 7 with event mask 5 leaves 5,
            // so layer 1 is ignored.
            const int32_t layerMask = Camera_get_cullingMask(camera) & eventMask;
            const int32_t clearFlags = Camera_get_clearFlags(camera);
            TakeRayHit(Camera_RaycastTry(camera, ray, distance, layerMask), camera, clearFlags, HitAt(s_CurrentHit, kMouseChannel3D));
            TakeRayHit(Camera_RaycastTry2D(camera, ray, distance, layerMask), camera, clearFlags, HitAt(s_CurrentHit, kMouseChannel2D));
        }
    }

    GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition)
    {
        // The position goes by address because the signature declares it as a reference.
        static managed::InternalCallSlot slot{"VeltoEngine.GUILayer::INTERNAL_CALL_HitTest(VeltoEngine.GUILayer,VeltoEngine.Vector3&)"};
        return static_cast<GUIElement*>(managed::CallInternal<managed::Object*(managed::Object*, const void*)>(slot, self, &screenPosition));
    }

    void SendMouseEvents_HitInfo_SendMessage(SendMouseEvents_HitInfo* self, managed::String* name)
    {
        // Most objects handle few of these messages, so a missing receiver must not be reported as
        // an error.
        GameObject_SendMessage(self->target, name, nullptr, int32_t(SendMessageOptions::DontRequireReceiver));
    }

    // The camera counts as well as the target: the same object seen through another camera is a
    // different hit and leads to an exit and an enter. Two empty hits are equal.
    bool SendMouseEvents_HitInfo_Compare(SendMouseEvents_HitInfo lhs, SendMouseEvents_HitInfo rhs)
    {
        return Object_op_Equality(lhs.target, rhs.target) && Object_op_Equality(lhs.camera, rhs.camera);
    }

    // A hit is usable only while both its target and its camera are alive. This is what keeps
    // messages from going to an object destroyed since it was stored.
    bool SendMouseEvents_HitInfo_op_Implicit(SendMouseEvents_HitInfo exists)
    {
        return Object_op_Inequality(exists.target, nullptr) && Object_op_Inequality(exists.camera, nullptr);
    }

    // The flag lasts for one pass. That pass sees empty hits, so objects under the mouse get their
    // exit message, and a release then sends up without the as-button message.
    void SendMouseEvents_SetMouseMoved()
    {
        SendMouseEventsStaticInitializer();
        s_MouseUsed = true;
    }

    // Without a layer on the camera the hit stays as it was. With a layer but no element under the
    // mouse the hit is erased, whatever the camera's clear flags are.
    void SendMouseEvents_HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, SendMouseEvents_HitInfo& hit)
    {
        GUILayer* layer = Component_GetComponent<GUILayer>(camera);
        if (!Object_op_Implicit(layer))
            return;
        GUIElement* element = GUILayer_HitTest(layer, mousePosition);
        if (Object_op_Implicit(element))
            hit = HitInfo{Component_get_gameObject(element), camera};
        else
            hit = HitInfo{nullptr, nullptr};
    }

    // Sends one channel's messages, button messages first and hover messages after. For a press on
    // A, a move to B and a release there, A gets down, then drag while the button is held, then up
    // without the as-button message; meanwhile A gets exit and B gets enter.
    void SendMouseEvents_SendEvents(int32_t channel, SendMouseEvents_HitInfo hit)
    {
        SendMouseEventsStaticInitializer();
        // Must come before the HitAt calls, which use the channel as an index.
        if (channel < 0 || channel >= kMouseChannelCount)
            managed::RaiseByName("System", "IndexOutOfRangeException", "The mouse channel is outside the hit arrays.");
        // True only in the frame of the press, while the next call stays true as long as the
        // button is held. Testing down first keeps a drag from being sent in the press frame.
        const bool down = Input_GetMouseButtonDown(0);
        const bool pressed = Input_GetMouseButton(0);
        HitInfo& mouseDown = HitAt(s_MouseDownHit, channel);
        if (down)
        {
            if (SendMouseEvents_HitInfo_op_Implicit(hit))
            {
                mouseDown = hit;
                Send(mouseDown, s_MouseDown);
            }
        }
        else if (!pressed)
        {
            if (SendMouseEvents_HitInfo_op_Implicit(mouseDown))
            {
                // Sent only when the release is over the pressed target through the same camera,
                // and before the up message.
                if (SendMouseEvents_HitInfo_Compare(hit, mouseDown))
                    Send(mouseDown, s_MouseUpAsButton);
                Send(mouseDown, s_MouseUp);
                // Emptying the entry ensures one up per press, since this branch runs in each pass
                // with the button released.
                mouseDown = HitInfo{nullptr, nullptr};
            }
        }
        else if (SendMouseEvents_HitInfo_op_Implicit(mouseDown))
        {
            // The drag goes to the object pressed, even when the mouse is now over something else.
            Send(mouseDown, s_MouseDrag);
        }

        HitInfo& last = HitAt(s_LastHit, channel);
        // Equal hits mean the mouse stayed where it was, either on the same object or on nothing;
        // only the former gets a message.
        if (SendMouseEvents_HitInfo_Compare(hit, last))
        {
            if (SendMouseEvents_HitInfo_op_Implicit(hit))
                Send(hit, s_MouseOver);
        }
        else
        {
            if (SendMouseEvents_HitInfo_op_Implicit(last))
                Send(last, s_MouseExit);
            if (SendMouseEvents_HitInfo_op_Implicit(hit))
            {
                // A newly entered object gets its first over message in the same pass as the
                // enter.
                Send(hit, s_MouseEnter);
                Send(hit, s_MouseOver);
            }
        }
        // Stored even when empty, so leaving an object and coming back sends enter again. It must
        // follow the comparisons above, which need the old value.
        HitAt(s_LastHit, channel) = hit;
    }

    void SendMouseEvents_DoSendMouseEvents(int32_t skipRTCameras)
    {
        SendMouseEventsStaticInitializer();
        const Vector3 mousePosition = Input_get_mousePosition();
        managed::Array* cameras = FillCameras();
        // Hits from the last pass must go first, because a camera that finds nothing may leave an
        // entry untouched.
        for (int32_t channel = 0; channel < kMouseChannelCount; ++channel)
            HitAt(s_CurrentHit, channel) = HitInfo{nullptr, nullptr};
        if (!s_MouseUsed)
        {
            const size_t count = managed::ArrayGetLength(cameras);
            for (size_t i = 0; i < count; ++i)
                HitTestCamera(static_cast<Camera*>(managed::ArrayGetRef(cameras, i)), mousePosition, skipRTCameras);
        }
        // Runs even when the camera tests were skipped, so exit and up messages still go out.
        for (int32_t channel = 0; channel < kMouseChannelCount; ++channel)
            SendMouseEvents_SendEvents(channel, HitAt(s_CurrentHit, channel));
        // Cleared only after use, so the next pass tests the cameras again unless the flag is set
        // anew.
        s_MouseUsed = false;
    }

    // The camera array can still be null here, since the initialiser does not make it; the first
    // pass does.
    SendMouseEventsState SendMouseEvents_State()
    {
        SendMouseEventsStaticInitializer();
        return SendMouseEventsState{s_MouseUsed, s_LastHit, s_MouseDownHit, s_CurrentHit, s_Cameras};
    }
}

void DeclareSendMouseEventsClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // A new runtime starts with the class's state as the initialiser leaves it.
    s_MouseUsed = false;
    // A null current-hit array is what makes the initialiser build new arrays at the next entry.
    s_LastHit = s_MouseDownHit = s_CurrentHit = s_Cameras = nullptr;

    Class* behaviour = ClassOf<Behaviour>();
    DeclareClass<GUIElement>(image, "VeltoEngine", "GUIElement", behaviour);
    auto layer = DeclareClass<GUILayer>(image, "VeltoEngine", "GUILayer", behaviour, kClassPublic | kClassSealed);
    layer.InstanceMethod<&GUILayer_HitTest>("HitTest");

    // Declared before the hit type, which is nested inside it and needs its class.
    auto dispatch = DeclareDerivedClass(image, "VeltoEngine", "SendMouseEvents", GetCoreClass("System", "Object"), kClassSealed);
    auto hitInfo = DeclareValueType<SendMouseEvents_HitInfo>(image, "VeltoEngine", "HitInfo", kClassSealed, dispatch.Get());
    hitInfo.Field("target", &SendMouseEvents_HitInfo::target);
    hitInfo.Field("camera", &SendMouseEvents_HitInfo::camera);
    hitInfo.InstanceMethod<&SendMouseEvents_HitInfo_SendMessage>("SendMessage");
    hitInfo.Method<&SendMouseEvents_HitInfo_Compare>("Compare");
    hitInfo.Method<&SendMouseEvents_HitInfo_op_Implicit>("op_Implicit");

    // Needs the finished hit class, and gives the three hit fields their array type.
    Class* hitArray = ArrayClassOf(hitInfo.Get(), 1);
    dispatch.StaticField("s_MouseUsed", &s_MouseUsed, kFieldPrivate);
    dispatch.StaticFieldOf("m_LastHit", &s_LastHit, TypeRef{hitArray}, kFieldPrivate | kFieldInitOnly);
    dispatch.StaticFieldOf("m_MouseDownHit", &s_MouseDownHit, TypeRef{hitArray}, kFieldPrivate | kFieldInitOnly);
    dispatch.StaticFieldOf("m_CurrentHit", &s_CurrentHit, TypeRef{hitArray}, kFieldPrivate | kFieldInitOnly);
    // Not init-only like the hit arrays, because it is replaced whenever the camera count changes.
    dispatch.StaticFieldOf("m_Cameras", &s_Cameras, ArrayOf(ClassOf<Camera>()), kFieldPrivate);
    // Registers the same function the native entries call, so whichever runs first does the work
    // and the other finds it done.
    dispatch.Method<&SendMouseEventsStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    dispatch.Method<&SendMouseEvents_SetMouseMoved>("SetMouseMoved", kMethodPrivate);
    dispatch.Method<&SendMouseEvents_DoSendMouseEvents>("DoSendMouseEvents", kMethodPrivate);
    dispatch.Method<&SendMouseEvents_HitTestLegacyGUI>("HitTestLegacyGUI", kMethodPrivate);
    dispatch.Method<&SendMouseEvents_SendEvents>("SendEvents", kMethodPrivate);
}
