#pragma once
#include <string>
#include <string_view>

#include "platform/CorvelTypes.h"

// The registry's text form of a GUID, "{01234567-89AB-CDEF-0123-456789ABCDEF}",
// and its 16-byte binary form: the first three groups are stored
// little-endian, the last two in the order written.
bool CorvelGuidFromString(std::u16string_view text, CorvelGuid* guid);
std::u16string CorvelGuidToString(const CorvelGuid& guid);
