#!/usr/bin/env bash
# Converts a small tree in a real Slurm job array of four tasks, one share each
# (--shard=auto), and compares what they wrote with one run on this machine: the same file names
# and the same bytes. The cluster is one node, this machine, started here from nothing: a munge
# key, munged, a slurm.conf naming this host with its cores, slurmctld and slurmd (and, where
# installed, MariaDB and slurmdbd for sacct), all under a temporary folder and stopped again by
# their process ids, also when the test fails.
#
#   tests/cli/slurm_array_test.sh PICTORIX_BINARY
#
# Exit status 77 (skipped) with the reason on standard output where no cluster can be started:
# not root, Slurm or munge not installed, a daemon that does not come up.
set -euo pipefail
program=$(realpath "$1")
skip() {
  echo "SKIPPED: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "starting slurmd and munged needs root"
for tool in munged slurmctld slurmd sbatch sinfo scontrol sacct; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/deps.sh installs slurm-wlm and munge)"
done

work=$(mktemp -d /tmp/pictorix-slurm.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  local status=$?
  # Only the daemons this test started, newest first.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$work"/*.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -20 "$log"; }
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Ports of its own, so that a cluster of the machine's (or another test's) is not disturbed.
base=$((20000 + ($$ % 5000) * 2))
host=$(hostname -s)
cores=$(nproc)

# munge: a fresh key and a daemon on a socket of its own.
mkdir -m 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --force --socket="$socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" \
  --seed-file="$work/munge/munged.seed" 2>"$work/munged.out" &
pids+=($!)
wait_for 50 test -S "$socket" || skip "munged did not start (see $work/munged.log)"

mkdir -p "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf

# Accounting, so that sacct can show the array: a MariaDB server of its own (no grant tables,
# on 127.0.0.1 only) and slurmdbd, both started before slurmctld. Where they are not installed
# or do not come up, the array still runs, unaccounted.
write_slurm_conf() {
  cat >"$SLURM_CONF" <<CONF
ClusterName=pictorix-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
$1
JobCompType=jobcomp/filetxt
JobCompLoc=$work/jobcomp.txt
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cores State=UNKNOWN
PartitionName=pictorix Nodes=$host Default=YES MaxTime=10 State=UP
CONF
}
accounted=false
if command -v slurmdbd >/dev/null && command -v mariadbd >/dev/null &&
  command -v mariadb-install-db >/dev/null && command -v sacctmgr >/dev/null &&
  mariadb-install-db --no-defaults --datadir="$work/db" --user=root \
    --auth-root-authentication-method=normal --skip-test-db >"$work/mariadb-install.log" 2>&1; then
  mariadbd --no-defaults --datadir="$work/db" --socket="$work/db.sock" --port=$((base + 2)) \
    --bind-address=127.0.0.1 --user=root --skip-grant-tables --pid-file="$work/db.pid" \
    --log-error="$work/mariadb.log" >/dev/null 2>&1 &
  pids+=($!)
  cat >"$work/slurmdbd.conf" <<CONF
AuthType=auth/munge
AuthInfo=socket=$socket
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$((base + 3))
SlurmUser=root
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=$((base + 2))
StorageUser=root
StorageLoc=pictorix_test_acct
PidFile=$work/slurmdbd.pid
LogFile=$work/slurmdbd.log
CONF
  chmod 600 "$work/slurmdbd.conf"
  # slurmctld reaches slurmdbd through munge as well: AccountingStoragePass names the socket.
  write_slurm_conf "AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=$((base + 3))
AccountingStoragePass=$socket"
  if wait_for 100 test -S "$work/db.sock"; then
    slurmdbd -D >"$work/slurmdbd.out" 2>&1 &
    pids+=($!)
    wait_for 100 timeout 5 sacctmgr -i add cluster pictorix-test && accounted=true
  fi
fi
if $accounted; then
  echo "accounting: slurmdbd with a MariaDB server of its own"
