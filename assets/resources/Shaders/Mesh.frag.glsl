// Two bilinear comparisons half a texel apart along the diagonal soften the edge over 3 x 3
// texels, as four did. A software rasteriser pays every lookup in full (four were half the
// frame) and takes both sides of a branch, so fewer lookups are the only saving.
in vec3 vEye;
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
