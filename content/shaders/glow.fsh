// A soft halo of u_color around the opaque parts of the picture, reaching u_radius texture pixels out.
// The halo breathes with a period of u_gtime seconds and its reach sways with a period of u_ctime.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec2 u_textureSize;
uniform vec4 u_time;
uniform vec4 u_color;
uniform float u_radius;
uniform float u_gtime;
uniform float u_ctime;

const float TAU = 6.2831853;

void main() {
    vec4 texel = texture2D(u_texture, v_texCoord);
    float sway = 0.9 + 0.1 * sin(TAU * u_time.y / max(u_ctime, 0.05));
    vec2 step = sway * u_radius / u_textureSize;

    // Coverage of the neighbourhood: nearer rings count more, so the halo fades outwards.
    float coverage = 0.0;
    for (int i = 0; i < 16; i++) {
        float angle = float(i) * (TAU / 16.0);
        vec2 dir = vec2(cos(angle), sin(angle)) * step;
        coverage += texture2D(u_texture, v_texCoord + dir * 0.34).a * 0.5;
        coverage += texture2D(u_texture, v_texCoord + dir * 0.67).a * 0.33;
        coverage += texture2D(u_texture, v_texCoord + dir).a * 0.17;
    }
    float halo = clamp(coverage / 16.0 * 2.0, 0.0, 1.0);

    float pulse = 0.85 + 0.15 * sin(TAU * u_time.y / max(u_gtime, 0.05));
    float glowAlpha = u_color.a * halo * pulse * (1.0 - texel.a);
    vec4 glow = vec4(u_color.rgb * glowAlpha, glowAlpha);
    gl_FragColor = v_color * texel + glow * v_color.a;
}
