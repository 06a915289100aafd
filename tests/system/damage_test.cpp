// Area files, a link file and the message file, damaged at random. Whatever a program makes of
// them, it neither crashes nor hangs: under the sanitizers an overrun ends it with SIGABRT, and a
// program that runs too long is ended by SIGALRM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "fault_rounds.h"
#include "loader/messages.h"
#include "qrxsample/payroll.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;

// The programs beside a message file of their own, which a round may damage.
fs::path programs_with_own_message_file(const std::set<std::string>& names) {
  const fs::path directory = fs::absolute("bin");
  fs::create_directory(directory);
  for (const std::string& name : names) {
    std::error_code same_disk;
    fs::create_hard_link(bin_directory() / name, directory / name, same_disk);
    if (same_disk) fs::copy_file(bin_directory() / name, directory / name);
  }
  // Copied, not linked: a hard link would share its data with the original, and damage done here
  // could reach the one in bin_directory.
  fs::copy_file(bin_directory() / message_file_name, directory / message_file_name);
  return directory;
}

// Every file under the directory but the programs, by path.
std::map<fs::path, std::string> snapshot(const fs::path& top, const fs::path& programs) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (!entry.is_regular_file()) continue;
    // No round damages the programs, so their contents are not held. The message file beside them
    // is a target and stays in the snapshot.
    if (entry.path().parent_path() == programs && entry.path().filename() != message_file_name) {
      continue;
    }
    files[entry.path()] = read_file(entry.path());
  }
  return files;
}

// Removes what the last round added, such as report.txt, then writes each file of the snapshot
// again, changed or not. The walk passes over the programs, so they are not taken for added files
// and deleted.
void restore(const std::map<fs::path, std::string>& files, const fs::path& top,
             const fs::path& programs) {
  for (const auto& [path, content] : snapshot(top, programs)) {
    if (!files.contains(path)) fs::remove(path);
  }
  for (const auto& [path, content] : files) write_file(path, content);
}

// Changes a few bytes, most often in the first pages, where the headers and the catalog are; or
// cuts the file short; or, in a text, doubles or drops a stretch of it.
void damage(std::mt19937& chance, const fs::path& path, bool text) {
  std::string content = read_file(path);
  // An empty file has no position to draw: size - 1 would be -1, below the lower bound of 0.
  if (content.empty()) return;
  const int size = static_cast<int>(content.size());
  // Area files draw 0 to 2, so one in three is cut short. Texts draw 0 to 3: a quarter are cut,
  // half get changed bytes and a quarter go to the stretch.
  switch (chance_between(chance, 0, text ? 3 : 2)) {
    case 0:
      content.resize(static_cast<std::size_t>(chance_between(chance, 0, size - 1)));
      break;
    case 1:
    case 2:
      for (int change = chance_between(chance, 1, 12); change > 0; --change) {
        // Half of the changes aim at the first 12288 bytes. In a file of 40960 bytes they draw
        // from 0 to 12287, the others from 0 to 40959; min keeps within a shorter file.
        const int near = chance_between(chance, 0, 1) == 0 ? std::min(size, 3 * 4096) : size;
        const auto at = static_cast<std::size_t>(chance_between(chance, 0, near - 1));
        // The string has 18 characters, so 17 is the last index and the closing null is not drawn.
        // The bound must change with the string.
        content[at] = static_cast<char>(text ? " 0123456789\n\r%;A~-"[chance_between(chance, 0, 17)]
                                             : chance_between(chance, 0, 255));
      }
      break;
    default: {
      const auto from = static_cast<std::size_t>(chance_between(chance, 0, size - 1));
      const auto length = static_cast<std::size_t>(chance_between(chance, 1, 200));
      const std::string stretch = content.substr(from, length);
      content.insert(from, chance_between(chance, 0, 1) == 0 ? stretch : "");
      content.erase(from, chance_between(chance, 0, 1) == 0 ? 0 : length);
    }
  }
  write_file(path, content);
}

