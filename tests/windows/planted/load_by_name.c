/* Loads each DLL named on its command line by its bare name, as a program that takes the usual
   search order would: the test's proof that a planted marker is found where it lies. The exit
   code counts the names that did not load. */

#include <windows.h>

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (LoadLibraryA(argv[i]) == NULL) ++failed;
  }
  return failed;
}
