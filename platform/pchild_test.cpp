/*
 * Runs small shell scripts through PRunChild and checks the lines, their times, the exit code and
 * the resource figures, then the start folder and the two ways a start can fail.
 */
#include "platform/pchild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const PChildRun& run) {
  std::vector<std::string> texts;
  for (const PChildLine& line : run.lines) texts.push_back(line.text);
  return texts;
}

TEST(PChild, GivesBothStreamsLineByLineTheExitCodeAndThePeak) {
  // The sleep sets the second line apart in time from the first; the last
  // line has no line end.
  const PChildRun run = PRunChild(
      {"/bin/sh", "-c", "echo one; sleep 0.2; echo two >&2; printf \"$BENCH_VALUE\"; exit 3"},
      {"BENCH_VALUE=three"}, "");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(Texts(run), (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_EQ(run.lines.size(), 3u);
  // The limit lies below the 0.2 seconds slept, because the first line may be read a little late.
  EXPECT_GE(run.lines[1].seconds - run.lines[0].seconds, 0.15);
  EXPECT_GE(run.seconds, run.lines[2].seconds);
  EXPECT_GT(run.peakResidentKb, 0);
  EXPECT_GE(run.cpuSeconds, 0);
  EXPECT_LT(run.cpuSeconds, run.seconds);  // it mostly slept

  const PChildRun busy =
      PRunChild({"/bin/sh", "-c", "i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done"}, {}, "");
  EXPECT_GT(busy.cpuSeconds, 0.01);
}

TEST(PChild, StartsInTheFolderAndReportsAProgramThatCannotStart) {
  const PChildRun inFolder = PRunChild({"/bin/sh", "-c", "pwd"}, {}, "/tmp");
  EXPECT_EQ(Texts(inFolder), std::vector<std::string>{"/tmp"});

  // Here the fork succeeds and the child exits with 127 after execve fails; an empty argv returns
  // before the fork and keeps the default -1.
  EXPECT_EQ(PRunChild({"/nonexistent/program"}, {}, "").exitCode, 127);
  EXPECT_EQ(PRunChild({}, {}, "").exitCode, -1);
}

}  // namespace
