#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "loader/messages.h"
#include "support/kr_text.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"

namespace qrx::testing {

// Starts a run with the real message texts and with its log in the working directory.
class captured_log {
 public:
  static constexpr const char* file_name = "captured.log";

  captured_log() {
    kr_max_severity = severity::none;
    message_threshold = severity::information;
    log_stream = dos::open_stream(file_name, dos::stream_mode::append);
    kr_msg_load((bin_directory() / message_file_name).string());
  }
  ~captured_log() { log_stream.reset(); }

  // What was logged since the last call of either.
  std::string text() {
    std::string logged = read_file(file_name);
    std::filesystem::resize_file(file_name, 0);
    return logged;
  }
  std::vector<int> numbers() { return numbers_in(text()); }

  static std::vector<int> numbers_in(const std::string& log) {
    std::vector<int> numbers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("ERROR ") || line.starts_with("WARNING ") || line.starts_with("INFO ")) {
        numbers.push_back(leading_number(line.substr(line.find(' '))));
      }
    }
    return numbers;
  }
};

}  // namespace qrx::testing
