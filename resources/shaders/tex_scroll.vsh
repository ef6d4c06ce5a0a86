// The arena floor: one picture repeated over the whole world.
//
// The sprite that carries it is glued to the screen (it lives in the HUD), so its own texture
// coordinates would keep the floor still while the creatures move. Instead every vertex takes
// its texture coordinate from its world position: the floor stays put under the creatures,
// scrolls past as the camera follows the player, and shrinks with the zoom like everything
// else in the world.
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;

uniform mat4 u_projection;
// World units covered by one repeat of the picture.
uniform vec2 u_tileSize;
// A whole number of repeats close to the view. Taking it off keeps the coordinates small,
// so they stay exact where varyings are only medium precision.
uniform vec2 u_tileOrigin;

varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;

void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_color = a_color;
    vec2 tiles = a_position / u_tileSize - u_tileOrigin;
    // Picture rows run downwards, the world's y upwards.
    v_texCoord = vec2(tiles.x, -tiles.y);
}
