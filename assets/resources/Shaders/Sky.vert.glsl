// The sky lies on the far plane and is drawn after the opaque pass, so only the pixels nothing
// covers are shaded. It is a grid of COLUMNS x ROWS cells over the screen, made from the vertex
// number alone: the gradient's colour is worked out at the corners (the power and the square
// root of the view direction there) and the pixel only blends it, a few levels of 255 from
// working it out in every pixel.
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec3 vColor;
void main() {
    // Two triangles a cell, corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
    int cell = gl_VertexID / 6, corner = gl_VertexID - cell * 6;
    ivec2 offset = ivec2(corner == 1 || corner == 2 || corner == 4 ? 1 : 0,
                         corner == 2 || corner == 4 || corner == 5 ? 1 : 0);
    ivec2 at = ivec2(cell - (cell / COLUMNS) * COLUMNS, cell / COLUMNS) + offset;
    vec2 p = vec2(at) / vec2(COLUMNS, ROWS) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    vColor = mix(uHorizon, uTop, pow(clamp(dir.y, 0.0, 1.0), 0.6));
    gl_Position = vec4(p, 1.0, 1.0);
}
