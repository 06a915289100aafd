// Why an operation on the administration database failed.
#pragma once

#include <cstdint>

namespace qrx {

enum class admin_reason : std::int16_t {
  none = 0,
  global_parameter_not_stored = 1,
  global_parameter_not_found = 2,
  action_not_offered = 3,
  system_record_not_found = 4,
  panel_not_stored = 5,
  panel_not_found = 6,
  missing_argument = 7,
  level_in_use = 8,
  script_not_stored = 9,
  script_not_found = 10,
  state_in_use = 11,
  delete_failed = 12,
  links_not_listed = 13,
  partner_not_read = 14,
  partners_not_listed = 15,
  link_test_failed = 16,
  commit_conflict = 17,
  change_failed = 18,
  relate_failed = 19,
  unrelate_failed = 20,
  level_not_stored = 21,
  level_not_found = 22,
  state_not_stored = 23,  // or a user's view of it
  state_or_panel_not_found = 24,
  state_not_found = 25,
  target_state_not_found = 26,
  user_not_stored = 27,
  user_not_found = 28,
  user_parameter_not_stored = 29,
  user_parameter_not_found = 30,  // also: the user has none
  user_has_parameters = 31,
  file_type_not_found = 32,
  file_type_not_stored = 33,
  script_is_reserved = 34,
  system_settings_not_found = 35,
  path_too_long = 36,  // `add` or `change` of a path that the record cannot hold whole
};

// Set by a failure and left as it is by a success.
inline admin_reason admin_error = admin_reason::none;

}  // namespace qrx
