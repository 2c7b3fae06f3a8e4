#pragma once
// Lines about events that a page can cause at will (calls refused by the bridge), written in
// bounded volume so that a page cannot fill the session's journal: the first event of each
// kind is written at once, the rest are counted, and the counts go out in one line at most
// once a period. What is still counted at the end goes out when the report is destroyed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

class BoundedReport {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sink = std::function<void(const std::string& line)>;

  // `sink` writes one line (without its newline).
  explicit BoundedReport(Sink sink, Clock clock = &std::chrono::steady_clock::now,
                         std::chrono::steady_clock::duration period = std::chrono::minutes(1));
  ~BoundedReport();
  BoundedReport(const BoundedReport&) = delete;
  BoundedReport& operator=(const BoundedReport&) = delete;

  // One event of `kind`; `line` describes it and is written only for the first of its kind.
  // Kinds are the caller's few fixed names, never text from a page.
  void report(std::string_view kind, std::string_view line);
  // Writes the counts held back so far, if any, whatever the time.
  void flush();

 private:
  struct Kind {
    std::string name;
    std::uint64_t held = 0;  // events since the last line that counted them
  };
  void write_counts(std::chrono::steady_clock::time_point now);

  Sink sink_;
  Clock clock_;
  std::chrono::steady_clock::duration period_;
  std::mutex lock_;
  std::vector<Kind> kinds_;
  // When the counts began: the first line written, or the last line of counts.
  std::chrono::steady_clock::time_point counting_since_{};
};

}  // namespace webshell
