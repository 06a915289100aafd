// Adding and moving areas, and each way in which that is refused.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>

#include "engine/cs_writers.h"
#include "partition/area_flows.h"
#include "partition/files.h"
#include "partition/fixture.h"
#include "partition/flush_fault.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;

// The texts are compared whole with what the program said, so they must match it letter for
// letter, odd spellings included. A dialog that opens is recorded as its title in angle brackets.
const std::string create_dialog = "<Create Directory>";
const std::string invalid_drive = "Invalid drive name given.";
const std::string invalid_directory = "Invalid directory path given.";
const std::string no_space = "Not enough space available in path specified.";
const std::string cannot_open = "Cannot open Maintenance Database!";
const std::string cannot_add = "Unable to partition database.";
const std::string cannot_change = "Cannot change area in SDB.";
const std::string copy_fails = "Copying area file fails.";

// File modes bind root too while it lacks two capabilities.
void let_modes_bind(bool bind) {
  // Process 0 means the calling thread. Version 3 of the interface carries the capabilities in two
  // 32-bit halves, hence two sets; both capabilities used here are in the first half.
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[2] = {};
  ASSERT_EQ(syscall(SYS_capget, &header, sets), 0);
  const unsigned overriding = 1U << CAP_DAC_OVERRIDE | 1U << CAP_DAC_READ_SEARCH;
  // Only the effective set shrinks. The permitted set stays as it was, which is what lets a later
  // call with false take the two capabilities back.
  sets[0].effective = sets[0].permitted & ~(bind ? overriding : 0);
  ASSERT_EQ(syscall(SYS_capset, &header, sets), 0);
}

// The mode replaces all permission bits, as chmod would, and a failure throws.
void set_mode(const fs::path& path, int mode) { fs::permissions(path, fs::perms(mode)); }

void limit_file_size(rlim_t bytes) {
  rlimit limit = {};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit moves, and never above the hard one, so RLIM_INFINITY later lifts it again
  // as far as the process may go.
  limit.rlim_cur = std::min(bytes, limit.rlim_max);
  // Ignored, the signal no longer ends the process, and a write beyond the limit fails with an
  // error that the program has to handle.
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
}

void fail_writes() {
  // Reads go on working. The fault stays in force until set_transfer_fault is given an empty
  // function.
  dos::set_transfer_fault([](dos::transfer kind) { return kind == dos::transfer::write; });
}

std::function<void()> fail_flush_of(const std::string& name) {
  // The call itself arms nothing; the returned function does. The tables below are built before a
  // test runs, so the fault has to wait there until its own case starts it. The fixture's
  // destructor disarms it.
  return [name] { flush_fault = [name](const fs::path& path) { return path.filename() == name; }; };
}

// Each file's size and, unless it is one of the huge sparse ones, a hash of its bytes. The undo
// journals are left out: a change that is refused still numbers a unit in them.
std::map<std::string, std::pair<std::uintmax_t, std::size_t>> files_under(const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, std::size_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".mdj") continue;
    // From 1 GiB upwards a file counts as an empty string for the hash, so only its size is
    // compared. The case AreaLargerThanTheDisk makes such a file.
    const std::string bytes = entry.file_size() < (1U << 30) ? read_file(entry.path()) : "";
    files[entry.path()] = {entry.file_size(), std::hash<std::string>{}(bytes)};
  }
  return files;
}

// A repository whose second area is in D:\old, an empty directory D:\new, and the directory `disk`
// as the drives A and E.
class Flows : public ::testing::Test {
 protected:
  Flows() {
    // The script is shared by the whole process, so what an earlier test left in it is dropped.
    script = {};
    fs::create_directory("new");
    fs::create_directory("disk");
    // QRX_DRIVES is already set, as members are initialized before this body, but the drives have
    // to be read again before the DOS path below can be resolved.
    dos::reload_drives();
    give_areas(repository, {"d:\\old\\area2.mdb"});
  }

  // The hook is global and may refer to variables of a test that has ended.
  ~Flows() override { flush_fault = {}; }

  texts chain() {
    texts files = cs_areafiles(repository.db());
    // Closed again at once, so that the test does not hold the repository open while a flow
    // changes it.
    repository.close();
    return files;
  }

