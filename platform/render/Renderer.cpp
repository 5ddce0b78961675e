#include "platform/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string_view>
#include <unordered_map>

#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/GlApi.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/ShaderSource.h"
#include "platform/render/TrailRenderer.h"

namespace rh {

namespace {

// Meshes are drawn in batches of instances: the per-object values come as vertex attributes.
// Faces are flat and the sun is a direction, so everything but the shadow lookup and the fog
// is the same over a face: the vertex stage works it out once and hands it on flat. The
// shadow map's projection is orthographic, so its coordinates are affine across a triangle
// and interpolate exactly; the same holds for the offset from the eye the fog measures.
const char* kMeshVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec3 aEmission;
layout(location = 8) in vec2 aFlags;  // receives shadows, unlit
layout(location = 9) in mat3 aNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform vec3 uCamPos;
out vec3 vEye;     // from the eye to the point
out vec3 vShadow;  // shadow map coordinates, depth not yet biased
flat out vec3 vBase;  // colour with no sun on it
flat out vec3 vSun;   // what the sun adds where nothing shadows it
flat out vec3 vShade; // how much a shadow takes away, depth bias, alpha
void main() {
    vec4 w = aModel * vec4(aPos, 1.0);
    vEye = w.xyz - uCamPos;
    vShadow = (uLightViewProj * w).xyz * 0.5 + 0.5;
    vec3 n = normalize(aNormalMat * aNormal);
    float ndl = max(dot(n, -uLightDir), 0.0);
    bool unlit = aFlags.y > 0.5;
    vBase = unlit ? aColor.rgb + aEmission : aColor.rgb * uAmbient + aEmission;
    // Faces turned away from the sun are shaded as deep as those in shadow.
    vSun = unlit ? vec3(0.0) : aColor.rgb * uLightColor * ndl;
    float strength = !unlit && aFlags.x > 0.5 && ndl > 0.0 ? uShadowStrength : 0.0;
    vShade = vec3(strength, max(0.002 * (1.0 - ndl), 0.0006), aColor.a);
    gl_Position = uViewProj * w;
}
)";

// Two bilinear comparisons half a texel apart along the diagonal soften the edge over 3 x 3
// texels, as four did. A software rasteriser pays every lookup in full (four were half the
// frame) and takes both sides of a branch, so fewer lookups are the only saving.
const char* kMeshFs = R"(in vec3 vEye;
in vec3 vShadow;
flat in vec3 vBase;
flat in vec3 vSun;
flat in vec3 vShade;
uniform sampler2DShadow uShadow;
uniform vec2 uShadowTexel;  // half a texel of the shadow map
uniform vec3 uFog;  // start, end, on
uniform vec3 uFogColor;
out vec4 fragColor;
float Shadow() {
    vec3 p = vShadow;
    if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
    float z = p.z - vShade.y;
    return (texture(uShadow, vec3(p.xy - uShadowTexel, z)) +
            texture(uShadow, vec3(p.xy + uShadowTexel, z))) * 0.5;
}
void main() {
    float lit = vShade.x > 0.0 ? mix(1.0, Shadow(), vShade.x) : 1.0;
    vec3 col = vBase + vSun * lit;
    float f = uFog.z * clamp((length(vEye) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    fragColor = vec4(mix(col, uFogColor, f), vShade.z);
}
)";

const char* kDepthVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* kDepthFs = R"(void main() {}
)";

// The sky lies on the far plane and is drawn after the opaque pass, so only the pixels nothing
// covers are shaded. Points of the far plane are affine in screen space: the view direction is
// found per corner and interpolated.
const char* kSkyVs = R"(uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
out vec3 vDir;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = far.xyz / far.w - uCamPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec3 dir = normalize(vDir);
    float t = clamp(dir.y, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uTop, pow(t, 0.6)), 1.0);
}
)";

