/*
 * Wraps text to a width in pixels, measures it and paints it. wrapped_size lets a caller find the
 * room before making a box; draw wraps again through fit, which cuts from the middle until the
 * lines are low enough. Both use the same font and line height, so a box of the size that
 * wrapped_size gives shows its text whole.
 */
#include "platform/gui/fltk/text_box.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gui/fltk/back_end.h"

namespace qrx::gui {
namespace {

constexpr int line_height = 16;

int width_of(std::string_view text) {
  fl_font(FL_HELVETICA, font_size);
  return static_cast<int>(std::ceil(fl_width(text.data(), static_cast<int>(text.size()))));
}

// The first place at or after `place` that is not inside a UTF-8 character.
std::size_t character_start(std::string_view text, std::size_t place) {
  while (place < text.size() && (text[place] & 0xC0) == 0x80) ++place;
  return place;
}

// A line ends after a blank, failing that after a '\', failing that where it is full.
std::size_t first_line_length(std::string_view text, int width) {
  // One character is taken even if it is wider than the line. Without that, wrap would remove
  // nothing and never end.
  std::size_t fitting = character_start(text, 1);
  while (fitting < text.size()) {
    const std::size_t longer = character_start(text, fitting + 1);
    if (width_of(text.substr(0, longer)) > width) break;
    fitting = longer;
  }
  if (fitting == text.size()) return fitting;
  // The separator stays on the line it ends, so no text is lost. If "C:\data\fi" is what fits, the
  // line is "C:\data\", 8 long; a blank anywhere in it would have been preferred.
  for (const char separator : {' ', '\\'}) {
    const std::size_t last = text.substr(0, fitting).rfind(separator);
    if (last != std::string_view::npos) return last + 1;
  }
  return fitting;
}

std::vector<std::string> wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    lines.emplace_back(text.substr(0, first_line_length(text, width)));
    text.remove_prefix(lines.back().size());
  }
  return lines;
}

int height_of(const std::vector<std::string>& lines) {
  return static_cast<int>(lines.size()) * line_height;
}

std::vector<std::string> fit(const std::string& text, extent room) {
  std::vector<std::string> lines = wrap(text, room.width);
  // Each turn takes one more byte from both sides of the middle. A text of 100 bytes starts with
  // 50 and 50 around the dots, then 49 and 49. The cuts move forward to whole characters, and the
  // last try keeps one byte's worth at either end, even if that is still too high.
  for (std::size_t kept = text.size() / 2; kept > 0 && height_of(lines) > room.height; --kept) {
    const std::string head = text.substr(0, character_start(text, kept));
    const std::string tail = text.substr(character_start(text, text.size() - kept));
    lines = wrap(head + "..." + tail, room.width);
  }
  return lines;
}

}  // namespace

text_box::text_box(const rectangle& place, std::string_view text, alignment across)
    : Fl_Widget(place.left, place.top, size_of(place).width, size_of(place).height),
      text_(text),
      across_(across) {}

void text_box::set_text(std::string_view text) {
  text_ = text;
  redraw();
}

void text_box::draw() {
  const std::vector<std::string> lines = fit(text_, {w(), h()});
  fl_rectf(x(), y(), w(), h(), FL_BACKGROUND_COLOR);
  fl_color(FL_FOREGROUND_COLOR);
  // In a box 40 high, two lines take 32 and start 4 below its top.
  int bottom = y() + (h() - height_of(lines)) / 2;
  for (const std::string& line : lines) {
    // width_of also selects the font that fl_draw and fl_descent use below, so it has to come
    // first.
    const int spare = w() - width_of(line);
    bottom += line_height;
    fl_draw(line.data(), static_cast<int>(line.size()),
            across_ == alignment::centre ? x() + spare / 2 : x(), bottom - fl_descent());
  }
}

extent wrapped_size(std::string_view text, int width) {
  const std::vector<std::string> lines = wrap(text, width);
  extent size = {0, height_of(lines)};
  for (const std::string& line : lines) size.width = std::max(size.width, width_of(line));
  return size;
}

}  // namespace qrx::gui
