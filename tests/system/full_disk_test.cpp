// The disk fills at a random moment of a load: the loader says so, exits 1, and the files loaded
// before are whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "engine/cs_records.h"
#include "engine/cs_writers.h"
#include "fault_rounds.h"
#include "repository/component_model.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

using ::testing::HasSubstr;

TEST(FullDisk, StopsALoadWithAnErrorAndKeepsTheEarlierFiles) {
  scratch_repository repository;
  std::mt19937 chance = seeded_chance();
  repository.close();
  const auto empty = std::filesystem::file_size("REPOS.mdb");
  std::vector<text_file> earlier;
  std::size_t lines = 0;
  for (const char* name : {"A.TXT", "B.TXT"}) {
    earlier.push_back(invented_text(chance, name, chance_between(chance, 500, 3000)));
    lines += earlier.back().lines.size();
    write_text(earlier.back());
    ASSERT_EQ(run_program({"qrxcic", "-T", "TEXT", name}).status, 0);
  }
  const auto bytes_a_line =
      static_cast<int>((std::filesystem::file_size("REPOS.mdb") - empty) / lines) + 1;
  // Each round starts from here, so that every load has to make the file grow.
  const std::string components = read_file("REPOS.mdb");
  const std::string administration = read_file("TDX.mdb");

  const int rounds = fault_rounds(12);
  int stopped = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const text_file next = invented_text(chance, "NEXT.TXT", chance_between(chance, 200, 4000));
    write_text(next);
    repository.close();
    const int growth = bytes_a_line * static_cast<int>(next.lines.size());
    const std::uint64_t room =
        components.size() + static_cast<std::uint64_t>(chance_between(chance, 0, growth * 6 / 5));
    const run_result result =
        run_program({"qrxcic", "-T", "TEXT", next.name}, {.file_size_limit = room});
    ASSERT_EQ(result.signal, 0) << result.output;
    if (result.status == 0) {
      EXPECT_EQ(loaded_lines(repository.db(), next.name, next.lines.size() + 1), next.lines);
    } else {
      ++stopped;
      EXPECT_EQ(result.status, 1);
      EXPECT_THAT(result.output, HasSubstr("ERROR ")) << result.output;
      EXPECT_FALSE(cs_isinuse(repository.db()));
    }
    ASSERT_TRUE(repository.is_sound());
    for (const text_file& file : earlier) {
      EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines)
          << file.name;
    }

    repository.close();
    const run_result unloaded = run_program({"qrxunld", "-T", "NOTAG", next.name});
    EXPECT_EQ(unloaded.status, 0) << unloaded.output;
    EXPECT_EQ(cs_find(repository.db(), component_schema.SourceFile, next.name), 0U);
    repository.close();
    write_file("REPOS.mdb", components);
    write_file("TDX.mdb", administration);
  }
  EXPECT_GT(stopped, 0);
  std::cout << rounds << " rounds, " << stopped << " of them stopped\n";
  EXPECT_TRUE(repository.is_sound());
}

}  // namespace
}  // namespace qrx::testing
