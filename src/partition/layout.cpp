/*
 * Computes where the main window and its parts go, from the screen's metrics and the window's size
 * alone. Rectangles are written top, left, bottom, right, but extents as width and height.
 */
#include "partition/layout.h"

#include <algorithm>

namespace qrx {
namespace {

constexpr int small_screen_limit = 420;
constexpr int caption_height = 16;

constexpr int button_count = 4;
constexpr gui::extent button_size = {92, 30};
constexpr int buttons_above_bottom = 90;

constexpr int list_top = 30;
constexpr int list_above_bottom = 120;
constexpr int title_height = 22;

gui::rectangle usable_screen(const gui::metrics& metrics) {
  const auto [width, height] = metrics.screen;
  const int frame = metrics.frame_width;
  // With a frame of 4, a 640 by 480 screen leaves 480 - 12 = 468 and is not small; 640 by 400
  // leaves 388 and is.
  if (std::min(width, height) - 3 * frame < small_screen_limit) {
    return {frame + 2 * caption_height, frame, height - caption_height, width - frame};
  }
  return {2 * frame + caption_height, 2 * frame, height - frame, width - 2 * frame};
}

// Four buttons leave five equal gaps: at a width of 568 that is (568 - 368) / 5 = 40, so the
// buttons start at 40, 172, 304 and 436.
int button_gap(gui::extent document) {
  return (document.width - button_count * button_size.width) / (button_count + 1);
}

}  // namespace

gui::rectangle document_place(const gui::metrics& metrics) {
  const gui::rectangle usable = usable_screen(metrics);
  const int across = size_of(usable).width / 12;
  const int down = size_of(usable).height / 8;
  return {usable.top + down, usable.left + across, usable.bottom - down, usable.right - across};
}

// The sides fall on the middles of the outer buttons. In a window lower than 150 the maximum keeps
// the bottom from rising above the top.
gui::rectangle list_place(gui::extent document) {
  const int margin = button_gap(document) + button_size.width / 2;
  return {list_top, margin, std::max(document.height - list_above_bottom, list_top),
          document.width - margin};
}

gui::rectangle button_place(gui::extent document, int button) {
  const int left = button * button_gap(document) + (button - 1) * button_size.width;
  return gui::rectangle_at({left, document.height - buttons_above_bottom}, button_size);
}

gui::rectangle title_place(const gui::rectangle& list, int scroll_bar_width) {
  return {list.top - title_height, list.left - 1, list.top, list.right + scroll_bar_width - 1};
}

}  // namespace qrx