const char* kQuadVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kQuadFs = R"(in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uCamPos;
uniform vec3 uFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    float a = vColor.a;
    // Particles are soft discs; trails (uv < 0) are plain ribbons.
    if (vUv.x >= 0.0) a *= smoothstep(0.5, 0.3, length(vUv - 0.5));
    if (a <= 0.003) discard;
    float f = uFog.z * clamp((distance(vWorld, uCamPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    fragColor = vec4(mix(vColor.rgb, uFogColor, f), a);
}
)";

const char* kUiVs = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;  // local x, y from the centre; half width, half height
layout(location = 4) in vec2 aStyle;  // corner radius, textured
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vShape;
out vec2 vStyle;
void main() {
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    vStyle = aStyle;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFs = R"(in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in vec2 vStyle;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    float a = vColor.a;
    if (vStyle.y > 0.5) {
        a *= texture(uAtlas, vUv).r;
    } else {
        float r = min(vStyle.x, min(vShape.z, vShape.w));
        vec2 q = abs(vShape.xy) - (vShape.zw - vec2(r));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        a *= clamp(0.5 - d, 0.0, 1.0);
    }
    if (a <= 0.002) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

GLuint Compile(GLenum type, const char* body, std::string& error) {
    const std::string text = ShaderSource::ForTarget(body);
    const char* src = text.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Nothing is left behind when compiling or linking fails.
GLuint Link(const char* vs, const char* fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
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

// A linked program and its uniform locations, looked up once.
template <size_t N>
struct Program {
    GLuint id = 0;
    GLint at[N] = {};
    bool Load(const char* vs, const char* fs, const char* const (&names)[N], std::string& error) {
        if (!(id = Link(vs, fs, error))) return false;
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
    kMeshFog,
    kMeshFogColor,
    kShadowMap,
    kShadowTexel,
    kMeshUniforms
};
constexpr const char* kMeshUniformNames[kMeshUniforms] = {
    "uViewProj", "uLightViewProj", "uLightDir", "uLightColor", "uAmbient",    "uShadowStrength",
    "uCamPos",   "uFog",           "uFogColor", "uShadow",     "uShadowTexel"};
enum DepthUniform { kDepthLightViewProj, kDepthUniforms };
constexpr const char* kDepthUniformNames[kDepthUniforms] = {"uLightViewProj"};
enum SkyUniform { kInvViewProj, kSkyCamPos, kTop, kHorizon, kSkyUniforms };
constexpr const char* kSkyUniformNames[kSkyUniforms] = {"uInvViewProj", "uCamPos", "uTop",
                                                        "uHorizon"};
enum QuadUniform { kQuadViewProj, kQuadCamPos, kQuadFog, kQuadFogColor, kQuadUniforms };
constexpr const char* kQuadUniformNames[kQuadUniforms] = {"uViewProj", "uCamPos", "uFog",
                                                          "uFogColor"};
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
        GLuint vao = 0, vbo = 0, ibo = 0;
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
    // Consecutive instances of one mesh, drawn with one call.
    struct Batch {
        const GpuMesh* gpu;
        bool mirrored;
        size_t first, count;
    };

    Program<kMeshUniforms> mesh;
    Program<kDepthUniforms> depth;
    Program<kSkyUniforms> sky;
    Program<kQuadUniforms> quad;
    Program<kUiUniforms> ui;
    GLuint emptyVao = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    // Under llvmpipe the frame is bound by fill: 1024 texels over the 80-unit shadow square
    // (12 a unit) clear and fill a quarter of what 2048 did, with edges still under a texel
    // of the screen at the car.
    int shadowSize = 1024;
    GLuint instanceVbo = 0;
    // Where a view drawn smaller than the window goes first.
    GLuint sceneFbo = 0, sceneRb[2] = {0, 0};
    int sceneWidth = 0, sceneHeight = 0;
    GLuint quadVao = 0, quadVbo = 0, uiVao = 0, uiVbo = 0;
    std::unordered_map<const MeshData*, GpuMesh> meshes;
    std::vector<GLuint> atlasTex;
    std::vector<const std::vector<uint8_t>*> atlasSrc;

    // This frame's work, kept to reuse the storage.
    std::vector<Drawn> opaque, transparent, casters;
    std::vector<Instance> instances;
    std::vector<Batch> opaqueBatches, transparentBatches, casterBatches;

    bool Init(std::string& error);
    bool InitShadowMap(std::string& error);
    void InitEffectBuffers();
    void Release();
    bool SceneTarget(int width, int height);
    const GpuMesh& Upload(const MeshData& d);
    GLuint AtlasTexture(const UiDrawList::Atlas& a, size_t index);

    View MakeView(const RenderScene& scene, int width, int height) const;
    void Cull(const RenderScene& scene, const View& v, RenderStats& stats);
    void Batches(const std::vector<Drawn>& list, bool group, bool withNormals, const View& v,
                 std::vector<Batch>& out);
    void UploadInstances();
    void BindInstances(const GpuMesh& g, size_t first);
    void DrawBatches(const std::vector<Batch>& batches, RenderStats* stats);

    void ShadowPass(const View& v);
    void SkyPass(const View& v);
    void OpaquePass(const View& v, RenderStats& stats);
    void TransparentPass(const View& v, RenderStats& stats);
    void EffectsPass(const RenderScene& scene, const View& v);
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
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    // Attributes 2 to 11 come per instance; BindInstances points them into the batch.
    for (GLuint a = 2; a <= 11; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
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
        glDeleteVertexArrays(1, &g.vao);
    }
    for (GLuint p : {mesh.id, depth.id, sky.id, quad.id, ui.id})
        if (p) glDeleteProgram(p);
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTex);
    if (sceneFbo) {
        glDeleteFramebuffers(1, &sceneFbo);
        glDeleteRenderbuffers(2, sceneRb);
    }
    for (GLuint t : atlasTex)
        if (t) glDeleteTextures(1, &t);
    GLuint vaos[] = {emptyVao, quadVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint vbos[] = {quadVbo, uiVbo, instanceVbo};
    glDeleteBuffers(3, vbos);
}

bool Renderer::Init(std::string& error) {
#ifndef __EMSCRIPTEN__
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is needed, the driver has " + std::to_string(epoxy_gl_version());
        return false;
    }
#endif
    return impl_->Init(error);
}

bool Renderer::Impl::Init(std::string& error) {
    if (!mesh.Load(kMeshVs, kMeshFs, kMeshUniformNames, error) ||
        !depth.Load(kDepthVs, kDepthFs, kDepthUniformNames, error) ||
        !sky.Load(kSkyVs, kSkyFs, kSkyUniformNames, error) ||
        !quad.Load(kQuadVs, kQuadFs, kQuadUniformNames, error) ||
        !ui.Load(kUiVs, kUiFs, kUiUniformNames, error))
        return false;
    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &instanceVbo);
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
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (v.shadows) d.ShadowPass(v);

    // A smaller view is drawn on its own target and stretched over the window.
    const int vw = std::max(1, int(std::lround(float(width) * viewScale)));
    const int vh = std::max(1, int(std::lround(float(height) * viewScale)));
    const bool scaled = v.cam && (vw < width || vh < height) && d.SceneTarget(vw, vh);
    stats_.viewWidth = scaled ? vw : width;
    glBindFramebuffer(GL_FRAMEBUFFER, scaled ? d.sceneFbo : GLuint(target));
    glViewport(0, 0, scaled ? vw : width, scaled ? vh : height);
    Color bg = v.cam ? v.cam->backgroundColor : Color(0, 0, 0, 1);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (v.cam) {
        d.OpaquePass(v, stats_);
        if (v.cam->drawSky) d.SkyPass(v);
        glUseProgram(d.mesh.id);
        d.TransparentPass(v, stats_);
        d.EffectsPass(scene, v);
    }
    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
        glBlitFramebuffer(0, 0, vw, vh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
        glViewport(0, 0, width, height);
    }
    if (ui && !ui->quads().empty()) d.UiPass(*ui, width, height);
    glBindVertexArray(0);
}

// Kept between frames; made anew only when the size changes.
bool Renderer::Impl::SceneTarget(int width, int height) {
    if (sceneFbo && sceneWidth == width && sceneHeight == height) return true;
    if (!sceneFbo) {
        glGenFramebuffers(1, &sceneFbo);
        glGenRenderbuffers(2, sceneRb);
    }
    const bool ok = AttachColourAndDepth(sceneFbo, sceneRb, width, height);
    sceneWidth = ok ? width : 0;
    sceneHeight = ok ? height : 0;
    return ok;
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
        if (v.cam && frustum.Visible(center, extents))
            (item.color.a < 0.999f ? transparent : opaque).push_back(dr);
        if (v.shadows && item.castShadows && lightFrustum.Visible(center, extents))
            casters.push_back(dr);
    }
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Drawn& a, const Drawn& b) { return a.distance > b.distance; });
    // Near to far, so the depth test spares the shading of what is hidden behind.
    std::stable_sort(opaque.begin(), opaque.end(),
                     [](const Drawn& a, const Drawn& b) { return a.distance < b.distance; });
    stats.drawn = int(opaque.size() + transparent.size());
    stats.culled = stats.submitted - stats.drawn;
    stats.shadowCasters = int(casters.size());

    instances.clear();
    Batches(opaque, true, true, v, opaqueBatches);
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

