// A file system of the tests that stops answering, as a hung network share
// or a stuck FUSE daemon does. It holds one file, "stuck.bin", and answers
// every request until a trigger file (outside the mount) exists; from then
// on it holds every request it gets and never answers it. Each request held
// adds a line to a count file beside the trigger, so that a test can tell
// whether anything asked the file system.
//
// Usage: stuck_fs <mount point> <trigger file> <count file>
// Runs in the foreground until it is killed; killing it aborts the mount's
// connection, which ends every request it held.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* trigger;
static const char* countFile;
static pthread_mutex_t countLock = PTHREAD_MUTEX_INITIALIZER;

static const char kContents[] = "stuck file system\n";

// Once the trigger is there, the request is counted and never answered.
static void holdWhenTriggered(void) {
  if (access(trigger, F_OK) != 0) return;
  pthread_mutex_lock(&countLock);
  const int fd = open(countFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (write(fd, "held\n", 5) != 5) {
      // Nothing to do: the test counts the lines it finds.
    }
    close(fd);
  }
  pthread_mutex_unlock(&countLock);
  for (;;) pause();
}

static void* stuckInit(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  // Nothing cached: every look at the file is a request.
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  return NULL;
}

static int stuckGetattr(const char* path, struct stat* st, struct fuse_file_info* file) {
  (void)file;
  holdWhenTriggered();
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (strcmp(path, "/stuck.bin") == 0) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = (off_t)(sizeof kContents - 1);
    return 0;
  }
  return -ENOENT;
}

static int stuckReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)file;
  (void)flags;
  holdWhenTriggered();
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", NULL, 0, 0);
  fill(buffer, "..", NULL, 0, 0);
  fill(buffer, "stuck.bin", NULL, 0, 0);
  return 0;
}

static int stuckOpen(const char* path, struct fuse_file_info* file) {
  (void)file;
  holdWhenTriggered();
  return strcmp(path, "/stuck.bin") == 0 ? 0 : -ENOENT;
}

static int stuckRead(const char* path, char* buffer, size_t size, off_t offset,
                     struct fuse_file_info* file) {
  (void)path;
  (void)file;
  holdWhenTriggered();
  const size_t length = sizeof kContents - 1;
  if (offset < 0 || (size_t)offset >= length) return 0;
  if (size > length - (size_t)offset) size = length - (size_t)offset;
  memcpy(buffer, kContents + offset, size);
  return (int)size;
}

static int stuckFlush(const char* path, struct fuse_file_info* file) {
  (void)path;
  (void)file;
  holdWhenTriggered();
  return 0;
}

int main(int argc, char* argv[]) {
  if (argc != 4) {
    fprintf(stderr, "usage: stuck_fs <mount point> <trigger file> <count file>\n");
    return 2;
  }
  trigger = argv[2];
  countFile = argv[3];
  static const struct fuse_operations operations = {
      .getattr = stuckGetattr,
      .open = stuckOpen,
      .read = stuckRead,
      .flush = stuckFlush,
      .readdir = stuckReaddir,
      .init = stuckInit,
  };
  // Foreground, one thread a request (a held request holds only its own).
  static char foreground[] = "-f";
  static char option[] = "-o";
  static char name[] = "fsname=stuck_fs";
  char* arguments[] = {argv[0], foreground, option, name, argv[1], NULL};
  return fuse_main(5, arguments, &operations, NULL);
}
