// The keys and the data of administration records. A text field of n bytes holds n - 1 characters;
// a longer text is cut.
//
//   admin_value               0 text[51]
//   system_record             0 mode   1 text[51]
//   user_record               0 description[51]   51 password[11]   62 development path[51]
//   script_record             0 service file[13]   13 kind   14 flags   15 zero
//   loader_record             0 zeros[13]   13 description[51]
//   admin_source_file_record  0 zeros[2]   2 file type[52]
//
// An `admin_value` is the data of a parameter, a security level and a file type. The readers give
// nothing for a record that cannot be read.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "repository/session.h"

namespace qrx {

inline constexpr std::size_t max_admin_value = 50;
inline constexpr std::size_t max_password = 10;

using admin_value = std::array<std::uint8_t, max_admin_value + 1>;
using system_record = std::array<std::uint8_t, 52>;
using user_record = std::array<std::uint8_t, 113>;
using script_record = std::array<std::uint8_t, 16>;
using loader_record = std::array<std::uint8_t, 64>;
using admin_source_file_record = std::array<std::uint8_t, 54>;

// A text field that can be copied as bytes.
template <std::size_t Size>
struct fixed_text {
  std::array<std::uint8_t, Size> bytes{};

  fixed_text() = default;
  fixed_text(const std::convertible_to<std::string_view> auto& text) { store_text(bytes, text); }
  std::string_view text() const { return load_text(bytes); }
};

struct system_settings {
  char mode = 0;
  std::string text;
};

// A script as `script_op` exchanges it, and as the data of a node of the session's service tree.
struct script_entry {
  fixed_text<13> service_file;
  fixed_text<max_admin_value + 1> target_state;  // `script_op` only; empty for none
  char kind = 0;
  std::uint8_t flags = 0;  // `script_op` only
  bool reserved = false;   // service tree only
  std::int16_t order = 0;  // service tree only: the rank in a menu
};

admin_value encode_admin_value(std::string_view text);
std::optional<std::string> read_admin_value(cs_handle* db, dbkey record);

system_record encode_system_settings(const system_settings& settings);
std::optional<system_settings> read_system_settings(cs_handle* db, dbkey record);

// The password is stored in upper case. The security level is a link, and no part of the data.
user_record encode_user(const user_info& user);
std::optional<user_info> read_user(cs_handle* db, dbkey user);

// The target state is a link, and no part of the data.
script_record encode_script(const script_entry& script);
std::optional<script_entry> read_script(cs_handle* db, dbkey script);

loader_record encode_loader(std::string_view description);
std::optional<std::string> read_loader_description(cs_handle* db, dbkey loader);

admin_source_file_record encode_registration(std::string_view file_type);
std::optional<std::string> read_registered_type(cs_handle* db, dbkey file);

// "USER.NAME" and "USER:STATE".
std::string user_parameter_key(std::string_view user, std::string_view parameter);
std::string user_view_key(std::string_view user, std::string_view state);

// The state that a view's key names; nothing when the view is not that user's.
std::optional<std::string_view> state_of_view(std::string_view view_key, std::string_view user);

}  // namespace qrx
