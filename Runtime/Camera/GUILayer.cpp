/*
 * Draws the registered GUI elements for a camera and finds the one under a screen point. Both
 * paths first apply the queued changes, then resolve the stored ids to objects and skip those that
 * no longer resolve, so a stale id does no harm. The element set is shared by the cameras; a
 * camera contributes its culling mask and rectangle. Outside the manager's lifetime queued changes
 * are dropped, draws do nothing and hit tests return null.
 */
#include "Runtime/Camera/GUILayer.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Owned by the layer class: set in InitializeClass, deleted and reset to null in CleanupClass.
    GUIElementManager* s_GUIElementManager = nullptr;

    // Masked out in the hit test alone; drawing still follows the camera's full culling mask.
    constexpr uint32_t kNeverHitLayer = 2;

    EngineClassImplementation AbstractGUIElement()
    {
        EngineClassImplementation implementation;
        // GUIElement has pure virtual methods and cannot be created, so its factory produces
        // nothing.
        implementation.factory = &ProduceNothing;
        implementation.size = int32_t(sizeof(GUIElement));
        return implementation;
    }
}

// ---- Elements -------------------------------------------------------------------------------------

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUIElement::~GUIElement() = default;

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(GUIElement)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(GUIElement)

void GUIElement::AddToManager()
{
    // The id is queued and not the pointer, so a queued change stays harmless if the element is
    // destroyed before it is applied.
    if (GUIElementManager* manager = GetGUIElementManager())
        manager->QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (GUIElementManager* manager = GetGUIElementManager())
        manager->QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    // With x = 10 and width 5, a point at 10 is inside and one at 15 is not, so two rectangles
    // that share an edge do not both claim it.
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

float GUIElement::GetLocalZ() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

// ---- The manager ------------------------------------------------------------------------------------

void GUIElementManager::ApplyPendingChanges()
{
    // Order matters: add then remove leaves the element out, remove then add leaves it in. Adding
    // a present id or removing an absent one changes nothing.
    for (const PendingChange& change : m_Pending)
    {
        if (change.add != 0)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIElementManager* GetGUIElementManager() { return s_GUIElementManager; }

// ---- The layer --------------------------------------------------------------------------------------

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUILayer::~GUILayer() = default;

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(GUILayer)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(GUILayer)

void GUILayer::InitializeClass()
{
    if (s_GUIElementManager == nullptr)
        s_GUIElementManager = new GUIElementManager();
}

void GUILayer::CleanupClass()
{
    delete s_GUIElementManager;
    s_GUIElementManager = nullptr;
}

void GUILayer::Render(uint32_t cullingMask, ShaderPassContext& passContext, const Rectf& cameraRect)
{
    GUIElementManager* manager = GetGUIElementManager();
    if (manager == nullptr)
        return;
    // Has to precede the empty test, since the first elements may still be waiting in the queue.
    manager->ApplyPendingChanges();
    if (manager->GetElements().empty())
        return;

    struct Entry
    {
        GUIElement* element;
        float z;
    };
    std::vector<Entry> entries;
    entries.reserve(manager->GetElements().size());
    for (int32_t id : manager->GetElements())
        if (GUIElement* element = dynamic_engine_cast<GUIElement>(FindRegisteredObject(id)))
            entries.push_back({element, element->GetLocalZ()});
    // The set yields ids in ascending order, and the stable sort keeps that order among elements
    // with equal z.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.z < b.z; });

    for (const Entry& entry : entries)
    {
        GameObject* go = entry.element->GetGameObjectPtr();
        if (go == nullptr || (cullingMask & (1u << go->GetLayer())) == 0)
            continue;
        entry.element->RenderGUIElement(cameraRect, passContext);
    }
}

GUIElement* GUILayer::HitTest(const Vector3f& screenPosition)
{
    GameObject* go = GetGameObjectPtr();
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    GUIElementManager* manager = GetGUIElementManager();
    if (camera == nullptr || manager == nullptr)
        return nullptr;
    manager->ApplyPendingChanges();

    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Written as a negated test so that a NaN coordinate is rejected as well.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    int screenWidth = 0, screenHeight = 0;
    GetGUIScreenSize(screenWidth, screenHeight);
    // A viewport point (0.5, 0.25) on an 800 by 600 screen becomes pixel (400, 150).
    const Vector2f point(viewport.x * float(screenWidth), viewport.y * float(screenHeight));

    const uint32_t mask = camera->GetCullingMask() & ~(1u << kNeverHitLayer);
    const Rectf cameraRect = camera->GetScreenViewportRect();
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : manager->GetElements())
    {
        GUIElement* element = dynamic_engine_cast<GUIElement>(FindRegisteredObject(id));
        if (element == nullptr)
            continue;
        GameObject* elementObject = element->GetGameObjectPtr();
        if (elementObject == nullptr || (mask & (1u << elementObject->GetLayer())) == 0)
            continue;
        if (!element->HitTest(point, cameraRect))
            continue;
        const float z = element->GetLocalZ();
        // Ascending ids: a tie keeps the lower id found first.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void GetGUIScreenSize(int& width, int& height)
{
    // Zeroed first, so that the caller gets 0 by 0 when no screen size callback is set.
    width = 0;
    height = 0;
    const CameraServices& services = GetCameraServices();
    if (services.getScreenSize != nullptr)
        services.getScreenSize(0, width, height);
}

void RenderCameraGUILayer(Camera& camera, ShaderPassContext& passContext)
{
    GameObject* go = camera.GetGameObjectPtr();
    GUILayer* layer = go != nullptr ? go->QueryComponent<GUILayer>() : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    // The layer component acts as a switch here: Render is static and takes what it needs from the
    // camera and the manager.
    GUILayer::Render(camera.GetCullingMask(), passContext, camera.GetScreenViewportRect());
}

void ProvideGUILayerClassImplementations()
{
    ProvideEngineClassImplementation(ClassID::GUIElement, AbstractGUIElement());
    // Passing the two class functions ties the manager's life to that of the registered class.
    ProvideEngineClassImplementation(ClassID::GUILayer, ConcreteClassImplementation<GUILayer>(&GUILayer::InitializeClass, &GUILayer::CleanupClass));
}
