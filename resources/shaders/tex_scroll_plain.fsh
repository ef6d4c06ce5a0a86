// The arena floor as the picture is, for a floor shown untinted and fully opaque: multiplying
// by a white colour changes no pixel, and a software rasteriser spends a good part of a
// screen-sized draw on it.
precision mediump float;

uniform sampler2D u_texture;

varying mediump vec2 v_texCoord;

void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
