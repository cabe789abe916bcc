#pragma once
// Small C and C++ programs built with the real compiler for the tests that run them.
#include <string>
#include <vector>

namespace mrwtest {

// Compiles source (C++ unless ext is ".c") with g++/gcc -O2 and returns the program's path. Programs are
// kept in the test binary's folder under a name derived from the source, so each is built once even
// when ctest runs many test processes at once. Throws when the compile fails.
std::string buildProgram(const std::string& source, const std::vector<std::string>& flags = {},
                         const std::string& ext = ".cpp");

// True while a process with that id exists (a zombie included).
bool processExists(int pid);

// Ids of processes whose command line contains the text.
std::vector<int> processesWith(const std::string& text);

// Programs that take memory without end, each its own way, and one whose static array alone is 600 MiB
// (it reads an index and prints a byte).
inline const char* const vectorSrc = R"(#include <vector>
int main() { std::vector<int> v; for (;;) v.push_back(1); })";
inline const char* const mallocSrc = R"(#include <cstdlib>
#include <cstring>
int main() { for (;;) { char* p = (char*)malloc(65536); memset(p, 1, 65536); } })";
inline const char* const staticSrc = R"(#include <cstdio>
static char a[600 << 20];
int main() { int i = 0; if (scanf("%d", &i) != 1) return 2; a[i] = 1; printf("%d\n", a[i * 2]); })";

// Sources no compile gets through: one that includes itself twice at every level (its compile never
// ends), and one whose macros expand to 2^23 tokens (about 1.3 GB for the compiler to hold).
inline const char* const selfIncludeSrc = "int x;\n#include __FILE__\n#include __FILE__\nint main() {}\n";
inline std::string macroBombSrc() {
    std::string s = "#define A0 x x\n";
    for (int i = 1; i <= 22; i++) s += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    return s + "A22\nint main() {}\n";
}

// The stress tests' generator and brute-force solution. The generator writes its round number (kept in
// round.txt) as the input; the brute-force solution echoes the number with blanks in front and CR LF line
// ends, equal to the plain form after normalising.
inline const char* const countingGen = R"(#include <cstdio>
int main() { int n = 0; FILE* f = fopen("round.txt", "r");
  if (f) { if (fscanf(f, "%d", &n) != 1) n = 0; fclose(f); }
  f = fopen("round.txt", "w"); fprintf(f, "%d\n", ++n); fclose(f); printf("%d\n", n); })";
inline const char* const echoBrute = R"(#include <cstdio>
int main() { int n; if (scanf("%d", &n) != 1) return 1; printf("  %d\r\n\r\n", n); })";

}  // namespace mrwtest
