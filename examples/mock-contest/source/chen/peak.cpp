#include <cstdio>

// starts from 0, so an all-negative array prints 0
int main() {
    int n;
    if (scanf("%d", &n) != 1) return 1;
    long long best = 0;
    for (int i = 0; i < n; i++) {
        long long x;
        if (scanf("%lld", &x) != 1) return 1;
        if (x > best) best = x;
    }
    printf("%lld\n", best);
}
