/*
 * Works on two integers held as long long, without int's range.
 */
#include <cstdio>

int main() {
    long long a, b
    scanf("%lld %lld", &a, &b);
    printf("%lld\n", a + b);
}
