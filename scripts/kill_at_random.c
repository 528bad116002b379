/* Starts a program, waits a random time of up to MAX microseconds, and
 * kills it with SIGKILL, for scripts/kill_stress.sh. Prints on standard
 * error "killed" when the signal ended the program, "exited" when it had
 * ended first, then the wait in microseconds.
 *
 * Usage: kill_at_random MAX program [argument...] */

#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  struct timespec now, wait;
  long max, micros;
  int status = 0;
  pid_t pid;
  if (argc < 3 || (max = atol(argv[1])) < 0) {
    fprintf(stderr, "usage: kill_at_random MAX program [argument...]\n");
    return 2;
  }
  clock_gettime(CLOCK_REALTIME, &now);
  srand((unsigned)(now.tv_nsec ^ (getpid() << 16)));
  micros = max == 0 ? 0 : rand() % (max + 1);
  pid = fork();
  if (pid < 0) {
    perror("fork");
    return 2;
  }
  if (pid == 0) {
    execv(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  wait.tv_sec = micros / 1000000;
  wait.tv_nsec = (micros % 1000000) * 1000;
  nanosleep(&wait, NULL);
  kill(pid, SIGKILL);
  if (waitpid(pid, &status, 0) != pid) {
    perror("waitpid");
    return 2;
  }
  fprintf(stderr, "%s %ld\n",
          WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "exited", micros);
  return 0;
}
