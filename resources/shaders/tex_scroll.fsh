// The arena floor: the repeated picture, tinted by the sprite's colour and opacity.
precision mediump float;

uniform sampler2D u_texture;

varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;

void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
