#pragma once
// The oldest screen-space GUI: GUI elements (behaviours that draw themselves in screen pixels, such
// as the screen text component) and the GUI layer of a camera, which draws every enabled element
// whose layer the camera renders, back to front by the z of the element's local position, and
// answers the front-most element under a screen point.
//
// All enabled elements live in one global manager: an ordered set of instance ids and the changes
// queued by enabling and disabling, applied at the next draw or hit test in the order they came.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Transform/Rectf.h"

class Camera;
struct ShaderPassContext;

class GUIElement : public Behaviour
{
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);
    ~GUIElement() override;

    const TypeRecord* GetType() const override { return TYPEOF(GUIElement); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GUIElement); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Queue the element's entry into (or exit from) the manager's set.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element into the camera's pixel rectangle with the GUI layer's pass context.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passContext) = 0;
    // The element's rectangle in screen pixels (lower-left origin).
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Whether the point lies inside the screen rectangle: left and bottom edges inside, right and top
    // edges outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
    // The z of the element's transform local position (0 without a transform).
    float GetLocalZ() const;
};

// The GUI element manager: one per process while the GUI layer class is initialised.
class GUIElementManager
{
public:
    struct PendingChange
    {
        uint8_t add;
        int32_t instanceID;
    };

    void QueueAdd(int32_t instanceID) { m_Pending.push_back({1, instanceID}); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back({0, instanceID}); }
    // Applies the queued changes in order and empties the queue.
    void ApplyPendingChanges();

    const std::set<int32_t>& GetElements() const { return m_Elements; }
    const std::vector<PendingChange>& GetPending() const { return m_Pending; }

private:
    std::set<int32_t> m_Elements;
    std::vector<PendingChange> m_Pending;
};

// The manager, or null outside the GUI layer class's life.
GUIElementManager* GetGUIElementManager();

class GUILayer : public Behaviour
{
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);
    ~GUILayer() override;

    const TypeRecord* GetType() const override { return TYPEOF(GUILayer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GUILayer); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Applies the pending changes, then draws every element whose layer bit is in the culling mask,
    // smallest local z first.
    static void Render(uint32_t cullingMask, ShaderPassContext& passContext, const Rectf& cameraRect);
    // The element under the screen position as the layer's camera sees it, or null: the position is
    // turned into the camera's viewport (outside [0, 1) hits nothing), then into screen pixels;
    // elements on layer 2 are never hit; the greatest local z wins, equal z keeps the lower id.
    GUIElement* HitTest(const Vector3f& screenPosition);

    // The class's life: creates and destroys the element manager.
    static void InitializeClass();
    static void CleanupClass();
};

// The screen size in pixels the hit test scales viewport points by (the camera services' screen
// size of display 0).
void GetGUIScreenSize(int& width, int& height);

// Draws the camera's GUI layer when its game object has an enabled one (the camera services'
// renderGUILayer).
void RenderCameraGUILayer(Camera& camera, ShaderPassContext& passContext);

void ProvideGUILayerClassImplementations();
