// The three report programs, run as a user would run them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "engine/cs_scans.h"
#include "portfolio/bms.h"
#include "portfolio/cobol.h"
#include "programs/common/report_program.h"
#include "qrxsample/payroll.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "support/kr_text.h"
#include "testing/programs.h"
#include "testing/raw_database.h"
#include "testing/scratch_repository.h"
#include "unlisted_name.h"

namespace qrx::testing {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;

using words = std::vector<std::string>;

const auto& model = component_schema;
// The order matters to TakeNoDamageForASoundState, which keeps the expected reports in a second
// list and pairs the two by index.
const words report_programs{"qrxunrsl", "qrxmissc", "qrxunref"};

// Shared by the two outline reports. The date line has the form that report() leaves behind, with
// "(date)" and blanks in place of the real date, so the text can be compared whole.
const std::string outline_heading =
    std::string(62, ' ') + "\n" +
    "    Generated on:  (date)                                   \n"
    "    By user:                                                \n"
    "    For the MDB:   TDX                                      \n" +
    std::string(78, '-') + "\n";
const std::string unresolved_head =
    "\n\n                  Unresolved Objects Report                  \n" + outline_heading;
const std::string missing_head =
    "\n\n                   Missing Components Report                  \n" + outline_heading;
const std::string outline_end = "\n\nEND OF REPORT.\n";

// There is no newline after the last border. What follows must supply it: a raw string that begins
// with a line break, or an explicit "\n" as in the test of the -t option.
const std::string box_head = R"(

+------------------------------------------------------------+
|               Unreferenced Components Report               |
|                                                            |
|    Generated on:  (date)                                   |
|    By user:                                                |
|    For the MDB:   TDX                                      |
|============================================================|
|      Type                Object              SourceFile    |
|============================================================|)";
const std::string box_end = "+------------------------------------------------------------+\n\n";

// The fixture holds one scratch repository per test and moves it between two states. A test fills
// it through repository.db(); before a program runs or the file's bytes are edited, it is closed.
// After a run, call repository.db() again instead of using a handle fetched earlier.
class Reports : public ::testing::Test {
 protected:
  // Runs one program and gives back its exit status. The program's name is put in front as
  // argument 0. Whatever the outcome, nothing may appear on the program's output: messages belong
  // in the log and the report in its file.
  int run(const std::string& program, words arguments, const run_options& options = {}) {
    repository.close();
    // Files of an earlier run are removed first, so that a program which writes nothing cannot
    // pass on the strength of old text.
    std::filesystem::remove("out.txt");
    std::filesystem::remove("run.log");
    arguments.insert(arguments.begin(), program);
    const run_result result = run_program(arguments, options);
    EXPECT_EQ(result.output, "");
    return result.status;
  }

  // The report on the repository, with "(date)" for its date.
  std::string report(const std::string& program, words arguments = {}, int status = 0) {
    // The fixed options go after those of the caller. As the last of two equal options wins, a
    // caller's -R, -L or -O has no effect here; a test that needs its own calls run() instead.
    arguments.insert(arguments.end(), {"-L", "run.log", "-R", "TDX", "-O", "out.txt"});
    EXPECT_EQ(run(program, arguments), status) << program;
    // Message 187 and a failing exit status go together: the log must hold the error when the
    // status is not 0, and must not hold it when the status is 0.
    EXPECT_EQ(log().find("ERROR 187") != std::string::npos, status != 0) << log();

    std::string text = read_file("out.txt");
    // 15 is the length of "Generated on:  ", so this is the place of the date's first character.
    const std::size_t date = text.find("Generated on:  ") + 15;
    // The date field is 40 characters wide and padded with at least one blank. "Tue  3-8-94
    // 2:05pm" takes 18 characters, which leaves 22 blanks.
    EXPECT_THAT(text.substr(date, 40),
                ::testing::MatchesRegex("[A-Z][a-z]{2}  [0-9]+-[0-9]+-[0-9]{2} [0-9:]+[ap]m +"));
    // "(date)" and 34 blanks are again 40 characters, so the box's right border keeps its column.
    return text.replace(date, 40, "(date)" + std::string(34, ' '));
  }

