// The picture blended towards u_color and back, once every two seconds.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec4 u_time;
uniform vec4 u_color;

void main() {
    vec4 texel = v_color * texture2D(u_texture, v_texCoord);
    float amount = 0.5 + 0.5 * sin(u_time.y * 3.1415927);
    vec3 tinted = u_color.rgb * texel.a;
    gl_FragColor = vec4(mix(texel.rgb, tinted, amount * u_color.a), texel.a);
}
