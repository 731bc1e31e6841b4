// A canvas's per-frame batch update: root matrices, the renderer list (collecting renderers and
// placing nested canvases in the element stream), absolute depths, the renderers' synchronisation and,
// when something changed, a rebuild on worker jobs.
#include <algorithm>
#include <cmath>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/CanvasRendering.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace UI
{
    namespace
    {
        // Deeper nesting than this is a broken parent chain, not a hierarchy.
        constexpr int kMaxCanvasNesting = 4096;

        // Resolves a changed-transform entry to the canvas on its object, or null when the
        // hierarchy, the transform, the object or the component is absent, so callers can pass
        // every entry a dispatch returns.
        Canvas* CanvasOn(const TransformAccess& access)
        {
            Transform* transform = access.hierarchy != nullptr ? access.hierarchy->transforms[access.index] : nullptr;
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            return go != nullptr ? go->QueryComponent<Canvas>() : nullptr;
        }

        // Reads the system's own bit in the transform's change mask, which is much cheaper than
        // fetching the list of changed transforms.
        bool HasPendingChange(Transform& transform, TransformChangeSystemHandle system)
        {
            // A negative handle means there is no system to ask about, and shifting by it would be
            // undefined.
            if (system < 0)
                return false;
            const TransformAccess access = transform.GetTransformAccess();
            return access.hierarchy != nullptr && access.hierarchy->systemChanged != nullptr &&
                   (access.hierarchy->systemChanged[access.index] & (uint64_t(1) << system)) != 0;
        }

        // The bucket size is taken from the root canvas, so nested canvases share it; a stored 0
        // becomes 0.1, which keeps the cell size hint from collapsing to its minimum.
        float RootBucketSize(const Canvas& canvas)
        {
            const float bucket = canvas.GetRootCanvas()->GetSortingBucketNormalizedSize();
            return bucket == 0.0f ? 0.1f : bucket;
        }

        // Gives consecutive depths to the slots of a canvas and, at their places in the stream, to
        // those of its nested canvases. The nested list must already be sorted, because the k-th
        // placeholder is taken to stand for the k-th nested canvas.
        void NumberSlots(Canvas& canvas, int32_t& counter, int depth)
        {
            if (depth > kMaxCanvasNesting)
                return;
            CanvasBatchData& data = canvas.GetBatchData();
            const dynamic_array<Canvas*>& nested = canvas.GetNestedCanvases();
            size_t k = 0;
            int32_t j = 0;
            for (CanvasRenderDataSlot* slot : data.slots)
            {
                if (slot == nullptr)
                    continue;
                // recordIndex counts placeholders as well as renderers, while j counts the records
                // passed so far, so a gap means placeholders come first. With slots at records 0
                // and 2 and one nested canvas of two slots, the first slot gets 0, the nested ones
                // 1 and 2, and the second slot 3.
                while (slot->recordIndex > j && k < nested.size())
                {
                    NumberSlots(*nested[k], counter, depth + 1);
                    ++k;
                    ++j;
                }
                slot->absoluteDepth = counter++;
                ++j;
            }
            // Nested canvases left over have no slot after them in this canvas, so their depths
            // follow all of its own.
            for (; k < nested.size(); ++k)
                NumberSlots(*nested[k], counter, depth + 1);
        }

        // A placeholder record for nested canvas N at the current end of C's records.
        void AppendPlaceholder(Canvas& nested, CanvasBatchData& data)
        {
            // The nested root matrix is multiplied in below, so a pending move has to be applied
            // to it first.
            RefreshCanvasRootMatrices(nested);
            CanvasSlotRecord record;
            record.nestedCanvasPlaceholder = 1;
            if (Transform* transform = TransformOf(nested))
            {
                MultiplyMatrices3x4(nested.GetBatchData().rootSpaceMatrix, transform->GetLocalToWorldMatrix(), record.canvasMatrix);
                Rectf rect;
                if (transform->Is<RectTransform>())
                    rect = static_cast<RectTransform*>(transform)->GetRect();
                // The placeholder's bounds are the nested canvas's rectangle at z 0, not the
                // extent of what it draws; the overlap rectangles come from that box placed in
                // root space.
                record.localBounds = MinMaxAABB();
                record.localBounds.Encapsulate(Vector3f(rect.x, rect.y, 0.0f));
                record.localBounds.Encapsulate(Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
                MinMaxAABB placed;
                TransformAABBCorners(record.localBounds, record.canvasMatrix, placed);
                ComputeOverlapRects(placed, record.overlapRects);
            }
            // Appended even without a transform, since the caller advances the placement counter
            // by one for each placeholder.
            data.records.push_back(record);
        }

        // Walks the hierarchy depth first, a parent before its children and siblings in child
        // order, which is the order the records get. The counter advances for placeholders only.
        // An inactive object's renderer is not attached.
        void Collect(JobFence& fence, Transform& transform, Canvas& canvas, int& counter, int depth)
        {
            GameObject* go = transform.GetGameObjectPtr();
            CanvasRenderer* renderer = go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
            bool belongs = false;
            if (renderer != nullptr && go->IsActiveInHierarchy())
            {
                // The nearest canvas above or on the object decides who owns the renderer.
                Canvas* owner = static_cast<Canvas*>(FindComponentInParents(*go, TYPEOF(Canvas)));
                if (owner == &canvas)
                {
                    renderer->AttachToSlot(fence, &canvas, false);
                    belongs = true;
                }
                else if (owner != nullptr)
                {
                    Canvas* nested = owner;
                    // Climbs from the owner to the canvas directly under this one. With canvas A
                    // holding B and B holding C, a renderer of C met while collecting A leads to
                    // B, so A gets one placeholder for both.
                    for (int steps = 0; nested->GetParentCanvas() != &canvas && nested->GetParentCanvas() != nullptr && steps < kMaxCanvasNesting; ++steps)
                        nested = nested->GetParentCanvas();
                    // Only the canvases drawn inside this stream get a place in it; one that overrides
                    // sorting is drawn on its own.
                    if (nested->GetParentCanvas() == &canvas && !nested->GetOverrideSorting() && nested->GetPlacementIndex() == -1.0f)
                    {
                        // A placement index of -1 means not placed yet. Setting it here keeps
                        // further renderers of the same nested canvas from adding a second
                        // placeholder.
                        AppendPlaceholder(*nested, canvas.GetBatchData());
                        nested->SetPlacementIndex(float(counter));
                        ++counter;
                    }
                    // The subtree below belongs to another canvas, which collects it in its own
                    // update.
                    return;
                }
            }
            if (depth < kMaxCanvasNesting * 16)
                for (size_t i = 0; i < transform.GetChildCount(); ++i)
                    Collect(fence, transform.GetChild(i), canvas, counter, depth + 1);
            // The pop entry is attached once the whole subtree has been walked, so it lands behind
            // the children's records and encloses them.
            if (belongs && renderer->GetHasPopInstruction() && go->IsActiveInHierarchy())
                renderer->AttachToSlot(fence, &canvas, true);
        }
    }

    // Does nothing unless this canvas has moved, but then refreshes each canvas in the changed
    // list, since the query is per system and not per canvas. Every canvas refreshed is flagged
    // for a new renderer list and new batches.
    void RefreshCanvasRootMatrices(Canvas& canvas)
    {
        Transform* transform = TransformOf(canvas);
        const TransformChangeSystemHandle system = Canvas::GetPoseSystem();
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        if (transform == nullptr || dispatch == nullptr || !HasPendingChange(*transform, system))
            return;
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        dispatch->GetChangedTransforms(system, changed);
        for (const TransformAccess& access : changed)
        {
            if (Canvas* moved = CanvasOn(access))
            {
                moved->GetBatchData().rootSpaceMatrix = moved->GetRootWorldToLocal();
                moved->GetBatchData().flags |= kCanvasRebuildBatches | kCanvasRendererListChanged;
            }
        }
    }

    // Orders by sorting layer (skipped for overlay canvases), then by sorting order, then by place
    // in the parent's stream.
    bool CompareNestedCanvases(const Canvas* a, const Canvas* b)
    {
        const int16_t orderA = a->GetSortingRoot()->GetStoredSortingOrder();
        const int16_t orderB = b->GetSortingRoot()->GetStoredSortingOrder();
        if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay && a->GetSortingLayerValue() != b->GetSortingLayerValue())
            return a->GetSortingLayerValue() < b->GetSortingLayerValue();
        if (orderA != orderB)
            return orderA < orderB;
        const float placeA = a->GetPlacementIndex();
        const float placeB = b->GetPlacementIndex();
        // Unplaced canvases go last. Two unplaced ones compare as equal, which the sort requires
        // and which leaves them in their existing order.
        if (placeA == -1.0f)
            return false;
        if (placeB == -1.0f)
            return true;
        return placeA < placeB;
    }

    // Numbering restarts at the sorting root rather than at this canvas, because a slot added or
    // removed here shifts the depth of everything drawn after it.
    void AssignCanvasAbsoluteDepths(Canvas& canvas)
    {
        int32_t counter = 0;
        NumberSlots(*canvas.GetSortingRoot(), counter, 0);
    }

    void CollectCanvasRenderers(JobFence& fence, Transform& transform, Canvas& canvas, int& counter)
    {
        Collect(fence, transform, canvas, counter, 0);
    }

    // Changes in sibling order are first turned into flags on the parents of the moved canvases,
    // and only then is this canvas's flag tested, so a reorder below it is picked up in the same
    // call.
    void RebuildCanvasRendererList(Canvas& canvas)
    {
        const TransformChangeSystemHandle orderSystem = Canvas::GetOrderSystem();
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && orderSystem >= 0)
        {
            dynamic_array<TransformAccess> changed(kMemTempAlloc);
            dispatch->GetChangedTransforms(orderSystem, changed);
            for (const TransformAccess& access : changed)
                if (Canvas* moved = CanvasOn(access))
                    if (Canvas* parent = moved->GetParentCanvas())
                        parent->GetBatchData().flags |= kCanvasRendererListChanged;
        }

        CanvasBatchData& data = canvas.GetBatchData();
        if ((data.flags & kCanvasRendererListChanged) == 0)
            return;
        JobFence& fence = canvas.GetBatchOutput().jobFence;
        CanvasBatchData::Reset(fence, data);
        dynamic_array<Canvas*>& nested = canvas.GetNestedCanvasesInternal();
        // Must precede the collection, which places only canvases whose index is -1.
        for (Canvas* child : nested)
            child->SetPlacementIndex(-1.0f);
        int counter = 0;
        if (Transform* transform = TransformOf(canvas))
            CollectCanvasRenderers(fence, *transform, canvas, counter);
        // Sorting needs the placement indices from the collection, and the depth numbering after
        // it needs the sorted list.
        std::stable_sort(nested.begin(), nested.end(), [](const Canvas* a, const Canvas* b) { return CompareNestedCanvases(a, b); });
        AssignCanvasAbsoluteDepths(canvas);
        // Clears the list flag and leaves the rebuild flag set, so the caller starts batching with
        // the new records.
        data.flags = uint16_t((data.flags & ~(kCanvasRebuildBatches | kCanvasRendererListChanged)) | kCanvasRebuildBatches);
    }

    // The longer side of the canvas times the bucket size, cut to a whole number and at least 1:
    // 1920 by 1080 at 0.1 gives 192. Without a rect transform the hint is 120.
    int32_t ComputeCanvasCellSizeHint(Canvas& canvas)
    {
        int32_t hint = 120;
        Transform* transform = TransformOf(canvas);
        if (transform != nullptr && transform->Is<RectTransform>())
        {
            const Rectf rect = static_cast<RectTransform*>(transform)->GetRect();
            // The cap is the largest float below 2^31, so the conversion to int32_t stays in
            // range; NaN passes through the minimum and is caught on the next line.
            const float scaled = std::min(std::fabs(std::max(rect.width, rect.height)) * RootBucketSize(canvas), 2147483520.0f);
            hint = std::isnan(scaled) ? 1 : int32_t(std::trunc(scaled));
        }
        return std::max(hint, 1);
    }

    // Updates one canvas and then its nested canvases. Matrices come before the renderer list and
    // the list before the batching, as each step reads or flags what the next one uses.
    void UpdateCanvasBatches(Canvas& canvas, bool driveRect)
    {
        CanvasBatchOutput& output = canvas.GetBatchOutput();
        // The earlier job was given a raw pointer to the records, so it has to finish before they
        // are reset or appended to.
        SyncFence(output.jobFence);
        if (driveRect)
            Canvas::UpdateCanvasRectTransform(canvas, true);
        RefreshCanvasRootMatrices(canvas);
        const float alpha = canvas.GetInheritedAlpha();
        CanvasRenderer::RunTransformChangePasses();
        RebuildCanvasRendererList(canvas);
        if (CanvasManager* manager = GetCanvasManager())
            manager->SyncDirtyRenderers(output.jobFence, &canvas);

        CanvasBatchData& data = canvas.GetBatchData();
        if ((data.flags & kCanvasRebuildBatches) != 0)
        {
            CanvasBatchSettings settings;
            settings.screenSpace = canvas.GetRenderMode() != kRenderModeWorldSpace;
            settings.bucketSize = RootBucketSize(canvas);
            settings.cellSizeHint = ComputeCanvasCellSizeHint(canvas);
            settings.additionalShaderChannels = canvas.GetAdditionalShaderChannels();
            settings.clearGeometryMaterialId = GetDefaultCanvasMaterialIDForClearGeometry();
            // At zero alpha batching still starts, but with no records.
            const int count = alpha > 0.0f ? int(data.records.size()) : 0;
            StartBatching(output, count, data.records.data(), data.vertexTotal, data.indexTotal, settings, alpha);
            data.flags = uint16_t(data.flags & ~kCanvasRebuildBatches);
            int steps = 0;
            // Ancestors are marked as well as this canvas, since a change in a nested canvas can
            // alter the bounds of those above it.
            for (Canvas* c = &canvas; c != nullptr && steps < kMaxCanvasNesting; c = c->GetParentCanvas(), ++steps)
                c->SetBoundsDirty();
        }

        // The nested list may change while a nested canvas updates: walk it by position.
        dynamic_array<Canvas*>& nested = canvas.GetNestedCanvasesInternal();
        // Nested canvases run after their parent, so flags the steps above have set on them are
        // acted on in this same update.
        for (size_t i = 0; i < nested.size(); ++i)
            UpdateCanvasBatches(*nested[i], driveRect);
    }
}