  static std::string log() { return read_file("run.log"); }
  // The bytes of both database files in one string. Comparing it before and after a run shows
  // whether a report wrote to either of them.
  static std::string databases() { return read_file("TDX.mdb") + read_file("REPOS.mdb"); }

  // Empties the record's slot, and leaves the links to it.
  void lose(entity_type_handle type, std::string_view key) {
    // The key must be looked up while the record can still be found, and before the repository is
    // closed for the edit of its file.
    const dbkey record = cs_find(repository.db(), type, key);
    ASSERT_NE(record, 0U) << key;
    repository.close();
    const raw::database database = raw::read_database("REPOS");
    const std::size_t page_end = raw::page_of(database, record)->file_offset + database.page_size;
    std::string bytes = read_file("REPOS.mdb");
    // Slots are two bytes each and count backwards from 6 bytes before the end of the page. Slot 0
    // is at page_end - 6 and slot 3 at page_end - 12. The record's number modulo the slots per
    // page gives its slot.
    bytes.replace(page_end - 6 - 2 * (record % database.slots), 2, 2, '\0');
    write_file("REPOS.mdb", bytes);
  }

  // Empties the hash table's entry for the name, so that no record of that name is found.
  void unlist(std::string_view name) {
    // unlist_name works on the file itself, so the repository is closed first.
    repository.close();
    unlist_name(name);
  }

  scratch_repository repository;
};

// With nothing stored, the outline reports print a sentence and the box prints a row of N/A for
// each of its five types. All of them exit with 0.
TEST_F(Reports, OnAnEmptyRepositoryListNothingAndChangeNothing) {
  repository.close();
  const std::string before = databases();
  // Without this, two failed reads that both gave empty text would pass as "unchanged".
  ASSERT_FALSE(before.empty());

  EXPECT_EQ(report("qrxunrsl"),
            unresolved_head +
                "\n     No unresolved objects for this maintenance database.        \n" +
                outline_end);
  EXPECT_EQ(report("qrxmissc"),
            missing_head + "\n     No missing components for this maintenance database.        \n" +
                outline_end);
  EXPECT_EQ(report("qrxunref"), box_head + R"(
|    BMSMap                N/A                 N/A           |
|    BMSMapset             N/A                 N/A           |
|    JCLProcedure          N/A                 N/A           |
|    Program               N/A                 N/A           |
|    CopyBook              N/A                 N/A           |
)" + box_end);
  EXPECT_TRUE(databases() == before);

  // An object that no statement uses has no place in the outline, but it does exist. The report
  // therefore prints neither the object nor the sentence that there are none, just the heading and
  // the end.
  cs_store(repository.db(), model.UnresolvedObject, "USED-BY-NO-STATEMENT");
  EXPECT_EQ(report("qrxunrsl"), unresolved_head + "\n" + outline_end);
}