  scratch_repository repository;
  // The order of these members matters: root is taken from the repository, and drives is built
  // from root.
  const std::string root = repository.path();
  scoped_variable drives{"QRX_DRIVES", "D=" + root + ";A=" + root + "/disk;E=" + root + "/disk"};
};

TEST_F(Flows, PutAnAreaWhereTheTypedDirectoryLeads) {
  struct example {
    std::string typed, directory;
    bool is_new = false;
  };
  // The current directory is D:\Work, so "d:" alone means that directory and "D:..\SOURCE" means
  // its sibling. An existing directory keeps its spelling on the disk, while the last part of a
  // new one becomes lower case: Fresh@& gives fresh@&. Where Twin and twin both exist, the exact
  // spelling wins.
  const example examples[] = {
      {"D:\\NEW\\", "D:\\new\\"},
      {"d:", "D:\\Work\\"},
      {"D:\\", "D:\\"},
      {"D:..\\SOURCE", "D:\\SOURCE\\"},
      {"D:/Work/Fresh@&", "D:\\Work\\fresh@&\\", true},
      {"D:\\.hidden", "D:\\.hidden\\", true},
      {"D:\\Twin", "D:\\Twin\\"},
  };
  for (const char* directory : {"Work", "Twin", "twin"}) fs::create_directory(directory);
  // A full path, because the current directory changes below and the repository must still be
  // found.
  const scoped_variable name("TDX", "D:\\TDX");
  const texts contents = repository.contents();
  texts expected = chain();
  ASSERT_TRUE(dos::change_directory("D:\\Work"));

  for (const example& each : examples) {
    SCOPED_TRACE(each.typed);
    const std::string old_file = expected[1];
    expected[1] = each.directory + "AREA2.MDB";
    // The new area takes the next number: with two areas in the chain it is AREA3.MDB, and the
    // seven rounds end with AREA9.MDB.
    expected.push_back(each.directory + "AREA" + std::to_string(expected.size() + 1) + ".MDB");
    // One answer is enough for both flows, since the move creates the directory and the addition
    // then finds it there.
    if (each.is_new) script.answers = {"Ok"};
    run_partition([&] {
      move_to(1, each.typed);
      add_in(each.typed);
      EXPECT_EQ(paint(list_title), expected);
      for (const char* title : {"Add Area", "Change Area", "Copying Area File"}) {
        EXPECT_EQ(find_window(title), nullptr) << title;
      }
    });
    EXPECT_EQ(take_said(), each.is_new ? texts{create_dialog} : texts{});
    EXPECT_FALSE(file_exists(old_file));
    // The copy changes directories on its way, so this checks that the program comes back to where
    // it started.
    EXPECT_EQ(dos::current_directory(), "D:\\Work");
  }
  ASSERT_TRUE(dos::change_directory("D:\\"));
  EXPECT_EQ(chain(), expected);
  EXPECT_EQ(repository.contents(), contents);
  EXPECT_TRUE(repository.is_sound());
}

// The typed text is at most 100 characters, but what it stands for may be longer.
TEST_F(Flows, KeepAllOfALongDirectory) {
  const std::string name(60, 'x');
  // This makes 3 + 60 + 1 + 60 = 124 characters, beyond the 100 that can be typed, and "d:" stands
  // for all of it.
  const std::string directory = "D:\\" + name + "\\" + name;
  fs::create_directories(name + "/" + name);
  const scoped_variable repository_name("TDX", "D:\\TDX");
  ASSERT_TRUE(dos::change_directory(directory));
  run_partition([] {
    add_in("d:");
    move_to(1, "d:");
  });
  ASSERT_TRUE(dos::change_directory("D:\\"));
  EXPECT_EQ(take_said(), texts{});
  EXPECT_EQ(chain(), (texts{first_area, directory + "\\AREA2.MDB", directory + "\\AREA3.MDB"}));
  EXPECT_TRUE(repository.is_sound());
}

