/* A production program the factory tool hands the scanner to: it appends to "<program>.record"
   beside itself the arguments it was started with and whether it could take the scanner (every
   still-image device lock of the sysroot's run folder: "taken" when one was free, "busy" when
   another program held it, "none" when there was none), then ends. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static const char* DeviceState(void) {
  const char* sysroot = getenv("M470_SYSROOT");
  if (sysroot == NULL) return "none";
  char folder[4096];
  snprintf(folder, sizeof folder, "%s/run", sysroot);
  DIR* dir = opendir(folder);
  if (dir == NULL) return "none";
  const char* state = "none";
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    if (strncmp(entry->d_name, "sti-device-", 11) != 0) continue;
    char path[8192];
    snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      state = "taken";
      flock(fd, LOCK_UN);
    } else if (strcmp(state, "none") == 0) {
      state = "busy";
    }
    close(fd);
  }
  closedir(dir);
  return state;
}

int main(int argc, char** argv) {
  char record[8192];
  snprintf(record, sizeof record, "%s.record", argv[0]);
  FILE* out = fopen(record, "a");
  if (out == NULL) return 1;
  fprintf(out, "args=%d", argc - 1);
  for (int i = 1; i < argc; ++i) fprintf(out, " [%s]", argv[i]);
  fprintf(out, " device=%s\n", DeviceState());
  fclose(out);
  return 0;
}
