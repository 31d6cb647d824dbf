// A system that gives no way to ask for large pages: the table keeps the
// pages it has.
#include <cstddef>

#include "platform/process.h"

namespace konvtal {

namespace os {

void PreferLargePages(void* /*start*/, std::size_t /*bytes*/) {}

}  // namespace os

}  // namespace konvtal
