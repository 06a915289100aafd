// Writers that die at a chosen write, as SIGKILL, the out-of-memory killer or a crash would end
// them: at every write of a short run, and at random writes of a long one. Afterwards recovery, by
// the unlock tool or by the next writer, leaves a sound database in which every other file reads
// back whole, and the file that was being worked on can be unloaded and loaded again whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "fault_rounds.h"
#include "loader/placeholders.h"
#include "portfolio/source.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;

using command = std::vector<std::string>;

command killable(command words) {
  words[0] = (fs::path(QRX_KILLABLE_DIR) / words[0]).string();
  return words;
}

class Kills : public ::testing::Test {
 protected:
  Kills() {
    for (const char* name : {"A.TXT", "B.TXT"}) {
      others.push_back(invented_text(chance, name, 300));
      write_text(others.back());
      run_whole({"qrxcic", "-T", "TEXT", name});
    }
  }

  void TearDown() override {
    std::cout << rounds << " rounds, " << kills << " of them killed, " << faulty
              << " of them with faults\n";
    EXPECT_GT(kills, 0);
  }

  void run_whole(const command& words) {
    repository.close();
    const run_result result = run_program(words);
    ASSERT_EQ(result.status, 0) << words[0] << ": " << result.output;
  }

  void load(const text_file& file) { run_whole({"qrxcic", "-T", "TEXT", file.name}); }

  // How many writes the program makes when nothing stops it; the files are put back afterwards.
  int writes_of(const command& words) {
    const auto start = snapshot(repository.path());
    const fs::path count = repository.path() / "writes.count";
    {
      const scoped_variable counting("QRX_COUNT_WRITES", count.string());
      const scoped_variable cache("BUFFERCOUNT", killed_with_cache);
      run_whole(killable(words));
    }
    const int writes = std::stoi(read_file(count));
    fs::remove(count);
    restore(start, repository.path());
    return writes;
  }

  // The files that the killed program was working on: texts to load again, and others to unload.
  struct victims {
    std::vector<text_file> texts;
    std::function<std::vector<std::string>()> others = [] { return std::vector<std::string>{}; };
  };

  void expect_others_whole() {
    ASSERT_TRUE(repository.is_sound());
    for (const text_file& file : others) {
      EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines)
          << file.name;
    }
  }

  void unlock() {
    repository.close();
    const run_result unlocked = run_program({"qrxunlck", "REPOS"});
    EXPECT_EQ(unlocked.status, 0) << unlocked.output;
  }

  void unload_all(const std::vector<std::string>& names) {
    for (const std::string& name : names) run_whole({"qrxunld", "-T", "NOTAG", name});
  }

  // Kills the program at the write, recovers, and checks; the files are put back afterwards.
  void kill_at(const command& words, int write, const victims& worked_on) {
    SCOPED_TRACE(::testing::Message() << words[0] << " killed at write " << write);
    const auto start = snapshot(repository.path());
    const auto* result_so_far = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failures_before = result_so_far->total_part_count();
    repository.close();
    ++rounds;
    {
      const scoped_variable fatal("QRX_KILL_AT_WRITE", std::to_string(write));
      const scoped_variable cache("BUFFERCOUNT", killed_with_cache);
      const run_result result = run_program(killable(words));
      if (result.signal == SIGKILL) {
        ++kills;
      } else {
        EXPECT_EQ(result.status, 0) << result.output;
      }
    }
    std::vector<std::string> names = worked_on.others();
    for (const text_file& file : worked_on.texts) names.push_back(file.name);
    if (write % 2 == 0) {
      unlock();
      expect_others_whole();
      unload_all(names);
    } else {
      // The unload is the next writer; the mark that a loader leaves is cleared after it.
      unload_all(names);
      expect_others_whole();
      unlock();
    }
    // What other files still use stays as a placeholder, without lines.
    for (const std::string& name : names) {
      EXPECT_THAT(loaded_lines(repository.db(), name, 1), ::testing::IsEmpty()) << name;
    }
    for (const text_file& file : worked_on.texts) {
      EXPECT_EQ(cs_find(repository.db(), component_schema.SourceFile, file.name), 0U);
      load(file);
      EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines)
          << file.name;
    }
    EXPECT_TRUE(repository.is_sound());
    repository.close();
    restore(start, repository.path());
    if (result_so_far->total_part_count() > failures_before) ++faulty;
  }

  // A few rounds that went wrong show the fault; the rest would only repeat it.
  bool goes_on() const { return faulty < faults_shown; }

  // Every write of one run, then random writes of a longer run.
  void kill_throughout(const std::function<command(int lines)>& prepare,
                       const std::function<victims(int lines)>& worked_on) {
    for (const int lines : {3, 1500}) {
      const command words = prepare(lines);
      const int writes = writes_of(words);
      ASSERT_GT(writes, 0);
      const victims files = worked_on(lines);
      if (lines < 100) {
        for (int write = 1; write <= writes && goes_on(); ++write) kill_at(words, write, files);
      } else {
        for (int round = fault_rounds(12); round > 0 && goes_on(); --round) {
          kill_at(words, chance_between(chance, 1, writes), files);
        }
      }
    }
  }

  text_file victim(int lines) {
    text_file file = invented_text(chance, "V.TXT", lines);
    write_text(file);
    return file;
  }

  scratch_repository repository;
  std::mt19937 chance = seeded_chance();
  std::vector<text_file> others;
  std::optional<std::string> killed_with_cache;  // the killed program's page cache, in pages
  int kills = 0;
  int rounds = 0;
  int faulty = 0;
  const int faults_shown = 3;
  std::map<int, text_file> victims_by_size;
};

