#pragma once

namespace engine::shaders {

// The renderer's built-in programs. All share one vertex stage and the fixed attribute layout.
extern const char* const POSITION_COLOR_TEXTURE_VERT;
extern const char* const TEXTURED_COLOR_FRAG; // texture × vertex colour
extern const char* const SOLID_COLOR_FRAG;    // vertex colour only
extern const char* const ALPHA_TEXTURE_FRAG;  // vertex colour with the texture's coverage (glyphs)

} // namespace engine::shaders
