#pragma once
// Mouse messages to scene objects: VeltoEngine.SendMouseEvents, which the engine's player loop calls
// once a frame (when the build settings ask for mouse events) to find the object under the mouse in
// three channels (legacy GUI elements, 3D colliders, 2D colliders) across all cameras and to send
// OnMouseDown, OnMouseDrag, OnMouseUp, OnMouseUpAsButton, OnMouseEnter, OnMouseOver and OnMouseExit
// to the hit game objects by name; and the legacy GUI layer (VeltoEngine.GUILayer) whose hit test the
// GUI channel asks, with the element class it answers (VeltoEngine.GUIElement).
#include <cstdint>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    struct Image;
}

namespace VeltoEngine
{
    // Components without managed fields of their own.
    class GUIElement : public Behaviour
    {
    };
    class GUILayer : public Behaviour
    {
    };
    // The legacy GUI element under the screen position (z is ignored) on the layers the layer's
    // camera renders, or null; the engine answers through its internal call, by full name.
    GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition);

    // SendMouseEvents/HitInfo: what one channel hit, and through which camera.
    struct SendMouseEvents_HitInfo
    {
        GameObject* target;
        Camera* camera;
    };
    // Sends the message to the target with no argument and without requiring a receiver; a null
    // target raises System.NullReferenceException.
    void SendMouseEvents_HitInfo_SendMessage(SendMouseEvents_HitInfo* self, managed::String* name);
    // Both targets and both cameras equal by engine-object equality (two empty hits match, and so
    // does a hit whose objects were destroyed with an empty one).
    bool SendMouseEvents_HitInfo_Compare(SendMouseEvents_HitInfo lhs, SendMouseEvents_HitInfo rhs);
    // Valid: both the target and the camera are live engine objects.
    bool SendMouseEvents_HitInfo_op_Implicit(SendMouseEvents_HitInfo exists);

    // The three channels, the index into each hit array.
    enum SendMouseEventsChannel : int32_t
    {
        kMouseChannelLegacyGUI = 0,
        kMouseChannel3D = 1,
        kMouseChannel2D = 2,
        kMouseChannelCount = 3,
    };

    // The engine's entry "SetMouseMoved": the GUI used the mouse this frame, so the next dispatch
    // tests nothing and reports no hit in any channel.
    void SendMouseEvents_SetMouseMoved();
    // The engine's entry "DoSendMouseEvents": one frame of hit testing across all cameras (skipping
    // cameras that render into a texture when skipRTCameras is non-zero) and the messages of the
    // three channels in order; clears the mouse-used flag. Exceptions from receivers pass through.
    void SendMouseEvents_DoSendMouseEvents(int32_t skipRTCameras);
    // The GUI channel of one camera: without a GUI layer on the camera the hit is left as it is;
    // otherwise it becomes the element's game object with the camera, or empty.
    void SendMouseEvents_HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, SendMouseEvents_HitInfo& hit);
    // The messages of one channel for this frame's hit: press, release and click, or drag; then exit
    // of the previous frame's target, enter and over of the new one (over alone when it stayed).
    void SendMouseEvents_SendEvents(int32_t channel, SendMouseEvents_HitInfo hit);

    // What the class holds between frames, as the class's static fields hold it (for tests): the
    // mouse-used flag, the hit arrays (SendMouseEvents/HitInfo[3]) and the reused camera array.
    struct SendMouseEventsState
    {
        bool mouseUsed;
        managed::Array* lastHit;
        managed::Array* mouseDownHit;
        managed::Array* currentHit;
        managed::Array* cameras;
    };
    SendMouseEventsState SendMouseEvents_State();
}

// Adds GUIElement, GUILayer, SendMouseEvents and SendMouseEvents/HitInfo to
// "VeltoEngine.CoreModule.dll" (once Behaviour, GameObject and Camera are declared), with the class's
// state as it starts.
void DeclareSendMouseEventsClasses(managed::Image* image);
