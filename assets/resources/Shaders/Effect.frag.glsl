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
