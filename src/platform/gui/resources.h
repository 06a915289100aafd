// The tables in which a program describes its dialogs, its menu and its help.
#pragma once

#include <span>
#include <string_view>

#include "platform/gui/geometry.h"

namespace qrx::gui {

enum class control_kind { button, default_button, edit, text, centred_text };

// Places and sizes are in dialog units, of which a line of text takes eight.
struct control_resource {
  int id;
  control_kind kind;
  point corner;
  extent size;
  std::string_view text;  // on a button, '&' marks the letter that presses it together with Alt
  int longest_text = 0;   // that can be typed into an edit control
};

struct dialog_resource {
  int id;
  std::string_view title;
  extent size;
  std::span<const control_resource> controls;  // in tab order
};

struct menu_item {
  int command;
  std::string_view text;
  int accelerator;
};

// The kit draws no menu bar: an item is chosen by its accelerator key.
struct menu_resource {
  int id;
  std::string_view title;
  std::span<const menu_item> items;
};

struct help_topic {
  int number;
  std::string_view title;
  std::span<const std::string_view> paragraphs;
};

}  // namespace qrx::gui
