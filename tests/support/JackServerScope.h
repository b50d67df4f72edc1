#pragma once
// jackd on its dummy driver (48 kHz, 256-frame periods) under a name of this
// process's own, made the default server of the test while it lasts and
// stopped by its id at the end. Tests that need a driver with input pairs or
// real MIDI ports start one.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

class JackServerScope {
 public:
  explicit JackServerScope(const std::string& prefix) : name_(prefix + std::to_string(getpid())) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      // A test that crashes takes its server with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The server's talk stays out of the test's output.
      if (std::freopen("/dev/null", "w", stdout) && std::freopen("/dev/null", "w", stderr)) {
      }
      // Under ThreadSanitizer the clients of the test often miss a period; a
      // server that runs on without them drops or repeats what their ports
      // carry. A synchronous one waits for them.
#if defined(__SANITIZE_THREAD__)
      execlp("jackd", "jackd", "--no-realtime", "-S", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
             static_cast<char*>(nullptr));
#else
      execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
             static_cast<char*>(nullptr));
#endif
      _exit(127);
    }
    if (pid_ < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      // A server that ends at once (no jackd, the machine's limit of servers
      // reached, no shared memory) ends the wait too.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      jack_status_t status{};
      if (jack_client_t* probe = jack_client_open((prefix + "probe").c_str(), JackNoStartServer, &status)) {
        jack_client_close(probe);
        running_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~JackServerScope() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    unsetenv("JACK_DEFAULT_SERVER");
  }
  JackServerScope(const JackServerScope&) = delete;
  JackServerScope& operator=(const JackServerScope&) = delete;
  bool Running() const { return running_; }
  // Under CI jackd is part of the machine: there, no server is a failure.
  static bool RequiredHere() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
  }

 private:
  std::string name_;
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
