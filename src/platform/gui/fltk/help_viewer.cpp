// The help window, which shows one topic at a time.
#include <FL/Fl_Box.H>
#include <FL/Fl_Help_View.H>

#include <algorithm>
#include <string>

#include "platform/gui/dialogs.h"
#include "platform/gui/fltk/back_end.h"

namespace qrx::gui {
namespace {

constexpr extent preferred_size = {680, 530};
constexpr extent button_size = {92, 30};
constexpr int margin = 16;
constexpr int padding = 10;

enum control_id { paper_id, page_id, close_id };

// Null while no help window is open. viewer_event clears it, so that the next request opens a new
// one.
window* viewer = nullptr;

std::string element(const std::string& tag, std::string_view text) {
  std::string html = "<" + tag + ">";
  for (const char c : text) {
    // Keeps Fl_Help_View from reading the text as markup: '<' becomes "&#60;" and '&' becomes
    // "&#38;". The tag itself is put in as it stands.
    html += c == '<' || c == '&' ? "&#" + std::to_string(c) + ";" : std::string(1, c);
  }
  return html + "</" + tag + ">";
}

std::string as_html(const help_topic& topic) {
  std::string html = element("h3", topic.title);
  for (const std::string_view paragraph : topic.paragraphs) html += element("p", paragraph);
  return html;
}

void viewer_event(window* target, const event& what) {
  if (what.kind == event_kind::control || what.kind == event_kind::close) close_window(target);
  // A closed window still gets `destroy` later, when `viewer` may already point to a newer one.
  // Comparing first keeps the old window from clearing it.
  if (target == viewer && target->closed) viewer = nullptr;
}

window* open_viewer() {
  const extent screen = screen_metrics().screen;
  const int width = std::min(preferred_size.width, screen.width);
  const int height = std::min(preferred_size.height, screen.height);
  // Laid out from the bottom up. At the full 680 by 530 the button's top is 530 - 16 - 30 = 484,
  // which leaves the paper 648 by 452 and the page inside it 628 by 432.
  const int button_top = height - margin - button_size.height;
  window& opened = add_top_window(window_kind::dialog, std::string(kit.program->title) + ": Help",
                                  {width, height}, viewer_event);
  // The paper draws the sunken edge and the white border; the page lies within it with a flat box,
  // so the text keeps its distance from the edge.
  auto* paper =
      new Fl_Box(FL_DOWN_BOX, margin, margin, width - 2 * margin, button_top - 2 * margin, nullptr);
  paper->color(FL_BACKGROUND2_COLOR);
  add_control(opened, paper_id, paper);
  auto* page = new Fl_Help_View(paper->x() + padding, paper->y() + padding,
                                paper->w() - 2 * padding, paper->h() - 2 * padding);
  page->box(FL_FLAT_BOX);
  page->textfont(FL_HELVETICA);
  page->textsize(font_size);
  add_control(opened, page_id, page);
  add_button(opened, close_id, "&Close",
             rectangle_at({(width - button_size.width) / 2, button_top}, button_size),
             button_role::is_default);
  return open_window(opened);
}

}  // namespace

void show_help(int topic) {
  const auto found = std::ranges::find(kit.program->help, topic, &help_topic::number);
  if (found == kit.program->help.end()) return;
  // Not null afterwards, since viewer_event does not close the window on `create`. An open window
  // is used again and only its page changes.
  if (viewer == nullptr) viewer = open_viewer();
  static_cast<Fl_Help_View*>(viewer->controls[page_id])->value(as_html(*found).c_str());
  bring_to_front(viewer);
}

}  // namespace qrx::gui
