// Drawing in a window's client area, during its `update` event. The font has a fixed pitch.
#pragma once

#include <string_view>

#include "platform/gui/events.h"

namespace qrx::gui {

struct font_metrics {
  int ascent;
  int descent;
  int leading;
};

// These two may be asked at any time.
font_metrics window_font(const window* target);
int text_width(const window* target, std::string_view text);

enum class ink { normal, inverted };

// Inverted text is for the band that `draw_inverted_band` has left.
void draw_text(window* target, point baseline, std::string_view text, ink colour = ink::normal);
void draw_inverted_band(window* target, const rectangle& band);

// A line along the inside of the rectangle.
void draw_frame(window* target, const rectangle& frame);

}  // namespace qrx::gui
