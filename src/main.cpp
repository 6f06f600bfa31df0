// main.cpp: the program's entry.

#include "shell/main.h"

int main(int argc, char **argv)
{
    return vesk::main(argc, argv);
}
