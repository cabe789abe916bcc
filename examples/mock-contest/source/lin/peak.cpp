/*
 * Prints the largest of n integers; starting from LLONG_MIN lets an all-negative list work.
 */
#include <climits>
#include <cstdio>

int main() {
    int n;
    if (scanf("%d", &n) != 1) return 1;
    long long best = LLONG_MIN;
    for (int i = 0; i < n; i++) {
        long long x;
        if (scanf("%lld", &x) != 1) return 1;
        if (x > best) best = x;
    }
    printf("%lld\n", best);
}
