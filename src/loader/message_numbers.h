// The numbered messages. Their texts are in data/loader.msg.
//
// Each comment gives the severity that the message is issued with and then its arguments. "status"
// is `cs_status`, and "locator" is `here()`.
#pragma once

#include <cstdint>

namespace qrx {

enum class message : std::int16_t {
  // Loading
  no_repository = 1,       // fatal
  cannot_store = 2,        // error: key, type
  cannot_link = 4,         // error: type, key, type, key, relation
  scan_started = 10,       // none: scanner, file
  cannot_unlink = 11,      // error: type, key, type, key, relation
  lines_read = 47,         // information: count, file
  already_loaded = 62,     // warning: file
  rule_trace = 90,         // information: two numbers
  message_withheld = 95,   // error: message number
  no_grammar = 630,        // fatal: program
  cannot_open_file = 633,  // warning: path
  codes_used_up = 669,     // fatal: counter
  cannot_read_file = 671,  // error: path

  // The command line
  unknown_option = 50,   // information: option word without its dash
  repeated_option = 52,  // information: option word
  refused_option = 53,   // information: argument
  missing_value = 54,    // information: "file" or "owner", option word
  files_and_list = 55,   // information: option word, or nothing
  no_input_files = 56,   // information
  no_file_type = 57,     // information: option word, or nothing
  no_input_spec = 58,    // fatal
  output_ignored = 59,   // information: value
  loader_usage = 61,     // information: program
  bad_threshold = 63,    // information: option word
  usage = 186,           // information: "QRXDEL", "QRXUNRSL", "QRXMISSC" or "QRXUNREF"

  // The repository
  database_in_use = 214,         // fatal: first area file
  cannot_open_repository = 656,  // error: repository
  journal_unusable = 657,        // fatal: first area file, cause
  database_fault = 670,          // fatal: input file

  // The delete program
  login_refused = 104,         // error
  no_unload_program = 107,     // error: program
  not_loaded = 108,            // error: file
  file_registered = 109,       // error: file, user, state
  unload_failed = 115,         // error: program
  cannot_pass_argument = 116,  // error: file
  no_build_script = 117,       // error: program, directory

  // The unload, relink and extract programs
  malformed_key = 180,           // information: locator
  unexpected_record = 181,       // information: locator
  extract_name_too_long = 182,   // information: the name so far
  bad_link_file = 183,           // error: path
  no_member_tree = 184,          // information: locator
  data_name_too_long = 185,      // warning: locator
  no_such_source_file = 200,     // warning: file
  cannot_list_related = 201,     // error: status, locator
  cannot_read_record = 202,      // error: status, locator
  cannot_list_links = 203,       // error: status, locator
  cannot_remove_link = 204,      // error: status, locator
  cannot_delete_line = 205,      // error: status, "LineNo", locator
  cannot_delete_record = 206,    // error: status, class word, locator
  record_missing = 207,          // warning: what is missing, of what
  cannot_restore_link = 208,     // error: status, locator
  cannot_test_link = 209,        // error: status, locator
  anchor_field_missing = 211,    // warning: data name
  anchor_type_missing = 212,     // warning: key of the construct type
  classified_file_kept = 215,    // error: file
  tag_not_restored = 216,        // warning: construct text, tag
  cannot_write_link_file = 217,  // error: path
  saved_record_gone = 218,       // warning: dbkey, the type expected
  link_file_kept = 219,          // warning: path

  // The reports
  report_incomplete = 187,  // error: report file, the reason as a clause

  // Checked operations. A failure has the severity that the caller chose.
  relate_failed = 652,          // type, key, type, key, relation, status, locator
  null_first_record = 653,      // warning: dbkey, locator
  null_second_record = 654,     // warning: dbkey, locator
  null_relation = 655,          // warning: locator
  null_type = 659,              // warning: locator
  null_key = 660,               // warning: locator
  create_failed = 661,          // type, key, status, locator
  find_failed = 662,            // type, key, status, locator
  create_or_find_failed = 663,  // type, key, status, locator
  find_or_create_failed = 664,  // type, key, status, locator
  read_failed = 667,            // key, status, locator
  write_failed = 668,           // key, status, locator

  // Mistakes of a loader in its use of the framework
  bad_buffer_action = 150,        // warning: locator
  capture_reversed = 151,         // warning: locator
  bad_input_form = 152,           // warning: locator
  broken_match_list = 153,        // warning: locator
  position_taken = 154,           // error: line, column, locator
  line_not_stored = 155,          // error: line, file code, locator
  bad_key_size = 156,             // warning: locator
  key_too_long = 157,             // warning: locator
  key_without_line = 158,         // warning: locator
  key_without_column = 159,       // warning: locator
  key_without_code = 160,         // warning: locator
  no_input_to_track = 161,        // error: locator
  bad_tracking_action = 162,      // error: action, locator
  no_message_file_name = 163,     // information
  message_file_not_loaded = 164,  // information: name
  order_key_missing = 165,        // error: locator
  order_list_unsorted = 166,      // information: locator
  order_tail_without_head = 167,  // information: key, locator
  order_head_with_prior = 168,    // information: key, locator
  order_tail_with_next = 169,     // information: key, locator
};

}  // namespace qrx
