/*
 * Holds the GLSL sources for flat drawing: one vertex stage applies u_projection and hands colour
 * and texture coordinates to three fragment stages. A varying must have the same name and type in
 * both stages, or the program does not link.
 */
#include "engine/render/DefaultShaders.h"

namespace engine::shaders {

const char* const POSITION_COLOR_TEXTURE_VERT = R"(
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_projection;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const TEXTURED_COLOR_FRAG = R"(
precision mediump float;
uniform sampler2D u_texture;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

const char* const SOLID_COLOR_FRAG = R"(
precision mediump float;
varying lowp vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// Takes only the texture's alpha: coverage 0.5 under a vertex alpha of 0.8 gives 0.4.
const char* const ALPHA_TEXTURE_FRAG = R"(
precision mediump float;
uniform sampler2D u_texture;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(u_texture, v_texCoord).a);
}
)";

} // namespace engine::shaders
