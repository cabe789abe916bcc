#pragma once
// Memory pages made present ahead of their use.
#include <cstddef>

namespace mrw::platform {

// Makes every page of a writable range present, so that writing it later takes no page fault: in one
// call where the system offers that, else by touching each page. The range's bytes are left as they are;
// nothing else may write them meanwhile.
void prefaultForWriting(void* start, size_t size);

}  // namespace mrw::platform
