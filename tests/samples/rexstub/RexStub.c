/* A stand-in for the REX Shared Library, built for the import's tests from
   the interface the import relies on. Its "loop files" are a small format of
   its own:
     "RXST", channels, rate, bit depth, slice count (int32 each), then per
     slice: length (int32), kind (int32: 0 a decaying sine, 1 a constant),
     value (float: the sine's frequency in Hz, or the constant).
   The right channel is the left one at half level. */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifndef STUB_OPEN_RESULT
#define STUB_OPEN_RESULT 1
#endif
#ifndef STUB_TAG
#define STUB_TAG "plain"
#endif
#define EXPORT __attribute__((visibility("default")))

typedef int32_t (*Progress)(int32_t percent, void* user);

typedef struct {
  int32_t channels, rate, bits, count;
  int32_t* length;
  int32_t* kind;
  float* value;
} Loop;

static int gOpen = 0;

EXPORT const char* StubTag(void) { return STUB_TAG; }
EXPORT int32_t Open(void) {
  gOpen = STUB_OPEN_RESULT;
  return STUB_OPEN_RESULT;
}
EXPORT void Close(void) { gOpen = 0; }

static int32_t Get32(const char* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

EXPORT int32_t REXCreate(void** handle, const char* buffer, int32_t size, Progress progress, void* user) {
  if (!gOpen || !handle) return 666;
  *handle = 0;
  if (size < 20 || memcmp(buffer, "RXST", 4) != 0) return 106;
  Loop* loop = (Loop*)calloc(1, sizeof(Loop));
  loop->channels = Get32(buffer + 4);
  loop->rate = Get32(buffer + 8);
  loop->bits = Get32(buffer + 12);
  loop->count = Get32(buffer + 16);
  if (loop->count < 0 || (int64_t)size < 20 + (int64_t)loop->count * 12) {
    free(loop);
    return 106;
  }
  loop->length = (int32_t*)calloc((size_t)loop->count + 1, 4);
  loop->kind = (int32_t*)calloc((size_t)loop->count + 1, 4);
  loop->value = (float*)calloc((size_t)loop->count + 1, 4);
  for (int32_t i = 0; i < loop->count; ++i) {
    const char* p = buffer + 20 + 12 * i;
    loop->length[i] = Get32(p);
    loop->kind[i] = Get32(p + 4);
    memcpy(&loop->value[i], p + 8, 4);
  }
  for (int32_t percent = 0; progress && percent <= 100; percent += 25)
    if (progress(percent, user) != 2) break;
  *handle = loop;
  return 1;
}

EXPORT void REXDelete(void** handle) {
  if (!handle || !*handle) return;
  Loop* loop = (Loop*)*handle;
  free(loop->length);
  free(loop->kind);
  free(loop->value);
  free(loop);
  *handle = 0;
}

EXPORT int32_t REXGetInfo(void* handle, int32_t size, int32_t* info) {
  const Loop* loop = (const Loop*)handle;
  if (!loop || size != 36) return 666;
  memset(info, 0, 36);
  info[0] = loop->channels;
  info[1] = loop->rate;
  info[2] = loop->count;
  info[8] = loop->bits;
  return 1;
}

EXPORT int32_t REXGetSliceInfo(void* handle, int32_t index, int32_t size, int32_t* info) {
  const Loop* loop = (const Loop*)handle;
  if (!loop || size != 8 || index < 0 || index >= loop->count) return 666;
  info[0] = 0;
  info[1] = loop->length[index];
  return 1;
}

EXPORT int32_t REXRenderSlice(void* handle, int32_t index, int32_t length, float* outputs[2]) {
  const Loop* loop = (const Loop*)handle;
  if (!loop || index < 0 || index >= loop->count || length != loop->length[index]) return 666;
  for (int32_t k = 0; k < length; ++k) {
    float v = loop->value[index];
    if (loop->kind[index] == 0) {
      const double t = (double)k / loop->rate;
      v = (float)(0.8 * sin(2 * M_PI * loop->value[index] * t) * exp(-t * 8.0));
    }
    outputs[0][k] = v;
    if (loop->channels == 2) outputs[1][k] = v * 0.5f;
  }
  return 1;
}

/* Entry points the import binds but never calls. */
EXPORT int32_t REXGetInfoFromBuffer(void) { return 666; }
EXPORT int32_t REXGetCreatorInfo(void) { return 666; }
EXPORT int32_t REXSetOutputSampleRate(void) { return 666; }
EXPORT int32_t REXStartPreview(void) { return 666; }
EXPORT int32_t REXStopPreview(void) { return 666; }
EXPORT int32_t REXRenderPreviewBatch(void) { return 666; }
#ifndef STUB_OMIT_ENTRY
EXPORT int32_t REXSetPreviewTempo(void) { return 666; }
#endif
