#pragma once

// What one frame shows, read from the world without touching GL: the camera, the sky, the
// lights, the shapes with their effective colours and outlines, the particles and the UI in
// draw order. The GL renderer draws a snapshot; tests read one directly.
//
// Data conventions the scene follows:
//   Sky        the first live renderer whose slot-0 material has the shader "Sky" is not drawn
//              as a shape: its "_Color1" (zenith) and "_Color2" (horizon and below) fill the
//              background as a vertical gradient of the view direction, bent by the float
//              "_Exponent" (default 1; larger keeps the horizon colour higher up). Lit shapes
//              fade into the horizon colour between the floats "_FogStart" and "_FogEnd" metres
//              from the camera (default 40 and 120). Override blocks apply as on any renderer.
//   Skinned    a skinned renderer with a model draws each primitive in its model colour and
//              emission, or in its slot's "_Color" and "_EmissionColor" when the renderer has a
//              material (or override) in that slot that sets them; its joints' transforms pose it.
//   Colour     a shape shows its slot-0 "_Color" (else "_BaseColor", else white); "_EmissionColor"
//              adds light of its own. Alpha below 1 draws it see-through, after the solid ones.
//   Camera     the first live camera director's view; without one the first live virtual
//              camera's; without either a fixed view of the origin from above and behind.
//   In sight   the first enabled ClearSight (clear_sight.h) gives the frame's sight lines; what
//              stands across them fades towards their alpha, a step each frame by the time
//              since the last one (a still shape's colour alpha, a person's primitives', a
//              merged member's entry in fadedParts), and back once it is out of their way.
//   Lights     the first live directional light (else a default sun), and up to four point or
//              spot lights, the spots lit as points.
//   Images     drawn as solid rectangles in their colour. A sprite whose name contains "ring"
//              (any case) is a ring and one containing "circle" or "disc" a disc, both filled
//              clockwise from the top by the fill amount; any other image with a fill amount
//              below 1 is a bar filled from the left. Fully transparent graphics draw nothing.
//   Texts      centred in their rectangle, wrapped at its width, at fontSize canvas units.
//   World UI   a canvas with worldSpace stands at its object in the 3D view: its centre is the
//              object's projected position, its reference height spans worldHeight metres there
//              (times the object's scale), so it shrinks with distance. World canvases draw
//              first, far ones before near ones, always under the screen-space canvases; one
//              behind the camera draws nothing.

#include <unordered_map>
#include <vector>

#include "engine/camera/cameras.h"
#include "engine/core/world.h"
#include "engine/render/clear_sight.h"
#include "engine/render/renderers.h"
#include "engine/renderer/render_math.h"
#include "engine/renderer/sight_lines.h"
#include "engine/renderer/static_batches.h"
#include "engine/ui/ui_elements.h"

namespace engine::gfx {

struct ShapeDraw {
    PrimitiveShape shape = PrimitiveShape::Box;
    Mat4 model;
    Color color;
    Color emission{0, 0, 0, 0};
    const Outline* outline = nullptr;  // enabled outline on the object or above it
    float viewDepth = 0;               // for sorting see-through shapes
    bool decal = false;                // see MeshRenderer::decal
};

// Joints one skinned draw may use (the shader's uJoints); a model with more is not drawn.
constexpr int kMaxSkinJointsInDraw = 32;

// One primitive of a skinned model; its joints' matrices (world times inverse bind) lie at
// SceneSnapshot::joints[firstJoint...].
struct SkinnedDraw {
    const Model* model = nullptr;
    int primitive = 0;
    uint32_t firstJoint = 0;
    Color color;
    Color emission{0, 0, 0, 0};
    const Outline* outline = nullptr;
    float viewDepth = 0;
    // A sphere round the posed model: its joints and how far its mesh reaches beyond them.
    Vector3 centre;
    float radius = 0;
    float extent = 0;  // the model's largest extent times its scale, for choosing its detail
};

struct SkyDraw {
    bool present = false;
    Color top{0.45f, 0.62f, 0.86f, 1};
    Color bottom{0.80f, 0.86f, 0.92f, 1};
    float exponent = 1;
    float fogStart = 40, fogEnd = 120;  // metres from the camera
};

struct LightSetup {
    static constexpr int kMaxPoints = 4;
    Vector3 direction{0.3f, -0.8f, 0.5f};  // where the sun's light travels
    Color color = Color::white();
    int pointCount = 0;
    Vector3 pointPosition[kMaxPoints];
    Color pointColor[kMaxPoints];
    float pointRange[kMaxPoints] = {};
};

enum class ImageStyle { Rect, Bar, Ring, Disc };

// How an image with this sprite and fill amount is drawn.
ImageStyle ClassifyImage(const std::string& sprite, float fillAmount);

struct UiDraw {
    const Graphic* graphic = nullptr;
    const Text* text = nullptr;  // set for labels
    ImageStyle style = ImageStyle::Rect;
    Rect rect;  // screen pixels
    Color color;
    float fill = 1;
    float pixelSize = 0;  // labels: font size in pixels
};

struct SceneSnapshot {
    int width = 0, height = 0;  // screen pixels
    Rect safeArea;
    CameraView view;
    float nearPlane = 0.1f, farPlane = 1000.0f;
    SkyDraw sky;
    LightSetup lights;
    std::vector<ShapeDraw> shapes;
    std::vector<SkinnedDraw> skinned;
    std::vector<Mat4> joints;
    std::vector<UiDraw> ui;
    // The merged meshes of what never moves (their members are not among `shapes`).
    const std::vector<StaticBatch>* staticBatches = nullptr;
    uint64_t staticRevision = 0;  // changes whenever a batch's mesh does
    // From the view to what the first enabled ClearSight keeps in sight (none: inactive).
    SightLines sight;
    // The merged members drawn see-through, at `alpha` of their colour, in the order of their
    // batches and of the members in each.
    struct FadedPart {
        uint32_t batch = 0, part = 0;
        float alpha = 1;
    };
    std::vector<FadedPart> fadedParts;

