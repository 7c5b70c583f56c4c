// A ring that spreads from u_center (texture coordinates) and bends the picture as it passes; one wave
// every u_period seconds, u_strength the displacement at its crest.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec4 u_time;
uniform vec2 u_center;
uniform float u_period;
uniform float u_strength;

void main() {
    float period = max(u_period, 0.1);
    float radius = mod(u_time.y, period) / period * 0.7;
    vec2 offset = v_texCoord - u_center;
    float distance = length(offset);
    float band = 1.0 - smoothstep(0.0, 0.06, abs(distance - radius));
    vec2 uv = v_texCoord + normalize(offset + 1e-5) * band * u_strength * (1.0 - radius);
    gl_FragColor = v_color * texture2D(u_texture, uv);
}
