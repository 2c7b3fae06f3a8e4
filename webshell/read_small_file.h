#pragma once
// Reading a small file that anyone with access to its folder may have replaced: by a named
// pipe, a link to a device or a huge file. Only a regular file of bounded size is read, and
// nothing at the path can block the reader or make it read without end.
#include <cstddef>
#include <filesystem>
#include <string>

namespace webshell {

struct SmallFile {
  enum class Outcome {
    Read,        // `bytes` holds the whole file
    Missing,     // nothing at the path, or a folder on the way is missing
    NotRegular,  // a pipe, a device, a socket, a folder: nothing was read
    TooLarge,    // a regular file of more than the limit
    Unreadable,  // any other failure, described in `problem`
  };
  Outcome outcome = Outcome::Missing;
  std::string bytes;
  std::string problem;
};

// Opens `path` without waiting on it (a link is followed), looks at what the opened handle is,
// and reads at most `limit` + 1 bytes: a file that grows past the limit while it is read is
// too large as well.
SmallFile read_small_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace webshell
