/* The least any search of /proc must do, once a second: list the pids and read each one's stat
 * file once. Prints the CPU it took per walk, counted by the scheduler as the CPU benchmark counts
 * Sentor's, so that the two can stand side by side.
 *   proc-floor [WALKS [MS_BETWEEN]]   (defaults: 30, 1000) */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double ThreadCpuSeconds(void) {
  unsigned long long ns = 0;
  FILE* f = fopen("/proc/thread-self/schedstat", "r");
  if (f != NULL) {
    if (fscanf(f, "%llu", &ns) != 1) ns = 0;
    fclose(f);
  }
  return ns / 1e9;
}

int main(int argc, char** argv) {
  const int walks = argc > 1 ? atoi(argv[1]) : 30;
  const int pauseMs = argc > 2 ? atoi(argv[2]) : 1000;
  char record[1024], path[64];
  long found = 0;
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < walks; ++i) {
    DIR* proc = opendir("/proc");
    if (proc == NULL) return 1;
    for (struct dirent* e; (e = readdir(proc)) != NULL;) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
      const int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (read(fd, record, sizeof record) > 0) ++found;
      close(fd);
    }
    closedir(proc);
    const struct timespec pause = {pauseMs / 1000, (pauseMs % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  const double cpu = ThreadCpuSeconds() - start;
  printf("floor: %.2f ms CPU per walk of %ld processes\n", cpu * 1000 / walks, found / walks);
  return 0;
}
