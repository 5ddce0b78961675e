// A software rasteriser pays every lookup and every interpolated value in every pixel, and
// both sides of a branch, so the pixel does as little as it can: one bilinear comparison
// (a 2 x 2 texel soft edge) where the shadow box reaches, none in the build without SHADOWED,
// and the fog from one interpolated value. The shadow map's outer texels are never drawn, so
// a lookup past the box's sides reads them and is lit; past its far end the depth compared is
// held at 1 by the texture, which stays lit where no caster is.
#ifdef SHADOWED
in vec3 vShadow;
uniform sampler2DShadow uShadow;
#endif
in float vFog;
flat in vec3 vBase;
flat in vec3 vSun;
flat in vec2 vShade;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
#ifdef SHADOWED
    vec3 col = vBase + vSun * (1.0 - vShade.x * (1.0 - texture(uShadow, vShadow)));
#else
    vec3 col = vBase + vSun;
#endif
    fragColor = vec4(mix(col, uFogColor, clamp(vFog, 0.0, 1.0)), vShade.y);
}
