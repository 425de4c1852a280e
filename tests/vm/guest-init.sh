#!/bin/bash
# The guest's first process (init=/sbin/tolvane-init): no init system, only what a job needs.
# The kernel command line names the host folder shared over 9p (tolvane.share, mounted at the
# same path as on the host, so the build's absolute paths hold inside) and the job to run
# (tolvane.job, a script inside it). The job's output goes to the serial console, which the
# host keeps in a file; its exit status is the console's last line. Then the guest powers off:
# with -no-reboot, qemu ends.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
# The initramfs hands over /proc, /sys and /dev mounted.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
exec </dev/null >/dev/console 2>&1

share= job= user=0:0
for word in $(cat /proc/cmdline); do
  case "$word" in
    tolvane.share=*) share=${word#*=} ;;
    tolvane.job=*) job=${word#*=} ;;
    tolvane.user=*) user=${word#*=} ;;
  esac
done

status=1
# Reads go through the guest's page cache (cache=loose): without it, Wine loading a program
# from the share gets zeros past the first half megabyte (one 9p message) of a section it
# reads rather than maps, and the program crashes at its first instruction there. Nothing
# on the host changes the shared files while the guest runs, so caching them is safe; what
# the guest writes is flushed when the share is unmounted.
if modprobe 9pnet_virtio && modprobe 9p && mkdir -p "$share" &&
  mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose tolvane "$share"; then
  # Wine refuses a prefix its user does not own: the job runs as the owner of the shared files.
  uid=${user%:*} gid=${user#*:}
  if [ "$uid" != 0 ]; then
    getent group "$gid" >/dev/null || echo "tolvane:x:$gid:" >>/etc/group
    getent passwd "$uid" >/dev/null || echo "tolvane:x:$uid:$gid::/tmp:/bin/bash" >>/etc/passwd
  fi
  cd "$share" && setpriv --reuid="$uid" --regid="$gid" --clear-groups bash "$job"
  status=$?
  # What the job left running (a wineserver, say) holds files in the shared folder open.
  kill -TERM -1 2>/dev/null
  sleep 1
  kill -KILL -1 2>/dev/null
  sync
  # This shell's own folder is the share: out of it, or the share stays busy.
  cd /
  umount "$share"
else
  echo "tolvane-guest: the shared folder $share could not be mounted"
fi
sync
echo "tolvane-guest: exit $status"
echo o >/proc/sysrq-trigger
sleep 60
