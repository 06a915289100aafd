// The link file, which carries the links of a source file's objects across an unload and a reload.
// It names the objects of the next load by name or text, and the objects at the other end of each
// link, which stay, by dbkey. Lines end in CR LF:
//
//   SourceFile PAY.CBL isIncludedBy 0 4711          a link of a source file
//   DataField WS-A|WS-REC isReferencedBy 1 4712     a link of a data field
//   SourceFile PAY.CBL 0 0 0                        a header: the block of that file begins
//   DATA_ITEM 12"01 WS-REC." 0 0 0                  an anchor: a construct that is easy to find
//   again MOVE 13"MOVE A TO B" isCollectedBy  1 4713      a collection: a construct after it, and
//   its tag
//
// Link lines come before the first header. A text stands between quotes without any escapes, after
// its length with those quotes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"

namespace qrx {

// A relation that a link line may name.
struct xtr_relation_entry {
  std::string_view name;                 // as the new object sees the link
  const relation_type_handle* relation;  // as the saved object sees it
};

enum class xtr_form { source_file_link, data_field_link, header, anchor, collection };

// One line. Its texts point into the file's content.
struct xtr_record {
  xtr_form form = xtr_form::header;
  std::string_view type_word;
  std::string_view text;  // the name of the file or the field, or the construct's text
  const xtr_relation_entry* relation = nullptr;  // of a link line
  dbkey saved = 0;                               // of a link line or a collection
};

inline constexpr std::string_view link_file_extension = "XTR";

// Source files whose names differ only in the extension share their work files.
std::string work_file_path(std::string_view directory, std::string_view source_file,
                           std::string_view extension);

std::string header_line(std::string_view source_file);
std::string anchor_line(std::string_view type_word, std::string_view text);
std::string collection_line(std::string_view type_word, std::string_view text, dbkey tag);

// Nothing when any line is none of the five.
std::optional<std::vector<xtr_record>> parse_link_file(std::string_view content);

// Puts all the lines on the disk, or reports why not and leaves the file as it was.
bool append_to_link_file(std::string_view path, std::string_view lines);

// The whole content; nothing, after a message, when it cannot be read.
std::optional<std::string> read_link_file(std::string_view path);

}  // namespace qrx
