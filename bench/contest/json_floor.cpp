// The floor of reading standings: result.json through the same JSON reader mrw uses, with the same
// block size, keeping nothing. Prints the number of values read. Usage: bench_json_floor FILE [recursive]
// (without it, iterative as the general reading; with it, recursive as the standings' reading).
#include <cstdio>

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

namespace {

struct counter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, counter> {
    unsigned long values = 0;
    bool Default() {
        values++;
        return true;
    }
    bool String(const char*, rapidjson::SizeType, bool) { return Default(); }
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
    bool StartObject() { return true; }
    bool EndObject(rapidjson::SizeType) { return true; }
    bool StartArray() { return true; }
    bool EndArray(rapidjson::SizeType) { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_json_floor FILE [recursive]\n");
        return 2;
    }
    const bool recursive = argc == 3;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    static char block[1 << 16];
    rapidjson::FileReadStream in(f, block, sizeof block);
    rapidjson::Reader reader;
    counter c;
    auto ok = recursive ? reader.Parse<rapidjson::kParseFullPrecisionFlag>(in, c)
                        : reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(in, c);
    std::fclose(f);
    if (ok.IsError()) return 1;
    std::printf("%lu\n", c.values);
    return 0;
}
