#include "platform/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"

namespace rh {

namespace {

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vLight;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vLight = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
)";

const char* kMeshFs = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vLight;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform sampler2DShadow uShadow;
uniform int uShadows;
uniform float uShadowStrength;
uniform int uUnlit;
uniform vec3 uCamPos;
uniform vec3 uFog;  // start, end, on
uniform vec3 uFogColor;
out vec4 fragColor;
float Shadow(float ndl) {
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
    float bias = max(0.002 * (1.0 - ndl), 0.0006);
    vec2 texel = 1.0 / vec2(textureSize(uShadow, 0));
    float s = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            s += texture(uShadow, vec3(p.xy + vec2(x, y) * texel, p.z - bias));
    return s / 9.0;
}
void main() {
    vec3 n = normalize(vNormal);
    vec3 col;
    if (uUnlit != 0) {
        col = uColor.rgb + uEmission;
    } else {
        float ndl = max(dot(n, -uLightDir), 0.0);
        float lit = uShadows != 0 && ndl > 0.0 ? mix(1.0, Shadow(ndl), uShadowStrength) : 1.0;
        // Faces turned away from the sun are shaded as deep as those in shadow.
        float sun = ndl * lit;
        col = uColor.rgb * (uAmbient + uLightColor * sun) + uEmission;
    }
    float f = uFog.z * clamp((distance(vWorld, uCamPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    fragColor = vec4(mix(col, uFogColor, f), uColor.a);
}
)";

const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPos, 1.0); }
)";

const char* kDepthFs = R"(#version 330 core
void main() {}
)";

const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    float t = clamp(dir.y, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uTop, pow(t, 0.6)), 1.0);
}
)";

const char* kQuadVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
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

const char* kQuadFs = R"(#version 330 core
in vec2 vUv;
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

const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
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

const char* kUiFs = R"(#version 330 core
in vec2 vUv;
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

GLuint Compile(GLenum type, const char* src, std::string& error) {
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

GLuint Link(const char* vs, const char* fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) return 0;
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
        return 0;
    }
    return p;
}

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

}  // namespace

struct Renderer::Impl {
    struct GpuMesh {
        GLuint vao = 0, vbo = 0;
        GLsizei count = 0;
        Vector3 center{0.0f}, extents{0.0f};
    };
    GLuint mesh = 0, depth = 0, sky = 0, quad = 0, ui = 0;
    GLuint emptyVao = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 2048;
    GLuint quadVao = 0, quadVbo = 0, uiVao = 0, uiVbo = 0;
    std::unordered_map<std::string, GpuMesh> meshes;
    std::vector<GLuint> atlasTex;
    std::vector<const std::vector<uint8_t>*> atlasSrc;
    std::vector<size_t> atlasHash;

    const GpuMesh& Upload(const RenderScene::Item& item);
    void SetFloat(GLuint p, const char* n, float v) { glUniform1f(glGetUniformLocation(p, n), v); }
    void SetInt(GLuint p, const char* n, int v) { glUniform1i(glGetUniformLocation(p, n), v); }
    void SetVec3(GLuint p, const char* n, const Vector3& v) {
        glUniform3fv(glGetUniformLocation(p, n), 1, glm::value_ptr(v));
    }
    void SetVec4(GLuint p, const char* n, const Vector4& v) {
        glUniform4fv(glGetUniformLocation(p, n), 1, glm::value_ptr(v));
    }
    void SetMat4(GLuint p, const char* n, const glm::mat4& m) {
        glUniformMatrix4fv(glGetUniformLocation(p, n), 1, GL_FALSE, glm::value_ptr(m));
    }
    GLuint AtlasTexture(const UiDrawList::Atlas& a, size_t index);
};

