/* SQLite 3 as a routine table in the layout of SQLite's loadable-extension
 * routine table. Only the routines the library index calls are filled in;
 * every other slot is null. Nothing here throws or keeps state besides the
 * table itself. */
#define SQLITE_CORE 1 /* the table's layout without its call-through macros */
#include <sqlite3.h>
#include <sqlite3ext.h>

#include <stddef.h>
#include <stdint.h>

/* The one connection is shared by the user-interface thread and the update
 * thread, so it is always opened serialized, whatever threading mode the
 * process's SQLite was started in. The path arrives as UTF-16 and is handed on
 * as UTF-8; a path that is not well-formed UTF-16 is refused. */
static int OpenSerialized16(const void* path16, sqlite3** db) {
  const uint16_t* in = (const uint16_t*)path16;
  size_t units = 0, i = 0, out = 0;
  char* path = NULL;
  int rc;
  if (!db) return SQLITE_MISUSE;
  *db = NULL;
  if (!in) return SQLITE_MISUSE;
  while (in[units]) ++units;
  path = (char*)sqlite3_malloc64((sqlite3_uint64)units * 3u + 1u);
  if (!path) return SQLITE_NOMEM;
  for (i = 0; i < units; ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= units || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) break;
      cp = 0x10000u + ((cp - 0xD800u) << 10) + (in[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      break;
    }
    if (cp < 0x80) {
      path[out++] = (char)cp;
    } else if (cp < 0x800) {
      path[out++] = (char)(0xC0 | (cp >> 6));
      path[out++] = (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      path[out++] = (char)(0xE0 | (cp >> 12));
      path[out++] = (char)(0x80 | ((cp >> 6) & 0x3F));
      path[out++] = (char)(0x80 | (cp & 0x3F));
    } else {
      path[out++] = (char)(0xF0 | (cp >> 18));
      path[out++] = (char)(0x80 | ((cp >> 12) & 0x3F));
      path[out++] = (char)(0x80 | ((cp >> 6) & 0x3F));
      path[out++] = (char)(0x80 | (cp & 0x3F));
    }
  }
  if (i < units) {
    sqlite3_free(path);
    return SQLITE_CANTOPEN;
  }
  path[out] = 0;
  rc = sqlite3_open_v2(path, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, NULL);
  sqlite3_free(path);
  return rc;
}

static const sqlite3_api_routines gRoutines = {
    .open16 = OpenSerialized16,
    .exec = sqlite3_exec,
    .free = sqlite3_free,
    .close = sqlite3_close,
    .prepare_v2 = sqlite3_prepare_v2,
    .bind_text = sqlite3_bind_text,
    .bind_int = sqlite3_bind_int,
    .bind_int64 = sqlite3_bind_int64,
    .step = sqlite3_step,
    .reset = sqlite3_reset,
    .column_text = sqlite3_column_text,
    .column_int = sqlite3_column_int,
    .column_int64 = sqlite3_column_int64,
    .finalize = sqlite3_finalize,
    .errcode = sqlite3_errcode,
    .errmsg = sqlite3_errmsg,
    .db_mutex = sqlite3_db_mutex,
    .mutex_enter = sqlite3_mutex_enter,
    .mutex_leave = sqlite3_mutex_leave,
};

__attribute__((visibility("default"))) const sqlite3_api_routines* LoadVostraneSQLRoutines(void) { return &gRoutines; }
