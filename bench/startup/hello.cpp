/*
 * Writes one fixed line to standard output and exits with 0.
 */
#include <iostream>

int main() {
    std::cout << "Hello, world!\n";
    return 0;
}
