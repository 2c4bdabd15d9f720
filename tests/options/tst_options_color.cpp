#include "options_fixture.h"
int main() {
    return 0;
}