    Mat4 viewMatrix() const { return Mat4::View(view.position, view.rotation); }
    Mat4 projection() const {
        return Mat4::Perspective(view.fieldOfView, static_cast<float>(width) / height, nearPlane,
                                 farPlane);
    }
};

// The enabled outline on the object or the nearest one above it.
const Outline* EnabledOutlineAbove(const GameObject& go);

// Fills `out` from the world (reusing its storage). Size: the screen service's. Shapes marked
// StaticGeometry come merged (while batching is on); one collector per world should batch, as
// a shape carries the mark of one batcher only. Other collectors draw it on its own.
class SceneCollector {
public:
    void Collect(World& world, SceneSnapshot& out);
    void SetStaticBatching(bool on);
    bool staticBatching() const { return batching_; }
    const StaticBatcher& staticBatcher() const { return batcher_; }

private:
    // Graphics of a canvas tree; a world canvas maps them with `place`.
    struct WorldPlacement {
        bool active = false;
        Vector2 centre;           // screen pixels
        float pixelsPerUnit = 1;  // screen pixels per canvas unit
        float overlayScale = 1;   // the canvas's own screen-space scale factor
        Vector2 overlayCentre;    // the screen-space canvas's centre, in pixels
    };
    void VisitUi(GameObject& go, SceneSnapshot& out, const WorldPlacement& place);
    bool PlaceWorldCanvas(const Canvas& c, const SceneSnapshot& out, WorldPlacement& place) const;
    void CollectSkinned(SkinnedMeshRenderer& r, const Mat4& view, SceneSnapshot& out);
    // The frame's sight lines and how far fades move in it.
    void SetSight(const World& world, SceneSnapshot& out);
    // A still shape's fade this frame; it stays as it is unless it may be seen through.
    void FadeShape(Renderer& r, ShapeDraw& s, const SightLines& sight);
    // The merged members' fades, into out.fadedParts.
    void FadeBatchMembers(SceneSnapshot& out);

    // The world's lights, renderers and canvases, found again only when its objects change.
    void ListComponents(const World& world);
    uint64_t listedVersion_ = 0;
    std::vector<Renderer*> renderers_;
    std::vector<Light*> lights_;
    std::vector<ClearSight*> clearSights_;
    std::vector<Canvas*> allCanvases_;
    std::vector<Canvas*> canvases_;
    std::vector<Canvas*> worldCanvases_;
    std::vector<Graphic*> graphics_;
    // How far a model's vertices lie from the joints they follow at most (at the model's
    // vertex revision), and its largest extent, in its own units.
    struct SkinSize {
        float reach = 0, extent = 0;
        uint64_t revision = 0;
        std::vector<Vector3> bind;  // each joint's place in the bind pose
    };
    const SkinSize& SkinSizeOf(const Model& model);

    std::vector<Mat4> boneWorld_;
    std::unordered_map<uint64_t, SkinSize> skinSizes_;  // by the model's id
    StaticBatcher batcher_;
    bool batching_ = true;
    // When the last frame was collected (unscaled seconds) and whether it had sight lines.
    double lastCollect_ = 0;
    bool sightBefore_ = false;
    // Each batch's members below full colour after the last frame (batches of `fadeRevision_`).
    std::vector<uint32_t> fading_;
    uint64_t fadeRevision_ = UINT64_MAX;
};

}  // namespace engine::gfx
