// zant-test: the timed test on patent law. See ui/test_program.h.

#include "ui/test_program.h"

int main(int argc, char *argv[])
{
    return zant::ui::runTestProgram(argc, argv);
}
