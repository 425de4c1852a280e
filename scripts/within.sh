# Sourced. within LIMIT WHAT COMMAND [ARGS...]: runs COMMAND, and stops it (its whole process
# group) when it has not ended after LIMIT seconds; then says on standard error that WHAT did
# not end in time, and returns 124. Otherwise returns COMMAND's own status. Every wait of the
# scripts and tests goes through a limit like this: a wait that never ends costs a CI run all
# its work, where a failure that names what hung costs one look.
# within_tag (default: the script's name) starts the message. The message goes to the standard
# error the script started with, so it shows even where the command's own output is thrown
# away (within ... >/dev/null 2>&1).
exec {within_stderr}>&2
within() {
  local limit=$1 what=$2 status=0
  shift 2
  timeout -k 10 "$limit" "$@" || status=$?
  # 137: the command ignored the first signal and was killed 10 s later.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "${within_tag:-$(basename "$0" .sh)}: FAILED: $what did not end within $limit s" >&"$within_stderr"
    return 124
  fi
  return "$status"
}
