#include <cstdio>

int main() {
  std::fprintf(stderr, "BriskoTool: the service functions are not available in this build yet.\n");
  return 1;
}
