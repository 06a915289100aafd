#include "platform/dos/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/file_host.h"
#include "platform/dos/host_names.h"
#include "platform/dos/paths.h"

namespace qrx::dos {

using file_identity = std::pair<dev_t, ino_t>;

struct file {
  int descriptor = -1;
  std::string host_path;
  file_identity identity;
  std::int64_t length = 0;        // as last seen; another program may have appended since
  std::uint64_t measured_in = 0;  // the period of `length_periods` in which it was last seen

  // Reaches past the end of the file, so that growth seldom needs a new one. Empty when the host
  // refuses a mapping; transfers then go by call.
  std::span<std::uint8_t> mapping;

  // Storing into a hole needs disk space, and through a mapping the lack of it is a signal.
  bool has_holes = false;

  std::int64_t position = 0;
  std::map<std::int64_t, std::int64_t> locks;  // from the start of each range to its end

  journal* log = nullptr;  // that writes go through

  // Made by `create_unnamed_file`, and not named yet: `host_path` is the name that it is to have,
  // in place of a file at `former_path`.
  bool is_unnamed = false;
  std::string former_path;
};

namespace {

constexpr std::size_t least_mapping = std::size_t{64} << 20;
constexpr std::int64_t status_block_size = 512;

// Made at its first use, so that a seam linked into a test copy of a program can be set while the
// program starts, and never destroyed, so that a write while the program ends still finds it.
std::function<bool(transfer)>& transfer_fault() {
  static auto* const should_fail = new std::function<bool(transfer)>;
  return *should_fail;
}

// A new period begins whenever other programs may have changed the lengths of files.
std::uint64_t length_periods = 1;

// A mapping holds on to its file, so no other file can come to have that identity.
struct kept_mappings {
  int keepers = 0;
  std::map<file_identity, std::span<std::uint8_t>> mappings;
};

kept_mappings kept;

bool is_faulted(transfer direction) {
  const auto& should_fail = transfer_fault();
  return should_fail && should_fail(direction);
}

// Where a range ends; nothing for one that no file can hold.
std::optional<std::int64_t> range_end(std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length < 0 || length > std::numeric_limits<std::int64_t>::max() - offset) {
    return std::nullopt;
  }
  return offset + length;
}

void unmap(std::span<std::uint8_t>& mapping) {
  if (!mapping.empty()) ::munmap(mapping.data(), mapping.size());
  mapping = {};
}

// A mapping would also keep the file's locks in force, so those are given up first.
bool keep_mapping(file& open) {
  struct flock whole_file = {};
  whole_file.l_type = F_UNLCK;
  return kept.keepers > 0 && ::fcntl(open.descriptor, F_OFD_SETLK, &whole_file) == 0 &&
         kept.mappings.emplace(open.identity, open.mapping).second;
}

void take_kept_mapping(file& open) {
  if (const auto entry = kept.mappings.extract(open.identity)) open.mapping = entry.mapped();
}

void set_length(file& open, std::int64_t length) {
  open.length = length;
  if (open.mapping.empty()) take_kept_mapping(open);
  const auto needed = static_cast<std::size_t>(length);
  if (needed <= open.mapping.size()) return;
  const std::size_t size = std::max(least_mapping, 2 * needed);
  void* start = open.mapping.empty()
                    ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, open.descriptor, 0)
                    : ::mremap(open.mapping.data(), open.mapping.size(), size, MREMAP_MAYMOVE);
  if (start == MAP_FAILED) {
    unmap(open.mapping);
  } else {
    open.mapping = {static_cast<std::uint8_t*>(start), size};
  }
}

