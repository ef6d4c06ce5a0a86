#pragma once

#include "engine/director/Director.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace enginetest {

// A back end that only remembers what it was asked to draw. Each submission carries the id
// of the node that made it in its first vertex's red channel.
class RecordingRenderer : public engine::Renderer {
public:
    struct Submission {
        float globalOrder;
        int id;
    };

    const char* name() const override { return "recording"; }
    int pixelWidth() const override { return 1280; }
    int pixelHeight() const override { return 720; }
    void beginFrame(const engine::Color4F& clear, const engine::Rect& view) override {
        ++frames;
        lastView = view;
        submissions.clear();
    }
    void submitTriangles(float globalOrder, const engine::DrawState&,
                         const engine::Vertex* vertices, size_t vertexCount, const uint16_t*,
                         size_t) override {
        submissions.push_back({globalOrder, vertexCount ? vertices[0].color.r : -1});
    }
    void submitCustom(float, std::function<void()>) override {}
    void endFrame() override {}
    bool readPixels(engine::Image&) override { return false; }

    // Ids in the order a real back end draws them: by global order, ties in submission order.
    std::vector<int> drawOrder() const {
        std::vector<Submission> sorted = submissions;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.globalOrder < b.globalOrder;
        });
        std::vector<int> ids;
        for (const auto& s : sorted) ids.push_back(s.id);
        return ids;
    }

    int frames = 0;
    engine::Rect lastView;
    std::vector<Submission> submissions;
};

// A node that submits one triangle tagged with its id.
class MarkerNode : public engine::Node {
public:
    static MarkerNode* create(int id) {
        auto* node = engine::createNode<MarkerNode>();
        node->id = id;
        return node;
    }
    void draw(engine::Renderer* renderer, const engine::AffineTransform&) override {
        engine::Vertex v[3];
        v[0].color.r = static_cast<uint8_t>(id);
        renderer->submitTriangles(getGlobalZOrder(), engine::DrawState{}, v, 3, nullptr, 0);
    }
    int id = 0;
};

} // namespace enginetest
