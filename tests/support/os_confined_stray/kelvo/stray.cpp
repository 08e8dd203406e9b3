// A portable file that reaches the system itself, for the check that refuses one.
#include <unistd.h>
