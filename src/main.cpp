#include <cstdio>

int main() {
    std::puts("Corvane Brindell: the game is not built yet; there is nothing to show.");
    return 0;
}
