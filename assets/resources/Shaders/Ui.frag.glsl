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
