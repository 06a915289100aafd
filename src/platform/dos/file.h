// Files that are read and written at offsets and shared between programs: the area files.
//
// Bytes are copied in and out of a shared mapping, so neither costs a system call. A file grows by
// write calls, so a full disk is an error and not a signal, and a read past the end fails instead
// of touching the mapping. What another program wrote or appended is seen at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/owner.h"

namespace qrx::dos {

struct file;

// Also gives up the file's locks.
bool close_file(file* open);

using owned_file = owner<file, close_file>;

enum class file_access { everyone, owner_and_group };

// Opens an existing regular file for reading and writing; null when that fails.
owned_file open_file(std::string_view path);

// Makes an empty file, removing one of that name first; null when that fails.
owned_file create_file(std::string_view path, file_access access = file_access::everyone);

// Makes an empty file that the path names only once `name_new_file` is called, where the host's
// file system has files without a name; elsewhere as `create_file` does. So a program that dies
// before then leaves nothing under that name. Null when that fails.
owned_file create_unnamed_file(std::string_view path, file_access access = file_access::everyone);

// Gives a file that `create_unnamed_file` made its name, removing a file of that name first.
bool name_new_file(file& open);

// Whether both are open on one file, under whatever names.
bool is_same_file(const file& a, const file& b);

// Both transfer all the bytes or fail. A failed write past the end leaves the length as it was.
bool read_at(file& open, std::int64_t offset, std::span<std::uint8_t> bytes);
bool write_at(file& open, std::int64_t offset, std::span<const std::uint8_t> bytes);

// The bytes at an offset where they lie in the mapping, without a copy, or read into `room` when
// the host gave no mapping; as many as `room` has. Fails as `read_at` does, and asks the same seam.
// A view is valid until the file next grows or is closed, and it shows every later write to those
// bytes, by this program or another: it stays as it was only while no one else writes the file.
std::optional<std::span<const std::uint8_t>> view_at(file& open, std::int64_t offset,
                                                     std::span<std::uint8_t> room);

// The present length, asked of the host.
std::optional<std::int64_t> file_length(file& open);

// Puts all that was written on the disk.
bool commit_file(file& open);

// The file position, which only the locks use.
void seek(file& open, std::int64_t offset);

// Lock, without waiting, and unlock `length` bytes at the file position. A lock belongs to the open
// file: two of them in one program exclude each other, and a dead program's locks go with it.
// Locking a byte twice fails even through the same file, and so does unlocking anything but a range
// that was locked.
bool lock_range(file& open, std::int64_t length);
bool unlock_range(file& open, std::int64_t length);

// For a program that opens the same files again and again. While one of these lives, a closed file
// keeps its mapping for the next open, which saves a page fault for every page that is used again.
// The disk space of such a file is not freed by removing it.
class mapping_keeper {
 public:
  mapping_keeper();
  ~mapping_keeper();
  mapping_keeper(const mapping_keeper&) = delete;
  mapping_keeper& operator=(const mapping_keeper&) = delete;
};

// The seam for fault tests: while set, it is asked before each `read_at` and `write_at`, and the
// transfer fails when it answers true.
enum class transfer { read, write };
void set_transfer_fault(std::function<bool(transfer)> should_fail);

}  // namespace qrx::dos
