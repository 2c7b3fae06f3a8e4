// Reports of what a page can cause at will: the first of each kind, then counts at most once a
// period, on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "webshell/bounded_report.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Reported {
  std::vector<std::string> lines;
  Clock::time_point now = Clock::time_point{} + 1000h;
  webshell::BoundedReport report{[this](const std::string& line) { lines.push_back(line); }, [this] { return now; },
                                 1min};
};

TEST(BoundedReport, FirstOfEachKindThenCountsAtMostOncePerPeriod) {
  Reported r;
  r.report.report("foreign key", "a call with a foreign key");
  for (int i = 0; i < 1000; ++i) r.report.report("foreign key", "unused");
  r.now += 10s;
  r.report.report("not a call", "a message that is no call");  // a new kind: at once
  for (int i = 0; i < 4; ++i) r.report.report("not a call", "unused");
  r.now += 49s;
  r.report.report("foreign key", "unused");  // 59 s after the first line: still held
  EXPECT_EQ(r.lines, (std::vector<std::string>{"a call with a foreign key", "a message that is no call"}));

  r.now += 1s;
  r.report.report("foreign key", "unused");
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[2], "foreign key: 1002 more; not a call: 4 more in the last 60 s");

  // The next period begins with that line; kinds with nothing held are left out.
  r.now += 30s;
  r.report.report("not a call", "unused");
  r.now += 30s;
  r.report.report("not a call", "unused");
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[3], "not a call: 2 more in the last 60 s");

  // A rare event after a long quiet spell is written with its count at once.
  r.now += 10min;
  r.report.report("foreign key", "unused");
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_EQ(r.lines[4], "foreign key: 1 more in the last 600 s");
}

TEST(BoundedReport, AnHourOfFloodIsAboutALineAMinute) {
  Reported r;
  for (int second = 0; second < 3600; ++second, r.now += 1s)
    for (int i = 0; i < 1000; ++i) r.report.report(i % 2 ? "foreign key" : "not a call", "first");
  EXPECT_EQ(r.lines.size(), 2u + 59u);
  EXPECT_EQ(r.lines.back(), "not a call: 30000 more; foreign key: 30000 more in the last 60 s");
}

TEST(BoundedReport, WhatIsHeldAtTheEndIsWritten) {
  std::vector<std::string> lines;
  Clock::time_point now{};
  {
    webshell::BoundedReport report([&](const std::string& line) { lines.push_back(line); }, [&] { return now; }, 1min);
    report.report("k", "first");
    report.flush();  // nothing held yet
    EXPECT_EQ(lines.size(), 1u);
    report.report("k", "unused");
    now += 5s;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "k: 1 more in the last 5 s"}));
}

}  // namespace
