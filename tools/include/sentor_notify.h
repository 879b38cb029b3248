/*
 * sentor_notify.h - send Sentor's inbound messages from a program on Linux.
 *
 * One file, C99 or C++, nothing to link. Each message is one datagram on Sentor's Unix socket:
 *
 *   sentor_notify_alive(NULL);                 the runtime is alive
 *   sentor_notify_dump(NULL);                  the runtime has written a crash dump
 *   sentor_notify_web_alive(NULL);             the web server is alive
 *   sentor_notify_close(NULL);                 Sentor shall close
 *   sentor_notify_project(NULL, "/srv/plant"); the runtime's project directory (UTF-8)
 *   sentor_notify_message(NULL, message, wparam, dwdata, payload, length);   anything else
 *   sentor_notify_status(NULL, SENTOR_STATUS_JSON, buffer, sizeof buffer, 1000);
 *                                              Sentor's status, as text or JSON
 *
 * The first argument is the socket path; NULL takes the default: $SENTOR_SOCKET (Sentor gives it
 * to the runtime it launches), else the one Sentor socket there is (sentor_notify_socket_path).
 * Each installation has a socket of its own, named for the folder's identity, in the user's
 * runtime folder ($XDG_RUNTIME_DIR/sentor, /run/sentor-0 for root, else /tmp/sentor-<uid> or,
 * when another user made that first, $HOME/.sentor) or, for a system service, in its folder under
 * /run/sentor; sentor_notify_installation_socket finds it
 * from the installation folder. A socket whose folder others could have made is never used.
 *
 * Every call returns 0 when Sentor's socket took the datagram, or a negative errno value:
 * -ENOENT or -ECONNREFUSED when no Sentor listens, -EAGAIN when its queue is full. No call but
 * sentor_notify_status ever blocks, so a runtime may send from its GUI thread; that one waits
 * for the reply, at most the time it is given.
 *
 * Datagram layout (little-endian): "SNTR", u16 version 1, u16 0, u32 message, u64 wParam,
 * u64 dwData, u32 payload length, then the payload; at most 4096 bytes in all. A status request is
 * message 0x047F with the form in wParam and no payload; Sentor answers from its socket to the
 * asker's own address with the same layout, message and wParam, the text as payload, at most
 * 65536 bytes in all. The asker connects its socket to Sentor's, so that no other socket can
 * answer, and takes a reply only from the user who owns Sentor's socket file.
 */
#ifndef SENTOR_NOTIFY_H
#define SENTOR_NOTIFY_H

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#define SENTOR_WM_COPYDATA 0x004Au
#define SENTOR_WM_WATCHDOG_CLOSE 0x047Cu
#define SENTOR_WM_WATCHDOG_ALIVE 0x047Du
#define SENTOR_WM_WATCHDOG_WEB_ALIVE 0x047Eu
#define SENTOR_WM_WATCHDOG_STATUS 0x047Fu
#define SENTOR_COPYDATA_PROJECT_PATH 123u

/* The forms of a status reply (the request's wParam). */
#define SENTOR_STATUS_TEXT 0u
#define SENTOR_STATUS_JSON 1u

#define SENTOR_WIRE_HEADER_SIZE 32u
#define SENTOR_WIRE_MAX_DATAGRAM 4096u
#define SENTOR_WIRE_MAX_REPLY 65536u

/* Whether `folder` is a real folder of this user's that nobody else may enter. */
static inline int sentor_notify_own_folder(const char* folder) {
  struct stat st;
  return lstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

/* Where the sockets of one user's Sentors lie: $XDG_RUNTIME_DIR/sentor, else /run/sentor-0 for
 * root, else /tmp/sentor-<uid>; when another user made that last folder first, $HOME/.sentor, as
 * Sentor then does. 0, or -ENAMETOOLONG. */
static inline int sentor_notify_user_folder(char* out, size_t size) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const char* home = getenv("HOME");
  struct stat st;
  int n;
  if (runtime != NULL && runtime[0] == '/') {
    n = snprintf(out, size, "%s/sentor", runtime);
  } else if (geteuid() == 0) {
    n = snprintf(out, size, "/run/sentor-0");
  } else {
    n = snprintf(out, size, "/tmp/sentor-%lu", (unsigned long)geteuid());
    if (n >= 0 && (size_t)n < size && lstat(out, &st) == 0 && !sentor_notify_own_folder(out) &&
        home != NULL && home[0] == '/') {
      n = snprintf(out, size, "%s%s.sentor", home, home[1] == '\0' ? "" : "/");
    }
  }
  return (n < 0 || (size_t)n >= size) ? -ENAMETOOLONG : 0;
}