TEST_F(Reports, OnTheSampleListItsLooseEndsAndChangeNothing) {
  portfolio::store_payroll(repository.db());
  repository.close();
  const std::string before = databases();
  ASSERT_FALSE(before.empty());

  // The outline goes from the source file to the object, then to the relation, then to the line
  // with its text. Files and the objects within them are expected in order of name: TAX-FREE-PAY
  // comes before TAX-RATE.
  EXPECT_EQ(report("qrxunrsl"), unresolved_head + R"(
   SourceFile PAYINQ.CBL
      contains
         UnresolvedObject NAMEO
            isModifiedBy
               Line 00006  MOVE EMP-NAME TO NAMEO
   SourceFile TAXCALC.CBL
      contains
         UnresolvedObject TAX-FREE-PAY
            isReferencedBy
               Line 00006  IF SLIP-GROSS > TAX-FREE-PAY
         UnresolvedObject TAX-RATE
            isReferencedBy
               Line 00007  COMPUTE SLIP-TAX = SLIP-GROSS * TAX-RATE
)" + outline_end);

  // Missing components are expected in order of name across the types, from AUDITLOG to TAXTABLE,
  // and not grouped by type. Below each stands the component that refers to it.
  EXPECT_EQ(report("qrxmissc"), missing_head + R"(
   Program AUDITLOG
      isCalledBy
         Program PAYCALC
   BMSMap HELPMAP
      isSentBy
         Program PAYINQ
   SourceFile PAYARCH
      isExecutedBy
         JCLProcedure YEAREND
   JCLProcedure PRINTPRC
      isExecutedBy
         JCLJob PAYWEEK
   SourceFile TAXTABLE
      isIncludedBy
         Program TAXCALC
)" + outline_end);

  // Here the rows are grouped by type, in the same order of types as on an empty repository, and
  // sorted by name within a type. A type that has rows gets no N/A line.
  EXPECT_EQ(report("qrxunref"), box_head + R"(
|    BMSMap              OLDMAP              OLDSET.BMS      |
|    BMSMap              RATEMAP             PAYSET.BMS      |
|    BMSMapset           OLDSET              OLDSET.BMS      |
|    JCLProcedure        YEAREND             YEAREND.PRC     |
|    Program             PAYINQ              PAYINQ.CBL      |
|    CopyBook            OLDRATES.CPY        OLDRATES.CPY    |
)" + box_end);
  EXPECT_TRUE(databases() == before);
}

// The value after -t selects the sections to print. "cob" stands for two of them, Program and
// CopyBook. Unlike the option letter, the value depends on case: "bmsmap" matches no type and is
// echoed with N/A, still with exit status 0.
TEST_F(Reports, OfUnreferencedComponentsCanBeLimitedToOneType) {
  cs_handle* db = repository.db();
  portfolio::store_mapset(db, {"EMPTY"});
  portfolio::store_mapset(db, {"INPUT", {{"UNUSED"}, {"ASKS"}}});
  // The RECEIVE makes ASKS a referenced map. Of the maps just UNUSED is then expected, and of the
  // mapsets just EMPTY, since INPUT holds a map in use. The name of 16 characters is not cut: it
  // widens its column and pushes the border to the right.
  portfolio::store_program(
      db, {.name = "A-VERY-LONG-NAME",
           .procedure = {portfolio::acting(0, "RECEIVE",
                                           {model.receives, model.UnqualifiedBMSMap, "ASKS"})}});
  // The file is stored with an extension in small letters and must still be listed as a copybook.
  cs_store(db, model.SourceFile, "lower.cpy");

  const std::pair<std::string, std::string> cases[] = {
      {"BMSMap", "|    BMSMap              UNUSED              INPUT.BMS       |\n"},
      {"BMSMapset", "|    BMSMapset           EMPTY               EMPTY.BMS       |\n"},
      {"JCLProcedure", "|    JCLProcedure          N/A                 N/A           |\n"},
      {"cob",
       "|    Program             A-VERY-LONG-NAME        A-VERY-LONG-NAME.CBL    |\n"
       "|    CopyBook            lower.cpy           lower.cpy       |\n"},
      {"bmsmap", "|    bmsmap                N/A                 N/A           |\n"},
  };
  for (const auto& [type, rows] : cases) {
    EXPECT_EQ(report("qrxunref", {"-t", type}), box_head + "\n" + rows + box_end);
  }
}

TEST_F(Reports, TakeOptionsInAnyCaseAndTheLastOfTwo) {
  const std::string user(50, 'u');
  // A user name of 50 characters is cut to the 40 that the heading has room for.
  EXPECT_THAT(report("qrxmissc", {"-u", user}),
              HasSubstr("By user:       " + user.substr(0, 40) + " \n"));
  // report() adds -R TDX after the -r NOWHERE given here, so the run succeeds just if the last one
  // wins and case is ignored. An empty type must act as if no type were given.
  EXPECT_EQ(report("qrxunref", {"-r", "NOWHERE", "-T", ""}), report("qrxunref"));
}

