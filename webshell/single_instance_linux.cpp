// Single instance on Linux: an flock()ed lock file marks the running instance (the kernel
// drops the lock when the process dies, so a crash leaves nothing that blocks the next
// start) and a Unix socket beside it receives the hand-over. Both live in a folder that only
// this user can have: the private runtime folder, or one in the user's state folder. The
// socket is served from GLib's default main context, so the callback runs on the main
// thread between events of the loop.
#include <fcntl.h>
#include <pwd.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "webshell/app.h"
#include "webshell/single_instance.h"

namespace webshell {
namespace {

// Larger messages are dropped unread: no command line comes near it, and the first
// instance must not buffer whatever a misbehaving client sends.
constexpr std::uint32_t MAX_PAYLOAD = 1u << 20;
constexpr std::size_t MAX_CONNECTIONS = 8;
// Frame: data id and payload length (both 32-bit, host order: both ends are this
// machine), then the payload. The receiver answers one byte once the callback returned.
constexpr std::size_t HEADER_SIZE = 8;
constexpr char ACK = 1;

bool private_dir(const std::string& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// Makes `path` a folder of ours that nobody else may enter. A folder of ours with a looser
// mode is tightened; anything else in its place (another user's folder, a link) fails.
bool make_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

// $XDG_RUNTIME_DIR when it is what it should be (ours, mode 0700). Otherwise a folder in the
// user's own state folder, which no other user can create first; it is named after the host,
// so that a home folder shared by several machines gives each its own.
Result<std::string> runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && private_dir(xdg, true))
    return std::string(xdg);
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') state = xdg;
  else if (std::string home = home_dir(); !home.empty()) state = home + "/.local/state";
  else return fail("single instance: no runtime folder and no home folder");
  std::error_code ec;
  std::filesystem::create_directories(state, ec);
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
  const std::string dir = state + "/webshell-runtime-" + host;
  if (!make_private_dir(dir)) return fail("single instance: " + dir + " is not a private folder of this user");
  return dir;
}

// Where a socket named `name` in the folder `dir` is bound or reached. An address holds at
// most 107 bytes, fewer than the folder's path may have (a long home folder or host name), so
// a longer path goes through the folder's descriptor: "/proc/self/fd/N/name" names the same
// file without spelling the folder out, and unlike a change of the working folder it leaves
// the process's other threads alone.
class SocketAddress {
 public:
  SocketAddress(const std::string& dir, const std::string& name) {
    addr_.sun_family = AF_UNIX;
    std::string path = dir + "/" + name;
    if (path.size() >= sizeof(addr_.sun_path)) {
      dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd_ < 0) return;
      path = "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + name;
      if (path.size() >= sizeof(addr_.sun_path)) return;
    }
    std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
    valid_ = true;
  }
  ~SocketAddress() {
    if (dir_fd_ >= 0) ::close(dir_fd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  explicit operator bool() const { return valid_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof(addr_); }

 private:
  sockaddr_un addr_{};
  int dir_fd_ = -1;  // kept open while the address is in use
  bool valid_ = false;
};

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

std::string current_dir() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.c_str());
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// This process's command line as the kernel keeps it, program path first.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// The running instance's side: the guard, the listening socket and the open connections.
class InstanceServer {
 public:
  InstanceServer(AppCore& core, SecondInstanceCallback callback, int lock_fd, std::string watch_name)
      : core_(core), callback_(std::move(callback)), lock_fd_(lock_fd), watch_name_(std::move(watch_name)) {}

  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  ~InstanceServer() {
    for (auto& [fd, connection] : connections_) {
      g_source_remove(connection.watch);
      g_source_remove(connection.deadline);
      ::close(fd);
    }
    if (listen_watch_) g_source_remove(listen_watch_);
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      // Still holding the lock, so the path is ours to remove.
      ::unlink(socket_path_.c_str());
    }
    ::close(lock_fd_);
  }