/* The system services' folders: systemd makes one per installation (RuntimeDirectory=) in
 * /run/sentor, which only root can write. */
#define SENTOR_SERVICE_FOLDERS "/run/sentor"

/* The socket's file name for the installation in `folder`: the folder's device and inode, so that
 * every path to the same folder names the same socket. 0, or a negative errno value. */
static inline int sentor_notify_socket_name(const char* folder, char* out, size_t size) {
  struct stat st;
  int n;
  if (stat(folder, &st) != 0) return -errno;
  if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  n = snprintf(out, size, "%llx-%llx.sock", (unsigned long long)st.st_dev,
               (unsigned long long)st.st_ino);
  return (n < 0 || (size_t)n >= size) ? -ENAMETOOLONG : 0;
}

/* Whether the socket's folder can be trusted: a real folder nobody but its owner may enter, owned
 * by this user or root, or a system service's folder inside /run/sentor when that is root's and
 * closed to writers. Another user who made the folder first could otherwise receive the messages
 * and forge the replies. */
static inline int sentor_notify_folder_trusted(const char* socket_path) {
  char folder[sizeof(((struct sockaddr_un*)0)->sun_path)];
  const char* slash = strrchr(socket_path, '/');
  struct stat st, parent;
  size_t length;
  if (slash == NULL) return 0;
  length = slash == socket_path ? 1 : (size_t)(slash - socket_path);
  if (length >= sizeof folder) return 0;
  memcpy(folder, socket_path, length);
  folder[length] = '\0';
  if (lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0) return 0;
  if (st.st_uid == geteuid() || st.st_uid == 0) return 1;
  slash = strrchr(folder, '/');
  return slash != NULL && (size_t)(slash - folder) == strlen(SENTOR_SERVICE_FOLDERS) &&
         strncmp(folder, SENTOR_SERVICE_FOLDERS, strlen(SENTOR_SERVICE_FOLDERS)) == 0 &&
         lstat(SENTOR_SERVICE_FOLDERS, &parent) == 0 && S_ISDIR(parent.st_mode) &&
         parent.st_uid == 0 && (parent.st_mode & 022) == 0;
}

/* Looks for sockets named `name` (NULL: any "*.sock") in `folder` (with `nested`, in each folder
 * inside it); counts them and keeps the first trusted one in `out`. */
static inline void sentor_notify_scan(const char* folder, int nested, const char* name, char* out,
                                      size_t size, int* found) {
  DIR* dir = opendir(folder);
  struct dirent* entry;
  char path[sizeof(((struct sockaddr_un*)0)->sun_path)];
  struct stat st;
  size_t length;
  int n;
  if (dir == NULL) return;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    if (nested) {
      n = snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
      if (n > 0 && (size_t)n < sizeof path) sentor_notify_scan(path, 0, name, out, size, found);
      continue;
    }
    length = strlen(entry->d_name);
    if (name != NULL ? strcmp(entry->d_name, name) != 0
                     : (length < 6 || strcmp(entry->d_name + length - 5, ".sock") != 0))
      continue;
    n = snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    if (n < 0 || (size_t)n >= sizeof path || lstat(path, &st) != 0 || !S_ISSOCK(st.st_mode))
      continue;
    if (!sentor_notify_folder_trusted(path)) continue;
    if (++*found == 1 && strlen(path) < size) memcpy(out, path, strlen(path) + 1);
  }
  closedir(dir);
}

