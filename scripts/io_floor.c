/* The I/O floor of screen-encoder: a program that does the file work of one
 * encoder run and no encoding, so that scripts/measure.sh can tell what a
 * run costs beyond starting and doing its I/O. Run in a folder with
 * colors.bin and screen.bin, it reads the first 1000 bytes of each, stages
 * "bits" and "rle3" in temporary files beside them, writes a 1025-byte map
 * to standard output and renames both files into place. The files hold what
 * the encoder writes for its worst case (15,000 '0's and their 27-byte
 * run code), so the file work is that run's. With the argument "flush" it
 * also flushes both files to the disk before the renames and the folder
 * after them, which the encoder does not (files/files.cpp says why), to
 * show what that would cost. Exit status 0, or 1 on any failure.
 * measure.sh builds it statically, as the encoder is linked. */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static unsigned char plane[1000];
static char bits[15000];
static const char rle3[] = "000000000000011101010011001";
static char map[25 * 41];
static int flush;

static int read_start(const char *name) {
  size_t size = 0;
  ssize_t got = 0;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 1;
  }
  while (size < sizeof plane && (got = read(fd, plane + size, sizeof plane - size)) > 0) {
    size += (size_t)got;
  }
  close(fd);
  return got < 0;
}

static int write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      return 1;
    }
    bytes += written;
    size -= (size_t)written;
  }
  return 0;
}

/* Writes `size` bytes to a new file named as the encoder stages, with a
 * hex part of 0. */
static int stage(const char *name, char *temp_name, size_t temp_size, const char *bytes,
                 size_t size) {
  int fd, failed;
  snprintf(temp_name, temp_size, "%s.tmp%ld-0", name, (long)getpid());
  fd = open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return 1;
  }
  failed = write_all(fd, bytes, size) || (flush && fsync(fd) != 0);
  return close(fd) != 0 || failed;
}

static int flush_folder(void) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), failed;
  if (fd < 0) {
    return 1;
  }
  failed = fsync(fd) != 0;
  return close(fd) != 0 || failed;
}

int main(int argc, char **argv) {
  char bits_temp[64], rle3_temp[64];
  int row;
  flush = argc > 1 && strcmp(argv[1], "flush") == 0;
  if (read_start("colors.bin") || read_start("screen.bin")) {
    return 1;
  }
  memset(bits, '0', sizeof bits);
  if (stage("bits", bits_temp, sizeof bits_temp, bits, sizeof bits) ||
      stage("rle3", rle3_temp, sizeof rle3_temp, rle3, sizeof rle3 - 1)) {
    return 1;
  }
  memset(map, '.', sizeof map);
  for (row = 0; row < 25; ++row) {
    map[row * 41 + 40] = '\n';
  }
  if (write_all(STDOUT_FILENO, map, sizeof map) || rename(bits_temp, "bits") != 0 ||
      rename(rle3_temp, "rle3") != 0 || (flush && flush_folder())) {
    return 1;
  }
  return 0;
}
