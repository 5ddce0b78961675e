#include "platform/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/assets/AssetDatabase.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FramePresenter.h"
#include "platform/render/GlApi.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/ShaderSource.h"
#include "platform/render/TrailRenderer.h"

namespace rh {

namespace {

// `defines` go after the version line, which must stay first.
GLuint Compile(GLenum type, const ShaderSource& source, const std::string& defines,
               std::string& error) {
    std::string text = source.ForTarget();
    text.insert(text.find('\n') + 1, defines);
    const char* src = text.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = "shader: " + std::string(log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Nothing is left behind when compiling or linking fails.
GLuint Link(const ShaderSource& vs, const ShaderSource& fs, const std::string& defines,
            std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, defines, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, defines, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("program: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// A linked program and its uniform locations, looked up once. Its stages are the assets
// "Shaders/NAME.vert" (or VERTEX.vert) and "Shaders/NAME.frag", both built with `defines`
// (lines of #define).
template <size_t N>
struct Program {
    GLuint id = 0;
    GLint at[N] = {};
    bool Load(AssetDatabase& assets, const std::string& name, const char* const (&names)[N],
              std::string& error, const std::string& defines = "", const std::string& vertex = "") {
        const std::string vsName = vertex.empty() ? name : vertex;
        const auto* vs = assets.Load<ShaderSource>("Shaders/" + vsName + ".vert", &error);
        const auto* fs =
            vs ? assets.Load<ShaderSource>("Shaders/" + name + ".frag", &error) : nullptr;
        if (!fs) {
            error = "shader \"" + name + "\": " + error;
            return false;
        }
        if (!(id = Link(*vs, *fs, defines, error))) {
            error = "shader \"" + name + "\": " + error;
            return false;
        }
        for (size_t i = 0; i < N; ++i) at[i] = glGetUniformLocation(id, names[i]);
        return true;
    }
};

enum MeshUniform {
    kViewProj,
    kLightViewProj,
    kLightDir,
    kLightColor,
    kAmbient,
    kShadowStrength,
    kMeshCamPos,
    kMeshCamFwd,
    kMeshFog,
    kMeshFogColor,
    kShadowMap,
    kMeshUniforms
};
constexpr const char* kMeshUniformNames[kMeshUniforms] = {
    "uViewProj", "uLightViewProj", "uLightDir", "uLightColor", "uAmbient", "uShadowStrength",
    "uCamPos",   "uCamFwd",        "uFog",      "uFogColor",   "uShadow"};
enum DepthUniform { kDepthLightViewProj, kDepthUniforms };
constexpr const char* kDepthUniformNames[kDepthUniforms] = {"uLightViewProj"};
// The sky's grid over the screen (its colour is worked out at the corners).
constexpr int kSkyColumns = 16, kSkyRows = 36;
enum SkyUniform { kInvViewProj, kSkyCamPos, kTop, kHorizon, kSkyUniforms };
constexpr const char* kSkyUniformNames[kSkyUniforms] = {"uInvViewProj", "uCamPos", "uTop",
                                                        "uHorizon"};
enum QuadUniform { kQuadViewProj, kQuadCamPos, kQuadFog, kQuadFogColor, kQuadUniforms };
constexpr const char* kQuadUniformNames[kQuadUniforms] = {"uViewProj", "uCamPos", "uFog",
                                                          "uFogColor"};
enum ScaleUpUniform { kViewTexture, kScaleUpUniforms };
constexpr const char* kScaleUpUniformNames[kScaleUpUniforms] = {"uView"};
enum UiUniform { kScreen, kAtlas, kUiUniforms };
constexpr const char* kUiUniformNames[kUiUniforms] = {"uScreen", "uAtlas"};

// Per-object values of one mesh instance, laid out as the mesh shader's attributes 2 to 11.
struct Instance {
    glm::mat4 model;
    Color color;
    Vector3 emission;
    glm::vec2 flags;  // receives shadows, unlit
    glm::mat3 normalMat;
};

// Frustum planes (inward normals) of a view-projection matrix.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
        planes[0] = row(3) + row(0);
        planes[1] = row(3) - row(0);
        planes[2] = row(3) + row(1);
        planes[3] = row(3) - row(1);
        planes[4] = row(3) + row(2);
        planes[5] = row(3) - row(2);
    }
    bool Visible(const Vector3& center, const Vector3& extents) const {
        for (const glm::vec4& p : planes) {
            Vector3 n(p);
            float r = glm::dot(extents, glm::abs(n));
            if (glm::dot(n, center) + p.w + r < 0.0f) return false;
        }
        return true;
    }
};

struct QuadVertex {
    Vector3 pos;
    glm::vec2 uv;
    Color color;
};

struct UiVertex {
    glm::vec2 pos;
    glm::vec2 uv;
    Color color;
    glm::vec4 shape;
    glm::vec2 style;
};

// Particles are soft discs (uv over the quad), trails plain ribbons (uv -1); two triangles
// a quad, corners a b c e in turn.
void AddQuad(std::vector<QuadVertex>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 e, Color ca,
             Color cb, bool disc) {
    const glm::vec2 u0 = disc ? glm::vec2(0, 0) : glm::vec2(-1),
                    u1 = disc ? glm::vec2(1, 0) : glm::vec2(-1),
                    u2 = disc ? glm::vec2(1, 1) : glm::vec2(-1),
                    u3 = disc ? glm::vec2(0, 1) : glm::vec2(-1);
    out.insert(out.end(),
               {{a, u0, ca}, {b, u1, ca}, {c, u2, cb}, {a, u0, ca}, {c, u2, cb}, {e, u3, cb}});
}

// One quad per stretch between trail points, the last reaching the emitter while it emits;
// ground-hugging trails lie flat, others turn to face the eye.
void TrailQuads(const TrailRenderer& t, const Vector3& eye, std::vector<QuadVertex>& out) {
    const auto& pts = t.points();
    const Vector3 head = t.transform().position();
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n || pts[i + 1].stroke != pts[i].stroke;
        if (last && !(t.emitting && i + 1 == n)) continue;
        const Vector3 p0 = pts[i].position;
        const Vector3 p1 = last ? head : pts[i + 1].position;
        const float a0 = t.AlphaOf(pts[i]), a1 = last ? 1.0f : t.AlphaOf(pts[i + 1]);
        const Vector3 along = p1 - p0;
        if (glm::length(along) < 1e-4f) continue;
        Vector3 side =
            t.groundHugging ? glm::cross(Vector3(0, 1, 0), along) : glm::cross(along, eye - p0);
        if (glm::length(side) < 1e-6f) continue;
        side = glm::normalize(side) * (t.width * 0.5f);
        const Vector3 lift = t.groundHugging ? Vector3(0, t.groundOffset, 0) : Vector3(0.0f);
        Color c0 = t.color, c1 = t.color;
        c0.a *= a0;
        c1.a *= a1;
        AddQuad(out, p0 - side + lift, p0 + side + lift, p1 + side + lift, p1 - side + lift, c0, c1,
                false);
    }
}

// A square facing the camera per particle.
void ParticleQuads(const ParticleSystem& ps, const Vector3& right, const Vector3& up,
                   std::vector<QuadVertex>& out) {
    for (const auto& p : ps.particles()) {
        const float h = ps.SizeOf(p) * 0.5f;
        const Vector3 r = right * h, u = up * h;
        const Color c = ps.ColorOf(p);
        AddQuad(out, p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u,
                c, c, true);
    }
}

// The UI's quads as vertices, in list order, cut into runs of shapes and runs of glyphs that
// share an atlas.
struct UiRun {
    int atlas;  // kShapes, or the glyphs' atlas (-1 none)
    size_t first, count;
};
constexpr int kShapes = -2;

void BuildUiVertices(const UiDrawList& list, std::vector<UiVertex>& verts,
                     std::vector<UiRun>& runs) {
    verts.clear();
    runs.clear();
    const auto& quads = list.quads();
    for (size_t i = 0; i < quads.size(); ++i) {
        const UiDrawList::Quad& q = quads[i];
        const int atlas = q.textured ? list.AtlasOf(i) : kShapes;
        if (runs.empty() || runs.back().atlas != atlas) runs.push_back({atlas, verts.size(), 0});
        const glm::vec2 half = (q.max - q.min) * 0.5f;
        const glm::vec2 style(q.cornerRadius, q.textured ? 1.0f : 0.0f);
        auto vert = [&](float fx, float fy) {
            const glm::vec2 pos(fx ? q.max.x : q.min.x, fy ? q.max.y : q.min.y);
            const glm::vec2 uv(fx ? q.uvMax.x : q.uvMin.x, fy ? q.uvMax.y : q.uvMin.y);
            return UiVertex{pos, uv, q.color, glm::vec4(pos - (q.min + half), half), style};
        };
        verts.insert(verts.end(),
                     {vert(0, 0), vert(1, 0), vert(1, 1), vert(0, 0), vert(1, 1), vert(0, 1)});
        runs.back().count += 6;
    }
}

// The fixed-function state a pass draws with; every pass sets all of it first, so none
// depends on what the pass before it left.
struct PassState {
    bool depthTest = true;
    bool depthWrite = true;
    GLenum depthFunc = GL_LESS;
    bool blend = false;
    bool cull = true;
    bool polygonOffset = false;

    void Apply() const {
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        glDepthFunc(depthFunc);
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        if (blend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        polygonOffset ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
        if (polygonOffset) glPolygonOffset(1.5f, 3.0f);
    }
};

// Gives `fbo` a colour and a depth buffer of the size (in `rb[0]` and `rb[1]`) and leaves it
// bound; false when the driver will not draw to that pair.
bool AttachColourAndDepth(GLuint fbo, const GLuint rb[2], int width, int height) {
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

struct Renderer::Impl {
    struct GpuMesh {
        GLuint vbo = 0, ibo = 0;
        GLsizei count = 0;  // indices, three a triangle
        Vector3 center{0.0f}, extents{0.0f};
    };
    // What one frame looks through: the camera, the sun and its shadow box.
    struct View {
        const Camera* cam = nullptr;
        const Light* light = nullptr;
        glm::mat4 viewProj{1.0f}, lightViewProj{1.0f};
        Vector3 camPos{0.0f}, camFwd{0, 0, 1};
        Vector3 fog{0.0f}, fogColor{0.0f};
        bool shadows = false;
    };
    struct Drawn {
        const RenderScene::Item* item;
        const GpuMesh* gpu;
        float distance;
    };
    // Where a batch's instances lie in the instance buffer, and the vertex array that reads
    // its mesh and that region. The same batch (mesh, list, mirror, its place among that
    // mesh's batches in the list) keeps its slot from frame to frame, so a frame whose batches
    // fit their regions points no attribute at all: under WebGL every pointer is a call the
    // browser's GPU process checks and forwards.
    struct InstanceSlot {
        GLuint vao = 0;
        size_t first = 0, capacity = 0;  // in instances
        size_t used = 0;                 // by this frame's batch
        long lastFrame = 0;              // the last frame that drew it
        bool pointed = false;            // its attributes point at `first`
    };
    using SlotKey = std::tuple<const GpuMesh*, int, bool, size_t>;
    // Consecutive instances of one mesh, drawn with one call.
    struct Batch {
        const GpuMesh* gpu;
        bool mirrored;
        size_t first, count;  // in `instances`
        InstanceSlot* slot = nullptr;
    };

    // The mesh program built twice: with the shadow lookup for items the shadow box holds,
    // and without it for the rest (a branch would not spare a software rasteriser the lookup).
    Program<kMeshUniforms> mesh, meshShadowed;
    Program<kDepthUniforms> depth;
    Program<kSkyUniforms> sky;
    Program<kQuadUniforms> quad;
    Program<kUiUniforms> ui, uiText;
    Program<kScaleUpUniforms> scaleUp;
    GLuint emptyVao = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    // Under llvmpipe the frame is bound by fill: 1024 texels over the 80-unit shadow square
    // (12 a unit) clear and fill a quarter of what 2048 did, with edges still under a texel
    // of the screen at the car.
    int shadowSize = 1024;
    GLuint instanceVbo = 0;
    std::map<SlotKey, InstanceSlot> slots;
    size_t instanceCapacity = 0;  // instances the buffer holds, every slot's region
    long frame = 0;
    std::vector<Instance> staged;  // the buffer's contents, each batch at its slot
    // Where a view drawn smaller than the window goes first: three, used in turn. A software
    // rasteriser makes a draw that samples a target wait until that target is finished, and
    // the frame before may still be drawn while the game queues this one, so the window
    // shows the view drawn two frames before, while this frame's view is drawn behind it.
    struct ViewTarget {
        GLuint fbo = 0, colour = 0, depth = 0;
        int width = 0, height = 0;
    };
    static constexpr int kViews = 3, kBehind = kViews - 1;
    ViewTarget views[kViews];
    int nextView = 0;
    // How many frames just before were drawn scaled through this camera (at most kBehind):
    // the targets before the next hold their views.
    int scaledRun = 0;
    // How far behind a scaled view may be shown: only a software rasteriser makes the
    // stretch wait for this frame's view, so only there is the view shown late.
    int maxBehind = 0;
    uint64_t lastCamera = 0;
    GLuint quadVao = 0, quadVbo = 0, uiVao = 0, uiVbo = 0;
    std::unordered_map<const MeshData*, GpuMesh> meshes;
    std::vector<GLuint> atlasTex;
    std::vector<const std::vector<uint8_t>*> atlasSrc;

    // This frame's work, kept to reuse the storage.
    std::vector<Drawn> opaque, opaqueShadowed, transparent, casters;
    std::vector<Instance> instances;
    std::vector<Batch> opaqueBatches, opaqueShadowedBatches, transparentBatches, casterBatches;
    std::vector<QuadVertex> effectVerts;
    std::vector<UiVertex> uiVerts;
    std::vector<UiRun> uiRuns;

    bool Init(AssetDatabase& assets, std::string& error);
    bool InitShadowMap(std::string& error);
    void InitEffectBuffers();
    void Release();
    ViewTarget* SceneTarget(int width, int height);
    const GpuMesh& Upload(const MeshData& d);
    GLuint AtlasTexture(const UiDrawList::Atlas& a, size_t index);

    View MakeView(const RenderScene& scene, int width, int height) const;
    void Cull(const RenderScene& scene, const View& v, RenderStats& stats);
    void Batches(const std::vector<Drawn>& list, bool group, bool withNormals, const View& v,
                 std::vector<Batch>& out);
    void UploadInstances();
    void LayOutSlots();
    void PointSlot(const GpuMesh& g, InstanceSlot& slot);
    void DrawBatches(const std::vector<Batch>& batches, RenderStats* stats);

    void ShadowPass(const View& v);
    void SkyPass(const View& v);
    void OpaquePass(const View& v, RenderStats& stats);
    void TransparentPass(const View& v, RenderStats& stats);
    void BuildEffectQuads(const RenderScene& scene, const View& v);
    void ClearView(const View& v, GLuint fbo, int width, int height);
    void ScaleUpPass(const ViewTarget& shown, GLuint target, int width, int height);
    void UseMeshProgram(const View& v, bool shadowed);
    void EffectsPass(const View& v);
    void UiPass(const UiDrawList& list, int width, int height);
};

const Renderer::Impl::GpuMesh& Renderer::Impl::Upload(const MeshData& d) {
    auto it = meshes.find(&d);
    if (it != meshes.end()) return it->second;
    GpuMesh g;
    // Corners shared by triangles of one face (same place, same normal) are stored and shaded
    // once; the triangles index them.
    std::vector<float> data;
    std::vector<uint32_t> indices;
    indices.reserve(d.positions.size());
    std::unordered_map<std::string_view, uint32_t> seen;
    std::vector<std::array<float, 6>> corners(d.positions.size());
    for (size_t i = 0; i < d.positions.size(); ++i) {
        corners[i] = {d.positions[i].x, d.positions[i].y, d.positions[i].z,
                      d.normals[i].x,   d.normals[i].y,   d.normals[i].z};
        const std::string_view key(reinterpret_cast<const char*>(corners[i].data()),
                                   sizeof(corners[i]));
        auto [at, added] = seen.emplace(key, uint32_t(data.size() / 6));
        if (added) data.insert(data.end(), corners[i].begin(), corners[i].end());
        indices.push_back(at->second);
    }
    // The vertex arrays that read these buffers are the slots' (PointSlot). An element buffer
    // binds into the bound vertex array, so the one with no attributes takes it meanwhile.
    glBindVertexArray(emptyVao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    g.count = GLsizei(d.positions.size());
    g.center = (d.boundsMin + d.boundsMax) * 0.5f;
    g.extents = (d.boundsMax - d.boundsMin) * 0.5f;
    return meshes.emplace(&d, g).first->second;
}

GLuint Renderer::Impl::AtlasTexture(const UiDrawList::Atlas& a, size_t index) {
    if (atlasTex.size() <= index) {
        atlasTex.resize(index + 1, 0);
        atlasSrc.resize(index + 1, nullptr);
    }
    if (!a.pixels || a.width <= 0) return 0;
    if (atlasTex[index] && atlasSrc[index] == a.pixels) return atlasTex[index];
    if (!atlasTex[index]) glGenTextures(1, &atlasTex[index]);
    glBindTexture(GL_TEXTURE_2D, atlasTex[index]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.width, a.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 a.pixels->data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    atlasSrc[index] = a.pixels;
    return atlasTex[index];
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    if (impl_->mesh.id) impl_->Release();  // never initialised: no context to release into
}

void Renderer::Impl::Release() {
    for (auto& [data, g] : meshes) {
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [key, slot] : slots)
        if (slot.vao) glDeleteVertexArrays(1, &slot.vao);
    for (GLuint p :
         {mesh.id, meshShadowed.id, depth.id, sky.id, quad.id, ui.id, uiText.id, scaleUp.id})
        if (p) glDeleteProgram(p);
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTex);
    for (ViewTarget& t : views) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteTextures(1, &t.colour);
        glDeleteRenderbuffers(1, &t.depth);
    }
    for (GLuint t : atlasTex)
        if (t) glDeleteTextures(1, &t);
    GLuint vaos[] = {emptyVao, quadVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint vbos[] = {quadVbo, uiVbo, instanceVbo};
    glDeleteBuffers(3, vbos);
}

bool Renderer::Init(AssetDatabase& assets, std::string& error) {
#ifndef __EMSCRIPTEN__
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is needed, the driver has " + std::to_string(epoxy_gl_version());
        return false;
    }
#endif
    return impl_->Init(assets, error);
}

bool Renderer::Impl::Init(AssetDatabase& assets, std::string& error) {
    if (!mesh.Load(assets, "Mesh", kMeshUniformNames, error) ||
        !meshShadowed.Load(assets, "Mesh", kMeshUniformNames, error, "#define SHADOWED\n") ||
        !depth.Load(assets, "Depth", kDepthUniformNames, error) ||
        !sky.Load(assets, "Sky", kSkyUniformNames, error,
                  "#define COLUMNS " + std::to_string(kSkyColumns) + "\n#define ROWS " +
                      std::to_string(kSkyRows) + "\n") ||
        !quad.Load(assets, "Effect", kQuadUniformNames, error) ||
        !ui.Load(assets, "Ui", kUiUniformNames, error) ||
        !uiText.Load(assets, "UiText", kUiUniformNames, error, "", "Ui") ||
        !scaleUp.Load(assets, "ScaleUp", kScaleUpUniformNames, error))
        return false;
    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &instanceVbo);
    maxBehind = FramePresenter::SoftwareRasteriser() ? kBehind : 0;
    if (!InitShadowMap(error)) return false;
    InitEffectBuffers();
    return true;
}

bool Renderer::Impl::InitShadowMap(std::string& error) {
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) error = "shadow framebuffer incomplete";
    return complete;
}

void Renderer::Impl::InitEffectBuffers() {
    glGenVertexArrays(1, &quadVao);
    glGenBuffers(1, &quadVbo);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, color)));

    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const std::pair<int, size_t> attrs[] = {{2, offsetof(UiVertex, pos)},
                                            {2, offsetof(UiVertex, uv)},
                                            {4, offsetof(UiVertex, color)},
                                            {4, offsetof(UiVertex, shape)},
                                            {2, offsetof(UiVertex, style)}};
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, attrs[i].first, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<void*>(attrs[i].second));
    }
    glBindVertexArray(0);
}