TEST_F(Reports, RefuseABadCommandLineInTheLog) {
  // The rows cover a missing -O, an option without its value, an option the program does not take,
  // a slash for the dash, a path that cannot be created and too many options. Five options are too
  // many for qrxmissc and six for qrxunref. In the third row the log's name comes after the bad
  // option and must still be found; in the seventh the second -L counts.
  const std::pair<std::string, words> cases[] = {
      {"qrxunrsl", {"-L", "run.log"}},
      {"qrxunrsl", {"-L", "run.log", "-O", "out.txt", "-R"}},
      {"qrxunrsl", {"-O", "out.txt", "-T", "cob", "-l", "run.log"}},
      {"qrxmissc", {"-L", "run.log", "/O", "out.txt"}},
      {"qrxmissc", {"-L", "run.log", "-O", "no\\such\\directory.txt"}},
      {"qrxmissc", {"-L", "run.log", "-O", "out.txt", "-U", "a", "-U", "b", "-U", "c"}},
      {"qrxunref", {"-L", "first.log", "-L", "run.log", "-X", "x"}},
      {"qrxunref", {"-L", "run.log", "-O", "out.txt", "-U", "a", "-U", "b", "-U", "c", "-U", "d"}},
  };
  for (const auto& [program, arguments] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(run(program, arguments), 1);
    EXPECT_THAT(log(), AllOf(HasSubstr("186"), HasSubstr(upper_case(program))));
    // The command line is refused before the report file is created.
    EXPECT_FALSE(std::filesystem::exists("out.txt"));
  }
}

// With no usable -L there is nowhere to put a message. The exit status is then the one sign of
// failure, because run() also checks that the program's output is empty.
TEST_F(Reports, WriteNothingWithoutALog) {
  for (const words& arguments :
       {words{}, words{"-O", "out.txt", "-L"}, words{"-L", "", "-O", "out.txt"}}) {
    EXPECT_EQ(run("qrxunrsl", arguments), 1);
    EXPECT_FALSE(std::filesystem::exists("out.txt"));
  }
}

TEST_F(Reports, SaySoWhenTheRepositoryCannotBeOpened) {
  for (const std::string& program : report_programs) {
    // No -R is given, and the open fails. The command line itself is accepted, so the message goes
    // to the report file and not just to the log.
    EXPECT_EQ(run(program, {"-L", "run.log", "-O", "out.txt"}), 1);
    EXPECT_EQ(read_file("out.txt"), "\nRepository open failure.\n");
  }
}

TEST_F(Reports, DoNotCallTooManyObjectsNone) {
  // The loop includes its upper bound, so it stores max_index_listing + 1 objects, one more than a
  // listing can hold. With a limit of 3 it would store 0, 1, 2 and 3.
  for (std::size_t count = 0; count <= max_index_listing; ++count) {
    cs_store(repository.db(), model.UnresolvedObject, std::to_string(count));
  }
  EXPECT_EQ(report("qrxunrsl", {}, 1),
            unresolved_head +
                "\n\n     This report is incomplete: there is more than one report can list.\n" +
                outline_end);
}

