#include "tests/volumes/mounted_volume.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace volumes {
namespace {

bool Runs(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

Mounted::Mounted(const Kind& kind) {
  if (*kind.tool == 0) {
    dir_ = "/tmp";
    return;
  }
  if (geteuid() != 0) {
    reason_ = "mounting a volume needs root";
  } else if (access("/dev/fuse", R_OK | W_OK) != 0) {
    reason_ = "there is no /dev/fuse";
  } else if (!Runs(std::string("command -v ") + kind.tool)) {
    reason_ = std::string(kind.tool) + " is not installed (Debian: " + kind.package + ")";
  }
  if (!reason_.empty()) return;
  char pattern[] = "/tmp/zdr-volume-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    reason_ = "no temporary directory";
    return;
  }
  scratch_ = pattern;
  std::string env = "IMG='" + scratch_ + "/image' MNT='" + scratch_ + "/mnt'";
  if (!Runs(env + " && mkdir \"$MNT\" && truncate -s 32M \"$IMG\" && " + kind.make)) {
    reason_ = std::string("could not make the file system: ") + kind.make;
    return;
  }
  if (kind.loop_device) {
    FILE* out = popen(("losetup -f --show '" + scratch_ + "/image' 2>/dev/null").c_str(), "r");
    char device[64] = {};
    if (out != nullptr && std::fgets(device, sizeof device, out) != nullptr)
      loop_ = std::string(device, std::strcspn(device, "\n"));
    if (out != nullptr) pclose(out);
    if (loop_.empty()) {
      reason_ = "no loop device could be set up";
      return;
    }
  }
  if (!Runs(env + " DEV='" + loop_ + "' && " + kind.mount)) {
    reason_ = std::string("could not mount: ") + kind.mount;
    return;
  }
  dir_ = scratch_ + "/mnt";
  mounted_ = true;
  chmod(dir_.c_str(), 01777);  // where the volume keeps modes
}

Mounted::~Mounted() {
  if (mounted_ && !Runs("fusermount -u '" + dir_ + "'")) Runs("umount '" + dir_ + "'");
  if (!loop_.empty()) Runs("losetup -d " + loop_);
  if (!scratch_.empty()) Runs("rm -rf '" + scratch_ + "'");
}

}  // namespace volumes