const Renderer::Impl::GpuMesh& Renderer::Impl::Upload(const RenderScene::Item& item) {
    auto it = meshes.find(item.meshKey);
    if (it != meshes.end()) return it->second;
    GpuMesh g;
    const MeshData& d = *item.mesh;
    std::vector<float> data;
    data.reserve(d.positions.size() * 6);
    for (size_t i = 0; i < d.positions.size(); ++i) {
        data.insert(data.end(), {d.positions[i].x, d.positions[i].y, d.positions[i].z,
                                 d.normals[i].x, d.normals[i].y, d.normals[i].z});
    }
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    g.count = GLsizei(d.positions.size());
    g.center = (d.boundsMin + d.boundsMax) * 0.5f;
    g.extents = (d.boundsMax - d.boundsMin) * 0.5f;
    return meshes.emplace(item.meshKey, g).first->second;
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
    if (!impl_->mesh) return;  // never initialised: no context to release into
    for (auto& [key, g] : impl_->meshes) {
        glDeleteBuffers(1, &g.vbo);
        glDeleteVertexArrays(1, &g.vao);
    }
    for (GLuint p : {impl_->mesh, impl_->depth, impl_->sky, impl_->quad, impl_->ui})
        glDeleteProgram(p);
    glDeleteFramebuffers(1, &impl_->shadowFbo);
    glDeleteTextures(1, &impl_->shadowTex);
    for (GLuint t : impl_->atlasTex)
        if (t) glDeleteTextures(1, &t);
    GLuint vaos[] = {impl_->emptyVao, impl_->quadVao, impl_->uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint vbos[] = {impl_->quadVbo, impl_->uiVbo};
    glDeleteBuffers(2, vbos);
}

bool Renderer::Init(std::string& error) {
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is needed, the driver has " + std::to_string(epoxy_gl_version());
        return false;
    }
    Impl& d = *impl_;
    if (!(d.mesh = Link(kMeshVs, kMeshFs, error))) return false;
    if (!(d.depth = Link(kDepthVs, kDepthFs, error))) return false;
    if (!(d.sky = Link(kSkyVs, kSkyFs, error))) return false;
    if (!(d.quad = Link(kQuadVs, kQuadFs, error))) return false;
    if (!(d.ui = Link(kUiVs, kUiFs, error))) return false;
    glGenVertexArrays(1, &d.emptyVao);

    glGenTextures(1, &d.shadowTex);
    glBindTexture(GL_TEXTURE_2D, d.shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, d.shadowSize, d.shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &d.shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "shadow framebuffer incomplete";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &d.quadVao);
    glGenBuffers(1, &d.quadVbo);
    glBindVertexArray(d.quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, color)));

    glGenVertexArrays(1, &d.uiVao);
    glGenBuffers(1, &d.uiVbo);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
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
    return true;
}

