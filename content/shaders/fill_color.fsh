// The picture's shape filled with u_color: a silhouette.
precision mediump float;

varying vec2 v_texCoord;
varying vec4 v_color;

uniform sampler2D u_texture;
uniform vec4 u_color;

void main() {
    float alpha = texture2D(u_texture, v_texCoord).a * u_color.a * v_color.a;
    gl_FragColor = vec4(u_color.rgb * alpha, alpha);
}
