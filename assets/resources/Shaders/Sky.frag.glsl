in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec3 dir = normalize(vDir);
    float t = clamp(dir.y, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uTop, pow(t, 0.6)), 1.0);
}
