// Pages made present ahead of their writes keep the bytes they held.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "platform/pages.hpp"

TEST(Pages, PrefaultingKeepsTheBytes) {
    const size_t size = size_t{3} << 20;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    for (size_t i = 0; i < size; i += 4093) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
    std::vector<unsigned char> before(bytes, bytes + size);
    // Whole, from inside a page to inside another, and empty.
    struct range {
        size_t from, length;
    };
    for (const range& r : {range{0, size}, range{100, size - 5000}, range{size / 2, 0}}) {
        mrw::platform::prefaultForWriting(bytes + r.from, r.length);
        EXPECT_EQ(std::memcmp(bytes, before.data(), size), 0) << r.from << "+" << r.length;
    }
    bytes[size - 1] = 7;
    EXPECT_EQ(bytes[size - 1], 7);
    munmap(mapped, size);
    mrw::platform::prefaultForWriting(nullptr, 0);
}