TEST_F(Reports, ListWhatTheyCanAndSaySoWhenALinkLeadsToNoRecord) {
  portfolio::store_payroll(repository.db());
  // The Program's key is reached through its unqualified name and the first instance of that name.
  // It has to be read now, since lose() makes the record unreadable.
  const dbkey name = cs_find(repository.db(), model.UnqualifiedProgram, "TAXCALC");
  const auto key =
      read_record_key(repository.db(), first_related(repository.db(), name, model.hasInstances));
  lose(model.Program, *key);

  const std::string reason = "part of the database could not be read.";
  EXPECT_THAT(report("qrxunrsl", {}, 1), AllOf(HasSubstr("TAX-RATE"), HasSubstr(reason)));
  // The lost program was the one that includes TAXTABLE. The component is still listed, but
  // without an isIncludedBy part, and the notice follows directly.
  EXPECT_THAT(report("qrxmissc", {}, 1),
              EndsWith("   SourceFile TAXTABLE\n\n     This report is incomplete: " + reason +
                       "\n" + outline_end));
  EXPECT_THAT(report("qrxunref", {}, 1), AllOf(HasSubstr("OLDRATES.CPY"), HasSubstr(reason)));
}

TEST_F(Reports, OfMissingComponentsDoNotTakeALostListForNone) {
  portfolio::store_payroll(repository.db());
  // When the class that holds the list cannot be found by name, that looks much like a repository
  // with nothing missing. The report must tell the two apart.
  unlist(missing_component_class);
  EXPECT_EQ(report("qrxmissc", {}, 1),
            missing_head +
                "\n\n     This report is incomplete: part of the database could not be read.\n" +
                outline_end);
}

// A link entry breaks the rules of the format: the list of missing components, which hangs from the
// mark's links, is not taken for a shorter one.
TEST_F(Reports, OfMissingComponentsDoNotTakeADamagedListForAShorterOne) {
  struct example {
    const char* name;
    std::size_t offset;  // in the mark's first link entry
    std::uint32_t value;
  };
  portfolio::store_payroll(repository.db());
  // The mark's number is kept from the open repository, because the raw view below finds records
  // by number.
  const dbkey mark = missing_component_mark(repository.db());
  repository.close();
  const std::string sound = read_file("REPOS.mdb");
  const raw::database stored = raw::read_database("REPOS");
  const raw::record& record = stored.records.at(mark);
  // Two links are needed for the first kind of damage: a free first entry must be followed by one
  // in use.
  ASSERT_GE(record.links.size(), 2U);
  // The links come after 12 bytes of header, the name with its NUL, and the data. For a name of 10
  // characters and 2 bytes of data they would begin 25 bytes into the record.
  const std::size_t first_entry = raw::page_of(stored, mark)->file_offset + record.offset + 12 +
                                  record.name.size() + 1 + record.data.size();
  for (const example& damage :
       {example{"a free entry before used ones", 0, 0}, example{"a partner of 0", 4, 0},
        example{"a code that no relation has", 0, 0x7fff}}) {
    SCOPED_TRACE(damage.name);
    std::string bytes = sound;
    // At offset 0 lies the relation's code of two bytes, at offset 4 the partner's number of four.
    // Both are stored low byte first, so 0x7fff is written as FF 7F. Each round starts from the
    // sound bytes, so the damages do not add up.
    for (std::size_t i = 0; i < (damage.offset == 0 ? 2U : 4U); ++i) {
      bytes[first_entry + damage.offset + i] = static_cast<char>(damage.value >> (8 * i));
    }
    write_file("REPOS.mdb", bytes);
    EXPECT_EQ(report("qrxmissc", {}, 1),
              missing_head +
                  "\n\n     This report is incomplete: part of the database could not be read.\n" +
                  outline_end);
  }
}

