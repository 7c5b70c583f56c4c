// A swirling black hole drawn over the noise frame (u_min to u_max in texture coordinates). The noise turns
// around the centre, faster towards it; u_direction 1 turns counter-clockwise, -1 clockwise. The centre is
// black, the swirl violet, and the disc fades out at its rim.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;
varying vec2 v_local;

uniform sampler2D u_texture;
uniform vec4 u_time;
uniform highp vec2 u_min;  // shared with the vertex shader, whose default precision is high
uniform highp vec2 u_max;
uniform float u_aspect;
uniform float u_direction;

void main() {
    vec2 span = u_max - u_min;
    vec2 p = v_local;
    p.x *= span.x / (span.y * u_aspect);  // round in pixels, whatever the frame's shape
    float r = length(p);
    if (r >= 1.0) {
        gl_FragColor = vec4(0.0);
        return;
    }

    float twist = u_direction * (u_time.y * 1.3 + 2.5 * (1.0 - r) * (1.0 - r));
    float angle = atan(p.y, p.x) - twist;  // the picture at angle a shows the noise from a - twist
    vec2 q = vec2(cos(angle), sin(angle)) * r;
    q.x /= span.x / (span.y * u_aspect);
    vec2 uv = u_min + (vec2(q.x, -q.y) * 0.5 + 0.5) * span;
    float noise = texture2D(u_texture, uv).r;

    float core = smoothstep(0.12, 0.55, r);
    float rim = 1.0 - smoothstep(0.75, 1.0, r);
    vec3 swirl = mix(vec3(0.25, 0.05, 0.55), vec3(0.85, 0.55, 1.0), noise) * core;
    float alpha = rim * mix(1.0, 0.35 + 0.65 * noise, core);
    gl_FragColor = v_color * vec4(swirl * alpha, alpha);
}
