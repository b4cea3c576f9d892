/*
 * Compiles HLSL entries in a child process and keeps good results on disk. The function that
 * ProcessCompiler returns builds a key from the request and the program's version text and tries
 * ReadCache first. On a miss, Run sends the encoded request to the child's standard input and
 * collects the reply from its standard output. The decoded reply becomes either an error text or a
 * result, and a result is written back under the same key. A cache hit starts no process.
 */
#include "engine/effects/hlsl_compiler.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/effects/hlsl_wire.h"
#include "platform/fs.h"

extern char** environ;

namespace engine::effects {
namespace {

// Counts successful spawns only; atomic, so compilers on several threads may add to it.
std::atomic<uint64_t> g_starts{0};

// The monotonic clock keeps Run's deadline in place when the system time is set. For example, 2 s
// and 345678901 ns give 2345.
int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string Message(const HlslRequest& r, const std::string& text) {
  return FormatMessage({r.file, 1}, "X3501", "'" + r.entry + "' (" + r.profile + "): " + text);
}

// Runs the program with the request on its input; the reply's bytes or an error.
bool Run(const CompileProgramOptions& o, const std::string& program, const std::vector<uint8_t>& request,
         std::vector<uint8_t>& reply, std::string& error) {
  int input[2], output[2];
  // Sockets rather than pipes, since send and recv below need them. Close-on-exec keeps the
  // parent's ends out of the child, while the copies that adddup2 makes on 0 and 1 stay open
  // there.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    error = "cannot make a channel";
    return false;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0) {
    close(input[0]);
    close(input[1]);
    error = "cannot make a channel";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[1], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{program};
  args.insert(args.end(), o.arguments.begin(), o.arguments.end());
  args.insert(args.end(), {"--cpu-seconds", std::to_string(o.cpuSeconds), "--memory-mb", std::to_string(o.memoryMb)});
  // argv points into the strings of args, so args must not change from here until the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn takes a path and does not search PATH, so a bare name is looked up in the working
  // directory.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop the child's ends: while it still held output[1], recv would never see
  // the end of the reply.
  close(input[1]);
  close(output[1]);
  if (spawned != 0) {
    close(input[0]);
    close(output[0]);
    error = "cannot start the compile program";
    return false;
  }
  ++g_starts;
  size_t written = 0;
  bool inputOpen = true, ok = true;
  const int64_t deadline = NowMs() + o.wallMilliseconds;
  uint8_t buffer[65536];
  // Writing and reading share one loop, because a child blocked on a full output and a parent
  // blocked on a full input would wait for each other. The time left is worked out anew each
  // round, so many short waits cannot add up past the deadline.
  while (true) {
    pollfd fds[2] = {{output[0], POLLIN, 0}, {input[0], static_cast<short>(inputOpen ? POLLOUT : 0), 0}};
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      error = "the compile program took too long";
      ok = false;
      break;
    }
    if (poll(fds, inputOpen ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      error = "waiting for the compile program failed";
      ok = false;
      break;
    }
    if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // MSG_NOSIGNAL makes a closed reader an error here instead of a SIGPIPE, which by default
      // would end the engine.
      const ssize_t n = send(input[0], request.data() + written, request.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = request.size();  // it stopped reading
      if (written == request.size()) {
        // Gives the child its end of input while the reply channel stays open.
        shutdown(input[0], SHUT_WR);
        inputOpen = false;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(output[0], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        break;
      }
      reply.insert(reply.end(), buffer, buffer + n);
      // Checked after each piece, so the buffer passes the limit by at most 65536 bytes.
      if (reply.size() > wire::kMaxReply) {
        error = "the compile program's reply is too long";
        ok = false;
        break;
      }
    }
  }
  close(input[0]);
  close(output[0]);
  if (!ok) kill(pid, SIGKILL);
  int status = 0;
  // The child is reaped after a kill too, or it would stay behind as a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ok) return false;
  if (WIFSIGNALED(status)) {
    error = "the compile program ended with signal " + std::to_string(WTERMSIG(status));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the compile program failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return false;
  }
  return true;
}

// False means a miss for whatever reason, and the caller then compiles. The size is tested before
// reading so that an oversized file is not loaded; the 64 spare bytes cover the 24-byte entry
// header (4 + 8 + 4 + 8).
bool ReadCache(uint64_t key, wire::Reply& reply) {
  const std::string path = CacheEntryPath(key);
  auto host = platform::fs::ResolveInOverlay(path);
  if (!host) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(*host, ec);
  if (ec || size > wire::kMaxReply + 64) return false;
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) return false;
  auto decoded = wire::DecodeCacheEntry(bytes, key);
  if (!decoded) return false;
  reply = std::move(*decoded);
  return true;
}

}  // namespace

std::string DefaultCompileProgram() {
  if (const char* env = std::getenv("VALTORIA_EFFECT_COMPILER"); env && *env) return env;
#ifdef VALTORIA_EFFECT_COMPILER
  return VALTORIA_EFFECT_COMPILER;
#else
  return "valtoria_effect_compiler";
#endif
}

uint64_t CompileProgramStarts() { return g_starts; }

std::string CacheEntryPath(uint64_t key) {
  // Sixteen hex digits with leading zeros: key 0xab gives "cache/effects/00000000000000ab.fxc".
  char name[40];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
  return std::string("cache/effects/") + name + ".fxc";
}

std::string CompileProgramVersion(const std::string& program) {
  struct stat st{};
  if (stat(program.c_str(), &st) != 0) return "wire 1 missing";
  // A rebuilt program gets a new size or time and so new keys, which leaves its old entries
  // unused. Changing the "wire 1" text does the same for every entry.
  return "wire 1 " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

HlslCompiler ProcessCompiler(const CompileProgramOptions& options) {
  return [options](const HlslRequest& request, HlslResult& result, std::string& error) {
    const std::string program = options.program.empty() ? DefaultCompileProgram() : options.program;
    std::string version = CompileProgramVersion(program);
    // The extra arguments are part of the key, but the time and memory limits are not.
    for (const std::string& a : options.arguments) version += " " + a;
    const uint64_t key = wire::RequestKey(request, version);
    wire::Reply reply;
    if (options.useCache && ReadCache(key, reply)) {
      result = std::move(reply.result);
      return true;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!Run(options, program, wire::EncodeRequest(request), bytes, why)) {
      error = Message(request, why);
      return false;
    }
    auto decoded = wire::DecodeReply(bytes);
    if (!decoded) {
      error = Message(request, "the compile program gave a bad reply");
      return false;
    }
    if (!decoded->ok) {
      // The front end's own message; its lines already name file and line.
      std::string text = decoded->message;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      error = text.empty() ? Message(request, "compiling failed") : text;
      return false;
    }
    // Only successful replies get this far, so a failed compile is run again next time. The
    // outcome of the write is not looked at, as a lost entry costs only another compile.
    if (options.useCache) platform::fs::ReplaceWriteBytes(CacheEntryPath(key), wire::EncodeCacheEntry(key, *decoded));
    result = std::move(decoded->result);
    return true;
  };
}

}  // namespace engine::effects
