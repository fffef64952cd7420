#!/usr/bin/env python3
"""A FUSE folder that, as an SMB share does, refuses to rename or remove a
file while it is open (EBUSY); everything else passes through to a real
folder. For the writers' tests: a writer that renames its new file before
closing it fails here.

    busy_rename_fs.py REAL_FOLDER MOUNT_POINT      (stays in the foreground)

Needs python3-fusepy (scripts/install-deps.sh --tests installs it)."""

import errno
import os
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations


class BusyRename(Operations):
    def __init__(self, root):
        self.root = root
        self.open_count = {}
        self.guard = threading.Lock()

    def _real(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def _opened(self, path, delta):
        with self.guard:
            count = self.open_count.get(path, 0) + delta
            if count:
                self.open_count[path] = count
            else:
                self.open_count.pop(path, None)

    def _busy(self, path):
        with self.guard:
            return self.open_count.get(path, 0) > 0

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        os.chmod(self._real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._real(path), uid, gid)

    def getattr(self, path, fh=None):
        st = os.lstat(self._real(path))
        keys = ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink",
                "st_size", "st_uid")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def mkdir(self, path, mode):
        os.mkdir(self._real(path), mode)

    def rmdir(self, path):
        os.rmdir(self._real(path))

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                "f_files", "f_flag", "f_frsize", "f_namemax")
        return {key: getattr(st, key) for key in keys}

    def unlink(self, path):
        if self._busy(path):
            raise FuseOSError(errno.EBUSY)
        os.unlink(self._real(path))

    def rename(self, old, new):
        if self._busy(old):
            raise FuseOSError(errno.EBUSY)
        os.rename(self._real(old), self._real(new))

    def link(self, target, name):
        os.link(self._real(name), self._real(target))

    def utimens(self, path, times=None):
        os.utime(self._real(path), times)

    def open(self, path, flags):
        fd = os.open(self._real(path), flags)
        self._opened(path, 1)
        return fd

    def create(self, path, mode, fi=None):
        fd = os.open(self._real(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
        self._opened(path, 1)
        return fd

    def read(self, path, size, offset, fh):
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, size)

    def write(self, path, data, offset, fh):
        os.lseek(fh, offset, os.SEEK_SET)
        return os.write(fh, data)

    def truncate(self, path, length, fh=None):
        with open(self._real(path), "r+") as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)
        self._opened(path, -1)
        return 0

    def fsync(self, path, fdatasync, fh):
        os.fsync(fh)
        return 0


if __name__ == "__main__":
    FUSE(BusyRename(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True,
         allow_other=True)