  // Failures here leave a guarded instance that nobody can reach: later launches give up
  // after their tries and end, as they do while this instance is still starting.
  void listen(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    SocketAddress addr(dir, name);
    if (!addr) return;
    // A socket file left by a crashed instance; whoever holds the lock owns the path.
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (::bind(fd, addr.get(), addr.size()) != 0) {
      ::close(fd);
      return;
    }
    socket_path_ = path;
    listen_fd_ = fd;
    ::chmod(path.c_str(), 0600);
    if (::listen(fd, 8) != 0) return;
    listen_watch_ = g_unix_fd_add(fd, G_IO_IN, &InstanceServer::on_accept, this);
    name_source(listen_watch_);
  }

 private:
  struct Connection {
    guint watch = 0;
    guint deadline = 0;
    std::uint64_t serial = 0;  // order of acceptance
    std::string data;
  };
  struct DeadlineTag {
    InstanceServer* server;
    int fd;
  };

  void name_source(guint id) {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, id))
      g_source_set_name(source, watch_name_.c_str());
  }

  static gboolean on_accept(gint, GIOCondition, gpointer self) {
    auto* server = static_cast<InstanceServer*>(self);
    for (;;) {
      int fd = ::accept4(server->listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      if (!peer_is_same_user(fd)) {
        ::close(fd);
        continue;
      }
      // A later launch is always served: the connection that has waited longest makes room.
      if (server->connections_.size() >= MAX_CONNECTIONS) server->drop_oldest();
      Connection& connection = server->connections_[fd];
      connection.serial = server->next_serial_++;
      connection.watch = g_unix_fd_add(fd, G_IO_IN, &InstanceServer::on_readable, server);
      server->name_source(connection.watch);
      // A client that stalls is dropped rather than held forever.
      auto* tag = new DeadlineTag{server, fd};
      connection.deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, SECOND_INSTANCE_TIMEOUT_MS,
                                               &InstanceServer::on_deadline, tag,
                                               [](gpointer p) { delete static_cast<DeadlineTag*>(p); });
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_deadline(gpointer p) {
    auto* tag = static_cast<DeadlineTag*>(p);
    auto it = tag->server->connections_.find(tag->fd);
    if (it != tag->server->connections_.end()) {
      g_source_remove(it->second.watch);
      ::close(tag->fd);
      tag->server->connections_.erase(it);
    }
    return G_SOURCE_REMOVE;
  }

  void drop_oldest() {
    auto oldest = std::min_element(connections_.begin(), connections_.end(),
                                   [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
    g_source_remove(oldest->second.watch);
    g_source_remove(oldest->second.deadline);
    ::close(oldest->first);
    connections_.erase(oldest);
  }

  // Drops a connection from within its own read watch (which the caller then removes by
  // returning G_SOURCE_REMOVE).
  void drop(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    g_source_remove(it->second.deadline);
    ::close(fd);
    connections_.erase(it);
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer self) {
    auto* server = static_cast<InstanceServer*>(self);
    auto it = server->connections_.find(fd);
    if (it == server->connections_.end()) return G_SOURCE_REMOVE;
    std::string& data = it->second.data;

    char chunk[4096];
    bool closed = false;
    for (;;) {
      ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
      if (n > 0) {
        data.append(chunk, std::size_t(n));
        if (data.size() > HEADER_SIZE + MAX_PAYLOAD) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      closed = true;  // end of stream or a socket error
      break;
    }

    std::uint32_t data_id = 0;
    std::uint32_t length = 0;
    if (data.size() >= HEADER_SIZE) {
      std::memcpy(&data_id, data.data(), 4);
      std::memcpy(&length, data.data() + 4, 4);
      if (length > MAX_PAYLOAD) {
        server->drop(fd);
        return G_SOURCE_REMOVE;
      }
    }
    if (data.size() < HEADER_SIZE || data.size() < HEADER_SIZE + length) {
      if (!closed) return G_SOURCE_CONTINUE;
      server->drop(fd);  // the client went away before sending a whole message
      return G_SOURCE_REMOVE;
    }

    auto message = decode_second_instance_payload(data_id, std::string_view(data).substr(HEADER_SIZE, length));
    // Take the connection out before the callback, which may do anything with the app,
    // this server included; nothing below touches the server again.
    g_source_remove(it->second.deadline);
    server->connections_.erase(it);
    SecondInstanceCallback callback = server->callback_;
    if (message && callback) callback(server->core_.handle(), std::move(message->args), std::move(message->cwd));
    // Answer once handled, so the later launch waits no longer than it has to.
    (void)::send(fd, &ACK, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    return G_SOURCE_REMOVE;
  }

  AppCore& core_;
  SecondInstanceCallback callback_;
  int lock_fd_;
  std::string watch_name_;
  int listen_fd_ = -1;
  guint listen_watch_ = 0;
  std::string socket_path_;
  std::map<int, Connection> connections_;
  std::uint64_t next_serial_ = 0;
};

enum class Guard { First, Later };

Result<Guard> take_guard(const std::string& lock_path, int& lock_fd) {
  lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return fail("single instance: cannot open " + lock_path + ": " + std::strerror(errno));
  int rc;
  do rc = ::flock(lock_fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return Guard::First;
  const int err = errno;
  ::close(lock_fd);
  lock_fd = -1;
  if (err == EWOULDBLOCK) return Guard::Later;
  return fail("single instance: cannot lock " + lock_path + ": " + std::strerror(err));
}

bool deliver(const std::string& dir, const std::string& name, const std::string& frame) {
  SocketAddress addr(dir, name);
  if (!addr) return false;
  for (int attempt = 0; attempt < SECOND_INSTANCE_TRIES; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{SECOND_INSTANCE_TIMEOUT_MS / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (::connect(fd, addr.get(), addr.size()) == 0) {
      bool sent = peer_is_same_user(fd) && write_all(fd, frame.data(), frame.size());
      if (sent) {
        // Wait for the receipt like a synchronous send with a time-out; its absence
        // changes nothing.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(SECOND_INSTANCE_TIMEOUT_MS)) > 0) {
          char ack = 0;
          (void)::recv(fd, &ack, 1, 0);
        }
      }
      ::close(fd);
      return sent;
    }
    ::close(fd);
    std::this_thread::sleep_for(SECOND_INSTANCE_RETRY_DELAY);
  }
  return false;
}

}  // namespace

bool hand_over_to_running_instance(std::string_view identifier) {
  auto dir = runtime_dir();
  if (!dir) return false;
  const auto names = single_instance_names(identifier);
  const std::string payload = encode_second_instance_payload(current_dir(), own_arguments());
  std::string frame(HEADER_SIZE, '\0');
  const std::uint32_t data_id = SECOND_INSTANCE_DATA_ID;
  const auto length = std::uint32_t(payload.size());
  std::memcpy(frame.data(), &data_id, 4);
  std::memcpy(frame.data() + 4, &length, 4);
  frame += payload;
  return deliver(*dir, names.endpoint, frame);
}

Result<void> claim_single_instance(App& app, SecondInstanceCallback callback) {
  const std::string& identifier = app.context().config.identifier;
  // Never unguarded: without a private place to meet, the start fails.
  auto dir = runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  const auto names = single_instance_names(identifier);

  int lock_fd = -1;
  auto guard = take_guard(*dir + "/" + names.guard, lock_fd);
  if (!guard) return std::unexpected(guard.error());
  if (*guard == Guard::Later) {
    (void)hand_over_to_running_instance(identifier);
    app.core().exit_cleanup();
    std::fflush(nullptr);
    std::_Exit(0);
  }
  auto server = std::make_shared<InstanceServer>(app.core(), std::move(callback), lock_fd, names.title);
  server->listen(*dir, names.endpoint);
  app.resources().add(std::move(server));
  return {};
}

}  // namespace webshell
