// Runs a program where no network of its own can be made, as in a container
// that forbids namespaces: unshare(2) fails with EPERM for the program and
// everything it starts. zdrbox's line then listens on the system's own
// loopback interface. With --half, unshare(2) works but bringing an
// interface up fails with EPERM, as where a confinement leaves no
// capability in a new namespace.
//
//   shared_network [--half] PROGRAM [ARGUMENT...]
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool half = argc > 1 && std::strcmp(argv[1], "--half") == 0;
  if (half) {
    --argc;
    ++argv;
  }
  if (argc < 2) return 120;
  struct sock_filter no_unshare[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_filter no_interface_up[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIOCSIFFLAGS, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof no_unshare / sizeof no_unshare[0], no_unshare};
  if (half) program = {sizeof no_interface_up / sizeof no_interface_up[0], no_interface_up};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp");
    return 121;
  }
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 122;
}
