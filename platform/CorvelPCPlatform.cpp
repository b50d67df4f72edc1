/*
 * Implements the platform layer that the rest of the program reaches through one global object:
 * memory, locks, shared memory, file mapping, handles, text conversion, byte order, maths and
 * random numbers. Most calls pass straight to the Os functions or the C library and keep no state
 * here; the object itself owns one block of scratch pages. EnsureCreated makes the object on first
 * use and the base destructor clears the global pointer again. Memory comes from two families,
 * heap blocks and pages, and each must go back through its own release call.
 */
#include "platform/CorvelPCPlatform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "os/OsClock.h"
#include "os/OsMemory.h"
#include "platform/CorvelHandle.h"

CCorvelPlatform* gCorvelPlatform = nullptr;

// Clearing the pointer here lets a later EnsureCreated build a new platform instead of finding a
// dead one.
CCorvelPlatform::~CCorvelPlatform() { gCorvelPlatform = nullptr; }

namespace {
constexpr uint32_t kHandleGrowthStep = 16;

// The C library's generator is left alone: Random32 keeps a private 15-bit
// generator of the classic linear-congruential kind, re-seeded on every call.
uint32_t Rand15(uint32_t seed) {
  // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The result is taken from
  // bits 16 to 30 because the low bits of such a generator repeat quickly. Seed 1 gives 2745024,
  // and shifted right by 16 that is 41.
  seed = seed * 214013u + 2531011u;
  return (seed >> 16) & 0x7FFFu;
}
}  // namespace

CCorvelPCPlatform::CCorvelPCPlatform() {
  // One I/O block of pages, held for the life of the platform; the destructor returns it with
  // OsFreePages, the counterpart of this call.
  scratch_ = OsAllocPages(kIoBlockSize);
  // The monotonic clock counts nanoseconds: one thousand ticks a microsecond.
  ticksPerMicrosecond_ = static_cast<double>(static_cast<float>(1e9) * static_cast<float>(1e-6));
}

CCorvelPCPlatform::~CCorvelPCPlatform() { OsFreePages(scratch_); }

void CCorvelPCPlatform::EnsureCreated() {
  // Callers reach the object through the base pointer. Once it is set, further calls do nothing.
  if (!gCorvelPlatform) gCorvelPlatform = new CCorvelPCPlatform();
}

uint64_t CCorvelPCPlatform::GetAvailablePhysicalMemory() { return OsAvailablePhysicalMemory(); }
uint64_t CCorvelPCPlatform::GetTotalPhysicalMemory() { return OsTotalPhysicalMemory(); }

uint64_t CCorvelPCPlatform::GetMicroseconds(uint64_t* out) {
  const uint64_t t = OsMicroseconds();
  // The time is both stored and returned; out may be null when only the return value is wanted.
  if (out) *out = t;
  return t;
}

uint32_t CCorvelPCPlatform::GetIoBlockSize() { return kIoBlockSize; }

int CCorvelPCPlatform::HasSSE() {
#if defined(__x86_64__) || defined(__i386__)
  // Asked of the processor at run time; builds for other architectures answer 0 without asking.
  return __builtin_cpu_supports("sse") ? 1 : 0;
#else
  return 0;
#endif
}

int CCorvelPCPlatform::GetProcessorCount() { return OsProcessorCount(); }

void CCorvelPCPlatform::InitLock(CorvelLockRecord* lock) { OsLockInit(lock); }
void CCorvelPCPlatform::DeleteLock(CorvelLockRecord* lock) { OsLockDelete(lock); }
void CCorvelPCPlatform::EnterLock(CorvelLockRecord* lock) { OsLockEnter(lock); }
void CCorvelPCPlatform::LeaveLock(CorvelLockRecord* lock) { OsLockLeave(lock); }
bool CCorvelPCPlatform::TryEnterLock(CorvelLockRecord* lock) { return OsLockTryEnter(lock); }
void CCorvelPCPlatform::Sleep(uint32_t milliseconds) { OsSleepMilliseconds(milliseconds); }

void* CCorvelPCPlatform::Alloc(uint32_t bytes) {
  void* p = nullptr;
  // Blocks are aligned to 16 bytes. A request for 0 bytes is raised to 16, so that a null result
  // means failure and nothing else.
  if (posix_memalign(&p, 16, bytes ? bytes : 16) != 0) return nullptr;
  return p;
}

void* CCorvelPCPlatform::AllocBlock(uint32_t bytes) { return Alloc(bytes); }
// Takes blocks from Alloc and AllocBlock only. Memory from AllocPages and AllocLargeBlock goes
// back through FreePages.
void CCorvelPCPlatform::Free(void* block) { std::free(block); }
void* CCorvelPCPlatform::AllocPages(uint32_t bytes) { return OsAllocPages(bytes); }
void* CCorvelPCPlatform::AllocLargeBlock(uint32_t bytes) { return OsAllocPages(bytes); }
int CCorvelPCPlatform::FreePages(void* block) { return OsFreePages(block); }

