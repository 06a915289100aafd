/*
 * Opens, reads, writes and commits files through C stdio, on descriptors opened here with flags of
 * its own choosing. `open_stream` translates the path, opens it and wraps the descriptor in a
 * stream that `close_stream` ends. Stdio's error flag stays set once raised, so closing and
 * committing also report earlier failed writes.
 */
#include "platform/dos/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"

namespace qrx::dos {
namespace {

struct opening {
  int flags;
  mode_t permissions;
  const char* stdio_mode;
};

// By `stream_mode`.
constexpr std::array<opening, 4> openings = {{
    {O_RDONLY, 0, "r"},
    {O_WRONLY | O_CREAT | O_TRUNC, 0666, "w"},
    {O_WRONLY | O_CREAT | O_APPEND, 0666, "a"},
    {O_WRONLY | O_CREAT | O_EXCL, 0600, "w"},
}};

// A FIFO with nobody at its other end must not hold up the open, but its transfers may wait.
int open_without_waiting(const std::string& host_path, const opening& how) {
  const int descriptor =
      ::open(host_path.c_str(), how.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, how.permissions);
  // `F_SETFL` replaces the status flags: this drops `O_NONBLOCK` but keeps `O_APPEND`, which
  // `how.flags` still holds when appending.
  if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, how.flags);
  return descriptor;
}

int get_text_character(std::FILE* file) {
  const int c = ::getc_unlocked(file);
  if (c != '\r') return c;
  // A CR is dropped only before LF. CR CR LF therefore reads as CR, then LF, because the second CR
  // is pushed back and examined afresh.
  const int following = ::getc_unlocked(file);
  if (following == '\n') return following;
  if (following != EOF) std::ungetc(following, file);
  return c;
}

}  // namespace

bool close_stream(std::FILE* file) {
  if (file == nullptr) return true;
  // The flag must be read before `fclose` ends the stream's life; the close still runs when it
  // shows an error.
  const bool sound = std::ferror(file) == 0;
  return std::fclose(file) == 0 && sound;
}

stream open_stream(std::string_view path, stream_mode mode) {
  const auto host_path = to_host_path(path);
  if (!host_path || is_host_directory(*host_path)) return nullptr;
  const opening& how = openings[static_cast<std::size_t>(mode)];
  const int descriptor = open_without_waiting(*host_path, how);
  if (descriptor < 0) return nullptr;
  stream opened(::fdopen(descriptor, how.stdio_mode));
  // Until `fdopen` succeeds, no stream owns the descriptor.
  if (!opened) ::close(descriptor);
  return opened;
}

std::optional<std::string> read_text_line(std::FILE* file, std::size_t limit) {
  std::string line;
  while (line.size() < limit && !line.ends_with('\n')) {
    const int c = get_text_character(file);
    if (c == EOF) break;
    line += static_cast<char>(c);
  }
  // An error discards a partly read line, while a last line without a line end is returned. A
  // limit of 0 gives nothing.
  if (line.empty() || std::ferror(file) != 0) return std::nullopt;
  return line;
}

bool write_text(std::FILE* file, std::string_view text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool commit_stream(std::FILE* file) {
  if (std::fflush(file) != 0 || std::ferror(file) != 0) return false;
  // A terminal or a pipe has no disk behind it.
  return ::fsync(::fileno(file)) == 0 || errno == EINVAL;
}

void copy_permissions(std::FILE* source, std::FILE* target) {
  host_status model;
  if (::fstat(::fileno(source), &model) != 0) return;
  // Only root may give a file away; others may still choose among their own groups.
  constexpr auto same_owner = static_cast<uid_t>(-1);
  // The second attempt leaves the owner alone and sets just the group.
  for (const uid_t user : {model.st_uid, same_owner}) {
    if (::fchown(::fileno(target), user, model.st_gid) == 0) break;
  }
  ::fchmod(::fileno(target), model.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
}

}  // namespace qrx::dos
