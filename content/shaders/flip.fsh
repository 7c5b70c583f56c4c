// The picture mirrored left to right inside its frame (u_min to u_max in texture coordinates).
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec2 u_min;
uniform vec2 u_max;

void main() {
    vec2 uv = vec2(u_min.x + u_max.x - v_texCoord.x, v_texCoord.y);
    gl_FragColor = v_color * texture2D(u_texture, uv);
}
