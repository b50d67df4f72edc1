#pragma once
// The file layer's fault seam for tests: counts the operations of the layer
// (opens, writes, fsyncs, renames, links, unlinks) and fails or kills the
// process at the Nth of them.
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/OsFile.h"

// The seam's state: one test drives it at a time.
struct Seam {
  static inline int seen = 0;     // operations of the kind counted
  static inline int failAt = 0;   // 0: none
  static inline int killAt = 0;   // 0: none
  static inline bool anyKind = true;
  static inline OsFileOp kind = OsFileOp::kWrite;
  static inline int writes = 0;   // write() and pwrite() calls, whatever is counted
  static inline int poolOpens = 0;  // opens of temporary pool files, whatever is counted
  static inline int error = EIO;  // what the failing operation answers
  static inline std::string failPath;  // non-empty: the first `kind` operation on a path ending so fails

  // Fails the nth operation of one kind.
  static void FailNthOf(OsFileOp op, int n) {
    anyKind = false;
    kind = op;
    failAt = n;
  }
  // Fails the first operation of one kind on a path that ends with `tail`.
  static void FailOn(OsFileOp op, const std::string& tail) {
    kind = op;
    failPath = tail;
  }

  static int Hook(OsFileOp op, const char* path) {
    if (op == OsFileOp::kWrite) ++writes;
    if (op == OsFileOp::kOpen && path && std::strlen(path) > 4 && std::strcmp(path + std::strlen(path) - 4, ".kbt") == 0)
      ++poolOpens;
    if (!failPath.empty() && op == kind && path && std::strlen(path) >= failPath.size() &&
        failPath == path + std::strlen(path) - failPath.size()) {
      failPath.clear();
      return error;
    }
    if (!anyKind && op != kind) return 0;
    ++seen;
    if (killAt && seen == killAt) raise(SIGKILL);
    return failAt && seen == failAt ? error : 0;
  }
};

// Counts (and fails or kills) from its start to its end.
class SeamScope {
 public:
  SeamScope() {
    Seam::seen = Seam::failAt = Seam::killAt = Seam::writes = Seam::poolOpens = 0;
    Seam::anyKind = true;
    Seam::error = EIO;
    Seam::failPath.clear();
    OsFileSetFaultHookForTests(&Seam::Hook);
  }
  ~SeamScope() { OsFileSetFaultHookForTests(nullptr); }
  SeamScope(const SeamScope&) = delete;
  SeamScope& operator=(const SeamScope&) = delete;
};
