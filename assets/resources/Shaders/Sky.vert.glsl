// The sky lies on the far plane and is drawn after the opaque pass, so only the pixels nothing
// covers are shaded. Points of the far plane are affine in screen space: the view direction is
// found per corner and interpolated.
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
out vec3 vDir;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = far.xyz / far.w - uCamPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