else
  echo "accounting: none (slurmdbd or MariaDB missing or silent); sacct will show nothing"
  write_slurm_conf "AccountingStorageType=accounting_storage/none"
fi

slurmctld -D -c -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n "$host" -o %t 2>/dev/null)" = idle ]; }
if ! wait_for 300 node_idle; then
  echo "sinfo: $(sinfo 2>&1 | tr '\n' ' ')"
  tail -5 "$work/slurmctld.log" "$work/slurmd.log" 2>/dev/null || true
  skip "the one-node cluster did not become idle"
fi
sinfo

# The tree: files of different sizes and page counts, in subfolders; a name that needs %n%.
mkdir -p "$work/in/sub/deeper" "$work/out" "$work/one"
cp -r "$(dirname "$0")/../../samples/." "$work/in/" 2>/dev/null || true
python3 - "$work/in" <<'PY'
import struct, sys, zlib
# Minimal uncompressed RGB TIFFs, one page each, of a size and colour of their own.
def tiff(path, w, h, shade):
    pixels = bytes((shade + x * 7 + y * 3) % 256 for y in range(h) for x in range(w * 3))
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, 0), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, 0), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(pixels))]
    ifd_at = 8
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    data_at = extra_at + 6
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_at))
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258: value = extra_at
        if tag == 273: value = data_at
        out += struct.pack("<HHI", tag, kind, count)
        out += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + pixels
    open(path, "wb").write(out)
root = sys.argv[1]
for i, (name, w, h) in enumerate([("a", 40, 30), ("big", 400, 300), ("sub/b", 60, 20),
                                  ("sub/deeper/c", 30, 30), ("sub/a", 50, 40), ("d", 200, 100),
                                  ("e", 10, 10), ("f", 120, 90)]):
    tiff(f"{root}/{name}.tif", w, h, i * 29)
PY

options=(-i "$work/in" --filename-mask=%n%_%filename%.%ext%)
"$program" "${options[@]}" -o "$work/one" -q || { echo "the local run failed"; exit 1; }

cat >"$work/array.sh" <<JOB
#!/bin/bash
#SBATCH --job-name=pictorix-shards
#SBATCH --output=$work/task-%a.log
#SBATCH --cpus-per-task=1
exec "$program" ${options[*]} -o "$work/out" --shard=auto --jobs=1
JOB
submitted=$(sbatch --parsable --array=0-3 --wait "$work/array.sh") || {
  echo "the array job failed"
  cat "$work"/task-*.log
  exit 1
}
job=${submitted%%;*}
echo "array job $job:"
# slurmctld hands the finished tasks to slurmdbd a moment after they end.
array_accounted() { [ "$(sacct -n -X -j "$job" -o State 2>/dev/null | grep -c COMPLETED)" -eq 4 ]; }
wait_for 100 array_accounted || true
sacct -j "$job" --format=JobID,JobName,State,ExitCode,Elapsed,NodeList 2>&1 || true
echo "job completion records:"
cat "$work/jobcomp.txt" 2>/dev/null || true
echo "task output:"
for log in "$work"/task-*.log; do echo "== $(basename "$log")"; cat "$log"; done

# Every task ran its own share, and together they wrote what the local run wrote.
shares=$(cat "$work"/task-*.log | grep -c '^Shard [0-3]/4: ' || true)
[ "$shares" -eq 4 ] || { echo "expected four shares, saw $shares"; exit 1; }
(cd "$work/one" && find . -type f | sort | xargs sha256sum) >"$work/one.sums"
(cd "$work/out" && find . -type f | sort | xargs sha256sum) >"$work/out.sums"
if ! diff -u "$work/one.sums" "$work/out.sums"; then
  echo "the shares wrote other files than one run"
  exit 1
fi
echo "the four array tasks wrote the $(wc -l <"$work/one.sums") files of one run, byte for byte"
