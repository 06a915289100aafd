/*
 * Paints into windows and measures text, with one fixed-width font for both. draw_client clips to
 * the client area and sends `update`; the handler then paints with the other functions, which turn
 * client coordinates into those of the frame. FLTK keeps a single current font, so it is chosen
 * anew before text is measured or drawn.
 */
#include "platform/gui/drawing.h"

#include <FL/fl_draw.H>

#include <cmath>

#include "platform/gui/fltk/back_end.h"

namespace qrx::gui {
namespace {

void use_window_font() { fl_font(FL_COURIER, font_size); }

// FLTK counts from the corner of the frame.
point in_frame(const window& target, point place) {
  // Without a parent the client is the frame itself, whose x() and y() are its place on the screen
  // and must not be added. For a child whose client is at (40, 30) in the frame, {5, 2} becomes
  // {45, 32}.
  if (target.parent == nullptr) return place;
  return {target.client->x() + place.x, target.client->y() + place.y};
}

}  // namespace

void draw_client(window& target) {
  const auto [x, y] = in_frame(target, {0, 0});
  fl_push_clip(x, y, target.client->w(), target.client->h());
  send(target, {event_kind::update});
  fl_pop_clip();
  target.drawn = true;
}

font_metrics window_font(const window* /*target*/) {
  use_window_font();
  return {.ascent = fl_height() - fl_descent(), .descent = fl_descent(), .leading = 0};
}

int text_width(const window* /*target*/, std::string_view text) {
  use_window_font();
  return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
}

void draw_text(window* target, point baseline, std::string_view text, ink colour) {
  const auto [x, y] = in_frame(*target, baseline);
  use_window_font();
  fl_color(colour == ink::inverted ? FL_BACKGROUND2_COLOR : FL_FOREGROUND_COLOR);
  fl_draw(text.data(), static_cast<int>(text.size()), x, y);
}

void draw_inverted_band(window* target, const rectangle& band) {
  const auto [x, y] = in_frame(*target, {band.left, band.top});
  fl_rectf(x, y, size_of(band).width, size_of(band).height, FL_SELECTION_COLOR);
}

void draw_frame(window* target, const rectangle& frame) {
  const auto [x, y] = in_frame(*target, {frame.left, frame.top});
  fl_rect(x, y, size_of(frame).width, size_of(frame).height, line_colour);
}

}  // namespace qrx::gui