void Renderer::Impl::UploadInstances() {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(Instance)), instances.data(),
                 GL_STREAM_DRAW);
}

void Renderer::Impl::BindInstances(const GpuMesh& g, size_t first) {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const size_t base = first * sizeof(Instance);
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
}

void Renderer::Impl::DrawBatches(const std::vector<Batch>& batches, RenderStats* stats) {
    for (const Batch& b : batches) {
        // Meshes wind clockwise on screen in this left-handed view; a mirror flips that.
        glFrontFace(b.mirrored ? GL_CCW : GL_CW);
        BindInstances(*b.gpu, b.first);
        glDrawElementsInstanced(GL_TRIANGLES, b.gpu->count, GL_UNSIGNED_INT, nullptr,
                                GLsizei(b.count));
        if (stats) stats->triangles += int(b.count) * (b.gpu->count / 3);
    }
}

void Renderer::Impl::ShadowPass(const View& v) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.at[kDepthLightViewProj], 1, GL_FALSE, glm::value_ptr(v.lightViewProj));
    DrawBatches(casterBatches, nullptr);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::Impl::SkyPass(const View& v) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(sky.id);
    glUniformMatrix4fv(sky.at[kInvViewProj], 1, GL_FALSE, glm::value_ptr(glm::inverse(v.viewProj)));
    glUniform3fv(sky.at[kSkyCamPos], 1, glm::value_ptr(v.camPos));
    glUniform3fv(sky.at[kTop], 1, glm::value_ptr(Vector3(v.cam->skyTopColor)));
    glUniform3fv(sky.at[kHorizon], 1, glm::value_ptr(Vector3(v.cam->skyHorizonColor)));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

