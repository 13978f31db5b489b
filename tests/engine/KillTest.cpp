// Writers killed with SIGKILL at random moments. A writer is a forked process that inserts,
// updates and deletes items with memos, written through or a few at a time in a transaction,
// and reports on a pipe each change before it starts ("B <change>", "T" for a transaction)
// and each acknowledgement ("A": written through, or committed). After the kill a fresh
// engine reads the table: every acknowledged change must be there, the change in flight
// entirely or not at all, and the table must verify clean.
//
// A third test commits every change to two tables in one transaction: after the kill both
// tables hold it or neither does.
//
// Each test runs trials for a bounded time (VXDB_KILL_SECONDS, default 20); VXDB_KILL_TRIALS
// asks for that many trials instead, however long they take (the long run).
#include "CrashFixture.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace vx {
namespace {

using namespace vx::test;

void Send(int fd, const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
}

// The next change of a writer: an insert of a new item named `prefix` and a number, or an
// update or a delete of one of its `names`, with a value and a memo of random length.
TChange RandomChange(std::mt19937& random, std::vector<std::string>& names,
                     const std::string& prefix, int& next) {
  TChange change;
  change.Value = static_cast<int32_t>(random() % 100);
  change.NoteSeed = static_cast<uint32_t>(random());
  change.NoteLength = static_cast<uint32_t>(random() % 1500);
  if (names.empty() || random() % 2 == 0) {
    change.Kind = 'I';
    change.Name = prefix + std::to_string(next++);
    names.push_back(change.Name);
  } else {
    const size_t at = random() % names.size();
    change.Name = names[at];
    change.Kind = random() % 2 == 0 ? 'U' : 'D';
    if (change.Kind == 'D') names.erase(names.begin() + static_cast<ptrdiff_t>(at));
  }
  return change;
}

// The writer's life in the child: `count` acknowledged steps, or until killed when negative.
// Its items are named "w<writer>n<number>", so that two writers never touch each other's.
[[noreturn]] void RunWriter(const std::string& directory, int fd, int writer, uint32_t seed,
                            int count) {
  try {
    TCrashSide side(directory);
    auto cursor = side.Cursor();
    std::mt19937 random(seed);
    std::vector<std::string> names;
    int next = 0;
    Send(fd, "R");
    for (int step = 0; count < 0 || step < count; ++step) {
      const bool transaction = random() % 3 == 0;
      const int changes = transaction ? 1 + static_cast<int>(random() % 4) : 1;
      if (transaction) {
        Send(fd, "T");
        side.Db.StartTransaction(std::vector<std::string>{CrashTable});
      }
      for (int i = 0; i < changes; ++i) {
        const TChange change =
            RandomChange(random, names, "w" + std::to_string(writer) + "n", next);
        Send(fd, "B " + change.Text());
        MakeChange(*cursor, change);
      }
      if (transaction) side.Db.Commit();
      Send(fd, "A");
    }
  } catch (const std::exception& e) {
    Send(fd, std::string("E ") + e.what());
    ::_exit(3);
  }
  ::_exit(0);
}

// What a writer reported: the items of its acknowledged changes, and the changes in flight.
struct TReport {
  TItems Acknowledged;
  std::vector<TChange> InFlight;
  std::vector<std::string> Errors;
};

TReport Parse(const std::string& text) {
  TReport report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    switch (line[0]) {
    case 'T':
      report.InFlight.clear();
      break;
    case 'B':
      report.InFlight.push_back(TChange::Parse(line.substr(2)));
      break;
    case 'A':
      for (const TChange& change : report.InFlight)
        change.ApplyTo(report.Acknowledged);
      report.InFlight.clear();
      break;
    case 'E':
      report.Errors.push_back(line);
      break;
    default:
      break;
    }
  }
  return report;
}

struct TWriterProcess {
  pid_t Pid = -1;
  int Pipe = -1;
  std::string Output;