TEST_F(Flows, MoveAnAreaJustAddedOverAnEmptyFile) {
  // An empty file of the same name, whatever its case, does not stop a move, although it does stop
  // an addition.
  write_file("new/area3.mdb", "");
  run_partition([] {
    add_in("D:\\OLD");
    move_to(2, "D:\\NEW");
  });
  EXPECT_EQ(take_said(), texts{});
  EXPECT_EQ(chain().back(), "D:\\new\\AREA3.MDB");
  EXPECT_TRUE(repository.is_sound());
}

TEST_F(Flows, KeepAMoveWhoseOldFileCannotBeDeleted) {
  // Without write permission on the directory the old file can still be read and copied, but not
  // deleted. By then the chain names the new file, so the move stands and the user is only told.
  set_mode("old", 0500);
  let_modes_bind(true);
  run_partition([] { move_to(1, "D:\\new"); });
  let_modes_bind(false);
  set_mode("old", 0700);
  EXPECT_EQ(take_said(), texts{"Cannot delete old file d:\\old\\area2.mdb."});
  EXPECT_EQ(chain().back(), "D:\\new\\AREA2.MDB");
  EXPECT_TRUE(repository.is_sound());
}

TEST_F(Flows, KeepThePermissionsOfAMovedFile) {
  // Under the usual umask of 022 a newly created file cannot get group write permission, so 0660
  // appears only if it is carried over.
  set_mode("old/area2.mdb", 0660);
  run_partition([] { move_to(1, "D:\\new"); });
  EXPECT_EQ(fs::status("new/AREA2.MDB").permissions(), fs::perms(0660));
}

TEST_F(Flows, FlushSoThatAPowerCutLosesNoArea) {
  texts flushed;
  flush_fault = [&](const fs::path& path) {
    const std::string headers = read_file("REPOS.mdb") + read_file("old/area2.mdb");
    // Looks in the raw bytes for the link to the new file. The directory two appears only with the
    // move, so until then the search is for the added area.
    const bool named =
        headers.find(fs::exists("two") ? "two\\AREA2" : "three\\AREA3") != std::string::npos;
    flushed.push_back(fs::relative(path).string() + (named ? ", once named" : ""));
    // At each flush the old file must still be there: it may go only after the chain that names
    // the new one has reached the disk.
    EXPECT_TRUE(fs::exists("old/area2.mdb"));
    return false;
  };
  script.answers = {"Ok", "Ok"};
  run_partition([] {
    add_in("D:\\three");
    move_to(1, "D:\\two");
  });
  // A new directory is made lasting through its parent, then the file's contents are flushed, then
  // the directory that holds its name. The chain comes last, so it never points on the disk to a
  // file that could be lost.
  EXPECT_EQ(flushed, (texts{".", "three/" + unnamed_file, "three", ".", "two/AREA2.MDB.copying",
                            "two", "REPOS.mdb, once named"}));
}

TEST_F(Flows, KeepBothFilesWhenTheNewNameCannotBeTakenBack) {
  flush_fault = [](const fs::path& path) {
    if (path.filename() != "REPOS.mdb") return false;
    // The writes start to fail only here, when the new name is already in the chain and its flush
    // is refused. Taking the name back then fails too, and as the chain may name either file, both
    // must stay.
    fail_writes();
    return true;
  };
  run_partition([] { move_to(1, "D:\\new"); });
  dos::set_transfer_fault({});
  EXPECT_EQ(take_said(), texts{cannot_change});
  EXPECT_EQ(read_file("new/AREA2.MDB"), read_file("old/area2.mdb"));
  EXPECT_TRUE(repository.is_sound());
}

// Whether anyone holds a lock on the in-use byte of the component database.
bool is_writer_locked() {
  const int file = open("REPOS.mdb", O_RDWR);
  // The fields left out are zero, which this command requires of l_pid.
  struct flock range = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 4095, .l_len = 1};
  // The test is made for the descriptor just opened, so a lock held through another descriptor of
  // this same process counts too. The kernel sets l_type to F_UNLCK when nothing stands in the
  // way.
  EXPECT_EQ(fcntl(file, F_OFD_GETLK, &range), 0);
  close(file);
  return range.l_type != F_UNLCK;
}

