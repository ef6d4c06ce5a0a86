#include <cstdio>

int main(int argc, char** argv) {
    std::puts("zorvo: the engine layer is being built");
    return 0;
}