  // Reads until the line "R" (the writer has the table open).
  bool WaitReady() {
    char c;
    std::string line;
    while (::read(Pipe, &c, 1) == 1) {
      Output += c;
      if (c == '\n') return line == "R";
      line += c;
    }
    return false;
  }
  // Reads the rest of what the writer said and reaps it.
  void Finish() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(Pipe, buffer, sizeof buffer)) > 0;)
      Output.append(buffer, static_cast<size_t>(n));
    ::close(Pipe);
    ::waitpid(Pid, nullptr, 0);
  }
};

// The second table of the two-table test: the same items as the first, changed in the same
// transactions.
constexpr const char* MirrorTable = "Mirror";

// A writer that makes each step's changes (one to three) to both tables in one transaction,
// restricted to the two or on all tables, until killed.
[[noreturn]] void RunPairWriter(const std::string& directory, int fd, uint32_t seed) {
  try {
    TCrashSide side(directory);
    auto items = side.Cursor();
    auto mirror = side.Cursor(MirrorTable);
    std::mt19937 random(seed);
    std::vector<std::string> names;
    int next = 0;
    Send(fd, "R");
    for (;;) {
      Send(fd, "T");
      if (random() % 2 == 0)
        side.Db.StartTransaction();
      else
        side.Db.StartTransaction(std::vector<std::string>{CrashTable, MirrorTable});
      for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) {
        const TChange change = RandomChange(random, names, "w0n", next);
        Send(fd, "B " + change.Text());
        MakeChange(*items, change);
        MakeChange(*mirror, change);
      }
      side.Db.Commit();
      Send(fd, "A");
    }
  } catch (const std::exception& e) {
    Send(fd, std::string("E ") + e.what());
    ::_exit(3);
  }
}

TWriterProcess StartWriter(const std::string& directory, int writer, uint32_t seed, int count,
                           bool pair = false) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    if (pair) RunPairWriter(directory, ends[1], seed);
    RunWriter(directory, ends[1], writer, seed, count);
  }
  ::close(ends[1]);
  return {pid, ends[0], {}};
}

struct TTally {
  int Trials = 0;
  int MidChange = 0; // killed with a change in flight
  int InFlightKept = 0;
  int Lost = 0;
  int Damaged = 0;
};