void Renderer::Draw(const RenderScene& scene, const UiDrawList* ui, int width, int height,
                    float viewScale) {
    Impl& d = *impl_;
    stats_ = {};
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    const Impl::View v = d.MakeView(scene, width, height);
    d.Cull(scene, v, stats_);
    d.BuildEffectQuads(scene, v);
    auto on = [&](unsigned pass) { return (passes_ & pass) != 0; };
    if (v.shadows && on(kShadowPass)) d.ShadowPass(v);

    // A smaller view is drawn on its own target and stretched over the window.
    const int vw = std::max(1, int(std::lround(float(width) * viewScale)));
    const int vh = std::max(1, int(std::lround(float(height) * viewScale)));
    Impl::ViewTarget* drawn =
        v.cam && (vw < width || vh < height) ? d.SceneTarget(vw, vh) : nullptr;
    const bool scaled = drawn != nullptr;
    stats_.viewWidth = scaled ? vw : width;
    d.ClearView(v, scaled ? drawn->fbo : GLuint(target), scaled ? vw : width, scaled ? vh : height);
    if (v.cam) {
        if (on(kOpaquePass)) d.OpaquePass(v, stats_);
        if (v.cam->drawSky && on(kSkyPass)) d.SkyPass(v);
        if (on(kTransparentPass)) d.TransparentPass(v, stats_);
        if (on(kEffectsPass)) d.EffectsPass(v);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    glViewport(0, 0, width, height);
    if (scaled) {
        // The oldest view kept of this camera, up to two frames before; else this one, waited
        // for.
        const uint64_t camera = v.cam->InstanceId();
        if (camera != d.lastCamera) d.scaledRun = 0;
        const int drawnAt = int(drawn - d.views);
        const int shownAt = (drawnAt + Impl::kViews - d.scaledRun) % Impl::kViews;
        if (on(kScaleUpPass)) d.ScaleUpPass(d.views[shownAt], GLuint(target), width, height);
        d.lastCamera = camera;
        d.scaledRun = std::min(d.scaledRun + 1, d.maxBehind);
    } else {
        d.scaledRun = 0;
    }
    if (ui && !ui->quads().empty() && on(kUiPass)) d.UiPass(*ui, width, height);
    glBindVertexArray(0);
}

// Binds the target the 3D view draws on and clears it to the camera's background.
void Renderer::Impl::ClearView(const View& v, GLuint fbo, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    const Color bg = v.cam ? v.cam->backgroundColor : Color(0, 0, 0, 1);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A smaller view stretched over the window's target, filtered: one triangle over it all,
// nothing drawn there before, no depth.
void Renderer::Impl::ScaleUpPass(const ViewTarget& shown, GLuint target, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    PassState{.depthTest = false, .depthWrite = false, .cull = false}.Apply();
    glUseProgram(scaleUp.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shown.colour);
    glUniform1i(scaleUp.at[kViewTexture], 0);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Trails and particles as quads for the effects pass.
void Renderer::Impl::BuildEffectQuads(const RenderScene& scene, const View& v) {
    effectVerts.clear();
    if (!v.cam) return;
    for (const TrailRenderer* t : scene.trails) TrailQuads(*t, v.camPos, effectVerts);
    const Transform& eye = v.cam->transform();
    for (const ParticleSystem* ps : scene.particles)
        ParticleQuads(*ps, eye.right(), eye.up(), effectVerts);
}

// The target this frame's view goes on, bound; null when the driver will not draw to it.
// Kept between frames; made anew only when the size changes.
Renderer::Impl::ViewTarget* Renderer::Impl::SceneTarget(int width, int height) {
    ViewTarget& t = views[nextView];
    nextView = (nextView + 1) % kViews;
    if (t.fbo && t.width == width && t.height == height) return &t;
    if (!t.fbo) {
        glGenFramebuffers(1, &t.fbo);
        glGenTextures(1, &t.colour);
        glGenRenderbuffers(1, &t.depth);
    }
    glBindTexture(GL_TEXTURE_2D, t.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    t.width = ok ? width : 0;
    t.height = ok ? height : 0;
    return ok ? &t : nullptr;
}

void Renderer::Flush() {
    glFlush();
}

Renderer::Impl::View Renderer::Impl::MakeView(const RenderScene& scene, int width,
                                              int height) const {
    View v;
    v.cam = scene.camera;
    v.light = scene.light;
    if (v.cam) {
        const float aspect = float(width) / float(std::max(height, 1));
        v.viewProj = v.cam->ProjectionMatrix(aspect) * v.cam->ViewMatrix();
        v.camPos = v.cam->transform().position();
        v.camFwd = v.cam->transform().forward();
        if (v.cam->fog) v.fog = {v.cam->fogStart, v.cam->fogEnd, 1.0f};
        v.fogColor = Vector3(v.cam->fogColor);
    }
    v.shadows = v.cam && v.light && v.light->shadows && v.light->enabled();
    if (v.shadows) v.lightViewProj = v.light->ShadowViewProjection(v.camPos, v.camFwd);
    return v;
}

// Splits the frame's items into what the camera sees (opaque and transparent, the latter
// far to near) and what casts into the shadow map.
void Renderer::Impl::Cull(const RenderScene& scene, const View& v, RenderStats& stats) {
    opaque.clear();
    opaqueShadowed.clear();
    transparent.clear();
    casters.clear();
    const Frustum frustum(v.viewProj);
    const Frustum lightFrustum(v.lightViewProj);
    stats.submitted = int(scene.items.size());
    for (const RenderScene::Item& item : scene.items) {
        const GpuMesh& g = Upload(*item.mesh);
        const Vector3 center = Vector3(item.model * glm::vec4(g.center, 1.0f));
        const glm::mat3 m3(item.model);
        const Vector3 extents = glm::abs(m3[0]) * g.extents.x + glm::abs(m3[1]) * g.extents.y +
                                glm::abs(m3[2]) * g.extents.z;
        const Drawn dr{&item, &g, glm::dot(center - v.camPos, v.camFwd)};
        const bool inShadowBox = v.shadows && lightFrustum.Visible(center, extents);
        if (v.cam && frustum.Visible(center, extents)) {
            if (item.color.a < 0.999f)
                transparent.push_back(dr);
            else if (inShadowBox && item.receiveShadows && !item.unlit)
                opaqueShadowed.push_back(dr);
            else
                opaque.push_back(dr);
        }
        if (inShadowBox && item.castShadows) casters.push_back(dr);
    }
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Drawn& a, const Drawn& b) { return a.distance > b.distance; });
    // Near to far, so the depth test spares the shading of what is hidden behind.
    auto nearFirst = [](const Drawn& a, const Drawn& b) { return a.distance < b.distance; };
    std::stable_sort(opaque.begin(), opaque.end(), nearFirst);
    std::stable_sort(opaqueShadowed.begin(), opaqueShadowed.end(), nearFirst);
    stats.drawn = int(opaque.size() + opaqueShadowed.size() + transparent.size());
    stats.culled = stats.submitted - stats.drawn;
    stats.shadowCasters = int(casters.size());

    instances.clear();
    Batches(opaque, true, true, v, opaqueBatches);
    Batches(opaqueShadowed, true, true, v, opaqueShadowedBatches);
    Batches(transparent, false, true, v, transparentBatches);
    Batches(casters, true, false, v, casterBatches);
    UploadInstances();
}

// Grouped, the items of one mesh form one batch, meshes in the order they first appear;
// otherwise the order is kept and only neighbours of the same mesh are joined.
void Renderer::Impl::Batches(const std::vector<Drawn>& list, bool group, bool withNormals,
                             const View& v, std::vector<Batch>& out) {
    out.clear();
    auto mirrored = [](const glm::mat4& m) { return glm::determinant(glm::mat3(m)) < 0.0f; };
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (group) {
        std::unordered_map<const GpuMesh*, size_t> rank[2];
        std::vector<size_t> rankOf(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            auto& r = rank[mirrored(list[i].item->model) ? 1 : 0];
            rankOf[i] = r.emplace(list[i].gpu, rank[0].size() + rank[1].size()).first->second;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return rankOf[a] < rankOf[b]; });
    }
    for (size_t i : order) {
        const RenderScene::Item& it = *list[i].item;
        const bool mirror = mirrored(it.model);
        Instance inst;
        inst.model = it.model;
        inst.color = it.color;
        inst.emission = it.emission;
        inst.flags = {v.shadows && it.receiveShadows ? 1.0f : 0.0f, it.unlit ? 1.0f : 0.0f};
        inst.normalMat =
            withNormals ? glm::transpose(glm::inverse(glm::mat3(it.model))) : glm::mat3(1.0f);
        if (!out.empty() && out.back().gpu == list[i].gpu && out.back().mirrored == mirror)
            ++out.back().count;
        else
            out.push_back({list[i].gpu, mirror, instances.size(), 1});
        instances.push_back(inst);
    }
}

// Gives every batch of the frame its slot, makes room where one has outgrown its region, and
// uploads the instances, each batch at its slot's place.
void Renderer::Impl::UploadInstances() {
    ++frame;
    bool fits = true;
    // Every list of batches a pass draws: each batch must have its slot.
    std::vector<Batch>* lists[] = {&opaqueBatches, &opaqueShadowedBatches, &transparentBatches,
                                   &casterBatches};
    for (int list = 0; list < 4; ++list) {
        std::map<std::pair<const GpuMesh*, bool>, size_t> seen;
        for (Batch& b : *lists[list]) {
            const size_t nth = seen[{b.gpu, b.mirrored}]++;
            InstanceSlot& slot = slots[{b.gpu, list, b.mirrored, nth}];
            slot.used = b.count;
            slot.lastFrame = frame;
            fits = fits && b.count <= slot.capacity;
            b.slot = &slot;
        }
    }
    if (!fits) LayOutSlots();
    for (auto& [key, slot] : slots)
        if (slot.lastFrame == frame && !slot.pointed) PointSlot(*std::get<0>(key), slot);
    staged.resize(instanceCapacity);
    for (const std::vector<Batch>* list : lists)
        for (const Batch& b : *list)
            std::copy_n(instances.begin() + std::ptrdiff_t(b.first), b.count,
                        staged.begin() + std::ptrdiff_t(b.slot->first));
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(staged.size() * sizeof(Instance)), staged.data(),
                 GL_STREAM_DRAW);
}

