// What the font code needs from a seam's drawing half, whichever it is: the
// SDL2 renderer or the web seam's framebuffer. The game never includes this.
#ifndef GLIMMERPATH_RL_DRAW_CORE_HPP
#define GLIMMERPATH_RL_DRAW_CORE_HPP

#include "rl/rl.hpp"

// A texture from w x h pixels of bytes r, g, b, a (copied); id 0 when it
// cannot be made.
Texture2D rl_texture_from_rgba(const unsigned char* pixels, int w, int h);
// While muted, the drawing calls return at once.
bool rl_draw_muted();
// The built-in font, for a font file that cannot be read. Release with UnloadFont.
Font rl_fallback_font();

#endif
