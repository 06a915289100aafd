// Places and sizes, in pixels unless something else is said.
#pragma once

namespace qrx::gui {

struct point {
  int x = 0;
  int y = 0;
};

struct extent {
  int width = 0;
  int height = 0;

  friend bool operator==(const extent&, const extent&) = default;
};

// The bottom and right edges lie just outside it.
struct rectangle {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;

  friend bool operator==(const rectangle&, const rectangle&) = default;
};

constexpr rectangle rectangle_at(point corner, extent size) {
  return {corner.y, corner.x, corner.y + size.height, corner.x + size.width};
}

constexpr extent size_of(const rectangle& area) {
  return {area.right - area.left, area.bottom - area.top};
}

}  // namespace qrx::gui