// A slot that outgrew its region moves to the end of the buffer with twice the room it needs,
// so only its own vertex array is pointed again. The room it leaves stays unused: a region at
// least doubles each move, so what was left behind adds up to less than the slots hold now.
void Renderer::Impl::LayOutSlots() {
    for (auto& [key, slot] : slots) {
        if (slot.lastFrame != frame || slot.used <= slot.capacity) continue;
        slot.first = instanceCapacity;
        slot.capacity = std::max<size_t>(4, slot.used * 2);
        slot.pointed = false;
        instanceCapacity += slot.capacity;
    }
}

// The slot's vertex array: the mesh's corners and normals, and attributes 2 to 11 once per
// instance from the slot's region.
void Renderer::Impl::PointSlot(const GpuMesh& g, InstanceSlot& slot) {
    if (!slot.vao) {
        glGenVertexArrays(1, &slot.vao);
        glBindVertexArray(slot.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        for (GLuint a = 2; a <= 11; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }
    glBindVertexArray(slot.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const size_t base = slot.first * sizeof(Instance);
    auto attr = [&](GLuint index, GLint size, size_t offset) {
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offset));
    };
    for (GLuint c = 0; c < 4; ++c)
        attr(2 + c, 4, offsetof(Instance, model) + c * sizeof(glm::vec4));
    attr(6, 4, offsetof(Instance, color));
    attr(7, 3, offsetof(Instance, emission));
    attr(8, 2, offsetof(Instance, flags));
    for (GLuint c = 0; c < 3; ++c)
        attr(9 + c, 3, offsetof(Instance, normalMat) + c * sizeof(glm::vec3));
    glBindVertexArray(0);
    slot.pointed = true;
}

void Renderer::Impl::DrawBatches(const std::vector<Batch>& batches, RenderStats* stats) {
    GLenum front = 0;
    for (const Batch& b : batches) {
        // Meshes wind clockwise on screen in this left-handed view; a mirror flips that.
        const GLenum wanted = b.mirrored ? GL_CCW : GL_CW;
        if (wanted != front) glFrontFace(front = wanted);
        glBindVertexArray(b.slot->vao);
        glDrawElementsInstanced(GL_TRIANGLES, b.gpu->count, GL_UNSIGNED_INT, nullptr,
                                GLsizei(b.count));
        if (stats) stats->triangles += int(b.count) * (b.gpu->count / 3);
    }
}

void Renderer::Impl::ShadowPass(const View& v) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    PassState{.polygonOffset = true}.Apply();
    glClear(GL_DEPTH_BUFFER_BIT);
    // The outer texels keep the clear's far depth: a lookup beyond the box's sides clamps onto
    // them and is lit, so the pixel needs no test of its own.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, shadowSize - 2, shadowSize - 2);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.at[kDepthLightViewProj], 1, GL_FALSE, glm::value_ptr(v.lightViewProj));
    DrawBatches(casterBatches, nullptr);
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::Impl::SkyPass(const View& v) {
    PassState{.depthWrite = false, .depthFunc = GL_LEQUAL, .cull = false}.Apply();
    glUseProgram(sky.id);
    glUniformMatrix4fv(sky.at[kInvViewProj], 1, GL_FALSE, glm::value_ptr(glm::inverse(v.viewProj)));
    glUniform3fv(sky.at[kSkyCamPos], 1, glm::value_ptr(v.camPos));
    glUniform3fv(sky.at[kTop], 1, glm::value_ptr(Vector3(v.cam->skyTopColor)));
    glUniform3fv(sky.at[kHorizon], 1, glm::value_ptr(Vector3(v.cam->skyHorizonColor)));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, kSkyColumns * kSkyRows * 6);
}

