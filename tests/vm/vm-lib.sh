# Sourced: a small Debian virtual machine that runs 32-bit x86 code where this host's kernel
# does not. qemu-system-x86_64 boots the guest's own kernel (with KVM where /dev/kvm can be
# opened, else in software), the project folder is shared over 9p at the same path as here,
# a job script runs inside and its output comes back on the serial console.
#
#   vm_image BUILD_DIR       the guest's image folder, made by make-image.sh when missing or
#                            when the scripts it is made from changed (printed: the folder)
#   vm_run IMAGE_DIR SHARE JOB CONSOLE LIMIT [writable]
#                            boots the guest, runs JOB (a script inside SHARE) and returns its
#                            exit status; the console output is kept in CONSOLE. Within LIMIT
#                            seconds, else the guest is stopped and it returns 124. The image
#                            is not changed unless "writable" is given.
#   vm_stop                  stops a guest still running (the caller's EXIT trap calls it)
vm_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
vm_root=$(cd "$vm_here/../.." && pwd)
vm_qemu_pid= vm_pidfile=

# The files the image is made from (the prefix in it: by wine-prefix.sh); a change to any of
# them makes a new image.
vm_key() {
  (cd "$vm_root" && cat tests/vm/make-image.sh tests/vm/guest-packages.txt tests/vm/guest-init.sh \
    tests/vm/guest-prepare.sh scripts/wine-prefix.sh) |
    sha256sum | cut -c1-16
}

vm_image() {
  local vm="$1/vm" key dir
  key=$(vm_key)
  dir="$vm/image-$key"
  if [ ! -f "$dir/ready" ]; then
    mkdir -p "$vm"
    # One maker at a time; a second run waits for the first one's image.
    (
      flock -w 1800 9 || exit 1
      [ -f "$dir/ready" ] && exit 0
      # Images made from older scripts are of no further use.
      rm -rf "$vm"/image-*
      bash "$vm_here/make-image.sh" "$dir" >&2
    ) 9>"$vm/lock" || return 1
  fi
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
  # The kernel ends each link of the chain when the one before it goes (pdeathsig), so a
  # caller killed outright, with no chance to run its trap, leaves no guest running either.
  # shellcheck disable=SC2046
  setpriv --pdeathsig TERM -- timeout -k 10 "$limit" \
    setpriv --pdeathsig KILL -- nice -n 10 qemu-system-x86_64 $(vm_accel) -m 4096 -smp 2 \
    -nodefaults -display none -no-reboot -pidfile "$vm_pidfile" \
    -serial "file:$console" -monitor none \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=1 init=/sbin/tolvane-init tolvane.share=$share tolvane.job=$job tolvane.user=$(stat -c %u:%g "$share")" \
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
