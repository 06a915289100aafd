// Small things that services need: a file copy, a report and a trim.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/kr_format.h"

namespace qrx {

// Of a report, of an expanded text, and so of a line of a service file.
inline constexpr std::size_t max_service_text = 255;

// Copies to a file, or under the source's base name into a directory that exists. CR LF becomes LF.
// False when the copy is not whole, and when it would be the source itself.
bool copy_text_file(std::string_view source, std::string_view destination);

enum class report_result { reported = 0, no_format = 1 };

// Passes the message to the console printer, and appends it to the log file if one is named.
report_result service_report(std::string_view log_file, std::string_view format,
                             format_arguments arguments = {});

// Removes blanks, tabs and line ends from the end. Gives the code of the last character kept; 0
// when none is, and 1 when the text was empty already.
int trim_right(std::string& text);

// For a table of services that needs a routine where there is nothing to do. Gives 0.
int service_placeholder(void* first, void* second, void* third);

}  // namespace qrx