bool CCorvelPCPlatform::CreateSharedMemory(intptr_t* mapping, void** view, const char* name, uint32_t bytes) {
  return OsCreateSharedMemory(mapping, view, name, bytes);
}

bool CCorvelPCPlatform::CreateZeroedSharedMemory(intptr_t* mapping, void** view, const char* name, uint32_t bytes) {
  const bool ok = CreateSharedMemory(mapping, view, name, bytes);
  // Clears the whole requested size, and only after success, since the view can't be relied on
  // otherwise.
  if (ok) std::memset(*view, 0, bytes);
  return ok;
}

bool CCorvelPCPlatform::OpenSharedMemory(intptr_t* mapping, void** view, const char* name) {
  return OsOpenSharedMemory(mapping, view, name);
}

void CCorvelPCPlatform::CloseSharedMemory(intptr_t mapping, void* view) { OsCloseSharedMemory(mapping, view); }

bool CCorvelPCPlatform::MapFileReadOnly(const std::filesystem::path& path, void** view, CorvelMappedFile* record) {
  return OsMapFileReadOnly(path, view, record);
}

void CCorvelPCPlatform::UnmapFile(void* view, CorvelMappedFile* record) { OsUnmapFile(view, record); }

// A null source gives a handle of size 0. The new handle is returned even when it isn't valid, in
// which case nothing was copied, so the caller checks IsValid. The caller owns the result.
CCorvelHandle* CCorvelPCPlatform::NewHandleCopy(CCorvelHandle* source) {
  const uint32_t size = source ? source->GetSize() : 0;
  auto* h = new CCorvelPtrHandle(size, kHandleGrowthStep);
  if (h->IsValid() && size) std::memcpy(h->GetData(), source->GetData(), size);
  return h;
}

CCorvelHandle* CCorvelPCPlatform::NewHandleOver(void* data, uint32_t bytes) { return new CCorvelPtrHandle(data, bytes); }
CCorvelHandle* CCorvelPCPlatform::NewHandle(uint32_t bytes) { return new CCorvelPtrHandle(bytes, kHandleGrowthStep); }
CCorvelHandle* CCorvelPCPlatform::NewPtrHandle(uint32_t bytes) { return NewHandle(bytes); }

void CCorvelPCPlatform::CopyBytes(void* destination, const void* source, uint32_t bytes) {
  // memmove allows the two ranges to overlap, which MoveBytes depends on. The test for zero keeps
  // null pointers away from the library when there is nothing to copy.
  if (bytes) std::memmove(destination, source, bytes);
}
void CCorvelPCPlatform::ZeroBytes(void* destination, uint32_t bytes) {
  if (bytes) std::memset(destination, 0, bytes);
}
void CCorvelPCPlatform::MoveBytes(void* destination, const void* source, uint32_t bytes) {
  CopyBytes(destination, source, bytes);
}

// Fills exactly n units: the text, then zeros. With n = 4, "ab" becomes a, b, 0, 0, while "abcd"
// fills the field and leaves no terminator, so a reader must bound its scan by n.
void CCorvelPCPlatform::CopyWideN(char16_t* destination, const char16_t* source, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && source[i]; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = 0;
}

void CCorvelPCPlatform::CopyNarrowN(char* destination, const char* source, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && source[i]; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = 0;
}

void CCorvelPCPlatform::CopyWide(char16_t* destination, const char16_t* source) {
  // The assignment comes before the test, so the terminator is copied too. The destination must
  // have room for it.
  while ((*destination++ = *source++) != 0) {
  }
}

void CCorvelPCPlatform::CopyNarrow(char* destination, const char* source) { std::strcpy(destination, source); }