void Renderer::Draw(const RenderScene& scene, const UiDrawList* ui, int width, int height) {
    Impl& d = *impl_;
    stats_ = {};
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    const Camera* cam = scene.camera;
    float aspect = float(width) / float(std::max(height, 1));

    glm::mat4 view(1.0f), proj(1.0f), viewProj(1.0f);
    Vector3 camPos(0.0f), camFwd(0, 0, 1);
    Vector3 fog(0.0f), fogColor(0.0f);
    if (cam) {
        view = cam->ViewMatrix();
        proj = cam->ProjectionMatrix(aspect);
        viewProj = proj * view;
        camPos = cam->transform().position();
        camFwd = cam->transform().forward();
        if (cam->fog) fog = {cam->fogStart, cam->fogEnd, 1.0f};
        fogColor = Vector3(cam->fogColor);
    }

    // Visible items, opaque ones first.
    struct Drawn {
        const RenderScene::Item* item;
        const Impl::GpuMesh* gpu;
        Vector3 center, extents;
        float distance;
    };
    std::vector<Drawn> drawn;
    std::vector<Drawn> casters;
    Frustum frustum(viewProj);
    const Light* light = scene.light;
    bool shadows = cam && light && light->shadows && light->enabled();
    glm::mat4 lightViewProj(1.0f);
    if (shadows) {
        float s = std::max(light->shadowDistance, 1.0f) * 0.5f;
        Vector3 focus = camPos + camFwd * s;
        Vector3 dir = light->direction();
        Vector3 up = std::abs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        glm::mat4 lv = glm::lookAtLH(focus - dir * (s * 4.0f), focus, up);
        lightViewProj = glm::orthoLH_NO(-s, s, -s, s, 0.1f, s * 8.0f) * lv;
    }
    Frustum lightFrustum(lightViewProj);
    stats_.submitted = int(scene.items.size());
    for (const RenderScene::Item& item : scene.items) {
        const Impl::GpuMesh& g = d.Upload(item);
        Vector3 center = Vector3(item.model * glm::vec4(g.center, 1.0f));
        glm::mat3 m3(item.model);
        Vector3 extents = glm::abs(m3[0]) * g.extents.x + glm::abs(m3[1]) * g.extents.y +
                          glm::abs(m3[2]) * g.extents.z;
        Drawn dr{&item, &g, center, extents, glm::dot(center - camPos, camFwd)};
        if (cam && frustum.Visible(center, extents)) drawn.push_back(dr);
        if (shadows && item.castShadows && lightFrustum.Visible(center, extents))
            casters.push_back(dr);
    }
    stats_.drawn = int(drawn.size());
    stats_.culled = stats_.submitted - stats_.drawn;
    stats_.shadowCasters = int(casters.size());

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    auto faceFor = [](const glm::mat4& m) {
        // Meshes wind clockwise on screen in this left-handed view; a mirror flips that.
        glFrontFace(glm::determinant(glm::mat3(m)) < 0.0f ? GL_CCW : GL_CW);
    };

    // Shadow map.
    if (shadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
        glViewport(0, 0, d.shadowSize, d.shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(d.depth);
        for (const Drawn& c : casters) {
            faceFor(c.item->model);
            d.SetMat4(d.depth, "uMvp", lightViewProj * c.item->model);
            glBindVertexArray(c.gpu->vao);
            glDrawArrays(GL_TRIANGLES, 0, c.gpu->count);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    glViewport(0, 0, width, height);
    Color bg = cam ? cam->backgroundColor : Color(0, 0, 0, 1);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (cam && cam->drawSky) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(d.sky);
        d.SetMat4(d.sky, "uInvViewProj", glm::inverse(viewProj));
        d.SetVec3(d.sky, "uCamPos", camPos);
        d.SetVec3(d.sky, "uTop", Vector3(cam->skyTopColor));
        d.SetVec3(d.sky, "uHorizon", Vector3(cam->skyHorizonColor));
        glBindVertexArray(d.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_CULL_FACE);
    }

    if (cam) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glUseProgram(d.mesh);
        d.SetMat4(d.mesh, "uViewProj", viewProj);
        d.SetMat4(d.mesh, "uLightViewProj", lightViewProj);
        Vector3 ldir = light && light->enabled() ? light->direction() : Vector3(0, -1, 0);
        Vector3 lcol =
            light && light->enabled() ? Vector3(light->color) * light->intensity : Vector3(0.0f);
        Vector3 amb = light && light->enabled() ? Vector3(light->ambient) : Vector3(1.0f);
        d.SetVec3(d.mesh, "uLightDir", ldir);
        d.SetVec3(d.mesh, "uLightColor", lcol);
        d.SetVec3(d.mesh, "uAmbient", amb);
        d.SetFloat(d.mesh, "uShadowStrength", shadows ? light->shadowStrength : 0.0f);
        d.SetVec3(d.mesh, "uCamPos", camPos);
        d.SetVec3(d.mesh, "uFog", fog);
        d.SetVec3(d.mesh, "uFogColor", fogColor);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, d.shadowTex);
        d.SetInt(d.mesh, "uShadow", 0);
        GLint locModel = glGetUniformLocation(d.mesh, "uModel");
        GLint locNormal = glGetUniformLocation(d.mesh, "uNormalMat");
        GLint locColor = glGetUniformLocation(d.mesh, "uColor");
        GLint locEmission = glGetUniformLocation(d.mesh, "uEmission");
        GLint locShadows = glGetUniformLocation(d.mesh, "uShadows");
        GLint locUnlit = glGetUniformLocation(d.mesh, "uUnlit");

        std::vector<const Drawn*> opaque, transparent;
        for (const Drawn& dr : drawn)
            (dr.item->color.a < 0.999f ? transparent : opaque).push_back(&dr);
        std::sort(transparent.begin(), transparent.end(),
                  [](const Drawn* a, const Drawn* b) { return a->distance > b->distance; });
        auto drawItem = [&](const Drawn& dr) {
            const RenderScene::Item& it = *dr.item;
            faceFor(it.model);
            glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(it.model)));
            glUniformMatrix4fv(locModel, 1, GL_FALSE, glm::value_ptr(it.model));
            glUniformMatrix3fv(locNormal, 1, GL_FALSE, glm::value_ptr(normalMat));
            glUniform4fv(locColor, 1, glm::value_ptr(it.color));
            glUniform3fv(locEmission, 1, glm::value_ptr(it.emission));
            glUniform1i(locShadows, shadows && it.receiveShadows ? 1 : 0);
            glUniform1i(locUnlit, it.unlit ? 1 : 0);
            glBindVertexArray(dr.gpu->vao);
            glDrawArrays(GL_TRIANGLES, 0, dr.gpu->count);
            stats_.triangles += dr.gpu->count / 3;
        };
        for (const Drawn* dr : opaque) drawItem(*dr);
        if (!transparent.empty()) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            for (const Drawn* dr : transparent) drawItem(*dr);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }

        // Effects: CPU-built quads.
        std::vector<QuadVertex> verts;
        Vector3 camRight = cam->transform().right(), camUp = cam->transform().up();
        auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 e, Color ca, Color cb, bool disc) {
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
                                                : glm::cross(along, camPos - p0);
                if (glm::length(side) < 1e-6f) continue;
                side = glm::normalize(side) * (t->width * 0.5f);
                Vector3 lift = t->groundHugging ? Vector3(0, t->groundOffset, 0) : Vector3(0.0f);
                Color c0 = t->color, c1 = t->color;
                c0.a *= a0;
                c1.a *= a1;
                quad(p0 - side + lift, p0 + side + lift, p1 + side + lift, p1 - side + lift, c0, c1,
                     false);
            }
        }
        for (const ParticleSystem* ps : scene.particles) {
            for (const auto& p : ps->particles()) {
                float h = ps->SizeOf(p) * 0.5f;
                Vector3 r = camRight * h, u = camUp * h;
                Color c = ps->ColorOf(p);
                quad(p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u,
                     c, c, true);
            }
        }
        if (!verts.empty()) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glUseProgram(d.quad);
            d.SetMat4(d.quad, "uViewProj", viewProj);
            d.SetVec3(d.quad, "uCamPos", camPos);
            d.SetVec3(d.quad, "uFog", fog);
            d.SetVec3(d.quad, "uFogColor", fogColor);
            glBindVertexArray(d.quadVao);
            glBindBuffer(GL_ARRAY_BUFFER, d.quadVbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(QuadVertex)),
                         verts.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
            glEnable(GL_CULL_FACE);
        }
    }

    // The UI overlay, in list order (later quads cover earlier ones).
    if (ui && !ui->quads().empty()) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(d.ui);
        glUniform2f(glGetUniformLocation(d.ui, "uScreen"), float(width), float(height));
        d.SetInt(d.ui, "uAtlas", 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(d.uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
        std::vector<UiVertex> verts;
        int boundAtlas = -2;
        auto flush = [&] {
            if (verts.empty()) return;
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(UiVertex)), verts.data(),
                         GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
            verts.clear();
        };
        const auto& quads = ui->quads();
        for (size_t i = 0; i < quads.size(); ++i) {
            const UiDrawList::Quad& q = quads[i];
            if (q.textured) {
                int a = ui->AtlasOf(i);
                if (a != boundAtlas) {
                    flush();
                    GLuint tex = a >= 0 && a < int(ui->atlases().size())
                                     ? d.AtlasTexture(ui->atlases()[a], size_t(a))
                                     : 0;
                    glBindTexture(GL_TEXTURE_2D, tex);
                    boundAtlas = a;
                }
            }
            glm::vec2 half = (q.max - q.min) * 0.5f;
            glm::vec2 style(q.cornerRadius, q.textured ? 1.0f : 0.0f);
            auto v = [&](float fx, float fy) {
                glm::vec2 pos(fx ? q.max.x : q.min.x, fy ? q.max.y : q.min.y);
                glm::vec2 uv(fx ? q.uvMax.x : q.uvMin.x, fy ? q.uvMax.y : q.uvMin.y);
                glm::vec2 local = pos - (q.min + half);
                return UiVertex{pos, uv, q.color, glm::vec4(local, half), style};
            };
            verts.insert(verts.end(), {v(0, 0), v(1, 0), v(1, 1), v(0, 0), v(1, 1), v(0, 1)});
        }
        flush();
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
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
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        Draw(scene, ui, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        std::vector<uint8_t> flipped(size_t(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
        rgb.resize(flipped.size());
        size_t row = size_t(width) * 3;
        for (int y = 0; y < height; ++y)
            std::copy_n(flipped.data() + size_t(height - 1 - y) * row, row, rgb.data() + y * row);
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
