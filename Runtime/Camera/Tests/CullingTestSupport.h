#pragma once
// A plain renderer double for culling tests (a scene renderer with a renderer data block) and a
// small scene of nodes with boxes.
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"

struct CullingRendererDouble : SceneRenderer, BaseRenderer
{
    explicit CullingRendererDouble(int type = 5) : BaseRenderer(type) {}
    // With buildsNode, a node with the renderer's common part and meshID 77.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override
    {
        if (!buildsNode)
            return -1;
        RenderNode& node = queue.GetNode(context.nodeIndex);
        std::memset(&node, 0, sizeof(node));
        FillRenderNodeCommon(node, context.lodFade);
        node.meshID = 77;
        node.rendererData = this;
        return context.nodeIndex;
    }
    bool buildsNode = false;
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterial(int) const override { return 0; }
    int GetSceneLayer() const override { return 0; }
    void SetSceneHandle(int h) override { handle = h; }
    int GetSceneHandle() const override { return handle; }
    void RefreshSceneRegistration() override {}
    void BecameVisible() override { ++visible; }
    void BecameInvisible() override {}
    int GetRendererType() const override { return BaseRenderer::GetRendererType(); }
    BaseRenderer* GetBaseRenderer() override { return this; }
    void SendWillRenderObject() override { ++willRender; }
    int handle = -1;
    int visible = 0;
    int willRender = 0;
};

// Nodes and boxes with one renderer double each (node i at the given centre, half size 0.5).
struct CullingSceneFixture
{
    std::vector<std::unique_ptr<CullingRendererDouble>> renderers;
    std::vector<RendererSceneNode> nodes;
    std::vector<AABB> bounds;

    RendererSceneNode& Add(const Vector3f& center, int layer = 0, const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f))
    {
        renderers.push_back(std::make_unique<CullingRendererDouble>());
        RendererSceneNode node;
        node.renderer = renderers.back().get();
        node.layer = layer;
        node.flags = int32_t(1u << 30);  // casts shadows
        nodes.push_back(node);
        bounds.push_back(AABB(center, extent));
        renderers.back()->GetRendererData().worldBounds = bounds.back();
        renderers.back()->GetRendererData().localBounds = AABB(Vector3f(0, 0, 0), extent);
        renderers.back()->GetRendererData().worldMatrix.SetTranslate(center);
        return nodes.back();
    }
    SceneCullingGroup Group() const
    {
        SceneCullingGroup g;
        g.nodes = nodes.data();
        g.bounds = bounds.data();
        g.count = int32_t(nodes.size());
        return g;
    }
};

// Parameters looking down -Z from the origin: an axis-aligned box frustum x, y in [-10, 10],
// z in [-100, -1], all layers.
inline SceneCullingParameters MakeBoxParameters()
{
    Plane planes[6] = {Plane(Vector3f(1, 0, 0), 10), Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10),
                       Plane(Vector3f(0, -1, 0), 10), Plane(Vector3f(0, 0, -1), -1), Plane(Vector3f(0, 0, 1), 100)};
    SceneCullingParameters p;
    SceneCullingParameters::Init(p, LODParameters(), 0xFFFFFFFFu, planes, 6);
    return p;
}