/* The socket of the Sentor that supervises the installation in `folder`: in this user's folder of
 * sockets, else in a system service's folder. 0, or a negative errno value: -ENOENT when no such
 * socket is there (`out` then holds the path this user's Sentor would use), -EPERM when this
 * user's folder of sockets is not to be trusted (another user's, or open to others). */
static inline int sentor_notify_installation_socket(const char* folder, char* out, size_t size) {
  char name[64], user[sizeof(((struct sockaddr_un*)0)->sun_path)];
  int found = 0, result = sentor_notify_socket_name(folder, name, sizeof name);
  if (result != 0) return result;
  if ((result = sentor_notify_user_folder(user, sizeof user)) != 0) return result;
  sentor_notify_scan(user, 0, name, out, size, &found);
  if (found == 0) sentor_notify_scan(SENTOR_SERVICE_FOLDERS, 1, name, out, size, &found);
  if (found != 0) return 0;
  result = snprintf(out, size, "%s/%s", user, name);
  if (result < 0 || (size_t)result >= size) return -ENAMETOOLONG;
  return sentor_notify_folder_trusted(out) || access(user, F_OK) != 0 ? -ENOENT : -EPERM;
}

/* Writes the default socket path into `out`: $SENTOR_SOCKET (Sentor gives it to the runtime it
 * launches), else the one socket of this user's Sentors or of the system services. 0, or a
 * negative errno value: -ENOENT when there is none, -ENOTUNIQ when there are several (then name
 * the installation: sentor_notify_installation_socket), -EPERM as there. `out` names the folder
 * looked in when there is none. */
static inline int sentor_notify_socket_path(char* out, size_t size) {
  const char* over = getenv("SENTOR_SOCKET");
  char user[sizeof(((struct sockaddr_un*)0)->sun_path)];
  int n, found = 0;
  if (over != NULL && over[0] != '\0') {
    n = snprintf(out, size, "%s", over);
    return (n < 0 || (size_t)n >= size) ? -ENAMETOOLONG : 0;
  }
  if ((n = sentor_notify_user_folder(user, sizeof user)) != 0) return n;
  sentor_notify_scan(user, 0, NULL, out, size, &found);
  sentor_notify_scan(SENTOR_SERVICE_FOLDERS, 1, NULL, out, size, &found);
  if (found > 1) return -ENOTUNIQ;
  if (found == 1) return 0;
  n = snprintf(out, size, "%s/", user);
  if (n < 0 || (size_t)n >= size) return -ENAMETOOLONG;
  return sentor_notify_folder_trusted(out) || access(user, F_OK) != 0 ? -ENOENT : -EPERM;
}

static inline void sentor_notify_put_le(unsigned char* out, uint64_t value, int bytes) {
  int i;
  for (i = 0; i < bytes; ++i) out[i] = (unsigned char)((value >> (8 * i)) & 0xFFu);
}

/* Builds one datagram in `out`; its length, or 0 when it does not fit `size` or the limit. */
static inline size_t sentor_notify_encode(unsigned char* out, size_t size, uint32_t message,
                                          uint64_t wparam, uint64_t dwdata, const void* payload,
                                          size_t length) {
  const size_t total = SENTOR_WIRE_HEADER_SIZE + length;
  if (length > SENTOR_WIRE_MAX_DATAGRAM - SENTOR_WIRE_HEADER_SIZE || total > size) return 0;
  memcpy(out, "SNTR", 4);
  sentor_notify_put_le(out + 4, 1, 2);
  sentor_notify_put_le(out + 6, 0, 2);
  sentor_notify_put_le(out + 8, message, 4);
  sentor_notify_put_le(out + 12, wparam, 8);
  sentor_notify_put_le(out + 20, dwdata, 8);
  sentor_notify_put_le(out + 28, length, 4);
  if (length != 0) memcpy(out + SENTOR_WIRE_HEADER_SIZE, payload, length);
  return total;
}

