// Why a question about a source file or about the session's services had no answer.
#pragma once

#include <cstdint>
#include <optional>

namespace qrx {

enum class file_query_code : std::int16_t {
  none = 0,
  no_session = 1,
  no_such_name = 2,  // the name is empty, or no record has it
  no_file_type = 3,
  no_development_path = 5,
  no_services = 6,  // nobody is logged in
};

// Set by a failure and left as it is by a success.
inline file_query_code file_query_error = file_query_code::none;

inline std::nullopt_t no_answer(file_query_code code) {
  file_query_error = code;
  return std::nullopt;
}

}  // namespace qrx
