// The built programs, run as a user would: load, tag, unload, relink, extract and delete.
#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "engine/cs_format.h"
#include "engine/cs_writers.h"
#include "maintenance_fixture.h"
#include "programs/delete/delete.h"
#include "qrxsample/payroll.h"
#include "repository/admin_records.h"
#include "repository/components.h"
#include "repository/login.h"
#include "repository/registration.h"
#include "testing/programs.h"
#include "testing/raw_database.h"
#include "unlisted_name.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class LifeCycle : public maintenance_test {
 protected:
  run_result run(const lines& command, const run_options& options = {}) {
    repository.close();
    const run_result result = run_program(command, options);
    db();
    return result;
  }

  void expect_silent_success(const lines& command) {
    const run_result result = run(command);
    EXPECT_EQ(result.status, 0) << command[0];
    EXPECT_EQ(result.output, "") << command[0];
  }

  void expect_message(const lines& command, int status, const std::string& message) {
    const run_result result = run(command);
    EXPECT_EQ(result.status, status) << command[0] << ": " << result.output;
    EXPECT_THAT(result.output, HasSubstr(message)) << command[0];
  }

  void load(const std::string& path, std::string_view text, const std::string& type = "TEXT") {
    write_file(path, text);
    ASSERT_EQ(run({"qrxcic", "-T", type, "./" + path}).status, 0);
  }

  static lines delete_command(const std::string& file, const std::string& password = "secret") {
    return {"qrxdel", "-r", "tdx", "-u", "koltrib", "-p", password, file};
  }
};

TEST_F(LifeCycle, LoadingAndUnloadingTextLeavesWhatWasThere) {
  const lines empty = inventory();
  for (const char* type : {"TEXT", "CICS"}) {
    load("src/a.txt", "one\r\n\r\n  two\r\n", type);
    load("src/a-name-of-more-than-19-characters.txt", "no line end", type);
    expect_silent_success({"qrxunld", "-T", "NOTAG", "src\\*.txt"});
    EXPECT_EQ(inventory(), empty);
  }
  EXPECT_TRUE(repository.is_sound());
}

TEST_F(LifeCycle, TagsSurviveAReloadOfAChangedFile) {
  load("my notes.txt", "first\r\nsecond\r\nthird\r\n");
  const dbkey tag = record(model.Tag, "REVIEW");
  relate(tag, model.hasCollection, cs_find(db(), model.Construct, "2 1 1 0 1"));
  std::filesystem::create_directory("work");

  expect_silent_success({"qrxunld", "-T", "TAG", "-U", "work", "my notes.txt"});
  expect_silent_success({"qrxrelnk", "-T", "TEXT", "-U", "work", "my notes.txt"});
  load("my notes.txt", "new\r\nfirst\r\n   second\r\n");
  expect_silent_success({"qrxxtrct", "-T", "TEXT", "-U", "work", "my notes.txt", "unknown.txt"});
  for (int time = 0; time < 2; ++time) {
    expect_silent_success({"qrxrelnk", "-T", "TEXT", "-U", "work", "my notes.txt"});
  }
  EXPECT_THAT(keys_of(tag, model.hasCollection), ElementsAre("3 4 1 0 2"));
  EXPECT_TRUE(std::filesystem::is_empty("work"));
  EXPECT_FALSE(cs_isinuse(db()));
}

TEST_F(LifeCycle, EachFileOfATaggingRunHasALinkFileOfItsOwn) {
  load("src/a.txt", "one\r\n");
  load("src/b.txt", "two\r\n");
  expect_silent_success({"qrxunld", "-T", "TAG", "src\\*.txt"});
  EXPECT_EQ(read_file("A.XTR"), "SourceFile A.TXT 0 0 0\r\n");
  EXPECT_EQ(read_file("B.XTR"), "SourceFile B.TXT 0 0 0\r\n");
}

TEST_F(LifeCycle, OnlyFailuresOfTheRunExitWithOne) {
  load("a.txt", "one\r\n");
  const lines before = inventory();
  for (const char* program : {"qrxunld", "qrxrelnk", "qrxxtrct"}) {
    expect_message({program, "-T", "X", "-R", "NONE", "a.txt"}, 1, "ERROR 656");
  }
  expect_message({"qrxunld", "-T", "NOTAG", "b.txt"}, 0, "WARNING 200");
  expect_message({"qrxunld", "-T", "TAG", "-U", "nowhere", "a.txt"}, 1, "WARNING 633");
  write_file("A.XTR", "nonsense");
  expect_message({"qrxrelnk", "-T", "X", "a.txt"}, 1, "ERROR 183");

  const run_result full_disk = run({"qrxunld", "-T", "TAG", "a.txt"}, {.file_size_limit = 20});
  EXPECT_EQ(full_disk.status, 1);
  EXPECT_THAT(full_disk.output, HasSubstr("ERROR 217"));
  EXPECT_EQ(read_file("A.XTR"), "nonsense");
  EXPECT_EQ(inventory(), before);
}

