# Sourced: a small Debian virtual machine that runs 32-bit x86 code where this host's kernel
# does not. qemu-system-x86_64 boots the guest's own kernel (with KVM where /dev/kvm can be
# opened, else in software), the project folder is shared over 9p at the same path as here,
# a job script runs inside and its output comes back on the serial console.
#
#   vm_image                 the guest's image folder, made by make-image.sh when missing or
#                            when the files it is made from changed (printed: the folder).
#                            Returns 77 when it is missing and cannot be made here (no root).
#   vm_run IMAGE_DIR SHARE JOB CONSOLE LIMIT [writable]
#                            boots the guest, runs JOB (a script inside SHARE) and returns its
#                            exit status; the console output is kept in CONSOLE. Within LIMIT
#                            seconds, else the guest is stopped and it returns 124. The image
#                            is not changed unless "writable" is given.
#   vm_stop                  stops a guest still running (the caller's EXIT trap calls it)
vm_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
vm_root=$(cd "$vm_here/../.." && pwd)
vm_qemu_pid= vm_pidfile=

# Images are kept per machine, outside any checkout, so every clone and build folder of the
# project shares them: made once (about 20 minutes), then each run only boots one.
# TOLVANE_VM_IMAGES puts them elsewhere.
vm_images=${TOLVANE_VM_IMAGES:-/var/cache/tolvane/vm}
# Seconds for making an image: debootstrap, the packages, the first boot that makes the
# Wine prefix. About 20 minutes on two cores, 24 with both kept busy by other work; past
# the limit the making stops and fails.
vm_image_limit=${TOLVANE_VM_IMAGE_LIMIT:-3600}

# The files the image is made from (the prefix in it: by wine-prefix.sh and the scripts it
# sources); a change to any of them makes a new image.
vm_key() {
  (cd "$vm_root" && cat tests/vm/make-image.sh tests/vm/guest-packages.txt tests/vm/guest-init.sh \
    tests/vm/guest-prepare.sh scripts/wine-prefix.sh scripts/wine-env.sh scripts/wine-start.sh scripts/within.sh \
    scripts/xvfb.sh) |
    sha256sum | cut -c1-16
}

vm_image() {
  local dir status=0
  dir="$vm_images/image-$(vm_key)"
  if [ -f "$dir/ready" ]; then
    touch "$dir"  # last used: the images kept are the ones in use
    echo "$dir"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "vm: no image at $dir, and making one needs root (debootstrap, chroot)" >&2
    return 77
  fi
  mkdir -p "$vm_images"
  echo "vm: making the guest's image in $dir (Debian 12 from the host's mirror; limit $vm_image_limit s)" >&2
  (
    # One maker at a time; a run that comes second waits for the first one's image.
    flock -w "$vm_image_limit" 9 ||
      { echo "vm: FAILED: another run has been making an image for over $vm_image_limit s ($vm_images/lock)"; exit 1; }
    [ -f "$dir/ready" ] && exit 0
    # A making that was stopped left its folder; of the older images, the two last used stay
    # (other checkouts may be on other versions of the scripts).
    rm -rf "$vm_images"/image-*.making
    ls -dt "$vm_images"/image-* 2>/dev/null | tail -n +3 | xargs -r rm -rf
    timeout -k 30 "$vm_image_limit" bash "$vm_here/make-image.sh" "$dir" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "vm: FAILED: making the image took over $vm_image_limit s; its logs: $dir.making/"
    fi
    exit "$status"
  ) 9>"$vm_images/lock" >&2 || return 1
  echo "$dir"
}

# vm_accel: qemu's accelerator and processor. TCG (software) emulating a Nehalem (SSE4.2, no
# AVX, no AES instructions, no SMAP): QEMU 7.2's "max" processor is not safe to test on. With
# SMAP the guest kernel oopses at an iret in the 32-bit code of every Windows process under
# Wine, and without it Wine's AES (gnutls) still decrypted some blocks of a 7-Zip AES-256 zip
# wrongly, which the same build never does on real processors. TOLVANE_VM_ACCEL=kvm uses KVM
# instead: where /dev/kvm opens but nested virtualisation does not work, a KVM guest hangs
# before its first word, so it is not the default.
vm_accel() {
  if [ "${TOLVANE_VM_ACCEL:-}" = kvm ]; then
    echo "-accel kvm -cpu host"
  else
    echo "-accel tcg,thread=multi -cpu Nehalem"
  fi
}

vm_run() {
  local image=$1 share=$2 job=$3 console=$4 limit=$5 mode=${6:-} status=0 snapshot=on last
  [ "$mode" = writable ] && snapshot=off
  vm_pidfile="$console.pid"
  rm -f "$vm_pidfile" "$console"
  # no_timer_check: under software emulation on a busy host the kernel's check of the
  # IO-APIC timer can miss its ticks and panic at boot ("IO-APIC + timer doesn't work").
  # The kernel ends each link of the chain when the one before it goes (pdeathsig), so a
  # caller killed outright, with no chance to run its trap, leaves no guest running either.
  # shellcheck disable=SC2046
  setpriv --pdeathsig TERM -- timeout -k 10 "$limit" \
    setpriv --pdeathsig KILL -- nice -n 10 qemu-system-x86_64 $(vm_accel) -m 4096 -smp 2 \
    -nodefaults -display none -no-reboot -pidfile "$vm_pidfile" \
    -serial "file:$console" -monitor none \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=1 no_timer_check init=/sbin/tolvane-init tolvane.share=$share tolvane.job=$job tolvane.user=$(stat -c %u:%g "$share")" \
    -drive "file=$image/disk.raw,format=raw,if=virtio,snapshot=$snapshot" \
    -device virtio-rng-pci \
    -virtfs "local,path=$share,mount_tag=tolvane,security_model=none,id=tolvane" \
    </dev/null >"$console.qemu" 2>&1 &
  vm_qemu_pid=$!
  wait "$vm_qemu_pid" || status=$?
  vm_qemu_pid=
  vm_stop
  if [ "$status" -ne 0 ]; then
    [ "$status" -ne 124 ] || echo "vm: the guest was stopped after $limit s" >&2
    sed 's/^/vm: qemu: /' "$console.qemu" >&2
    return "$status"
  fi
  last=$(tr -d '\r' <"$console" 2>/dev/null | sed -n 's/^tolvane-guest: exit \([0-9]*\)$/\1/p' | tail -n 1)
  if [ -z "$last" ]; then
    echo "vm: the guest ended without running its job to the end" >&2
    return 1
  fi
  return "$last"
}

vm_stop() {
  local pid
  if [ -n "$vm_qemu_pid" ]; then
    kill "$vm_qemu_pid" 2>/dev/null || true
  fi
  if [ -n "$vm_pidfile" ] && [ -f "$vm_pidfile" ]; then
    pid=$(cat "$vm_pidfile" 2>/dev/null) || pid=
    # Only a qemu of ours: a pid file left behind may name a reused number.
    if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = qemu-system-x86 ]; then
      kill "$pid" 2>/dev/null || true
      timeout 5 tail --pid="$pid" -f /dev/null || kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$vm_pidfile"
  fi
}