bool measure(file& open) {
  host_status status;
  if (::fstat(open.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  open.identity = {status.st_dev, status.st_ino};
  open.measured_in = length_periods;
  open.has_holes = status.st_blocks * status_block_size < status.st_size &&
                   ::lseek(open.descriptor, 0, SEEK_HOLE) < status.st_size;
  set_length(open, status.st_size);
  return true;
}

// Repeats `pread` or `pwrite` until all the bytes are through.
template <class Call, class Byte>
bool transfer_by_call(Call call, const file& open, std::int64_t offset, std::span<Byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t done = call(open.descriptor, bytes.data(), bytes.size(), offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    offset += done;
    bytes = bytes.subspan(static_cast<std::size_t>(done));
  }
  return true;
}

bool overwrite(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (open.mapping.empty() || open.has_holes) {
    return transfer_by_call(::pwrite, open, offset, bytes);
  }
  // Not `std::ranges::copy`, which GCC 12 turns into a loop over single bytes here.
  std::memcpy(open.mapping.data() + offset, bytes.data(), bytes.size());
  return true;
}

bool append(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (!transfer_by_call(::pwrite, open, offset, bytes)) {
    [[maybe_unused]] const int cut = ::ftruncate(open.descriptor, open.length);
    return false;
  }
  if (offset > open.length) return measure(open);
  set_length(open, offset + std::ssize(bytes));
  return true;
}

// The new bytes go first, so that a full disk leaves the old ones as they were.
bool write_past_end(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  const std::int64_t inside = std::max<std::int64_t>(open.length - offset, 0);
  const auto split = static_cast<std::size_t>(inside);
  return append(open, offset + inside, bytes.subspan(split)) &&
         overwrite(open, offset, bytes.first(split));
}

// Whether the bytes lie within the file, which may have grown since it was last looked at, and the
// fault seam lets them be read.
bool may_read(file& open, std::int64_t offset, std::size_t length) {
  const auto end = range_end(offset, static_cast<std::int64_t>(length));
  if (!end || is_faulted(transfer::read)) return false;
  // A recovery may have cut the file since it was last seen.
  const bool is_seen = open.measured_in == length_periods && *end <= open.length;
  return is_seen || (measure(open) && *end <= open.length);
}

owned_file open_regular(const std::string& host_path, int flags, mode_t permissions) {
  const int descriptor =
      ::open(host_path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, permissions);
  if (descriptor < 0) return nullptr;
  owned_file open(new file{.descriptor = descriptor, .host_path = host_path});
  if (!measure(*open)) return nullptr;
  return open;
}

// Merely opening a device can have an effect, so this is asked before.
bool is_other_than_a_file(const std::string& host_path) {
  const auto status = status_of(host_path);
  return status && !S_ISREG(status->st_mode);
}

bool set_lock(const file& open, short type, std::int64_t length) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = open.position;
  range.l_len = length;
  return ::fcntl(open.descriptor, F_OFD_SETLK, &range) == 0;
}

// The host would merge the two ranges, and the first unlock would then open both.
bool holds_part_of(const file& open, std::int64_t start, std::int64_t end) {
  const auto beyond = open.locks.lower_bound(end);
  return beyond != open.locks.begin() && std::prev(beyond)->second > start;
}

}  // namespace

bool is_same_file(const file& a, const file& b) { return a.identity == b.identity; }

bool close_file(file* open) {
  if (open == nullptr) return true;
  const std::unique_ptr<file> closing(open);
  if (!keep_mapping(*open)) unmap(open->mapping);
  return ::close(open->descriptor) == 0;
}

owned_file open_file(std::string_view path) {
  const auto host_path = to_host_path(path);
  if (!host_path || is_other_than_a_file(*host_path)) return nullptr;
  return open_regular(*host_path, 0, 0);
}

owned_file create_file(std::string_view path, file_access access) {
  const auto former = to_host_path(path);
  if (!former || is_other_than_a_file(*former)) return nullptr;
  // A path such as "AREA\." leads to a file, but gives no name under which to make it anew.
  const std::string_view name = base_name(path);
  if (folded(name) != folded(last_name(*former))) return nullptr;
  // Emptying it instead would pull the pages from under any program that has it mapped.
  ::unlink(former->c_str());
  return open_regular(child_path(parent_path(*former), name), O_CREAT | O_EXCL,
                      access == file_access::everyone ? 0666 : 0660);
}

