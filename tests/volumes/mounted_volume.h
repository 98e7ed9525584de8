// Volumes of other kinds than the test's own disk, each made in a small
// image and mounted through FUSE for as long as a test needs it (exFAT,
// ext2 and NTFS; fusefat 0.1a hangs under a conversion, so FAT is the fake
// disk's alone). Mounting needs root, /dev/fuse and the kind's tool; where
// one is missing the volume says why, for the test to skip with.
#pragma once

#include <string>

namespace volumes {

struct Kind {
  const char* label;
  const char* tool;     // what must be installed, "" for the temporary disk
  const char* package;  // the Debian package that brings it
  const char* make;     // makes the file system in $IMG
  const char* mount;    // mounts $DEV (a loop device on $IMG) or $IMG on $MNT
  bool loop_device;
  bool keeps_modes;
};

inline constexpr Kind kKinds[] = {
    {"TemporaryDisk", "", "", "", "", false, true},
    {"Exfat", "mount.exfat-fuse", "exfat-fuse and exfatprogs", "mkfs.exfat \"$IMG\"",
     "mount.exfat-fuse -o allow_other \"$DEV\" \"$MNT\"", true, false},
    // hard_remove: a file closed a moment ago is removed, not hidden.
    {"Ext2ThroughFuse", "fuse2fs", "fuse2fs", "mkfs.ext2 -q \"$IMG\"",
     "fuse2fs -o allow_other,hard_remove \"$IMG\" \"$MNT\"", false, true},
    {"Ntfs", "ntfs-3g", "ntfs-3g", "mkntfs -q -F -f \"$IMG\"",
     "ntfs-3g -o allow_other,permissions \"$IMG\" \"$MNT\"", false, true},
};

// A volume that finds names in any letter case, as exFAT does.
inline constexpr const Kind& kExfat = kKinds[1];

// The volume, mounted from construction to destruction; or the reason it
// is not. The temporary disk is /tmp itself.
class Mounted {
 public:
  explicit Mounted(const Kind& kind);
  ~Mounted();
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  // Where files go (writable by anyone), or empty with the reason.
  const std::string& dir() const { return dir_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_, scratch_, loop_, dir_;
  bool mounted_ = false;
};

}  // namespace volumes
