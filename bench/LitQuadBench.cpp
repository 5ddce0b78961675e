// What the machine's GL can do at all in a 1280 x 720 window, the yardstick for the game's
// frame rate (run in the same session, under the same display and thread limits):
//   BM_ClearSwap  clear and show, nothing drawn
//   BM_LitQuad    one full-screen quad, textured, lit by a sun with ambient and fogged
// The game's fps over the lit quad's says how many full screens of simple shading a frame costs.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/Window.h"

namespace {

// Positions span -1..1, so the UVs run 0..1. vWorld exists only to feed the fog: its length is 10
// at the centre and 30 at a corner (20, 20, 10).
const char* kVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
out vec2 vUv;
out vec3 vWorld;
void main() {
    vUv = aPos * 0.5 + 0.5;
    vWorld = vec3(aPos * 20.0, 10.0);
    gl_Position = vec4(aPos, 0.5, 1.0);
}
)";

// The normal tilts with the UV, so the light varies over the screen. At the centre it is (0, 0,
// 1), ndl is 0.5 and the texel is scaled by 0.35 + 0.9 * 0.5 = 0.8. Fog is 0 there and reaches (30
// - 10) / 30 = 0.67 in the corners.
const char* kFs = R"(#version 330 core
in vec2 vUv;
in vec3 vWorld;
uniform sampler2D uTex;
uniform vec3 uLightDir;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vec3(vUv - 0.5, 1.0));
    float ndl = max(dot(n, -uLightDir), 0.0);
    vec3 col = texture(uTex, vUv).rgb * (vec3(0.35) + vec3(0.9) * ndl);
    float f = clamp((length(vWorld) - 10.0) / 30.0, 0.0, 1.0);
    fragColor = vec4(mix(col, vec3(0.7, 0.8, 0.9), f), 1.0);
}
)";

// Open has to succeed before anything is drawn; when it returns false, error holds the text that
// Run reports.
struct Gl {
    rh::Window window;
    GLuint program = 0, vao = 0, vbo = 0, tex = 0;
    std::string error;

    bool Open() {
        if (!std::getenv("DISPLAY")) {
            error = "no display: run under xvfb-run";
            return false;
        }
        if (!window.Open("Lit quad", 1280, 720, false, false, error)) return false;
        program = Link();
        if (!program) return false;
        // Two triangles, six vertices of two floats: the count must match the glDrawArrays call in
        // Run.
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        std::vector<unsigned char> texels(256 * 256 * 3);
        // A fixed pattern, the same on every run; the cast keeps the low 8 bits, so i = 128 gives
        // 4736 ^ 1 = 4737, stored as 129.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = (unsigned char)((i * 37) ^ (i >> 7));
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     texels.data());
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and not sample its texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // glUniform calls act on the program in use, so this comes before them.
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        glUniform3f(glGetUniformLocation(program, "uLightDir"), 0.3f, -0.8f, -0.5f);
        glViewport(0, 0, window.width(), window.height());
        return true;
    }
    // Returns 0 on failure and leaves the reason in error.
    GLuint Shader(GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) error = "shader does not compile";
        return ok ? s : 0;
    }
    GLuint Link() {
        GLuint v = Shader(GL_VERTEX_SHADER, kVs), f = Shader(GL_FRAGMENT_SHADER, kFs);
        if (!v || !f) return 0;
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        // An attached shader is only marked for deletion and goes when the program does.
        glDeleteShader(v);
        glDeleteShader(f);
        return p;
    }
};

void Run(benchmark::State& state, bool quad) {
    Gl gl;
    if (!gl.Open()) {
        state.SkipWithError(gl.error.c_str());
        return;
    }
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (quad) glDrawArrays(GL_TRIANGLES, 0, 6);
        gl.window.Swap();
    };
    // Warm-up frames, kept out of the timing.
    for (int i = 0; i < 20; ++i) frame();
    for (auto _ : state) frame();
    glFinish();
    // kIsRate divides by the measured time: 120 frames in 2 s give 60.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ClearSwap(benchmark::State& state) {
    Run(state, false);
}
void BM_LitQuad(benchmark::State& state) {
    Run(state, true);
}

// Wall time, since CPU time would leave out waits in the swap.
BENCHMARK(BM_ClearSwap)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LitQuad)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