TEST(Damage, MakesNoProgramCrashOrHang) {
  scratch_repository repository;
  portfolio::store_payroll(repository.db());
  repository.close();
  std::mt19937 chance = seeded_chance();
  write_text(invented_text(chance, "T.TXT", 300));
  write_text(invented_text(chance, "NEW.TXT", 300));
  fs::create_directory("LINKS");
  // Loading, unloading with links and loading again leaves T.TXT in the repository and its link
  // file on disk, as the commands below need. NEW.TXT stays unloaded for the first of them.
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{"qrxcic", "-T", "TEXT", "T.TXT"},
        {"qrxunld", "-T", "TAG", "-U", "LINKS", "T.TXT"},
        {"qrxcic", "-T", "TEXT", "T.TXT"}}) {
    const run_result result = run_program(step);
    ASSERT_EQ(result.status, 0) << step[0] << ": " << result.output;
  }
  ASSERT_TRUE(fs::exists("LINKS/T.XTR"));

  // The rounds choose by index: 5 and 6 are the two that are given the link file, and 11 is the
  // last. Moving or adding a command means changing those bounds.
  const std::vector<std::vector<std::string>> commands{
      {"qrxcic", "-T", "TEXT", "NEW.TXT"},
      {"qrxunld", "-T", "NOTAG", "T.TXT"},
      {"qrxunld", "-T", "NOTAG", "EMPREC.CPY"},
      {"qrxunld", "-T", "NOTAG", "PAYCALC.CBL"},
      {"qrxunld", "-T", "NOTAG", "PAYSET.BMS"},
      {"qrxrelnk", "-T", "TEXT", "-U", "LINKS", "T.TXT"},
      {"qrxxtrct", "-T", "TEXT", "-U", "LINKS", "T.TXT"},
      {"qrxdel", "-R", "TDX", "-U", "KOLTRIB", "-P", "SECRET", "T.TXT"},
      {"qrxunrsl", "-R", "TDX", "-L", "report.log", "-O", "report.txt"},
      {"qrxmissc", "-R", "TDX", "-L", "report.log", "-O", "report.txt"},
      {"qrxunref", "-R", "TDX", "-L", "report.log", "-O", "report.txt"},
      {"qrxunlck", "REPOS"},
  };
  std::set<std::string> names;
  // The set matters: qrxunld occurs four times, and a second link or copy to the same name would
  // fail.
  for (const auto& command : commands) names.insert(command[0]);
  const fs::path programs = programs_with_own_message_file(names);
  const fs::path top = fs::current_path();
  const std::map<fs::path, std::string> sound = snapshot(top, programs);
  const std::vector<fs::path> targets{top / "REPOS.mdb", top / "TDX.mdb", top / "LINKS/T.XTR",
                                      programs / message_file_name};

  const int rounds = fault_rounds(40);
  int refused = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // Damage does not add up from round to round, but the random draws run on. A failing round is
    // repeated by running all rounds before it with the same seed.
    restore(sound, top, programs);
    const fs::path& target = targets[static_cast<std::size_t>(chance_between(chance, 0, 3))];
    damage(chance, target, target.extension() != ".mdb");
    std::vector<std::string> command =
        target.extension() == ".XTR"
            ? commands[static_cast<std::size_t>(chance_between(chance, 5, 6))]
            : commands[static_cast<std::size_t>(chance_between(chance, 0, 11))];
    command[0] = (programs / command[0]).string();
    const run_result result = run_program(command, {.seconds = 60});
    EXPECT_EQ(result.signal, 0) << target << " made " << command[0] << " end by a signal:\n"
                                << result.output;
    EXPECT_THAT(result.status, AnyOf(0, 1)) << result.output;
    // A status other than 0 or 1 has already failed the check above and ends the loop, so the sum
    // counts refused rounds.
    refused += result.status;
  }
  // Damage that no program ever noticed would prove nothing.
  EXPECT_GT(refused, 0);
  std::cout << rounds << " rounds, " << refused << " of them refused\n";
}

}  // namespace
}  // namespace qrx::testing
