#include "platform/dos/journal_recovery.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/file_host.h"
#include "platform/dos/host_names.h"
#include "platform/dos/journal_layout.h"

namespace qrx::dos {
namespace {

// An area file as the records taken back so far leave it.
struct area_file {
  std::string host_path;
  owned_file open;
  std::vector<std::uint8_t> header;
  std::int64_t length = 0;
};

// A change that the recovery makes once every record has been checked.
struct change {
  area_file* area = nullptr;
  record found;
};

// What the records of the unit ask for, checked against the chain of areas.
struct recovery_plan {
  const area_rules* rules = nullptr;
  file* log = nullptr;
  std::string journal_path;                       // as the user sees it
  std::vector<std::unique_ptr<area_file>> files;  // each file met, once
  // The areas by their places, as the records taken back so far leave the headers. Only its first
  // entries are known; the others are looked up when a record needs them.
  std::vector<area_file*> chain;
  std::vector<record> made;         // of the areas that the unit added
  std::vector<area_file*> removed;  // the files of those that are still there
  std::vector<change> changes;      // in the order in which they are made
  std::string why;
};

bool refuse(recovery_plan& plan, std::string why) {
  plan.why = std::move(why);
  return false;
}

std::string area_named(const recovery_plan& plan, std::size_t place) {
  std::string text = "area " + std::to_string(place);
  if (place < plan.chain.size()) text += " (" + from_host_path(plan.chain[place]->host_path) + ")";
  return text;
}

enum class place_state { in_chain, past_end, gone, refused };

// The file that the path names, opened once; null when there is none.
std::optional<area_file*> file_at(recovery_plan& plan, const std::string& host_path) {
  for (const auto& known : plan.files) {
    if (known->host_path == host_path) return known.get();
  }
  if (!status_of(host_path)) return nullptr;
  owned_file opened = open_host_file(host_path, false);
  if (!opened) {
    refuse(plan, from_host_path(host_path) + ", an area of the database, cannot be opened.");
    return std::nullopt;
  }
  if (is_same_file(*opened, *plan.log)) {
    refuse(plan, "The chain of areas names the journal " + plan.journal_path + " as an area.");
    return std::nullopt;
  }
  for (const auto& known : plan.files) {
    if (is_same_file(*opened, *known->open)) return known.get();
  }
  auto area = std::make_unique<area_file>();
  area->host_path = host_path;
  area->header.resize(plan.rules->header_size);
  const auto length = file_length(*opened);
  if (!length || *length < std::ssize(area->header) || !read_at(*opened, 0, area->header)) {
    refuse(plan,
           from_host_path(host_path) + ", named as an area of the database, has no area header.");
    return std::nullopt;
  }
  area->length = *length;
  area->open = std::move(opened);
  return plan.files.emplace_back(std::move(area)).get();
}

// Follows the chain up to that place.
place_state find_place(recovery_plan& plan, std::size_t place) {
  while (plan.chain.size() <= place) {
    const area_file& last = *plan.chain.back();
    const std::size_t next_place = plan.chain.size();
    const auto next = plan.rules->next_area(last.header);
    if (!next) {
      refuse(plan, "The header of " + area_named(plan, next_place - 1) + " is damaged.");
      return place_state::refused;
    }
    if (next->empty()) return place_state::past_end;
    const auto host_path = to_host_path(*next);
    if (!host_path) {
      refuse(plan, area_named(plan, next_place - 1) + " names the next area " + *next +
                       ", which leads to no file here.");
      return place_state::refused;
    }
    const auto found = file_at(plan, *host_path);
    if (!found) return place_state::refused;
    if (*found == nullptr) return place_state::gone;
    if (!plan.rules->follows(last.header, last.length, (*found)->header)) {
      refuse(plan, from_host_path(*host_path) + ", named as area " + std::to_string(next_place) +
                       ", does not follow " + area_named(plan, next_place - 1) + " in the chain.");
      return place_state::refused;
    }
    plan.chain.push_back(*found);
  }
  return place_state::in_chain;
}

// Follows the chain as far as it is sound, and tells how it ends. What it met on the way is no
// reason to refuse: the records may yet put it right.
place_state walk_chain(recovery_plan& plan) {
  const std::string why = plan.why;
  place_state state = place_state::in_chain;
  while (state == place_state::in_chain) state = find_place(plan, plan.chain.size());
  plan.why = why;
  return state;
}

bool is_made(const recovery_plan& plan, std::size_t place) {
  return std::ranges::find(plan.made, place, &record::area) != plan.made.end();
}

bool is_removed(const recovery_plan& plan, const area_file* area) {
  return std::ranges::find(plan.removed, area) != plan.removed.end();
}

// A unit adds areas only after the last area of the chain as it found it, so the areas that it
// added are the end of the chain as it left it: an area of that chain after one that it added,
// which it did not add itself, holds data that a recovery would cut off.
bool check_added_at_end(recovery_plan& plan, const std::vector<area_file*>& left) {
  if (plan.made.empty()) return true;
  const std::size_t first_made = std::ranges::min(plan.made, {}, &record::area).area;
  for (std::size_t place = first_made; place < left.size(); ++place) {
    if (!is_made(plan, place)) {
      return refuse(plan, "The journal " + plan.journal_path + " says that its change added area " +
                              std::to_string(first_made) + ", which " +
                              from_host_path(left[place]->host_path) +
                              " follows in the chain: a change adds areas only after the last.");
    }
  }
  return true;
}

// The chain as the recovery leaves it ends where the unit found it: it holds none of the areas
// that the unit added, and drops none that the unit did not add.
bool check_chain_left(recovery_plan& plan, const std::vector<area_file*>& left) {
  const place_state end = walk_chain(plan);
  for (std::size_t place = 0; place < plan.chain.size(); ++place) {
    if (is_removed(plan, plan.chain[place])) {
      return refuse(plan, "The journal " + plan.journal_path + " would leave " +
                              from_host_path(plan.chain[place]->host_path) +
                              ", an area that its change added, in the chain of areas.");
    }
  }
  if (end != place_state::past_end) return true;  // a move of an area, whose file went before
  for (std::size_t place = plan.chain.size(); place < left.size(); ++place) {
    if (!is_made(plan, place)) {
      return refuse(plan, "The journal " + plan.journal_path + " would take " +
                              from_host_path(left[place]->host_path) +
                              " out of the chain of areas, with its data.");
    }
  }
  return true;
}

// An area that the unit added, but that the chain did not name yet when its program died: it was
// made whole under its name, so it is one page that follows the chain's last area exactly. It is
// asked before anything is taken back: the area was made to follow the chain as it is now, which
// the unit may have grown before, or added another area to.
bool find_unnamed_area(recovery_plan& plan, const record& made) {
  const auto name = text_of(*plan.log, made);
  if (!name) return refuse(plan, "The journal " + plan.journal_path + " cannot be read.");
  const auto host_path = to_host_path(*name);
  if (!host_path || !status_of(*host_path)) return true;  // not made yet
  const auto found = file_at(plan, *host_path);
  if (!found) return false;
  const area_file& last = *plan.chain.back();
  const area_file* area = *found;
  const auto length = area == nullptr ? std::nullopt : plan.rules->least_length(area->header);
  if (plan.chain.size() != made.area || !length || area->length != *length ||
      !plan.rules->follows(last.header, last.length, area->header)) {
    return refuse(plan, "The journal " + plan.journal_path + " says that its change added " +
                            from_host_path(*host_path) +
                            ", which is not a new area of this database.");
  }
  plan.removed.push_back(*found);
  return true;
}

// The area at the record's place, as the records after it leave the chain.
area_file* area_of(recovery_plan& plan, const record& found) {
  switch (find_place(plan, found.area)) {
    case place_state::in_chain:
      return plan.chain[found.area];
    case place_state::past_end:
      refuse(plan, "The journal " + plan.journal_path + " names area " +
                       std::to_string(found.area) + ", which the chain of areas does not have.");
      return nullptr;
    case place_state::gone:
      refuse(plan, "Area " + std::to_string(found.area) + " of the database is missing.");
      return nullptr;
    case place_state::refused:
      break;
  }
  return nullptr;
}

// A change to an area's header may change the areas after it, and so may a cut.
void forget_chain_after(recovery_plan& plan, std::uint32_t place) {
  if (plan.chain.size() > place + 1U) plan.chain.resize(place + 1U);
}

bool plan_length(recovery_plan& plan, const record& found, area_file& area) {
  const auto least = plan.rules->least_length(area.header);
  if (!least || found.place < *least) {
    return refuse(plan, "The journal " + plan.journal_path + " would cut " +
                            area_named(plan, found.area) + " into its first pages.");
  }
  if (found.place > area.length) {
    return refuse(plan, "The journal " + plan.journal_path + " says that " +
                            area_named(plan, found.area) + " was longer than it is.");
  }
  area.length = found.place;
  forget_chain_after(plan, found.area);
  return true;
}

bool plan_bytes(recovery_plan& plan, const record& found, area_file& area) {
  if (found.place > area.length - found.size) {
    return refuse(plan, "The journal " + plan.journal_path + " puts back bytes past the end of " +
                            area_named(plan, found.area) + ".");
  }
  const auto header_size = std::ssize(area.header);
  if (found.place >= header_size) return true;
  std::vector<std::uint8_t> old_bytes;
  if (!read_record_bytes(*plan.log, found, old_bytes)) {
    return refuse(plan, "The journal " + plan.journal_path + " cannot be read.");
  }
  const auto reaching = std::min<std::int64_t>(std::ssize(old_bytes), header_size - found.place);
  std::vector<std::uint8_t> header = area.header;
  std::copy_n(old_bytes.begin(), reaching, header.begin() + found.place);
  if (!plan.rules->same_form(area.header, header)) {
    return refuse(plan, "The journal " + plan.journal_path + " would change the form of " +
                            area_named(plan, found.area) + " in its header.");
  }
  area.header = std::move(header);
  forget_chain_after(plan, found.area);
  return true;
}

// Goes through the records, the last first, as the recovery will take them back, and notes what it
// is to change; false, with the reason, when it must change nothing.
bool make_plan(recovery_plan& plan, const std::vector<record>& records,
               const std::string& first_area) {
  if (records.empty()) return true;  // the unit had begun, but written nothing yet
  const auto named = text_of(*plan.log, records.front());
  if (records.front().kind != record_kind::first_area || !named) {
    return refuse(plan, "The journal " + plan.journal_path + " is damaged.");
  }
  if (*named != last_name(first_area)) {
    return refuse(plan, "The journal " + plan.journal_path + " belongs to the database of " +
                            *named + ", not to " + from_host_path(first_area) + " beside it.");
  }
  for (const record& found : std::span(records).subspan(1)) {
    if (found.kind == record_kind::first_area) {
      return refuse(plan, "The journal " + plan.journal_path + " is damaged.");
    }
    if (found.kind != record_kind::made) continue;
    if (found.area == 0) {
      return refuse(
          plan, "The journal " + plan.journal_path + " says that its change made the first area.");
    }
    plan.made.push_back(found);
  }
  walk_chain(plan);
  const std::vector<area_file*> left = plan.chain;
  if (!check_added_at_end(plan, left)) return false;
  // An added area is the one that the chain names at its place before anything is taken back.
  for (const record& made : plan.made) {
    const place_state state = find_place(plan, made.area);
    if (state == place_state::refused) return false;
    if (state == place_state::in_chain) plan.removed.push_back(plan.chain[made.area]);
    if (state == place_state::past_end && !find_unnamed_area(plan, made)) return false;
  }
  for (auto found = records.rbegin(); found != records.rend(); ++found) {
    if (found->kind != record_kind::length && found->kind != record_kind::bytes) continue;
    if (is_made(plan, found->area)) continue;  // the area goes whole
    area_file* area = area_of(plan, *found);
    if (area == nullptr) return false;
    if (is_removed(plan, area)) {
      return refuse(plan, "The journal " + plan.journal_path + " would put back bytes of " +
                              from_host_path(area->host_path) +
                              ", an area that its change added, which the recovery removes.");
    }
    if (!(found->kind == record_kind::length ? plan_length(plan, *found, *area)
                                             : plan_bytes(plan, *found, *area))) {
      return false;
    }
    plan.changes.push_back({area, *found});
  }
  for (const record& made : plan.made) {
    const place_state state = find_place(plan, made.area);
    if (state == place_state::refused) return false;
    if (state == place_state::in_chain) {
      return refuse(plan, "The journal " + plan.journal_path + " says that its change added " +
                              area_named(plan, made.area) +
                              ", which the chain still has without it.");
    }
  }
  return check_chain_left(plan, left);
}

// The areas that the unit added go first: a recovery cut short after that finds them gone, and
// their records are not needed. Then the old bytes and lengths, the last first, so that of two
// copies of a range the older one stays.
bool carry_out(recovery_plan& plan) {
  for (area_file* area : plan.removed) {
    area->open.reset();
    if (::unlink(area->host_path.c_str()) != 0 && errno != ENOENT) {
      return refuse(plan, from_host_path(area->host_path) +
                              ", the area that the change added, cannot be removed.");
    }
  }
  std::vector<std::uint8_t> old_bytes;
  for (const auto& [area, found] : plan.changes) {
    if (!area->open) {
      return refuse(plan, "Putting back " + from_host_path(area->host_path) +
                              " failed: the recovery removed it already.");
    }
    const bool done = found.kind == record_kind::length
                          ? cut_file(*area->open, found.place)
                          : read_record_bytes(*plan.log, found, old_bytes) &&
                                write_unlogged(*area->open, found.place, old_bytes);
    if (!done) {
      return refuse(plan, "Putting back " + from_host_path(area->host_path) +
                              " failed; it is not whole yet.");
    }
  }
  return true;
}

recovered failure(std::string why) { return {recovery::failed, std::move(why)}; }

struct journal_refusals {
  std::string last;
};
journal_refusals refusals;

// Tells the program why, when it did not go well.
recovered noted(recovered done) {
  const bool is_refusal = done.outcome == recovery::failed || done.outcome == recovery::unopened;
  note_journal_refusal(is_refusal ? done.why : std::string());
  return done;
}

// Whose the file is, for a message: the owner's name, or nothing when it is this user's own.
std::string owner_of(const std::string& path) {
  const auto status = status_of(path);
  if (!status || status->st_uid == ::geteuid()) return {};
  const passwd* owner = ::getpwuid(status->st_uid);
  return owner != nullptr ? std::string(owner->pw_name) : "user " + std::to_string(status->st_uid);
}

}  // namespace

recovered take_back_left_unit(file& log, const std::string& first_area, const area_rules& rules) {
  const auto header = read_header(log);
  const std::string journal_path = from_host_path(host_path_of(log));
  if (!header) return failure("The journal " + journal_path + " cannot be read.");
  if (header->open_unit == 0) return {};
  if (header->layout == journal_layout::earlier) {
    return failure("The journal " + journal_path +
                   " holds a change that an earlier version of these programs left unfinished, "
                   "which this version cannot take back. Run that version's qrxunlck on the "
                   "database, or put back a copy of its area files and remove the journal.");
  }
  const auto records = read_records(log, header->open_unit);
  if (!records) return failure("The journal " + journal_path + " cannot be read.");
  recovery_plan plan{.rules = &rules, .log = &log, .journal_path = journal_path};
  const auto first = file_at(plan, first_area);
  if (!first || *first == nullptr) {
    return failure(plan.why.empty() ? from_host_path(first_area) + " cannot be opened." : plan.why);
  }
  plan.chain.push_back(*first);
  if (!make_plan(plan, *records, first_area) || !carry_out(plan)) return failure(plan.why);
  if (!write_word(log, open_unit_offset, 0)) {
    return failure("The journal " + journal_path + " cannot be written.");
  }
  return {recovery::taken_back, {}};
}

namespace {

// The journal's state as this program finds it, and what it did about it.
recovered recover_journal_of(std::string_view first_area, const area_rules& rules) {
  const auto path = journal_host_path(first_area);
  if (!path) return {};
  if (is_symbolic_link(*path)) return {recovery::unopened, link_refusal(*path)};
  if (!status_of(*path)) return {};
  const auto area = to_host_path(first_area);
  if (!area) return failure(std::string(first_area) + " leads to no file here.");
  const owned_file log = open_host_file_itself(*path, false);
  if (!log) {
    const std::string owner = owner_of(*path);
    return {recovery::unopened, "The journal " + from_host_path(*path) +
                                    " cannot be opened for reading and writing" +
                                    (owner.empty() ? "." : "; the file belongs to " + owner + ".")};
  }
  const auto header = read_header(*log);
  if (!header) {
    return {recovery::unopened, "The journal " + from_host_path(*path) + " cannot be read."};
  }
  if (header->open_unit == 0 || header->layout == journal_layout::none) return {};
  // Another program may be taking the same unit back: what it has put back so far is torn too.
  if (!wait_for_lock(*log, lock_byte::recovery)) {
    return failure("Another program has been taking back the change in " + from_host_path(*path) +
                   " for too long.");
  }
  recovered done{recovery::writer_alive, {}};
  if (try_lock(*log)) {
    done = take_back_left_unit(*log, *area, rules);
    unlock(*log);
  } else if (const auto now = read_header(*log); !now) {
    done = failure("The journal " + from_host_path(*path) + " cannot be read.");
  } else if (now->open_unit == 0) {
    done = {};
  }
  unlock(*log, lock_byte::recovery);
  return done;
}

}  // namespace

const std::string& journal_refusal() { return refusals.last; }

void note_journal_refusal(std::string why) { refusals.last = std::move(why); }

std::string link_refusal(const std::string& journal_host_path) {
  return "The journal " + from_host_path(journal_host_path) +
         " is a symbolic link, which these programs do not follow, so nothing was written. "
         "Remove the link; the journal is made anew beside the database.";
}

recovered recover_journal(std::string_view first_area, const area_rules& rules) {
  return noted(recover_journal_of(first_area, rules));
}

}  // namespace qrx::dos
