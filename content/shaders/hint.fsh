// A blinking highlight: the picture brightens towards white and back twice a second.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec4 u_time;

void main() {
    vec4 texel = v_color * texture2D(u_texture, v_texCoord);
    float flash = 0.5 + 0.5 * sin(u_time.y * 12.566371);
    gl_FragColor = vec4(mix(texel.rgb, vec3(texel.a), flash * 0.6), texel.a);
}
