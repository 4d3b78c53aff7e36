// The library builds its messages with the formatter it shares with the
// binding layer (text/format.h), so a number reads the same in every message.
#pragma once

#include "text/format.h"

namespace cadrel {

using lumbra::text::format_fixed;
using lumbra::text::format_number;
using lumbra::text::format_text;

}  // namespace cadrel