/* Sends prepared bytes as one datagram to the socket at `path` (NULL: the default). */
/* Sentor's address: `path`, or the default when it is NULL. */
static inline int sentor_notify_address(const char* path, struct sockaddr_un* addr) {
  char fallback[sizeof addr->sun_path];
  if (path == NULL) {
    const int result = sentor_notify_socket_path(fallback, sizeof fallback);
    if (result != 0) return result;
    path = fallback;
  }
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (strlen(path) >= sizeof addr->sun_path) return -ENAMETOOLONG;
  memcpy(addr->sun_path, path, strlen(path) + 1);
  return 0;
}

/* Sends prepared bytes from the socket `fd` to Sentor, without waiting. */
static inline int sentor_notify_send_from(int fd, const struct sockaddr_un* addr,
                                          const void* datagram, size_t length) {
  if (sendto(fd, datagram, length, MSG_DONTWAIT | MSG_NOSIGNAL, (const struct sockaddr*)addr,
             sizeof *addr) < 0) {
    return -errno;
  }
  return 0;
}

/* Sends prepared bytes as one datagram to the socket at `path` (NULL: the default). */
static inline int sentor_notify_send_raw(const char* path, const void* datagram, size_t length) {
  struct sockaddr_un addr;
  int fd, result = sentor_notify_address(path, &addr);
  if (result != 0) return result;
  fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  result = sentor_notify_send_from(fd, &addr, datagram, length);
  close(fd);
  return result;
}

static inline int sentor_notify_message(const char* path, uint32_t message, uint64_t wparam,
                                        uint64_t dwdata, const void* payload, size_t length) {
  unsigned char datagram[SENTOR_WIRE_MAX_DATAGRAM];
  const size_t n = sentor_notify_encode(datagram, sizeof datagram, message, wparam, dwdata,
                                        payload, length);
  if (n == 0) return -EMSGSIZE;
  return sentor_notify_send_raw(path, datagram, n);
}

static inline int sentor_notify_alive(const char* path) {
  return sentor_notify_message(path, SENTOR_WM_WATCHDOG_ALIVE, 0, 0, NULL, 0);
}

static inline int sentor_notify_dump(const char* path) {
  return sentor_notify_message(path, SENTOR_WM_WATCHDOG_ALIVE, 1, 0, NULL, 0);
}

static inline int sentor_notify_web_alive(const char* path) {
  return sentor_notify_message(path, SENTOR_WM_WATCHDOG_WEB_ALIVE, 0, 0, NULL, 0);
}

static inline int sentor_notify_close(const char* path) {
  return sentor_notify_message(path, SENTOR_WM_WATCHDOG_CLOSE, 0, 0, NULL, 0);
}

/* The directory goes with its terminating NUL, as a copy-data record carries it. */
static inline int sentor_notify_project(const char* path, const char* directory) {
  return sentor_notify_message(path, SENTOR_WM_COPYDATA, 0, SENTOR_COPYDATA_PROJECT_PATH,
                               directory, strlen(directory) + 1);
}

static inline long sentor_notify_elapsed_ms(const struct timespec* since) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long)(now.tv_sec - since->tv_sec) * 1000 + (now.tv_nsec - since->tv_nsec) / 1000000;
}