void Renderer::Impl::OpaquePass(const View& v, RenderStats& stats) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(mesh.id);
    const bool lit = v.light && v.light->enabled();
    const Vector3 ldir = lit ? v.light->direction() : Vector3(0, -1, 0);
    const Vector3 lcol = lit ? Vector3(v.light->color) * v.light->intensity : Vector3(0.0f);
    const Vector3 amb = lit ? Vector3(v.light->ambient) : Vector3(1.0f);
    glUniformMatrix4fv(mesh.at[kViewProj], 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniformMatrix4fv(mesh.at[kLightViewProj], 1, GL_FALSE, glm::value_ptr(v.lightViewProj));
    glUniform3fv(mesh.at[kLightDir], 1, glm::value_ptr(ldir));
    glUniform3fv(mesh.at[kLightColor], 1, glm::value_ptr(lcol));
    glUniform3fv(mesh.at[kAmbient], 1, glm::value_ptr(amb));
    glUniform1f(mesh.at[kShadowStrength], v.shadows ? v.light->shadowStrength : 0.0f);
    glUniform3fv(mesh.at[kMeshCamPos], 1, glm::value_ptr(v.camPos));
    glUniform3fv(mesh.at[kMeshFog], 1, glm::value_ptr(v.fog));
    glUniform3fv(mesh.at[kMeshFogColor], 1, glm::value_ptr(v.fogColor));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glUniform1i(mesh.at[kShadowMap], 0);
    glUniform2f(mesh.at[kShadowTexel], 0.5f / float(shadowSize), 0.5f / float(shadowSize));
    DrawBatches(opaqueBatches, &stats);
}