// Checks a table against the writers' reports (every item of a writer has its prefix).
void Check(const std::string& directory, const std::vector<TWriterProcess>& writers, TTally& tally,
           const char* table = CrashTable) {
  TCrashSide checker(directory);
  TTableState state = ReadTable(checker, table);
  EXPECT_EQ(state.Problems, std::vector<std::string>{});
  if (!state.Problems.empty()) ++tally.Damaged;
  for (size_t w = 0; w < writers.size(); ++w) {
    const TReport report = Parse(writers[w].Output);
    EXPECT_EQ(report.Errors, std::vector<std::string>{});
    const std::string prefix = "w" + std::to_string(w) + "n";
    TItems own;
    for (const auto& [name, item] : state.Items)
      if (name.rfind(prefix, 0) == 0) own.emplace(name, item);
    TItems whole = report.Acknowledged;
    for (const TChange& change : report.InFlight)
      change.ApplyTo(whole);
    if (!report.InFlight.empty()) ++tally.MidChange;
    if (own == report.Acknowledged) continue;
    if (!report.InFlight.empty() && own == whole) {
      ++tally.InFlightKept;
      continue;
    }
    ++tally.Lost;
    ADD_FAILURE() << "writer " << w << ": the table holds " << own.size() << " items, acknowledged "
                  << report.Acknowledged.size() << " (+ " << report.InFlight.size()
                  << " changes in flight)\n"
                  << writers[w].Output;
  }
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

// Runs trials of `trial` as long as the budget allows; prints the tally.
template <class F> void RunTrials(const char* what, F&& trial) {
  const int wanted = EnvInt("VXDB_KILL_TRIALS", 0);
  const auto budget = std::chrono::seconds(EnvInt("VXDB_KILL_SECONDS", 20));
  const auto start = std::chrono::steady_clock::now();
  std::mt19937 random(static_cast<uint32_t>(EnvInt("VXDB_KILL_SEED", 20261213)));
  TTally tally;
  while (!::testing::Test::HasFailure() &&
         (wanted > 0 ? tally.Trials < wanted : std::chrono::steady_clock::now() - start < budget)) {
    trial(random, tally);
    ++tally.Trials;
  }
  std::printf("%s: %d trials, %d killed with a change in flight (%d kept whole), %d lost, "
              "%d damaged\n",
              what, tally.Trials, tally.MidChange, tally.InFlightKept, tally.Lost, tally.Damaged);
  EXPECT_GT(tally.Trials, 0);
}

void CreateTable(const std::string& directory, const char* table = CrashTable) {
  TCrashSide maker(directory);
  maker.Db.CreateTable(table, CrashItemsStructure());
}

TEST(KillTest, AKilledWriterLosesNoAcknowledgedChangeAndLeavesNoPartialOne) {
  RunTrials("one writer", [](std::mt19937& random, TTally& tally) {
    TTempDir dir;
    const std::string directory = dir.Path().string();
    CreateTable(directory);
    std::vector<TWriterProcess> writers{
        StartWriter(directory, 0, static_cast<uint32_t>(random()), -1)};
    ASSERT_TRUE(writers[0].WaitReady()) << writers[0].Output;
    ::usleep(static_cast<useconds_t>(random() % 40000));
    ::kill(writers[0].Pid, SIGKILL);
    writers[0].Finish();
    Check(directory, writers, tally);
  });
}

// Two writers at once on one table; one is killed, the other goes on (rolling back what the
// dead one left when it next takes the table's locks) and ends by itself.
TEST(KillTest, TwoWritersInTurnOneKilled) {
  RunTrials("two writers", [](std::mt19937& random, TTally& tally) {
    TTempDir dir;
    const std::string directory = dir.Path().string();
    CreateTable(directory);
    std::vector<TWriterProcess> writers{
        StartWriter(directory, 0, static_cast<uint32_t>(random()), -1),
        StartWriter(directory, 1, static_cast<uint32_t>(random()), 30)};
    ASSERT_TRUE(writers[0].WaitReady()) << writers[0].Output;
    ASSERT_TRUE(writers[1].WaitReady()) << writers[1].Output;
    ::usleep(static_cast<useconds_t>(random() % 40000));
    ::kill(writers[0].Pid, SIGKILL);
    writers[0].Finish();
    writers[1].Finish();
    Check(directory, writers, tally);
  });
}

// A writer committing each step to two tables at once, killed: both tables hold the step or
// neither does, and the acknowledged steps are in both.
TEST(KillTest, ACommitOverTwoTablesIsKeptWholeOrNotAtAll) {
  RunTrials("two tables", [](std::mt19937& random, TTally& tally) {
    TTempDir dir;
    const std::string directory = dir.Path().string();
    CreateTable(directory);
    CreateTable(directory, MirrorTable);
    std::vector<TWriterProcess> writers{
        StartWriter(directory, 0, static_cast<uint32_t>(random()), -1, true)};
    ASSERT_TRUE(writers[0].WaitReady()) << writers[0].Output;
    ::usleep(static_cast<useconds_t>(random() % 40000));
    ::kill(writers[0].Pid, SIGKILL);
    writers[0].Finish();
    TTally mirrored;
    Check(directory, writers, tally);
    Check(directory, writers, mirrored, MirrorTable);
    TCrashSide checker(directory);
    const TTableState items = ReadTable(checker);
    const TTableState mirror = ReadTable(checker, MirrorTable);
    if (items.Items != mirror.Items) {
      ++tally.Lost;
      ADD_FAILURE() << "the tables disagree: " << items.Items.size() << " items against "
                    << mirror.Items.size() << "\n"
                    << writers[0].Output;
    }
    tally.Lost += mirrored.Lost;
    tally.Damaged += mirrored.Damaged;
  });
}

} // namespace
} // namespace vx
