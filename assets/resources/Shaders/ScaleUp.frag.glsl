// The smaller 3D view, filtered up to the window's pixels.
in vec2 vUv;
uniform sampler2D uView;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uView, vUv).rgb, 1.0);
}
