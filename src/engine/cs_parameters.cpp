/*
 * Checks engine settings and keeps them for the whole program, then hands them to handles.
 * cs_setparam fills the shared cs_parameters until they are frozen. PAGESIZE takes that same path,
 * while FILLFACTOR and BUFFERCOUNT override the stored values for one handle and leave
 * cs_parameters alone.
 */
#include "engine/cs_parameters.h"

#include <algorithm>

#include "engine/cs_database.h"
#include "platform/dos/environment.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr int default_buffer_count = 50;
constexpr int max_fill_factor = 100;

std::optional<int> numeric_variable(std::string_view name) {
  const auto text = dos::environment(name);
  if (!text) return std::nullopt;
  return leading_number(*text);
}

bool cs_setslots(int slots) {
  if (slots < min_slots_per_page || slots > max_slots_per_page) return fail(cs_code::bad_setting);
  cs_parameters.slots_per_page = slots;
  return true;
}

bool cs_setpagesize(int size) {
  if (size < min_page_size || size > max_page_size) return fail(cs_code::bad_setting);
  cs_parameters.page_size = size;
  return true;
}

}  // namespace

bool cs_setparam(cs_parameter kind, int value) {
  if (value < 0) return fail(cs_code::bad_argument);
  if (cs_parameters.frozen) return fail(cs_code::parameters_frozen);
  cs_status = cs_code::ok;
  if (value == 0 && (kind == CS_FILLFACTOR || kind == CS_LINKTUNE)) {
    return fail(cs_code::bad_argument);
  }
  if (kind == CS_SLOTSPERPAGE) return cs_setslots(value);
  if (kind == CS_PAGESIZE) return cs_setpagesize(value);
  if (kind == CS_LOCKRETRY) cs_parameters.lock_attempts = value;
  if (kind == CS_FILLFACTOR) cs_parameters.fill_factor = value;
  // Zero asks for the default: 0 stores 50, 8 stores 8.
  if (kind == CS_BUFFERCOUNT) cs_parameters.buffer_count = value > 0 ? value : default_buffer_count;
  return true;
}

bool apply_page_size_variable() {
  const auto size = numeric_variable("PAGESIZE");
  // A negative size becomes 0, so the page size range judges it, not the check for negative
  // values. Once the parameters are frozen, a set PAGESIZE fails.
  return !size || cs_setparam(CS_PAGESIZE, std::max(*size, 0));
}

bool apply_handle_settings(cs_handle* db) {
  const auto fill_factor = numeric_variable("FILLFACTOR");
  // Both variables are checked before the handle is touched. Unset ones pass, as 0 and 1.
  if (fill_factor.value_or(0) > max_fill_factor) return fail(cs_code::bad_fill_factor);
  if (numeric_variable("LINKTUNE").value_or(1) <= 0) return fail(cs_code::bad_setting);
  db->fill_factor = fill_factor.value_or(cs_parameters.fill_factor);
  db->lock_attempts = cs_parameters.lock_attempts;
  return true;
}

bool apply_cache_setting(cs_handle* db) {
  // Unlike in cs_setparam, 0 stays 0 here, so BUFFERCOUNT=0 means no cache.
  const int buffers = numeric_variable("BUFFERCOUNT").value_or(cs_parameters.buffer_count);
  if (buffers < 0) return fail(cs_code::bad_argument);
  db->cache.capacity = static_cast<std::size_t>(buffers);
  return true;
}

}  // namespace qrx