TEST_F(LifeCycle, OnlyTheTextLoaderHasARunThatChangesNothing) {
  load("a.txt", "one\r\n");
  const lines before = inventory();
  for (const char* program : {"qrxunld", "qrxrelnk", "qrxxtrct"}) {
    expect_message({program, "-S", "a.txt"}, 1, "INFO 53: The option -S is not available");
    expect_message({program, "-T", "NOTAG", "/s", "a.txt"}, 1, "INFO 53");
  }
  EXPECT_EQ(inventory(), before);
  expect_message({"qrxcic", "-S", "a.txt"}, 0, "INFO 47: 1 lines read");
  EXPECT_EQ(inventory(), before);
}

TEST_F(LifeCycle, AStaleMarkStopsAllButTheUnload) {
  load("a.txt", "one\r\n");
  ASSERT_TRUE(cs_setinuse(db(), true));
  for (const char* program : {"qrxrelnk", "qrxxtrct"}) {
    expect_message({program, "-T", "X", "a.txt"}, 1, "ERROR 214");
  }
  expect_silent_success({"qrxunld", "-T", "NOTAG", "a.txt"});
  EXPECT_TRUE(cs_isinuse(db()));
}

TEST_F(LifeCycle, TheUnloadWaitsForAnotherWriter) {
  load("a.txt", "one\r\n");
  ASSERT_TRUE(cs_lockwriter(db()));
  const started_program unload = start_program({"qrxunld", "-T", "NOTAG", "a.txt"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(cs_find(db(), model.SourceFile, "A.TXT"), 0U);
  repository.close();
  const run_result result = wait_for(unload);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(cs_find(db(), model.SourceFile, "A.TXT"), 0U);
}

TEST_F(LifeCycle, DeleteStartsTheUnloadWithEachValueIntact) {
  const lines empty = inventory();
  user_info user;
  ASSERT_TRUE(user_op(repository.session(), admin_action::select, "KOLTRIB", user));
  for (const char* development_path : {"", "D:\\MY $WORK", "-T"}) {
    user.development_path = development_path;
    ASSERT_TRUE(user_op(repository.session(), admin_action::change, "KOLTRIB", user));
    for (const std::string file : {"two words.txt", "-help", "a-name-of-more-than-19-characters"}) {
      load(file, "one\r\n");
      expect_silent_success(delete_command("D:\\" + file));
      EXPECT_EQ(inventory(), empty) << file;
    }
  }
}

TEST_F(LifeCycle, DeleteRefusesWithoutChangingAnything) {
  ASSERT_TRUE(login_user(repository.session(), "KOLTRIB", "SECRET"));
  ASSERT_TRUE(register_source_file(repository.session(), "TEXT", "OWNED.TXT"));
  for (const char* name : {"OWNED.TXT", "A.TXT", "*.TXT"}) store_text(name, {"one"});
  write_file("a.txt", "one");
  const lines before = inventory();

  expect_message(delete_command("a.txt", "guess"), 1, "ERROR 104");
  expect_message(delete_command("b.txt"), 1, "ERROR 108");
  expect_message(delete_command("owned.txt"), 1, "ERROR 109");
  expect_message(delete_command("*.txt"), 1, "ERROR 116");
  expect_message({"qrxdel", "-R", "NONE", "-U", "A", "-P", "B", "a.txt"}, 1, "ERROR 1:");
  const run_result incomplete = run({"qrxdel", "-R", "TDX", "-L", "D.LOG", "a.txt"});
  EXPECT_EQ(incomplete.status, 1);
  EXPECT_EQ(incomplete.output, "");
  EXPECT_THAT(read_file("D.LOG"), HasSubstr("INFO 186"));
  EXPECT_EQ(inventory(), before);
}

TEST_F(LifeCycle, DeleteReportsAnUnloadThatFails) {
  store_text("A.TXT", {"one"});
  std::filesystem::copy(bin_directory() / "qrxdel", "qrxdel");
  std::filesystem::copy("/bin/false", "qrxunld");
  lines command = delete_command("a.txt");
  command[0] = repository.path() / "qrxdel";
  expect_message(command, 1, "ERROR 115");
}

// A database that lacks the mark of missing components is damaged. The placeholders that the
// unload keeps would lose their mark without a word.
TEST_F(LifeCycle, AnUnloadThatCannotMarkAPlaceholderFails) {
  portfolio::store_payroll(db());
  repository.close();
  unlist_name(missing_component_class);
  for (const char* name : {"EMPREC.CPY", "PAYCALC.CBL"}) {
    const run_result result = run({"qrxunld", "-T", "NOTAG", name});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_THAT(result.output, HasSubstr("ERROR 202")) << name;
  }
  EXPECT_EQ(cs_find(db(), model.SourceFile, "PAYCALC"), 0U);
}

// A writer that meets damage fails before it changes anything more, takes back what its unit
// changed, and never exits 0 with its work half done: here a page of the records that an unload
// needs, which reads as in the free ring, and the page that a load stores into, whose slots in use
// are 0, so that their dbkeys would be handed out again. The load has given the file its code when
// it meets the damage, in the unit that the damage takes back. And a link of a field that the
// program copied, whose partner lies past the last page: the engine can only say that no record is
// there, and the unload must not pass over it. And damage that the opening of the model meets.
TEST_F(LifeCycle, AWriterThatMeetsDamageChangesNothing) {
  portfolio::store_payroll(db());
  load("src/a.txt", "one\r\ntwo\r\n");
  const dbkey text_type = cs_find(db(), model.FileType, "TEXT");
  ASSERT_NE(text_type, 0U);
  repository.close();
  const std::string sound = read_file("REPOS.mdb");
  const raw::database stored = raw::read_database("REPOS");
  // The last page in use is the one that the next load fills.
  dbkey last = 0;
  for (const raw::page& page : stored.pages) {
    if (!page.is_index() && !page.is_free() && page.count > 0) last = page.base;
  }
  const auto damaged_at = [&](dbkey key, std::size_t offset, std::size_t size) {
    std::string bytes = sound;
    bytes.replace(raw::page_of(stored, key)->file_offset + offset, size, size,
                  size == 1 ? '\xFF' : '\0');
    return bytes;
  };
  // The high byte of the partner of the first link of the first record of that name.
  const auto far_partner = [&](std::string_view name) {
    for (const auto& [key, record] : stored.records) {
      if (record.name != name || record.links.empty() || record.parts.size() != 1) continue;
      const std::size_t partner =
          record.offset + 12 + record.name.size() + 1 + record.data.size() + 4;
      std::string bytes = sound;
      bytes[raw::page_of(stored, key)->file_offset + partner + 3] = '\x1C';
      return bytes;
    }
    ADD_FAILURE() << "no record " << name;
    return sound;
  };
  // The bucket of the name leads past the last page.
  const auto far_bucket = [&](std::string_view name) {
    std::string bytes = sound;
    const std::size_t entry = stored.page_size + 4 * (name_hash(name) % stored.buckets.size());
    bytes.replace(entry, 4, std::string("\xCB\0\0\0", 4));
    return bytes;
  };
  // The in-use mark is blank after a load, and 0 before the first.
  const auto without_mark = [&](std::string bytes) {
    return bytes.replace(stored.page_size - 1, 1, " ");
  };
  struct example {
    const char* what;
    std::string bytes;
    lines command;
  };
  const example cases[] = {
      {"unload, free ring field",
       damaged_at(text_type, 16, 1),
       {"qrxunld", "-T", "NOTAG", "src\\a.txt"}},
      {"load, no slots in use", damaged_at(last, 12, 4), {"qrxcic", "-T", "TEXT", "./src/b.txt"}},
      {"unload, link past the last page",
       far_partner("SLIP-NUMBER"),
       {"qrxunld", "-T", "NOTAG", "PAYCALC.CBL"}},
      // Which an older database may lack: the open met damage, not a type that is not there.
      {"unload, definition of an optional type",
       far_bucket("Text"),
       {"qrxunld", "-T", "NOTAG", "EMPREC.CPY"}},
      {"load, definition of an optional type",
       far_bucket("Text"),
       {"qrxcic", "-T", "TEXT", "./src/b.txt"}},
  };
  write_file("src/b.txt", "three\r\n");
  for (const example& test : cases) {
    SCOPED_TRACE(test.what);
    repository.close();
    write_file("REPOS.mdb", test.bytes);
    // Not `run`, which opens the damaged database afterwards.
    const run_result result = run_program(test.command);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(without_mark(read_file("REPOS.mdb")) == without_mark(test.bytes));
  }
  write_file("REPOS.mdb", sound);  // which the fixture opens again at its end
}

TEST(DeleteOptions, TakeTheLastFileAndSkipUnknownOptions) {
  const lines arguments = {"qrxdel", "old", "-x",  "value",  "/repos",
                           "tdx",    "-U",  "ann", "-P",     "-pw",
                           "-Tag",   "t",   "-L",  "my.log", "c:\\src\\pay.cbl"};
  const std::optional<delete_options> options = parse_delete_options(arguments);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->password, "-PW");
  EXPECT_EQ(unload_command(*options, "D:\\DEV"),
            "QRXUNLD.EXE PAY.CBL -T \"NOTAG\" -U D:\\DEV -L MY.LOG -R TDX");
  EXPECT_FALSE(unload_command(*options, "both \" and '"));
  EXPECT_FALSE(parse_delete_options(lines{"qrxdel", "-U", "A", "-P", "B", "file", "-R"}));
}

}  // namespace
}  // namespace qrx::testing
