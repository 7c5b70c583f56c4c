// The engine's picture vertex shader, plus the position inside the noise frame from -1 to 1 on both axes.
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

uniform mat4 u_projection;
uniform vec2 u_min;
uniform vec2 u_max;

varying vec2 v_texCoord;
varying vec4 v_color;
varying vec2 v_local;

void main() {
    gl_Position = u_projection * a_position;
    v_texCoord = a_texCoord;
    v_color = a_color;
    v_local = (a_texCoord - u_min) / (u_max - u_min) * 2.0 - 1.0;
    v_local.y = -v_local.y;  // texture rows run downwards, the world upwards
}
