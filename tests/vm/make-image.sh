#!/usr/bin/env bash
# make-image.sh DIR: the guest that runs the 32-bit build, made from Debian's packages into DIR:
#   disk.raw               an ext4 root file system: Debian 12 minbase, the packages of
#                          guest-packages.txt, guest-init.sh as /sbin/tolvane-init, and a
#                          Wine prefix made by the project's set-up (guest-prepare.sh)
#   vmlinuz, initrd.img    the guest's kernel and initramfs, booted by qemu directly
# Needs root (debootstrap, chroot). Packages come from the mirror the host's apt uses.
# The chroot's mounts live in a mount namespace of their own: nothing on the host changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$1
say() { echo "vm-image: $*"; }
[ "$(id -u)" -eq 0 ] || { say "needs root (debootstrap, chroot)"; exit 1; }

# The host's Debian mirror, from a one-line list or a deb822 one.
mirror=$(
  { grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{print $2}'
    grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}'; } |
    grep -v security | head -n 1
)
mirror=${mirror:-http://deb.debian.org/debian}
# Its security mirror: the oracles the tests run (7-Zip above all) come in their newest
# versions from there, as on the host.
security=$(
  { grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{print $2}'
    grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}'; } |
    grep security | head -n 1
)
security=${security:-http://deb.debian.org/debian-security}
suite=bookworm
packages=$(grep -vE '^\s*(#|$)' "$here/guest-packages.txt" | tr '\n' ' ')

work="$out.making"
rm -rf "$work"
mkdir -p "$work"
rootfs="$work/rootfs"
trap 'rm -rf "$rootfs"' EXIT
# Stopped at its limit (vm-lib.sh), it still cleans up through its EXIT trap.
trap 'exit 143' TERM
trap 'exit 130' INT
started=$SECONDS

say "debootstrap $suite (minbase) from $mirror"
# In a mount namespace of its own too: debootstrap mounts /proc in the new system and, when
# stopped half-way, would leave it mounted on the host.
unshare --mount --propagation private \
  debootstrap --variant=minbase --arch=amd64 "$suite" "$rootfs" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 1; }
say "minimal system in $((SECONDS - started)) s"

cat >"$rootfs/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
SOURCES
# No services start inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod +x "$rootfs/usr/sbin/policy-rc.d"
# The initramfs needs only what mounts the root disk under qemu; a small list is quick to
# make, where "most" spends minutes on modules no guest here uses.
mkdir -p "$rootfs/etc/initramfs-tools/conf.d"
echo MODULES=list >"$rootfs/etc/initramfs-tools/conf.d/tolvane"
printf '%s\n' virtio_pci virtio_blk ext4 >>"$rootfs/etc/initramfs-tools/modules"
install -m 755 "$here/guest-init.sh" "$rootfs/sbin/tolvane-init"
echo tolvane-guest >"$rootfs/etc/hostname"

step=$SECONDS
say "installing $packages"
unshare --mount --propagation private bash -euo pipefail -c '
  r=$1; shift
  mount -t proc proc "$r/proc"
  mount -t sysfs sys "$r/sys"
  mount --bind /dev "$r/dev"
  mount -t devpts devpts "$r/dev/pts"
  mount -t tmpfs tmpfs "$r/tmp"
  export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8
  chroot "$r" dpkg --add-architecture i386
  chroot "$r" apt-get update -qq
  chroot "$r" apt-get install -y -qq --no-install-recommends "$@"
  chroot "$r" apt-get clean
' _ "$rootfs" $packages >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; exit 1; }
say "packages installed in $((SECONDS - step)) s"

kernel=$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -n 1)
cp "$kernel" "$work/vmlinuz"
cp "$rootfs/boot/initrd.img-${kernel#*/boot/vmlinuz-}" "$work/initrd.img"
rm -rf "$rootfs"/var/lib/apt/lists/* "$rootfs"/usr/share/doc "$rootfs"/usr/share/man
# Room for the prefix and for what a run writes on the guest's own disk (a snapshot of it).
size=$(( $(du -sm "$rootfs" | cut -f1) + 1536 ))
mkfs.ext4 -q -F -L tolvane -d "$rootfs" "$work/disk.raw" "${size}M" >/dev/null
rm -rf "$rootfs"
say "disk image of $size MB"

step=$SECONDS
. "$here/vm-lib.sh"
trap 'vm_stop; rm -rf "$rootfs"' EXIT
status=0
vm_run "$work" "$root" "$root/tests/vm/guest-prepare.sh" "$work/prepare.log" 3000 writable || status=$?
tr -d '\r' <"$work/prepare.log" | grep -v '^tolvane-guest: exit' | sed 's/^/vm-image: /'
[ "$status" -eq 0 ] || { say "FAILED: the first boot ended with status $status"; exit 1; }
say "first boot (Wine prefix) in $((SECONDS - step)) s"

rm -rf "$out"
mv "$work" "$out"
touch "$out/ready"
say "image made in $((SECONDS - started)) s: $out"
