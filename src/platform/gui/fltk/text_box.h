// Text that is shown as it stands. An FLTK label would take '@' and '&' for commands, and would not
// wrap a long path.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>
#include <string_view>

#include "platform/gui/geometry.h"

namespace qrx::gui {

enum class alignment { left, centre };

// The text is wrapped, and midway between top and bottom. One that is still too long loses its
// middle.
class text_box : public Fl_Widget {
 public:
  text_box(const rectangle& place, std::string_view text, alignment across);

  void set_text(std::string_view text);

 private:
  void draw() override;

  std::string text_;
  alignment across_;
};

// The room that the whole text needs when its lines are no wider than `width`.
extent wrapped_size(std::string_view text, int width);

}  // namespace qrx::gui
