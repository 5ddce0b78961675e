// Meshes are drawn in batches of instances: the per-object values come as vertex attributes.
// Faces are flat and the sun is a direction, so everything but the shadow lookup and the fog
// is the same over a face: the vertex stage works it out once and hands it on flat. The
// shadow map's projection is orthographic, so its coordinates are affine across a triangle
// and interpolate exactly; so is the fog's measure, the depth along the view, where the
// distance from the eye would need a square root in every pixel. Built twice: with SHADOWED
// for what the shadow box holds, without it for the rest.
layout(location = 0) in vec3 aPos;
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
uniform vec3 uCamFwd;
uniform vec2 uFog;  // depth where it starts, 1 / its length (0 with no fog)
#ifdef SHADOWED
out vec3 vShadow;  // shadow map coordinates, depth biased
#endif
out float vFog;       // how far into the fog, 0 to 1 once clamped
flat out vec3 vBase;  // colour with no sun on it
flat out vec3 vSun;   // what the sun adds where nothing shadows it
flat out vec2 vShade; // how much a shadow takes away, alpha
void main() {
    vec4 w = aModel * vec4(aPos, 1.0);
    vec3 n = normalize(aNormalMat * aNormal);
    float ndl = max(dot(n, -uLightDir), 0.0);
    bool unlit = aFlags.y > 0.5;
    vBase = unlit ? aColor.rgb + aEmission : aColor.rgb * uAmbient + aEmission;
    // Faces turned away from the sun are shaded as deep as those in shadow.
    vSun = unlit ? vec3(0.0) : aColor.rgb * uLightColor * ndl;
    float strength = !unlit && aFlags.x > 0.5 && ndl > 0.0 ? uShadowStrength : 0.0;
    vShade = vec2(strength, aColor.a);
#ifdef SHADOWED
    // The bias is the same over a face, so it is taken off at the corners.
    vShadow = (uLightViewProj * w).xyz * 0.5 + 0.5;
    vShadow.z -= max(0.002 * (1.0 - ndl), 0.0006);
#endif
    vFog = (dot(w.xyz - uCamPos, uCamFwd) - uFog.x) * uFog.y;
    gl_Position = uViewProj * w;
}