uint32_t CCorvelPCPlatform::WideLength(const char16_t* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

uint32_t CCorvelPCPlatform::NarrowLength(const char* s) { return static_cast<uint32_t>(std::strlen(s)); }

uint32_t CCorvelPCPlatform::Utf8ToWide(char16_t* destination, const char* source, uint32_t capacity) {
  return CorvelUtf8ToWide(destination, source, capacity);
}

// Converts zero-terminated UTF-8 to UTF-16. The capacity counts 16-bit units and must include the
// terminator; an empty source gives 1. The answer is 0 for malformed input or too little room, and
// units written before the failure stay in the destination.
uint32_t CorvelUtf8ToWide(char16_t* destination, const char* source, uint32_t capacity) {
  const auto* s = reinterpret_cast<const uint8_t*>(source);
  uint32_t out = 0;
  for (;;) {
    uint32_t cp;
    const uint8_t c = *s;
    int extra;
    // The lead byte gives the first bits and the number of bytes to follow. For C3 A9 the lead
    // leaves 3 with one byte to come, and the loop below makes (3 << 6) | 0x29 = 0xE9.
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else return 0;
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      // A string cut off inside a character fails here on its terminator, so the loop doesn't read
      // past the end.
      if ((*s & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (*s & 0x3F);
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp >= 0x10000) {
      if (cp > 0x10FFFF || out + 2 > capacity) return 0;
      // Splits the 20 bits left into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      destination[out++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      destination[out++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (out + 1 > capacity) return 0;
      destination[out++] = static_cast<char16_t>(cp);
    }
    if (cp == 0) return out;
  }
}

// Converts zero-terminated UTF-16 to UTF-8 and answers the bytes written, terminator included, or
// 0 for an unpaired surrogate or too little room.
uint32_t CCorvelPCPlatform::WideToUtf8(char* destination, const char16_t* source, uint32_t capacity) {
  uint32_t out = 0;
  for (uint32_t i = 0;; ++i) {
    uint32_t cp = source[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const uint32_t lo = source[i + 1];
      // A high surrogate at the very end meets the terminator here and is refused, so nothing
      // beyond it is read.
      if (lo < 0xDC00 || lo > 0xDFFF) return 0;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return 0;
    }
    uint8_t buf[4];
    uint32_t len;
    if (cp < 0x80) { buf[0] = static_cast<uint8_t>(cp); len = 1; }
    else if (cp < 0x800) { buf[0] = static_cast<uint8_t>(0xC0 | (cp >> 6)); buf[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F)); len = 2; }
    else if (cp < 0x10000) {
      buf[0] = static_cast<uint8_t>(0xE0 | (cp >> 12)); buf[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F)); len = 3;
    } else {
      buf[0] = static_cast<uint8_t>(0xF0 | (cp >> 18)); buf[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)); buf[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F)); len = 4;
    }
    // Each character is built in buf first, so one that doesn't fit is never written in part.
    if (out + len > capacity) return 0;
    std::memcpy(destination + out, buf, len);
    out += len;
    if (cp == 0) return out;
  }
}

// Zeroes everything after the text in a fixed field, so that old characters don't linger behind
// the terminator: with n = 6, a, b, 0, x, y, z becomes a, b and four zeros.
void CCorvelPCPlatform::CleanWideField(char16_t* field, uint32_t n) {
  if (n == 0) return;
  // Guarantees that the length scan below ends inside the field; text filling all n units loses
  // its last one.
  field[n - 1] = 0;
  char16_t copy[256];
  char16_t* tmp = n <= 256 ? copy : static_cast<char16_t*>(Alloc(n * sizeof(char16_t)));
  // Without the temporary copy the field is still terminated, but what follows its text stays.
  if (!tmp) return;
  uint32_t len = 0;
  while (field[len]) ++len;
  std::memcpy(tmp, field, len * sizeof(char16_t));
  std::memset(field, 0, n * sizeof(char16_t));
  std::memcpy(field, tmp, len * sizeof(char16_t));
  if (tmp != copy) Free(tmp);
}

// Reverses the field in place unless the stream is little-endian: 11 22 33 44 becomes 44 33 22 11.
// A second call undoes the first, so it serves reading and writing alike. The field is treated as
// one value, so arrays need a call for each element.
void CCorvelPCPlatform::SwapToStreamOrder(void* field, uint32_t bytes, uint32_t byteOrder) {
  if (byteOrder == kCorvelLittleEndian) return;
  auto* p = static_cast<uint8_t*>(field);
  for (uint32_t i = 0, j = bytes; i < bytes / 2; ++i) {
    --j;
    const uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

double CCorvelPCPlatform::Fabs(double x) { return std::fabs(x); }
double CCorvelPCPlatform::Sin(double x) { return std::sin(x); }
double CCorvelPCPlatform::Cos(double x) { return std::cos(x); }
double CCorvelPCPlatform::Tan(double x) { return std::tan(x); }
double CCorvelPCPlatform::Exp(double x) { return std::exp(x); }
double CCorvelPCPlatform::Exp2(double x) { return std::exp2(x); }
double CCorvelPCPlatform::Log10(double x) { return std::log10(x); }
// A quotient of two rounded logarithms can differ from std::log2 in the last bits, so swapping one
// for the other may change results.
double CCorvelPCPlatform::Log2(double x) { return std::log10(x) / std::log10(2.0); }
double CCorvelPCPlatform::Pow(double base, double exponent) { return std::pow(base, exponent); }
double CCorvelPCPlatform::Sqrt(double x) { return std::sqrt(x); }

uint32_t CCorvelPCPlatform::Random32() {
  const uint32_t first = Rand15(static_cast<uint32_t>(GetMicroseconds(nullptr)));
  const uint32_t second = Rand15(static_cast<uint32_t>(GetMicroseconds(nullptr)));
  // The first draw fills bits 16 to 30 and the second bits 0 to 14, so bits 15 and 31 are zero and
  // the result stays below 0x80000000.
  return first << 16 | second;
}