owned_file create_unnamed_file(std::string_view path, file_access access) {
  const auto former = to_host_path(path);
  if (!former || is_other_than_a_file(*former)) return nullptr;
  const std::string_view name = base_name(path);
  if (folded(name) != folded(last_name(*former))) return nullptr;
  const int descriptor = ::open(parent_path(*former).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                                access == file_access::everyone ? 0666 : 0660);
  if (descriptor < 0) return create_file(path, access);
  owned_file made(new file{.descriptor = descriptor,
                           .host_path = child_path(parent_path(*former), name),
                           .former_path = *former});
  if (!measure(*made)) return nullptr;
  made->is_unnamed = true;
  return made;
}

namespace {

// Where the host gives a file without a name none, through /proc or by its descriptor, the file is
// made under its name after all, and the bytes are copied into it.
bool copy_under_name(file& open) {
  host_status status;
  if (::fstat(open.descriptor, &status) != 0) return false;
  const int descriptor =
      ::open(open.host_path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
             status.st_mode & 0777);
  if (descriptor < 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  const file named{.descriptor = descriptor};
  if (!transfer_by_call(::pread, open, 0, std::span(bytes)) ||
      !transfer_by_call(::pwrite, named, 0, std::span<const std::uint8_t>(bytes)) ||
      ::fsync(descriptor) != 0) {
    ::close(descriptor);
    ::unlink(open.host_path.c_str());
    return false;
  }
  unmap(open.mapping);
  ::close(open.descriptor);
  open.descriptor = descriptor;
  return measure(open);
}

}  // namespace

bool name_new_file(file& open) {
  if (!open.is_unnamed) return true;
  ::unlink(open.former_path.c_str());
  // Through /proc, or by the descriptor where the program may.
  const std::string through_proc = "/proc/self/fd/" + std::to_string(open.descriptor);
  const bool named =
      ::linkat(AT_FDCWD, through_proc.c_str(), AT_FDCWD, open.host_path.c_str(),
               AT_SYMLINK_FOLLOW) == 0 ||
      ::linkat(open.descriptor, "", AT_FDCWD, open.host_path.c_str(), AT_EMPTY_PATH) == 0 ||
      copy_under_name(open);
  open.is_unnamed = !named;
  return named;
}

bool read_at(file& open, std::int64_t offset, std::span<std::uint8_t> bytes) {
  if (!may_read(open, offset, bytes.size())) return false;
  if (open.mapping.empty()) return transfer_by_call(::pread, open, offset, bytes);
  std::copy_n(open.mapping.begin() + offset, bytes.size(), bytes.begin());
  return true;
}

std::optional<std::span<const std::uint8_t>> view_at(file& open, std::int64_t offset,
                                                     std::span<std::uint8_t> room) {
  if (!may_read(open, offset, room.size())) return std::nullopt;
  if (open.mapping.empty()) {
    if (!transfer_by_call(::pread, open, offset, room)) return std::nullopt;
    return room;
  }
  return open.mapping.subspan(static_cast<std::size_t>(offset), room.size());
}

bool write_at(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (open.log != nullptr && !bytes.empty()) {
    return write_through_journal(*open.log, open, offset, bytes);
  }
  return write_unlogged(open, offset, bytes);
}

bool write_unlogged(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  const auto end = range_end(offset, std::ssize(bytes));
  if (!end || is_faulted(transfer::write)) return false;
  if (bytes.empty()) return true;
  if (*end > open.length && !measure(open)) return false;
  return *end > open.length ? write_past_end(open, offset, bytes) : overwrite(open, offset, bytes);
}

bool write_gathered(file& open, std::int64_t offset,
                    std::span<const std::span<const std::uint8_t>> parts) {
  std::int64_t size = 0;
  for (const auto part : parts) size += std::ssize(part);
  const auto end = range_end(offset, size);
  const bool in_place = end && open.measured_in == length_periods && *end <= open.length &&
                        !open.mapping.empty() && !open.has_holes;
  if (!in_place) {
    std::vector<std::uint8_t> joined;
    joined.reserve(static_cast<std::size_t>(size));
    for (const auto part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return write_in_period(open, offset, joined);
  }
  if (is_faulted(transfer::write)) return false;
  for (const auto part : parts) {
    if (part.empty()) continue;
    std::memcpy(open.mapping.data() + offset, part.data(), part.size());
    offset += std::ssize(part);
  }
  return true;
}

bool write_in_period(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (open.measured_in != length_periods) return write_unlogged(open, offset, bytes);
  const auto end = range_end(offset, std::ssize(bytes));
  if (!end || is_faulted(transfer::write)) return false;
  if (bytes.empty()) return true;
  return *end > open.length ? write_past_end(open, offset, bytes) : overwrite(open, offset, bytes);
}

std::optional<std::int64_t> file_length(file& open) {
  if (!measure(open)) return std::nullopt;
  return open.length;
}

const std::string& host_path_of(const file& open) { return open.host_path; }

journal* attached_journal(const file& open) { return open.log; }

void set_attached_journal(file& open, journal* log) { open.log = log; }

owned_file open_host_file(const std::string& host_path, bool make, unsigned permissions) {
  if (is_other_than_a_file(host_path)) return nullptr;
  return open_regular(host_path, make ? O_CREAT : 0, static_cast<mode_t>(permissions));
}

owned_file open_host_file_itself(const std::string& host_path, bool make, unsigned permissions) {
  if (is_other_than_a_file(host_path)) return nullptr;
  return open_regular(host_path, O_NOFOLLOW | (make ? O_CREAT : 0),
                      static_cast<mode_t>(permissions));
}

void begin_length_period() { ++length_periods; }

std::optional<std::int64_t> length_in_period(file& open) {
  if (open.measured_in == length_periods) return open.length;
  return file_length(open);
}

std::span<const std::uint8_t> mapped_bytes(const file& open, std::int64_t offset,
                                           std::size_t size) {
  const auto end = range_end(offset, static_cast<std::int64_t>(size));
  if (open.mapping.empty() || !end || *end > open.length || open.measured_in != length_periods) {
    return {};
  }
  return std::span(open.mapping).subspan(static_cast<std::size_t>(offset), size);
}

bool cut_file(file& open, std::int64_t length) {
  if (!measure(open)) return false;
  if (open.length <= length) return true;
  if (::ftruncate(open.descriptor, length) != 0) return false;
  open.length = length;
  return true;
}

bool commit_file(file& open) { return ::fsync(open.descriptor) == 0; }

void seek(file& open, std::int64_t offset) { open.position = offset; }

bool lock_range(file& open, std::int64_t length) {
  const auto end = range_end(open.position, length);
  if (!end || length == 0 || holds_part_of(open, open.position, *end)) return false;
  if (!set_lock(open, F_WRLCK, length)) return false;
  open.locks[open.position] = *end;
  return true;
}

bool unlock_range(file& open, std::int64_t length) {
  const auto held = open.locks.find(open.position);
  if (held == open.locks.end() || held->second - held->first != length) return false;
  if (!set_lock(open, F_UNLCK, length)) return false;
  open.locks.erase(held);
  return true;
}

mapping_keeper::mapping_keeper() { ++kept.keepers; }

mapping_keeper::~mapping_keeper() {
  if (--kept.keepers > 0) return;
  for (auto& [identity, mapping] : kept.mappings) unmap(mapping);
  kept.mappings.clear();
}

void set_transfer_fault(std::function<bool(transfer)> should_fail) {
  transfer_fault() = std::move(should_fail);
}

}  // namespace qrx::dos
