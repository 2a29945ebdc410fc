#include <cstdio>

int main() {
  std::printf("isis-scan\n");
  return 0;
}
