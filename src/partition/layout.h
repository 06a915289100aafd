// Where the document window and its parts go.
#pragma once

#include "platform/gui/windows.h"

namespace qrx {

inline constexpr int line_height = 16;
inline constexpr int character_width = 8;

gui::rectangle document_place(const gui::metrics& metrics);

// In a document window of that size. The buttons count from 1.
gui::rectangle list_place(gui::extent document);
gui::rectangle button_place(gui::extent document, int button);

// The box above the list and its vertical scroll bar.
gui::rectangle title_place(const gui::rectangle& list, int scroll_bar_width);

}  // namespace qrx
