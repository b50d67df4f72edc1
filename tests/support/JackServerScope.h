#pragma once
// The one JACK server starter of the tests: jackd on its dummy driver (48 kHz,
// 256-frame periods) under a name of this run's own (the prefix, the process
// id and a count), made the default server of the process while it lasts and
// stopped by its id at the end. A test that stops the server and starts it
// again keeps the name, as a user's server comes back under its own.
//
// A test that only needs a server takes the process's one (ProcessServer);
// ctest runs each test in a process of its own, so each has its own server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// JACK names a client's notification socket after the client alone, not its
// server (/dev/shm/jack_<client>_<uid>_0): runs side by side, each on a server
// of its own, whose clients share a name ("Tarrow", the probes, the peers)
// take each other's sockets, and their clients then fail to open or stop
// hearing from their servers. So the processes that start servers take
// turns: each holds this lock, shared by every run on the machine, from its
// first scope to its last.
class JackTurn {
 public:
  JackTurn() {
    if (Depth()++ > 0) return;
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tarrow-jack-tests.lock";
    Fd() = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Fd() >= 0)
      while (flock(Fd(), LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~JackTurn() {
    if (--Depth() > 0 || Fd() < 0) return;
    close(Fd());  // lets the lock go
    Fd() = -1;
  }
  JackTurn(const JackTurn&) = delete;
  JackTurn& operator=(const JackTurn&) = delete;

 private:
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  static int& Fd() {
    static int fd = -1;
    return fd;
  }
};

class JackServerScope {
 public:
  // start: whether to start it now; a test of a missing server names one and never starts it.
  // realtime: a server at that SCHED_FIFO priority (-R -P), where the system
  // grants it; 0, the tests' usual, runs it without real time.
  explicit JackServerScope(const std::string& prefix, bool start = true, int realtime = 0)
      : name_(prefix + std::to_string(getpid()) + "-" + std::to_string(Count()++)), prefix_(prefix), realtime_(realtime) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    if (start) Start();
  }
  ~JackServerScope() {
    Stop();
    const char* now = std::getenv("JACK_DEFAULT_SERVER");
    if (now && name_ == now) unsetenv("JACK_DEFAULT_SERVER");
  }
  JackServerScope(const JackServerScope&) = delete;
  JackServerScope& operator=(const JackServerScope&) = delete;

  // The rate the server runs at from its next start (48 kHz unless set).
  void SetSampleRate(int rate) { rate_ = std::to_string(rate); }

  // Starts the server and waits until a client can open on it. A server that
  // ends at once is started again until 30 s have passed: the machine's
  // limit of servers (eight) is reached while other runs have theirs. False
  // when jackd cannot be run at all or no server answered in time.
  bool Start() {
    if (running_) return true;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (pid_ <= 0 && !Spawn()) return false;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return false;  // no jackd
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      jack_status_t js{};
      if (jack_client_t* probe = jack_client_open((prefix_ + "probe").c_str(), JackNoStartServer, &js)) {
        jack_client_close(probe);
        running_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
  }
  // Stops the server and waits until its process has ended. A server that
  // is killed leaves its entry in JACK's machine-wide table of servers,
  // which only a server of the same name takes back, and eight such entries
  // keep every later server from starting: it is given long to end by itself.
  void Stop() {
    running_ = false;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 600 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  bool Running() const { return running_; }
  const std::string& Name() const { return name_; }
  // Under CI jackd is part of the machine: there, no server is a failure.
  static bool RequiredHere() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
  }
  // The process's one server, started at the first call; each call makes it
  // the default again (a test may have pointed the process elsewhere).
  static JackServerScope& ProcessServer(const std::string& prefix = "tarrow-") {
    static JackServerScope server(prefix);
    setenv("JACK_DEFAULT_SERVER", server.name_.c_str(), 1);
    return server;
  }

 private:
  bool Spawn() {
    // The arguments are made before the fork: the child of a threaded
    // process only calls what is safe there.
    const std::string priority = std::to_string(realtime_);
    std::vector<const char*> argv = {"jackd"};
    if (realtime_ > 0)
      argv.insert(argv.end(), {"-R", "-P", priority.c_str()});
    else
      argv.push_back("--no-realtime");
    // Under ThreadSanitizer the clients of the test often miss a period; a
    // server that runs on without them drops or repeats what their ports
    // carry. A synchronous one waits for them.
#if defined(__SANITIZE_THREAD__)
    argv.push_back("-S");
#endif
    argv.insert(argv.end(), {"-n", name_.c_str(), "-d", "dummy", "-r", rate_.c_str(), "-p", "256", nullptr});
    pid_ = fork();
    if (pid_ == 0) {
      // A test that crashes takes its server with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The server's talk stays out of the test's output.
      if (std::freopen("/dev/null", "w", stdout) && std::freopen("/dev/null", "w", stderr)) {
      }
      execvp("jackd", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    return pid_ > 0;
  }
  static std::atomic<int>& Count() {
    static std::atomic<int> count{0};
    return count;
  }
  JackTurn turn_;  // first: taken before the server starts, let go after it stopped
  std::string name_, prefix_;
  int realtime_ = 0;
  std::string rate_ = "48000";
  pid_t pid_ = -1;
  bool running_ = false;
};

// Ends the test when the server did not start: a failure under CI, a skip elsewhere.
#define TARROW_REQUIRE_JACK_SERVER(server)                                         \
  do {                                                                            \
    if (!(server).Running()) {                                                    \
      if (JackServerScope::RequiredHere()) FAIL() << "no jackd could be started"; \
      GTEST_SKIP() << "no jackd could be started";                                \
    }                                                                             \
  } while (0)
