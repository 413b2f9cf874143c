// grimvast: the game's entry point.
#include <cstdio>

int main(int, char**)
{
    std::puts("Grimvast");
    return 0;
}
