// The UI's rounded rectangles: coverage from the distance to the rounded edge. Glyphs have a
// program of their own (UiText): a software rasteriser runs both sides of a branch.
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in vec2 vStyle;
out vec4 fragColor;
void main() {
    float r = min(vStyle.x, min(vShape.z, vShape.w));
    vec2 q = abs(vShape.xy) - (vShape.zw - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    fragColor = vec4(vColor.rgb, vColor.a * clamp(0.5 - d, 0.0, 1.0));
}
