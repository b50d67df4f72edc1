#pragma once
// A byte count as the program shows it: "1,023 bytes", "1 KB", "4,768 MB".
#include <QString>
#include <cstdint>

// Mode 1 chooses the unit by size (bytes below 1024, KB below 1 MB, else MB,
// never GB); 2, 3, 4 and 5 are bytes, KB, MB and GB; 0 gives an empty text.
// Each unit divides by 1024 once more, truncating; the figure is grouped in
// thousands as the user's locale groups them.
QString FormatByteSize(int64_t size, int mode);
