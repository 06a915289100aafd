#include "partition/files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "partition/directories.h"
#include "platform/dos/directory.h"
#include "platform/dos/paths.h"
#include "platform/dos/stream.h"

namespace qrx {
namespace {

constexpr std::size_t block_size = 64 * 1024;

bool copy_blocks(std::FILE* source, std::FILE* target) {
  std::vector<char> block(block_size);
  std::size_t count = 0;
  do {
    count = std::fread(block.data(), 1, block.size(), source);
    if (std::fwrite(block.data(), 1, count, target) != count) return false;
  } while (count == block.size());
  return std::ferror(source) == 0;
}

// A copy is made under this name beside its target and takes the target's name once it is whole,
// so a move that dies halfway leaves no file that looks like an area, and the next try of the same
// move writes this one afresh. No name that the system gives a file has two dots.
std::string partial_copy_name(std::string_view target) { return std::string(target) + ".copying"; }

}  // namespace

bool file_exists(std::string_view path) { return dos::is_file(path); }

std::optional<std::int64_t> file_size(std::string_view path) {
  const dos::stream file = dos::open_stream(path, dos::stream_mode::read);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
  const std::int64_t size = std::ftell(file.get());
  if (size < 0) return std::nullopt;
  return size;
}

bool is_vacant(std::string_view path) {
  return file_exists(path) ? file_size(path) == 0 : !dos::is_directory(path);
}

bool empty_file(std::string_view path) {
  dos::stream file = dos::open_stream(path, dos::stream_mode::write);
  return file && dos::close_stream(file.release());
}

bool copy_file(std::string_view source, std::string_view target) {
  const dos::stream from = dos::open_stream(source, dos::stream_mode::read);
  if (!from || dos::is_same_file(source, target)) return false;
  const std::string partial = partial_copy_name(target);
  dos::stream to = dos::open_stream(partial, dos::stream_mode::write);
  if (!to) return false;
  dos::copy_permissions(from.get(), to.get());
  const bool whole = copy_blocks(from.get(), to.get()) && dos::commit_stream(to.get()) &&
                     dos::close_stream(to.release());
  if (whole && dos::rename_file(partial, target)) return dos::commit_name(target);
  dos::remove_file(partial);
  return false;
}

bool copy_area_file(std::string_view source, std::string_view target) {
  if (!dos::is_directory(target)) return copy_file(source, target);
  return copy_file(source, dos::join_path(final_directory(target), dos::base_name(source)));
}

}  // namespace qrx