TEST_F(Kills, OfTheTextLoader) {
  kill_throughout(
      [&](int lines) {
        victims_by_size[lines] = victim(lines);
        return command{"qrxcic", "-T", "TEXT", "V.TXT"};
      },
      [&](int lines) { return victims{{victims_by_size[lines]}}; });
}

// A page cache writes its pages when it is flushed, and a flush is taken back as a whole.
TEST_F(Kills, OfTheTextLoaderWithAPageCache) {
  killed_with_cache = "4";
  kill_throughout(
      [&](int lines) {
        victims_by_size[lines] = victim(lines);
        return command{"qrxcic", "-T", "TEXT", "V.TXT"};
      },
      [&](int lines) { return victims{{victims_by_size[lines]}}; });
}

// Every writer takes the writer lock, which opens the further areas anew; their old bytes must
// still go back into them, as qrxpardb adds them.
TEST_F(Kills, OfTheTextLoaderInTwoAreas) {
  ASSERT_TRUE(cs_addarea(repository.db(), "D:\\AREA2.MDB", 1000));
  kill_throughout(
      [&](int lines) {
        victims_by_size[lines] = victim(lines);
        return command{"qrxcic", "-T", "TEXT", "V.TXT"};
      },
      [&](int lines) { return victims{{victims_by_size[lines]}}; });
}

// A COPY statement's placeholder has no room for a line count, so the load stores the file anew in
// its place. Killed there, the unload still leaves the placeholder with its users' links.
TEST_F(Kills, OfATextLoadWhereAPlaceholderStood) {
  const auto& model = component_schema;
  const text_file file = victim(3);
  dbkey copy = 0;
  {
    cs_handle* db = repository.db();
    copy = portfolio::add_record(db, model.Construct, "5 8 1 2 2");
    portfolio::add_link(db, copy, model.includes,
                        store_marked_missing(db, model.SourceFile, file.name));
  }
  const auto expect_included = [&](bool missing) {
    cs_handle* db = repository.db();
    const dbkey placeholder = cs_find(db, model.SourceFile, file.name);
    EXPECT_EQ(cs_isrel(db, model.includes, copy, placeholder), link_test::present);
    EXPECT_EQ(is_missing_component(db, placeholder), missing);
  };
  const command words{"qrxcic", "-T", "TEXT", file.name};
  const int writes = writes_of(words);
  ASSERT_GT(writes, 0);
  for (int write = 1; write <= writes && goes_on(); ++write) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << write);
    const auto start = snapshot(repository.path());
    const int failures_before =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    repository.close();
    ++rounds;
    {
      const scoped_variable fatal("QRX_KILL_AT_WRITE", std::to_string(write));
      if (run_program(killable(words)).signal == SIGKILL) ++kills;
    }
    unlock();
    expect_others_whole();
    unload_all({file.name});
    expect_included(true);
    load(file);
    EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines);
    expect_included(false);
    EXPECT_TRUE(repository.is_sound());
    restore(start, repository.path());
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() >
        failures_before) {
      ++faulty;
    }
  }
}

TEST_F(Kills, OfTheUnload) {
  kill_throughout(
      [&](int lines) {
        victims_by_size[lines] = victim(lines);
        load(victims_by_size[lines]);
        return command{"qrxunld", "-T", "NOTAG", "V.TXT"};
      },
      [&](int lines) { return victims{{victims_by_size[lines]}}; });
}

TEST_F(Kills, OfTheRelink) {
  const auto& model = component_schema;
  kill_throughout(
      [&](int lines) {
        const text_file file = victims_by_size[lines] = victim(lines);
        load(file);
        cs_handle* db = repository.db();
        const dbkey tag = portfolio::add_record(db, model.Tag, "RED" + std::to_string(lines));
        dbkey construct = cs_find(db, model.SourceFile, file.name);
        for (int each = 0; each < 3 && construct != 0; ++each) {
          construct = first_related(db, construct, model.hasNext);
          if (construct != 0) portfolio::add_link(db, tag, model.hasCollection, construct);
        }
        fs::create_directory("LINKS");
        run_whole({"qrxunld", "-T", "TAG", "-U", "LINKS", file.name});
        load(file);
        return command{"qrxrelnk", "-T", "TEXT", "-U", "LINKS", file.name};
      },
      [&](int lines) { return victims{{victims_by_size[lines]}}; });
}