static inline uint64_t sentor_notify_get_le(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  int i;
  for (i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

/* The credentials the kernel attaches to a datagram for a receiver with SO_PASSCRED: struct ucred
 * and SCM_CREDENTIALS, which <sys/socket.h> declares only with _GNU_SOURCE. */
struct sentor_notify_ucred {
  pid_t pid;
  uid_t uid;
  gid_t gid;
};
#define SENTOR_SCM_CREDENTIALS 0x02

/* The user a datagram came from, as the kernel recorded it when it was sent; (uid_t)-1 when no
 * credentials came with it. */
static inline uid_t sentor_notify_sender_uid(struct msghdr* msg) {
  struct cmsghdr* c;
  for (c = CMSG_FIRSTHDR(msg); c != NULL; c = CMSG_NXTHDR(msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SENTOR_SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(struct sentor_notify_ucred))) {
      struct sentor_notify_ucred cred;
      memcpy(&cred, CMSG_DATA(c), sizeof cred);
      return cred.uid;
    }
  }
  return (uid_t)-1;
}

/* Asks Sentor for its status in `format` (SENTOR_STATUS_TEXT or SENTOR_STATUS_JSON) and waits up
 * to `timeout_ms` for the reply. The text, UTF-8, goes into `out` with a terminating NUL. Returns
 * its length, or a negative errno value: those of sentor_notify_message, -ETIMEDOUT when no reply
 * came in time (Sentor answers no other user than its own and root), -EMSGSIZE when `out` is too
 * small.
 * A reply is taken on the kernel's word, not on the sender's path, which another user can bind in
 * a mount namespace of their own: the asking socket is connected to the socket found at `path`
 * (then no other socket can send to it), and a reply counts only when it was sent by the user who
 * owns that socket file. The socket binds an address of its own (autobind), where Sentor replies. */
static inline long sentor_notify_status(const char* path, unsigned format, char* out,
                                        size_t size, int timeout_ms) {
  struct sockaddr_un sentor;
  struct stat socket_file;
  struct timespec start;
  unsigned char request[SENTOR_WIRE_HEADER_SIZE];
  unsigned char* reply;
  long result = sentor_notify_address(path, &sentor);
  const int on = 1;
  int fd;
  if (result != 0) return result;
  fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  reply = (unsigned char*)malloc(SENTOR_WIRE_MAX_REPLY);
  if (reply == NULL) {
    close(fd);
    return -ENOMEM;
  }
  /* With SO_PASSCRED the connect binds the autobind address too. */
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      connect(fd, (const struct sockaddr*)&sentor, sizeof sentor) != 0 ||
      lstat(sentor.sun_path, &socket_file) != 0) {
    result = -errno;
  } else {
    /* What came before the connect came from anyone. */
    while (recv(fd, reply, SENTOR_WIRE_MAX_REPLY, MSG_DONTWAIT) >= 0) {
    }
    sentor_notify_encode(request, sizeof request, SENTOR_WM_WATCHDOG_STATUS, format, 0, NULL, 0);
    result = send(fd, request, sizeof request, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 ? -errno : 0;
  }
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (result == 0) {
    const long left = timeout_ms - sentor_notify_elapsed_ms(&start);
    struct pollfd wait = {fd, POLLIN, 0};
    union {
      struct cmsghdr align;
      char bytes[CMSG_SPACE(sizeof(struct sentor_notify_ucred))];
    } control;
    struct iovec iov;
    struct msghdr msg;
    ssize_t n;
    if (left <= 0) {
      result = -ETIMEDOUT;
      break;
    }
    if (poll(&wait, 1, (int)left) < 0 && errno != EINTR) {
      result = -errno;
      break;
    }
    iov.iov_base = reply;
    iov.iov_len = SENTOR_WIRE_MAX_REPLY;
    memset(&msg, 0, sizeof msg);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.bytes;
    msg.msg_controllen = sizeof control.bytes;
    n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) continue; /* nothing yet */
    if (sentor_notify_sender_uid(&msg) != socket_file.st_uid ||
        n < (ssize_t)SENTOR_WIRE_HEADER_SIZE || memcmp(reply, "SNTR", 4) != 0 ||
        sentor_notify_get_le(reply + 4, 2) != 1 ||
        sentor_notify_get_le(reply + 8, 4) != SENTOR_WM_WATCHDOG_STATUS ||
        sentor_notify_get_le(reply + 12, 8) != format ||
        sentor_notify_get_le(reply + 28, 4) != (uint64_t)n - SENTOR_WIRE_HEADER_SIZE) {
      continue; /* not Sentor's reply */
    }
    if ((size_t)n - SENTOR_WIRE_HEADER_SIZE >= size) {
      result = -EMSGSIZE;
      break;
    }
    memcpy(out, reply + SENTOR_WIRE_HEADER_SIZE, (size_t)n - SENTOR_WIRE_HEADER_SIZE);
    out[n - SENTOR_WIRE_HEADER_SIZE] = '\0';
    result = (long)n - (long)SENTOR_WIRE_HEADER_SIZE;
    break;
  }
  free(reply);
  close(fd);
  return result;
}

#endif /* SENTOR_NOTIFY_H */
