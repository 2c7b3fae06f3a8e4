/*
 * Writes report lines under one mutex. report writes the first line of each kind at once and
 * counts the later ones, write_counts sums those counts into a single line and restarts the
 * period, and the destructor flushes whatever is still held.
 */
#include "webshell/bounded_report.h"

#include <algorithm>

namespace webshell {

BoundedReport::BoundedReport(Sink sink, Clock clock, std::chrono::steady_clock::duration period)
    : sink_(std::move(sink)), clock_(std::move(clock)), period_(period) {}

BoundedReport::~BoundedReport() { flush(); }

void BoundedReport::report(std::string_view kind, std::string_view line) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto now = clock_();
  auto known = std::ranges::find(kinds_, kind, &Kind::name);
  if (known == kinds_.end()) {
    // The period begins with the first line written.
    if (kinds_.empty()) counting_since_ = now;
    kinds_.push_back(Kind{std::string(kind)});
    sink_(std::string(line));
    return;
  }
  ++known->held;
  // Example with a 60 s period: events at 0, 10 and 70 s write the first line, hold one, then at
  // 70 s write "kind: 2 more in the last 70 s". A quiet stretch writes nothing until the next
  // event or a flush.
  if (now - counting_since_ >= period_) write_counts(now);
}

void BoundedReport::flush() {
  std::lock_guard<std::mutex> guard(lock_);
  if (std::ranges::any_of(kinds_, [](const Kind& k) { return k.held > 0; })) write_counts(clock_());
}

void BoundedReport::write_counts(std::chrono::steady_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - counting_since_).count();
  std::string line;
  for (Kind& kind : kinds_) {
    if (kind.held == 0) continue;
    if (!line.empty()) line += "; ";
    line += kind.name + ": " + std::to_string(kind.held) + " more";
    kind.held = 0;
  }
  line += " in the last " + std::to_string(seconds) + " s";
  sink_(line);
  counting_since_ = now;
}

}  // namespace webshell