// One damage at a time to each structure of the files. A report then either lists exactly what it
// lists on the sound copy or says that it is incomplete and fails; it never exits 0 with less.
TEST_F(Reports, TakeNoDamageForASoundState) {
  portfolio::store_payroll(repository.db());
  const dbkey file = cs_find(repository.db(), model.SourceFile, "TAXCALC.CBL");
  cs_handle* db = repository.db();
  const dbkey tax_rate = cs_find(db, model.UnresolvedObject, "TAX-RATE");
  const dbkey construct = first_related(db, tax_rate, model.isReferencedBy, model.Construct);
  const std::string construct_key = read_record_key(db, construct).value_or("");
  const dbkey file_code = cs_find(db, model.FileCode, key_file_code(construct_key).value_or(""));
  // If either lookup gave 0, the product is 0 and the test stops before it aims damage at record
  // 0.
  ASSERT_NE(file_code * construct, 0U);
  repository.close();
  const std::string sound_files = read_file("REPOS.mdb");
  std::vector<std::string> sound;
  // The reference reports are made before the first damage, by the same programs that are run
  // again later.
  for (const std::string& program : report_programs) sound.push_back(report(program));

  const raw::database stored = raw::read_database("REPOS");
  const auto page_start = [&](dbkey key) { return raw::page_of(stored, key)->file_offset; };
  const auto part_start = [&](dbkey key) {
    return page_start(key) + stored.records.at(key).offset;
  };
  const auto slot_place = [&](dbkey key) {
    return page_start(key) + stored.page_size - 6 - 2 * (key % stored.slots);
  };
  // Finds the root page of a type's index through the type's own definition record. The root must
  // be a leaf as well, or the entries to be damaged would lie in some other page.
  const auto root_of = [&](std::string_view type_name) {
    dbkey root = 0;
    for (const auto& [key, record] : stored.records) {
      if (record.type == raw::entity_definition && record.name == type_name) {
        root = raw::index_root(record);
      }
    }
    EXPECT_TRUE(stored.index_pages.contains(root) && stored.index_pages.at(root).is_leaf);
    return root;
  };
  // Slot 0 of the page holds the offset of the first entry, low byte first: the bytes 34 01 (hex)
  // mean 52 + 256 = 308. The casts keep bytes above 127 from turning negative.
  const auto first_entry_of = [&](dbkey leaf) {
    const std::size_t slot_zero = page_start(leaf) + stored.page_size - 6;
    return page_start(leaf) + static_cast<unsigned char>(sound_files[slot_zero]) +
           256 * static_cast<unsigned char>(sound_files[slot_zero + 1]);
  };
  const dbkey leaf = root_of("UnresolvedObject");
  const std::size_t leaf_start = page_start(leaf);
  const std::size_t first_entry = first_entry_of(leaf);
  const std::size_t first_file_entry = first_entry_of(root_of("SourceFile"));
  const std::string& name = stored.records.at(file).name;

  using patch = std::function<void(std::string&)>;
  // Makes a patch that writes the lowest bytes of a value, low byte first. A value of 2 in two
  // bytes becomes 02 00.
  const auto put = [](std::size_t at, std::uint32_t value, std::size_t size) {
    return [=](std::string& bytes) {
      for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
  };
  const std::vector<std::pair<const char*, patch>> damages{
      {"an index leaf entry's record of 0", put(first_entry, 0, 4)},
      {"an index leaf entry's record of another type", put(first_entry, construct, 4)},
      {"an index leaf entry's record of another name", put(first_entry, tax_rate, 4)},
      // Its name sorts after those of most files, which the report would then pass over.
      {"a file's index entry aimed at a record of another type",
       put(first_file_entry, tax_rate, 4)},
      {"an index leaf's free offset and slots of 0",
       [&](std::string& bytes) {
         // Both fields are cleared in one patch, so that the page's header agrees with itself in
         // describing an empty leaf.
         put(leaf_start + 6, 0, 2)(bytes);
         put(leaf_start + 12, 0, 4)(bytes);
       }},
      {"the NUL after a name", put(part_start(file) + 12 + name.size(), 'X', 1)},
      {"a part's data length", put(part_start(construct) + 4, 1, 2)},
      {"a page's free bytes", put(page_start(file) + 8, 2, 2)},
      {"a page's slots in use of 0", put(page_start(file_code) + 12, 0, 4)},
      {"a free ring field of a page in use", put(page_start(file) + 16, 0xFF, 1)},
      {"the slot of a FileCode", put(slot_place(file_code), 0, 2)},
      {"the hash entry of a SourceFile", [&](std::string&) { unlist_name(name); }},
  };
  for (const auto& [what, harm] : damages) {
    SCOPED_TRACE(what);
    // The sound file is put back before the harm is done, because the patch for the hash entry
    // changes the file on disk and not the string it is given.
    write_file("REPOS.mdb", sound_files);
    std::string bytes = sound_files;
    harm(bytes);
    // That same patch leaves the string as it was. Writing the string regardless would undo the
    // damage before the programs ran.
    if (bytes != sound_files) write_file("REPOS.mdb", bytes);
    for (std::size_t i = 0; i < report_programs.size(); ++i) {
      const std::string& program = report_programs[i];
      // run() is used because the status is not known beforehand, while report() has to be told
      // which one to expect.
      const int status = run(program, {"-L", "run.log", "-R", "TDX", "-O", "out.txt"});
      // A status of 0 claims a full report, so a second run must give exactly the text made from
      // the sound copy.
      if (status == 0) {
        EXPECT_EQ(report(program), sound[i]) << program;
      } else {
        EXPECT_EQ(status, 1) << program;
        EXPECT_THAT(read_file("out.txt"), HasSubstr("This report is incomplete")) << program;
      }
    }
  }
}

TEST_F(Reports, SaySoWhenASectionStopsEarly) {
  cs_handle* db = repository.db();
  const dbkey map = portfolio::store_mapset(db, {"SET", {{"A"}, {"B"}, {"C"}}}).objects["B"];
  // Map B loses the link to its name and is no longer stored whole. The section stops there: A is
  // listed, C is not, and the mapsets get no row, not even N/A. The sections after them are still
  // printed.
  cs_unrel(db, model.isInstanceOf, map, first_related(db, map, model.isInstanceOf));
  EXPECT_EQ(report("qrxunref", {}, 1), box_head + R"(
|    BMSMap              A                   SET.BMS         |
|    JCLProcedure          N/A                 N/A           |
|    Program               N/A                 N/A           |
|    CopyBook              N/A                 N/A           |
|                                                            |
|    This report is incomplete:                              |
|    a section ends at a component that is not stored whole. |
)" + box_end);
}

TEST_F(Reports, FailWhenTheDiskIsFull) {
  for (const std::string& program : report_programs) {
    // 300 bytes are fewer than the heading of each report takes, so the limit is met even on an
    // empty repository.
    EXPECT_EQ(
        run(program, {"-L", "run.log", "-R", "TDX", "-O", "out.txt"}, {.file_size_limit = 300}), 1);
    EXPECT_THAT(log(), AllOf(HasSubstr("187"), HasSubstr("out.txt"), HasSubstr("written")));
  }
}

TEST(ReportDate, IsLocalAndOnATwelveHourClock) {
  // The cases turn on the twelve-hour clock: 14:05 is 2:05pm, half past midnight is 12:30am and
  // noon is 12:00pm. Month and day have no leading zero, and the year has two digits.
  const std::tuple<int, int, int, int, int, const char*> cases[] = {
      {1994, 3, 8, 14, 5, "Tue  3-8-94 2:05pm"},
      {2005, 12, 25, 0, 30, "Sun  12-25-05 12:30am"},
      {2005, 12, 31, 12, 0, "Sat  12-31-05 12:00pm"},
  };
  for (const auto& [year, month, day, hour, minute, text] : cases) {
    // A tm counts months from 0 and years from 1900, so March 1994 is 2 and 94. With -1 for
    // tm_isdst, mktime finds out itself whether summer time applies, and the local hour stays as
    // given in whatever zone the test runs.
    std::tm local{.tm_min = minute,
                  .tm_hour = hour,
                  .tm_mday = day,
                  .tm_mon = month - 1,
                  .tm_year = year - 1900,
                  .tm_isdst = -1};
    EXPECT_EQ(format_report_date(std::mktime(&local)), text);
  }
}

}  // namespace
}  // namespace qrx::testing
