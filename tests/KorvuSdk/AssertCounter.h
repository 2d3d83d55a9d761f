// AssertCounter: this test program's own assertion hook, which counts the internal checks that
// fail (the engine's hook takes no action), so that tests can see a safe path was taken.
#ifndef TESTS_KORVUSDK_ASSERTCOUNTER_H
#define TESTS_KORVUSDK_ASSERTCOUNTER_H

// Failed internal checks since the program started.
unsigned long FailedInternalChecks();

#endif
