#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "webshell/read_small_file.h"

namespace webshell {
namespace {

SmallFile outcome(SmallFile::Outcome kind, std::string problem = {}) {
  return SmallFile{kind, {}, std::move(problem)};
}

// The descriptor is closed on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

SmallFile read_small_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a pipe waits for a writer otherwise. O_NOCTTY: a terminal must not
  // become ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return outcome(SmallFile::Outcome::Missing);
    // A socket, or a device file with no device behind it.
    if (error == ENXIO) return outcome(SmallFile::Outcome::NotRegular);
    return outcome(SmallFile::Outcome::Unreadable, std::strerror(error));
  }
  Descriptor file{fd};
  // The opened file itself is judged: a look at the path first could see another file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return outcome(SmallFile::Outcome::Unreadable, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return outcome(SmallFile::Outcome::NotRegular);
  if (st.st_size < 0 || std::uintmax_t(st.st_size) > limit) return outcome(SmallFile::Outcome::TooLarge);

  SmallFile read{SmallFile::Outcome::Read, std::string(limit + 1, '\0'), {}};
  std::size_t filled = 0;
  while (filled < read.bytes.size()) {
    const ssize_t n = ::read(fd, read.bytes.data() + filled, read.bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return outcome(SmallFile::Outcome::Unreadable, std::strerror(errno));
    if (n == 0) break;
    filled += std::size_t(n);
  }
  if (filled > limit) return outcome(SmallFile::Outcome::TooLarge);
  read.bytes.resize(filled);
  return read;
}

}  // namespace webshell