// The mesh program, with or without the shadow lookup, given this view's camera, sun, shadow
// map and fog: the opaque and the transparent pass each bind it.
void Renderer::Impl::UseMeshProgram(const View& v, bool shadowed) {
    const Program<kMeshUniforms>& p = shadowed ? meshShadowed : mesh;
    glUseProgram(p.id);
    const bool lit = v.light && v.light->enabled();
    const Vector3 ldir = lit ? v.light->direction() : Vector3(0, -1, 0);
    const Vector3 lcol = lit ? Vector3(v.light->color) * v.light->intensity : Vector3(0.0f);
    const Vector3 amb = lit ? Vector3(v.light->ambient) : Vector3(1.0f);
    glUniformMatrix4fv(p.at[kViewProj], 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniformMatrix4fv(p.at[kLightViewProj], 1, GL_FALSE, glm::value_ptr(v.lightViewProj));
    glUniform3fv(p.at[kLightDir], 1, glm::value_ptr(ldir));
    glUniform3fv(p.at[kLightColor], 1, glm::value_ptr(lcol));
    glUniform3fv(p.at[kAmbient], 1, glm::value_ptr(amb));
    glUniform1f(p.at[kShadowStrength], v.shadows ? v.light->shadowStrength : 0.0f);
    glUniform3fv(p.at[kMeshCamPos], 1, glm::value_ptr(v.camPos));
    glUniform3fv(p.at[kMeshCamFwd], 1, glm::value_ptr(v.camFwd));
    // Where the fog starts and 1 over its length, 0 with no fog.
    const float fogLength = std::max(v.fog.y - v.fog.x, 0.001f);
    glUniform2f(p.at[kMeshFog], v.fog.x, v.fog.z / fogLength);
    glUniform3fv(p.at[kMeshFogColor], 1, glm::value_ptr(v.fogColor));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glUniform1i(p.at[kShadowMap], 0);
}

// What the shadow box holds first: it is the nearer part, so the depth test spares more.
void Renderer::Impl::OpaquePass(const View& v, RenderStats& stats) {
    PassState{}.Apply();
    if (!opaqueShadowedBatches.empty()) {
        UseMeshProgram(v, true);
        DrawBatches(opaqueShadowedBatches, &stats);
    }
    UseMeshProgram(v, false);
    DrawBatches(opaqueBatches, &stats);
}

void Renderer::Impl::TransparentPass(const View& v, RenderStats& stats) {
    if (transparentBatches.empty()) return;
    PassState{.depthWrite = false, .blend = true}.Apply();
    UseMeshProgram(v, v.shadows);
    DrawBatches(transparentBatches, &stats);
}

// Trails and particles, drawn from the quads BuildEffectQuads made.
void Renderer::Impl::EffectsPass(const View& v) {
    if (effectVerts.empty()) return;
    PassState{.depthWrite = false, .blend = true, .cull = false}.Apply();
    glUseProgram(quad.id);
    glUniformMatrix4fv(quad.at[kQuadViewProj], 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(quad.at[kQuadCamPos], 1, glm::value_ptr(v.camPos));
    glUniform3fv(quad.at[kQuadFog], 1, glm::value_ptr(v.fog));
    glUniform3fv(quad.at[kQuadFogColor], 1, glm::value_ptr(v.fogColor));
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(effectVerts.size() * sizeof(QuadVertex)),
                 effectVerts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(effectVerts.size()));
}

// The UI overlay, in list order (later quads cover earlier ones).
void Renderer::Impl::UiPass(const UiDrawList& list, int width, int height) {
    BuildUiVertices(list, uiVerts, uiRuns);
    PassState{.depthTest = false, .depthWrite = false, .blend = true, .cull = false}.Apply();
    for (const Program<kUiUniforms>* p : {&ui, &uiText}) {
        glUseProgram(p->id);
        glUniform2f(p->at[kScreen], float(width), float(height));
        glUniform1i(p->at[kAtlas], 0);  // none in the shapes' program
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVerts.size() * sizeof(UiVertex)), uiVerts.data(),
                 GL_STREAM_DRAW);
    // Every glyph run binds its atlas (none: 0). The scene pass leaves the shadow map, a depth
    // texture that compares, on this unit, and WebGL refuses a draw whose plain sampler meets
    // it; shapes sample nothing.
    GLuint bound = uiText.id;
    for (const UiRun& run : uiRuns) {
        const int a = run.atlas;
        const GLuint program = a == kShapes ? ui.id : uiText.id;
        if (program != bound) glUseProgram(bound = program);
        if (a != kShapes)
            glBindTexture(GL_TEXTURE_2D, a >= 0 && a < int(list.atlases().size())
                                             ? AtlasTexture(list.atlases()[size_t(a)], size_t(a))
                                             : 0);
        glDrawArrays(GL_TRIANGLES, GLint(run.first), GLsizei(run.count));
    }
}

bool Renderer::DrawOffscreen(const RenderScene& scene, const UiDrawList* ui, int width, int height,
                             std::vector<uint8_t>& rgb) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return false;
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0, rb[2] = {0, 0};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb);
    bool ok = AttachColourAndDepth(fbo, rb, width, height);
    if (ok) {
        Draw(scene, ui, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // RGBA is the one read-back format every target has (WebGL 2 reads nothing else).
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        rgb.resize(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = rgba.data() + size_t(height - 1 - y) * width * 4;
            uint8_t* to = rgb.data() + size_t(y) * width * 3;
            for (int x = 0; x < width; ++x, from += 4, to += 3) std::copy_n(from, 3, to);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteRenderbuffers(2, rb);
    glDeleteFramebuffers(1, &fbo);
    return ok;
}

int UiDrawList::AtlasOf(size_t quad) const {
    // Glyph quads are recorded in order, so a binary search finds the quad's atlas.
    auto it =
        std::lower_bound(atlasOf_.begin(), atlasOf_.end(), quad,
                         [](const std::pair<size_t, int>& e, size_t q) { return e.first < q; });
    return it != atlasOf_.end() && it->first == quad ? it->second : -1;
}

}  // namespace rh