// The mesh program again, with the uniforms the opaque pass set.
void Renderer::Impl::TransparentPass(const View&, RenderStats& stats) {
    if (transparentBatches.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawBatches(transparentBatches, &stats);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Trails and particles: quads built on the CPU each frame.
void Renderer::Impl::EffectsPass(const RenderScene& scene, const View& v) {
    std::vector<QuadVertex> verts;
    const Vector3 camRight = v.cam->transform().right(), camUp = v.cam->transform().up();
    auto quadOf = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 e, Color ca, Color cb, bool disc) {
        glm::vec2 u0 = disc ? glm::vec2(0, 0) : glm::vec2(-1),
                  u1 = disc ? glm::vec2(1, 0) : glm::vec2(-1);
        glm::vec2 u2 = disc ? glm::vec2(1, 1) : glm::vec2(-1),
                  u3 = disc ? glm::vec2(0, 1) : glm::vec2(-1);
        verts.insert(
            verts.end(),
            {{a, u0, ca}, {b, u1, ca}, {c, u2, cb}, {a, u0, ca}, {c, u2, cb}, {e, u3, cb}});
    };
    for (const TrailRenderer* t : scene.trails) {
        const auto& pts = t->points();
        Vector3 head = t->transform().position();
        size_t n = pts.size();
        for (size_t i = 0; i < n; ++i) {
            bool last = i + 1 == n || pts[i + 1].stroke != pts[i].stroke;
            if (last && !(t->emitting && i + 1 == n)) continue;
            Vector3 p0 = pts[i].position;
            Vector3 p1 = last ? head : pts[i + 1].position;
            float a0 = t->AlphaOf(pts[i]), a1 = last ? 1.0f : t->AlphaOf(pts[i + 1]);
            Vector3 along = p1 - p0;
            if (glm::length(along) < 1e-4f) continue;
            Vector3 side = t->groundHugging ? glm::cross(Vector3(0, 1, 0), along)
                                            : glm::cross(along, v.camPos - p0);
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side) * (t->width * 0.5f);
            Vector3 lift = t->groundHugging ? Vector3(0, t->groundOffset, 0) : Vector3(0.0f);
            Color c0 = t->color, c1 = t->color;
            c0.a *= a0;
            c1.a *= a1;
            quadOf(p0 - side + lift, p0 + side + lift, p1 + side + lift, p1 - side + lift, c0, c1,
                   false);
        }
    }
    for (const ParticleSystem* ps : scene.particles) {
        for (const auto& p : ps->particles()) {
            float h = ps->SizeOf(p) * 0.5f;
            Vector3 r = camRight * h, u = camUp * h;
            Color c = ps->ColorOf(p);
            quadOf(p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u,
                   c, c, true);
        }
    }
    if (verts.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(quad.id);
    glUniformMatrix4fv(quad.at[kQuadViewProj], 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(quad.at[kQuadCamPos], 1, glm::value_ptr(v.camPos));
    glUniform3fv(quad.at[kQuadFog], 1, glm::value_ptr(v.fog));
    glUniform3fv(quad.at[kQuadFogColor], 1, glm::value_ptr(v.fogColor));
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(QuadVertex)), verts.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

// The UI overlay, in list order (later quads cover earlier ones).
void Renderer::Impl::UiPass(const UiDrawList& list, int width, int height) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui.id);
    glUniform2f(ui.at[kScreen], float(width), float(height));
    glUniform1i(ui.at[kAtlas], 0);
    glActiveTexture(GL_TEXTURE0);
    // The scene pass leaves the shadow map (a depth texture that compares) on this unit;
    // WebGL refuses a draw whose plain sampler meets it, so shapes before the first text
    // would be lost.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    std::vector<UiVertex> verts;
    int boundAtlas = -1;
    auto flush = [&] {
        if (verts.empty()) return;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(UiVertex)), verts.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
        verts.clear();
    };
    const auto& quads = list.quads();
    for (size_t i = 0; i < quads.size(); ++i) {
        const UiDrawList::Quad& q = quads[i];
        if (q.textured) {
            int a = list.AtlasOf(i);
            if (a != boundAtlas) {
                flush();
                GLuint tex = a >= 0 && a < int(list.atlases().size())
                                 ? AtlasTexture(list.atlases()[a], size_t(a))
                                 : 0;
                glBindTexture(GL_TEXTURE_2D, tex);
                boundAtlas = a;
            }
        }
        glm::vec2 half = (q.max - q.min) * 0.5f;
        glm::vec2 style(q.cornerRadius, q.textured ? 1.0f : 0.0f);
        auto vert = [&](float fx, float fy) {
            glm::vec2 pos(fx ? q.max.x : q.min.x, fy ? q.max.y : q.min.y);
            glm::vec2 uv(fx ? q.uvMax.x : q.uvMin.x, fy ? q.uvMax.y : q.uvMin.y);
            glm::vec2 local = pos - (q.min + half);
            return UiVertex{pos, uv, q.color, glm::vec4(local, half), style};
        };
        verts.insert(verts.end(),
                     {vert(0, 0), vert(1, 0), vert(1, 1), vert(0, 0), vert(1, 1), vert(0, 1)});
    }
    flush();
    glDisable(GL_BLEND);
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
