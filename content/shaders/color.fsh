// The picture tinted by u_color (multiplied).
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec4 u_color;

void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    gl_FragColor = v_color * texel * vec4(u_color.rgb, 1.0) * u_color.a;
}
