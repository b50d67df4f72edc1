/*
 * Runs a private jackd as a child process for as long as the object lives. The constructor sets
 * JACK_DEFAULT_SERVER, forks, and tries to connect for up to 20 seconds; Running() is true only if
 * a probe client got through, so ask it before opening clients. The variable stays set until the
 * destructor, which leads clients opened meanwhile to this server.
 */
#pragma once
// jackd on its dummy driver under a name of this process's own, for the
// tests that need a driver with input pairs; stopped by its id at the end.
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

class JackServerScope {
 public:
  JackServerScope() : name_("tarrow-record-" + std::to_string(getpid())) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      if (std::freopen("/dev/null", "w", stdout) && std::freopen("/dev/null", "w", stderr)) {
      }
      execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
             static_cast<char*>(nullptr));
      // _exit skips the exit handlers and buffers inherited from the test process.
      _exit(127);
    }
    if (pid_ < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // Already reaped, so the destructor must not signal this id.
        pid_ = -1;  // ended at once: no server here
        return;
      }
      jack_status_t status{};
      // JackNoStartServer keeps the probe from starting a server itself.
      if (jack_client_t* probe = jack_client_open("tarrow_record_probe", JackNoStartServer, &status)) {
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
      // Zero means still running after about 5 seconds (50 times 100 ms); a child reaped in the
      // loop gives -1 here.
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

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool running_ = false;
};