TEST_F(Flows, WriteOnlyUnderTheWriterLockAndAskOnlyWithoutIt) {
  int writes = 0;
  bool locked_before_the_copy = false;
  // The fault serves as an observer here: it returns false, so no transfer fails, but it sees each
  // one as it happens.
  dos::set_transfer_fault([&](dos::transfer kind) {
    const bool locked = is_writer_locked();
    // True once a transfer is made under the lock while the directory two exists but is still
    // empty, that is, before the copy has put a file there. The existence test must come first, as
    // is_empty throws for a missing path.
    locked_before_the_copy |= locked && fs::exists("two") && fs::is_empty("two");
    writes += kind == dos::transfer::write ? 1 : 0;
    EXPECT_TRUE(locked || kind == dos::transfer::read);
    return false;
  });
  // A user may take long to answer, and a lock held meanwhile would keep other writers waiting.
  script.on_dialog = [](const gui::window&) { EXPECT_FALSE(is_writer_locked()); };
  script.answers = {"Ok", "Ok"};
  run_partition([] {
    add_in("D:\\three");
    move_to(1, "D:\\two");
    EXPECT_FALSE(is_writer_locked());
  });
  // The function refers to locals of this test and the fixture does not clear it, so it must be
  // removed before they go.
  dos::set_transfer_fault({});
  // Without this the check inside the observer could pass for want of any write.
  EXPECT_GE(writes, 2);
  EXPECT_TRUE(locked_before_the_copy);
}

TEST_F(Flows, LeaveAloneAFileThatAppearsWhileTheUserIsAsked) {
  script.on_dialog = [](const gui::window& dialog) {
    // The file comes after the first look at the new directory, so only a check made when the copy
    // gets its name can spare it.
    if (dialog.title == "Copying Area File") write_file("new/AREA2.MDB", "not ours");
  };
  run_partition([] { move_to(1, "D:\\new"); });
  EXPECT_EQ(take_said(), texts{cannot_change});
  EXPECT_EQ(read_file("new/AREA2.MDB"), "not ours");
  EXPECT_TRUE(repository.is_sound());
}

TEST_F(Flows, RefuseWhatNoDialogWouldAskOfThem) {
  area_list areas = {make_area_node(1, first_area), make_area_node(2, "")};
  partdb_window_record list = {areas};
  // Three calls give two messages, so one of the refusals is silent.
  EXPECT_FALSE(add_area(list, ""));
  EXPECT_FALSE(change_area(list, "D:\\new"));
  list.changing_line = 1;
  EXPECT_FALSE(change_area(list, "D:\\new"));
  EXPECT_EQ(take_said(),
            (texts{"Please specify the new area path.", "Cannot get the old file name."}));
}

