// What a POSIX volume means when it refuses to keep a mode or a second name
// for a file, shared by the POSIX half and the tests' fake half. Boards live
// on ext4, but also on exFAT, FAT, NTFS, SMB shares and FUSE mounts, which
// say "I cannot" in several ways.
#pragma once

#include <errno.h>

namespace platform::refusals {

// A hard link refused this way: the volume keeps no second names for a
// file (FAT refuses with EPERM, FUSE file systems that lack links with
// ENOSYS or EOPNOTSUPP). An I/O error (EIO, as rclone mounts give) is no
// such refusal: it is also what a failing disk says.
constexpr bool MeansNoLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS ||
         error == EXDEV || error == EMLINK;
}

// Whether a mode change refused with `error` still leaves the new file as
// it should be: on a volume that keeps no modes (ENOSYS, ENOTSUP,
// EOPNOTSUPP), or when the change was not permitted but the new file has
// the wanted permission bits already (exFAT refuses even that as EPERM).
constexpr bool ModeRefusalIsHarmless(int error, unsigned wanted, unsigned has) {
  if (error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP) return true;
  return error == EPERM && (wanted & 07777) == (has & 07777);
}

}  // namespace platform::refusals
