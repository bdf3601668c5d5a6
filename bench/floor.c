/* The floor for one small plan file: the least that each of stmtpick's ways of writing must
 * do, with nothing else (no parsing, no checks, no locks, no undo). bench/run sets the tool
 * against it.
 *   floor stdout INPUT           read INPUT, write it to standard output (a pipe raised to
 *                                1 MiB, as stmtpick raises it)
 *   floor replace INPUT OUTPUT   write it to a new file beside OUTPUT, put its data on the
 *                                disk, rename it over OUTPUT, put the folder on the disk
 *   floor append INPUT OUTPUT    append it to OUTPUT and put the data on the disk
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char buffer[256 * 1024];

static int Copy(int from, int to) {
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) return -1;
    for (ssize_t put = 0; put < got;) {
      ssize_t wrote = write(to, buffer + put, (size_t)(got - put));
      if (wrote <= 0) return -1;
      put += wrote;
    }
  }
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fputs("usage: floor stdout INPUT | replace INPUT OUTPUT | append INPUT OUTPUT\n", stderr);
    return 2;
  }
  int input = open(argv[2], O_RDONLY);
  if (input < 0) return 1;
  if (strcmp(argv[1], "stdout") == 0) {
    fcntl(1, F_SETPIPE_SZ, 1 << 20);
    return Copy(input, 1) == 0 ? 0 : 1;
  }
  if (argc < 4) return 2;
  if (strcmp(argv[1], "append") == 0) {
    int output = open(argv[3], O_WRONLY | O_APPEND | O_CREAT, 0666);
    return output >= 0 && Copy(input, output) == 0 && fdatasync(output) == 0 &&
                   close(output) == 0
               ? 0
               : 1;
  }
  char temporary[4096], folderName[4096];
  snprintf(temporary, sizeof temporary, "%s.floor-%d", argv[3], (int)getpid());
  snprintf(folderName, sizeof folderName, "%s", argv[3]);
  int output = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (output < 0 || Copy(input, output) != 0 || fdatasync(output) != 0 || close(output) != 0 ||
      rename(temporary, argv[3]) != 0) {
    return 1;
  }
  int folder = open(dirname(folderName), O_RDONLY | O_DIRECTORY);
  return folder >= 0 && fsync(folder) == 0 ? 0 : 1;
}