TEST_F(Flows, CountSizesBeyondFourGigabytes) {
  write_file("sparse", "");
  fs::resize_file("sparse", 5'000'000'000);
  // Cut to 32 bits the size would come out as 705,032,704.
  EXPECT_EQ(file_size("D:\\SPARSE"), 5'000'000'000);
}

TEST_F(Flows, CopyIntoADirectoryButNeverOntoTheSource) {
  const std::string bytes(200'000, 'x');
  write_file("old/data", bytes);
  EXPECT_TRUE(copy_area_file("D:\\old\\data", "D:\\"));
  // "D:" is the current directory, here the root, so the target is the source itself. Opening it
  // for writing would empty it, hence the check of its bytes below.
  EXPECT_FALSE(copy_area_file("D:\\data", "D:"));
  EXPECT_EQ(read_file("data"), bytes);
}

// Global, because the lock must outlast the function that takes it; expect_refused releases it
// after the attempt.
cs_database other_writer;

struct refusal {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores. A name
  // that starts with "Ending" also tells expect_refused that the program ends.
  std::string name;
  std::string typed;
  texts said;
  // Given out in order, one for each dialog or question that asks.
  std::deque<std::string> answers = {};
  std::function<void()> arrange = {};  // the files, once the program has started
  // A path and its mode during the attempt. Afterwards the path gets 0700, whatever it had before.
  std::pair<std::string, int> mode = {"new", 0700};
  std::function<void()> hinder = {};  // lasts for the attempt alone
  // Counted from 0, so 1 is the area in D:\old. Only the cases of a change use it.
  int row = 1;
};

// The names of the tests are made from this output too, so it must be the bare name.
void PrintTo(const refusal& each, std::ostream* out) { *out << each.name; }

class Refusals : public Flows, public ::testing::WithParamInterface<refusal> {
 protected:
  // The attempt says what it must, and changes no file and no line.
  void expect_refused(std::string_view dialog, const std::function<void()>& attempt) {
    const refusal& each = GetParam();
    script.answers = each.answers;
    run_partition([&] {
      // Comes before the snapshot, so that the files it makes or removes belong to the state that
      // must be preserved.
      if (each.arrange) each.arrange();
      const auto files = files_under(root);
      const auto areas = partdb.areas;

      // Made absolute now, because the attempt may lose the current directory and the mode must
      // still be restored.
      const fs::path restricted = fs::absolute(each.mode.first);
      set_mode(restricted, each.mode.second);
      let_modes_bind(true);
      if (each.hinder) each.hinder();
      attempt();
      // All hindrances are lifted before the comparison, which has to read each file again. A
      // flush fault stays until the fixture is destroyed.
      dos::set_transfer_fault({});
      limit_file_size(RLIM_INFINITY);
      other_writer.reset();
      let_modes_bind(false);
      set_mode(restricted, 0700);

      EXPECT_EQ(files_under(root), files);
      // Compares the file names alone, in order.
      EXPECT_TRUE(std::ranges::equal(partdb.areas, areas, {}, &area_node::file, &area_node::file));
      EXPECT_EQ(find_window("Copying Area File"), nullptr);
      const bool ends_program = each.name.starts_with("Ending");
      // A refusal leaves the dialog open for another try, and only the end of the program closes
      // it. The assertion also keeps the next line from using a null window.
      ASSERT_EQ(find_window(dialog) == nullptr, ends_program);
      // The caret stands behind the typed text, ready for a correction: after "D:\new" it is at 6.
      EXPECT_TRUE(ends_program || find_window(dialog)->caret == each.typed.size());
    });
    EXPECT_EQ(take_said(), each.said);
  }
};

using AddIsRefused = Refusals;
using ChangeIsRefused = Refusals;

// The alias gives the shared fixture a second suite name, so that additions and changes can run on
// different tables.
TEST_P(AddIsRefused, AndChangesNothing) {
  expect_refused("Add Area", [] { add_in(GetParam().typed); });
}

TEST_P(ChangeIsRefused, AndChangesNothing) {
  expect_refused("Change Area", [] { move_to(GetParam().row, GetParam().typed); });
}

// Each attempt waits its ten seconds for the lock.
void start_other_writer() {
  // A handle of its own, so its lock conflicts with the one the program asks for.
  other_writer = cs_open("REPOS");
  ASSERT_TRUE(cs_lockwriter(other_writer.get()));
}

void lose_repository() { fs::remove("TDX.mdb"); }
void lose_old_file() { fs::remove("old/area2.mdb"); }

void leave_empty_new_file_only() {
  lose_old_file();
  write_file("new/AREA2.MDB", "");
}

void lose_current_directory() {
  fs::create_directory("gone");
  dos::change_directory("D:\\gone");
  // The process is inside the directory at this moment, hence the path through its parent.
  // Afterwards the current directory has no path to be found.
  fs::remove("../gone");
}

// These cases must read the same for an addition and a change. With the same closed directory
// behind both drives, E is reported and the diskette drive A is refused without a message. In
// ExitCancelled the answer "Cancel" returns to the directory question, which then takes "Change
// Dir".
const refusal refusals_of_both[] = {
    {"NoDrive", "new", {invalid_drive}},
    {"HostPath", "/tmp", {invalid_drive}},
    {"UnknownDrive", "Q:\\new", {invalid_drive}},
    {.name = "DriveNotReady", .typed = "E:\\", .said = {invalid_drive}, .mode = {"disk", 0}},
    {.name = "DisketteNotReady", .typed = "a:\\", .said = {}, .mode = {"disk", 0}},
    {"FullDisk", "Z:\\proc\\areas", {no_space}},
    {"Wildcard", "D:\\n*", {invalid_directory}},
    {"NoParent", "D:\\no\\parent", {create_dialog, invalid_directory}, {"Ok"}},
    {"FileInTheWay", "D:\\TDX.mdb", {create_dialog, invalid_directory}, {"Ok"}},
    {"ChangeDir", "D:\\absent", {create_dialog}, {"Change Dir"}},
    {"ExitCancelled",
     "D:\\absent",
     {create_dialog, "Exit Partition Database?"},
     {"Exit", "Cancel", "Change Dir"}},
    {"EndingByExit", "D:\\absent", {create_dialog, "Exit Partition Database?"}, {"Exit", "Ok"}},
    {.name = "EndingWithoutCurrentDirectory",
     .typed = "D:\\new",
     .said = {"XVT Internal Error: Unable to get current directory."},
     .hinder = lose_current_directory},
    {.name = "NoCreateDialog",
     .typed = "D:\\absent",
     .said = {"XVT Internal Error: Unable to open crt_dir dialog."},
     .hinder = [] { script.unavailable = "Create Directory"; }},
    {"NoRepository", "D:\\new", {cannot_open}, {}, lose_repository},
};

// The repository has two areas, so the file to be added is AREA3.MDB. With mode 0 the directory
// fails the check of permissions, whereas 0500 gets past it and fails only when the file is to be
// created.
const refusal refusals_of_add[] = {
    {"NothingTyped", "", {"Please specify the area path to add in."}},
    {.name = "FileExists",
     .typed = "D:\\NEW",
     .said = {"The file AREA3.MDB already exists in D:\\new. Please specify another path."},
     .arrange = [] { write_file("new/area3.mdb", ""); }},
    {.name = "ClosedDirectory",
     .typed = "D:\\new",
     .said = {"Do not have write permission under the added area directory!"},
     .mode = {"new", 0}},
    {.name = "ReadOnlyDirectory", .typed = "D:\\new", .said = {cannot_add}, .mode = {"new", 0500}},
    {.name = "FailedWrite", .typed = "D:\\new", .said = {cannot_add}, .hinder = fail_writes},
    {"FailedFlush", "D:\\new", {cannot_add}, {}, fail_flush_of(unnamed_file)},
    {.name = "OtherWriter", .typed = "D:\\new", .said = {cannot_add}, .hinder = start_other_writer},
};

const std::string missing_note =
    "The AREA2.MDB missing from d:\\old, but exists in D:\\new. Make sure the one under new path "
    "is the right one.";
const std::string missing_question = "You want to change the area in Maitenance Database?";

// Once the repository is open and just before the copy.
std::function<void()> at_the_copy(void (*happening)()) {
  // Running the outer function as the hindrance only installs the inner one, which acts when the
  // copy dialog opens. By then the earlier checks have passed, so the failure falls within the
  // copy.
  return [happening] {
    script.on_dialog = [happening](const gui::window& dialog) {
      if (dialog.title == "Copying Area File") happening();
    };
  };
}

// FirstArea names an absent directory but expects no question about it, so the area is refused
// first. Failed writes concern the chain and not the copy, hence a different message from the one
// for a full disk. In both cases the copy must be gone afterwards, and an empty file that stood
// there must be back.
const refusal refusals_of_change[] = {
    {"NothingTyped", "", {"Please specify the area path to change to."}},
    {.name = "FirstArea", .typed = "D:\\absent", .said = {cannot_change}, .row = 0},
    {.name = "OldFileUnreadable",
     .typed = "D:\\new",
     .said = {"The file d:\\old\\area2.mdb is being used by another process."},
     .mode = {"old/area2.mdb", 0}},
    {.name = "NewFileUnreadable",
     .typed = "D:\\new",
     .said = {"The file D:\\new\\AREA2.MDB is being used by another process."},
     .arrange = [] { write_file("new/AREA2.MDB", ""); },
     .mode = {"new/AREA2.MDB", 0}},
    {"NeitherFile",
     "D:\\new",
     {"Cannot locate AREA2.MDB in d:\\old or D:\\new directories."},
     {},
     lose_old_file},
    {"SameDirectory",
     "D:\\new\\..\\OLD\\",
     {"The file AREA2.MDB exists in new path D:\\old. Please specify a different path."}},
    {.name = "DirectoryInTheWay",
     .typed = "D:\\new",
     .said = {"The file AREA2.MDB exists in new path D:\\new. Please specify a different path."},
     .arrange = [] { fs::create_directory("new/AREA2.MDB"); }},
    {.name = "AreaLargerThanTheDisk",
     .typed = "D:\\new",
     .said = {no_space},
     .arrange =
         [] { fs::resize_file("old/area2.mdb", 2 * fs::space(".").available + (1U << 30)); }},
    {"OldFileMissingCancel",
     "D:\\new",
     {missing_note, missing_question},
     {"Cancel"},
     leave_empty_new_file_only},
    {"OldFileMissingOk",
     "D:\\new",
     {missing_note, missing_question, cannot_open},
     {"Ok"},
     leave_empty_new_file_only},
    {.name = "ClosedDirectory",
     .typed = "D:\\new",
     .said = {"Do not have write permission under the changed area directory!"},
     .mode = {"new", 0}},
    {.name = "EndingWithoutCopyDialog",
     .typed = "D:\\new",
     .said = {"XVT Internal Error: Unable to open copy_file_dlg dialog."},
     .hinder = [] { script.unavailable = "Copying Area File"; }},
    {.name = "OldDirectoryOutOfReach",
     .typed = "D:\\new",
     .said = {"Cann't change to the directory where old area file resides. " + copy_fails},
     .mode = {".", 0700},
     .hinder = at_the_copy([] { set_mode(".", 0); })},
    {.name = "OldDirectoryClosed",
     .typed = "D:\\new",
     .said = {"Cann't change to the directory where new area file locates. " + copy_fails},
     .mode = {"old", 0700},
     .hinder = at_the_copy([] { set_mode("old", 0); })},
    {.name = "CurrentDirectoryLost",
     .typed = "D:\\new",
     .said = {"Cann't change to current directory. " + copy_fails},
     .hinder = at_the_copy(lose_current_directory)},
    {.name = "ReadOnlyDirectory", .typed = "D:\\new", .said = {copy_fails}, .mode = {"new", 0500}},
    {.name = "DiskFillsDuringTheCopy",
     .typed = "D:\\new",
     .said = {copy_fails},
     .hinder = [] { limit_file_size(5000); }},
    {.name = "DiskFillsOverAnEmptyFile",
     .typed = "D:\\new",
     .said = {copy_fails},
     .arrange = [] { write_file("new/AREA2.MDB", ""); },
     .hinder = [] { limit_file_size(5000); }},
    {.name = "FailedWrite", .typed = "D:\\new", .said = {cannot_change}, .hinder = fail_writes},
    {.name = "FailedWriteOverAnEmptyFile",
     .typed = "D:\\new",
     .said = {cannot_change},
     .arrange = [] { write_file("new/AREA2.MDB", ""); },
     .hinder = fail_writes},
    {"FailedFlushOfTheCopy", "D:\\new", {copy_fails}, {}, fail_flush_of("AREA2.MDB.copying")},
    {"FailedFlushOfTheChain", "D:\\new", {cannot_change}, {}, fail_flush_of("REPOS.mdb")},
    {.name = "OtherWriter",
     .typed = "D:\\new",
     .said = {cannot_change},
     .hinder = start_other_writer},
};

const auto by_name = ::testing::PrintToStringParamName();
// The prefixes Shared and Own keep apart the two tables that each suite runs.
INSTANTIATE_TEST_SUITE_P(Shared, AddIsRefused, ::testing::ValuesIn(refusals_of_both), by_name);
INSTANTIATE_TEST_SUITE_P(Shared, ChangeIsRefused, ::testing::ValuesIn(refusals_of_both), by_name);
INSTANTIATE_TEST_SUITE_P(Own, AddIsRefused, ::testing::ValuesIn(refusals_of_add), by_name);
INSTANTIATE_TEST_SUITE_P(Own, ChangeIsRefused, ::testing::ValuesIn(refusals_of_change), by_name);

}  // namespace
}  // namespace qrx::testing
