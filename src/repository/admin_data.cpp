#include "repository/admin_data.h"

#include "engine/cs_records.h"
#include "support/kr_format.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

struct text_field {
  std::size_t offset;
  std::size_t size;
};

constexpr text_field value_text{0, 51};

namespace system_at {
constexpr std::size_t mode = 0;
constexpr text_field text{1, 51};
}  // namespace system_at

namespace user_at {
constexpr text_field description{0, 51};
constexpr text_field password{51, 11};
constexpr text_field development_path{62, 51};
}  // namespace user_at

namespace script_at {
constexpr text_field service_file{0, 13};
constexpr std::size_t kind = 13;
constexpr std::size_t flags = 14;
}  // namespace script_at

constexpr text_field loader_description{13, 51};
constexpr text_field registered_type{2, 52};

void store_field(byte_span data, text_field field, std::string_view text) {
  store_text(data.subspan(field.offset, field.size), text);
}

// The last byte is the place of the NUL, whatever a file has there.
std::string load_field(byte_view data, text_field field) {
  return std::string(load_text(data.subspan(field.offset, field.size - 1)));
}

template <class Record>
Record encode_only_text(text_field field, std::string_view text) {
  Record data{};
  store_field(data, field, text);
  return data;
}

template <class Record>
std::optional<std::string> read_only_text(cs_handle* db, dbkey record, text_field field) {
  Record data{};
  if (!cs_findpos(db, record, data)) return std::nullopt;
  return load_field(data, field);
}

}  // namespace

admin_value encode_admin_value(std::string_view text) {
  return encode_only_text<admin_value>(value_text, text);
}

std::optional<std::string> read_admin_value(cs_handle* db, dbkey record) {
  return read_only_text<admin_value>(db, record, value_text);
}

system_record encode_system_settings(const system_settings& settings) {
  system_record data{};
  data[system_at::mode] = static_cast<std::uint8_t>(settings.mode);
  store_field(data, system_at::text, settings.text);
  return data;
}

std::optional<system_settings> read_system_settings(cs_handle* db, dbkey record) {
  system_record data{};
  if (!cs_findpos(db, record, data)) return std::nullopt;
  return system_settings{.mode = static_cast<char>(data[system_at::mode]),
                         .text = load_field(data, system_at::text)};
}

user_record encode_user(const user_info& user) {
  user_record data{};
  store_field(data, user_at::description, user.description);
  store_field(data, user_at::password, upper_case(user.password));
  store_field(data, user_at::development_path, user.development_path);
  return data;
}

std::optional<user_info> read_user(cs_handle* db, dbkey user) {
  user_record data{};
  if (!cs_findpos(db, user, data)) return std::nullopt;
  return user_info{.description = load_field(data, user_at::description),
                   .password = load_field(data, user_at::password),
                   .development_path = load_field(data, user_at::development_path)};
}

script_record encode_script(const script_entry& script) {
  script_record data{};
  store_field(data, script_at::service_file, script.service_file.text());
  data[script_at::kind] = static_cast<std::uint8_t>(script.kind);
  data[script_at::flags] = script.flags;
  return data;
}

std::optional<script_entry> read_script(cs_handle* db, dbkey script) {
  script_record data{};
  if (!cs_findpos(db, script, data)) return std::nullopt;
  return script_entry{.service_file = load_field(data, script_at::service_file),
                      .kind = static_cast<char>(data[script_at::kind]),
                      .flags = data[script_at::flags]};
}

loader_record encode_loader(std::string_view description) {
  return encode_only_text<loader_record>(loader_description, description);
}

std::optional<std::string> read_loader_description(cs_handle* db, dbkey loader) {
  return read_only_text<loader_record>(db, loader, loader_description);
}

admin_source_file_record encode_registration(std::string_view file_type) {
  return encode_only_text<admin_source_file_record>(registered_type, file_type);
}

std::optional<std::string> read_registered_type(cs_handle* db, dbkey file) {
  return read_only_text<admin_source_file_record>(db, file, registered_type);
}

std::string user_parameter_key(std::string_view user, std::string_view parameter) {
  return formatted("%s.%s", user, parameter);
}

std::string user_view_key(std::string_view user, std::string_view state) {
  return formatted("%s:%s", user, state);
}

std::optional<std::string_view> state_of_view(std::string_view view_key, std::string_view user) {
  const std::string prefix = user_view_key(user, "");
  if (user.empty() || !view_key.starts_with(prefix)) return std::nullopt;
  return view_key.substr(prefix.size());
}

}  // namespace qrx