// The sample stores files of its own; each that is there afterwards must unload.
TEST_F(Kills, OfTheSample) {
  const command words{"qrxsample"};
  // The files that a whole run loads. The sample's other source files are placeholders for what
  // it lacks, which no unload removes.
  std::vector<std::string> loaded;
  {
    const auto start = snapshot(repository.path());
    run_whole(words);
    for (const std::string& line : repository.contents()) {
      if (!line.starts_with("SourceFile ") || line.find(" -") != std::string::npos) continue;
      const std::string record = line.substr(std::string_view("SourceFile ").size());
      const std::string name = record.substr(0, record.find(" = "));
      const bool is_other = name == "A.TXT" || name == "B.TXT";
      if (!is_other && !loaded_lines(repository.db(), name, 1).empty()) loaded.push_back(name);
    }
    repository.close();
    restore(start, repository.path());
  }
  ASSERT_GT(loaded.size(), 3U);
  const int writes = writes_of(words);
  ASSERT_GT(writes, 0);
  const victims files{.others = [&] { return loaded; }};
  const int step = std::max(1, writes / fault_rounds(40));
  for (int write = 1; write <= writes && goes_on(); write += step) kill_at(words, write, files);
}

// Real SIGKILLs at random instants of a load or an unload of a long text, beside three files of
// real text. A few rounds by default; QRX_FAULT_ROUNDS=300 makes it a campaign.
TEST(RealKills, LoseNothing) {
  scratch_repository repository;
  std::mt19937 chance = seeded_chance();
  const auto run_whole = [&](const command& words) {
    repository.close();
    const run_result result = run_program(words);
    EXPECT_EQ(result.status, 0) << words[0] << ": " << result.output;
  };
  std::vector<text_file> others;
  const std::pair<const char*, const char*> sources[] = {
      {"README.md", "A.TXT"}, {"CONTRIBUTING.md", "B.TXT"}, {"docs/man/qrx.7", "C.TXT"}};
  for (const auto& [source, name] : sources) {
    const std::string text = read_file(fs::path(QRX_SOURCE_DIR) / source);
    text_file file{name, {}};
    std::string line;
    for (const char each : text) {
      if (each != '\n') {
        line += each;
      } else if (!line.empty()) {
        file.lines.push_back(std::exchange(line, ""));
      }
    }
    ASSERT_GT(file.lines.size(), 10U) << source;
    write_text(file);
    run_whole({"qrxcic", "-T", "TEXT", file.name});
    // What a whole load of the file keeps of it: long lines are cut.
    file.lines = loaded_lines(repository.db(), file.name, file.lines.size() + 1);
    ASSERT_GT(file.lines.size(), 10U) << source;
    others.push_back(file);
  }
  const text_file victim = invented_text(chance, "V.TXT", 8000);
  write_text(victim);
  run_whole({"qrxcic", "-T", "TEXT", victim.name});

  repository.close();
  const auto start = snapshot(repository.path());
  const auto* result_so_far = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  const int rounds = fault_rounds(4);
  int killed = 0;
  int faulty = 0;
  int round = 0;
  // A few rounds that went wrong show the fault; each starts from the same files.
  for (; round < rounds && faulty < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const int failures_before = result_so_far->total_part_count();
    if (round > 0) restore(start, repository.path());
    const bool loading = chance_between(chance, 0, 1) == 0;
    if (loading) run_whole({"qrxunld", "-T", "NOTAG", victim.name});
    repository.close();
    const started_program program =
        start_program(loading ? command{"qrxcic", "-T", "TEXT", victim.name}
                              : command{"qrxunld", "-T", "NOTAG", victim.name});
    std::this_thread::sleep_for(std::chrono::milliseconds(chance_between(chance, 5, 80)));
    ::kill(program.process, SIGKILL);
    const run_result result = wait_for(program);
    if (result.signal == SIGKILL) ++killed;
    EXPECT_TRUE(result.signal == SIGKILL || result.status == 0) << result.output;

    run_whole({"qrxunlck", "REPOS"});
    EXPECT_TRUE(repository.is_sound());
    for (const text_file& file : others) {
      EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines)
          << file.name;
    }
    run_whole({"qrxunld", "-T", "NOTAG", victim.name});
    EXPECT_EQ(cs_find(repository.db(), component_schema.SourceFile, victim.name), 0U);
    run_whole({"qrxcic", "-T", "TEXT", victim.name});
    EXPECT_EQ(loaded_lines(repository.db(), victim.name, victim.lines.size() + 1), victim.lines);
    EXPECT_TRUE(repository.is_sound());
    repository.close();
    if (result_so_far->total_part_count() > failures_before) ++faulty;
  }
  EXPECT_GT(killed, 0);
  std::cout << round << " rounds, " << killed << " of them killed, " << faulty
            << " of them with faults\n";
}

}  // namespace
}  // namespace qrx::testing
