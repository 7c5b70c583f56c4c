// The picture with its hue turning around the colour wheel over time.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec4 u_time;

void main() {
    vec4 texel = v_color * texture2D(u_texture, v_texCoord);
    float angle = u_time.y;
    float c = cos(angle), s = sin(angle);
    // Rotation about the grey axis of RGB space.
    mat3 hue = mat3(0.299 + 0.701 * c + 0.168 * s, 0.299 - 0.299 * c - 0.328 * s, 0.299 - 0.3 * c + 1.25 * s,
                    0.587 - 0.587 * c + 0.330 * s, 0.587 + 0.413 * c + 0.035 * s, 0.587 - 0.588 * c - 1.05 * s,
                    0.114 - 0.114 * c - 0.497 * s, 0.114 - 0.114 * c + 0.292 * s, 0.114 + 0.886 * c - 0.203 * s);
    gl_FragColor = vec4(clamp(hue * texel.rgb, 0.0, texel.a), texel.a);
}
